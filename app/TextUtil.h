#pragma once

#include <string_view>

// True when s begins with prefix, ASCII letters compared without case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix);

// True for http:// and https:// addresses with something after the scheme: the only addresses
// the program hands to the browser.
bool IsWebAddress(std::string_view strUrl);
