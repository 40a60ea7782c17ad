/*
 * Exercises text clips together with the working movie that renders and shows them. Tests built on
 * the shared fixture put clips into one tree, and the movie renders each clip's text as samples
 * into the text master track's media. They then check the decoded samples, the clip's times and
 * colours, or pictures drawn from the movie. Rendering appends to the media, so several tests
 * compare sample counts before and after an edit. The archive tests write clips to disk and read
 * them back, one with patched version bytes, and the last group follows keyed titles through text
 * tracks, chunks, containers and edits.
 */
#include "Source/Vost/TVostTextClip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <utility>

#include "Platform/Movie/QTMedia.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTTextSample.h"
#include "Platform/Movie/QTTrack.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostMasterMovieParts.h"
#include "Source/Vost/TVostTLC.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzException.h"
#include "VostVideo/VostVideoTestSupport.h"
#include "support/OffscreenGuiEnvironment.h"
#include "support/TestFolder.h"

using namespace vost_video_test;

namespace {


// Runs during static initialisation, so the environment is registered before the tests start;
// googletest then owns the object and calls its set-up and tear-down.
const auto* const gGui = ::testing::AddGlobalTestEnvironment(new OffscreenGuiEnvironment);

// One run covers the whole string, and its length is counted in bytes, so it has to follow
// text.size(). Size 40 is the default; a few tests pass a smaller one so that the glyphs cover
// less of the picture.
VostStyledText Styled(const std::string& text, VostRGBAColor color, float size = 40.0f) {
  VostStyledText styled;
  styled.text = text;
  styled.runs = {VostTextRun{static_cast<int32_t>(text.size()), "Sans", size, color, VostTextAlignment::kCenter}};
  return styled;
}

// The colour set here is the background an unkeyed clip keeps. In 8 bits it is 51, 102, 153 (0.2,
// 0.4 and 0.6 times 255), the pixel value that later picture tests look for, so changing it means
// changing those expectations too.
TextParams Params(int32_t scrolling, bool keyed, VostTime duration, const VostStyledText& text) {
  TextParams p;
  p.scrolling = scrolling;
  p.keyed = keyed;
  p.color = VostObjCPtr<VostObjCColor>::Adopt(new VostObjCColor(VostRGBAColor{0.2f, 0.4f, 0.6f, 1.0f}));
  p.duration = duration;
  p.textJustify = 1;
  p.verticalTextAlignment = 1;
  p.attributedText = VostObjCPtr<VostObjCAttributedString>::Adopt(new VostObjCAttributedString(text));
  return p;
}

// A PAL document (720 x 576, 25 frames a second at 48 kHz) with its working movie.
class TextClipTest : public ::testing::Test {
protected:
  // The movie is made in the body because it takes the address of fDocument, which must already be
  // constructed along with the document and tree it refers to.
  TextClipTest() { fMovie = std::make_unique<TVostMasterMovie>(&fDocument, 0); }
  // The movie goes first, while the clips it refers to still exist. The loop then deletes child 0
  // until none is left; it ends only because deleting a child also takes it out of the tree.
  ~TextClipTest() override {
    fMovie.reset();
    while (fTLC.GetChildrenCount() > 0)
      delete fTLC.GetChild(0);
  }

  // The returned pointer is borrowed: the clip hangs in fTLC and the fixture's destructor deletes
  // it, so a test that deletes a clip itself must take it out of the hierarchy first. The start
  // time is relative to the parent, here the top of the tree.
  TVostTextClip* AddClip(TextParams params, VostTime start = 0, const char* name = "title") {
    TVostWSObjPos pos{&fTLC, 0, start, 0};
    return new TVostTextClip(name, &fDoc, pos, params);
  }

  // The text samples of the text master track's media, in media order.
  std::vector<QTTextSample> Samples() const {
    std::vector<QTTextSample> samples;
    // A run packs several samples of equal size into one block, so a sample's size is the block's
    // size divided by the count: 3 samples in 120 bytes are 40 bytes each, at offsets 0, 40 and
    // 80. The count divides, so it must not be zero.
    for (const QTSampleRun& run : fMovie->GetMasterTrackForText()->GetMedia()->GetRuns()) {
      const size_t bytes = run.data->size() / size_t(run.count);
      for (int64_t i = 0; i < run.count; ++i) {
        QTTextSample sample;
        // A failed decode is recorded but does not stop the loop, so the returned count still
        // equals the number of samples in the media.
        EXPECT_TRUE(QTTextSample::Decode(run.data->data() + bytes * size_t(i), bytes, sample));
        samples.push_back(sample);
      }
    }
    return samples;
  }

