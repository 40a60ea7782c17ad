// The recorder's state machine over the real recording manager on null input devices, a
// fake clock for its timers and a real document: modes and controls, the take list, play
// back, the disk and engine stops, and importing the marked takes into clips.

#include "Source/MI/Model/MIAudioRecorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <deque>
#include <map>
#include <thread>

#include "MIEditTestSupport.h"
#include "Platform/Audio/AudioHardware.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/_Commands/MIClipCreationCommands.h"
#include "Source/MI/_Commands/MIMacroCommand.h"
#include "Source/MI/_Commands/MIProcessCommandClasses.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEAudioDeviceDesc.h"
#include "Source/Vost/_ME/MEAudioRecordManager.h"
#include "Source/Vost/_ME/MECoreAudioRecorder.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"

using namespace mi_test;

namespace {

// Alerts with their titles, answered from a script (the default button when it runs out).
class ScriptedAlerts : public ZzDialogPresenter {
 public:
  // Installs itself as the dialog presenter and keeps the one it replaces; the destructor puts
  // that one back, so the replacement ends with the test.
  ScriptedAlerts() : fPrevious(ZzSetDialogPresenter(this)) {}
  ~ScriptedAlerts() override { ZzSetDialogPresenter(fPrevious); }
  ZzAlertAnswer RunAlert(const std::string& title, const std::string& message, const std::string&,
                         const std::string&, const std::string&) override {
    fTitles.push_back(title);
    fMessages.push_back(message);
    // The alert is recorded before this check, so a test without a script can still count alerts
    // and read their texts.
    if (fAnswers.empty()) return ZzAlertAnswer::kDefault;
    const ZzAlertAnswer answer = fAnswers.front();
    fAnswers.pop_front();
    return answer;
  }
  bool RunOpenPanel(const std::string&, const std::string&, std::string*) override { return false; }

  ZzDialogPresenter* fPrevious;
  std::vector<std::string> fTitles;
  std::vector<std::string> fMessages;
  std::deque<ZzAlertAnswer> fAnswers;
};

// Stands in for the window around the recorder. Timers are just noted with their interval and do
// not fire; a test plays the clock by calling timeTimer, freeSpaceTimer or playTimer itself.
// Commands run at once, and the public fields let a test choose answers and count calls.
class FakeHost : public MIAudioRecorderHost {
 public:
  void startRecorderTimer(MIRecorderTimer timer, int64_t milliseconds) override { fTimers[timer] = milliseconds; }
  void stopRecorderTimer(MIRecorderTimer timer) override { fTimers.erase(timer); }
  // Looks the timer up without inserting it. Reading fTimers with brackets adds a missing timer
  // with 0, after which this would report it as running.
  bool running(MIRecorderTimer timer) const { return fTimers.count(timer) != 0; }
  void beep() override { ++fBeeps; }
  void inputsChanged() override { ++fInputsChanged; }
  MIDocumentPort* document() override { return fPort; }
  MIPoint newObjectLocation() override { return fLocation; }
  long doCmd(MICommand* command) override {
    // The reference keeps the command alive after the recorder lets go of it, so that
    // ImportedClips can read the created objects. A command made to fail is kept too.
    fCommands.push_back(VostObjCPtr<MICommand>::Retain(command));
    // With fFailImport set the command is not run at all, so a failed import leaves no clips
    // behind.
    return fFailImport ? kMICommandFailed : command->_doIt();
  }
  void importDone() override { ++fImportsDone; }
  int stackingMethodPreference() override { return fPreference; }
  int chooseStackingMethod() override {
    ++fQuestions;
    return fAnswer;
  }

  std::map<MIRecorderTimer, int64_t> fTimers;
  int fBeeps = 0;
  int fInputsChanged = 0;
  MIDocumentPort* fPort = nullptr;
  // The imported takes are laid out from this point: start time 96000, vertical position 600.
  MIPoint fLocation{96000, 600};
  std::vector<VostObjCPtr<MICommand>> fCommands;
  bool fFailImport = false;
  int fImportsDone = 0;
  // A fixed method by default, so an import asks nothing unless the test sets kMIStackingAsk.
  int fPreference = kMIStackingVertical;
  int fAnswer = kMIStackingCancelled;
  int fQuestions = 0;
};

class MIAudioRecorderTest : public EditTree {
 protected:
  static void SetUpTestSuite() {
    // The variable is set before the audio layer is terminated, so that the next use of the layer
    // starts with the null devices.
    setenv("STROVANE_AUDIO", "null", 1);
    AudioHardware::Terminate();
  }
  static void TearDownTestSuite() { AudioHardware::Terminate(); }

  MIAudioRecorderTest() {
    MIRegisterProcessCommandClasses();
    fHost.fPort = &fPort;
  }
  ~MIAudioRecorderTest() override {
    // The order matters: the manager goes idle while its device still exists, then the commands
    // release their objects while the document is still alive, and the devices are removed after
    // that. Resetting the default input keeps this test's device from reaching the next one.
    fManager.PutInIdleState();
    fHost.fCommands.clear();
    for (AudioDeviceID id : fDevices) AudioHardware::RemoveNullDevice(id);
    AudioHardware::SetDefaultInputDevice(0);
  }

