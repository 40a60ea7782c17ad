/*
 * Runs movies made by the ffmpeg command line through an import handler and checks the clips,
 * names, places and errors that come out. The media folder is built once and shared by the suite,
 * while each test has its own document, handler and object array. Import turns exceptions into
 * plain error codes, so a test can compare one code and then look at fObjects, the document's
 * entries and the project folder. Files are judged both by name and by opening them, and the tests
 * pin down where the two answers differ. An import that fails or is cancelled must leave nothing
 * in the document or its folder.
 */
#include "Source/Vost/TVostQTFileHandler.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ME/MEAudioTestSupport.h"
#include "MEImport/MEImportTestSupport.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Zz/MIScriptedProgressPresenter.h"
#include "Zz/ZzString.h"

using namespace import_test;

namespace {

// Movies written once for the suite by the ffmpeg command line.
class QTFileHandlerTest : public me_test::AudioDocTest {
protected:
  static void SetUpTestSuite() {
    fsMedia = new TestFolder("movies");
    // These inputs are generated by ffmpeg itself, so no media has to be stored with the tests.
    // One second at 25 pictures a second gives 25 frames.
    const std::string picture = "-f lavfi -i testsrc=size=64x48:rate=25:duration=1 ";
    const std::string sound = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 ";
    const std::string other = "-f lavfi -i sine=frequency=880:sample_rate=48000:duration=1 ";
    // The chain stops at the first command that fails, and the false it leaves in fsMade makes
    // SetUp fail the tests.
    fsMade = RunFFmpeg(picture + "-c:v mjpeg " + Quoted(Media("picture.mov"))) &&
             RunFFmpeg(picture + sound + "-ac 2 -c:v mjpeg -c:a pcm_s16le " + Quoted(Media("both.mov"))) &&
             RunFFmpeg(sound + "-c:a pcm_s16le " + Quoted(Media("sound.mov"))) &&
             RunFFmpeg(sound + other + "-map 0 -map 1 -c:a pcm_s16le " + Quoted(Media("two.mov")));
    // The subtitles become the only track of text.mp4, a movie that opens but has neither picture
    // nor sound to import.
    std::ofstream(Media("subs.srt")) << "1\n00:00:00,000 --> 00:00:01,000\nhello\n";
    fsMade = fsMade && RunFFmpeg("-i " + Quoted(Media("subs.srt")) + " -c:s mov_text " + Quoted(Media("text.mp4")));
    // Has to come before the next step, which takes the first 64 bytes of both.mov and needs that
    // file to exist.
    if (!fsMade) return;
    const std::vector<uint8_t> movie = TestFolder::ReadBytes(Media("both.mov"));
    TestFolder::WriteBytes(Media("truncated.mov"), std::vector<uint8_t>(movie.begin(), movie.begin() + 64));
    const std::string claim = "only text that claims to be a movie";
    TestFolder::WriteBytes(Media("claims.mov"), std::vector<uint8_t>(claim.begin(), claim.end()));
    // These files share the same bytes, so a difference in how they are judged can only come from
    // their names.
    for (const char* name : {"a.mpeg", "a.MPG", "a.Mpeg", "a.mpg", "a.pict", "a.xyz", "noextension"})
      TestFolder::WriteBytes(Media(name), std::vector<uint8_t>(claim.begin(), claim.end()));
    // Assigning instead of combining loses nothing, as a false value has already returned above.
    fsMade = ::mkfifo(Media("pipe.mov").c_str(), 0600) == 0;
  }
  static void TearDownTestSuite() {
    delete fsMedia;
    fsMedia = nullptr;
  }
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on media that is
  // not there.
  void SetUp() override { ASSERT_TRUE(fsMade) << "the ffmpeg command line could not make the test media"; }
  // Frees what a test left in the array. Tests that delete their objects themselves also set the
  // size to 0, or these would be freed twice.
  ~QTFileHandlerTest() override {
    for (long i = 0; i < fObjects.count; ++i) delete static_cast<TVostWSObj*>(fObjects[i]);
    fObjects.SetSize(0);
  }

  static std::string Media(const std::string& name) { return fsMedia->File(name); }