  // Declaration order matters here: the tree takes the address of fDoc, and fDocument takes both
  // addresses and the folder's path. Destruction runs the other way, so each object outlives those
  // that point to it.
  TestFolder fFolder{"text-clip"};
  TVostDoc fDoc{kRate};
  TVostTLC fTLC{"tlc", &fDoc};
  TestVideoDocument fDocument{&fDoc, &fTLC, fFolder.Path()};
  std::unique_ptr<TVostMasterMovie> fMovie;
};

// Three seconds at 25 frames make 75 frame steps, and a sample at both ends makes 76. The extra
// one stays in the media only: the track is exactly three seconds long.
TEST_F(TextClipTest, ThreeSecondsAtTwentyFiveFramesRenderSeventySixOneFrameSamples) {
  TVostTextClip* clip = AddClip(Params(0, false, 3 * kSecond, Styled("Title", {0, 0, 0, 1})));
  const std::vector<QTTextSample> samples = Samples();
  EXPECT_EQ(samples.size(), 76u);
  QTTrack* track = fMovie->GetMasterTrackForText();
  EXPECT_FALSE(track->IsEnabled());
  for (const QTSampleRun& run : track->GetMedia()->GetRuns())
    EXPECT_EQ(run.sampleDuration, fMovie->GetFrameDuration());
  // Only the first three seconds reach the track, at the track time of their media time.
  EXPECT_EQ(clip->GetMediaStartTime(), 0);
  EXPECT_EQ(track->GetDuration(), 3 * fMovie->GetTimeScale());
  EXPECT_EQ(clip->GetDuration(), 3 * kSecond);
  EXPECT_EQ(clip->GetAbsoluteEndxTimeOfVideoClip(false), 3 * kSecond);
}

// Setting new specs appends to the media and leaves the old samples in place: 26 for the first
// second, then 51 for two seconds. The clip finds its current text through its media start, which
// moves past the 26 old frames.
TEST_F(TextClipTest, RenderingAgainAddsSamplesAndPointsAtTheNewOnes) {
  TVostTextClip* clip = AddClip(Params(0, false, 1 * kSecond, Styled("Title", {0, 0, 0, 1})));
  EXPECT_EQ(Samples().size(), 26u);
  clip->SetTextSpecs(Params(0, false, 2 * kSecond, Styled("Other", {0, 0, 0, 1})));
  EXPECT_EQ(Samples().size(), 26u + 51u);
  EXPECT_EQ(clip->GetMediaStartTime(), 26 * fMovie->GetFrameDuration());
}

TEST_F(TextClipTest, KeyedTextGetsABackgroundOneHundredthOfRedAway) {
  struct Case {
    VostRGBAColor text;
    VostRGBAColor background;
  };
  const Case cases[] = {
      {{1, 0, 0, 1}, {0.99f, 0, 0, 1}},
      {{0, 0, 0, 1}, {0.01f, 0, 0, 1}},
      {{0.995f, 0.5f, 0.25f, 0.5f}, {0.985f, 0.5f, 0.25f, 0.5f}},
  };
  for (const Case& c : cases) {
    TVostTextClip* clip = AddClip(Params(0, true, kSecond, Styled("Keyed", c.text)));
    ASSERT_NE(clip->GetBackgroundColor(), nullptr);
    const VostRGBAColor& got = *clip->GetBackgroundColor();
    EXPECT_NEAR(got.red, c.background.red, 1e-6);
    EXPECT_EQ(got.green, c.background.green);
    EXPECT_EQ(got.blue, c.background.blue);
    // Each pass adds another clip whose samples land at the end of the media, so the last sample
    // belongs to the clip just made.
    EXPECT_EQ(got.alpha, c.background.alpha);
    // The keyed flag reaches every sample.
    EXPECT_TRUE(Samples().back().displayFlags & kQTTextKeyed);
  }
}

TEST_F(TextClipTest, AnUnkeyedTextKeepsItsBackgroundColour) {
  TVostTextClip* clip = AddClip(Params(0, false, kSecond, Styled("Plain", {1, 0, 0, 1})));
  EXPECT_EQ(*clip->GetBackgroundColor(), (VostRGBAColor{0.2f, 0.4f, 0.6f, 1.0f}));
  const QTTextSample sample = Samples().front();
  EXPECT_EQ(sample.background, (QTPixel{51, 102, 153, 255}));
  EXPECT_EQ(sample.displayFlags, kQTTextShrinkToFit);
}

// Names hold at most 60 bytes: 60 characters pass unchanged, while 70 are cut to 57 plus three
// dots. Leading empty lines are skipped, and text made only of line breaks gives an empty name. In
// the last case a cut at 57 would fall between the two bytes of one character, so it moves back to
// 56.
TEST(TextClipNameTest, TheFirstLineNamesTheClipCutWithAnEllipsis) {
  const std::string seventy(70, 'a');
  struct Case {
    std::string text, name;
  };
  const Case cases[] = {
      {seventy, std::string(57, 'a') + "..."},
      {std::string(60, 'b'), std::string(60, 'b')},
      {"\n\nSecond line first\nthird", "Second line first"},
      {"\n\n\n", ""},
      {"", ""},
      // A cut never splits a character: the two-byte one at 56-57 goes whole.
      {std::string(56, 'c') + "\xC3\xA9" + std::string(10, 'c'), std::string(56, 'c') + "..."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TVostTextClip::NameFromText(c.text), c.name) << c.text;
}

// An empty name passed to the constructor asks for one derived from the text, with the same line
// skipping and cutting as NameFromText. Text without a visible line leaves the name empty.
TEST_F(TextClipTest, AClipWithoutANameTakesItFromItsText) {
  const std::string line(70, 'x');
  TVostTextClip* clip = AddClip(Params(0, false, kSecond, Styled("\n\n" + line + "\nmore", {0, 0, 0, 1})), 0, "");
  EXPECT_EQ(std::string(clip->GetName()), std::string(57, 'x') + "...");
  TVostTextClip* blank = AddClip(Params(0, false, kSecond, Styled("\n\n", {0, 0, 0, 1})), 0, "");
  EXPECT_EQ(std::string(blank->GetName()), "");
}

// Each scrolling mode crosses the picture from one side to the other by equal steps.
TEST_F(TextClipTest, AScrollingTitleMovesByItsStepEachFrame) {
  struct Case {
    int32_t mode;
    bool vertical;
    int direction;  // +1 the box moves down or right
  };
  const Case cases[] = {{1, true, +1}, {2, true, -1}, {3, false, +1}, {4, false, -1}};
  const int32_t W = fMovie->GetWidth();
  const int32_t H = fMovie->GetHeight();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const size_t before = Samples().size();
    AddClip(Params(c.mode, false, kSecond, Styled("Scrolling", {0, 0, 0, 1})));
    const std::vector<QTTextSample> all = Samples();
    // The media already holds the samples of the earlier modes, so only those added after the
    // count was taken belong to this clip.
    const std::vector<QTTextSample> samples(all.begin() + long(before), all.end());
    ASSERT_EQ(samples.size(), 26u);
    const QTTextBox& first = samples.front().box;
    const int extent = c.vertical ? first.bottom - first.top : first.right - first.left;
    ASSERT_GT(extent, 0);
    // The box has to cross the picture and its own length to go from just outside one edge to just
    // outside the other. A box 100 high in a 576 high picture travels 676, and 26 samples have 25
    // gaps, so the step is 27.04.
    const int span = (c.vertical ? H : W) + extent;
    const double step = double(span) / 25.0;
    const auto at = [&](const QTTextSample& s) { return c.vertical ? s.box.top : s.box.left; };
    // Enters just outside one edge and leaves just outside the other.
    const int enter = c.direction > 0 ? -extent : (c.vertical ? H : W);
    const int leave = c.direction > 0 ? (c.vertical ? H : W) : -extent;
    EXPECT_NEAR(at(samples.front()), enter, 1);
    EXPECT_NEAR(at(samples.back()), leave, 1);
    for (size_t k = 1; k < samples.size(); ++k) {
      // Multiplying by the direction makes the movement positive in all four modes. Box edges are
      // whole pixels, so a step of 27.04 shows up as 27 or 28 and the test accepts the floor and
      // the ceiling.
      const int moved = (at(samples[k]) - at(samples[k - 1])) * c.direction;
      EXPECT_GE(moved, int(std::floor(step)));
      EXPECT_LE(moved, int(std::ceil(step)));
    }
    if (!c.vertical) {
      EXPECT_FALSE(samples.front().wrap);
      EXPECT_EQ(samples.front().justification, -2);
    }
  }
}

// Checks the drawn pixels as well as the stored boxes: two neighbouring samples are rendered, and
// the first row with red text must shift by the same amount as the box top. The title moves up, so
// the later row is the smaller one.
TEST_F(TextClipTest, AScrollingTitlesPicturesMoveByTheStep) {
  AddClip(Params(2, false, kSecond, Styled("Up", {1, 0, 0, 1}, 48)));
  const std::vector<QTTextSample> samples = Samples();
  const int32_t W = fMovie->GetWidth();
  const int32_t H = fMovie->GetHeight();
  // Scans from the top and returns the first row holding a clearly red pixel, or -1 when there is
  // none. The callers rule out -1 before subtracting, since two misses would otherwise compare as
  // no movement.
  const auto firstRedRow = [&](const QTTextSample& sample) {
    const QTImage image = QTTextRenderer::Render(sample, W, H);
    for (int y = 0; y < image.Height(); ++y)
      for (int x = 0; x < image.Width(); ++x)
        if (image.At(x, y).r > 150 && image.At(x, y).g < 100)
          return y;
    return -1;
  };
  const int a = firstRedRow(samples[10]);
  const int b = firstRedRow(samples[11]);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(a - b, samples[10].box.top - samples[11].box.top);
}

// The clip spans 1 s to 3 s and both ends count as inside; one time unit before the start does
// not, nor does the undefined time.
TEST_F(TextClipTest, TheClipShowsItsTextUpToAndIncludingItsEnd) {
  TVostTextClip* clip = AddClip(Params(0, false, 2 * kSecond, Styled("T", {0, 0, 0, 1})), kSecond);
  EXPECT_TRUE(clip->ContainsVideoAtTime(3 * kSecond));
  EXPECT_TRUE(clip->ContainsVideoAtTime(kSecond));
  EXPECT_FALSE(clip->ContainsVideoAtTime(kSecond - 1));
  EXPECT_FALSE(clip->ContainsVideoAtTime(kVostUndefinedTime));
  EXPECT_TRUE(clip->IsVideoObject());
  EXPECT_TRUE(clip->ContainsVideoDuring(0, 2 * kSecond, false, false));
}

// On the NTSC grid (1601.6 samples a frame) the frames are not evenly spaced, so a title
// trimmed to 88 frames and moved from frame to frame ends off the grid; its end goes to
// the nearest frame and it keeps its shown length to within that rounding, trim and all.
TEST_F(TextClipTest, ATrimmedTitleMovedOnAnUnevenFrameGridKeepsItsShownLength) {
  fDoc.SetVideoFrameTiming(30000, 1001);
  // At 48 kHz a frame lasts 48000 * 1001 / 30000 = 1601.6 units, so grid times are rounded: frame
  // 30 is exactly 48048, while frame 31 is 49649.6 and becomes 49650. Neighbouring frames are
  // therefore 1601 or 1602 units apart.
  const auto frameAt = [](long k) { return static_cast<VostTime>(std::llround(k * 1601.6)); };
  TVostTextClip* clip = AddClip(Params(0, false, frameAt(100), Styled("T", {0, 0, 0, 1})), frameAt(30));
  // The end trim is 19219 units, which leaves 160160 - 19219 = 140941 shown, against an exact 88
  // frames of 140940.8. The tolerance of 2 units covers such roundings at both ends.
  clip->SetEndTrim(frameAt(12));
  const VostTime shown = clip->GetDuration();
  ASSERT_NEAR(static_cast<double>(shown), 88 * 1601.6, 2.0);
  for (long k : {31L, 32L, 33L, 34L, 35L}) {
    clip->SetPos({&fTLC, 0, frameAt(k), 0});
    SCOPED_TRACE(k);
    EXPECT_EQ(clip->GetAbsoluteStartTimeOfVideoClip(true), frameAt(k));
    EXPECT_GT(clip->GetEndTrim(), 0);
    EXPECT_NEAR(static_cast<double>(clip->GetDuration()), static_cast<double>(shown), 2.0);
    // The rounding call changes its argument in place, so the end is saved first; if the two still
    // agree, the end was already on a frame.
    VostTime end = clip->GetAbsoluteStartTime() + clip->GetDuration();
    const VostTime onGrid = end;
    fDoc.RoundVostTimeToNearestVideoFrame(end);
    EXPECT_EQ(onGrid, end);
  }
}

// With the last argument false a keyed clip does not count as video even inside its span; with
// true it does. Callers that want keyed titles have to ask for them.
TEST_F(TextClipTest, AKeyedTextIsNoVideoObject) {
  TVostTextClip* clip = AddClip(Params(0, true, 2 * kSecond, Styled("K", {1, 1, 1, 1})));
  EXPECT_FALSE(clip->IsVideoObject());
  EXPECT_FALSE(clip->ContainsVideoDuring(0, 2 * kSecond, false, false));
  EXPECT_TRUE(clip->ContainsVideoDuring(0, 2 * kSecond, false, true));
}

// The clip spans 2 s to 6 s and the cut 1 s to 3 s. One second of the clip is lost, and the rest
// moves up to the start of the cut, giving 1 s to 4 s. The result is false while something is left
// and true when the cut covers the whole clip, as the last call does.
TEST_F(TextClipTest, DeletingTheStartShortensAndMovesTheClip) {
  TVostTextClip* clip = AddClip(Params(0, false, 4 * kSecond, Styled("T", {0, 0, 0, 1})), 2 * kSecond);
  EXPECT_FALSE(clip->DeleteSlice(kSecond, 3 * kSecond, nullptr));
  EXPECT_EQ(clip->GetDuration(), 3 * kSecond);
  EXPECT_EQ(clip->GetAbsoluteStartTimeOfVideoClip(true), kSecond);
  EXPECT_TRUE(clip->HasBeenEdited());
  EXPECT_TRUE(clip->DeleteSlice(0, 10 * kSecond, nullptr));
}

// A cut from 3 s to 4 s lies wholly inside the clip, so one second goes and the start stays at 2
// s.
TEST_F(TextClipTest, DeletingInsideTheClipShortensIt) {
  TVostTextClip* clip = AddClip(Params(0, false, 4 * kSecond, Styled("T", {0, 0, 0, 1})), 2 * kSecond);
  EXPECT_FALSE(clip->DeleteSlice(3 * kSecond, 4 * kSecond, nullptr));
  EXPECT_EQ(clip->GetDuration(), 3 * kSecond);
  EXPECT_EQ(clip->GetAbsoluteStartTimeOfVideoClip(true), 2 * kSecond);
}

TEST_F(TextClipTest, ASliceCopyKeepsTheTextAndTakesTheSlicesDuration) {
  TVostTextClip* clip = AddClip(Params(2, false, 4 * kSecond, Styled("Copy me", {0, 1, 0, 1})), 2 * kSecond);
  // A copy made without a parent belongs to the caller, hence the unique_ptr. The slice from 3 s
  // to 5 s lies inside the clip's 2 s to 6 s, so the copy lasts 2 s; it keeps the clip's own name
  // and not the one passed in.
  std::unique_ptr<TVostWSObj> copy(clip->GetSliceCopy(3 * kSecond, 5 * kSecond, "ignored", nullptr));
  auto* text = dynamic_cast<TVostTextClip*>(copy.get());
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->GetName(), "title");
  EXPECT_EQ(text->GetDuration(), 2 * kSecond);
  VostStyledText styled;
  ASSERT_TRUE(text->GetStyledText(styled));
  EXPECT_EQ(styled, Styled("Copy me", {0, 1, 0, 1}));
  EXPECT_EQ(clip->GetSliceCopy(7 * kSecond, 8 * kSecond, "", nullptr), nullptr);
  // A slice that only touches the clip's start or end holds none of it: no zero-length copy.
  for (const auto& [from, to] : {std::pair{6 * kSecond, 8 * kSecond}, std::pair{0 * kSecond, 2 * kSecond}}) {
    std::unique_ptr<TVostWSObj> touching(clip->GetSliceCopy(from, to, "", nullptr));
    EXPECT_EQ(touching, nullptr) << from << " to " << to;
  }

