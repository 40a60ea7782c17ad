/*
 * Runs an audio recording session on top of the record manager and keeps what the recorder's
 * controls show. The usual path is prepare, begin, any number of record and stop rounds, then
 * importAndClose or cancelAndClose, which only decide; importSelectedTakes and finalCleanup carry
 * the decision out. The list fTakes ties each take to the engine's index for it and to its keep
 * mark, and positions in it match the items of the takes list. fMode decides what is allowed:
 * while recording, take actions and closing are refused. The host supplies the timers and redraws
 * the controls when told of a change.
 */
#include "Source/MI/Model/MIAudioRecorder.h"

#include <algorithm>

#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/MI/_Commands/MIRecordedTakesImport.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/_ME/MEAudioDeviceDesc.h"
#include "Source/Vost/_ME/MEAudioRecordManager.h"
#include "Zz/ZzDialogs.h"
#include "Zz/ZzString.h"
#include "Zz/ZzUserCommandLog.h"

namespace {

// Turns the message box's answer into a ZzAlertAnswer. Anything thrown while showing it becomes
// kFailed, so an alert never breaks off the recorder step that raised it.
ZzAlertAnswer Alert(const std::string& title, const std::string& message, const std::string& defaultButton = "OK",
                    const std::string& alternateButton = {}) {
  try {
    switch (ZzMessageBox(ZzString(title.c_str()), ZzString(message.c_str()), ZzString(defaultButton.c_str()),
                         ZzString(alternateButton.c_str()), ZzString(""))) {
      case kZzMessageBoxDefaultButton:
        return ZzAlertAnswer::kDefault;
      case kZzMessageBoxAlternateButton:
        return ZzAlertAnswer::kAlternate;
      default:
        return ZzAlertAnswer::kOther;
    }
  } catch (...) {
    return ZzAlertAnswer::kFailed;
  }
}

// True when the user chose "Discard"; an alert that could not be shown discards nothing.
bool ConfirmDiscard(const std::string& title) {
  return Alert(title, "Discard all takes ?", "Cancel", "Discard") == ZzAlertAnswer::kAlternate;
}

}  // namespace

// A host that overrides neither of these meets each question about stacking with a cancel.
int MIAudioRecorderHost::stackingMethodPreference() { return kMIStackingAsk; }
int MIAudioRecorderHost::chooseStackingMethod() { return kMIStackingCancelled; }

MIAudioRecorder::MIAudioRecorder(MEAudioRecordManager* manager, MIAudioRecorderHost* host, FreeSpaceProbe probe)
    : fManager(manager), fHost(host), fProbe(std::move(probe)) {}

MIAudioRecorder::~MIAudioRecorder() = default;

// A device of 0 means none was found. The preferred device is tried first, then the system's
// default input; the result is empty only when both fail. A given lookup takes the place of the
// engine's own search.
std::optional<unsigned long> MIAudioRecorder::chooseInputDevice(MIPreferences& preferences,
                                                               const DeviceLookup& lookup) {
  auto find = [&lookup](const std::string& code) {
    return lookup ? lookup(code) : MEAudioDeviceDesc::GetAudioDeviceIDFromStringCode(ZzString(code.c_str()));
  };
  unsigned long device = find(preferences.audioInputDeviceStringCode());
  if (device != 0) return device;
  const std::string defaultCode = MEAudioDeviceDesc::GetDefaultInputStringCode().getStdString();
  // The default's code is stored before it is looked up, so the preference changes even when no
  // device is found for it.
  preferences.setAudioInputDeviceStringCode(defaultCode);
  device = find(defaultCode);
  if (device == 0) {
    Alert("Error", "No suitable Audio Input Device found.");
    return std::nullopt;
  }
  Alert("Warning",
        "The Audio Input Device chosen in the preferences cannot be opened. Strovane-AV now uses the default input "
        "device.");
  return device;
}

