/*
 * Answers the interface model's requests by passing them on to the window hooks, the shared
 * preferences or a modal dialog. The constructor checks the hooks once, so the methods call them
 * without testing them again. The clipboard and the temporary folder belong to this object and
 * live as long as it does. A closing document has to be reported through documentClosing, so that
 * its copies leave the clipboard first. Work for the GUI thread goes through postToMain, which
 * runs it later from the application's event loop.
 */
#include "App/MIShellServices.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <QApplication>

#include <stdexcept>
#include <vector>

#include "Source/MI/Dialogs/MIChooseStackingDlgController.h"
#include "Source/MI/Dialogs/MIDuplicateManyController.h"
#include "Source/MI/Dialogs/MIErrorPanel.h"
#include "Source/MI/Dialogs/MIRoutingRenameSilenceDialogs.h"
#include "Source/MI/Dialogs/MITextClipEditor.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Palettes/MIViewerController.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/MI/Model/MIRunUserAction.h"
#include "Source/MI/Model/MITime.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Model/MITemporaryDirectory.h"
#include "Zz/ZzDialogs.h"
#include "Zz/ZzString.h"

namespace {

// Runs while fHooks, the first member, is initialised, so a throw comes before the folder and the
// clipboard are made. The first empty hook is the one named: with redrawMainWindows and handOver
// both empty, the message names redrawMainWindows.
const MIShellWindowHooks& CheckedWindowHooks(const MIShellWindowHooks& hooks) {
  const char* missing = !hooks.clearSelections     ? "clearSelections"
                        : !hooks.redrawMainWindows ? "redrawMainWindows"
                        : !hooks.handOver          ? "handOver"
                                                   : nullptr;
  if (missing != nullptr) throw std::invalid_argument(std::string("the shell's window hook ") + missing + " is empty");
  return hooks;
}

}  // namespace

MIShellServices::MIShellServices(MIShellWindowHooks hooks)
    : fHooks(CheckedWindowHooks(hooks)),
      fTemporaryDirectory(MITemporaryDirectory::temporaryDirectory()),
      fClipBoard(VostObjCPtr<MIObject>::Adopt(new MIObject(new TVostContainer("clipboard")))) {}

// The clipboard has no parent that would tear it down, so it is done here, while fClipBoard still
// holds the object.
MIShellServices::~MIShellServices() { MIDestroyDetachedObject(fClipBoard.get()); }

void MIShellServices::documentClosing(TVostDoc* document) {
  // Walks a copy of the list, because removeChild changes the clipboard's children during the
  // loop.
  for (const VostObjCPtr<MIObject>& copy : std::vector<VostObjCPtr<MIObject>>(fClipBoard->getChildren())) {
    // Copies made from other documents stay on the clipboard.
    if (MIDocumentOf(copy.get()) != document) continue;
    // The copy must be off the clipboard before it is destroyed, or the clipboard would still list
    // it.
    fClipBoard->removeChild(copy.get());
    MIDestroyDetachedObject(copy.get());
  }
}

// The pointer is borrowed: the clipboard stays owned by this object.
MIObject* MIShellServices::clipBoard() { return fClipBoard.get(); }

void MIShellServices::clearAllSelections() { fHooks.clearSelections(); }

void MIShellServices::redrawAllMainWindows() { fHooks.redrawMainWindows(); }

// Callers must take an empty string to mean that there is nowhere to write.
std::string MIShellServices::tempDirectory() {
  // Without a private folder nothing temporary is written: no shared, guessable place
  // stands in for it.
  return fTemporaryDirectory ? fTemporaryDirectory->path() : std::string();
}

void MIShellServices::postToMain(std::function<void()> call) {
  QCoreApplication* app = QCoreApplication::instance();
  // An empty function would throw when run, and without an application there is no queue; in both
  // cases the call is dropped.
  if (app == nullptr || !call) return;
  // The queued connection defers the call even when the caller is already on the GUI thread, so it
  // has not run when this method returns. The lambda owns the function, which therefore outlives
  // the caller.
  QMetaObject::invokeMethod(
      app, [call = std::move(call)] { MIRunUserAction(call); }, Qt::QueuedConnection);
}