  // The error the import throws (code 0 when it succeeds; -1 for a cancel).
  VostErr Import(const std::string& name, VostTime start = 0, MIProgressBarDlgManager* progress = nullptr) {
    const ZzString path(Media(name).c_str());
    TVostWSObjPos pos;
    pos.fStartTime = start;
    try {
      const VostErr result = fHandler.CreateWSObjsFromFile(&fDoc, &fObjects, &path, nullptr, pos, progress);
      EXPECT_TRUE(result.IsOK());
      return result;
    } catch (ZzException* e) {
      // An exception with an error of its own hands that on, a cancel becomes -1 and anything else
      // -2. The error is copied out before the exception is deleted.
      auto* vost = dynamic_cast<ZzExceptionVostErr*>(e);
      const bool cancel = dynamic_cast<ZzExceptionCancel*>(e) != nullptr;
      const VostErr error = vost != nullptr ? vost->GetVostErr() : VostErr{cancel ? -1 : -2, 0};
      delete e;
      return error;
    }
  }
  long Entries() { return fDoc.GetAudioChunkFileManager()->GetNbChunkFileInfos(); }
  // Null for an object of another kind, which is how the tests tell audio clips from video clips.
  MEAudioClip* Audio(long i) const { return dynamic_cast<MEAudioClip*>(static_cast<TVostWSObj*>(fObjects[i])); }
  TVideoClip* Video(long i) const { return dynamic_cast<TVideoClip*>(static_cast<TVostWSObj*>(fObjects[i])); }
  TVostWSObj* Object(long i) const { return static_cast<TVostWSObj*>(fObjects[i]); }

