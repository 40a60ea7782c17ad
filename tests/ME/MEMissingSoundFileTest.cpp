// A document whose external sound file is missing asks the user for another one, accepts
// only a suitable uncompressed file, and a cancel ends the read without ending the program.
#include <sndfile.h>

#include <deque>
#include <fstream>

#include "MEAudioTestSupport.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/_ME/MEApplicationServices.h"

using namespace me_test;

namespace {

// Plays the user's part: questions are answered from fAnswers in order, and an empty queue acts as
// a cancel. Titles and warnings are recorded so that a test can check the whole dialogue.
class ScriptedServices : public MEApplicationServices {
 public:
  void ComplainAboutMissingAudioPlugin(VQUEXPluginClassSig) override {}
  void ShowWarning(const std::string& text) override { fWarnings.push_back(text); }
  std::string LocateMissingFile(const std::string& title) override {
    fTitles.push_back(title);
    // The title is recorded before the throw, so a cancelled question still shows in fTitles. The
    // exception goes out as a pointer, as elsewhere in this code.
    if (fAnswers.empty()) throw new ZzExceptionCancel("cancelled", __FILE__, __LINE__);
    std::string answer = fAnswers.front();
    fAnswers.pop_front();
    return answer;
  }
  std::deque<std::string> fAnswers;
  std::vector<std::string> fWarnings, fTitles;
};

std::string WriteWave(const std::string& path, int frames) {
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  // Every sample is 1000, which reads back as the float 1000 / 32768, so it is easy to tell from
  // silence.
  std::vector<short> samples(static_cast<size_t>(2 * frames), 1000);
  sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
  return path;
}

class MEMissingSoundFileTest : public AudioDocTest {
 protected:
  MEMissingSoundFileTest() { TVostMediaEngine::SetApplicationServices(&fServices); }
  // The services object is a member of this fixture and dies with it, so the engine must not be
  // left pointing at it.
  ~MEMissingSoundFileTest() override { TVostMediaEngine::SetApplicationServices(nullptr); }

  // A document whose one clip plays 100 frames of an external stereo WAVE in place.
  std::vector<uint8_t> SaveWithExternalClip(const std::string& wave) {
    MEAudioChunkFileManager* manager = fDoc.GetAudioChunkFileManager();
    const MEAudioChunkFileIndex index = manager->AllocateNewZeroRefMTGAChunkIndex();
    // Only the path is recorded here. The tests pass a name that was never written, which is what
    // makes the file missing when the document is opened again.
    manager->SetChunkFileExternalSFP(index, wave.c_str());
    auto* track = new TVostContainer("Track", &fDoc);
    track->_SetPos({fDoc.GetTLC(), 0, 0, 0});
    auto* data = new MEAudioClipData(&fDoc);
    data->SetNbChannels(2);
    data->AdoptNewChunkList(MEAudioChunkList(MEAudioChunk(&fDoc, index, 0, 100)));
    auto* clip = new MEAudioClip(&fDoc, data);
    // Gives up the creator's reference once the clip has been built on the data. Doing this before
    // the clip exists could destroy the data.
    data->Release(nullptr);
    clip->_SetPos({track, 0, 0, 0});
    std::vector<uint8_t> block(1 << 20);
    VostMemArchiveHandler writer(block.data(), block.size(), true);
    EXPECT_EQ(writer.WriteArchiveWithCPPHead(nullptr, &fDoc), kVostArchiveWriteOK);
    block.resize(writer.GetSizeWritten() + 1);
    return block;
  }

  std::unique_ptr<TVostDoc> Open(std::vector<uint8_t>& bytes, std::string* reason) {
    VostMemArchiveHandler reader(bytes.data(), bytes.size(), false);
    reader.SetFolderPath(fFolder.Path());
    auto doc = reader.ReadArchiveWithCPPHeadOf<TVostDoc>(nullptr);
    *reason = reader.GetFailureReason();
    // The reader is local to this function, so its cancel flag is copied into the fixture for the
    // test to look at. The returned document is null when the read failed.
    fReadCancelled = reader.WasReadCancelled();
    return doc;
  }