  AudioDeviceID AddDevice(uint32_t inputs) {
    AudioNullDeviceConfig config;
    config.inputChannels = inputs;
    config.outputChannels = 2;
    config.bufferFrames = 256;
    // The device runs at the document's own rate, so frames recorded and frames in the document
    // count the same time.
    config.sampleRate = double(fDoc.GetAudioFrameRate());
    // A ramp, so that a lost or doubled frame shows.
    config.inputSignal.resize(size_t(4096) * inputs);
    // Samples of the inputs are interleaved, so one input rises by inputs / 8192 per frame. With 4
    // inputs that is 4 / 8192, and the ramp starts again after 1024 frames.
    for (size_t i = 0; i < config.inputSignal.size(); ++i) config.inputSignal[i] = float(i % 4096) / 8192.0f;
    fDevices.push_back(AudioHardware::AddNullDevice(config));
    return fDevices.back();
  }

  // The assertion returns from this function alone, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well. The recorder must be prepared with a device before
  // begin.
  void Open(uint32_t inputs = 2) {
    fDevice = AddDevice(inputs);
    ASSERT_TRUE(fRecorder.prepare(&fDoc, fDevice));
    fRecorder.begin();
  }

  // Waits until the device delivered some frames into the recording.
  void WaitForFrames(uint64_t frames = 512) {
    // The deadline turns a device that delivers nothing into a failed test instead of an endless
    // wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (fManager.GetNbRecordedFrames() < frames && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The loop ends on success and on timeout alike; this check tells them apart.
    ASSERT_GE(fManager.GetNbRecordedFrames(), frames);
  }

  // Leaves one stopped take of at least 512 frames, so that its duration is above zero and half of
  // it is a usable place to seek to.
  void RecordTake() {
    fRecorder.record();
    ASSERT_NO_FATAL_FAILURE(WaitForFrames());
    fRecorder.stop();
  }

  // The clips the import made, take by take.
  std::vector<std::vector<MIObject*>> ImportedClips() const {
    std::vector<std::vector<MIObject*>> clips;
    // Needs at least one command sent to the host, since it reads the last one. If that is not a
    // macro command, the loop is skipped and the result is empty.
    auto* macro = dynamic_cast<MIMacroCommand*>(fHost.fCommands.back().get());
    // Each subcommand stands for one take, in list order; the static cast relies on an import
    // macro holding this one type of command.
    for (long i = 0; macro != nullptr && i < macro->getNbSubCommands(); ++i) {
      auto& take = clips.emplace_back();
      for (const auto& object :
           static_cast<MICreateAudioClipsFromRecordedTakesCommand*>(macro->subCommand(i))->createdObjects())
        take.push_back(object.get());
    }
    return clips;
  }

  ScriptedAlerts fDialogs;
  FakeHost fHost;
  std::vector<AudioDeviceID> fDevices;
  AudioDeviceID fDevice = 0;
  // Defaults to 2^40 bytes, far above the recording margin and shown as 1.00 Tb; a test lowers or
  // clears it while recording.
  std::optional<int64_t> fFreeSpace = int64_t(1) << 40;
  MEAudioRecordManager fManager;
  // Declared after the manager and the host, whose addresses it is given, so it is destroyed
  // before them. The probe reads fFreeSpace at each call, so a change takes effect at the next
  // query.
  MIAudioRecorder fRecorder{&fManager, &fHost, [this](const std::string&) { return fFreeSpace; }};
};

TEST_F(MIAudioRecorderTest, RecordingAndStoppingMakeAMarkedTakeAndTheControlsFollowTheMode) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(fRecorder.mode(), MIAudioRecorder::kReady);
  EXPECT_EQ(fRecorder.takeItems(), std::vector<std::string>{"No Takes"});
  EXPECT_EQ(fRecorder.durationText(), "--:--:--");
  EXPECT_EQ(fRecorder.freeSpaceText(), "1.00 Tb");
  // The free space is polled as soon as the recorder begins, before anything is recorded.
  EXPECT_EQ(fHost.fTimers[MIRecorderTimer::kFreeSpace], 5000);
  EXPECT_FALSE(fRecorder.playEnabled());
  EXPECT_TRUE(fRecorder.closeEnabled());
  EXPECT_TRUE(fRecorder.inputTogglesEnabled());

