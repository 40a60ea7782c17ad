// The time ruler's arithmetic: the tick spacings chosen for a zoom, the ticks and captions
// of a strip, and what a press in the ruler is aimed at.
#include "Source/MI/Model/MIRulerUnits.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

MIRulerTimeFormat Format(int32_t rate, bool musical = false, int32_t tempo = 120) {
  MIRulerTimeFormat f;
  f.audioRate = rate;
  f.musical = musical;
  f.tempo = tempo;
  return f;
}

TEST(MIRulerUnitsTest, TheTimeDisplayTakesTheFirstUnitAtLeastFifteenPixelsWide) {
  struct Case {
    uint32_t hIndex;
    int32_t rate;
    double main;
    std::optional<double> sub;
  } const cases[] = {
      // 2048 frames per pixel: a second is 23.4 px, a video frame under one pixel.
      {44, 48000, 48000.0, std::nullopt},
      // One frame per pixel: a video frame (1600 frames at 30 fps) is wide enough.
      {82, 48000, 48000.0, 1600.0},
      // 4,194,304 frames per pixel at 48 kHz: ten minutes are 6.9 px, an hour 41 px.
      {0, 48000, 48000.0 * 3600, std::nullopt},
      // At 1 kHz even ten hours are 8.6 px: the fallback of 441 frames.
      {0, 1000, 441.0, std::nullopt},
  };
  for (const Case& c : cases) {
    const MIRulerUnits units = MIChooseRulerUnits(MITimelineScale(c.hIndex, 2), Format(c.rate));
    EXPECT_EQ(units.mainUnit, c.main) << c.hIndex << " " << c.rate;
    EXPECT_EQ(units.subUnit, c.sub) << c.hIndex << " " << c.rate;
  }
}

// At 2048 frames per pixel a bar of 120 bpm in 4/4 is twice the rate in frames: the rates
// 30,720 and 29,696 make it exactly 30 and 29 pixels wide.
TEST(MIRulerUnitsTest, ABarOfThirtyPixelsIsDividedAndOneOfTwentyNineMultiplied) {
  const MITimelineScale scale(44, 2);
  const double bar30 = 2.0 * 30720;
  ASSERT_EQ(scale.doubleTimeToPixel(bar30), 30.0);
  // Divided by 2 it is exactly 15 pixels, which fits.
  EXPECT_EQ(MIChooseRulerUnits(scale, Format(30720, true)).mainUnit, bar30 / 2.0);
  const double bar29 = 2.0 * 29696;
  ASSERT_EQ(scale.doubleTimeToPixel(bar29), 29.0);
  EXPECT_EQ(MIChooseRulerUnits(scale, Format(29696, true)).mainUnit, bar29);
  // Farther out the bar is multiplied by 1, 2, 5, 10, then 10, 20, 50, 100 …
  const MIRulerUnits far = MIChooseRulerUnits(MITimelineScale(20, 2), Format(48000, true));
  const double bar = 96000.0;
  EXPECT_EQ(far.mainUnit, bar * 50.0);
  EXPECT_FALSE(far.subUnit);
}

// A tempo or signature read from a document may be zero: the search still ends.
TEST(MIRulerUnitsTest, AZeroTempoOrSignatureStaysBounded) {
  for (uint32_t index : {0u, 44u, 82u}) {
    MIRulerTimeFormat zeroTempo = Format(48000, true, 0);
    const MIRulerUnits a = MIChooseRulerUnits(MITimelineScale(index, 2), zeroTempo);
    EXPECT_EQ(a, MIChooseRulerUnits(MITimelineScale(index, 2), Format(48000, true, 120)));
    MIRulerTimeFormat tiny = Format(48000, true);
    tiny.signatureNum = 1e-300;
    const MIRulerUnits b = MIChooseRulerUnits(MITimelineScale(index, 2), tiny);
    EXPECT_TRUE(std::isfinite(b.mainUnit));
    MIRulerTimeFormat negative = Format(-5, true, -120);
    negative.signatureDen = NAN;
    EXPECT_TRUE(std::isfinite(MIChooseRulerUnits(MITimelineScale(index, 2), negative).mainUnit));
  }
}

