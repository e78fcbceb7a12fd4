#pragma once

#include "dialogs/PlayerRequirement.h"

class wxWindow;

// The start-up check of the movie's player, made before the main window is created.
// Returns 0 to go on, or -1 to stop start-up: the player is missing or too old (the user saw
// the requirement notice, owned by pOwner when that window exists). Whether the player can be
// created is learnt when the window creates it (ReportPlayerCreateFailure).
int CheckFlashPlayerVersion(wxWindow* pOwner);

// The same for a probe result already at hand.
int CheckFlashPlayerVersion(wxWindow* pOwner, const CEngineProbe& probe);

// Finds out whether this machine's web view backend exists and the engine's version, without
// making a web view: whether one can be made is learnt from the player's own creation
// (ReportPlayerCreateFailure), which saves start-up a second engine.
CEngineProbe ProbeWebEngine();

// The player could not be created after all (nCode one of the kCreate codes): logged and
// reported as "(#3001)", the box owned by pOwner once that window exists.
void ReportPlayerCreateFailure(wxWindow* pOwner, int nCode);