  fRecorder.record();
  EXPECT_EQ(fRecorder.mode(), MIAudioRecorder::kRecording);
  EXPECT_TRUE(fManager.IsRecording());
  // The take is listed, already marked for import, while it is still being recorded.
  EXPECT_EQ(fRecorder.takeItems(), std::vector<std::string>{"Take 1 - import"});
  EXPECT_EQ(fRecorder.durationText(), "00:00:00");
  EXPECT_EQ(fHost.fTimers[MIRecorderTimer::kTime], 1000);
  EXPECT_TRUE(fRecorder.stopEnabled());
  EXPECT_FALSE(fRecorder.playEnabled());
  EXPECT_FALSE(fRecorder.pauseEnabled());
  EXPECT_FALSE(fRecorder.closeEnabled());
  EXPECT_FALSE(fRecorder.inputTogglesEnabled());
  // Record again only beeps; Play does nothing.
  fRecorder.record();
  EXPECT_EQ(fHost.fBeeps, 1);
  fRecorder.playTake();
  EXPECT_FALSE(fRecorder.isPlaying());
  EXPECT_TRUE(fManager.IsRecording());
  // Closing is refused while recording.
  EXPECT_EQ(fRecorder.cancelAndClose(), MIRecorderClose::kStay);
  EXPECT_EQ(fRecorder.importAndClose(), MIRecorderClose::kStay);
  // The time shown while recording counts ticks, not frames: two calls in a row give two seconds,
  // however little time has passed.
  fRecorder.timeTimer();
  fRecorder.timeTimer();
  EXPECT_EQ(fRecorder.durationText(), "00:00:02");
  ASSERT_NO_FATAL_FAILURE(WaitForFrames());

  fRecorder.stop();
  EXPECT_FALSE(fManager.IsRecording());
  EXPECT_FALSE(fHost.running(MIRecorderTimer::kTime));
  EXPECT_EQ(fRecorder.mode(), MIAudioRecorder::kTake);
  ASSERT_EQ(fRecorder.takes().size(), 1u);
  EXPECT_TRUE(fRecorder.takes()[0].marked);
  EXPECT_EQ(fRecorder.takeItems(), std::vector<std::string>{"Take 1 - import"});
  EXPECT_EQ(fRecorder.currentTakeIndex(), 0);
  EXPECT_TRUE(fRecorder.keepChecked());
  // After the stop the text no longer comes from the ticks but from the length of the recorded
  // take, rounded down to the second.
  EXPECT_EQ(fRecorder.durationText(),
            MITakeDurationText(fManager.GetTakeDuration(fRecorder.takes()[0].engineIndex), fDoc.GetAudioFrameRate()));
  EXPECT_TRUE(fRecorder.playEnabled());
  EXPECT_TRUE(fRecorder.takeControlsEnabled());
  EXPECT_TRUE(fRecorder.closeEnabled());
  EXPECT_TRUE(fRecorder.inputTogglesEnabled());
  EXPECT_TRUE(fDialogs.fMessages.empty());
}

TEST_F(MIAudioRecorderTest, PlayPausesAndResumesStopRewindsAndTheEndOfTheTakeRewindsIt) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(RecordTake());
  const long take = fRecorder.takes()[0].engineIndex;
  const VostTime duration = fManager.GetTakeDuration(take);

  fRecorder.playTake();
  EXPECT_TRUE(fRecorder.isPlaying());
  // The manager knows takes by their engine index, which is not the position in the recorder's
  // list.
  EXPECT_EQ(fManager.GetMonitoredTake(), take);
  // From position 0 the timer is set to the whole length of the take.
  EXPECT_EQ(fHost.fTimers[MIRecorderTimer::kPlay], MIPlayRemainingMilliseconds(duration, 0, fDoc.GetAudioFrameRate()));
  // Play again pauses, keeping the place.
  fRecorder.playTake();
  EXPECT_FALSE(fRecorder.isPlaying());
  EXPECT_FALSE(fHost.running(MIRecorderTimer::kPlay));
  // -1 means that no take is being monitored.
  EXPECT_EQ(fManager.GetMonitoredTake(), -1);
  // Resuming from a place half way: the timer is the time left.
  fManager.SeekTakeMonitoringPosition(take, duration / 2);
  // The seek was made while paused; resuming has to start from the manager's position, not from
  // one the recorder remembered.
  fRecorder.playTake();
  EXPECT_EQ(fHost.fTimers[MIRecorderTimer::kPlay],
            MIPlayRemainingMilliseconds(duration, fManager.GetTakeMonitoringPosition(take), fDoc.GetAudioFrameRate()));
  // Above zero shows that resuming did not start the take over.
  EXPECT_GT(fManager.GetTakeMonitoringPosition(take), 0);
  // Stop rewinds.
  fRecorder.stop();
  EXPECT_FALSE(fRecorder.isPlaying());
  EXPECT_EQ(fManager.GetTakeMonitoringPosition(take), 0);
  // The end of the take rewinds it too.
  fManager.SeekTakeMonitoringPosition(take, duration / 2);
  fRecorder.playTake();
  // The timer is fired by hand, as the host would do when the time left has run out.
  fRecorder.playTimer();
  EXPECT_FALSE(fRecorder.isPlaying());
  EXPECT_EQ(fManager.GetMonitoredTake(), -1);
  EXPECT_EQ(fManager.GetTakeMonitoringPosition(take), 0);
}