  // Shared by the suite, so a file that one test adds to the folder is still there for the tests
  // after it.
  static inline TestFolder* fsMedia = nullptr;
  static inline bool fsMade = false;
  InstalledServices fServices{false};
  TVostQTFileHandler fHandler;
  ZzArchPtrArray fObjects;
};

TEST_F(QTFileHandlerTest, ListsItsCodesAndRefusedCodesAndNoTypes) {
  const std::vector<std::string> listed = {"DV  ", "AIFF", "MOV ", "WAV ", "MP3 ", "MP4 ", "JPG ", "PICT", "PNG "};
  ASSERT_EQ(fHandler.GetSupportedExtensionsCount(), 9);
  for (long i = 0; i < 9; ++i) EXPECT_EQ(fHandler.GetSupportedExtension(i), listed[static_cast<size_t>(i)]);
  ASSERT_EQ(fHandler.GetUnsupportedExtensionsCount(), 2);
  EXPECT_STREQ(fHandler.GetUnsupportedExtension(0), "MPEG");
  EXPECT_STREQ(fHandler.GetUnsupportedExtension(1), "MPG ");
  for (long bad : {-1L, 9L}) EXPECT_STREQ(fHandler.GetSupportedExtension(bad), "???");
  for (long bad : {-1L, 2L}) EXPECT_STREQ(fHandler.GetUnsupportedExtension(bad), "???");
  EXPECT_EQ(fHandler.GetSupportedTypesCount(), 0);
  EXPECT_EQ(fHandler.GetSupportedType(0), nullptr);
}

// Only what follows the last dot of the last path component counts: a.tar.gz gives "GZ  ", and the
// dot in /m/x.y/a belongs to a folder and gives four spaces, as does a name ending in a dot.
TEST_F(QTFileHandlerTest, PaddedExtensionIsUpperCasedAndPaddedToFourCharacters) {
  const std::pair<const char*, const char*> cases[] = {
      {"/m/a.mov", "MOV "}, {"/m/a.dv", "DV  "}, {"/m/a.aiff", "AIFF"}, {"/m/a.Mpeg", "MPEG"},
      {"/m/a", "    "},     {"/m/a.", "    "},   {"/m/x.y/a", "    "},   {"/m/a.tar.gz", "GZ  "},
  };
  for (const auto& [path, padded] : cases) EXPECT_EQ(TVostQTFileHandler::PaddedExtension(path), padded) << path;
}

TEST_F(QTFileHandlerTest, ExtensionTestRefusesMpegAndMissingFilesAndTakesOpenableOrListedOnes) {
  struct Case {
    const char* name;
    bool taken;
    bool refused;
  };
  // A listed extension is enough for a file that exists: claims.mov and a.pict hold plain text and
  // are taken. Not being taken differs from being refused: a.xyz is merely unknown, while the MPEG
  // names are rejected outright in whatever case they are written.
  const Case cases[] = {
      {"a.mpeg", false, true},      {"a.MPG", false, true},        {"a.Mpeg", false, true},
      {"a.mpg", false, true},       {"both.mov", true, false},     {"claims.mov", true, false},
      {"a.pict", true, false},      {"a.xyz", false, false},       {"noextension", false, false},
      {"missing.mov", false, false},
  };
  for (const Case& c : cases) {
    const ZzString path(Media(c.name).c_str());
    EXPECT_EQ(fHandler.CanHandleFileByLookingAtExtension(&path), c.taken) << c.name;
    EXPECT_EQ(fHandler.IsThisFileRejectedByItsExtension(&path), c.refused) << c.name;
  }
  EXPECT_FALSE(fHandler.CanHandleFileByLookingAtExtension(nullptr));
}

TEST_F(QTFileHandlerTest, TypeTestOpensTheFileAndRefusesFifosWithoutWaiting) {
  // Real movie data under an unknown extension, so that only opening the file can reveal it.
  // Overwriting keeps a copy left in the shared folder from making this throw.
  std::filesystem::copy_file(Media("both.mov"), Media("renamed.xyz"), std::filesystem::copy_options::overwrite_existing);
  // Here claims.mov fails although its extension passed, since its content is no movie. The
  // text-only movie opens but offers nothing usable, and the FIFO must be refused without an open
  // that would block.
  const std::pair<const char*, bool> cases[] = {
      {"renamed.xyz", true}, {"sound.mov", true},    {"claims.mov", false}, {"truncated.mov", false},
      {"pipe.mov", false},   {"missing.mov", false}, {"text.mp4", false},
  };
  for (const auto& [name, taken] : cases) {
    const ZzString path(Media(name).c_str());
    EXPECT_EQ(fHandler.CanHandleFileByLookingAtType(&path), taken) << name;
  }
  EXPECT_FALSE(fHandler.CanHandleFileByLookingAtType(nullptr));
}

TEST_F(QTFileHandlerTest, PictureAndSoundGiveTheAudioClipFirstBothAtOnePlaceRoundedToAFrame) {
  VostTime rounded = 1000;
  fDoc.RoundVostTimeToNearestVideoFrame(rounded);
  // Guards the test itself: if 1000 lay on a frame, the checks below could not tell rounding from
  // no rounding. With frames of 1920 units, 1000 is past the halfway point of 960 and moves to
  // 1920.
  ASSERT_NE(rounded, 1000);
  ASSERT_EQ(Import("both.mov", 1000).code, kVostOK);
  ASSERT_EQ(fObjects.count, 2);
  ASSERT_NE(Audio(0), nullptr);
  ASSERT_NE(Video(1), nullptr);
  EXPECT_TRUE(Video(1)->HasMedia());
  for (long i = 0; i < 2; ++i) {
    EXPECT_STREQ(Object(i)->GetName(), "both.mov") << i;
    EXPECT_EQ(Object(i)->GetPos().fStartTime, rounded) << i;
  }
  EXPECT_EQ(Audio(0)->GetClipData()->GetNbChannels(), 2);
  // One second at 44100 Hz becomes 44100 * 48000 / 44100 = 48000 frames at the document's rate.
  // The margin of 64 allows for the ends of the conversion.
  EXPECT_NEAR(Audio(0)->GetDuration(), 48000, 64);
}

// Movies with a picture start on a frame, while those with sound alone keep the exact start of
// 1000. Each sound track adds one chunk file entry and a picture adds none.
TEST_F(QTFileHandlerTest, EachKindOfMovieGivesItsClipsInOrder) {
  struct Case {
    const char* movie;
    std::vector<bool> audio;  // per object: audio clip (true) or video clip
    long newEntries;
    bool rounded;
  };
  const Case cases[] = {
      {"picture.mov", {false}, 0, true},
      {"sound.mov", {true}, 1, false},
      {"two.mov", {true, true}, 2, false},
  };
  for (const Case& c : cases) {
    // Counted afresh for each movie, because the check is on what one import adds, whatever
    // earlier rounds left in the document.
    const long before = Entries();
    ASSERT_EQ(Import(c.movie, 1000).code, kVostOK) << c.movie;
    ASSERT_EQ(fObjects.count, static_cast<long>(c.audio.size())) << c.movie;
    for (long i = 0; i < fObjects.count; ++i) {
      EXPECT_EQ(Audio(i) != nullptr, c.audio[static_cast<size_t>(i)]) << c.movie << " " << i;
      EXPECT_EQ(Object(i)->GetPos().fStartTime == 1000, !c.rounded) << c.movie << " " << i;
    }
    EXPECT_EQ(Entries(), before + c.newEntries) << c.movie;
    // Clearing the array lets the next movie's objects start at index 0 again, as the checks on
    // count and order expect.
    for (long i = 0; i < fObjects.count; ++i) delete Object(i);
    fObjects.SetSize(0);
  }
}

TEST_F(QTFileHandlerTest, TwoSoundTracksAreImportedInTrackOrderWithoutATemporaryFile) {
  ASSERT_EQ(Import("two.mov").code, kVostOK);
  ASSERT_EQ(fObjects.count, 2);
  const MEAudioChunkFileManager* files = fDoc.GetAudioChunkFileManager();
  const long entries = files->GetNbChunkFileInfos();
  // Two converted sound files are expected and nothing else. An intermediate file left behind
  // would fail the name check or the count of two.
  for (const std::string& item : fFolder.ItemsBesideWorkingMovie())
    EXPECT_NE(item.find(".mtga"), std::string::npos) << item;
  EXPECT_EQ(fFolder.ItemsBesideWorkingMovie().size(), 2u);
  EXPECT_EQ(entries, 2);
  EXPECT_EQ(Audio(0)->GetClipData()->GetNbChannels(), 1);
  EXPECT_EQ(Audio(1)->GetClipData()->GetNbChannels(), 1);
}

TEST_F(QTFileHandlerTest, FailuresThrowTheirErrorAndLeaveTheDocumentAsItWas) {
  // The code tells how far an import came: a missing file fails on its path, unreadable content
  // and the FIFO fail on opening, and the subtitle movie opens but has no track that could become
  // a clip.
  const std::pair<const char*, int32_t> cases[] = {
      {"missing.mov", kVostCannotCreateFSSpecFromPath}, {"claims.mov", kVostQuickTimeError},
      {"truncated.mov", kVostQuickTimeError},           {"pipe.mov", kVostQuickTimeError},
      {"text.mp4", kVostErrNoSuitableMediaHandlerFound},
  };
  for (const auto& [name, code] : cases) {
    EXPECT_EQ(Import(name).code, code) << name;
    EXPECT_EQ(fObjects.count, 0) << name;
    EXPECT_EQ(Entries(), 0) << name;
    EXPECT_TRUE(fFolder.ItemsBesideWorkingMovie().empty()) << name;
  }
}

TEST_F(QTFileHandlerTest, ACancelDuringTheSecondTrackDeletesTheClipsAlreadyMade) {
  MIScriptedProgressPresenter presenter;
  // Runs are counted, not timed, so the cancel falls at the same point each time. The number
  // depends on how many progress runs an import makes: set too high, the import would finish and
  // return 0.
  presenter.AnswerAtRun(4);
  MIProgressBarDlgManager progress("Import", false);
  EXPECT_EQ(Import("two.mov", 0, &progress).code, -1);
  EXPECT_EQ(fObjects.count, 0);
  EXPECT_TRUE(fFolder.ItemsBesideWorkingMovie().empty());
}

}  // namespace

