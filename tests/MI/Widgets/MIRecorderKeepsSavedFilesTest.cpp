// Closing the audio recorder removes only what it recorded and nobody kept: a sound the open
// document dropped from its history is still what its saved package plays, and closing or
// reverting the document without a save must leave it there, while the sound imported since
// the save goes with the changes (a revert is no session that ended before saving). A real document window, the
// import road, the recorder window over a null input device, and the package on disk.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "MINullInputDocumentTest.h"
#include "Platform/Audio/AudioHardware.h"
#include "Source/MI/Dialogs/MIAudioRecController.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Shell/MIDocumentController.h"
#include "Source/MI/Timeline/MIMainViewController.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"
#include "Source/Vost/_ME/MEAudioDeviceDesc.h"
#include "Source/Vost/_ME/MEAudioRecordManager.h"
#include "support/NoiseWave.h"

using namespace mi_test;

namespace {

namespace fs = std::filesystem;

class MIRecorderKeepsSavedFilesTest : public NullInputDocumentTest {
protected:
  void SetUp() override {
    AddInputDevice(2);
    ASSERT_EQ(AudioHardware::SetDefaultInputDevice(fDevice), kAudioStatusOK);
    fPreferences.setAudioInputDeviceStringCode(MEAudioDeviceDesc::GetDefaultInputStringCode().getStdString());
  }

  std::string Wave(const std::string& name, uint32_t rate) {
    const std::string path = fFolder.File(name);
    EXPECT_TRUE(WriteNoiseWaveFile(path, 4800, 7, rate));
    return path;
  }

  // The internal chunk files the document's clips hold now.
  static std::vector<std::string> HeldChunkFiles(TVostDoc* doc) {
    std::vector<std::string> paths;
    MEAudioChunkFileManager* files = doc->GetAudioChunkFileManager();
    for (long i = 0; i < files->GetNbChunkFileInfos(); ++i)
      if (files->IsChunkFileMTGA(i) && files->GetRefCount(i) > 0)
        paths.push_back(files->GetMTGAPath(i));
    return paths;
  }

  // A sound at another rate than the document's is converted into a chunk file of the
  // package; the document is saved with it, then the import is undone and another import
  // drops it from the redo stack: the open document no longer uses the chunk file, the
  // saved package still plays it. Answers the chunk file's path and bytes.
  std::pair<std::string, std::string> SaveASoundThenDropItFromTheHistory() {
    MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0, true);
    EXPECT_NE(doc, nullptr);
    doc->windowController()->openPanelDidEnd({Wave("converted.wav", 44100)});
    const std::vector<std::string> held = HeldChunkFiles(doc->vostDocument());
    EXPECT_EQ(held.size(), 1u);
    if (held.size() != 1)
      return {};
    EXPECT_TRUE(doc->saveDocument());
    EXPECT_TRUE(doc->undo());
    doc->windowController()->openPanelDidEnd({Wave("played.wav", 48000)});
    const std::vector<std::string> now = HeldChunkFiles(doc->vostDocument());
    EXPECT_EQ(std::count(now.begin(), now.end(), held[0]), 0);
    return {held[0], ReadFile(held[0])};
  }

  // Opens the recorder on the document, records a take and cancels, discarding it.
  void RecordATakeAndCancel() {
    MIAudioRecControllerHooks hooks;
    hooks.document = [this]() -> MIDocumentPort* { return fController.document(); };
    hooks.doCmd = [this](MICommand* command) { return fController.document()->doCmd(command); };
    MIAudioRecController recorder(&fManager, &fPreferences, hooks,
                                  [](const std::string&) { return std::optional<int64_t>(int64_t(1) << 40); });
    ASSERT_TRUE(recorder.prepareWindow());
    recorder.recorder().record();
    recorder.recorder().stop();
    ASSERT_EQ(recorder.recorder().takes().size(), 1u);
    const std::string take = fController.document()->vostDocument()->GetAudioChunkFileManager()->GetMTGAPath(
        fManager.GetTakeFile(recorder.recorder().takes()[0].engineIndex, 0));
    ASSERT_TRUE(fs::exists(take));
    fAlerts.fAnswers = {ZzAlertAnswer::kAlternate};  // "Discard"
    ASSERT_EQ(recorder.recorder().cancelAndClose(), MIRecorderClose::kDiscardAll);
    ASSERT_TRUE(recorder.finish(MIAudioRecController::kDiscarded));
    // The take nobody kept is gone.
    EXPECT_FALSE(fs::exists(take));
  }