TEST_F(MIAudioRecorderTest, DiscardingTheOnlyTakeLeavesNoTakesAndNamesFollowTheListPosition) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(RecordTake());
  fRecorder.discardTake();
  EXPECT_EQ(fRecorder.takeItems(), std::vector<std::string>{"No Takes"});
  EXPECT_EQ(fRecorder.durationText(), "--:--:--");
  EXPECT_FALSE(fRecorder.playEnabled());
  EXPECT_FALSE(fRecorder.pauseEnabled());
  EXPECT_FALSE(fRecorder.stopEnabled());
  EXPECT_FALSE(fRecorder.takeControlsEnabled());
  // The take is gone from the manager as well, not just from the recorder's list.
  EXPECT_EQ(fManager.GetNbTakes(), 0);

  ASSERT_NO_FATAL_FAILURE(RecordTake());
  ASSERT_NO_FATAL_FAILURE(RecordTake());
  EXPECT_EQ(fRecorder.takeItems(), (std::vector<std::string>{"Take 1 - import", "Take 2 - import"}));
  fRecorder.takeSelected(1);
  // keepTake switches the import mark of the selected take, so one call takes it off and the
  // second, below, puts it back for the import at the end.
  fRecorder.keepTake();
  EXPECT_EQ(fRecorder.takeItems(), (std::vector<std::string>{"Take 1 - import", "Take 2"}));
  EXPECT_FALSE(fRecorder.keepChecked());
  fRecorder.keepTake();
  // Selecting the first take makes it the one discarded, which moves the second up in the list.
  fRecorder.takeSelected(0);
  fRecorder.discardTake();
  // The former second take is now the first, and imported under that number.
  EXPECT_EQ(fRecorder.takeItems(), std::vector<std::string>{"Take 1 - import"});
  EXPECT_EQ(fRecorder.currentTakeIndex(), 0);
  // An import goes through three calls in this order: importAndClose decides, cleanup follows the
  // closing, and importSelectedTakes sends the command to the host.
  ASSERT_EQ(fRecorder.importAndClose(), MIRecorderClose::kImport);
  fRecorder.cleanup();
  ASSERT_TRUE(fRecorder.importSelectedTakes());
  const auto clips = ImportedClips();
  ASSERT_EQ(clips.size(), 1u);
  ASSERT_EQ(clips[0].size(), 1u);
  // The clip is named after the place in the list, now 1, although this was the second of the two
  // takes recorded.
  EXPECT_EQ(NameOf(clips[0][0]), "Take_1");
  EXPECT_EQ(fHost.fCommands.back()->commandName(), "Create Clips");
}

TEST_F(MIAudioRecorderTest, TakesOfTwoFilesArePlacedByTheStackingMethod) {
  // The expected places are functions because the horizontal layout depends on the length of the
  // first take, which is known only once it is recorded.
  const struct {
    const char* name;
    int preference;
    int answer;
    std::vector<std::vector<MIPoint>> (*expected)(VostTime first);
  } cases[] = {
      {"vertical", kMIStackingVertical, kMIStackingCancelled,
       [](VostTime) {
         // The second file lies 80 below the first, at 520; the next take begins 90 below that, at
         // 430, and its second file is at 350.
         return std::vector<std::vector<MIPoint>>{{{96000, 600}, {96000, 520}}, {{96000, 430}, {96000, 350}}};
       }},
      {"horizontal, asked", kMIStackingAsk, kMIStackingHorizontal,
       [](VostTime first) {
         // The second take starts where the first ends and returns to the height of 600.
         return std::vector<std::vector<MIPoint>>{{{96000, 600}, {96000, 520}},
                                                  {{96000 + first, 600}, {96000 + first, 520}}};
       }},
  };
  // Both cases use the same recorder, so the second also shows that it can be opened again after
  // an import.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Open());
    // Two mono files per take.
    ASSERT_TRUE(fManager.SetInputJoined(0, false));
    ASSERT_NO_FATAL_FAILURE(RecordTake());
    ASSERT_NO_FATAL_FAILURE(RecordTake());
    // Read before the import, because the takes are gone afterwards.
    const VostTime first = fManager.GetTakeDuration(fRecorder.takes()[0].engineIndex);
    fHost.fPreference = c.preference;
    fHost.fAnswer = c.answer;
    // The host lives through both cases, so its counters are set back for each.
    fHost.fQuestions = 0;
    ASSERT_EQ(fRecorder.importAndClose(), MIRecorderClose::kImport);
    EXPECT_EQ(fHost.fQuestions, c.preference == kMIStackingAsk ? 1 : 0);
    fRecorder.cleanup();
    ASSERT_TRUE(fRecorder.importSelectedTakes());
    std::vector<std::vector<MIPoint>> places;
    // Clips come in the order of takes and, inside a take, of files, the same order as the
    // expected points.
    for (const auto& take : ImportedClips()) {
      auto& points = places.emplace_back();
      for (MIObject* clip : take) points.push_back({StartOf(clip), clip->getVerticalPos()});
    }
    EXPECT_EQ(places, c.expected(first));
    // The takes went with the import; the manager is idle.
    EXPECT_TRUE(fRecorder.takes().empty());
    EXPECT_EQ(fManager.GetNbInputs(), 0);
    EXPECT_EQ(fHost.fImportsDone, 1);
    fHost.fImportsDone = 0;
  }
}

