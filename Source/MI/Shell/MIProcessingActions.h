#pragma once
// Gives the Audio > Process items, Render Clip and Merge their handlers: each builds its
// command from the current document's selection, asks for its settings and has the document
// run it under the progress window; each item is enabled only for a selection its command
// accepts.

#include <functional>
#include <string>

class MIActionRegistry;
class MICommand;
class MIDivirizDocument;
class MIWSSelection;

// The command of a processing, render or merge key for a selection; null when the command
// does not apply to it.
MICommand* MIMakeAudioMenuCommand(const std::string& key, const MIWSSelection* selection);

void MIWireProcessingActions(MIActionRegistry& actions, std::function<MIDivirizDocument*()> currentDocument);
