#include "Source/Vost/MovieHelper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "Platform/Movie/MovieTestSupport.h"
#include "Platform/Movie/QTFrameDecoder.h"
#include "Platform/Movie/QTMediaFile.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostMasterMovieParts.h"
#include "Source/Vost/TVostTLC.h"
#include "VostVideo/VostVideoTestSupport.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "support/TestFolder.h"

using namespace vost_video_test;

namespace {


class MovieTimeTest : public ::testing::Test {
protected:
  // The order of these members matters: fTLC takes the address of fDoc, fDocument takes both, and
  // fWorking takes fDocument, so each must be built after what it points to and destroyed before
  // it.
  TVostDoc fDoc{kRate};
  TVostTLC fTLC{"tlc", &fDoc};
  TestVideoDocument fDocument{&fDoc, &fTLC, "/nonexistent"};
  TVostMasterMovie fWorking{&fDocument, 0, false};
  // The time scale is 600 units a second, so one frame at 25 a second is 24 units.
  QTMovie fMovie{600};
};

TEST_F(MovieTimeTest, MovieTimeInAudioFrames) {
  fMovie.GetClock().SetValue(900);
  // 900 units / 600 = 1.5 s, and 1.5 s at 48000 audio frames a second is 72000.
  EXPECT_EQ(VostGetMovieVostTime(fMovie, kRate), 72000);
  EXPECT_DOUBLE_EQ(VostGetMovieTimeSec(fMovie), 1.5);
  // Twenty hours is 3,456,000,000 audio frames, more than a signed 32-bit value holds, so this
  // fails if the conversion narrows anywhere. The int64_t casts keep the test's own products in 64
  // bits.
  fMovie.GetClock().SetValue(int64_t{600} * 3600 * 20);
  EXPECT_EQ(VostGetMovieVostTime(fMovie, kRate), int64_t{kRate} * 3600 * 20);
}

// One position of the movie clock while the sound stands at 10 s, and whether the adjustment must
// move the clock.
struct DriftCase {
  double movieSeconds;
  bool seeks;
};

// The audio is at 10 s; at 25 frames a second one frame is 0.04 s.
const DriftCase kDrifts[] = {
    {10.0, false}, {10.0 - 0.03, false}, {10.0 + 0.03, false}, {10.0 - 0.04, false},
    {10.0 + 0.04, false}, {10.0 - 0.05, true}, {10.0 + 0.05, true}, {3.0, true},
};

// The parameter comes in through WithParamInterface because MovieTimeTest already derives from
// ::testing::Test; TestWithParam would bring in a second Test base.
class SyncTickTest : public MovieTimeTest, public ::testing::WithParamInterface<DriftCase> {};

TEST_P(SyncTickTest, SeeksOnlyPastOneFrameOfDrift) {
  const DriftCase& c = GetParam();
  // Adding 0.5 rounds to the nearest unit, so that a product just under a whole number is not cut
  // down to the unit below. 9.96 s gives 5976, exactly one frame (24 units) from 6000, and must
  // not seek; 9.95 s gives 5970, 30 units away, and must.
  fMovie.GetClock().SetValue(static_cast<int64_t>(c.movieSeconds * 600 + 0.5));
  EXPECT_EQ(VostAdjustMovieVostTime(fMovie, fWorking, 10 * kSecond, {}), c.seeks);
  if (c.seeks) {
    // After a seek the clock is at the sound's own time, 10 s * 600, and not merely within a frame
    // of it.
    EXPECT_EQ(fMovie.GetClock().GetValue(), 6000);
  }
}

// Each row runs as a test with a fresh fixture, so a clock moved by one row cannot affect the
// next.
INSTANTIATE_TEST_SUITE_P(Drifts, SyncTickTest, ::testing::ValuesIn(kDrifts));

TEST_F(MovieTimeTest, ASeekWhileStoppedShowsThePosterOnlyWhenAsked) {
  // The 100 extra audio frames are 1.25 movie units, which converted directly would give 1201. The
  // expected 1200 shows that the seek settles on a coarser step than one unit.
  VostSetMovieVostTime(fMovie, fWorking, 2 * kSecond + 100, {false, false});
  EXPECT_EQ(fMovie.GetClock().GetValue(), 1200);
  EXPECT_EQ(fMovie.GetPosterTime(), 0);
  // The poster time stays at 0 when both flags are set, although the second asks for it; it moves
  // only when the first is false and the second true, as in the next call.
  VostSetMovieVostTime(fMovie, fWorking, 3 * kSecond, {true, true});
  EXPECT_EQ(fMovie.GetPosterTime(), 0);
  VostSetMovieVostTime(fMovie, fWorking, 3 * kSecond, {false, true});
  EXPECT_EQ(fMovie.GetPosterTime(), 1800);
}

TEST(MovieHelperTest, ConversionsRoundToTheMoviesPictureSpacing) {
  TestFolder folder;
  const std::string path = folder.Path() + "/movie.mov";
  ASSERT_TRUE(WriteColourMovie(path, 10, 32, 24, 25, 1));
  std::unique_ptr<QTMovie> movie;
  ASSERT_EQ(QTMediaFile::LoadMovie(path, movie), kQTNoErr);
  const int64_t frame = movie->GetTimeScale() / 25;
  // A picture lasts 1920 audio frames at 25 a second, so the halfway point is 960: 900 past
  // picture 3 goes back to 3, and 1000 past it goes on to 4.
  EXPECT_EQ(VostTimeValueFromVostTime2(*movie, kRate, 3 * kFrame + 900), 3 * frame);
  EXPECT_EQ(VostTimeValueFromVostTime2(*movie, kRate, 3 * kFrame + 1000), 4 * frame);
  EXPECT_EQ(VostVostTimeFromTimeValue2(*movie, kRate, 4 * frame), 4 * kFrame);
  // A movie without pictures has no spacing to round to; one second simply becomes 600 units.
  QTMovie empty(600);
  EXPECT_EQ(VostTimeValueFromVostTime2(empty, kRate, kSecond), 600);
}

// The type takes part in the result as well as the sizes: the first two rows of kFits differ only
// in type, yet give widths of 720 and 600.
struct FitCase {
  int32_t type, w, h, frameW, frameH;
  VostFittedRect fit;
};

// Each fit is left, top, width, height, centred in the frame. In the second row 640 * 720 / 768 =
// 600, leaving (720 - 600) / 2 = 60 on each side. In the last row 640x160 is halved to 320x80,
// leaving (240 - 80) / 2 = 80 above and below.
const FitCase kFits[] = {
    {1, 640, 480, 720, 480, {0, 0, 720, 480}},     // 640/768x864 = 720 wide: fills the frame
    {0, 640, 480, 720, 480, {60, 0, 600, 480}},    // 600 wide: pillar-boxed
    {2, 320, 480, 320, 240, {80, 0, 160, 240}},    // tall: fills the height
    {2, 640, 160, 320, 240, {0, 80, 320, 80}},     // wide: fills the width
};

TEST(MovieHelperTest, StillPicturesFitTheFrameKeepingTheirShape) {
  for (const FitCase& c : kFits)
    EXPECT_EQ(VostFitStillPicture(c.type, c.w, c.h, c.frameW, c.frameH), c.fit)
        << "type " << c.type << " " << c.w << "x" << c.h;
}

// A progress window that counts reports and answers Cancel when told to.
class CountingPresenter : public MIProgressBarDlgPresenter {
public:
  void* KeyWindow() override { return nullptr; }
  // The object's own address serves as a non-null handle for both the window and the modal
  // session; nothing is drawn.
  void* ProgressWindow() override { return this; }
  void SetProgress(float whole) override { fReports.push_back(whole); }
  void SetTitle(const std::string&) override {}
  void SetCancelButtonEnabled(bool) override {}
  void* BeginModalSession(void*) override { return this; }
  // The answer is read from fCancel on each call, so a test can cancel before the work starts or
  // in the middle of it.
  long RunModalSession(void*) override { return fCancel ? kRunCancelled : kRunContinues; }
  void EndModalSession(void*) override {}
  void OrderOut(void*) override {}
  void MakeKeyWindow(void*) override {}
  std::vector<float> fReports;
  bool fCancel = false;
};

TEST(MovieHelperTest, TheProgressProcedureForwardsRealProgressAndTurnsCancelIntoAStop) {
  CountingPresenter presenter;
  MIProgressBarDlgPresenter* old = MIProgressBarDlgManager::SetPresenter(&presenter);
  {
    // The inner block ends the manager's life while the presenter is still installed; only then is
    // the old presenter restored.
    MIProgressBarDlgManager progress("Export", false);
    progress.DisplayDlg();
    const QTProgressProc proc = VostMovieProgressProc(&progress);
    EXPECT_EQ(proc(0.005), kQTNoErr);
    const size_t before = presenter.fReports.size();
    // Only this step, to 2%, must add a report. For the 0.5% before it the test checks the status
    // alone, so whether so small a step is shown is left open.
    EXPECT_EQ(proc(0.02), kQTNoErr);
    EXPECT_GT(presenter.fReports.size(), before);
    presenter.fCancel = true;
    // With cancel set the procedure returns a non-zero status, which is how a running export is
    // told to stop.
    EXPECT_EQ(proc(0.5), -128);
  }
  MIProgressBarDlgManager::SetPresenter(old);
}

TEST(MovieHelperTest, ACancelledConversionLeavesNoFile) {
  TestFolder folder;
  const std::string source = folder.Path() + "/movie.mov";
  ASSERT_TRUE(WriteColourMovie(source, 25, 32, 24, 25, 1));
  CountingPresenter presenter;
  presenter.fCancel = true;
  MIProgressBarDlgPresenter* old = MIProgressBarDlgManager::SetPresenter(&presenter);
  {
    MIProgressBarDlgManager progress("Export", false);
    progress.DisplayDlg();
    EXPECT_NE(VostConvertMovie(source, folder.Path() + "/out.mov", 8, &progress), kQTNoErr);
  }
  MIProgressBarDlgManager::SetPresenter(old);
  EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/out.mov"));
  // Counting the folder's entries also catches a partial file left under some other name: the
  // source must be the only one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), std::filesystem::directory_iterator()), 1);
  // The same conversion without a progress window succeeds, which shows that the refusal above
  // came from the cancel and not from the source or the type.
  EXPECT_EQ(VostConvertMovie(source, folder.Path() + "/out.mov", 8, nullptr), kQTNoErr);
  EXPECT_TRUE(std::filesystem::exists(folder.Path() + "/out.mov"));
}

}  // namespace