TEST(MIRulerUnitsTest, TickLevels) {
  const MIRulerTimeFormat f = Format(48000);
  struct Case {
    double frames;
    int level;
  } const cases[] = {{0, 3}, {48000.0 * 3600, 3}, {48000.0 * 60, 2}, {48000.0 * 61, 1}, {48000, 1}, {1600, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(MIRulerTickLevel(f.makeTime(c.frames), false), c.level) << c.frames;
  const MIRulerTimeFormat m = Format(48000, true);
  EXPECT_EQ(MIRulerTickLevel(m.makeTime(0), true), 3);         // bar 1
  EXPECT_EQ(MIRulerTickLevel(m.makeTime(24000), true), 2);     // beat 2
  EXPECT_EQ(MIRulerTickLevel(m.makeTime(6000), true), 1);      // a sixteenth
  EXPECT_EQ(MIRulerTickLevel(m.makeTime(96000 + 10), true), 0);
}

TEST(MIRulerUnitsTest, CaptionsKeepNinetyPixelsApartAndSubCaptionsNeedAWideUnit) {
  for (uint32_t index : {30u, 44u, 60u, 70u, 82u}) {
    const MITimelineScale scale(index, 2);
    const MIRulerTimeFormat f = Format(48000);
    const MIRulerUnits units = MIChooseRulerUnits(scale, f);
    const std::vector<MIRulerTick> ticks = MIRulerTicksInRange(scale, f, units, 1000.0, 3000.0);
    ASSERT_FALSE(ticks.empty()) << index;
    double lastMain = -1e300;
    bool anySubCaption = false;
    for (const MIRulerTick& t : ticks) {
      if (t.kind == MIRulerTick::kMainCaption) {
        EXPECT_GT(t.x - lastMain, kMIMinSpaceBetweenCaption) << index;
        lastMain = t.x;
      }
      anySubCaption |= t.kind == MIRulerTick::kSubCaption;
    }
    if (anySubCaption)
      EXPECT_GT(scale.doubleTimeToPixel(units.mainUnit), 180.0) << index;
    if (units.subUnit && scale.doubleTimeToPixel(units.mainUnit) > 180.0)
      EXPECT_TRUE(anySubCaption) << index;
    // The main ticks cover the strip: from at most one unit before it to its right edge.
    EXPECT_LE(ticks.front().x, 1000.0);
    EXPECT_GT(ticks.front().x, 1000.0 - scale.doubleTimeToPixel(units.mainUnit) - 1.0);
  }
}

// The 441-frame fallback at a far zoom is a fraction of a pixel: nothing is drawn rather
// than millions of ticks.
TEST(MIRulerUnitsTest, AUnitNarrowerThanTwoPixelsDrawsNothing) {
  const MITimelineScale scale(0, 2);
  const MIRulerTimeFormat f = Format(1000);
  const MIRulerUnits units = MIChooseRulerUnits(scale, f);
  ASSERT_EQ(units.mainUnit, 441.0);
  EXPECT_TRUE(MIRulerTicksInRange(scale, f, units, 0.0, 2000.0).empty());
}

MIRulerPressContext Context() {
  MIRulerPressContext c;
  c.boundsX = 1000.0;
  c.boundsWidth = 800.0;
  c.playX = 1300.0;
  c.leftX = 1100.0;
  c.rightX = 1600.0;
  c.markerImageWidth = 11.0;
  c.scale = MITimelineScale(82, 2);  // one frame per pixel
  c.markers = {1450, 1700};
  return c;
}

TEST(MIRulerUnitsTest, APressIsClassifiedByBandDistanceAndIndicator) {
  using T = MIRulerTarget;
  struct Case {
    MIPixelPoint p;
    MIRulerPress press;
  } const cases[] = {
      {{1300.0, 10.0}, {T::kPlayPosition, 0, false}},
      {{1305.9, 10.0}, {T::kPlayPosition, 0, false}},
      // Exactly 6 pixels away is not a hit: the press falls on nothing and moves the play bar.
      {{1306.0, 10.0}, {T::kPlayPosition, 0, true}},
      {{1094.0, 10.0}, {T::kPlayPosition, 0, true}},
      {{1094.5, 10.0}, {T::kLeftLocator, 0, false}},
      {{1604.0, 3.0}, {T::kRightLocator, 0, false}},
      // The caption band always starts a new marker, even over a locator.
      {{1100.0, 18.6}, {T::kMarker, -1, false}},
      {{1100.0, 18.5}, {T::kLeftLocator, 0, false}},
      // The nearest marker, within its picture's width in time.
      {{1455.0, 5.0}, {T::kMarker, 0, false}},
      {{1461.0, 5.0}, {T::kPlayPosition, 0, true}},
      {{1690.0, 5.0}, {T::kMarker, 1, false}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MIClassifyRulerPress(c.p, Context()), c.press) << c.p.x << "," << c.p.y;
}

TEST(MIRulerUnitsTest, OffScreenLocatorsAreTakenByTheirIndicators) {
  MIRulerPressContext c = Context();
  c.leftX = 500.0;    // left of the visible part
  c.rightX = 5000.0;  // right of it
  using T = MIRulerTarget;
  EXPECT_EQ(MIClassifyRulerPress({1012.0, 2.0}, c).target, T::kLeftLocator);
  EXPECT_EQ(MIClassifyRulerPress({1012.0, 7.0}, c).target, T::kLeftLocator);
  EXPECT_TRUE(MIClassifyRulerPress({1012.5, 4.0}, c).movesPlayPositionAtOnce);
  EXPECT_TRUE(MIClassifyRulerPress({1005.0, 8.0}, c).movesPlayPositionAtOnce);
  EXPECT_EQ(MIClassifyRulerPress({1788.0, 11.0}, c).target, T::kRightLocator);
  EXPECT_EQ(MIClassifyRulerPress({1799.0, 16.0}, c).target, T::kRightLocator);
  EXPECT_TRUE(MIClassifyRulerPress({1787.0, 12.0}, c).movesPlayPositionAtOnce);
  EXPECT_TRUE(MIClassifyRulerPress({1795.0, 5.0}, c).movesPlayPositionAtOnce);
}

}  // namespace
