// The waveform picture: ramps, lanes checked against coverages worked out by hand (silence,
// full scale, the stereo layout at 16 and 55 rows), samples that are not numbers, and the
// rules for what a picture covers and when it is rebuilt.
#include "Source/MI/Model/MIWaveform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace {

constexpr MIWaveformPixel kBackground = MIMakeWaveformPixel(201, 211, 221);
constexpr MIWaveformPixel kBlack = MIMakeWaveformPixel(0, 0, 0);
constexpr MIWaveformPixel kWhite = MIMakeWaveformPixel(255, 255, 255);

struct Bitmap {
  Bitmap(int width, int height) : width(width), height(height), bytes(static_cast<size_t>(width * height * 4), 0xAB) {}
  MIWaveformBitmap view() { return {bytes.data(), width, height, 4L * width}; }
  const uint8_t* at(int x, int y) const { return bytes.data() + (static_cast<size_t>(y) * width + x) * 4; }
  int width;
  int height;
  std::vector<uint8_t> bytes;
};

// The pixel a coverage k gives: each component blended and truncated, alpha 255.
std::array<int, 4> Blend(MIWaveformPixel background, MIWaveformPixel waveform, double k) {
  std::array<int, 4> out{};
  for (int i = 0; i < 3; ++i) {
    const int shift = 24 - 8 * i;
    const double bg = (background >> shift) & 0xFF;
    const double wf = (waveform >> shift) & 0xFF;
    out[static_cast<size_t>(i)] = static_cast<int>(bg + k * (wf - bg));
  }
  out[3] = 255;
  return out;
}

// Every pixel of column `x` against the coverage of each row (rows not listed: background),
// with rows listed in `grey` being the mid-grey rule.
void ExpectColumn(const Bitmap& b, int x, const std::map<int, double>& coverage, MIWaveformPixel waveform,
                  std::vector<int> grey = {}) {
  for (int y = 0; y < b.height; ++y) {
    const bool isGrey = std::find(grey.begin(), grey.end(), y) != grey.end();
    const auto it = coverage.find(y);
    const std::array<int, 4> want =
        isGrey ? std::array<int, 4>{128, 128, 128, 255} : Blend(kBackground, waveform, it != coverage.end() ? it->second : 0.0);
    const uint8_t* p = b.at(x, y);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(p[i], want[static_cast<size_t>(i)]) << "column " << x << " row " << y << " byte " << i;
  }
}

std::vector<MEAudioClipDataPreviewPoint> Points(int columns, int channels, MEAudioClipDataPreviewPoint first,
                                                MEAudioClipDataPreviewPoint second = {}) {
  std::vector<MEAudioClipDataPreviewPoint> points;
  for (int c = 0; c <= columns; ++c) {
    points.push_back(first);
    if (channels == 2)
      points.push_back(second);
  }
  return points;
}

TEST(MIWaveformTest, ARampSharesItsRiseAmongTheCellsItCrosses) {
  std::vector<float> cells(6, 0.0f);
  MIWaveformAddRamp(6, cells.data(), 1.25f, 3.75f, 1.0f);
  const std::vector<float> want = {0.0f, 0.1125f, 0.5125f, 0.8875f, 1.0f, 1.0f};
  for (size_t i = 0; i < cells.size(); ++i)
    EXPECT_NEAR(cells[i], want[i], 1e-6) << i;
  // Within one cell: that cell takes the part after the ramp's middle.
  std::fill(cells.begin(), cells.end(), 0.0f);
  MIWaveformAddRamp(6, cells.data(), 2.25f, 2.75f, -2.0f);
  EXPECT_EQ(cells, (std::vector<float>{0.0f, 0.0f, -1.0f, -2.0f, -2.0f, -2.0f}));
}

TEST(MIWaveformTest, ARampNeverWritesOutsideItsCells) {
  // Guard cells on both sides stay untouched whatever the positions.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const auto& [x0, x1] : std::vector<std::pair<float, float>>{{-5.0f, 100.0f}, {nan, 2.0f}, {1.0f, nan}, {-inf, inf}, {7.5f, 4.0f}, {4.0f, 4.0f}}) {
    std::vector<float> cells(8, 0.0f);
    MIWaveformAddRamp(4, cells.data() + 2, x0, x1, 1.0f);
    EXPECT_EQ(cells[0], 0.0f);
    EXPECT_EQ(cells[1], 0.0f);
    EXPECT_EQ(cells[6], 0.0f);
    EXPECT_EQ(cells[7], 0.0f);
    for (int i = 2; i < 6; ++i)
      EXPECT_TRUE(std::isfinite(cells[static_cast<size_t>(i)]));
  }
}