TEST_F(MIAudioRecorderTest, CancellingTheStackingQuestionOrAFailedImportKeepsEveryTake) {
  ASSERT_NO_FATAL_FAILURE(Open());
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(RecordTake());
  fHost.fPreference = kMIStackingAsk;
  fHost.fAnswer = kMIStackingCancelled;
  // Cancelling the question keeps the window open, and both the recorder and the manager still
  // hold the three takes.
  EXPECT_EQ(fRecorder.importAndClose(), MIRecorderClose::kStay);
  EXPECT_EQ(fHost.fQuestions, 1);
  EXPECT_EQ(fRecorder.takes().size(), 3u);
  EXPECT_EQ(fManager.GetNbTakes(), 3);

  // The import command fails: nothing is deleted, the window can open again with them.
  fHost.fAnswer = kMIStackingVertical;
  ASSERT_EQ(fRecorder.importAndClose(), MIRecorderClose::kImport);
  fRecorder.cleanup();
  // From here the host refuses the command without running it.
  fHost.fFailImport = true;
  EXPECT_FALSE(fRecorder.importSelectedTakes());
  EXPECT_EQ(fRecorder.takes().size(), 3u);
  EXPECT_EQ(fManager.GetNbTakes(), 3);
  for (const MIAudioRecorderTake& take : fRecorder.takes())
    EXPECT_TRUE(std::filesystem::exists(
        fDoc.GetAudioChunkFileManager()->GetMTGAPath(fManager.GetTakeFile(take.engineIndex, 0))));
  // begin alone opens the recorder again, without another prepare: the manager still holds the
  // device and the takes.
  fRecorder.begin();
  EXPECT_EQ(fRecorder.takeItems().size(), 3u);
  EXPECT_EQ(fRecorder.mode(), MIAudioRecorder::kTake);
}

TEST_F(MIAudioRecorderTest, ClosingAsksBeforeDeletingTakes) {
  // A file of the document that nothing holds now (what an undone import leaves, still the
  // saved package's): only a save may judge it, the recorder leaves it.
  MEAudioChunkFileManager* files = fDoc.GetAudioChunkFileManager();
  // Allocating an index enters a file in the document's table with no reference to it; the file on
  // disk is made just below.
  const std::string unheld = files->GetMTGAPath(files->AllocateNewZeroRefMTGAChunkIndex());
  {
    MEMTGAAudioFile file;
    // The file is closed without frames; its existence is enough for the check at the end.
    ASSERT_TRUE(file.OpenSaveMTGA(unheld.c_str(), 48000, 1, kMEMTGAAudioFileFmtFloat32).IsOK());
    ASSERT_TRUE(file.Close().IsOK());
  }
  // Entries from this number on are added after the recorder opens, so the loop at the end can
  // check them without touching the document's own file.
  const MEAudioChunkFileIndex firstOfTheRecorder = MEAudioChunkFileIndex(files->GetNbChunkFileInfos());
  ASSERT_NO_FATAL_FAILURE(Open());
  // Without takes nothing is asked; importing runs an empty "Create Clips".
  EXPECT_EQ(fRecorder.cancelAndClose(), MIRecorderClose::kDiscardAll);
  ASSERT_EQ(fRecorder.importAndClose(), MIRecorderClose::kImport);
  EXPECT_TRUE(fDialogs.fTitles.empty());
  fRecorder.cleanup();
  ASSERT_TRUE(fRecorder.importSelectedTakes());
  EXPECT_EQ(fHost.fCommands.back()->commandName(), "Create Clips");
  // The command is an empty macro, so it made no clips and there is no take to list.
  EXPECT_TRUE(ImportedClips().empty());

  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(RecordTake());
  // The default answer cancels the closing, so the take is still there for the next steps.
  fDialogs.fAnswers = {ZzAlertAnswer::kDefault};  // "Cancel"
  EXPECT_EQ(fRecorder.cancelAndClose(), MIRecorderClose::kStay);
  // With no mark left there is nothing to import, and importing then asks whether to discard the
  // takes instead.
  fRecorder.keepAllTakes(false);
  // One answer is used up per alert: the first importAndClose stays, the second discards.
  fDialogs.fAnswers = {ZzAlertAnswer::kDefault, ZzAlertAnswer::kAlternate};  // "Cancel", then "Discard"
  EXPECT_EQ(fRecorder.importAndClose(), MIRecorderClose::kStay);
  EXPECT_EQ(fRecorder.importAndClose(), MIRecorderClose::kDiscardAll);
  EXPECT_EQ(fDialogs.fTitles, (std::vector<std::string>{"All takes are about to be deleted.", "No take will be imported.",
                                                        "No take will be imported."}));
  EXPECT_EQ(fDialogs.fMessages.back(), "Discard all takes ?");
  // The path is taken while the manager still has the take; after finalCleanup there is no take to
  // ask for its file.
  const std::string file =
      fDoc.GetAudioChunkFileManager()->GetMTGAPath(fManager.GetTakeFile(fRecorder.takes()[0].engineIndex, 0));
  fRecorder.cleanup();
  // Nothing is imported on this path, so finalCleanup is the step that gives up the takes and
  // leaves the manager without inputs.
  fRecorder.finalCleanup();
  EXPECT_EQ(fManager.GetNbInputs(), 0);
  // The take nobody imported is gone from the disk too, and so are the files made ready
  // for a next take; the document's own file stays.
  EXPECT_FALSE(std::filesystem::exists(file));
  for (MEAudioChunkFileIndex i = firstOfTheRecorder; i < files->GetNbChunkFileInfos(); ++i)
    EXPECT_FALSE(std::filesystem::exists(files->GetMTGAPath(i))) << i;
  EXPECT_TRUE(std::filesystem::exists(unheld));
}