  // The saved package opens without a complaint and its clip plays the chunk file. The
  // sound imported since the save went with the changes: nothing is set aside, and nobody
  // is told of a session that ended before saving.
  void ExpectTheSavedSoundPlays(MIDivirizDocument* doc, const std::string& chunk, const std::string& bytes) {
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(fAlerts.fAlerts.empty()) << fAlerts.fAlerts[0].title << ": " << fAlerts.fAlerts[0].message;
    EXPECT_FALSE(fs::exists(In(kVostSetAsideFolder)));
    EXPECT_EQ(ReadFile(chunk), bytes);
    const std::vector<MIObject*> clips = [&] {
      std::vector<MIObject*> found;
      for (const auto& child : doc->topLevelContainer()->getChildren())
        if (dynamic_cast<MEAudioClip*>(child->WSObject()) != nullptr)
          found.push_back(child.get());
      return found;
    }();
    ASSERT_EQ(clips.size(), 1u);
    MEAudioClipData* data = static_cast<MEAudioClip*>(clips[0]->WSObject())->GetClipData();
    const long long frames = clips[0]->WSObject()->GetDuration();
    ASSERT_GT(frames, 0);
    std::vector<float> samples(size_t(frames) * size_t(data->GetNbChannels()));
    ASSERT_TRUE(data->ReadFloatFramesToFlatBuffer(samples.data(), 0, frames, kMEMainThread).IsOK());
    EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](float s) { return s != 0.0f; }));
  }

  MIPreferences fPreferences;
};

TEST_F(MIRecorderKeepsSavedFilesTest, ClosingWithoutSavingAfterTheRecorderKeepsWhatTheSavedPackagePlays) {
  const auto [chunk, bytes] = SaveASoundThenDropItFromTheHistory();
  ASSERT_FALSE(chunk.empty());
  ASSERT_NO_FATAL_FAILURE(RecordATakeAndCancel());
  EXPECT_EQ(ReadFile(chunk), bytes);
  // "Don't Save" takes the sound imported since the save with the changes: the open finds
  // nothing to set aside.
  fAlerts.fAnswers = {ZzAlertAnswer::kOther};
  ASSERT_TRUE(fController.closeDocument());
  fAlerts.fAlerts.clear();
  ExpectTheSavedSoundPlays(fController.openDocumentWithContentsOfFile(Package(), false), chunk, bytes);
}

TEST_F(MIRecorderKeepsSavedFilesTest, RevertingAfterTheRecorderPlaysWhatTheSavedPackagePlays) {
  const auto [chunk, bytes] = SaveASoundThenDropItFromTheHistory();
  ASSERT_FALSE(chunk.empty());
  ASSERT_NO_FATAL_FAILURE(RecordATakeAndCancel());
  fAlerts.fAlerts.clear();
  fAlerts.fAnswers = {ZzAlertAnswer::kDefault};  // "Revert"
  ASSERT_TRUE(fController.revertDocumentToSaved());
  // The question comes first; what the reopened package says follows it.
  ASSERT_FALSE(fAlerts.fAlerts.empty());
  EXPECT_EQ(fAlerts.fAlerts.front().message, kMIRevertAlertMessage);
  fAlerts.fAlerts.erase(fAlerts.fAlerts.begin());
  ExpectTheSavedSoundPlays(fController.document(), chunk, bytes);
  // The sound went as a closed document's goes, not at the next open.
  fAlerts.fAnswers = {};
  ASSERT_TRUE(fController.closeDocument());
  ExpectTheSavedSoundPlays(fController.openDocumentWithContentsOfFile(Package(), false), chunk, bytes);
}

}  // namespace
