/*
 * Checks the movie helper functions against real movies that the ffmpeg command line makes once
 * per test suite in a shared temporary folder. Plain tests cover rectangle fitting, counting
 * tracks, making unique files and saving playback hints. The segment tests load the one-stream and
 * two-stream movies afresh for each test, build new tracks from them, and then identify what a
 * track shows by decoding a picture and matching its colour to a source frame. Movies built here
 * use 600 units a second, so a frame at 25 a second is 24 units long. Without a working ffmpeg the
 * fixture tests fail in SetUp.
 */
#include "Source/Vost/MovieHelper.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Movie/MovieTestSupport.h"
#include "Platform/Movie/QTFrameDecoder.h"
#include "Platform/Movie/QTMedia.h"
#include "Platform/Movie/QTMediaFile.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTMovieFile.h"
#include "Platform/Movie/QTMovieRenderer.h"
#include "Platform/Movie/QTTrack.h"
#include "Zz/ZzException.h"
#include "support/TestFolder.h"

namespace {

// True only when the shell reports exit status zero. The -y lets ffmpeg overwrite an existing
// output without stopping to ask, which would hang an unattended run.
bool RunFFmpeg(const std::string& arguments) {
  return std::system(("ffmpeg -v error -y " + arguments).c_str()) == 0;
}

// Keeps spaces and other shell characters in a path from splitting the command. The path must not
// contain a single quote itself, as that would end the quoting.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// True when `work` throws the layer's exception (which is then freed).
bool ThrowsZz(const std::function<void()>& work) {
  // The exception is thrown as a pointer, so the catch takes a pointer and owns the object from
  // there. Exceptions of other types pass through and fail the test.
  try {
    work();
  } catch (ZzException* exception) {
    delete exception;
    return true;
  }
  return false;
}

// The tolerance is per channel and inclusive, so the default accepts 10 against 12 but not against
// 13. It absorbs small coding differences; callers that check lossy or scaled pictures pass more.
bool SameColour(const QTPixel& pixel, const FrameColour& colour, int tolerance = 2) {
  return std::abs(pixel.r - colour.r) <= tolerance && std::abs(pixel.g - colour.g) <= tolerance &&
         std::abs(pixel.b - colour.b) <= tolerance;
}

// ---- fitting rectangles ----

struct TrackFitCase {
  // Rectangles are written top, left, bottom, right: {0, 0, 300, 400} is 400 wide and 300 high.
  VostRect source;
  VostRect dest;
  VostRect atTopLeft;
  VostRect centred;
};

// The smaller of the two scales wins. In the first case 576/300 is 1.92 and 1024/400 is 2.56, so
// the width becomes 400 · 1.92 = 768, and centring moves it right by (1024 − 768) / 2 = 128.
const TrackFitCase kTrackFits[] = {
    // 4:3 into a wider frame: full height, the width follows.
    {{0, 0, 300, 400}, {0, 0, 576, 1024}, {0, 0, 576, 768}, {0, 128, 576, 896}},
    // 16:9 into 5:4: full width, the height follows (1080 · 0.375 = 405).
    {{0, 0, 1080, 1920}, {0, 0, 576, 720}, {0, 0, 405, 720}, {85, 0, 490, 720}},
    // The destination's own origin counts; the source's does not.
    {{7, 9, 57, 59}, {10, 20, 110, 220}, {10, 20, 110, 120}, {10, 70, 110, 170}},
    // Equal proportions fill the destination.
    {{0, 0, 50, 100}, {0, 0, 100, 200}, {0, 0, 100, 200}, {0, 0, 100, 200}},
    // Sizes are truncated: 10/3 · 1 gives 3; the offset (10 − 3) / 2 gives 3.
    {{0, 0, 1, 3}, {0, 0, 10, 10}, {0, 0, 3, 10}, {3, 0, 6, 10}},
    // Upscaling a small picture.
    {{0, 0, 32, 32}, {0, 0, 480, 720}, {0, 0, 480, 480}, {0, 120, 480, 600}},
    // An empty source gives an empty rectangle, not a division by zero.
    {{0, 0, 0, 0}, {0, 0, 100, 100}, {0, 0, 0, 0}, {50, 50, 50, 50}},
    {{0, 0, 30, 0}, {20, 10, 120, 210}, {20, 10, 20, 10}, {70, 110, 70, 110}},
};

TEST(ScaleRectToRectTest, FitsKeepingProportionsAtTheCornerOrInTheMiddle) {
  for (const TrackFitCase& c : kTrackFits) {
    EXPECT_EQ(VostScaleRectToRect(c.source, c.dest, false), c.atTopLeft)
        << c.source.Width() << "x" << c.source.Height() << " into " << c.dest.Width() << "x" << c.dest.Height();
    EXPECT_EQ(VostScaleRectToRect(c.source, c.dest, true), c.centred)
        << c.source.Width() << "x" << c.source.Height() << " into " << c.dest.Width() << "x" << c.dest.Height();
  }
}

// ---- files ----

class MovieFilesTest : public ::testing::Test {
protected:
  // Runs once for each suite, so SegmentTest, which inherits it, gets a folder and movies of its
  // own after the previous suite's teardown. Within a suite the folder is shared, so tests must
  // choose file names that do not collide.
  static void SetUpTestSuite() {
    sFolder = new TestFolder("movie-files");
    // The trailing space matters, because codec options and the output path are appended directly
    // to this input description.
    const std::string sound = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 ";
    // Failures are collected in sMade rather than asserted here, and SetUp reports them for each
    // test. The final 2 asks for two picture streams, which the tests see as tracks 1 and 2.
    sMade = WriteColourMovie(File("one.mov"), 10, 32, 24, 25, 1) &&
            WriteColourMovie(File("two.mov"), 10, 32, 24, 25, 1, 2) &&
            RunFFmpeg(sound + "-c:a pcm_s16le " + Quoted(File("sound.mov"))) &&
            RunFFmpeg("-f lavfi -i testsrc=size=32x24:rate=25:duration=1 " + sound +
                      "-c:v mjpeg -c:a pcm_s16le " + Quoted(File("both.mov")));
    // The temporary stream is closed at the end of this statement, so the subtitle text is on disk
    // before ffmpeg reads it in the next one.
    std::ofstream(File("subs.srt")) << "1\n00:00:00,000 --> 00:00:01,000\nhello\n";
    sMade = sMade && RunFFmpeg("-i " + Quoted(File("subs.srt")) + " -c:s mov_text " + Quoted(File("text.mp4")));
  }
  static void TearDownTestSuite() {
    delete sFolder;
    sFolder = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(sMade) << "the ffmpeg command line could not make the test movies"; }
  static std::string File(const std::string& name) { return sFolder->File(name); }