TEST(MIWaveformTest, SilenceDrawsABandAboutOneAndAHalfRowsThickWrittenRGBA) {
  // A 16-row lane: the minimum line covers rows 6.975 to 7.475, the maximum line 8.475 to
  // 8.975, so rows 6, 7 and 8 take 0.000625, 0.774375 and 0.725 (1.5 in all).
  Bitmap b(3, 16);
  const auto points = Points(3, 1, {0.0f, 0.0f});
  MIDrawWaveformBitmap(b.view(), 1, points.data(), kBlack, kBackground);
  const std::map<int, double> band = {{6, 0.000625}, {7, 0.774375}, {8, 0.725}};
  for (int x = 0; x < 3; ++x)
    ExpectColumn(b, x, band, kBlack);
  // The bytes are red, green, blue, alpha in memory order.
  EXPECT_EQ(b.bytes[0], 201);
  EXPECT_EQ(b.bytes[1], 211);
  EXPECT_EQ(b.bytes[2], 221);
  EXPECT_EQ(b.bytes[3], 255);
}

TEST(MIWaveformTest, AFullScaleColumnFillsTheLaneWithSoftEnds) {
  // Minimum -1 at 0 to 0.5, maximum +1 at 15.45 to 15.95: row 0 takes 0.75, row 15 0.7.
  Bitmap b(2, 16);
  const auto points = Points(2, 1, {1.0f, -1.0f});
  MIDrawWaveformBitmap(b.view(), 1, points.data(), kWhite, kBackground);
  std::map<int, double> full = {{0, 0.75}, {15, 0.7}};
  for (int y = 1; y < 15; ++y)
    full[y] = 1.0;
  for (int x = 0; x < 2; ++x)
    ExpectColumn(b, x, full, kWhite);
}

TEST(MIWaveformTest, StereoPutsTheSecondChannelOnTopAboveABackgroundRowAndTwoGreyRules) {
  struct Case {
    int H;
    int A;
    int B;
  };
  for (const Case c : {Case{16, 7, 6}, Case{55, 26, 26}, Case{17, 7, 7}}) {
    const MIStereoLayout layout = MIStereoWaveformLayout(c.H);
    EXPECT_EQ(layout.secondChannelRows, c.A) << c.H;
    EXPECT_EQ(layout.firstChannelRows, c.B) << c.H;
  }

  // H 16: the second channel (rows 0 to 6) full scale, the first (rows 8 to 13) silent.
  {
    Bitmap b(2, 16);
    const auto points = Points(2, 2, {0.0f, 0.0f}, {1.0f, -1.0f});
    MIDrawWaveformBitmap(b.view(), 2, points.data(), kBlack, kBackground);
    // Lane of 7 rows at full scale: 0.75 at row 0, 0.7 at row 6. Lane of 6 rows silent:
    // 0.000625, 0.774375 and 0.725 at its rows 1 to 3, that is rows 9 to 11.
    const std::map<int, double> want = {{0, 0.75},       {1, 1.0},       {2, 1.0},  {3, 1.0}, {4, 1.0}, {5, 1.0},
                                        {6, 0.7},        {9, 0.000625}, {10, 0.774375}, {11, 0.725}};
    ExpectColumn(b, 0, want, kBlack, {14, 15});
    ExpectColumn(b, 1, want, kBlack, {14, 15});
  }
  // H 55: both silent; lanes of 26 rows with their bands at rows 11 to 13 of each lane.
  {
    Bitmap b(1, 55);
    const auto points = Points(1, 2, {0.0f, 0.0f}, {0.0f, 0.0f});
    MIDrawWaveformBitmap(b.view(), 2, points.data(), kBlack, kBackground);
    const std::map<int, double> want = {{11, 0.000625}, {12, 0.774375}, {13, 0.725},
                                        {38, 0.000625}, {39, 0.774375}, {40, 0.725}};
    ExpectColumn(b, 0, want, kBlack, {53, 54});
  }
}

TEST(MIWaveformTest, TheChannelsOfAStereoColumnGoToTheirOwnLanes) {
  // Only the first channel loud: the top lane (7 rows) shows silence, its lines at 2.475 to
  // 2.975 and 3.975 to 4.475; the lower one full scale.
  Bitmap b(1, 16);
  const auto points = Points(1, 2, {1.0f, -1.0f}, {0.0f, 0.0f});
  MIDrawWaveformBitmap(b.view(), 2, points.data(), kBlack, kBackground);
  std::map<int, double> want = {{2, 0.275}, {3, 0.999375}, {4, 0.225625}, {8, 0.75}, {13, 0.7}};
  for (int y = 9; y < 13; ++y)
    want[y] = 1.0;
  ExpectColumn(b, 0, want, kBlack, {14, 15});
}

TEST(MIWaveformTest, SamplesThatAreNotNumbersOrInfiniteDrawAsSilence) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Bitmap silent(3, 16);
  const auto zeros = Points(3, 2, {0.0f, 0.0f}, {0.0f, 0.0f});
  MIDrawWaveformBitmap(silent.view(), 2, zeros.data(), kBlack, kBackground);
  for (const auto& [a, b] : std::vector<std::pair<MEAudioClipDataPreviewPoint, MEAudioClipDataPreviewPoint>>{
           {{nan, nan}, {nan, nan}}, {{inf, -inf}, {-inf, inf}}, {{nan, 0.0f}, {0.0f, inf}}}) {
    Bitmap odd(3, 16);
    const auto points = Points(3, 2, a, b);
    MIDrawWaveformBitmap(odd.view(), 2, points.data(), kBlack, kBackground);
    EXPECT_EQ(odd.bytes, silent.bytes);
  }
}