namespace {

TEST_F(QTFileHandlerTest, AStillPictureAndASecondPictureTrackBecomeVideoClips) {
  // A single frame, to check that a still picture also gets a duration above zero.
  ASSERT_TRUE(RunFFmpeg("-f lavfi -i testsrc=size=64x48:rate=25:duration=1 -frames:v 1 " + Quoted(Media("still.png"))));
  ASSERT_TRUE(RunFFmpeg("-f lavfi -i testsrc=size=64x48:rate=25:duration=1 -f lavfi -i "
                        "testsrc=size=32x24:rate=25:duration=1 -map 0 -map 1 -c:v mjpeg " +
                        Quoted(Media("twopictures.mov"))));
  const std::pair<const char*, long> cases[] = {{"still.png", 1}, {"twopictures.mov", 2}};
  for (const auto& [name, clips] : cases) {
    ASSERT_EQ(Import(name).code, kVostOK) << name;
    ASSERT_EQ(fObjects.count, clips) << name;
    for (long i = 0; i < clips; ++i) {
      ASSERT_NE(Video(i), nullptr) << name;
      EXPECT_TRUE(Video(i)->HasMedia()) << name;
      EXPECT_GT(Video(i)->GetDuration(), 0) << name;
    }
    for (long i = 0; i < fObjects.count; ++i) delete Object(i);
    fObjects.SetSize(0);
  }
}

}  // namespace