bool MIAudioRecorder::prepare(TVostDoc* document, unsigned long device) {
  fManager->PrepareRecordingForDoc(document, device);
  // A recording needs at least two inputs; a device that opens with none or one is refused.
  if (fManager->GetNbInputs() < 2) {
    Alert("Warning", "Sorry, your device input channels cannot be opened for recording.");
    // Nothing is left running behind the refusal, nor the files made ready for a take.
    fManager->PutInIdleStateAndDeleteUnkeptFiles();
    fPreparedDocument = nullptr;
    return false;
  }
  // Set before the rate check, which reads the document through this field. A differing rate only
  // warns; the preparation still succeeds.
  fPreparedDocument = document;
  warnOfRateMismatch();
  return true;
}

void MIAudioRecorder::warnOfRateMismatch() {
  const TVostDoc* document = vostDocument();
  if (document != nullptr && fManager->GetAudioFrameRate() != document->GetAudioFrameRate())
    Alert("Warning",
          "We're sorry, but the recording sample rate does not match the document sample rate. You will need to "
          "switch the sample rate on your input device or resample your recorded clips.");
}

void MIAudioRecorder::followDefaultInput() {
  const unsigned long previous = fManager->GetDevice();
  const unsigned long device =
      MEAudioDeviceDesc::GetAudioDeviceIDFromStringCode(MEAudioDeviceDesc::GetDefaultInputStringCode());
  // Nothing changes when there is no default input, when it is the device already in use, or when
  // the engine cannot prepare it.
  if (device == 0 || device == previous || !fManager->PrepareInputsForDevice(device)) return;
  if (fManager->GetNbInputs() < 2) {
    Alert("Warning", "Sorry, your device input channels cannot be opened for recording.");
    // Back to the device recorded until now, which is no longer taken for the default.
    fManager->PrepareInputsForDevice(previous);
  } else {
    warnOfRateMismatch();
  }
  // Sent on the way back to the previous device as well, since the inputs were prepared anew in
  // both cases.
  fHost->inputsChanged();
}

void MIAudioRecorder::begin() {
  // With no current take, takeSelected below has nothing to pause. The mode is set directly rather
  // than through setMode, which would act on a take of an earlier session.
  fCurrentTakeIndex = -1;
  fMode = kReady;
  fCloseEnabled = true;
  fPlaying = false;
  updateTakesPopupButton();
  if (!fTakes.empty()) {
    takeSelected(0);
  } else {
    fKeepChecked = false;
    fDurationText = kMINoDurationText;
  }
  fHost->startRecorderTimer(MIRecorderTimer::kFreeSpace, kFreeSpaceTimerMilliseconds);
  // Called once by hand so that the free space shows at once and not only after the timer's first
  // tick.
  freeSpaceTimer();
  fManager->EnableMonitoring();
  changed();
}

TVostDoc* MIAudioRecorder::vostDocument() const { return fPreparedDocument; }

unsigned long MIAudioRecorder::documentRate() const {
  const TVostDoc* document = vostDocument();
  return document != nullptr ? document->GetAudioFrameRate() : fManager->GetAudioFrameRate();
}

void MIAudioRecorder::changed() { fHost->controlsChanged(); }

// ---- modes ----

void MIAudioRecorder::setMode(Mode mode) {
  // Asking for kTake again pauses the current take where it is, while leaving kTake stops and
  // rewinds it.
  if (fMode == kTake && mode == kTake) pauseTake();
  if (mode == fMode) return;
  // Must come before fMode changes, because stopTake does nothing outside kTake.
  if (fMode == kTake) stopTake();
  fMode = mode;
  fCloseEnabled = mode != kRecording;
  changed();
}

// Rebuilds the list from fTakes, with a placeholder item when there are none. The selection falls
// back to the first item, so callers that want another one set it afterwards.
void MIAudioRecorder::updateTakesPopupButton() {
  fTakeItems.clear();
  for (size_t i = 0; i < fTakes.size(); ++i) fTakeItems.push_back(MITakeTitle(long(i) + 1, fTakes[i].marked));
  const bool any = !fTakes.empty();
  if (!any) fTakeItems.push_back(kMINoTakesTitle);
  fSelectedTakeItem = 0;
  fTakeControlsEnabled = any && fMode != kRecording;
  fPlayEnabled = any;
  fPauseEnabled = any;
  fStopEnabled = any;
  changed();
}

// ---- recording ----

