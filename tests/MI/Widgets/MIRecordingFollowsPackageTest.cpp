// A package renamed while a recording or a DV capture goes on, over several takes: every
// file of every take lands in the package under its name of now, whole, and none under an
// old name, neither where nothing stands any more nor in a copy of the package someone put
// there. A real document (which follows its folder as the application's does), the null
// input device, and the capture panel over the DV-file replay source.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include "MINullInputDocumentTest.h"
#include "Platform/Capture/DvFixture.h"
#include "Platform/Capture/DvFileSource.h"
#include "Platform/Capture/DvTakeSource.h"
#include "Source/MI/Dialogs/MIDVCaptureController.h"
#include "Source/MI/Dialogs/MISequenceGrabberView.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEAudioRecordManager.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"

using namespace mi_test;

namespace {

namespace fs = std::filesystem;

// A folder's files (the tree), each by its size: what a copy put at an old name holds.
std::map<std::string, uintmax_t> FollowedFolderSizes(const std::string& folder) {
  std::map<std::string, uintmax_t> sizes;
  if (!fs::exists(folder))
    return sizes;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      sizes[fs::relative(entry.path(), folder).string()] = entry.file_size();
  return sizes;
}

class MIRecordingFollowsPackageTest : public NullInputDocumentTest {
protected:
  void SetUp() override { AddInputDevice(4, {0.25f, 0.25f, 0.25f, 0.25f}); }

  // The package renamed, as a person does in a file manager while the take goes on; a copy
  // of it put back at the old name when asked. Answers the new path.
  std::string RenameThePackage(const std::string& from, int n, bool copyAtOldName) {
    const std::string to = fFolder.File("Song " + std::to_string(n) + ".ZOK");
    fs::rename(from, to);
    if (copyAtOldName) {
      fs::copy(to, from, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
      fOldNames[from] = FollowedFolderSizes(from);
    } else {
      fOldNames[from] = {};
    }
    return to;
  }

  // Nothing was written under an old name since the rename: where nothing stood, nothing
  // stands; a copy put there is as it was made.
  void ExpectNothingUnderAnOldName() {
    for (const auto& [path, sizes] : fOldNames)
      EXPECT_EQ(FollowedFolderSizes(path), sizes) << "something was written under the old name " << path;
  }

  void WaitForRecordedFrames(uint64_t frames) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fManager.GetNbRecordedFrames() < frames && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GE(fManager.GetNbRecordedFrames(), frames);
  }

  std::map<std::string, std::map<std::string, uintmax_t>> fOldNames;
};

// Three takes of two files each (two joined pairs), the package renamed during the first
// two: each take lasts as long as its files hold, and they are in the package as it is named
// at the end.
TEST_F(MIRecordingFollowsPackageTest, EveryTakeOfARecordingLandsInTheRenamedPackage) {
  for (const bool copyAtOldName : {false, true}) {
    SCOPED_TRACE(copyAtOldName ? "a copy put at the old name" : "nothing at the old name");
    fOldNames.clear();
    MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0, false);
    ASSERT_NE(doc, nullptr);
    TVostDoc* vost = doc->vostDocument();
    fManager.PrepareRecordingForDoc(vost, fDevice);
    ASSERT_EQ(fManager.GetNbInputs(), 4);
    ASSERT_TRUE(fManager.SetInputEnabled(2, true));
    ASSERT_TRUE(fManager.SetInputEnabled(3, true));
    std::string package = Package();
    for (int take = 0; take < 3; ++take) {
      fManager.StartRecording();
      ASSERT_NO_FATAL_FAILURE(WaitForRecordedFrames(4800));
      if (take < 2)
        package = RenameThePackage(package, take + 1, copyAtOldName);
      ASSERT_NO_FATAL_FAILURE(WaitForRecordedFrames(9600));
      ASSERT_EQ(fManager.StopRecording(), take);
    }
    ASSERT_EQ(fManager.GetNbTakes(), 3);
    for (long take = 0; take < 3; ++take) {
      ASSERT_EQ(fManager.GetTakeNbAudioFiles(take), 2);
      EXPECT_GE(fManager.GetTakeDuration(take), 9600) << "take " << take + 1;
      for (long file = 0; file < 2; ++file) {
        const std::string name =
            fs::path(MEMTGAAudioFile::GetChunkFilePath("", fManager.GetTakeFile(take, file))).filename().string();
        SCOPED_TRACE("take " + std::to_string(take + 1) + ", " + name);
        long channels = 0;
        long long frames = 0;
        ASSERT_TRUE(fs::exists(package + "/" + name)) << "not in the package";
        MEMTGAAudioFile::GetFileInfo((package + "/" + name).c_str(), &channels, &frames);
        EXPECT_EQ(channels, 2);
        EXPECT_EQ(frames, fManager.GetTakeDuration(take));
      }
    }
    fManager.PutInIdleState();
    fController.closeDocumentNow();
    ExpectNothingUnderAnOldName();
    for (const auto& [path, sizes] : fOldNames)
      fs::remove_all(path);
    fs::remove_all(package);
  }
}