TEST_F(MIAudioRecorderTest, FreeSpaceUnderTheMarginStopsTheRecordingOnceAndKeepsTheTake) {
  ASSERT_NO_FATAL_FAILURE(Open());
  fRecorder.record();
  ASSERT_NO_FATAL_FAILURE(WaitForFrames());
  // Enough room: the recording goes on.
  fFreeSpace = kMIMinimalRecordingSpace;
  // The tick of the time display also checks the disk. The space equals the margin exactly here,
  // so the recording stops below it, not at it.
  fRecorder.timeTimer();
  EXPECT_TRUE(fManager.IsRecording());
  // A query that fails shows "???" and stops nothing.
  fFreeSpace.reset();
  // Without a value there is nothing to compare with the margin, so an unreadable volume is not
  // taken for a full one.
  fRecorder.timeTimer();
  EXPECT_EQ(fRecorder.freeSpaceText(), "???");
  EXPECT_TRUE(fManager.IsRecording());
  // Under the margin: stopped by the next one-second tick.
  fFreeSpace = kMIMinimalRecordingSpace - 1;
  fRecorder.timeTimer();
  EXPECT_FALSE(fManager.IsRecording());
  EXPECT_EQ(fRecorder.mode(), MIAudioRecorder::kTake);
  ASSERT_EQ(fRecorder.takes().size(), 1u);
  const long take = fRecorder.takes()[0].engineIndex;
  EXPECT_GT(fManager.GetTakeDuration(take), 0);
  // The stop keeps what was recorded up to then: the take is as long as the manager's count of
  // frames.
  EXPECT_EQ(uint64_t(fManager.GetTakeDuration(take)), fManager.GetNbRecordedFrames());
  EXPECT_EQ(fDialogs.fTitles, std::vector<std::string>{"Recording has stopped."});
  // One byte less than 64 MiB still rounds to 64.00 with two decimals.
  EXPECT_EQ(fDialogs.fMessages, std::vector<std::string>{"Free disk space is 64.00 Mb."});
  // Later ticks find the space still too low, but with no recording to stop they raise no second
  // alert.
  fRecorder.timeTimer();
  fRecorder.freeSpaceTimer();
  EXPECT_EQ(fDialogs.fTitles.size(), 1u);
}

