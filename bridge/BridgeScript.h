#pragma once

#include <string>
#include <vector>

// The script the host injects into the movie's page (bridge/bridge.js), made to announce the
// variables named.
std::string BridgeScript(const std::vector<std::string>& announced);