namespace {

// A working movie showing one colour-coded clip of 20 frames from its start.
class RenderTest : public ::testing::Test {
protected:
  // The source file has to be written first, since LoadMovie reads it and the clip refers to it
  // through fFile. Its media enters the original track before the clip that shows it is made.
  RenderTest() {
    EXPECT_TRUE(WriteColourMovie(fFolder.File("source.mov"), 20, 64, 48, 25, 1));
    fWorking = std::make_unique<TVostMasterMovie>(&fDocument, 0);
    std::unique_ptr<QTMovie> source;
    EXPECT_EQ(QTMediaFile::LoadMovie(fFile.fPath, source), kQTNoErr);
    fWorking->GetOriginalTrack()->AddFileInOriginalTrack(&fFile, *source);
    TVostWSObjPos pos{&fTLC, 0, 0, 0};
    // The clip is held by the fTLC tree and not by a smart pointer; the destructor deletes it from
    // there.
    auto* clip = new TVideoClip("clip", &fDoc, &fFile, 20 * kFrame, pos);
    clip->_SetPos(pos);
  }
  // The working movie goes first, while the tree and the document it was built on still exist. The
  // loop ends because a deleted child leaves its parent's list, so child 0 is a different object
  // each time.
  ~RenderTest() override {
    fWorking.reset();
    while (fTLC.GetChildrenCount() > 0)
      delete fTLC.GetChild(0);
  }
  // Gives one line per stream with the values parted by bars and without their names. ffprobe
  // prints fields in its own order, not the order asked for, so the codec comes before the kind. A
  // failed run returns a text that matches no expected row, so it shows up in the comparison.
  std::string Probe(const std::string& path) {
    const std::string out = fFolder.File("probe.txt");
    const std::string command = "ffprobe -v error -show_entries "
                                "stream=codec_type,codec_name,width,height,r_frame_rate,sample_fmt,sample_rate "
                                "-of compact=p=0:nk=1 '" + path + "' > '" + out + "'";
    if (std::system(command.c_str()) != 0)
      return "ffprobe failed";
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text;
  }