  // A copy out of the tree (a clipboard's) is copied in turn, whole or in part.
  ASSERT_EQ(copy->GetParent(), nullptr);
  std::unique_ptr<TVostWSObj> again(copy->GetCopy("again", nullptr));
  ASSERT_NE(dynamic_cast<TVostTextClip*>(again.get()), nullptr);
  EXPECT_EQ(again->GetDuration(), 2 * kSecond);
  // The copy can still be sliced by the times it was taken at: 3 s to 4 s holds one second of it,
  // while 7 s to 8 s holds nothing and gives null.
  std::unique_ptr<TVostWSObj> partOfCopy(copy->GetSliceCopy(3 * kSecond, 4 * kSecond, "", nullptr));
  ASSERT_NE(partOfCopy, nullptr);
  EXPECT_EQ(partOfCopy->GetDuration(), kSecond);
  EXPECT_EQ(copy->GetSliceCopy(7 * kSecond, 8 * kSecond, "", nullptr), nullptr);
}

TEST_F(TextClipTest, AMementoPutsTheTextBackWithoutRenderingAgain) {
  TVostTextClip* clip = AddClip(Params(0, false, kSecond, Styled("Before", {0, 0, 1, 1})));
  std::unique_ptr<TVostWSObjMemento> memento(clip->GetMemento());
  const int64_t mediaStart = clip->GetMediaStartTime();
  clip->SetTextSpecs(Params(3, true, 2 * kSecond, Styled("After", {1, 0, 0, 1})));
  // Counted after the second text was rendered, so an unchanged count after SetMemento shows that
  // the restore made no samples. It can do without because the first text's samples are still in
  // the media and the memento brings back the media start that points at them.
  const size_t samples = Samples().size();
  clip->SetMemento(memento.get());
  EXPECT_EQ(Samples().size(), samples);
  EXPECT_EQ(clip->GetMediaStartTime(), mediaStart);
  EXPECT_FALSE(clip->IsKeyed());
  EXPECT_EQ(clip->GetDuration(), kSecond);
  VostStyledText styled;
  ASSERT_TRUE(clip->GetStyledText(styled));
  EXPECT_EQ(styled.text, "Before");
}