// A new default input stops the recording (the engine's alert only); the recorder moves to
// the new device and keeps the take, which imports with the takes recorded after it.
TEST_F(MIAudioRecorderTest, ANewDefaultInputKeepsTheTakeAndTheRecorderFollowsTheNewDevice) {
  // The devices are added by hand, not through Open, because both must exist and the first must be
  // the default before the recorder is prepared.
  fDevice = AddDevice(2);
  const AudioDeviceID other = AddDevice(4);
  ASSERT_EQ(AudioHardware::SetDefaultInputDevice(fDevice), kAudioStatusOK);
  ASSERT_TRUE(fRecorder.prepare(&fDoc, fDevice));
  fRecorder.begin();
  ASSERT_NO_FATAL_FAILURE(RecordTake());
  // The second take is the one cut short; the first was stopped normally, so both kinds go through
  // the change of device.
  fRecorder.record();
  ASSERT_NO_FATAL_FAILURE(WaitForFrames());
  ASSERT_EQ(AudioHardware::SetDefaultInputDevice(other), kAudioStatusOK);
  // The host's clock does not run by itself, so the tick that lets the recorder follow the change
  // is given here.
  fRecorder.timeTimer();
  EXPECT_FALSE(fManager.IsRecording());
  EXPECT_FALSE(fHost.running(MIRecorderTimer::kTime));
  EXPECT_EQ(fRecorder.mode(), MIAudioRecorder::kTake);
  // One alert, the engine's.
  ASSERT_EQ(fDialogs.fMessages.size(), 1u);
  EXPECT_NE(fDialogs.fMessages[0].find("default input device changed"), std::string::npos);

  // The strips are rebuilt for the new device; both takes stay, the stopped one shown.
  EXPECT_EQ(fHost.fInputsChanged, 1);
  EXPECT_EQ(fManager.GetDevice(), other);
  EXPECT_EQ(fManager.GetNbInputs(), 4);
  ASSERT_EQ(fRecorder.takes().size(), 2u);
  EXPECT_EQ(fRecorder.takeItems(), (std::vector<std::string>{"Take 1 - import", "Take 2 - import"}));
  // The index counts from 0, so the take shown is the one the change interrupted.
  EXPECT_EQ(fRecorder.currentTakeIndex(), 1);
  EXPECT_TRUE(fRecorder.closeEnabled());
  EXPECT_TRUE(fRecorder.inputTogglesEnabled());
  std::vector<VostTime> durations;
  for (const MIAudioRecorderTake& take : fRecorder.takes()) {
    // Measured before the import, which removes the takes, to compare with the clips at the end.
    durations.push_back(fManager.GetTakeDuration(take.engineIndex));
    EXPECT_GT(durations.back(), 0);
  }

  // A take from the new device, then all three import; the stopped take plays meanwhile.
  fRecorder.takeSelected(1);
  fRecorder.playTake();
  EXPECT_TRUE(fRecorder.isPlaying());
  // Switching on a third input gives the next take a second file, which tells it from the two
  // takes of the old device.
  ASSERT_TRUE(fManager.SetInputEnabled(2, true));
  // Recording starts while a take is still playing; no stop is needed in between.
  ASSERT_NO_FATAL_FAILURE(RecordTake());
  ASSERT_EQ(fRecorder.takes().size(), 3u);
  EXPECT_EQ(fManager.GetTakeNbAudioFiles(fRecorder.takes()[2].engineIndex), 2);
  EXPECT_EQ(fDialogs.fMessages.size(), 1u);
  ASSERT_EQ(fRecorder.importAndClose(), MIRecorderClose::kImport);
  fRecorder.cleanup();
  ASSERT_TRUE(fRecorder.importSelectedTakes());
  const std::vector<std::vector<MIObject*>> clips = ImportedClips();
  ASSERT_EQ(clips.size(), 3u);
  EXPECT_EQ(clips[0].size(), 1u);
  EXPECT_EQ(clips[1].size(), 1u);
  // One clip is made per file: one for each take of the old device and two for the take of the new
  // one.
  EXPECT_EQ(clips[2].size(), 2u);
  // Lengths were noted for the first two takes alone, so the third is left out.
  for (size_t take = 0; take < 2; ++take) {
    ASSERT_FALSE(clips[take].empty());
    EXPECT_EQ(DurationOf(clips[take][0]), durations[take]) << take;
  }
}

// The new default input cannot record (one input): the warning of opening, and the
// recorder stays on the device it had, with its take.
TEST_F(MIAudioRecorderTest, ANewDefaultInputWithOneInputLeavesTheRecorderOnItsDevice) {
  fDevice = AddDevice(2);
  const AudioDeviceID mono = AddDevice(1);
  ASSERT_EQ(AudioHardware::SetDefaultInputDevice(fDevice), kAudioStatusOK);
  ASSERT_TRUE(fRecorder.prepare(&fDoc, fDevice));
  fRecorder.begin();
  fRecorder.record();
  ASSERT_NO_FATAL_FAILURE(WaitForFrames());
  ASSERT_EQ(AudioHardware::SetDefaultInputDevice(mono), kAudioStatusOK);
  fRecorder.timeTimer();
  // The first alert is the engine's, for the changed default; the second is the recorder's, for
  // the device it could not open.
  ASSERT_EQ(fDialogs.fMessages.size(), 2u);
  EXPECT_EQ(fDialogs.fMessages[1], "Sorry, your device input channels cannot be opened for recording.");
  // The recorder returns to the two inputs it had, and the take recorded before the change remains
  // in the list.
  EXPECT_EQ(fManager.GetDevice(), fDevice);
  EXPECT_EQ(fManager.GetNbInputs(), 2);
  ASSERT_EQ(fRecorder.takes().size(), 1u);
  EXPECT_GT(fManager.GetTakeDuration(fRecorder.takes()[0].engineIndex), 0);
  // Recording goes on from the old device, which is no longer taken for the default.
  ASSERT_NO_FATAL_FAILURE(RecordTake());
  ASSERT_EQ(fRecorder.takes().size(), 2u);
  EXPECT_GT(fManager.GetTakeDuration(fRecorder.takes()[1].engineIndex), 0);
  // The count stays at 2: recording again on the old device does not raise the alert for the
  // changed default once more.
  EXPECT_EQ(fDialogs.fMessages.size(), 2u);
}