namespace {

TEST_F(QTFileHandlerTest, ACancelAtAnyPointOfAPictureImportLeavesNothingBehind) {
  ASSERT_TRUE(RunFFmpeg("-f lavfi -i testsrc=size=64x48:rate=25:duration=1 -f lavfi -i "
                        "testsrc=size=32x24:rate=25:duration=1 -map 0 -map 1 -c:v mjpeg " +
                        Quoted(Media("pictures2.mov"))));
  for (const bool referencing : {false, true}) {
    fServices.SetReferencing(referencing);
    bool completed = false;
    // Cancels one run later each round until the import gets through. An import with three runs is
    // cancelled in rounds 1 to 3 and completes in round 4. One with twelve or more would not
    // complete within the limit and would fail the check after the loop.
    for (int run = 1; run <= 12 && !completed; ++run) {
      // Made anew each round so that its count of runs starts over.
      MIScriptedProgressPresenter presenter;
      presenter.AnswerAtRun(run);
      MIProgressBarDlgManager progress("Import", false);
      const VostErr result = Import("pictures2.mov", 0, &progress);
      completed = result.code == kVostOK;
      if (completed) break;
      EXPECT_EQ(result.code, -1) << run;
      EXPECT_EQ(fObjects.count, 0) << run;
      EXPECT_EQ(fDoc.GetDataFileRefCount(), 0) << run;
      EXPECT_TRUE(fFolder.ItemsBesideWorkingMovie().empty()) << run;
      // Cleaning up must stop at the project's own files; the source movie has to survive, also
      // when it is referenced in place.
      EXPECT_TRUE(std::filesystem::exists(Media("pictures2.mov"))) << run;
    }
    EXPECT_TRUE(completed) << referencing;
    // The second pass expects no objects, data file references or project items after a cancel, so
    // deleting these clips has to release what the finished import added.
    for (long i = 0; i < fObjects.count; ++i) delete Object(i);
    fObjects.SetSize(0);
  }
}

}  // namespace

namespace {

TEST_F(QTFileHandlerTest, AGivenFileReferenceIsImportedFromItsOwnFile) {
  bool isNew = false;
  VostDataFileRef* ref = fDoc.GetNewVideoDataFileRef(Media("both.mov").c_str(), &isNew);
  ASSERT_NE(ref, nullptr);
  // Fills the new reference's path with a movie. A plain copy throws if the target already exists,
  // so the reference must not have created its file.
  std::filesystem::copy_file(Media("both.mov"), ref->GetFilePath());
  const std::string name = std::filesystem::path(ref->GetFilePath()).filename().string();
  // This path leads nowhere on purpose: the import can succeed only by reading the reference's
  // file, which also gives the clips their name.
  const ZzString elsewhere(Media("missing.mov").c_str());
  ASSERT_EQ(fHandler.CreateWSObjsFromFile(&fDoc, &fObjects, &elsewhere, ref, TVostWSObjPos{}, nullptr).code, kVostOK);
  ASSERT_EQ(fObjects.count, 2);
  ASSERT_NE(Audio(0), nullptr);
  ASSERT_NE(Video(1), nullptr);
  EXPECT_TRUE(Video(1)->HasMedia());
  EXPECT_STREQ(Audio(0)->GetName(), name.c_str());
  // The given reference serves the picture, and no second one is made for it.
  EXPECT_EQ(fDoc.GetDataFileRefCount(), 1);
}

}  // namespace
