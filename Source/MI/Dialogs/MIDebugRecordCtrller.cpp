/*
 * Runs a modal panel that records audio takes through a borrowed record manager and then offers to
 * turn them into clips. The static entry point drives the order: prepare the manager for the
 * document and an input device, run the dialog, then stop, ask, import and put the manager in its
 * idle state. The takes stay in the manager throughout; the panel copies their names, durations
 * and files only when it builds the import command. The document, the command execution and the
 * insertion point come from the caller's hooks.
 */
#include "Source/MI/Dialogs/MIDebugRecordCtrller.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "Source/MI/Model/MIAudioRecorder.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Palettes/MILevelMeterView.h"
#include "Source/MI/_Commands/MIRecordedTakesImport.h"
#include "Source/Vost/_ME/MEAudioRecordManager.h"
#include "Zz/ZzDialogs.h"
#include "Zz/ZzString.h"

MIDebugRecordCtrller::MIDebugRecordCtrller(MEAudioRecordManager* manager, MIPreferences* preferences,
                                           MIAudioRecControllerHooks hooks, QWidget* parent)
    : QDialog(parent), fManager(manager), fPreferences(preferences), fHooks(std::move(hooks)) {
  setObjectName(QStringLiteral("MIDebugRecord"));
  setWindowTitle(QStringLiteral("Debug Record"));
  setModal(true);
  auto* layout = new QHBoxLayout(this);
  fVUMeterView = new MIVUMeterView(this);
  fVUMeterView->setFixedSize(12, 120);
  layout->addWidget(fVUMeterView);
  auto* column = new QVBoxLayout;
  // Each button is a child of the panel, so Qt deletes it; a checkable one keeps its pressed state
  // between clicks.
  auto button = [this, column](const char* text, const char* name, bool checkable) {
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setCheckable(checkable);
    column->addWidget(b);
    return b;
  };
  fRecordButton = button("Record", "record", true);
  fEnableLeftButton = button("Enable Left", "enableLeft", true);
  fEnableRightButton = button("Enable Right", "enableRight", true);
  fMonitorButton = button("Monitor", "monitor", true);
  fJoinedButton = button("Joined", "joined", true);
  fDoneButton = button("Done", "done", false);
  fDoneButton->setDefault(true);
  layout->addLayout(column);
  connect(fRecordButton, &QPushButton::clicked, this, [this] { recordButtonPressed(); });
  connect(fDoneButton, &QPushButton::clicked, this, [this] { donePressed(); });
}

// The manager is dereferenced here, so it must outlive the panel.
MIDebugRecordCtrller::~MIDebugRecordCtrller() {
  if (fManager->IsRecording()) fManager->StopRecording();
}

// Must succeed before recording starts. On false, for want of a document, preferences or an input
// device, the manager has not been prepared.
bool MIDebugRecordCtrller::setDoc(MIDocumentPort* document) {
  TVostDoc* doc = document != nullptr ? document->vostDocument() : nullptr;
  if (doc == nullptr || fPreferences == nullptr) return false;
  const std::optional<unsigned long> device = MIAudioRecorder::chooseInputDevice(*fPreferences, fDeviceLookup);
  if (!device) return false;
  fManager->PrepareRecordingForDoc(doc, *device);
  return true;
}

void MIDebugRecordCtrller::recordButtonPressed() {
  // Qt toggles a checkable button before it emits clicked, so this reads the new state: the first
  // press finds it checked and starts.
  if (fRecordButton->isChecked())
    fManager->StartRecording();
  else if (fManager->IsRecording())
    fManager->StopRecording();
}

bool MIDebugRecordCtrller::importTakes() {
  std::vector<MIRecordedTake> takes;
  // The panel discards no take: every entry holds one.
  for (long i = 0; i < fManager->GetNbTakeEntries(); ++i) {
    MIRecordedTake& take = takes.emplace_back();
    // Entries count from 0 and clip names from 1: entry 0 is named with 1.
    take.name = MIRecordedTakeClipName(i + 1);
    take.duration = fManager->GetTakeDuration(i);
    for (long j = 0; j < fManager->GetTakeNbAudioFiles(i); ++j)
      take.files.push_back({fManager->GetTakeFile(i, j), fManager->GetTakeFileNbChannels(i, j)});
  }
  MIDocumentPort* document = fHooks.document ? fHooks.document() : nullptr;
  const MIPoint start = fHooks.newObjectLocation ? fHooks.newObjectLocation() : MIPoint{};
  const VostObjCPtr<MIMacroCommand> command = MIMakeRecordedTakesImport(document, start, kMIStackingVertical, takes);
  // A missing doCmd hook counts as a failed import, and importDone runs only once the command is
  // done.
  if (!fHooks.doCmd || fHooks.doCmd(command.get()) != kMICommandDone) return false;
  if (fHooks.importDone) fHooks.importDone();
  return true;
}

void MIDebugRecordCtrller::finishTakes() {
  if (fManager->IsRecording()) fManager->StopRecording();
  while (fManager->GetNbTakes() > 0) {
    // Starting from the "No" value makes a throwing message box end the loop without an import.
    unsigned long answer = kZzMessageBoxAlternateButton;
    try {
      answer = ZzMessageBox(ZzString("Debug Record"),
                            ZzString("Do you want to create audio clips for the recorded takes ?"), ZzString("Yes"),
                            ZzString("No"), ZzString(""));
    } catch (...) {
      // An alert that cannot be shown keeps nothing from going idle: there is nobody to ask.
    }
    // "No" lets the takes go; a failed import asks again.
    if (answer != kZzMessageBoxDefaultButton || importTakes()) break;
  }
  // Comes after the loop because importTakes still reads the takes from the manager.
  fManager->PutInIdleState();
}

void MIDebugRecordCtrller::displayDebugRecordDlg(MEAudioRecordManager* manager, MIPreferences* preferences,
                                                 MIAudioRecControllerHooks hooks, QWidget* parent) {
  MIDebugRecordCtrller panel(manager, preferences, std::move(hooks), parent);
  // The hooks were moved into the panel, so they are read from there and no longer from the
  // parameter.
  MIDocumentPort* document = panel.fHooks.document ? panel.fHooks.document() : nullptr;
  if (!panel.setDoc(document)) return;
  panel.exec();
  panel.hide();
  panel.finishTakes();
}
