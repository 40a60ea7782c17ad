/*
 * Checks how uncompressed sound files become audio clips that read the source file through a
 * symbolic link in the project folder. The fixture writes sound files with libsndfile into a media
 * folder of its own, hands their paths to the handler and collects the resulting objects in
 * fObjects. Most tests then compare places that must agree: the object array, the document's chunk
 * file entries and the items beside the working movie. A failed or cancelled import has to leave
 * these as they were. Some tests go through a registry or the document instead, to see which
 * handler ends up with a file.
 */
#include "Source/Vost/TVostAudioFileHandler.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ME/MEAudioTestSupport.h"
#include "MEImport/MEImportTestSupport.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostMediaFileHandlerRegistry.h"
#include "Zz/MIScriptedProgressPresenter.h"
#include "Zz/ZzString.h"

using namespace import_test;

namespace {

class AudioFileHandlerTest : public me_test::AudioDocTest {
protected:
  // The array holds plain pointers, so clips still in it are deleted here, before the members and
  // the inherited document go away.
  ~AudioFileHandlerTest() override { DeleteObjects(); }

  // The format argument alone decides what is written; the extension in the name has no say. That
  // lets a test store FLAC data under a .wav name. A failed write is reported but the path is
  // still returned.
  std::string Sound(const std::string& name, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16, int channels = 2,
                    long long frames = 3000, int rate = 48000) {
    const std::string path = fMedia.File(name);
    EXPECT_TRUE(WriteSoundFile(path, format, channels, rate, frames)) << name;
    return path;
  }
  // Passes no file reference, so the path alone names the file. Exceptions are not caught here: a
  // test that expects one must catch and delete it itself.
  VostErr Import(const std::string& path, const TVostWSObjPos& pos = TVostWSObjPos{},
                 MIProgressBarDlgManager* progress = nullptr) {
    const ZzString file(path.c_str());
    return fHandler.CreateWSObjsFromFile(&fDoc, &fObjects, &file, nullptr, pos, progress);
  }
  bool Takes(const std::string& path) const {
    const ZzString file(path.c_str());
    return fHandler.CanHandleFileByLookingAtExtension(&file);
  }
  // Gives null for an object that is not an audio clip, so a null check also tests the kind of
  // object made.
  MEAudioClip* Clip(long index) const { return dynamic_cast<MEAudioClip*>(fObjects[index]); }
  long Entries() { return fDoc.GetAudioChunkFileManager()->GetNbChunkFileInfos(); }
  std::vector<std::string> ProjectItems() const { return fFolder.ItemsBesideWorkingMovie(); }
  // The size is reset after the deletes, because the destructor calls this again and would
  // otherwise free the same clips twice.
  void DeleteObjects() {
    for (long i = 0; i < fObjects.count; ++i) delete static_cast<TVostWSObj*>(fObjects[i]);
    fObjects.SetSize(0);
  }

