#pragma once
// What the DV capture panel needs from the application beyond a document: the camera on the
// application's one camera bus, and the import of the kept takes into the current document.

#include <vector>

#include "Source/MI/Model/MIDVCaptureRules.h"

class MIDivirizDocument;
class MIMenuActions;
struct MIDVCaptureServices;

// Imports the kept takes into `document` as one undoable "Capture Clips" command, where new
// objects go, stacked as the preference says (asking when it says so and there is more than
// one take). False when the stacking question was cancelled: nothing is imported.
bool MIImportCapturedTakes(MIMenuActions& actions, MIDivirizDocument* document,
                           const std::vector<MIDVCaptureTake>& takes);

// Gives `services` the application's camera bus and the take import of the current document.
void MIWireDVCaptureServices(MIDVCaptureServices& services, MIMenuActions& actions);