  // The folder comes first because fDocument and fFile take their paths from it, and it is removed
  // only after they are gone.
  TestFolder fFolder{"render"};
  TVostDoc fDoc{kRate};
  TVostTLC fTLC{"tlc", &fDoc};
  TestVideoDocument fDocument{&fDoc, &fTLC, fFolder.Path()};
  TestChunkFile fFile{&fDoc, 0, fFolder.File("source.mov")};
  std::unique_ptr<TVostMasterMovie> fWorking;
};

struct ExportCase {
  int32_t type;
  const char* probe;
};

// codec | kind | width | height | frame rate, or for sound codec | kind | sample format |
// rate. The working movie holds no sound, so only the sound-only type writes a sound stream.
const ExportCase kExports[] = {
    {0, "dvvideo|video|720|576|25/1\n"},
    {1, "dvvideo|video|720|480|30000/1001\n"},
    {2, "mjpeg|video|320|240|30/1\n"},
    {3, "mjpeg|video|160|120|24/1\n"},
    {4, "dvvideo|video|720|576|25/1\n"},
    {5, "dvvideo|video|720|480|30000/1001\n"},
    {6, "mjpeg|video|720|576|30/1\n"},
    {7, "mjpeg|video|720|480|2997/100\n"},
    {8, "mjpeg|video|320|240|30/1\n"},
    {9, "mjpeg|video|160|120|24/1\n"},
    {10, "dvvideo|video|720|576|25/1\n"},
    {11, "dvvideo|video|720|480|2997/100\n"},
    {12, "pcm_f32be|audio|flt|44100|0/0\n"},
};

TEST_F(RenderTest, TheWorkingMovieExportsInEveryWorkingCodecType) {
  for (const ExportCase& c : kExports) {
    fWorking->SetPreviewCodecType(c.type);
    VostErr err;
    VostChunkFile* ref = VostRenderMovieIntoSingleTrackMovie(err, *fWorking, &fDocument, nullptr,
                                                             {0, 10 * kFrame, false, false, false, false});
    ASSERT_NE(ref, nullptr) << "type " << c.type << " status " << err.subCode;
    // The whole output is compared, so a second stream in the file would fail the row too.
    EXPECT_EQ(Probe(ref->GetFilePath()), c.probe) << "type " << c.type;
  }
}

TEST_F(RenderTest, FrameByFrameGivesTheFramesForwardsOrBackwards) {
  for (bool backwards : {false, true}) {
    VostErr err;
    // The end is exclusive: frames 2 to 7 give six pictures. Forwards picture i is source frame 2
    // + i; backwards it is 7 - i, running from 7 down to 2. Only the forwards pass sets the fourth
    // flag.
    VostChunkFile* ref = VostRenderMovieIntoSingleTrackMovie(err, *fWorking, &fDocument, nullptr,
                                                             {2 * kFrame, 8 * kFrame, backwards, !backwards});
    ASSERT_NE(ref, nullptr) << err.subCode;
    std::unique_ptr<QTFrameDecoder> decoder;
    ASSERT_EQ(QTFrameDecoder::Open(ref->GetFilePath(), 1, decoder), kQTNoErr);
    for (int i = 0; i < 6; ++i) {
      const QTImage picture = decoder->PictureAt(i, 25);
      ASSERT_FALSE(picture.IsNull());
      const FrameColour expected = ColourOfFrame(backwards ? 7 - i : 2 + i);
      const QTPixel got = picture.At(picture.Width() / 2, picture.Height() / 2);
      EXPECT_NEAR(got.r, expected.r, 12) << (backwards ? "backwards" : "forwards") << " frame " << i;
      EXPECT_NEAR(got.g, expected.g, 12) << (backwards ? "backwards" : "forwards") << " frame " << i;
    }
  }
}

// An empty span (its end at or before its start, at 0 as anywhere) is one frame of the
// working movie, never the whole movie: for pictures, in the working codec, frame by frame
// and backwards alike. The codec for pictures writes 30 pictures a second, so the one frame
// of a 25-a-second movie lasts over two of them.
TEST_F(RenderTest, AnEmptySpanIsOneFrameWhereverItStands) {
  const struct {
    const char* what;
    VostTime start;
    VostTime end;
    bool backwards;
    bool frameByFrame;
    bool forPictures;
    // The number of pictures expected in the file. One frame of 0.04 s at 30 pictures a second is
    // 1.2 pictures, which becomes 2; the other rows give 1.
    long pictures;
  } rows[] = {
      {"at 0, for pictures", 0, 0, false, false, true, 2},
      {"at 0, in the working codec", 0, 0, false, false, false, 1},
      {"at 0, frame by frame", 0, 0, false, true, false, 1},
      {"at 0, backwards", 0, 0, true, false, false, 1},
      {"inside, for pictures", 7 * kFrame, 7 * kFrame, false, false, true, 2},
      {"its end before its start", 7 * kFrame, 3 * kFrame, false, false, true, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    VostRenderRequest request;
    request.start = row.start;
    request.end = row.end;
    request.backwards = row.backwards;
    request.frameByFrame = row.frameByFrame;
    request.workingCodec = true;
    request.forPictures = row.forPictures;
    VostErr err;
    VostChunkFile* ref = VostRenderMovieIntoSingleTrackMovie(err, *fWorking, &fDocument, nullptr, request);
    ASSERT_NE(ref, nullptr) << err.subCode;
    const std::string count = fFolder.File("count.txt");
    // Counts the packets of the first video stream, one for each picture, without decoding them.
    const std::string command = "ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets "
                                "-of csv=p=0 '" + ref->GetFilePath() + "' > '" + count + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(count);
    // If nothing can be read this stays at -1 or becomes 0, and neither matches a row.
    long frames = -1;
    in >> frames;
    EXPECT_EQ(frames, row.pictures) << "pictures in the rendered movie";
  }
}

TEST_F(RenderTest, ACancelledRenderLeavesNoFileAndNoReference) {
  CountingPresenter presenter;
  presenter.fCancel = true;
  MIProgressBarDlgPresenter* old = MIProgressBarDlgManager::SetPresenter(&presenter);
  {
    MIProgressBarDlgManager progress("Render", false);
    progress.DisplayDlg();
    VostErr err;
    EXPECT_EQ(VostRenderMovieIntoSingleTrackMovie(err, *fWorking, &fDocument, &progress,
                                                  {0, 20 * kFrame, false, true}),
              nullptr);
    EXPECT_EQ(err.code, kVostErrErrorWritingInFile);
  }
  MIProgressBarDlgManager::SetPresenter(old);
  // The null result alone would not show this: the document must not keep a reference to a file
  // that was never finished.
  EXPECT_TRUE(fDocument.fRefs.empty());
  EXPECT_FALSE(std::filesystem::exists(fFolder.File("MovieFile_0.mov")));
}

}  // namespace
