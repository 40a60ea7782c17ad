/*
 * Tests text samples from their byte form through to pixels. The shared builder supplies a sample
 * that is encoded and decoded, drawn on its own, measured, and finally stored in track media and
 * drawn by the movie renderer. Pixel tests count colours within loose limits, so they don't depend
 * on exact glyph shapes. Drawing needs the application object, which a global GoogleTest
 * environment creates before the first test runs.
 */
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTMovieRenderer.h"
#include "Platform/Movie/QTTextSample.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdlib>
#include <memory>

namespace {

// Text is drawn with QtGui, which needs an application object (offscreen, no display).
class GuiEnvironment : public ::testing::Environment {
public:
  void SetUp() override
  {
    // An application that already exists is used as it is, since Qt allows only one per process.
    if (QGuiApplication::instance())
      return;
    // The final 0 keeps a platform already set in the environment. This has to come before the
    // constructor below, which picks the platform plugin.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    fApplication = std::make_unique<QGuiApplication>(fArgc, fArgv);
  }
  // When SetUp found an existing application the pointer is null, so that application is left
  // alone.
  void TearDown() override { fApplication.reset(); }

private:
  // QGuiApplication holds on to argc by reference and to the argv array, so these are members that
  // outlive it. fApplication is declared last and is therefore destroyed first.
  int fArgc = 1;
  char fName[16] = "movie-tests";
  char* fArgv[2] = {fName, nullptr};
  std::unique_ptr<QGuiApplication> fApplication;
};

// Registration happens during static initialisation, ahead of RUN_ALL_TESTS. GoogleTest takes
// ownership of the environment and deletes it.
const auto* const gGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// The two runs differ in font, size, colour and style, so a mix-up between them shows in the round
// trip, and red and blue pixels can be counted apart.
QTTextSample Title(uint32_t flags)
{
  QTTextSample sample;
  sample.runs = {{"Hello ", "Sans", 20, QTPixel{255, 0, 0, 255}, true, false},
                 {"world", "Serif", 14, QTPixel{0, 0, 255, 255}, false, true}};
  sample.background = QTPixel{10, 200, 30, 255};
  sample.justification = 1;
  // Top 4, left 2, bottom 60, right 158: in a 160 by 64 image this leaves the lowest rows outside
  // the box.
  sample.box = QTTextBox{4, 2, 60, 158};
  sample.displayFlags = flags;
  return sample;
}

int CountPixels(const QTImage& image, bool (*test)(const QTPixel&))
{
  int count = 0;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x)
      count += test(image.At(x, y)) ? 1 : 0;
  return count;
}

TEST(QTTextSampleTest, EncodedSampleDecodesToTheSameSample)
{
  const QTTextSample sample = Title(kQTTextKeyed | kQTTextShrinkToFit);
  const std::vector<uint8_t> bytes = sample.Encode();
  QTTextSample decoded;
  ASSERT_TRUE(QTTextSample::Decode(bytes.data(), bytes.size(), decoded));
  EXPECT_EQ(decoded, sample);
  // Every cut and a huge run count are refused, leaving the target untouched.
  for (size_t size = 0; size < bytes.size(); ++size) {
    // A fresh target for each cut, so that a partial write by Decode would show.
    QTTextSample untouched;
    EXPECT_FALSE(QTTextSample::Decode(bytes.data(), size, untouched)) << size;
    EXPECT_EQ(untouched, QTTextSample{});
  }
  std::vector<uint8_t> lying = bytes;
  // The terms add up to byte 31, inside the run count. The total size stays right, so only the
  // count can give the damage away.
  const size_t countAt = 4 + 4 + 2 + 16 + 4 + 1;
  lying[countAt] = 0x7F;
  EXPECT_FALSE(QTTextSample::Decode(lying.data(), lying.size(), decoded));
}