  TestFolder fMedia{"media"};
  InstalledServices fServices{true};
  TVostAudioFileHandler fHandler;
  ZzArchPtrArray fObjects;
};

// The file's frames as libsndfile reads them, interleaved.
std::vector<float> ReadAll(const std::string& path, int* channels) {
  // Zeroed because libsndfile wants the format field to be 0 when it opens an ordinary file for
  // reading.
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  // A frame holds one sample per channel, so 2500 stereo frames need room for 5000 floats.
  std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
  // The readf call counts frames, not single samples, which is why the channel count is left out
  // here.
  sf_readf_float(file, samples.data(), info.frames);
  sf_close(file);
  *channels = info.channels;
  return samples;
}

struct Format {
  const char* name;
  int format;
};

TEST_F(AudioFileHandlerTest, EveryUncompressedFormatBecomesAClipThatPlaysTheFileInPlace) {
  const Format formats[] = {
      {"wav16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},   {"wav24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
      {"wav32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32},   {"wavu8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
      {"wavfl.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},    {"aif16.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
      {"aif24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24}, {"aif8.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8},
      {"aif32.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_32}, {"aifcfl.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
  };
  for (int channels = 1; channels <= 2; ++channels) {
    for (const Format& f : formats) {
      // The channel count goes in front, giving 1wav16.wav and 2wav16.wav. Without it the second
      // round would reuse the file names and the links could no longer carry the plain name
      // checked below.
      const std::string name = std::to_string(channels) + f.name;
      const std::string path = Sound(name, f.format, channels, 2500);
      ASSERT_TRUE(Takes(path)) << name;
      ASSERT_EQ(Import(path).code, kVostOK) << name;
      // Clips pile up over the rounds and each import appends, so the newest one is last.
      MEAudioClip* clip = Clip(fObjects.count - 1);
      ASSERT_NE(clip, nullptr);
      EXPECT_STREQ(clip->GetName(), name.c_str());
      EXPECT_EQ(clip->GetDuration(), 2500) << name;
      EXPECT_EQ(clip->GetClipData()->GetNbChannels(), channels);
      EXPECT_TRUE(std::filesystem::is_symlink(fFolder.File(name))) << name;

      int fileChannels = 0;
      const std::vector<float> expected = ReadAll(path, &fileChannels);
      std::vector<float> played(expected.size());
      ASSERT_TRUE(clip->GetClipData()->ReadFloatFramesToFlatBuffer(played.data(), 0, 2500, kMEMainThread).IsOK());
      // Compared without a tolerance: the clip must deliver the very floats libsndfile reads,
      // which resampling or re-encoding on the way would upset.
      EXPECT_EQ(played, expected) << name;
    }
  }
}

TEST_F(AudioFileHandlerTest, TheEntryIsExternalThroughTheLinkAndTheClipKeepsThePlaceExactly) {
  const std::string path = Sound("take.wav");
  // Entries are appended, so the count before the import is also the index of the new entry, used
  // as such below.
  const long before = Entries();
  TVostWSObjPos pos;
  pos.fInput = 2;
  // At 1920 units a frame this lies between frame 6 (11520) and frame 7 (13440). Rounding to a
  // frame would give 11520, so the check for 12345 shows that audio is not snapped.
  pos.fStartTime = 12345;  // no video frame boundary
  pos.fVerticalPos = 7;
  ASSERT_EQ(Import(path, pos).code, kVostOK);
  ASSERT_EQ(fObjects.count, 1);
  EXPECT_EQ(Entries(), before + 1);
  const MEChunkFileInfo* info = fDoc.GetAudioChunkFileManager()->GetChunkFileInfo(before);
  ASSERT_NE(info, nullptr);
  EXPECT_FALSE(info->fInternal);
  EXPECT_TRUE(info->fPathIsAlias);
  EXPECT_FALSE(info->fDeletable);
  // The entry records the link inside the project folder, while GetSFPPath follows it and gives
  // the path of the source file.
  EXPECT_EQ(info->fPath, fFolder.File("take.wav"));
  EXPECT_EQ(fDoc.GetAudioChunkFileManager()->GetSFPPath(before), path);
  const TVostWSObjPos got = Clip(0)->GetPos();
  EXPECT_EQ(got.fInput, 2);
  EXPECT_EQ(got.fStartTime, 12345);
  EXPECT_EQ(got.fVerticalPos, 7);
  // One chunk covers the whole file: it starts at frame 0 and lasts the 3000 frames that Sound
  // writes by default.
  const MEAudioChunk& chunk = Clip(0)->GetClipData()->GetFullList().GetChunk(0);
  EXPECT_EQ(chunk.GetFileIndex(), before);
  EXPECT_EQ(chunk.GetStart(), 0);
  EXPECT_EQ(chunk.GetDuration(), 3000);
}

TEST_F(AudioFileHandlerTest, AnImportedClipPlaysTheFileThroughItsLinkAfterSavingAndOpening) {
  const std::string path = Sound("keep.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, 4000);
  ASSERT_EQ(Import(path).code, kVostOK);
  auto* track = new TVostContainer("Track", &fDoc);
  // The clip is hung in a track and the track in the document's tree, so that the archive written
  // from the document includes both.
  track->_SetPos({fDoc.GetTLC(), 0, 0, 0});
  Clip(0)->_SetPos({track, 0, 0, 0});
  // The tree holds the clip from here on. Emptying the array without deleting keeps the fixture's
  // destructor from freeing it a second time.
  fObjects.SetSize(0);
  std::vector<uint8_t> block(1 << 20);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  ASSERT_EQ(writer.WriteArchiveWithCPPHead(nullptr, &fDoc), kVostArchiveWriteOK);
  block.resize(writer.GetSizeWritten() + 1);

  VostMemArchiveHandler reader(block.data(), block.size(), false);
  // Set before reading: this is the folder that holds the link, and the reopened clip has to find
  // its sound through it.
  reader.SetFolderPath(fFolder.Path());
  std::unique_ptr<TVostDoc> reopened = reader.ReadArchiveWithCPPHeadOf<TVostDoc>(nullptr);
  ASSERT_NE(reopened, nullptr) << reader.GetFailureReason();
  EXPECT_TRUE(reopened->GetOpenProblems().empty());
  const auto* again = dynamic_cast<TVostContainer*>(reopened->GetTLC()->GetChild(0));
  ASSERT_NE(again, nullptr);
  auto* clip = dynamic_cast<MEAudioClip*>(again->GetChild(0));
  ASSERT_NE(clip, nullptr);
  int channels = 0;
  const std::vector<float> expected = ReadAll(path, &channels);
  std::vector<float> played(expected.size());
  ASSERT_TRUE(clip->GetClipData()->ReadFloatFramesToFlatBuffer(played.data(), 0, 4000, kMEMainThread).IsOK());
  EXPECT_EQ(played, expected);
}

// Entries are not shared between imports of one file. The second link finds a.aif taken and
// becomes a_2.aif, yet it leads to the same source, and the second clip still carries the file's
// own name.
TEST_F(AudioFileHandlerTest, ImportingTheSameFileTwiceMakesTwoLinksAndTwoEntries) {
  const std::string path = Sound("a.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
  const long before = Entries();
  ASSERT_EQ(Import(path).code, kVostOK);
  ASSERT_EQ(Import(path).code, kVostOK);
  EXPECT_EQ(Entries(), before + 2);
  EXPECT_EQ(ProjectItems(), (std::vector<std::string>{"a.aif", "a_2.aif"}));
  EXPECT_EQ(fDoc.GetAudioChunkFileManager()->GetSFPPath(before + 1), path);
  EXPECT_STREQ(Clip(1)->GetName(), "a.aif");
}

TEST_F(AudioFileHandlerTest, FileNamesWithQuotesNewlinesAndCommandTextImportSafely) {
  const std::string names[] = {"say \"hi\" it's.wav", "two\nlines .wav", "$(touch pwned).wav", "`touch pwned2`.aif"};
  for (const std::string& name : names) {
    const std::string path = Sound(name);
    ASSERT_TRUE(Takes(path)) << name;
    ASSERT_EQ(Import(path).code, kVostOK) << name;
    EXPECT_STREQ(Clip(fObjects.count - 1)->GetName(), name.c_str());
    EXPECT_EQ(MEApplicationServices::ResolveAlias(fFolder.File(name).c_str()), path);
  }
  // Pasted unquoted into a shell command, a name such as $(touch pwned).wav would run touch and
  // create a file in the working directory or the media folder. These checks look for such files.
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_FALSE(std::filesystem::exists("pwned2"));
  EXPECT_FALSE(std::filesystem::exists(fMedia.File("pwned")));
}

// The test named after the extension really goes by content: a WAV without any extension and an
// AIFF called .xyz are both taken. The type test adds nothing here and gives false for null.
TEST_F(AudioFileHandlerTest, ASuitableFileIsTakenWhateverItsExtension) {
  const std::string bare = Sound("noextension");
  const std::string odd = Sound("sound.xyz", SF_FORMAT_AIFF | SF_FORMAT_PCM_24);
  EXPECT_TRUE(Takes(bare));
  EXPECT_TRUE(Takes(odd));
  EXPECT_FALSE(fHandler.CanHandleFileByLookingAtType(nullptr));
}

TEST_F(AudioFileHandlerTest, FilesThatCannotPlayInPlaceAreDeclined) {
  // The names all look suitable, so the refusal must come from what is inside: compressed data,
  // even within a true WAV container, or more than two channels. A missing file and a folder are
  // refused as well.
  const std::string declined[] = {
      Sound("flac.wav", SF_FORMAT_FLAC | SF_FORMAT_PCM_16),
      Sound("ogg.aif", SF_FORMAT_OGG | SF_FORMAT_VORBIS),
      Sound("ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW),
      Sound("ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM),
      Sound("three.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3),
      Sound("six.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 6),
      fMedia.File("missing.wav"),
      fMedia.Path(),
  };
  for (const std::string& path : declined) EXPECT_FALSE(Takes(path)) << path;
}

TEST_F(AudioFileHandlerTest, AFifoIsDeclinedWithoutWaitingForAWriter) {
  const std::string fifo = fMedia.File("pipe.wav");
  // Opening a FIFO for reading blocks until something opens it for writing. Nothing does here, so
  // a handler that simply opened it would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(Takes(fifo));
}

TEST_F(AudioFileHandlerTest, EveryFileIsDeclinedWhileExternalFilesAreNotReferenced) {
  const std::string path = Sound("plain.wav");
  fServices.SetReferencing(false);
  EXPECT_FALSE(Takes(path));
  TVostMediaEngine::SetApplicationServices(nullptr);
  EXPECT_FALSE(Takes(path));
  // The services are installed through a static call and would stay null after this test, so the
  // fixture's own are put back.
  TVostMediaEngine::SetApplicationServices(&fServices);
}

TEST_F(AudioFileHandlerTest, WhenDeclinedTheFileGoesToTheMovieHandlerWhichConvertsIt) {
  VostMediaFileHandlerRegistry registry;
  MERegisterMediaFileHandlers(registry);
  const ZzString path(Sound("x.wav").c_str());
  // With referencing off the audio handler declines x.wav and the registry moves on to the movie
  // handler, which leaves a regular file in the project folder. Switched on again, the same path
  // yields a link as the second item.
  fServices.SetReferencing(false);
  EXPECT_EQ(registry.CreateWSObjsFromFile(&fDoc, &fObjects, &path, nullptr, TVostWSObjPos{}, nullptr).code, kVostOK);
  ASSERT_EQ(fObjects.count, 1);
  EXPECT_NE(Clip(0), nullptr);
  std::vector<std::string> items = ProjectItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_FALSE(std::filesystem::is_symlink(fFolder.File(items[0]))) << items[0];
  fServices.SetReferencing(true);
  EXPECT_EQ(registry.CreateWSObjsFromFile(&fDoc, &fObjects, &path, nullptr, TVostWSObjPos{}, nullptr).code, kVostOK);
  ASSERT_EQ(fObjects.count, 2);
  items = ProjectItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(std::filesystem::is_symlink(fFolder.File("x.wav")));
}

TEST_F(AudioFileHandlerTest, TheDocumentImportsThroughTheEnginesHandlers) {
  TVostMediaEngine::RegisterMediaFileHandlers();
  const ZzString sound(Sound("y.wav").c_str());
  EXPECT_EQ(fDoc.CreateWSObjsFromFile(&fObjects, &sound, nullptr, TVostWSObjPos{}, nullptr).code, kVostOK);
  ASSERT_EQ(fObjects.count, 1);
  EXPECT_NE(Clip(0), nullptr);
  const std::string textPath = fMedia.File("notes.dat");
  // Neither the content nor the .dat name suits a handler, so the import returns an error and the
  // clip already in the array stays the only one.
  std::ofstream(textPath) << "not a sound, not a movie";
  const ZzString text(textPath.c_str());
  EXPECT_EQ(fDoc.CreateWSObjsFromFile(&fObjects, &text, nullptr, TVostWSObjPos{}, nullptr).code,
            kVostErrNoSuitableMediaHandlerFound);
  EXPECT_EQ(fObjects.count, 1);
}

// Failures arrive in two ways: a sound without frames comes back as an error code, while a missing
// file raises an exception. Neither may leave a trace.
TEST_F(AudioFileHandlerTest, FailuresLeaveNoLinkEntryOrObject) {
  const long before = Entries();
  const std::string empty = Sound("empty.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0);
  EXPECT_EQ(Import(empty).code, kVostErrMediaHandlerCannotImport);

  bool thrown = false;
  try {
    Import(fMedia.File("gone.wav"));
  } catch (ZzException* e) {
    thrown = true;
    // Exceptions are thrown as pointers, so whoever catches one has to delete it.
    delete e;
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(fObjects.count, 0);
  EXPECT_EQ(Entries(), before);
  EXPECT_TRUE(ProjectItems().empty());
}

TEST_F(AudioFileHandlerTest, CancelDuringTheOverviewLeavesTheDocumentAsItWas) {
  const std::string path = Sound("long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 200000);
  const long before = Entries();
  MIScriptedProgressPresenter presenter;
  presenter.AnswerAtRun(1);
  MIProgressBarDlgManager progress("Import", false);
  bool cancelled = false;
  try {
    Import(path, TVostWSObjPos{}, &progress);
  } catch (ZzExceptionCancel* e) {
    // Cancels are caught ahead of other exceptions, so only they set the flag. Another exception
    // is deleted below and then fails the assertion.
    cancelled = true;
    delete e;
  } catch (ZzException* e) {
    delete e;
  }
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(fObjects.count, 0);
  EXPECT_EQ(Entries(), before);
  EXPECT_TRUE(ProjectItems().empty());
}

// Some extensions are listed both plain and padded with spaces to four characters. Index 9, one
// past the end, gives null. Whether a file is taken does not hang on this list, as the test with
// odd extensions shows.
TEST_F(AudioFileHandlerTest, ExtensionListFeedsTheOpenPanelsOnly) {
  const char* expected[] = {"wav ", "wav", "aif ", "aif", "aiff", "aifc", "cdda", "sd2 ", "sd2"};
  ASSERT_EQ(fHandler.GetSupportedExtensionsCount(), 9);
  for (long i = 0; i < 9; ++i) EXPECT_STREQ(fHandler.GetSupportedExtension(i), expected[i]);
  EXPECT_EQ(fHandler.GetSupportedExtension(9), nullptr);
  EXPECT_EQ(fHandler.GetSupportedTypesCount(), 0);
}

}  // namespace