// Lets the replay deliver until the panel wrote `frames` more frames.
void CaptureFollowedFrames(MIDVCaptureController& panel, int64_t frames) {
  const int64_t until = panel.grabberView()->framesShown() + frames;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (panel.grabberView()->framesShown() < until && std::chrono::steady_clock::now() < limit) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Three takes of a DV capture, the package renamed during the first two: each take's movie
// is in the package as it is named at the end and plays every frame the take counted.
TEST_F(MIRecordingFollowsPackageTest, EveryTakeOfADvCaptureLandsInTheRenamedPackage) {
  const std::string replay = fFolder.File("replay.dv");
  ASSERT_TRUE(WriteDvFixture(replay, 6));
  for (const bool copyAtOldName : {false, true}) {
    SCOPED_TRACE(copyAtOldName ? "a copy put at the old name" : "nothing at the old name");
    fOldNames.clear();
    MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0, false);
    ASSERT_NE(doc, nullptr);
    MIDVCaptureServices services;
    services.document = [doc] { return doc->vostDocument(); };
    services.freeSpace = [](const std::string&) { return int64_t(1) << 40; };
    services.makeSource = [replay] {
      return std::unique_ptr<DvSource>(std::make_unique<DvFileSource>(replay, DvFileSource::Options{true, 4.0}));
    };
    services.importTakes = [](const std::vector<MIDVTake>&) { return true; };
    services.playbackSpeed = 4.0;
    services.alert = [](const QString& title, const QString& message) {
      ADD_FAILURE() << title.toStdString() << ": " << message.toStdString();
    };
    services.confirmDiscard = [](const QString&) { return true; };
    std::string package = Package();
    std::vector<std::pair<std::string, int64_t>> takes;
    {
      MIDVCaptureController panel(services);
      panel.openAll();
      CaptureFollowedFrames(panel, 2);
      for (int take = 0; take < 3; ++take) {
        panel.record();
        ASSERT_EQ(panel.mode(), 1) << panel.reasonField()->text().toStdString();
        panel.timeTimer()->stop();
        CaptureFollowedFrames(panel, 6);
        if (take < 2)
          package = RenameThePackage(package, take + 1, copyAtOldName);
        CaptureFollowedFrames(panel, 6);
        panel.stopRecording();
      }
      ASSERT_EQ(panel.takes().size(), 3u);
      for (const MIDVTake& take : panel.takes())
        takes.emplace_back(fs::path(take.path()).filename().string(), take.frames);
      panel.closeAll();
    }
    for (const auto& [name, frames] : takes) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(fs::exists(package + "/" + name)) << "not in the package";
      // Frames from both sides of the rename: the preview's count may run a frame ahead of the
      // take's at either end on a busy machine.
      EXPECT_GT(frames, 6);
      std::vector<uint8_t> frame;
      DvSystem system = DvSystem::kUnknown;
      EXPECT_TRUE(DvTakeSource::ReadFrame(package + "/" + name, frames - 1, frame, system));
      EXPECT_FALSE(DvTakeSource::ReadFrame(package + "/" + name, frames, frame, system));
    }
    fController.closeDocumentNow();
    ExpectNothingUnderAnOldName();
    for (const auto& [path, sizes] : fOldNames)
      fs::remove_all(path);
    fs::remove_all(package);
  }
}

}  // namespace