TEST_F(MIAudioRecorderTest, ATakeRecordedAcrossARefusedToggleHoldsEveryFrame) {
  // Four inputs leave a second pair to switch on, so that there is a change for the manager to
  // refuse.
  ASSERT_NO_FATAL_FAILURE(Open(4));
  fRecorder.record();
  ASSERT_NO_FATAL_FAILURE(WaitForFrames());
  EXPECT_FALSE(fRecorder.inputTogglesEnabled());
  // The manager itself refuses these changes while recording, so the rule does not rest on the
  // recorder's disabled toggles alone.
  EXPECT_FALSE(fManager.SetInputEnabled(2, true));
  EXPECT_FALSE(fManager.SetInputJoined(0, false));
  EXPECT_FALSE(fManager.SetInputEnabled(0, false));
  // Waits for 1024 frames beyond the current count, so the take holds audio from before and after
  // the refused changes.
  ASSERT_NO_FATAL_FAILURE(WaitForFrames(fManager.GetNbRecordedFrames() + 1024));
  fRecorder.stop();
  const long take = fRecorder.takes()[0].engineIndex;
  ASSERT_EQ(fManager.GetTakeNbAudioFiles(take), 1);
  // The take, the manager's counter and, below, the file itself must agree on the number of
  // frames.
  EXPECT_EQ(uint64_t(fManager.GetTakeDuration(take)), fManager.GetNbRecordedFrames());
  MEMTGAAudioFile reader;
  ASSERT_TRUE(reader.OpenReadChunk(&fDoc, MEAudioChunk(&fDoc, fManager.GetTakeFile(take, 0), 0, 0)).IsOK());
  EXPECT_EQ(uint64_t(reader.GetNbFrames()), fManager.GetNbRecordedFrames());
  // One file with two channels: the first pair alone was recorded, still joined, as it was before
  // the refused calls.
  EXPECT_EQ(reader.GetNbChannels(), 2u);
  // Consecutive ramp frames from the first: none lost or doubled.
  long long frames = reader.GetNbFrames();
  std::vector<float> samples(size_t(frames) * 2);
  // The count is passed by address, so the loop below goes by the value the call leaves in it.
  ASSERT_TRUE(reader.ReadFloat32Frames(samples.data(), &frames).IsOK());
  reader.Close();
  for (long long f = 1; f < frames; ++f) {
    // The file has two channels, so an index of f × 2 stays on the left one. Neighbouring frames
    // differ by 4 / 8192; a lost frame would give 8 / 8192 and a doubled one 0. A negative step is
    // the ramp starting again.
    const float step = samples[size_t(f) * 2] - samples[size_t(f - 1) * 2];
    ASSERT_TRUE(std::abs(step - 4.0f / 8192.0f) < 1e-6f || step < 0.0f) << "frame " << f;
  }
}

TEST_F(MIAudioRecorderTest, DevicesTheRecorderCannotUse) {
  MIPreferences preferences;
  // No input device at all: the error, no device.
  preferences.setAudioInputDeviceStringCode("no such device");
  // The given lookup answers 0 whatever it is asked, which stands for a machine without any input
  // device.
  EXPECT_FALSE(MIAudioRecorder::chooseInputDevice(preferences, [](const std::string&) { return 0ul; }).has_value());
  EXPECT_EQ(fDialogs.fTitles, std::vector<std::string>{"Error"});
  EXPECT_EQ(fDialogs.fMessages, std::vector<std::string>{"No suitable Audio Input Device found."});

  // The preferred device missing: the default input, written back, after a warning.
  const AudioDeviceID device = AddDevice(2);
  ASSERT_EQ(AudioHardware::SetDefaultInputDevice(device), kAudioStatusOK);
  preferences.setAudioInputDeviceStringCode("no such device");
  // The unknown code falls back to the default input with a warning, and the default's code
  // replaces it in the preferences.
  EXPECT_EQ(MIAudioRecorder::chooseInputDevice(preferences), std::optional<unsigned long>(device));
  EXPECT_EQ(preferences.audioInputDeviceStringCode(), MEAudioDeviceDesc::GetDefaultInputStringCode().getStdString());
  EXPECT_EQ(fDialogs.fTitles.back(), "Warning");
  // The code written back now finds its device, so the second choice gives the same result without
  // another alert: the two titles are the error and this one warning.
  EXPECT_EQ(MIAudioRecorder::chooseInputDevice(preferences), std::optional<unsigned long>(device));
  EXPECT_EQ(fDialogs.fTitles.size(), 2u);

  // One input: the warning, and nothing left running.
  const AudioDeviceID mono = AddDevice(1);
  EXPECT_FALSE(fRecorder.prepare(&fDoc, mono));
  EXPECT_EQ(fDialogs.fMessages.back(), "Sorry, your device input channels cannot be opened for recording.");
  EXPECT_EQ(fManager.GetNbInputs(), 0);
  // Starts as true so that the check passes only if the query really reports a stopped callback.
  bool running = true;
  AudioHardware::IsProcRunning(mono, MECoreAudioRecorder::audioInProc, running);
  EXPECT_FALSE(running);
}

}  // namespace