void MIAudioRecorder::record() {
  if (fMode == kRecording) {
    fHost->beep();
    return;
  }
  fTime = 0;
  fDurationText = MIElapsedTimeText(0);
  // During the recording the list shows just the coming take: with two takes recorded, it is
  // number 3 and marked to be kept.
  fTakeItems = {MITakeTitle(long(fTakes.size()) + 1, true)};
  fSelectedTakeItem = 0;
  fKeepChecked = true;
  // Leaving kTake stops a take that is being played before the engine starts to record.
  setMode(kRecording);
  // The list and its controls act on the takes recorded before; they wait for the end of
  // this one.
  fTakeControlsEnabled = false;
  fRecording = true;
  fManager->StartRecording();
  fHost->startRecorderTimer(MIRecorderTimer::kTime, kTimeTimerMilliseconds);
  fStopEnabled = true;
  fPlayEnabled = false;
  fPauseEnabled = false;
  changed();
}

void MIAudioRecorder::stop() {
  if (fMode == kRecording)
    stopRecording();
  else
    stopTake();
}

void MIAudioRecorder::stopRecording() {
  if (fMode != kRecording) return;
  fHost->stopRecorderTimer(MIRecorderTimer::kTime);
  finishTake(fManager->StopRecording());
}

void MIAudioRecorder::finishTake(long engineIndex) {
  fRecording = false;
  // A negative index means the engine has no take to offer, and the list stays as it was. New
  // takes start out marked.
  if (engineIndex >= 0) fTakes.push_back({engineIndex, true});
  // Leaving the recording mode first lets the list enable its controls again.
  fMode = kTake;
  fCloseEnabled = true;
  updateTakesPopupButton();
  // The rebuilt list points at its first item; the take just recorded is the last, so with three
  // takes item 2 is chosen. With none, takeSelected clears the selection.
  fSelectedTakeItem = fTakes.empty() ? 0 : int(fTakes.size()) - 1;
  fCurrentTakeIndex = -1;
  takeSelected(fSelectedTakeItem);
  changed();
}

void MIAudioRecorder::timeTimer() {
  if (fMode != kRecording) return;
  ++fTime;
  fDurationText = MIElapsedTimeText(fTime);
  // The engine stops a recording that failed and shows its own alert.
  const long failedTake = fManager->PollRecordingFailure();
  // The engine has already stopped, so StopRecording is not called; what was recorded until the
  // failure is listed like any other take. The switch to a new default input waits until that is
  // done.
  if (failedTake >= 0) {
    fHost->stopRecorderTimer(MIRecorderTimer::kTime);
    const bool defaultInputChanged = fManager->GetLastFailure() == MEAudioRecordFailure::kDefaultInputChanged;
    finishTake(failedTake);
    if (defaultInputChanged) followDefaultInput();
    return;
  }
  checkFreeSpace();
  changed();
}

long MIAudioRecorder::enabledInputs() const {
  long count = 0;
  for (long i = 0; i < fManager->GetNbInputs(); ++i)
    if (fManager->IsInputEnabled(i)) ++count;
  return count;
}

void MIAudioRecorder::freeSpaceTimer() { checkFreeSpace(); }

void MIAudioRecorder::checkFreeSpace() {
  const TVostDoc* document = vostDocument();
  // Without a prepared document or a probe the free space is unknown. The text then says so, and a
  // running recording is not stopped for it.
  const std::optional<int64_t> free =
      document != nullptr && fProbe ? fProbe(document->GetProjectFolderPath()) : std::nullopt;
  if (!free) {
    fFreeSpaceText = kMIFreeSpaceUnknownText;
    changed();
    return;
  }
  fFreeSpaceText = MIFreeDiskSpaceText(*free);
  changed();
  // The margin is worked out from the enabled inputs and the engine's rate, which may differ from
  // the document's. Exactly the margin is still enough.
  if (fMode == kRecording && *free < MIRecordingSpaceMargin(enabledInputs(), fManager->GetAudioFrameRate())) {
    // Recording ends before the alert opens, so no more space is used while it waits for an
    // answer. The text in the alert is the reading that caused the stop.
    stopRecording();
    Alert("Recording has stopped.", "Free disk space is " + fFreeSpaceText + ".");
  }
}

