// The DV capture panel on the offscreen platform with the DV-file replay source: Record is
// refused with its reason when there is no source or no document, or the document's folder
// is gone; takes are recorded into the files of new references of the document, which never
// replace a file; a disk short of
// space stops the capture and keeps the take; takes play back in the panel and are kept or
// not, one or all at once; leaving imports the kept takes or removes the files (and the
// references) of the others, and the live-sound monitors leave the engine. With the fake deck as the camera: the tape is started before a
// recording and stopped after it, tape buttons refuse while recording, and whatever ends a
// recording from the camera's side keeps the take.

#include "Source/MI/Dialogs/MIDVCaptureController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "App/QtWidgetTestSupport.h"
#include "Platform/Capture/AvcTransport.h"
#include "Platform/Capture/DvFileSource.h"
#include "Platform/Capture/DvTakeSource.h"
#include "Platform/Capture/FakeDeck.h"
#include "Platform/Capture/DvFireWireSource.h"
#include "Platform/Capture/QTDVFileSink.h"
#include "Platform/Capture/QTDVStreamEncoder.h"
#include "Source/MI/Dialogs/MICameraControlWidget.h"
#include "Source/MI/Dialogs/MISequenceGrabberView.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/VostDataFileRef.h"
#include "support/TestFolder.h"

namespace {

// How long a wait for frames or for the end of a take may last: far beyond what the frames
// take on a quiet machine, so that a starved test thread still sees them come.
constexpr std::chrono::seconds kFramesTimeLimit{60};

bool WriteDvFile(const std::string& path, int frames)
{
  QTDVFileSink sink(path);
  QTDVStreamEncoder encoder;
  if (sink.Open(true) != kQTNoErr || encoder.Open(sink, true, 48000) != kQTNoErr)
    return false;
  for (int k = 0; k < frames; ++k) {
    std::vector<float> sound(size_t(encoder.SoundFramesForFrame(k)) * 2, 0.1f);
    // Each frame has a picture of its own (the green steps on where the red wraps round).
    if (encoder.WriteFrame(QTImage(32, 24, QTPixel{uint8_t(k * 40), uint8_t(200 - k), 0, 255}), sound.data()) !=
        kQTNoErr)
      return false;
  }
  return encoder.Close() == kQTNoErr && sink.Close() == kQTNoErr;
}

// The frames of a PAL DV file, in the order the replay source delivers them.
std::vector<std::vector<uint8_t>> ReadDvFrames(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::vector<std::vector<uint8_t>> frames;
  std::vector<uint8_t> frame(DvFrameSize(DvSystem::kPal));
  while (in.read(reinterpret_cast<char*>(frame.data()), std::streamsize(frame.size())))
    frames.push_back(frame);
  return frames;
}

class MIDVCaptureControllerTest : public QtWidgetTest {
protected:
  void SetUp() override
  {
    fReplay = fFolder.Path() + "/replay.dv";
    std::filesystem::create_directory(fProject);
    ASSERT_TRUE(WriteDvFile(fReplay, 6));
    fDoc = std::make_unique<TVostDoc>(uint32_t(44100), fProject.c_str());
  }

  MIDVCaptureServices Services()
  {
    MIDVCaptureServices services;
    services.document = [this] { return fDoc.get(); };
    services.freeSpace = [this](const std::string&) { return fFree; };
    services.makeSource = [this] {
      return std::unique_ptr<DvSource>(std::make_unique<DvFileSource>(fReplay, DvFileSource::Options{true, 4.0}));
    };
    services.importTakes = [this](const std::vector<MIDVTake>& takes) {
      fImported = takes;
      return fImportAnswer;
    };
    services.playbackSpeed = 4.0;
    services.alert = [this](const QString& title, const QString& message) { fAlerts.push_back(title + "|" + message); };
    services.confirmDiscard = [this](const QString& title) {
      fQuestions.push_back(title);
      return fDiscardAnswer;
    };
    return services;
  }

