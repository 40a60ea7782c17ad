/*
 * Connects the audio recorder and the debug recording panel to the current document, and holds the
 * steps that sound and DV imports share. Both panels get the same kind of hooks, which find the
 * document at each call and run the import through its undo. The recorder window lives in a state
 * object owned by the menu hook that opens it, while the debug hook only watches that state.
 */
#include "App/MIApplicationRecording.h"

#include <QApplication>

#include <memory>

#include "Source/MI/Dialogs/MIAudioRecController.h"
#include "Source/MI/Dialogs/MIChooseStackingDlgController.h"
#include "Source/MI/Dialogs/MIDebugRecordCtrller.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Shell/MIMenuActions.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/MI/Timeline/MIMainViewController.h"
#include "Source/Vost/_ME/MEAudioRecordManager.h"

// The callback stores the chosen method as the new preference, while the return value tells the
// caller what to do with this import.
int MIAskStackingMethod() {
  return MIChooseStackingDlgController::displayChooseStackingMethod(
      QApplication::activeWindow(), [](int method) { MIPreferences::sharedPrefs().setStackingMethod(method); });
}

void MIShowImportedTakes(MIMenuActions& actions) {
  const uint32_t mask = static_cast<uint32_t>(MIPreferences::sharedPrefs().gridShowMask());
  // Redraws the windows only if the 4 or the 8 bit is set: a mask of 5 has the 4 bit and redraws,
  // a mask of 3 has neither. The hooks are optional, so each is tested before its call.
  if ((mask & (4u | 8u)) != 0 && actions.hooks().redrawAllMainWindows) actions.hooks().redrawAllMainWindows();
  actions.scrollToNewObject();
  if (actions.hooks().modelChanged) actions.hooks().modelChanged();
}

namespace {

// The hooks keep a reference to the menu actions, which must outlive the panel that receives them.
MIAudioRecControllerHooks RecordingHooks(MIMenuActions& actions) {
  MIAudioRecControllerHooks hooks;
  auto current = [&actions]() -> MIDivirizDocument* {
    return actions.hooks().currentDocument ? actions.hooks().currentDocument() : nullptr;
  };
  hooks.document = [current]() -> MIDocumentPort* { return current(); };
  hooks.newObjectLocation = [&actions] { return actions.newObjectLocation(); };
  hooks.doCmd = [current](MICommand* command) {
    MIDivirizDocument* document = current();
    // A recording can end after its document was closed; the import then reports failure instead
    // of reaching for a null document.
    return document != nullptr ? document->doCmd(command) : kMICommandFailed;
  };
  hooks.importDone = [&actions] { MIShowImportedTakes(actions); };
  hooks.stackingMethodPreference = [] { return int(MIPreferences::sharedPrefs().stackingMethod()); };
  hooks.chooseStackingMethod = &MIAskStackingMethod;
  return hooks;
}

struct RecordingState {
  explicit RecordingState(MIMenuActions& a) : actions(a) {}
  MIMenuActions& actions;
  // Null until the recorder is first opened, then kept, so opening it again shows the same window.
  std::unique_ptr<MIAudioRecController> recorder;
};

}  // namespace

void MIWireAudioRecording(MIMenuActions& actions) {
  // Lives as long as the menu actions' hooks: the debug hook, which the timeline
  // controllers share, reaches the actions only while it does.
  auto state = std::make_shared<RecordingState>(actions);
  // This hook holds the only lasting reference to the state, so replacing or clearing it also
  // destroys the recorder window.
  actions.hooks().showAudioRecording = [state] {
    // One recorder window for the application, made at its first use.
    if (!state->recorder)
      state->recorder = std::make_unique<MIAudioRecController>(MEAudioRecordManager::SharedAudioRecordManager(),
                                                               &MIPreferences::sharedPrefs(),
                                                               RecordingHooks(state->actions));
    state->recorder->showRecorder();
  };
  MIMainViewController::setDebugAudioRecorderHook([weak = std::weak_ptr<RecordingState>(state)](MIMainViewController&) {
    // A strong reference would keep the state alive through a hook that is not tied to these
    // actions. Locking holds the state while the dialog is set up, and does nothing once the menu
    // hook is gone.
    const std::shared_ptr<RecordingState> alive = weak.lock();
    if (!alive) return;
    MIDebugRecordCtrller::displayDebugRecordDlg(MEAudioRecordManager::SharedAudioRecordManager(),
                                                &MIPreferences::sharedPrefs(), RecordingHooks(alive->actions),
                                                QApplication::activeWindow());
  });
}
