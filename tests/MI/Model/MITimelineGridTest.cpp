// The timeline grid: the unit the preferences give at each zoom, where lines fall, the
// clamping of preference values read from outside, and the deferred-redraw rectangle.

#include "Source/MI/Model/MITimelineGrid.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

uint32_t IndexOfFramesPerPixel(int32_t frames) {
  for (uint32_t i = 0; i < kMINbHZoomIndices; ++i)
    if (MIHZoomPNValue(i) == frames)
      return i;
  ADD_FAILURE() << "no zoom index for " << frames;
  return kMIDefaultHZoomIndex;
}

TEST(MITimelineGridTest, TheTimeUnitDoublesUntilTenPixelsWide) {
  const double tenSeconds = MIHorizontalGridUnit(2, MITime(44100, MITime::kVideoRate25));
  ASSERT_EQ(tenSeconds, 441000.0);
  struct Case {
    int32_t framesPerPixel;
    double unit;
    double pixels;
  };
  for (const Case& c : {Case{2048, 441000.0, 215.33}, Case{65536, 882000.0, 13.46}}) {
    const MITimelineScale scale(IndexOfFramesPerPixel(c.framesPerPixel), kMIDefaultVZoomIndex);
    const std::optional<double> unit = MIGridTimeUnit(tenSeconds, scale);
    ASSERT_TRUE(unit.has_value());
    EXPECT_EQ(*unit, c.unit) << c.framesPerPixel;
    EXPECT_NEAR(scale.doubleTimeToPixel(*unit), c.pixels, 0.005) << c.framesPerPixel;
  }
}

// A drop-frame document counts time-code seconds: 30 video frames of 1/29.97 s each.
TEST(MITimelineGridTest, ADropFrameDocumentsGridCountsTimeCodeSeconds) {
  const MITime ntsc(48000, MITime::kVideoRate2997);
  EXPECT_NEAR(MIHorizontalGridUnit(1, ntsc), 48000.0 * 30 / 29.97, 0.01);
  EXPECT_NEAR(MIHorizontalGridUnit(2, ntsc), 48000.0 * 300 / 29.97, 0.01);
  EXPECT_NEAR(MIHorizontalGridUnit(3, ntsc), 48000.0 * 900 / 29.97, 0.01);
  // The start of the place's value is not kept: the unit counts from 0.
  MITime later = ntsc;
  later.setDoubleTime(12345.0);
  EXPECT_NEAR(MIHorizontalGridUnit(2, later), 48000.0 * 300 / 29.97, 0.01);
}

TEST(MITimelineGridTest, PreferenceValuesOutsideTheTablesFallBack) {
  const MITime pal(48000, MITime::kVideoRate25);
  EXPECT_EQ(MIHorizontalGridUnit(1, pal), 48000.0);
  EXPECT_EQ(MIHorizontalGridUnit(3, pal), 30 * 48000.0);
  EXPECT_EQ(MIHorizontalGridUnit(4, pal), 60 * 48000.0);
  EXPECT_EQ(MIHorizontalGridUnit(5, pal), 120 * 48000.0);
  EXPECT_EQ(MIHorizontalGridUnit(9, pal), 48000.0);
  EXPECT_EQ(MIHorizontalGridUnit(-7, pal), 48000.0);
  EXPECT_EQ(MIGridVSpacing(0), 27);
  EXPECT_EQ(MIGridVSpacing(1), 55);
  EXPECT_EQ(MIGridVSpacing(2), 110);
  EXPECT_EQ(MIGridVSpacing(3), 100);
  EXPECT_EQ(MIGridVSpacing(9), 100);
  EXPECT_EQ(MIGridVSpacing(-1), 27);
  // A unit of zero, a negative or a non-finite one draws no grid rather than loop.
  const MITimelineScale scale;
  EXPECT_FALSE(MIGridTimeUnit(0.0, scale).has_value());
  EXPECT_FALSE(MIGridTimeUnit(-5.0, scale).has_value());
  EXPECT_FALSE(MIGridTimeUnit(std::nan(""), scale).has_value());
  EXPECT_TRUE(MIGridTimeLines(0.0, 1e9, 0.0).empty());
  EXPECT_TRUE(MIGridVPosLines(0, 1000, 0).empty());
  // A tiny unit over a huge range stops at the cap.
  EXPECT_EQ(MIGridTimeLines(0.0, 1e12, 1.0, 1000).size(), 1000u);
}

TEST(MITimelineGridTest, TimeLinesStartOneUnitPastTheLeftEdgeAndStopBeforeTheRight) {
  // A line on the left edge is not drawn; a line on the right edge is not either.
  EXPECT_EQ(MIGridTimeLines(441000.0, 1323000.0, 441000.0), (std::vector<double>{882000.0}));
  EXPECT_EQ(MIGridTimeLines(441001.0, 1323001.0, 441000.0), (std::vector<double>{882000.0, 1323000.0}));
  // A view that starts at time zero (its rectangle grown a pixel to the left) has no line at
  // zero: the first is one unit on.
  EXPECT_EQ(MIGridTimeLines(-2048.0, 900000.0, 441000.0), (std::vector<double>{441000.0, 882000.0}));
}

TEST(MITimelineGridTest, PositionLinesFromTheFirstMultipleAboveTheBottom) {
  EXPECT_EQ(MIGridVPosLines(60, 140, MIGridVSpacing(0)), (std::vector<MIVPos>{81, 108, 135}));
  EXPECT_EQ(MIGridVPosLines(54, 81, 27), (std::vector<MIVPos>{}));
  // Nor at position zero for a view whose bottom is there.
  EXPECT_EQ(MIGridVPosLines(-1, 100, 27), (std::vector<MIVPos>{27, 54, 81}));
}

TEST(MITimelineGridTest, DeferredInvalidationsBecomeOneRectangle) {
  EXPECT_FALSE(MIRedrawDeferral::accumulate({0, 0, 10, 10}));
  EXPECT_FALSE(MIRedrawDeferral::take().has_value());
  MIRedrawDeferral::deferAllRedraws();
  EXPECT_TRUE(MIRedrawDeferral::accumulate({0, 0, 10, 10}));
  EXPECT_TRUE(MIRedrawDeferral::accumulate({100, 50, 10, 10}));
  EXPECT_TRUE(MIRedrawDeferral::accumulate({}));
  MIRedrawDeferral::stopDeferring();
  EXPECT_EQ(MIRedrawDeferral::take(), (MIPixelRect{0, 0, 110, 60}));
  EXPECT_FALSE(MIRedrawDeferral::take().has_value());
}

}  // namespace