  // Lets the source deliver until `panel` wrote `frames` more frames into the current take.
  static void Capture(MIDVCaptureController& panel, int64_t frames)
  {
    const int64_t until = panel.grabberView()->framesShown() + frames;
    const auto limit = std::chrono::steady_clock::now() + kFramesTimeLimit;
    while (panel.grabberView()->framesShown() < until && std::chrono::steady_clock::now() < limit) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // Lets a take's play-back run until `view` showed `frames` more frames.
  static void Play(MIDVCaptureController& panel, int64_t frames)
  {
    const int64_t until = panel.playbackView()->framesShown() + frames;
    const auto limit = std::chrono::steady_clock::now() + kFramesTimeLimit;
    while (panel.playbackView()->framesShown() < until && std::chrono::steady_clock::now() < limit) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // The control words the deck accepted since the history was last cleared.
  std::vector<uint32_t> Controls() const { return fDeck.AcceptedCommands(); }

  // A button pressed on the camera itself.
  void PressOnCamera(uint32_t word)
  {
    const uint8_t command[4] = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
    uint8_t response[kAvcResponseSize] = {};
    fDeck.Transact(command, sizeof command, response);
  }

  MIDVCaptureServices CameraServices()
  {
    MIDVCaptureServices services = Services();
    services.cameraBus = [this] { return static_cast<AvcBus*>(&fDeck); };
    return services;
  }

  // The references of the document that are still listed.
  long ListedReferences() const
  {
    long listed = 0;
    for (long i = 0; i < fDoc->GetDataFileRefCount(); ++i)
      listed += fDoc->GetDataFileRef(i) != nullptr;
    return listed;
  }

  FakeDeck fDeck;
  TestFolder fFolder;
  std::string fReplay;
  std::string fProject = fFolder.Path() + "/Project";
  // Outlives every panel and take of a test.
  std::unique_ptr<TVostDoc> fDoc;
  int64_t fFree = int64_t(1) << 40;
  bool fDiscardAnswer = true;
  bool fImportAnswer = true;
  std::vector<MIDVTake> fImported;
  std::vector<QString> fAlerts;
  std::vector<QString> fQuestions;
};

TEST_F(MIDVCaptureControllerTest, RecordIsRefusedWithItsReasonWithoutSourceOrDocument)
{
  {
    MIDVCaptureServices services = Services();
    services.makeSource = [] { return std::unique_ptr<DvSource>(std::make_unique<DvFireWireSource>(std::nullopt)); };
    MIDVCaptureController panel(services);
    panel.openAll();
    EXPECT_FALSE(panel.recordButton()->isEnabled());
    EXPECT_EQ(panel.reasonField()->text(), "No FireWire device");
    EXPECT_EQ(panel.deviceField()->text(), "None");
    EXPECT_EQ(panel.grabberView()->blueScreenText(), "no input selected");
    panel.record();
    EXPECT_EQ(panel.mode(), 3);
    EXPECT_TRUE(panel.takes().empty());
  }
  {
    // A replay file that is not DV: its message, and no recording.
    std::ofstream(fFolder.Path() + "/bad.dv") << "not a DV file";
    MIDVCaptureServices services = Services();
    services.makeSource = [this] { return std::unique_ptr<DvSource>(std::make_unique<DvFileSource>(fFolder.Path() + "/bad.dv")); };
    MIDVCaptureController panel(services);
    panel.openAll();
    EXPECT_FALSE(panel.recordButton()->isEnabled());
    EXPECT_EQ(panel.reasonField()->text(), "The file \"bad.dv\" is not a DV file.");
  }
  {
    MIDVCaptureServices services = Services();
    services.document = [] { return static_cast<TVostDoc*>(nullptr); };
    MIDVCaptureController panel(services);
    panel.openAll();
    EXPECT_FALSE(panel.recordButton()->isEnabled());
    EXPECT_EQ(panel.reasonField()->text(), "No document is open.");
    EXPECT_EQ(panel.freeSpaceField()->text(), "???");
  }
  {
    // The folder the document holds is gone (its follower finds it nowhere): the reason says
    // so, and nothing is recorded into what stands at its old path.
    const auto listing = [this] {
      std::set<std::string> names;
      for (const auto& entry : std::filesystem::directory_iterator(fProject))
        names.insert(entry.path().filename().string());
      return names;
    };
    const std::set<std::string> before = listing();
    fDoc->SetProjectFolderFollower([] { return false; });
    {
      MIDVCaptureController panel(Services());
      panel.openAll();
      EXPECT_FALSE(panel.recordButton()->isEnabled());
      EXPECT_EQ(panel.reasonField()->text().toStdString(), kVostProjectFolderLostMessage);
      panel.record();
      EXPECT_TRUE(panel.takes().empty());
    }
    fDoc->SetProjectFolderFollower(nullptr);
    EXPECT_EQ(listing(), before);
  }
}

TEST_F(MIDVCaptureControllerTest, TakesAreRecordedIntoNewNumberedFilesAndImportedWhenKept)
{
  // A file already there keeps its contents: the first take takes the next number.
  std::ofstream(fProject + "/MovieFile_0.mov") << "somebody's movie";
  const long monitors = TVostMediaEngine::AudioMonitorArrayCountItems();
  {
    MIDVCaptureController panel(Services());
    panel.show();
    panel.openAll();
    EXPECT_EQ(TVostMediaEngine::AudioMonitorArrayCountItems(), monitors + 1);
    Capture(panel, 2);
    EXPECT_EQ(panel.mode(), 0);
    EXPECT_TRUE(panel.recordButton()->isEnabled()) << panel.reasonField()->text().toStdString();
    EXPECT_EQ(panel.takesPopup()->currentText(), "No Takes");

    for (int take = 1; take <= 2; ++take) {
      panel.record();
      ASSERT_EQ(panel.mode(), 1);
      // The test ticks the elapsed time itself: on a loaded machine the panel's own
      // one-second timer could tick while the frames come.
      panel.timeTimer()->stop();
      EXPECT_FALSE(panel.recordButton()->isEnabled());
      EXPECT_EQ(panel.takesPopup()->currentText(), QString("Take %1 - import").arg(take));
      EXPECT_EQ(panel.durationField()->text(), "00:00:00");
      Capture(panel, 8);
      panel.timeTick();
      EXPECT_EQ(panel.durationField()->text(), "00:00:01");
      panel.stopRecording();
      EXPECT_EQ(panel.mode(), 0);
    }
    ASSERT_EQ(panel.takes().size(), 2u);
    // Each take's file is a reference of the document, named by its own index, held once.
    EXPECT_EQ(panel.takes()[0].path(), fProject + "/MovieFile_1.mov");
    EXPECT_EQ(panel.takes()[1].path(), fProject + "/MovieFile_2.mov");
    EXPECT_EQ(ListedReferences(), 2);
    for (const MIDVTake& take : panel.takes()) {
      ASSERT_NE(take.movieFileRef(), nullptr);
      EXPECT_EQ(take.movieFileRef()->GetDoc(), fDoc.get());
      EXPECT_EQ(take.movieFileRef()->GetRefCount(), 1u);
      EXPECT_FALSE(take.movieFileRef()->IsReferenceToExternalFile());
      EXPECT_TRUE(take.fSelected);
      EXPECT_GE(take.frames, 6);
      EXPECT_GT(std::filesystem::file_size(take.path()), uint64_t(take.frames) * 144000);
    }
    EXPECT_EQ(panel.takesPopup()->count(), 2);
    // The first take is left out of the import, and its file removed.
    panel.takeSelected(0);
    panel.keepTake();
    EXPECT_FALSE(panel.keepCheckbox()->isChecked());
    EXPECT_EQ(panel.takesPopup()->itemText(0), "Take 1");
    panel.importAndClose();
    EXPECT_TRUE(fQuestions.empty());
  }
  EXPECT_EQ(TVostMediaEngine::AudioMonitorArrayCountItems(), monitors);
  ASSERT_EQ(fImported.size(), 1u);
  EXPECT_EQ(fImported[0].path(), fProject + "/MovieFile_2.mov");
  EXPECT_TRUE(std::filesystem::exists(fProject + "/MovieFile_2.mov"));
  // The take left out went with its reference; the one imported stays held.
  EXPECT_FALSE(std::filesystem::exists(fProject + "/MovieFile_1.mov"));
  EXPECT_EQ(ListedReferences(), 1);
  EXPECT_EQ(fImported[0].movieFileRef()->GetRefCount(), 1u);
  EXPECT_EQ(std::filesystem::file_size(fProject + "/MovieFile_0.mov"), 16u);
}

// A discarded take lets go of its file: it stays while the panel is open (its player may
// still hold it) and goes with its reference when the panel closes, whether the take was
// the first of the list or the last; the others are imported with their files.
TEST_F(MIDVCaptureControllerTest, ADiscardedTakeGoesWithItsFileAndReferenceWhenThePanelCloses)
{
  for (const int discarded : {0, 2}) {
    SCOPED_TRACE("discarding take " + std::to_string(discarded + 1) + " of 3");
    // A document of its own for each case.
    fImported.clear();
    const std::string project = fFolder.Path() + "/Project " + std::to_string(discarded);
    std::filesystem::create_directory(project);
    fDoc = std::make_unique<TVostDoc>(uint32_t(44100), project.c_str());
    std::vector<std::string> paths;
    {
      MIDVCaptureController panel(Services());
      panel.openAll();
      Capture(panel, 1);
      for (int take = 0; take < 3; ++take) {
        panel.record();
        ASSERT_EQ(panel.mode(), 1);
        Capture(panel, 4);
        panel.stopRecording();
      }
      ASSERT_EQ(panel.takes().size(), 3u);
      for (const MIDVTake& take : panel.takes())
        paths.push_back(take.path());
      panel.takeSelected(discarded);
      panel.discardTake();
      ASSERT_EQ(panel.takes().size(), 2u);
      EXPECT_TRUE(std::filesystem::exists(paths[size_t(discarded)]));
      EXPECT_EQ(ListedReferences(), 3);
      panel.importAndClose();
    }
    ASSERT_EQ(fImported.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(paths[size_t(discarded)]));
    EXPECT_EQ(ListedReferences(), 2);
    std::vector<std::string> kept = paths;
    kept.erase(kept.begin() + discarded);
    for (size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(fImported[i].path(), kept[i]);
      EXPECT_TRUE(std::filesystem::exists(kept[i]));
      EXPECT_EQ(fImported[i].movieFileRef()->GetRefCount(), 1u);
    }
  }
  fImported.clear();
}

TEST_F(MIDVCaptureControllerTest, ADiskShortOfSpaceStopsTheCaptureAndKeepsTheTake)
{
  MIDVCaptureController panel(Services());
  panel.openAll();
  Capture(panel, 1);
  panel.record();
  ASSERT_EQ(panel.mode(), 1);
  Capture(panel, 6);
  fFree = 30 * 1024 * 1024; // below the 40 MB reserve
  panel.timeTick();
  EXPECT_EQ(panel.mode(), 0);
  ASSERT_EQ(fAlerts.size(), 1u);
  EXPECT_EQ(fAlerts[0], "Recording has stopped.|Free disk space is 30.00 Mb.");
  ASSERT_EQ(panel.takes().size(), 1u);
  EXPECT_GE(panel.takes()[0].frames, 4);
  EXPECT_TRUE(std::filesystem::exists(panel.takes()[0].path()));

  // Cancel asks first; answering Cancel keeps the panel and its takes.
  fDiscardAnswer = false;
  panel.cancelAndClose();
  ASSERT_EQ(fQuestions.size(), 1u);
  EXPECT_EQ(fQuestions[0], "All takes are about to be deleted.");
  EXPECT_EQ(panel.takes().size(), 1u);
  const std::string path = panel.takes()[0].path();
  fDiscardAnswer = true;
  panel.cancelAndClose();
  EXPECT_TRUE(panel.takes().empty());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(ListedReferences(), 0);
  EXPECT_TRUE(fImported.empty());
}

TEST_F(MIDVCaptureControllerTest, TakesPlayBackInThePanelAndAreKeptAllOrNone)
{
  const long monitors = TVostMediaEngine::AudioMonitorArrayCountItems();
  {
    MIDVCaptureController panel(Services());
    panel.show();
    panel.openAll();
    Capture(panel, 1);
    EXPECT_FALSE(panel.playButton()->isEnabled());
    for (int take = 0; take < 2; ++take) {
      panel.record();
      Capture(panel, 12);
      panel.stopRecording();
    }
    ASSERT_EQ(panel.takes().size(), 2u);
    // The new take is loaded; the live picture stays shown.
    EXPECT_EQ(panel.mode(), 0);
    EXPECT_EQ(panel.shownView(), panel.grabberView());
    EXPECT_TRUE(panel.playButton()->isEnabled());

    // Choosing a take shows its first picture in the play-back view.
    panel.takeSelected(0);
    EXPECT_EQ(panel.mode(), 2);
    EXPECT_EQ(panel.shownView(), panel.playbackView());
    EXPECT_FALSE(panel.playbackView()->currentPicture().isNull());
    EXPECT_FALSE(panel.grabberView()->previewing());
    EXPECT_EQ(panel.durationField()->text(), "00:00:00");

    panel.playTake();
    EXPECT_TRUE(panel.isPlayingTake());
    EXPECT_TRUE(panel.playButton()->isChecked());
    EXPECT_EQ(TVostMediaEngine::AudioMonitorArrayCountItems(), monitors + 1); // the take's sound only
    Play(panel, 3);
    panel.pauseTake();
    EXPECT_FALSE(panel.isPlayingTake());
    const int64_t paused = panel.takePlayer()->GetPosition();
    EXPECT_GE(paused, 3);
    // Play goes on where Pause left it, and the take's end stops it.
    panel.playTake();
    const auto limit = std::chrono::steady_clock::now() + kFramesTimeLimit;
    while (panel.isPlayingTake() && std::chrono::steady_clock::now() < limit) {
      QCoreApplication::processEvents();
      panel.playTick();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(panel.isPlayingTake());
    EXPECT_FALSE(panel.playButton()->isChecked());
    EXPECT_EQ(panel.takePlayer()->GetPosition(), 0); // back at the beginning
    EXPECT_EQ(panel.mode(), 2);
    EXPECT_EQ(panel.playbackView()->framesShown(), panel.takes()[0].frames);

    // Stop during play-back goes back to the beginning too.
    panel.playTake();
    Play(panel, 2);
    panel.stopButton()->click();
    EXPECT_FALSE(panel.isPlayingTake());
    EXPECT_EQ(panel.takePlayer()->GetPosition(), 0);

    panel.keepNoTakes();
    EXPECT_EQ(panel.takesPopup()->itemText(0), "Take 1");
    EXPECT_EQ(panel.takesPopup()->itemText(1), "Take 2");
    EXPECT_FALSE(panel.keepCheckbox()->isChecked());
    EXPECT_EQ(panel.takesPopup()->currentIndex(), 0);
    panel.takeSelected(1);
    panel.keepAllTakes();
    EXPECT_EQ(panel.takesPopup()->itemText(0), "Take 1 - import");
    EXPECT_EQ(panel.takesPopup()->itemText(1), "Take 2 - import");
    EXPECT_TRUE(panel.keepCheckbox()->isChecked());
    EXPECT_EQ(panel.takesPopup()->currentIndex(), 1);

    // Recording again hides the take and brings the live picture back.
    panel.playTake();
    panel.record();
    EXPECT_EQ(panel.mode(), 1);
    EXPECT_FALSE(panel.isPlayingTake());
    EXPECT_EQ(panel.shownView(), panel.grabberView());
    EXPECT_TRUE(panel.grabberView()->previewing());
    EXPECT_FALSE(panel.playButton()->isEnabled());
    panel.playTake(); // refused while recording
    EXPECT_FALSE(panel.isPlayingTake());
    Capture(panel, 2);
    panel.stopRecording();

    // Cancelling the stacking question keeps the panel and every take.
    fImportAnswer = false;
    panel.importAndClose();
    EXPECT_EQ(fImported.size(), 3u);
    EXPECT_EQ(panel.takes().size(), 3u);
    EXPECT_TRUE(panel.isVisible());
    for (const MIDVTake& take : panel.takes())
      EXPECT_TRUE(std::filesystem::exists(take.path()));
    // The live picture, rested during the question, runs again.
    EXPECT_EQ(panel.mode(), 0);
    const int64_t shown = panel.grabberView()->framesShown();
    Capture(panel, 2);
    EXPECT_GE(panel.grabberView()->framesShown(), shown + 2);
    fImportAnswer = true;
    panel.takeSelected(1);
    panel.keepTake();
    panel.importAndClose();
    ASSERT_EQ(fImported.size(), 2u);
    EXPECT_EQ(fImported[0].number, 1);
    EXPECT_EQ(fImported[1].number, 3);
    EXPECT_FALSE(panel.isVisible());
  }
  EXPECT_EQ(TVostMediaEngine::AudioMonitorArrayCountItems(), monitors);
}

TEST_F(MIDVCaptureControllerTest, ClosingWhileATakePlaysTakesBothMonitorsOutOfTheEngine)
{
  const long monitors = TVostMediaEngine::AudioMonitorArrayCountItems();
  {
    MIDVCaptureController panel(Services());
    panel.openAll();
    Capture(panel, 1);
    panel.record();
    Capture(panel, 8);
    panel.stopRecording();
    panel.takeSelected(0);
    panel.playTake();
    Play(panel, 2);
    ASSERT_TRUE(panel.isPlayingTake());
    EXPECT_EQ(TVostMediaEngine::AudioMonitorArrayCountItems(), monitors + 1);
    // The live picture's preview comes back too while the take still plays: then both go.
    panel.grabberView()->startPreviewing();
    EXPECT_EQ(TVostMediaEngine::AudioMonitorArrayCountItems(), monitors + 2);
  }
  EXPECT_EQ(TVostMediaEngine::AudioMonitorArrayCountItems(), monitors);
}

TEST_F(MIDVCaptureControllerTest, TheTapeRunsForARecordingAndTapeButtonsRefuseWhileRecording)
{
  MIDVCaptureController panel(CameraServices());
  int beeps = 0;
  panel.cameraControl()->setBeep([&beeps] { ++beeps; });
  panel.openAll();
  ASSERT_TRUE(panel.cameraControl()->isCameraConnected());
  EXPECT_TRUE(panel.cameraControl()->pollTimer()->isActive());
  EXPECT_TRUE(panel.cameraControl()->stopButton()->isChecked()); // polled on opening
  Capture(panel, 1);

  fDeck.ClearHistory();
  panel.record();
  ASSERT_EQ(panel.mode(), 1);
  // Play first, then the time code read until it moved.
  ASSERT_EQ(Controls(), std::vector<uint32_t>{kAvcPlay});
  int timeCodes = 0;
  for (const FakeDeck::Sent& sent : fDeck.History())
    timeCodes += sent.bytes.size() == 8;
  EXPECT_GE(timeCodes, 2);

  fDeck.ClearHistory();
  for (QToolButton* button : {panel.cameraControl()->playButton(), panel.cameraControl()->stopButton(),
                              panel.cameraControl()->pauseButton(), panel.cameraControl()->rewindButton(),
                              panel.cameraControl()->fastForwardButton()})
    EXPECT_FALSE(button->isEnabled());
  panel.cameraControl()->play();
  panel.cameraControl()->stop();
  panel.cameraControl()->rewind();
  panel.cameraControl()->fastForward();
  panel.cameraControl()->pause();
  EXPECT_EQ(beeps, 5);
  EXPECT_TRUE(fDeck.History().empty());
  EXPECT_EQ(panel.mode(), 1);

  panel.cameraControl()->poll();
  EXPECT_EQ(panel.mode(), 1);
  Capture(panel, 3);
  for (QPushButton* button : {panel.playButton(), panel.pauseButton(), panel.recordButton()})
    EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
  EXPECT_TRUE(panel.recordButton()->isChecked());
  EXPECT_TRUE(panel.stopButton()->isEnabled());
  panel.stopRecording();
  EXPECT_EQ(Controls(), std::vector<uint32_t>{kAvcStop});
  EXPECT_EQ(panel.takes().size(), 1u);
  EXPECT_TRUE(panel.cameraControl()->playButton()->isEnabled());
  // The tape stopped after playing: no more pictures to preview.
  panel.cameraControl()->poll();
  EXPECT_EQ(panel.mode(), 3);
  EXPECT_TRUE(panel.grabberView()->showsBlueScreen());

  // Play on the panel's tape buttons plays the tape and shows the live picture.
  panel.takeSelected(0);
  ASSERT_EQ(panel.mode(), 2);
  panel.cameraControl()->playButton()->click();
  EXPECT_EQ(fDeck.State(), kAvcPlay);
  EXPECT_EQ(panel.mode(), 0);
  EXPECT_EQ(panel.shownView(), panel.grabberView());
  panel.cameraControl()->poll();
  // Stop: the panel goes idle, without a preview.
  panel.cameraControl()->stopButton()->click();
  EXPECT_EQ(fDeck.State(), kAvcStop);
  EXPECT_EQ(panel.mode(), 3);
  EXPECT_FALSE(panel.grabberView()->previewing());
  // A recording from camera mode starts at once and leaves the camera alone afterwards.
  fDeck.SetCameraMode(true);
  panel.cameraControl()->poll();
  EXPECT_EQ(panel.mode(), 0);
  fDeck.ClearHistory();
  panel.record();
  Capture(panel, 2);
  panel.stopRecording();
  EXPECT_TRUE(Controls().empty());
  EXPECT_EQ(panel.takes().size(), 2u);
}

TEST_F(MIDVCaptureControllerTest, WhateverEndsARecordingFromTheCameraKeepsTheTake)
{
  MIDVCaptureController panel(CameraServices());
  panel.openAll();
  Capture(panel, 1);

  struct Case {
    const char* what;
    std::function<void()> act;
    int mode;
  };
  const std::vector<Case> cases = {
      {"the tape stopped", [this] { PressOnCamera(kAvcStop); }, 0},
      {"camera mode", [this] { fDeck.SetCameraMode(true); }, 0},
      {"the camera gone",
       [&panel, this] {
         fDeck.FailAlways(kAvcStatusIOError);
         panel.cameraControl()->poll();
         panel.cameraControl()->poll();
       },
       3},
      {"a bus reset",
       [&panel, this] {
         fDeck.BusReset();
         panel.cameraControl()->checkBusReset();
       },
       0},
  };
  for (const Case& c : cases) {
    fDeck.SetCameraMode(false);
    fDeck.FailAlways(kAvcStatusOK);
    panel.cameraControl()->poll();
    const size_t before = panel.takes().size();
    panel.record();
    ASSERT_EQ(panel.mode(), 1) << c.what;
    panel.cameraControl()->poll();
    ASSERT_EQ(panel.mode(), 1) << c.what;
    // A frame is shown before it is written: the last one shown may still be on its way to
    // the take when the recording stops.
    Capture(panel, 4);
    c.act();
    panel.cameraControl()->poll();
    EXPECT_EQ(panel.mode(), c.mode) << c.what;
    ASSERT_EQ(panel.takes().size(), before + 1) << c.what;
    EXPECT_GE(panel.takes().back().frames, 3) << c.what;
    EXPECT_EQ(panel.takesPopup()->count(), int(before + 1)) << c.what;
    EXPECT_FALSE(panel.timeTimer()->isActive()) << c.what;
    // Preview again for the next case (the gone camera left the panel idle).
    if (panel.mode() != 0) {
      fDeck.FailAlways(kAvcStatusOK);
      panel.cameraControl()->poll();
      panel.cameraControl()->play();
    }
    Capture(panel, 1);
  }
}

// The tape takes seconds to start (the fake deck on the real clock, as the application runs
// it without a camera card) while the replay source goes on delivering: the take holds the
// frames from the one delivered at the press of Record on, each once and in order.
TEST_F(MIDVCaptureControllerTest, ATakeHoldsTheFramesFromThePressOfRecordWhileTheTapeStarts)
{
  // Four seconds of frames that all differ: longer than the take, so a frame of the take
  // tells which one the source delivered.
  ASSERT_TRUE(WriteDvFile(fReplay, 100));
  const std::vector<std::vector<uint8_t>> replay = ReadDvFrames(fReplay);
  ASSERT_EQ(replay.size(), 100u);
  ASSERT_EQ(std::set(replay.begin(), replay.end()).size(), replay.size());
  const int64_t count = int64_t(replay.size());

  FakeDeck deck(AvcClock::System());
  DvSource* source = nullptr;
  MIDVCaptureServices services = Services();
  services.cameraBus = [&deck] { return static_cast<AvcBus*>(&deck); };
  services.makeSource = [this, &source] {
    auto made = std::make_unique<DvFileSource>(fReplay, DvFileSource::Options{true, 1.0});
    source = made.get();
    return std::unique_ptr<DvSource>(std::move(made));
  };
  MIDVCaptureController panel(services);
  panel.openAll();
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(deck.State(), kAvcStop);
  Capture(panel, 2);

  // The next frame to come is the one delivered at the press.
  const int64_t pressed = source->GetFramesDelivered();
  panel.record();
  ASSERT_EQ(panel.mode(), 1);
  EXPECT_EQ(deck.State(), kAvcPlay);
  // The seconds the tape took to start are in the take already (when the source delivered
  // more than a second of frames meanwhile: a loaded machine may starve its thread).
  const int64_t whileStarting = source->GetFramesDelivered() - pressed;
  if (whileStarting > 50) {
    EXPECT_NE(panel.durationField()->text().toStdString(), "00:00:00") << whileStarting << " frames came meanwhile";
  }
  Capture(panel, 2);
  panel.stopRecording();
  ASSERT_EQ(panel.takes().size(), 1u);
  const MIDVTake& take = panel.takes()[0];
  ASSERT_GT(take.frames, 0);
  ASSERT_LT(take.frames, count);

  // The source's number (within the file) of each frame of the take.
  std::vector<int64_t> delivered;
  for (int64_t k = 0; k < take.frames; ++k) {
    std::vector<uint8_t> frame;
    DvSystem system = DvSystem::kUnknown;
    ASSERT_TRUE(DvTakeSource::ReadFrame(take.path(), k, frame, system)) << k;
    const auto found = std::find(replay.begin(), replay.end(), frame);
    ASSERT_NE(found, replay.end()) << "take frame " << k << " is no frame of the source";
    delivered.push_back(found - replay.begin());
  }
  // Within one frame of the press: the one before it, the one at it, or the one after.
  const int64_t late = (delivered[0] - pressed % count + count + 1) % count - 1;
  EXPECT_LE(std::abs(late), 1) << "the take starts " << late << " frames after the press";
  for (size_t k = 1; k < delivered.size(); ++k)
    ASSERT_EQ(delivered[k], (delivered[0] + int64_t(k)) % count) << "take frame " << k;
}

TEST_F(MIDVCaptureControllerTest, ACameraWhoseTapeDoesNotMoveRecordsNothing)
{
  MIDVCaptureController panel(CameraServices());
  panel.openAll();
  Capture(panel, 1);
  fDeck.SetTimeCodeFrozen(true);
  panel.record();
  EXPECT_EQ(panel.mode(), 0);
  EXPECT_TRUE(panel.takes().empty());
  EXPECT_EQ(panel.cameraControl()->message(), "The camera does not respond");
  // No take file is left, nor the document's reference to one (its working movie stays).
  for (const auto& entry : std::filesystem::directory_iterator(fProject))
    EXPECT_EQ(entry.path().filename().string().rfind("MovieFile", 0), std::string::npos) << entry.path();
  EXPECT_EQ(fDoc->GetDataFileRefCount(), 0);
  EXPECT_EQ(fDoc->GetNextMovieFileIndex(), 0u);
  EXPECT_LE(fDeck.GetClock().Now().count(), 4100);
  EXPECT_TRUE(panel.recordButton()->isEnabled());

  fDeck.SetTimeCodeFrozen(false);
  panel.record();
  EXPECT_EQ(panel.mode(), 1);
  Capture(panel, 2);
  panel.stopRecording();
  EXPECT_EQ(panel.takes().size(), 1u);
}

} // namespace