TEST(QTTextSampleTest, OpaqueTextFillsTheBackgroundAndKeyedTextLeavesItClear)
{
  const QTImage opaque = QTTextRenderer::Render(Title(kQTTextShrinkToFit), 160, 64);
  ASSERT_FALSE(opaque.IsNull());
  // Row 63 lies under the box's bottom of 60, so the background must cover the whole image and not
  // just the box.
  EXPECT_EQ(opaque.At(0, 63), (QTPixel{10, 200, 30, 255}));
  EXPECT_GT(CountPixels(opaque, [](const QTPixel& p) { return p.r > 150 && p.g < 100 && p.b < 100; }), 20);
  EXPECT_GT(CountPixels(opaque, [](const QTPixel& p) { return p.b > 150 && p.r < 100; }), 10);

  const QTImage keyed = QTTextRenderer::Render(Title(kQTTextKeyed), 160, 64);
  ASSERT_FALSE(keyed.IsNull());
  EXPECT_EQ(keyed.At(0, 63).a, 0);
  EXPECT_GT(CountPixels(keyed, [](const QTPixel& p) { return p.a > 200; }), 20);
  // Nothing is drawn below the box.
  for (int x = 0; x < 160; ++x)
    EXPECT_EQ(keyed.At(x, 62).a, 0) << x;
}

TEST(QTTextSampleTest, MeasureGrowsWithLinesAndWidth)
{
  QTTextSample sample = Title(0);
  int height = 0;
  int width = 0;
  QTTextRenderer::Measure(sample, 1000, height, width);
  EXPECT_GT(height, 10);
  EXPECT_GT(width, 40);
  int narrowHeight = 0;
  int narrowWidth = 0;
  QTTextRenderer::Measure(sample, 40, narrowHeight, narrowWidth);
  EXPECT_GT(narrowHeight, height); // wrapped onto more lines
  // Without wrapping, the limit of 40 no longer matters and the width must equal the one measured
  // with room to spare.
  sample.wrap = false;
  QTTextRenderer::Measure(sample, 40, narrowHeight, narrowWidth);
  EXPECT_EQ(narrowWidth, width); // one unbroken line
}

TEST(QTTextSampleTest, KeyedTextTrackShowsOverThePictureBelow)
{
  // Below: a text track with an opaque sample (a plain picture); in front: keyed text.
  QTMovie movie(600);
  QTTrack* back = movie.NewTrack(160, 64, 0);
  // The higher layer number lies further back, so 1000 is drawn beneath -32000.
  back->SetLayer(1000);
  QTTrack* front = movie.NewTrack(160, 64, 0);
  front->SetLayer(-32000);
  for (QTTrack* track : {back, front}) {
    QTMedia* media = track->NewMedia(kQTTextMediaType, 600);
    const uint32_t desc = media->AddSampleDescription({QTMakeFourCC("text"), media->AddDataRef("")});
    QTTextSample sample = Title(track == front ? kQTTextKeyed : 0);
    // With no runs left the sample draws its background alone.
    if (track == back)
      sample.runs.clear();
    // Two samples of one frame each: the second moves the box down by 10 pixels.
    std::vector<uint8_t> data = sample.Encode();
    sample.box.top += 10;
    sample.box.bottom += 10;
    const std::vector<uint8_t> second = sample.Encode();
    // Both samples go into the media as one buffer with a count of 2, so they have to be equally
    // long.
    ASSERT_EQ(second.size(), data.size());
    data.insert(data.end(), second.begin(), second.end());
    // Two samples of 24 units make the 48 inserted below: movie time 0 shows the first, and time
    // 30 falls in the second, which covers 24 to 47.
    const QTTimeValue at = media->AddMediaSample(std::move(data), 24, desc, 2);
    ASSERT_EQ(track->InsertMedia(0, at, 48), kQTNoErr);
  }
  QTMovieRenderer renderer;
  const QTImage first = renderer.GetMoviePicture(movie, 0);
  ASSERT_EQ(first.Width(), 160);
  EXPECT_EQ(first.At(0, 63), (QTPixel{10, 200, 30, 255})); // the opaque background below
  EXPECT_GT(CountPixels(first, [](const QTPixel& p) { return p.r > 150 && p.g < 100; }), 20);
  // The second sample's text starts lower: its first inked row is further down.
  const auto firstInkedRow = [](const QTImage& image) {
    for (int y = 0; y < image.Height(); ++y)
      for (int x = 0; x < image.Width(); ++x)
        if (image.At(x, y).r > 150 && image.At(x, y).g < 100)
          return y;
    // If neither picture had ink, the final comparison would be -1 against 9 and still fail.
    return -1;
  };
  const QTImage later = renderer.GetMoviePicture(movie, 30);
  EXPECT_EQ(firstInkedRow(later), firstInkedRow(first) + 10);
}

} // namespace