// ---- takes ----

void MIAudioRecorder::takeSelected(int item) {
  // An item outside the list, such as the -1 that discardTake passes for an empty one, means no
  // take is selected.
  if (item < 0 || fTakes.empty() || item >= int(fTakes.size())) {
    fDurationText = kMINoDurationText;
    fCurrentTakeIndex = -1;
    changed();
    return;
  }
  // The earlier take is paused while fCurrentTakeIndex still names it, as pauseTake works on that
  // index.
  if (fCurrentTakeIndex != -1) pauseTake();
  fKeepChecked = fTakes[size_t(item)].marked;
  fCurrentTakeIndex = item;
  fSelectedTakeItem = item;
  fDurationText = MITakeDurationText(fManager->GetTakeDuration(fTakes[size_t(item)].engineIndex), documentRate());
  setMode(kTake);
  changed();
}

void MIAudioRecorder::playTake() {
  if (fMode == kRecording) return;
  // A second call while playing pauses the take.
  if (fPlaying) {
    pauseTake();
    return;
  }
  if (fCurrentTakeIndex < 0) return;
  const long take = fTakes[size_t(fCurrentTakeIndex)].engineIndex;
  setMode(kTake);
  // A paused take goes on from where it was, so the timer covers only what is left; a stopped one
  // starts at 0.
  const VostTime position = fManager->GetTakeMonitoringPosition(take);
  // Until the take's last frame, to the millisecond.
  fHost->startRecorderTimer(MIRecorderTimer::kPlay,
                    MIPlayRemainingMilliseconds(fManager->GetTakeDuration(take), position, documentRate()));
  fPlaying = true;
  fManager->StartTakeMonitoring(take);
  changed();
}

// Keeps the monitoring position, so that playTake can resume there; stopTake also goes back to the
// start.
void MIAudioRecorder::pauseTake() {
  if (fMode != kTake || fCurrentTakeIndex < 0) return;
  if (fPlaying) fHost->stopRecorderTimer(MIRecorderTimer::kPlay);
  fPlaying = false;
  fManager->StopTakeMonitoring(fTakes[size_t(fCurrentTakeIndex)].engineIndex);
  changed();
}

void MIAudioRecorder::stopTake() {
  if (fMode != kTake || fCurrentTakeIndex < 0) return;
  if (fPlaying) fHost->stopRecorderTimer(MIRecorderTimer::kPlay);
  fPlaying = false;
  const long take = fTakes[size_t(fCurrentTakeIndex)].engineIndex;
  fManager->StopTakeMonitoring(take);
  fManager->SeekTakeMonitoringPosition(take, 0);
  changed();
}

void MIAudioRecorder::playTimer() {
  // The play timer has just run out; clearing the flag first keeps stopTake from stopping it
  // again.
  fPlaying = false;
  stopTake();
}

void MIAudioRecorder::keepTake() {
  if (fCurrentTakeIndex < 0 || fMode == kRecording) return;
  MIAudioRecorderTake& take = fTakes[size_t(fCurrentTakeIndex)];
  take.marked = !take.marked;
  fKeepChecked = take.marked;
  updateTakesPopupButton();
  // Rebuilding the list moved the selection to the first item, so it is put back on the take whose
  // mark changed.
  fSelectedTakeItem = fCurrentTakeIndex;
  changed();
}

void MIAudioRecorder::keepAllTakes(bool marked) {
  if (fMode == kRecording) return;
  for (MIAudioRecorderTake& take : fTakes) take.marked = marked;
  updateTakesPopupButton();
  fKeepChecked = marked;
  // With no current take the index is -1, and the first item is shown instead.
  fSelectedTakeItem = std::max(fCurrentTakeIndex, 0);
  changed();
}

void MIAudioRecorder::discardTake() {
  if (fCurrentTakeIndex < 0 || fMode == kRecording) return;
  stopTake();
  // Read before the erase, after which this position belongs to the next take or to none.
  const long take = fTakes[size_t(fCurrentTakeIndex)].engineIndex;
  fTakes.erase(fTakes.begin() + fCurrentTakeIndex);
  fManager->DiscardTake(take);
  // Cleared so that takeSelected does not pause whichever take has moved into this place. The
  // first remaining take becomes the current one.
  fCurrentTakeIndex = -1;
  updateTakesPopupButton();
  takeSelected(fTakes.empty() ? -1 : fSelectedTakeItem);
}

