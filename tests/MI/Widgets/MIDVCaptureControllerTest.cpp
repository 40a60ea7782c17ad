// The DV capture panel on the offscreen platform with the DV-file replay source: Record is
// refused with its reason when there is no source or no document; takes are recorded into
// numbered movie files that never replace a file; a disk short of space stops the capture
// and keeps the take; leaving imports the kept takes or removes the files of the others, and
// the live-sound monitor leaves the engine.

#include "Source/MI/Dialogs/MIDVCaptureController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "App/QtWidgetTestSupport.h"
#include "Platform/Capture/DvFileSource.h"
#include "Platform/Capture/DvFireWireSource.h"
#include "Platform/Capture/QTDVFileSink.h"
#include "Platform/Capture/QTDVStreamEncoder.h"
#include "Source/MI/Dialogs/MISequenceGrabberView.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "support/TestFolder.h"

namespace {

bool WriteDvFile(const std::string& path, int frames)
{
  QTDVFileSink sink(path);
  QTDVStreamEncoder encoder;
  if (sink.Open(true) != kQTNoErr || encoder.Open(sink, true, 48000) != kQTNoErr)
    return false;
  for (int k = 0; k < frames; ++k) {
    std::vector<float> sound(size_t(encoder.SoundFramesForFrame(k)) * 2, 0.1f);
    if (encoder.WriteFrame(QTImage(32, 24, QTPixel{uint8_t(k * 40), 200, 0, 255}), sound.data()) != kQTNoErr)
      return false;
  }
  return encoder.Close() == kQTNoErr && sink.Close() == kQTNoErr;
}

class MIDVCaptureControllerTest : public QtWidgetTest {
protected:
  void SetUp() override
  {
    fReplay = fFolder.Path() + "/replay.dv";
    std::filesystem::create_directory(fProject);
    ASSERT_TRUE(WriteDvFile(fReplay, 6));
  }

  MIDVCaptureServices Services()
  {
    MIDVCaptureServices services;
    services.projectFolder = [this] { return fProject; };
    services.documentSoundRate = [] { return 44100; };
    services.freeSpace = [this](const std::string&) { return fFree; };
    services.makeSource = [this] {
      return std::unique_ptr<DvSource>(std::make_unique<DvFileSource>(fReplay, DvFileSource::Options{true, 4.0}));
    };
    services.importTakes = [this](const std::vector<MIDVCaptureTake>& takes) { fImported = takes; };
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
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (panel.grabberView()->framesShown() < until && std::chrono::steady_clock::now() < limit) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  TestFolder fFolder;
  std::string fReplay;
  std::string fProject = fFolder.Path() + "/Project";
  int64_t fFree = int64_t(1) << 40;
  bool fDiscardAnswer = true;
  std::vector<MIDVCaptureTake> fImported;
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
    services.projectFolder = [] { return std::string(); };
    MIDVCaptureController panel(services);
    panel.openAll();
    EXPECT_FALSE(panel.recordButton()->isEnabled());
    EXPECT_EQ(panel.reasonField()->text(), "No document is open.");
    EXPECT_EQ(panel.freeSpaceField()->text(), "???");
  }
}

TEST_F(MIDVCaptureControllerTest, TakesAreRecordedIntoNewNumberedFilesAndImportedWhenKept)
{
  // A file already there keeps its contents: the first take takes the next number.
  std::ofstream(fProject + "/MovieFile_1.mov") << "somebody's movie";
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
    EXPECT_EQ(panel.takes()[0].path, fProject + "/MovieFile_2.mov");
    EXPECT_EQ(panel.takes()[1].path, fProject + "/MovieFile_3.mov");
    for (const MIDVCaptureTake& take : panel.takes()) {
      EXPECT_TRUE(take.kept);
      EXPECT_GE(take.frames, 6);
      EXPECT_GT(std::filesystem::file_size(take.path), uint64_t(take.frames) * 144000);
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
  EXPECT_EQ(fImported[0].path, fProject + "/MovieFile_3.mov");
  EXPECT_TRUE(std::filesystem::exists(fProject + "/MovieFile_3.mov"));
  EXPECT_FALSE(std::filesystem::exists(fProject + "/MovieFile_2.mov"));
  EXPECT_EQ(std::filesystem::file_size(fProject + "/MovieFile_1.mov"), 16u);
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
  EXPECT_TRUE(std::filesystem::exists(panel.takes()[0].path));

  // Cancel asks first; answering Cancel keeps the panel and its takes.
  fDiscardAnswer = false;
  panel.cancelAndClose();
  ASSERT_EQ(fQuestions.size(), 1u);
  EXPECT_EQ(fQuestions[0], "All takes are about to be deleted.");
  EXPECT_EQ(panel.takes().size(), 1u);
  const std::string path = panel.takes()[0].path;
  fDiscardAnswer = true;
  panel.cancelAndClose();
  EXPECT_TRUE(panel.takes().empty());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(fImported.empty());
}

} // namespace
