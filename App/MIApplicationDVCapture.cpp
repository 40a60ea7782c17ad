/*
 * Connects the DV capture panel to the current document and turns kept takes into clips on its
 * timeline. The wiring stores callbacks that look the document up when they are called, so the
 * panel holds no document pointer of its own. An import settles the stacking method first, then
 * builds one macro command and runs it through the document's undo.
 */
#include "App/MIApplicationDVCapture.h"

#include "App/MIApplicationCamera.h"
#include "App/MIApplicationRecording.h"
#include "Source/MI/Dialogs/MIDVCaptureController.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Shell/MIMenuActions.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/MI/_Commands/MIRecordedTakesImport.h"
#include "Source/Vost/TVostDoc.h"
#include "Zz/ZzUserCommandLog.h"

bool MIImportCapturedTakes(MIMenuActions& actions, MIDivirizDocument* document,
                           const std::vector<MIDVTake>& takes)
{
  // Tested before the document, so an empty list succeeds even with no document open.
  if (takes.empty())
    return true;
  TVostDoc* vost = document != nullptr ? document->vostDocument() : nullptr;
  if (vost == nullptr)
    return false;
  LogUserCommand("Import Selected Takes (DV)");
  // Asked before the command is built: a cancelled question has nothing to undo.
  const int stacking = MIResolveStackingMethod(int(MIPreferences::sharedPrefs().stackingMethod()),
                                               long(takes.size()), &MIAskStackingMethod);
  if (stacking == kMIStackingCancelled)
    return false;
  const VostObjCPtr<MIMacroCommand> command =
      MIMakeTakeMediaFilesImport(document, actions.newObjectLocation(), stacking,
                                 MIDVTakeMediaFiles(takes, int64_t(vost->GetAudioFrameRate())), kMIDVTakeSpacing);
  command->setCommandName("Capture Clips");
  // A failed import leaves nothing behind (the command undoes what it made): the takes stay.
  if (document->doCmd(command.get()) != kMICommandDone)
    return false;
  MIShowImportedTakes(actions);
  return true;
}

void MIWireDVCaptureServices(MIDVCaptureServices& services, MIMenuActions& actions)
{
  // Holds the menu actions by reference, so the services must not be used after the actions are
  // gone.
  const auto current = [&actions]() -> MIDivirizDocument* {
    return actions.hooks().currentDocument ? actions.hooks().currentDocument() : nullptr;
  };
  services.document = [current]() -> TVostDoc* {
    MIDivirizDocument* document = current();
    return document != nullptr ? document->vostDocument() : nullptr;
  };
  services.cameraBus = &MIApplicationCameraBus;
  // With no document this passes null, which the import answers with false, so the panel can tell
  // that its takes were not taken.
  services.importTakes = [&actions, current](const std::vector<MIDVTake>& takes) {
    return MIImportCapturedTakes(actions, current(), takes);
  };
}