// Text size in RTF is in half points, so \fs40 is 20 points, and \cf1 picks the red entry of the
// colour table. The single space after \b0 only ends the control word; the second one is text,
// which is why the middle run starts with a space. \par becomes the line break that ends the name.
TEST_F(TextClipTest, TextGivenAsRTFOnlyIsShownColouredAndNamedFromIt) {
  const std::string rtf =
      "{\\rtf1\\ansi{\\fonttbl\\f0 Serif;}{\\colortbl;\\red255\\green0\\blue0;}"
      "\\f0\\fs40\\cf1 \\b Big\\b0  news\\par second \\i line}";
  TextParams p = Params(0, true, kSecond, VostStyledText{});
  p.attributedText.reset();
  p.rtfData = VostObjCPtr<VostObjCData>::Adopt(new VostObjCData(std::vector<uint8_t>(rtf.begin(), rtf.end())));
  TVostTextClip* clip = AddClip(p, 0, "");
  VostStyledText styled;
  ASSERT_TRUE(clip->GetStyledText(styled));
  EXPECT_EQ(styled.text, "Big news\nsecond line");
  EXPECT_STREQ(clip->GetName(), "Big news");
  // The clip is keyed, so its background depends on the text colour; 0.99 shows that the red was
  // taken from the RTF, since no attributed text was given.
  EXPECT_NEAR(clip->GetBackgroundColor()->red, 0.99f, 1e-6);

  // Looks at the last sample in the media, so it can be called again after a new rendering and
  // then checks the new samples.
  const auto expectRendered = [&] {
    const std::vector<QTTextRun> runs = Samples().back().runs;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0], (QTTextRun{"Big", "Serif", 20, QTPixel{255, 0, 0, 255}, true, false}));
    EXPECT_EQ(runs[1], (QTTextRun{" news\nsecond ", "Serif", 20, QTPixel{255, 0, 0, 255}, false, false}));
    EXPECT_EQ(runs[2], (QTTextRun{"line", "Serif", 20, QTPixel{255, 0, 0, 255}, false, true}));
  };
  expectRendered();
  // A clip that holds only the RTF, as an archive may, draws it again when stretched.
  auto memento = std::make_unique<TVostTextClipMemento>();
  clip->_FillMemento(memento.get());
  memento->fParams.attributedText.reset();
  clip->SetMemento(memento.get());
  ASSERT_FALSE(clip->GetTextSpecs().attributedText);
  clip->TimeStretch(0, kSecond, 2 * kSecond);
  EXPECT_EQ(clip->GetDuration(), 2 * kSecond);
  expectRendered();
}