void MIShellServices::sendNotification(unsigned long code, uint64_t receiverId, void* param) {
  fHooks.handOver(code, receiverId, param);
}

bool MIShellServices::runAlert(const std::string& message, const std::string& defaultButton,
                               const std::string& alternateButton) {
  // True only for the default button; whatever else the box answers counts as a refusal.
  return ZzMessageBox(ZzString(""), ZzString(message.c_str()), ZzString(defaultButton.c_str()),
                      ZzString(alternateButton.c_str()), ZzString("")) == kZzMessageBoxDefaultButton;
}

void MIShellServices::runErrorPanel(const std::string& title, const std::string& nonTechnicalReason,
                                    const std::string& errorNumber, const std::string& technicalReason) {
  MIRunErrorPanel(QString::fromStdString(title), QString::fromStdString(nonTechnicalReason),
                  QString::fromStdString(errorNumber), QString::fromStdString(technicalReason));
}

bool MIShellServices::runDuplicateManyDialog(bool enable, MIDocumentPort* document, MIDuplicateManyAnswers* answers) {
  // The typed time is read in the document's own rates and tempo; a document that is not
  // the application's (or none) reads it at 48 kHz and 25 frames per second.
  std::optional<MITime> base;
  // The cast gives null for a null document as well as for one of another class, so both reach the
  // fallback below.
  if (auto* divirizDocument = dynamic_cast<MIDivirizDocument*>(document); divirizDocument != nullptr)
    base = MITime::initWithVostTime(0, divirizDocument->model());
  // After this line base is sure to hold a value, which the dereference below relies on.
  if (!base) base = MITime(48000, MITime::kVideoRate25);
  // 1 shows SMPTE time, 2 bars and beats.
  const bool smpte = MIPreferences::sharedPrefs().timeDisplay() != 2;
  // Any time display other than 2 is taken as SMPTE, so a stored 0 would show it too.
  return MIRunDuplicateManyDialog(enable, smpte, *base, answers);
}

int MIShellServices::stackingMethodPreference() { return MIPreferences::sharedPrefs().stackingMethod(); }

int MIShellServices::chooseStackingMethod() {
  // The callback writes the method it is given to the shared preferences, where
  // stackingMethodPreference then finds it.
  return MIChooseStackingDlgController::displayChooseStackingMethod(
      QApplication::activeWindow(), [](int method) { MIPreferences::sharedPrefs().setStackingMethod(method); });
}

MEVAORouting MIShellServices::runChangeVAODialog(TVostDoc* document) { return MIRunChangeVAODialog(document); }

bool MIShellServices::runRenameDialog(const std::string& currentName, std::string* newName) {
  return MIRunRenameDialog(currentName, newName);
}

int32_t MIShellServices::gridShowMask() { return static_cast<int32_t>(MIPreferences::sharedPrefs().gridShowMask()); }

TVostTextClip* MIShellServices::runNewTextClipEditor(TVostDoc* document) {
  MITextController editor(document, QApplication::activeWindow());
  return editor.doTextClipDialog();
}

bool MIShellServices::runTextClipEditor(TVostTextClip* clip) {
  // A null clip gives the editor a null document, and is still passed on to editTextClip.
  MITextController editor(clip != nullptr ? clip->GetDoc() : nullptr, QApplication::activeWindow());
  return editor.editTextClip(clip);
}

void MIShellServices::detachViewerMovie() {
  // Without a viewer there is nothing to detach, and the call does nothing.
  if (MIViewerController* viewer = MIViewerController::sharedViewerController()) viewer->setShowsMovie(false);
}

void MIShellServices::showViewer() {
  if (MIViewerController* viewer = MIViewerController::sharedViewerController()) viewer->show(false);
}