// ---- closing ----

MIRecorderClose MIAudioRecorder::importAndClose() {
  if (fMode == kRecording) return MIRecorderClose::kStay;
  const long marked = long(std::count_if(fTakes.begin(), fTakes.end(), [](const auto& t) { return t.marked; }));
  // Takes without a single mark would all be lost, so the user is asked first. An empty list loses
  // nothing and goes on without this question.
  if (marked == 0 && !fTakes.empty())
    return ConfirmDiscard("No take will be imported.") ? MIRecorderClose::kDiscardAll : MIRecorderClose::kStay;
  const int stacking = MIResolveStackingMethod(fHost->stackingMethodPreference(), marked,
                                               [this] { return fHost->chooseStackingMethod(); });
  // Cancelling the question goes back to the recorder with every take.
  if (stacking == kMIStackingCancelled) return MIRecorderClose::kStay;
  // Kept for importSelectedTakes, which hands it to the import command.
  fStacking = stacking;
  return MIRecorderClose::kImport;
}

MIRecorderClose MIAudioRecorder::cancelAndClose() {
  if (fMode == kRecording) return MIRecorderClose::kStay;
  if (!fTakes.empty() && !ConfirmDiscard("All takes are about to be deleted.")) return MIRecorderClose::kStay;
  return MIRecorderClose::kDiscardAll;
}

void MIAudioRecorder::cleanup() {
  // Stops and rewinds a take being played while the mode still allows it. The takes themselves
  // stay, so they can still be imported or discarded after this.
  setMode(kReady);
  fHost->stopRecorderTimer(MIRecorderTimer::kFreeSpace);
  fHost->stopRecorderTimer(MIRecorderTimer::kTime);
  fHost->stopRecorderTimer(MIRecorderTimer::kPlay);
  fPlaying = false;
}

void MIAudioRecorder::finalCleanup() {
  // The engine drops each take while the list still holds its index; only then is the list
  // emptied.
  for (const MIAudioRecorderTake& take : fTakes) fManager->DiscardTake(take.engineIndex);
  fTakes.clear();
  fCurrentTakeIndex = -1;
  // Only the files this recorder made and nothing kept: a file the open document no longer
  // uses may still be what its saved package plays, and only a save knows when it is not.
  fManager->PutInIdleStateAndDeleteUnkeptFiles();
  fPreparedDocument = nullptr;
  updateTakesPopupButton();
}

bool MIAudioRecorder::importSelectedTakes() {
  LogUserCommand("Importe Selected Takes (audio)");
  std::vector<MIRecordedTake> takes;
  // Goes through the whole list so that numbers match what the user saw: with the second of three
  // takes unmarked, the clips are numbered 1 and 3.
  for (size_t i = 0; i < fTakes.size(); ++i) {
    if (!fTakes[i].marked) continue;
    const long index = fTakes[i].engineIndex;
    MIRecordedTake& take = takes.emplace_back();
    // Named by the position in the whole list, marked or not.
    take.name = MIRecordedTakeClipName(long(i) + 1);
    take.duration = fManager->GetTakeDuration(index);
    for (long j = 0; j < fManager->GetTakeNbAudioFiles(index); ++j)
      take.files.push_back({fManager->GetTakeFile(index, j), fManager->GetTakeFileNbChannels(index, j)});
  }
  // All marked takes go into a single command, not one for each.
  const VostObjCPtr<MIMacroCommand> command =
      MIMakeRecordedTakesImport(fHost->document(), fHost->newObjectLocation(), fStacking, takes);
  // When the command is not done, the takes and their files stay for another try or a discard.
  // finalCleanup drops every take from the engine, so it must not run before the import has
  // succeeded.
  if (fHost->doCmd(command.get()) != kMICommandDone) return false;
  fHost->importDone();
  finalCleanup();
  return true;
}