// A stretched range takes its new length and what followed it keeps its own after it, the
// clip being rendered again over its whole new length; a range that asks nothing changes
// nothing. The clip spans 1 s to 11 s.
TEST_F(TextClipTest, StretchingARangeGivesItTheNewLengthAndKeepsWhatFollows) {
  struct Case {
    const char* what;
    VostTime from, to, newEnd;
    VostTime duration;
  };
  // A slice is first limited to the part inside the clip. From 3 s to 5 s with a new end at 7 s, 2
  // s become 4 s and the clip lasts 12 s; from 9 s to 13 s only 9 s to 11 s counts, and it grows
  // to 4 s. Undefined times mean the whole clip, so a new end at 4 s leaves 1 s to 4 s. The last
  // three rows keep the 10 s.
  const Case cases[] = {
      {"a slice inside, longer", 3 * kSecond, 5 * kSecond, 7 * kSecond, 12 * kSecond},
      {"a slice inside, shorter", 3 * kSecond, 5 * kSecond, 4 * kSecond, 9 * kSecond},
      {"the whole clip", kVostUndefinedTime, kVostUndefinedTime, 4 * kSecond, 3 * kSecond},
      {"a slice over the end", 9 * kSecond, 13 * kSecond, 13 * kSecond, 12 * kSecond},
      {"a slice from before the start", 0, 3 * kSecond, 5 * kSecond, 12 * kSecond},
      {"a new end at the slice's start", 3 * kSecond, 5 * kSecond, 3 * kSecond, 10 * kSecond},
      {"a new end before the slice", 3 * kSecond, 5 * kSecond, 2 * kSecond, 10 * kSecond},
      {"a slice after the clip", 12 * kSecond, 13 * kSecond, 14 * kSecond, 10 * kSecond},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TVostTextClip* clip = AddClip(Params(0, false, 10 * kSecond, Styled("Title", {0, 0, 0, 1})), kSecond);
    const size_t samples = Samples().size();
    clip->TimeStretch(c.from, c.to, c.newEnd);
    EXPECT_EQ(clip->GetAbsoluteStartTime(), kSecond);
    EXPECT_EQ(clip->GetDuration(), c.duration);
    EXPECT_EQ(clip->GetAbsoluteEndxTimeOfVideoClip(true), kSecond + c.duration);
    // The qualified call reads the base class's duration, which must agree with the clip's own.
    EXPECT_EQ(clip->TVostWSObj::GetDuration(), c.duration);
    // One sample a frame, both ends included, when rendered again.
    const size_t rendered = c.duration == 10 * kSecond ? 0 : size_t(c.duration / (kSecond / 25)) + 1;
    EXPECT_EQ(Samples().size(), samples + rendered);
    // The clip leaves the tree before it is deleted, so the next case starts without it. Its
    // samples may stay in the media, which is why each pass takes its own count after adding its
    // clip.
    clip->SetOuttaHierarchy();
    delete clip;
  }
}

TEST(TextClipArchiveTest, ADocumentWithTextClipsReopensWithTheSameTextStylesAndColours) {
  TestFolder folder;
  const std::string path = folder.Path() + "/text.arch";
  VostStyledText styled;
  styled.text = "Red and blue";
  // The run lengths 8 and 4 split the 12 bytes into "Red and " and "blue". Each run differs in
  // font, size, colour and alignment, so a field lost or swapped between runs shows up in the
  // comparison.
  styled.runs = {VostTextRun{8, "Sans", 30, {1, 0, 0, 1}, VostTextAlignment::kCenter},
                 VostTextRun{4, "Serif", 18.5f, {0, 0, 1, 0.5f}, VostTextAlignment::kRight}};
  TextParams written = Params(2, false, 3 * kSecond, styled);
  written.textJustify = -1;
  written.verticalTextAlignment = 2;
  written.text = VostObjCPtr<VostObjCString>::Adopt(new VostObjCString("Red and blue"));
  written.rtfData = VostObjCPtr<VostObjCData>::Adopt(new VostObjCData({'{', '\\', 'r', 't', 'f', '1', '}'}));
  {
    // The writing tree lives in its own block and is gone before the reader starts, so what is
    // checked afterwards comes from the file.
    TVostTLC tlc("tlc", nullptr);
    TVostWSObjPos pos{&tlc, 0, 2 * kSecond, 0};
    new TVostTextClip("styled", nullptr, pos, written);
    TVostWSObjPos second{&tlc, 0, 0, 1};
    new TVostTextClip(std::string("plain"), "", nullptr, second);
    ASSERT_EQ(VideoTestArchiveHandler().WriteArchiveWithCPPHead(path.c_str(), &tlc), kVostArchiveWriteOK);
  }
  VideoTestArchiveHandler reader;
  std::unique_ptr<TVostTLC> tlc = reader.ReadArchiveWithCPPHeadOf<TVostTLC>(path.c_str());
  ASSERT_NE(tlc, nullptr) << reader.GetFailureReason();
  ASSERT_EQ(tlc->GetChildrenCount(), 2);
  auto* clip = dynamic_cast<TVostTextClip*>(tlc->GetChild(0));
  ASSERT_NE(clip, nullptr);
  const TextParams read = clip->GetTextSpecs();
  EXPECT_EQ(read.scrolling, 2);
  EXPECT_FALSE(read.keyed);
  EXPECT_EQ(read.duration, 3 * kSecond);
  EXPECT_EQ(read.textJustify, -1);
  EXPECT_EQ(read.verticalTextAlignment, 2);
  ASSERT_TRUE(read.color && read.attributedText && read.text && read.rtfData);
  EXPECT_EQ(read.color->color(), (VostRGBAColor{0.2f, 0.4f, 0.6f, 1.0f}));
  EXPECT_EQ(read.attributedText->styledText(), styled);
  EXPECT_EQ(read.text->text(), "Red and blue");
  EXPECT_EQ(read.rtfData->bytes(), written.rtfData->bytes());
  EXPECT_STREQ(clip->GetName(), "styled");
  // The second clip was made from a name and an empty text. It reads back as keyed, with the 0.01
  // red background that black text would give, and with no attributed text at all.
  auto* plain = dynamic_cast<TVostTextClip*>(tlc->GetChild(1));
  ASSERT_NE(plain, nullptr);
  EXPECT_STREQ(plain->GetName(), "plain");
  EXPECT_TRUE(plain->IsKeyed());
  EXPECT_EQ(*plain->GetBackgroundColor(), (VostRGBAColor{0.01f, 0, 0, 1}));
  EXPECT_EQ(plain->GetTextSpecs().attributedText.get(), nullptr);
}

}  // namespace