  ScriptedServices fServices;
  bool fReadCancelled = false;
};

TEST_F(MEMissingSoundFileTest, AcceptsOnlyASuitableReplacement) {
  // The sound files live outside the project folder, as a user's own files would.
  TestFolder media("media");
  std::vector<uint8_t> bytes = SaveWithExternalClip(media.File("gone.wav"));
  const std::string text = media.File("notes.wav");
  std::ofstream(text) << "not a sound";
  const std::string good = WriteWave(media.File("found.wav"), 200);
  // The answers are a path that does not exist, a text file with a sound file's name, and a usable
  // wave. The first two must be refused and the question asked again.
  fServices.fAnswers = {media.File("nothing.wav"), text, good};
  std::string reason;
  auto doc = Open(bytes, &reason);
  ASSERT_NE(doc, nullptr) << reason;
  EXPECT_EQ(fServices.fTitles, std::vector<std::string>(3, "gone.wav"));
  // One warning announces the missing file and one follows each of the two refused answers. The
  // accepted file adds none.
  ASSERT_EQ(fServices.fWarnings.size(), 3u);
  EXPECT_EQ(fServices.fWarnings[0], "Sorry, but the file\n" + media.File("gone.wav") +
                                        "\ncannot be opened. Please locate a suitable file.");
  EXPECT_EQ(fServices.fWarnings[2],
            "Sorry, this file cannot be opened or is not a supported uncompressed audio file. Please choose another "
            "one.");
  // The chunk now points to another file than the saved one, so the opened document differs from
  // its archive and has to count as changed.
  EXPECT_TRUE(doc->GetAudioChunkFileManagerDidDirtifyDoc());
  const MEChunkFileInfo* info = doc->GetAudioChunkFileManager()->GetChunkFileInfo(0);
  EXPECT_EQ(info->fPath, good);
  EXPECT_FALSE(info->fPathIsAlias);
  EXPECT_FALSE(info->fDeletable);
  EXPECT_TRUE(doc->GetOpenProblems().empty());
  auto* clip = dynamic_cast<MEAudioClip*>(doc->GetTLC()->GetChild(0)->GetChild(0));
  ASSERT_NE(clip, nullptr);
  std::vector<float> frames(2 * 100);
  ASSERT_TRUE(clip->GetClipData()->ReadFloatFramesToFlatBuffer(frames.data(), 0, 100, kMEMainThread).IsOK());
  // Index 199 is the right sample of frame 99, the last one the clip plays, so the whole clip was
  // read from the replacement.
  EXPECT_FLOAT_EQ(frames[199], 1000.0f / 32768.0f);
}

TEST_F(MEMissingSoundFileTest, ACancelEndsTheReadAndTheProgramGoesOn) {
  TestFolder media("media");
  std::vector<uint8_t> bytes = SaveWithExternalClip(media.File("gone.wav"));
  std::string reason;
  // No answers are scripted, so the first question already ends in a cancel.
  EXPECT_EQ(Open(bytes, &reason), nullptr);
  EXPECT_FALSE(reason.empty());
  // The reader of the document tells a cancel from a damaged archive.
  EXPECT_TRUE(fReadCancelled);
  // The first warning names the missing file, and the second tells that the document was given up.
  ASSERT_EQ(fServices.fWarnings.size(), 2u);
  EXPECT_EQ(fServices.fWarnings[1],
            "Sorry, but this document can't be opened... Please try to re-open it and locate missing files.");
}

TEST_F(MEMissingSoundFileTest, AReplacementTooShortForItsClipsIsReported) {
  TestFolder media("media");
  std::vector<uint8_t> bytes = SaveWithExternalClip(media.File("gone.wav"));
  // The replacement has 50 frames where the clip needs 100. The document still opens, but the
  // shortage is listed among its problems under the new file's name.
  fServices.fAnswers = {WriteWave(media.File("short.wav"), 50)};
  std::string reason;
  auto doc = Open(bytes, &reason);
  ASSERT_NE(doc, nullptr) << reason;
  ASSERT_EQ(doc->GetOpenProblems().size(), 1u);
  EXPECT_NE(doc->GetOpenProblems()[0].find("short.wav"), std::string::npos);
}

}  // namespace