  // A movie file of ours holding a copy of one.mov's picture track, after a disabled one.
  static std::string WriteOwnMovie(const std::string& name) {
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns a string.
    std::unique_ptr<QTMovie> source;
    EXPECT_EQ(QTMediaFile::LoadMovie(File("one.mov"), source), kQTNoErr);
    QTMovie movie(600);
    // The disabled copy goes in first and so becomes track 1, leaving the enabled one as track 2.
    // The hint tests rely on that order to show that a disabled track is passed over.
    QTTrack* hidden = VostInsertMovieSegmentAsNewTrackInMovie(movie, *source, 0, 0, source->GetDuration(), 32, 24);
    hidden->SetEnabled(false);
    VostInsertMovieSegmentAsNewTrackInMovie(movie, *source, 0, 0, source->GetDuration(), 32, 24);
    EXPECT_EQ(QTMovieFile::Write(movie, File(name)), kQTNoErr);
    return File(name);
  }

  static TestFolder* sFolder;
  static bool sMade;
};

TestFolder* MovieFilesTest::sFolder = nullptr;
bool MovieFilesTest::sMade = false;

TEST_F(MovieFilesTest, ClippableTracksAreCountedInRealMovies) {
  // Sound counts as clip material as well as pictures, so both.mov gives 2: one picture track and
  // one sound track.
  const struct {
    std::string path;
    long count;
  } cases[] = {
      {File("one.mov"), 1},
      {File("two.mov"), 2},
      {File("sound.mov"), 1},
      {File("both.mov"), 2},
      // Text is no clip material.
      {File("text.mp4"), 0},
      {File("subs.srt"), 0},
      {File("missing.mov"), 0},
      {sFolder->Path(), 0},
      // A FIFO is refused unopened rather than waited on.
      {File("pipe.mov"), 0},
  };
  // The pipe has to exist before the loop reaches its row. Opening a FIFO for reading normally
  // blocks until a writer appears, so a count that opened it would hang instead of failing.
  ASSERT_EQ(::mkfifo(File("pipe.mov").c_str(), 0600), 0);
  for (const auto& c : cases)
    EXPECT_EQ(VostCountClippableTracksInFile(c.path), c.count) << c.path;
}

// Cuts the prefix and the four characters of ".mov" off the file name and reads the rest as
// decimal: "take123.mov" with "take" gives 123. A name without digits there makes std::stoull
// throw.
uint64_t TickOf(const std::string& path, const std::string& prefix) {
  const std::string name = std::filesystem::path(path).filename().string();
  return std::stoull(name.substr(prefix.size(), name.size() - prefix.size() - 4));
}

TEST_F(MovieFilesTest, AUniqueFileIsNewAndNeverReplacesAnything) {
  TestFolder folder("unique");
  std::string first;
  ASSERT_EQ(VostMakeUniqueFile(first, folder.Path(), "take%lu.mov"), kQTNoErr);
  EXPECT_EQ(std::filesystem::path(first).parent_path(), folder.Path());
  EXPECT_EQ(std::filesystem::file_size(first), 0u);
  // The new file is empty, so it is given contents; otherwise a later call that emptied or
  // replaced it would go unnoticed.
  TestFolder::WriteBytes(first, {'k', 'e', 'e', 'p'});
  const uint64_t t0 = TickOf(first, "take");

  // The names of the next ticks are taken: files, and a link to a file elsewhere.
  TestFolder outside("outside");
  const std::string victim = outside.File("victim");
  TestFolder::WriteBytes(victim, {'v'});
  for (uint64_t t = t0 + 1; t <= t0 + 8; ++t)
    TestFolder::WriteBytes(folder.File("take" + std::to_string(t) + ".mov"), {'o', 'l', 'd'});
  ASSERT_EQ(::symlink(victim.c_str(), folder.File("take" + std::to_string(t0 + 9) + ".mov").c_str()), 0);
  // This link points to nothing. A check that follows links would call the name free, and a plain
  // create would then make the target outside the folder, which the last expectation of this test
  // rules out.
  ASSERT_EQ(::symlink(outside.File("none").c_str(), folder.File("take" + std::to_string(t0 + 10) + ".mov").c_str()), 0);

  std::string next;
  ASSERT_EQ(VostMakeUniqueFile(next, folder.Path(), "take%lu.mov"), kQTNoErr);
  // The ten ticks after t0 are occupied, so the first name that can be had is t0 + 11. A later one
  // is just as good, since the clock may have moved on.
  EXPECT_GT(TickOf(next, "take"), t0 + 10);
  EXPECT_EQ(std::filesystem::file_size(next), 0u);
  EXPECT_EQ(TestFolder::ReadBytes(first), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  for (uint64_t t = t0 + 1; t <= t0 + 8; ++t)
    EXPECT_EQ(TestFolder::ReadBytes(folder.File("take" + std::to_string(t) + ".mov")),
              (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(TestFolder::ReadBytes(victim), (std::vector<uint8_t>{'v'}));
  EXPECT_FALSE(std::filesystem::exists(outside.File("none")));
}

TEST_F(MovieFilesTest, AUniqueFileGivesUpWhenEveryNameStaysTaken) {
  TestFolder folder("taken");
  std::string first;
  ASSERT_EQ(VostMakeUniqueFile(first, folder.Path(), "100%%-%x"), kQTNoErr);
  // "%%" in the format stands for one percent sign, so the fixed part is the five characters
  // "100%-" and the hexadecimal tick starts at position 5.
  EXPECT_EQ(std::filesystem::path(first).filename().string().substr(0, 5), "100%-");
  const uint64_t t0 = std::stoull(std::filesystem::path(first).filename().string().substr(5), nullptr, 16);
  // Far more ticks than 26 attempts can reach, even on a loaded machine.
  for (uint64_t t = t0 + 1; t <= t0 + 400; ++t) {
    // Five fixed characters, at most 16 hexadecimal digits and the terminator make 22, which fits.
    char name[32];
    std::snprintf(name, sizeof name, "100%%-%llx", static_cast<unsigned long long>(t));
    TestFolder::WriteBytes(folder.File(name), {});
  }
  // Starts with text so that the last check shows the output is cleared on failure, not merely
  // left untouched.
  std::string path = "not emptied";
  EXPECT_EQ(VostMakeUniqueFile(path, folder.Path(), "100%%-%x"), kVostNoUniqueNameErr);
  EXPECT_TRUE(path.empty());
}

TEST_F(MovieFilesTest, AUniqueFileRefusesBadFormatsAndMissingFolders) {
  TestFolder folder("formats");
  // A format needs exactly one complete integer conversion and must name a file directly in the
  // folder. These break that in turn: no conversion, a string, two numbers, %n, a huge precision,
  // path separators, and conversions cut short.
  for (const char* format : {"plain.mov", "%s.mov", "%d-%d.mov", "%n", "%.9999999d", "../up%d", "a/b%d", "%l", "%"}) {
    std::string path;
    EXPECT_EQ(VostMakeUniqueFile(path, folder.Path(), format), kQTParamErr) << format;
  }
  std::string path;
  EXPECT_EQ(VostMakeUniqueFile(path, folder.File("missing"), "x%d"), kQTFileNotFoundErr);
  TestFolder::WriteBytes(folder.File("file"), {});
  EXPECT_EQ(VostMakeUniqueFile(path, folder.File("file"), "x%d"), kQTFileNotFoundErr);
  // The one entry is the file written just above, so none of the refused calls left anything
  // behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), std::filesystem::directory_iterator()), 1);
}

TEST_F(MovieFilesTest, PlaybackHintsSurviveSavingAndReopening) {
  const std::string path = WriteOwnMovie("hints.mov");
  const struct {
    bool highQuality, singleField;
    // The expected value combines one bit for each flag: 0x100 for high quality and 0x100000 for
    // single field, which together give 0x100100.
    uint32_t hints;
  } cases[] = {{true, true, 0x100100}, {false, true, 0x100000}, {true, false, 0x100}, {false, false, 0}};
  // All rows save to the same file, so each also checks that bits from the row before are cleared:
  // the second must lose 0x100, and the last must end at 0.
  for (const auto& c : cases) {
    ASSERT_TRUE(VostSavePlaybackHintsToMovie(path, c.highQuality, c.singleField));
    std::unique_ptr<QTMovie> reopened;
    ASSERT_EQ(QTMovieFile::Read(path, reopened), kQTNoErr);
    ASSERT_EQ(reopened->GetTrackCount(), 2u);
    // The first enabled visual track takes them; the disabled one before it does not.
    EXPECT_EQ(reopened->GetIndTrack(1)->GetMedia()->GetPlayHints(), 0u);
    EXPECT_EQ(reopened->GetIndTrack(2)->GetMedia()->GetPlayHints(), c.hints);
  }
}

TEST_F(MovieFilesTest, PlaybackHintsLeaveOtherFilesAlone) {
  // A foreign movie, a movie of ours without a picture track, a FIFO, a missing file.
  std::unique_ptr<QTMovie> sound;
  ASSERT_EQ(QTMediaFile::LoadMovie(File("sound.mov"), sound), kQTNoErr);
  // Writing the loaded sound through QTMovieFile makes it a movie of our own format, so the
  // refusal comes from the lack of a picture track and not from a foreign file.
  ASSERT_EQ(QTMovieFile::Write(*sound, File("own-sound.mov")), kQTNoErr);
  for (const std::string& path : {File("both.mov"), File("own-sound.mov")}) {
    // The bytes are compared as well as the result, because a refusal that had already rewritten
    // the file would still return false.
    const std::vector<uint8_t> before = TestFolder::ReadBytes(path);
    EXPECT_FALSE(VostSavePlaybackHintsToMovie(path, true, true)) << path;
    EXPECT_EQ(TestFolder::ReadBytes(path), before) << path;
  }
  // Has a name of its own because the suite shares one folder and mkfifo fails on a name that
  // exists.
  ASSERT_EQ(::mkfifo(File("hints-pipe.mov").c_str(), 0600), 0);
  EXPECT_FALSE(VostSavePlaybackHintsToMovie(File("hints-pipe.mov"), true, true));
  EXPECT_FALSE(VostSavePlaybackHintsToMovie(File("missing.mov"), true, true));
  EXPECT_FALSE(std::filesystem::exists(File("missing.mov")));
}

// ---- tracks and segments ----

class SegmentTest : public MovieFilesTest {
protected:
  // The base check runs first, since the movies must have been made before they can be loaded.
  // Loading them for each test lets a test change a source, such as its layer, without affecting
  // the others.
  void SetUp() override {
    MovieFilesTest::SetUp();
    ASSERT_EQ(QTMediaFile::LoadMovie(File("one.mov"), fOne), kQTNoErr);
    ASSERT_EQ(QTMediaFile::LoadMovie(File("two.mov"), fTwo), kQTNoErr);
  }
  // The source frame index a track shows at a movie time (600 a second, 24 a frame), found
  // by decoding its picture and matching its colour; -1 for no picture, -2 for no match.
  int FrameAt(const QTTrack& track, QTTimeValue time, int streamOffset = 0) {
    // The centre pixel is compared with the colours of ten frames and the first match wins. Frame
    // k of the second stream of two.mov carries colour k + 20, so callers pass 20 as the offset
    // for it.
    const QTImage picture = fRenderer.GetTrackPicture(track, time);
    if (picture.IsNull())
      return -1;
    for (int k = 0; k < 10; ++k)
      if (SameColour(picture.At(picture.Width() / 2, picture.Height() / 2), ColourOfFrame(k + streamOffset)))
        return k;
    return -2;
  }
  // Frames shown at the middle of each 1/25 s from 0 to `frames`.
  std::vector<int> Frames(const QTTrack& track, int frames, int streamOffset = 0) {
    // Sampling at the middle, such as 3 · 24 + 12 = 84 for frame 3, keeps rounding between time
    // scales from tipping a sample into the neighbouring frame.
    std::vector<int> shown;
    for (int i = 0; i < frames; ++i)
      shown.push_back(FrameAt(track, i * 24 + 12, streamOffset));
    return shown;
  }

  std::unique_ptr<QTMovie> fOne;
  std::unique_ptr<QTMovie> fTwo;
  QTMovieRenderer fRenderer;
};

// Source positions are given in the source movie's own time scale, which need not be 600. At a
// scale of 600, five frames would be 120 units.
QTTimeValue SourceFrames(const QTMovie& movie, int frames) { return QTRescale(frames, movie.GetTimeScale(), 25); }

TEST_F(SegmentTest, AMovieSegmentBecomesANewTrackOfTheGivenSize) {
  QTMovie dest(600);
  // The start in the new movie, 72, is in its own units, while the source start and length are in
  // the source's. Source frames 5 to 8 therefore appear at frames 3 to 6, with nothing before or
  // after them.
  QTTrack* track = VostInsertMovieSegmentAsNewTrackInMovie(dest, *fOne, 3 * 24, SourceFrames(*fOne, 5),
                                                           SourceFrames(*fOne, 4), 16, 12);
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(dest.GetTrackCount(), 1u);
  EXPECT_EQ(track->GetWidth(), 16);
  EXPECT_EQ(track->GetHeight(), 12);
  EXPECT_EQ(track->GetMedia()->GetType(), kQTVideoMediaType);
  EXPECT_EQ(track->GetMedia()->GetTimeScale(), 600);
  EXPECT_EQ(Frames(*track, 9), (std::vector<int>{-1, -1, -1, 5, 6, 7, 8, -1, -1}));
  // The picture comes out at the track's size, 16 by 12, although the source is 32 by 24.
  const QTImage picture = fRenderer.GetTrackPicture(*track, 4 * 24);
  EXPECT_EQ(picture.Width(), 16);
  EXPECT_EQ(picture.Height(), 12);
}

TEST_F(SegmentTest, ATrackSegmentByIndexTakesThatTracksPicturesAndLayer) {
  // A layer other than 0 is set on the source first, so that a copied layer can be told from the
  // default.
  fTwo->GetIndTrack(2)->SetLayer(7);
  QTMovie dest(600);
  QTTrack* track = VostInsertTrackSegmentAsNewTrackInMovie(dest, *fTwo, 2, 0, SourceFrames(*fTwo, 2),
                                                           SourceFrames(*fTwo, 3), 32, 24);
  EXPECT_EQ(track->GetLayer(), 7);
  EXPECT_EQ(Frames(*track, 4, 20), (std::vector<int>{2, 3, 4, -1}));
  QTTrack* first = VostInsertTrackSegmentAsNewTrackInMovie(dest, *fTwo, 1, 0, 0, SourceFrames(*fTwo, 2), 32, 24);
  EXPECT_EQ(first->GetLayer(), 0);
  EXPECT_EQ(Frames(*first, 3), (std::vector<int>{0, 1, -1}));
  // Track indices start at 1, so 0 and 3 lie just outside the two tracks of the source. The count
  // afterwards shows that a refused call adds no track.
  for (size_t index : {size_t{0}, size_t{3}})
    EXPECT_TRUE(ThrowsZz([&] { VostInsertTrackSegmentAsNewTrackInMovie(dest, *fTwo, index, 0, 0, 100, 32, 24); }))
        << index;
  EXPECT_EQ(dest.GetTrackCount(), 2u);
}

TEST_F(SegmentTest, ATrackSegmentWithinOneMovie) {
  QTMovie movie(600);
  QTTrack* whole = VostInsertMovieSegmentAsNewTrackInMovie(movie, *fOne, 0, 0, fOne->GetDuration(), 32, 24);
  whole->SetLayer(-3);
  // Source and destination are the same movie here, so all times are in its 600 scale: frames 6
  // and 7 of the whole track are shown again from frame 1. The original track must keep its ten
  // frames.
  QTTrack* part = VostInsertTrackSegmentAsNewTrackInMovie(movie, *whole, 24, 6 * 24, 2 * 24, 32, 24);
  EXPECT_EQ(part->GetLayer(), -3);
  EXPECT_EQ(Frames(*part, 4), (std::vector<int>{-1, 6, 7, -1}));
  EXPECT_EQ(Frames(*whole, 10), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // A track of another movie is refused, and nothing is added.
  QTMovie other(600);
  EXPECT_TRUE(ThrowsZz([&] { VostInsertTrackSegmentAsNewTrackInMovie(other, *whole, 0, 0, 24, 32, 24); }));
  EXPECT_EQ(other.GetTrackCount(), 0u);
  // A source without pictures has no first visual track.
  std::unique_ptr<QTMovie> sound;
  ASSERT_EQ(QTMediaFile::LoadMovie(File("sound.mov"), sound), kQTNoErr);
  EXPECT_TRUE(ThrowsZz([&] { VostInsertMovieSegmentAsNewTrackInMovie(other, *sound, 0, 0, 600, 32, 24); }));
  EXPECT_EQ(other.GetTrackCount(), 0u);
}

TEST_F(SegmentTest, CopyingATrackSegmentOverwritesThatSpanAcrossTimeScales) {
  QTMovie dest(600);
  QTTrack* track = VostInsertTrackSegmentAsNewTrackInMovie(dest, *fTwo, 1, 0, 0, fTwo->GetDuration(), 32, 24);
  const QTTimeValue before = track->GetDuration();
  // Three frames of the second stream over frames 4 to 6.
  VostCopyTrackSegment(*track, *fTwo->GetIndTrack(2), 4 * 24, SourceFrames(*fTwo, 1), SourceFrames(*fTwo, 3));
  // The copy replaces what was in the span instead of pushing it along, so the length stays the
  // same.
  EXPECT_EQ(track->GetDuration(), before);
  std::vector<int> shown;
  for (int i = 0; i < 10; ++i) {
    const QTImage picture = fRenderer.GetTrackPicture(*track, i * 24 + 12);
    const QTPixel pixel = picture.At(16, 12);
    int frame = -2;
    // FrameAt tries the colours of one stream only, while this track now mixes two. Searching 30
    // colours covers both: 0 to 9 are the first stream and 20 to 29 the second, so frames 4 to 6
    // read 21, 22 and 23.
    for (int k = 0; k < 30; ++k)
      if (SameColour(pixel, ColourOfFrame(k)))
        frame = k;
    shown.push_back(frame);
  }
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 21, 22, 23, 7, 8, 9}));
}

TEST_F(SegmentTest, APreviewMovieIsARealMovieOfTheGivenSize) {
  const std::string path = File("preview.mov");
  std::unique_ptr<QTMovie> preview = VostCreatePreviewMovie(*fTwo, path, 16, 12);
  ASSERT_NE(preview, nullptr);
  ASSERT_EQ(preview->GetTrackCount(), 1u);
  EXPECT_EQ(preview->GetIndTrack(1)->GetWidth(), 16);
  // Ten frames of 24 units each.
  EXPECT_EQ(preview->GetDuration(), 240);
  const std::string out = File("probe.txt");
  // An outside program reads the file to show that it is an ordinary movie. ffprobe prints the
  // fields in its own order, not the order asked for, which is why the codec name comes first in
  // the expected line.
  ASSERT_EQ(std::system(("ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,r_frame_rate,nb_frames "
                         "-of compact=p=0:nk=1 " + Quoted(path) + " > " + Quoted(out)).c_str()),
            0);
  std::ifstream in(out);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "mjpeg|video|16|12|25/1|10\n");
  // The first picture stream only: frames of stream 1, not of stream 2.
  std::unique_ptr<QTFrameDecoder> decoder;
  ASSERT_EQ(QTFrameDecoder::Open(path, 1, decoder), kQTNoErr);
  for (int k : {0, 4, 9}) {
    const QTImage picture = decoder->PictureAt(k, 25);
    ASSERT_FALSE(picture.IsNull());
    // Motion JPEG is lossy and the pictures were scaled down, hence the wider tolerance of 12.
    EXPECT_TRUE(SameColour(picture.At(8, 6), ColourOfFrame(k), 12)) << k;
  }
  std::unique_ptr<QTMovie> sound;
  ASSERT_EQ(QTMediaFile::LoadMovie(File("sound.mov"), sound), kQTNoErr);
  EXPECT_TRUE(ThrowsZz([&] { VostCreatePreviewMovie(*sound, File("none.mov"), 16, 12); }));
  EXPECT_FALSE(std::filesystem::exists(File("none.mov")));
}

TEST_F(SegmentTest, APictureFillsASpanOfATrack) {
  ASSERT_TRUE(WriteStillPicture(File("white.png"), 8, 8, FrameColour{255, 255, 255}));
  std::unique_ptr<QTMovie> white;
  ASSERT_EQ(QTMediaFile::LoadMovie(File("white.png"), white), kQTNoErr);
  QTMovie movie(600);
  QTTrack* track = VostInsertMovieSegmentAsNewTrackInMovie(movie, *fOne, 0, 0, fOne->GetDuration(), 32, 24);
  // Frames 2 to 4 become white; a span past the end is reached over an empty stretch.
  VostFillTrackWithPicture(*track, *white, 2 * 24, 3 * 24);
  // The track ends at 240 and this span starts at 288, so frames 10 and 11 stay without a picture
  // and the track grows to 336.
  VostFillTrackWithPicture(*track, *white, 12 * 24, 2 * 24);
  EXPECT_EQ(track->GetDuration(), 14 * 24);
  const FrameColour whiteColour{255, 255, 255};
  for (int i = 0; i < 14; ++i) {
    const QTImage picture = fRenderer.GetTrackPicture(*track, i * 24 + 12);
    const bool filled = (i >= 2 && i < 5) || i >= 12;
    if (i == 10 || i == 11) {
      EXPECT_TRUE(picture.IsNull()) << i;
      continue;
    }
    ASSERT_FALSE(picture.IsNull()) << i;
    // The square picture must cover the whole 4:3 track: fitted in proportion and centred it would
    // be 24 wide and leave columns 0 to 3 bare, which is where this point lies.
    EXPECT_TRUE(SameColour(picture.At(3, 3), filled ? whiteColour : ColourOfFrame(i), 0)) << i;
  }
}

}  // namespace