namespace {

// Older archives: the vertical alignment came with 0x10027, the media start with 0x1002F.
TEST(TextClipArchiveTest, OlderArchivesReadWhatTheirVersionHeld) {
  // A document whose own record is empty, so that only the clip's fields depend on the version.
  TestFolder folder("text-clip-versions");
  TestArchiveDoc doc;
  TVostTLC tlc("tlc", &doc);
  TestVideoDocument document(&doc, &tlc, folder.Path());
  TVostMasterMovie movie(&document, 0);
  TVostWSObjPos nowhere{};
  TextParams first = Params(0, false, kSecond, Styled("First", {0, 0, 0, 1}));
  // Its only purpose is to fill the start of the media, so that the second clip starts at a later
  // position. A media start of 0 could not be told from the 0 expected when the field is absent.
  TVostTextClip earlier("first", &doc, nowhere, first);
  TextParams params = Params(0, false, kSecond, Styled("Second", {0, 0, 0, 1}));
  params.verticalTextAlignment = 2;
  TVostTextClip clip("second", &doc, nowhere, params);
  ASSERT_GT(clip.GetMediaStartTime(), 0);
  clip.SetMasterMovie(nullptr);
  const std::string path = folder.Path() + "/old.arch";
  ASSERT_EQ(VideoTestArchiveHandler().WriteArchiveWithCPPHead(path.c_str(), &clip), kVostArchiveWriteOK);
  std::vector<char> bytes;
  {
    // The block closes the input stream before the same path is opened again for writing.
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  struct Case {
    uint32_t version;
    int16_t alignment;
    int64_t mediaStart;
  };
  // The media start is the last tagged SInt32 of the body; an older writer had none.
  const auto start = static_cast<uint32_t>(clip.GetMediaStartTime());
  const char item[8] = {0, 0, 0x07, char(0xB5), char(start >> 24), char(start >> 16), char(start >> 8), char(start)};
  // Looks for the eight bytes from the end, since the same pattern could also occur earlier in the
  // body. The value is big-endian, as in the archive, and is preceded by its four tag bytes.
  const auto found = std::find_end(bytes.begin(), bytes.end(), item, item + 8);
  ASSERT_NE(found, bytes.end());
  std::vector<char> older(bytes.begin(), found);
  older.insert(older.end(), found + 8, bytes.end());
  // The newer version must come first: the second pass replaces bytes with the shortened copy,
  // which no longer holds the media start. The header is patched after that swap, so both passes
  // get their own version number.
  for (const Case& c : {Case{0x1002F, 2, clip.GetMediaStartTime()}, Case{0x1002E, 2, 0}}) {
    SCOPED_TRACE(c.version);
    if (c.version == 0x1002E)
      bytes = older;
    // The writer's version is the last value of the 32-byte header, big-endian.
    for (int i = 0; i < 4; ++i)
      bytes[28 + i] = static_cast<char>(c.version >> (24 - 8 * i));
    {
      // Leaving the block flushes and closes the file, so the reader sees all the patched bytes.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    VideoTestArchiveHandler reader;
    std::unique_ptr<TVostTextClip> read = reader.ReadArchiveWithCPPHeadOf<TVostTextClip>(path.c_str());
    ASSERT_NE(read, nullptr) << reader.GetFailureReason();
    EXPECT_EQ(read->GetTextSpecs().verticalTextAlignment, c.alignment);
    EXPECT_EQ(read->GetMediaStartTime(), c.mediaStart);
    VostStyledText styled;
    ASSERT_TRUE(read->GetStyledText(styled));
    EXPECT_EQ(styled.text, "Second");
  }
}

}  // namespace

namespace {

// The title spans 1 s to 3 s, so 1.5 s is inside and 0.5 s outside. Pixel 2, 2 lies in the corner,
// away from the centred text, and so shows the title's background alone.
TEST_F(TextClipTest, TheWorkingMovieShowsATitleOverItsSpan) {
  AddClip(Params(0, false, 2 * kSecond, Styled("Shown", {1, 1, 1, 1})), kSecond);
  const QTImage inside = fMovie->GetMoviePicture(kSecond + kSecond / 2);
  ASSERT_FALSE(inside.IsNull());
  EXPECT_EQ(inside.At(2, 2), (QTPixel{51, 102, 153, 255}));
  const QTImage before = fMovie->GetMoviePicture(kSecond / 2);
  ASSERT_FALSE(before.IsNull());
  EXPECT_NE(before.At(2, 2), (QTPixel{51, 102, 153, 255}));
}

}  // namespace

namespace {

// A progress window that counts reports and answers Cancel when told to.
class CancellingPresenter : public MIProgressBarDlgPresenter {
public:
  void* KeyWindow() override { return nullptr; }
  void* ProgressWindow() override { return this; }
  void SetProgress(float whole) override { fReports.push_back(whole); }
  void SetTitle(const std::string& title) override { fTitle = title; }
  void SetCancelButtonEnabled(bool) override {}
  void* BeginModalSession(void*) override { return this; }
  // Cancels once more than three reports have come in, so rendering has begun and made some
  // samples by the time it is stopped.
  long RunModalSession(void*) override { return fReports.size() > 3 ? kRunCancelled : kRunContinues; }
  void EndModalSession(void*) override {}
  void OrderOut(void*) override {}
  void MakeKeyWindow(void*) override {}
  std::vector<float> fReports;
  std::string fTitle;
};

TEST_F(TextClipTest, CancellingALongScrollingTitleStopsItsRendering) {
  CancellingPresenter presenter;
  // SetPresenter hands back the presenter it replaces. That one has to be put back before the test
  // returns, because the manager would otherwise keep the address of a local object.
  MIProgressBarDlgPresenter* old = MIProgressBarDlgManager::SetPresenter(&presenter);
  bool cancelled = false;
  try {
    AddClip(Params(2, false, 10 * kSecond, Styled("Long", {0, 0, 0, 1})));
  } catch (ZzExceptionCancel* exception) {
    // The exception is thrown as a pointer, so whoever catches it has to delete it.
    delete exception;
    cancelled = true;
  }
  MIProgressBarDlgManager::SetPresenter(old);
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(presenter.fTitle, "Creating Text Clip...");
  EXPECT_FALSE(presenter.fReports.empty());
  // The samples made before the cancel stay in the media; none reached the track.
  EXPECT_GT(Samples().size(), 0u);
  // A full 10 s title would make 10 * 25 + 1 = 251 samples, so a smaller count shows that the
  // cancel cut the rendering short.
  EXPECT_LT(Samples().size(), 251u);
  EXPECT_EQ(fMovie->GetMasterTrackForText()->GetDuration(), 0);
}

// Neither a short scroll nor a long still title opens the progress window: the 6 s scrolling title
// and the 10 s still one make no reports. Both are rendered in full, with 151 and 251 samples.
TEST_F(TextClipTest, AShortOrStillTitleRendersWithoutAProgressWindow) {
  CancellingPresenter presenter;
  MIProgressBarDlgPresenter* old = MIProgressBarDlgManager::SetPresenter(&presenter);
  AddClip(Params(2, false, 6 * kSecond, Styled("Short", {0, 0, 0, 1})));
  AddClip(Params(0, false, 10 * kSecond, Styled("Still", {0, 0, 0, 1})));
  MIProgressBarDlgManager::SetPresenter(old);
  EXPECT_TRUE(presenter.fReports.empty());
  EXPECT_EQ(Samples().size(), 151u + 251u);
}

}  // namespace

namespace {

// Keyed titles in the working movie: over everything, in the text tracks.
class KeyedTextTest : public TextClipTest {
protected:
  static long Count(const QTImage& image, bool (*match)(const QTPixel&)) {
    long n = 0;
    for (int y = 0; y < image.Height(); ++y)
      for (int x = 0; x < image.Width(); ++x)
        n += match(image.At(x, y)) ? 1 : 0;
    return n;
  }
  // The limits leave room for blended glyph edges: a pixel counts only when one channel is strong
  // and the other two are weak, so the blue-grey background of the unkeyed titles matches neither
  // test.
  static bool Red(const QTPixel& p) { return p.r > 200 && p.g < 60 && p.b < 60; }
  static bool Green(const QTPixel& p) { return p.g > 200 && p.r < 60 && p.b < 60; }
  long CountAt(VostTime t, bool (*match)(const QTPixel&)) {
    const QTImage image = fMovie->GetMoviePicture(t);
    EXPECT_FALSE(image.IsNull()) << t;
    return Count(image, match);
  }
  // A time without a chunk gives an empty list, so callers can compare without checking for null.
  std::vector<TVostTextClip*> TextsAt(VostTime t) const {
    const TVostMasterMovieChunk* chunk = fMovie->GetChunkAtTime(t);
    return chunk ? chunk->GetTextClips() : std::vector<TVostTextClip*>{};
  }
  TextParams KeyedTitle(const char* text, VostRGBAColor colour, VostTime duration, int16_t alignment) {
    TextParams p = Params(0, true, duration, Styled(text, colour, 60));
    p.verticalTextAlignment = alignment;
    return p;
  }
};

// A keyed red title over an unkeyed title on a blue-grey background: the background of the
// keyed title (one hundredth of red away from its text) is keyed out, its text shows.
TEST_F(KeyedTextTest, AKeyedTitleShowsOverThePictureBelowOverItsSpanOnly) {
  AddClip(Params(0, false, 3 * kSecond, Styled("below", {0, 0, 0, 1}, 12)), 0, "below");
  TVostTextClip* keyed = AddClip(KeyedTitle("Keyed", {1, 0, 0, 1}, kSecond, 1), kSecond, "keyed");
  EXPECT_EQ(*keyed->GetBackgroundColor(), (VostRGBAColor{0.99f, 0, 0, 1}));
  ASSERT_EQ(fMovie->GetTextTrackCount(), 1);
  const QTTrack* textTrack = fMovie->GetTextTrack(0)->GetQTTrack();
  // In QuickTime a lower layer number is drawn further to the front, so this value places the
  // keyed text above the tracks of the picture.
  EXPECT_EQ(textTrack->GetLayer(), -32000);
  EXPECT_EQ(TextsAt(kSecond + kSecond / 2), std::vector<TVostTextClip*>{keyed});
  EXPECT_TRUE(TextsAt(kSecond / 2).empty());
  EXPECT_TRUE(keyed->IsInMasterMovie());

  const QTImage during = fMovie->GetMoviePicture(kSecond + kSecond / 2);
  ASSERT_FALSE(during.IsNull());
  // The corner shows the lower title's background, so the keyed title's own background has been
  // made transparent there.
  EXPECT_EQ(during.At(2, 2), (QTPixel{51, 102, 153, 255}));
  EXPECT_GT(Count(during, Red), 200);
  EXPECT_EQ(Count(during, [](const QTPixel& p) { return p.r == 253 && p.g == 0 && p.b == 0; }), 0);
  // On screen the span is half open: nothing red one frame before 1 s and nothing at 2 s itself,
  // while the first frame at 1 s and the last one before 2 s both show the title.
  for (VostTime t : {VostTime{0}, kSecond - kFrame, 2 * kSecond, 2 * kSecond + kFrame})
    EXPECT_EQ(CountAt(t, Red), 0) << t;
  EXPECT_GT(CountAt(kSecond, Red), 200);
  EXPECT_GT(CountAt(2 * kSecond - kFrame, Red), 200);

  // Moved later, it shows there and no longer where it was.
  keyed->SetPos({&fTLC, 0, 5 * kSecond, 0});
  EXPECT_EQ(CountAt(kSecond + kSecond / 2, Red), 0);
  EXPECT_GT(CountAt(5 * kSecond + kSecond / 2, Red), 200);
}

// Red over 0-2 s at the top, green over 1-3 s at the bottom: the overlap puts the second
// into a second text track, and both show there.
TEST_F(KeyedTextTest, OverlappingKeyedTitlesEachGetATextTrack) {
  TVostTextClip* red = AddClip(KeyedTitle("Red", {1, 0, 0, 1}, 2 * kSecond, 0), 0, "red");
  TVostTextClip* green = AddClip(KeyedTitle("Green", {0, 1, 0, 1}, 2 * kSecond, 2), kSecond, "green");
  ASSERT_EQ(fMovie->GetTextTrackCount(), 2);
  EXPECT_EQ(TextsAt(kSecond / 2), std::vector<TVostTextClip*>{red});
  EXPECT_EQ(TextsAt(kSecond + kSecond / 2), (std::vector<TVostTextClip*>{red, green}));
  EXPECT_EQ(TextsAt(2 * kSecond + kSecond / 2), std::vector<TVostTextClip*>{green});
  struct Case {
    VostTime t;
    bool red, green;
  };
  for (const Case& c : {Case{kSecond / 2, true, false}, Case{kSecond + kSecond / 2, true, true},
                        Case{2 * kSecond + kSecond / 2, false, true}, Case{3 * kSecond + kFrame, false, false}}) {
    EXPECT_EQ(CountAt(c.t, Red) > 100, c.red) << c.t;
    EXPECT_EQ(CountAt(c.t, Green) > 100, c.green) << c.t;
  }
  // Gone, the first leaves the second alone in the first track, and the chunks it cut merge.
  red->SetOuttaHierarchy();
  delete red;
  EXPECT_EQ(TextsAt(kSecond + kSecond / 2), std::vector<TVostTextClip*>{green});
  EXPECT_EQ(CountAt(kSecond + kSecond / 2, Red), 0);
  EXPECT_GT(CountAt(kSecond + kSecond / 2, Green), 100);
  // With the red title gone nothing changes at 2 s any more, so that split disappears; only the
  // green title's start and end remain between the movie's own limits.
  EXPECT_EQ(fMovie->GetSplits(), (std::vector<VostTime>{0, kSecond, 3 * kSecond, fMovie->GetEnd()}));
}

// A container that shows nothing but a keyed title: the chunks hold a use of it, and moving
// the container moves the title.
TEST_F(KeyedTextTest, AContainerOfKeyedTextOnlyCarriesItsTitle) {
  auto* group = new TVostContainer("group", &fDoc);
  group->_SetPos({&fTLC, 0, 0, 0});
  TVostTextClip* title = AddClip(KeyedTitle("Grouped", {1, 0, 0, 1}, kSecond, 1), 0, "grouped");
  // The title's time is now relative to the group: 1 s inside a group at 0 is 1 s in the movie,
  // and 5 s once the group has moved to 4 s.
  title->SetPos({group, 0, kSecond, 0});
  EXPECT_GT(CountAt(kSecond + kSecond / 2, Red), 200);
  const TVostMasterMovieChunk* chunk = fMovie->GetChunkAtTime(kSecond + kSecond / 2);
  ASSERT_NE(chunk, nullptr);
  // The owner recorded for the chunk is the group and not the title, whereas GetTextClips still
  // names the title itself.
  EXPECT_EQ(chunk->GetTextClipOwners(), std::vector<TVideoObject*>{group});
  EXPECT_TRUE(group->IsInMasterMovie());
  group->SetPos({&fTLC, 0, 4 * kSecond, 0});
  EXPECT_EQ(CountAt(kSecond + kSecond / 2, Red), 0);
  EXPECT_GT(CountAt(5 * kSecond + kSecond / 2, Red), 200);
  EXPECT_EQ(TextsAt(5 * kSecond + kSecond / 2), std::vector<TVostTextClip*>{title});
}

// Edits of keyed and unkeyed titles, loose and in a group: after each, the movie kept in
// step lays out exactly like one laid out anew from the tree.
TEST_F(KeyedTextTest, EveryEditOfTitlesKeepsTheMovieEqualToARebuild) {
  // Lays out a second, temporary movie from the current tree and returns its description. The
  // expected value thus comes from a full layout, while fMovie has been adjusted edit by edit.
  const auto rebuilt = [this] {
    TVostMasterMovie movie(&fDocument, 0, false);
    movie.RebuildFromTree();
    return movie.DescribeLayout();
  };
  auto* group = new TVostContainer("group", &fDoc);
  group->_SetPos({&fTLC, 0, 0, 1});
  TVostTextClip* a = AddClip(KeyedTitle("A", {1, 0, 0, 1}, 2 * kSecond, 0), 0, "a");
  TVostTextClip* b = AddClip(KeyedTitle("B", {0, 1, 0, 1}, 2 * kSecond, 2), kSecond, "b");
  TVostTextClip* c = AddClip(Params(0, false, 3 * kSecond, Styled("C", {0, 0, 0, 1}, 20)), kSecond / 2, "c");
  TVostTextClip* d = AddClip(KeyedTitle("D", {0, 0, 1, 1}, kSecond, 1), 0, "d");
  d->SetPos({group, 0, 2 * kSecond, 0});
  ASSERT_EQ(fMovie->DescribeLayout(), rebuilt());
  // Taken before any step, so that the later undo of b has to take back the start trim made in
  // between.
  std::unique_ptr<TVostWSObjMemento> before(b->GetMemento());
  // The steps build on one another and their order matters: b is trimmed before it is undone, and
  // it is deleted last because its pointer is dangling afterwards. Moving the group from 0 to 1 s
  // also carries d from 2 s to 3 s, and the stretch then doubles d from 1 s to 2 s.
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"move a", [&] { a->SetPos({&fTLC, 0, kSecond + 10 * kFrame, 0}); }},
      {"start trim b", [&] { b->SetStartTrim(7 * kFrame); }},
      {"end trim a", [&] { a->SetEndTrim(12 * kFrame); }},
      {"move the group", [&] { group->SetPos({&fTLC, 0, kSecond, 1}); }},
      {"slice c", [&] { c->DeleteSlice(kSecond, kSecond + 20 * kFrame, nullptr); }},
      {"undo b", [&] { b->SetMemento(before.get()); }},
      {"stretch d",
       [&] { d->TimeStretch(kVostUndefinedTime, kVostUndefinedTime, d->GetAbsoluteStartTime() + 2 * kSecond); }},
      {"mute a", [&] { a->SetMuted(true); }},
      {"unmute a", [&] { a->SetMuted(false); }},
      {"delete b", [&] {
         b->SetOuttaHierarchy();
         delete b;
       }},
  };
  for (const auto& [what, step] : steps) {
    step();
    // Stops at the first difference, since later steps would start from a layout that is already
    // wrong; the message names the edit that caused it.
    ASSERT_EQ(fMovie->DescribeLayout(), rebuilt()) << "after " << what;
  }
}

}  // namespace
