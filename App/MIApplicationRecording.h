#pragma once
// The audio recorder and the debug recording panel in the application: File > "Audio
// Recording..." opens the recorder for the current document, the debug menu's "Debug Audio
// Recorder" the debug recording panel. Both record through the engine's recording manager
// and import into the current document through its undo.

class MIMenuActions;

void MIWireAudioRecording(MIMenuActions& actions);

// What both take imports (recorded sound, captured DV) share: the stacking question, whose
// answer becomes the preference, and the timeline shown again once the takes are in.
int MIAskStackingMethod();
void MIShowImportedTakes(MIMenuActions& actions);
