#pragma once

#include "dialogs/PlayerRequirement.h"

// A probe result as the requirement check would find it on some machine.
inline CEngineProbe probe(bool available, CEngineVersion version) {
    CEngineProbe p;
    p.bBackendAvailable = available;
    p.version = version;
    return p;
}