TEST(MIWaveformTest, AClipWithoutPointsIsAPlainBackground) {
  Bitmap b(4, 16);
  MIDrawWaveformBitmap(b.view(), 2, nullptr, kBlack, kBackground);
  for (int y = 0; y < 16; ++y)
    ExpectColumn(b, y % 4, {}, kBlack);
}

TEST(MIWaveformTest, ThePictureIsRebuiltOnlyWhenZoomingInScrollingPastOrChangingHeight) {
  // The present picture: frames 0 to 100,000 over 1,000 columns (100 frames a column), 40 high.
  const MIWaveformCoverage present{0, 100000, 1000, 40};
  struct Case {
    const char* what;
    VostTime from;
    VostTime to;
    double width;
    double height;
    bool rebuilt;
    int64_t F = 0;
    int64_t first = 0;
    int64_t columns = 0;
  };
  const Case cases[] = {
      {"zoom out reuses the finer picture", 0, 50000, 250, 40, false},
      {"the same zoom, a part of it", 10000, 20000, 100, 40, false},
      {"zoom in", 0, 50000, 1000, 40, true, 50, 0, 1000},
      {"scrolling past its end", 90000, 110000, 200, 40, true, 100, 900, 200},
      {"scrolling before its start", 0, 10000, 100, 40, false},
      {"a height change", 10000, 20000, 100, 41, true, 100, 100, 100},
      {"two pixels a frame keeps what there is", 0, 100, 200, 41, false},
      {"more than two pixels a frame too", 0, 100, 1000, 40, false},
  };
  for (const Case& c : cases) {
    const std::optional<MIWaveformBuild> build = MIPlanWaveformImage(c.from, c.to, c.width, c.height, present);
    ASSERT_EQ(build.has_value(), c.rebuilt) << c.what;
    if (!build)
      continue;
    EXPECT_EQ(build->framesPerColumn, c.F) << c.what;
    EXPECT_EQ(build->firstColumn, c.first) << c.what;
    EXPECT_EQ(build->columns, c.columns) << c.what;
    EXPECT_EQ(build->start, c.first * c.F) << c.what;
    EXPECT_EQ(build->endx, (c.first + c.columns) * c.F) << c.what;
  }
  // Without a picture: columns by whole frame counts, rounded to the nearest.
  auto first = MIPlanWaveformImage(150, 451, 3, 40, std::nullopt);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->framesPerColumn, 100);
  EXPECT_EQ(first->firstColumn, 1);
  EXPECT_EQ(first->columns, 4);
  EXPECT_EQ(first->start, 100);
  EXPECT_EQ(first->endx, 500);
  EXPECT_EQ(MIPlanWaveformImage(0, 24, 10, 40, std::nullopt)->framesPerColumn, 2);  // 2.4
  EXPECT_EQ(MIPlanWaveformImage(0, 25, 10, 40, std::nullopt)->framesPerColumn, 3);  // 2.5
  EXPECT_FALSE(MIPlanWaveformImage(0, 5, 10, 40, std::nullopt));                     // 0.5
  // A body under 16 rows gets a 16-row bitmap; the picture keeps the height asked for.
  const auto low = MIPlanWaveformImage(0, 1000, 10, 9.5, std::nullopt);
  EXPECT_EQ(low->rows, 16);
  EXPECT_EQ(low->height, 9.5);
  EXPECT_EQ(MIPlanWaveformImage(0, 1000, 10, 55.7, std::nullopt)->rows, 55);
  EXPECT_FALSE(MIPlanWaveformImage(10, 10, 10, 40, std::nullopt));
}

TEST(MIWaveformTest, ARedrawAsksForTheFramesUnderItsWholePixels) {
  // 100,000 frames over a body 1,000 wide at x 50: 100 frames a pixel.
  auto r = MIWaveformRedrawRange(100000, 50, 1000, 150.5, 10);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->from, 10000);
  EXPECT_EQ(r->to, 11100);
  EXPECT_DOUBLE_EQ(r->width, 11.0);
  // Past the clip's end, and before its start.
  r = MIWaveformRedrawRange(100000, 50, 1000, 1040, 20);
  EXPECT_EQ(r->from, 99000);
  EXPECT_EQ(r->to, 100000);
  r = MIWaveformRedrawRange(100000, 50, 1000, 0, 10);
  EXPECT_EQ(r->from, 0);
  EXPECT_EQ(r->to, 1);
  EXPECT_FALSE(MIWaveformRedrawRange(0, 50, 1000, 60, 10));
  EXPECT_FALSE(MIWaveformRedrawRange(100000, 50, 0, 60, 10));

  // The picture's part for it: frames 10,000 to 11,100 of a picture of 100 frames a column.
  EXPECT_EQ(MIWaveformSourceRect({0, 100000, 1000, 40}, 10000, 11100, 5, 10), (MIPixelRect{100, 5, 11, 10}));
  EXPECT_EQ(MIWaveformSourceRect({5000, 15000, 50, 40}, 10000, 11000, 0, 40), (MIPixelRect{25, 0, 5, 40}));
}

}  // namespace
