#pragma once
// What the DV capture panel needs from the application beyond a document: the camera on the
// application's one camera bus, and the import of the kept takes into the current document.

#include <vector>

#include "Source/MI/Model/MIDVTake.h"

class MIDivirizDocument;
class MIMenuActions;
struct MIDVCaptureServices;

// Imports the kept takes into `document` as one undoable "Capture Clips" command, where new
// objects go, stacked as the preference says (asking when it says so and there is more than
// one take); each clip uses its take's own file reference. False when nothing was imported:
// the stacking question was cancelled, there is no document, or the command failed (and
// undid whatever it had made). True for an empty list.
bool MIImportCapturedTakes(MIMenuActions& actions, MIDivirizDocument* document,
                           const std::vector<MIDVTake>& takes);

// Gives `services` the current document, the application's camera bus and the take import
// into the current document.
void MIWireDVCaptureServices(MIDVCaptureServices& services, MIMenuActions& actions);
