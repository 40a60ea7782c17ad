// The zoom tables, the time/pixel conversions with their truncation, and the scrolling
// rules of the timeline, at the default zoom and at the extremes.
#include "Source/MI/Model/MITimelineScale.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace {

// Indexes, not zoom values: the table has 83 entries, and this is its last. The number of frames
// is what the name gives.
constexpr uint32_t kOneFramePerPixel = 82;
constexpr uint32_t kThreeFramesPerPixel = 80;

TEST(MITimelineScaleTest, TheHorizontalTableFollowsItsRuleFromFarthestToClosest) {
  EXPECT_EQ(MIHZoomPNValue(0), 4194304);
  EXPECT_EQ(MIHZoomPNValue(44), 2048);
  EXPECT_EQ(MIHZoomPNValue(52), 512);
  EXPECT_EQ(MIHZoomPNValue(kOneFramePerPixel), 1);
  EXPECT_EQ(MIHZoomPNValue(kThreeFramesPerPixel), 3);
  // Every step is a closer view, and 320 is the one value of the groups left out.
  for (uint32_t i = 1; i < kMINbHZoomIndices; ++i) {
    // A strict decrease also means that no two indexes give the same zoom.
    EXPECT_LT(MIHZoomPNValue(i), MIHZoomPNValue(i - 1)) << i;
    EXPECT_NE(MIHZoomPNValue(i), 320);
  }
  // The middle of the table runs on without 320.
  std::vector<int32_t> middle;
  for (uint32_t i = 51; i <= 59; ++i)
    middle.push_back(MIHZoomPNValue(i));
  EXPECT_EQ(middle, (std::vector<int32_t>{640, 512, 448, 384, 256, 224, 192, 160, 128}));
  // The last group then the final four.
  std::vector<int32_t> tail;
  for (uint32_t i = 75; i < kMINbHZoomIndices; ++i)
    tail.push_back(MIHZoomPNValue(i));
  EXPECT_EQ(tail, (std::vector<int32_t>{8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST(MITimelineScaleTest, TheVerticalTableAndThePerPixelRule) {
  // A positive value is units per pixel, a negative one pixels per unit, so -2 becomes 1/2 and -5
  // becomes 1/5 unit per pixel below.
  const int32_t expected[] = {3, 2, 1, -2, -5};
  for (uint32_t i = 0; i < kMINbVZoomIndices; ++i)
    EXPECT_EQ(MIVZoomPNValue(i), expected[i]);
  EXPECT_DOUBLE_EQ(MIVPosPerPixel(0), 3.0);
  EXPECT_DOUBLE_EQ(MIVPosPerPixel(3), 0.5);
  EXPECT_DOUBLE_EQ(MIVPosPerPixel(4), 0.2);
  EXPECT_DOUBLE_EQ(MIFramesPerPixel(44), 2048.0);
  const MITimelineScale scale;
  EXPECT_EQ(scale.hZoomIndex(), 44u);
  EXPECT_EQ(scale.vZoomIndex(), 2u);
}

// Indexes read from a document or the settings are outside input (they index the tables).
TEST(MITimelineScaleTest, IndexesOutsideTheTablesFallBackOrAreRefused) {
  EXPECT_EQ(MIClampHZoomIndex(82), 82u);
  // One past the end gives the default index 44, not the nearest valid one, 82.
  EXPECT_EQ(MIClampHZoomIndex(83), kMIDefaultHZoomIndex);
  EXPECT_EQ(MIClampHZoomIndex(-1), kMIDefaultHZoomIndex);
  EXPECT_EQ(MIClampHZoomIndex(INT64_MAX), kMIDefaultHZoomIndex);
  EXPECT_EQ(MIClampVZoomIndex(4), 4u);
  EXPECT_EQ(MIClampVZoomIndex(5), kMIDefaultVZoomIndex);
  // The table lookup checks its index too and answers with the value of the default zoom.
  EXPECT_EQ(MIHZoomPNValue(4000000000u), 2048);
  MITimelineScale scale(10, 1);
  // The setters refuse instead of falling back: they return false and the scale keeps the indexes
  // it had.
  EXPECT_FALSE(scale.setHZoomIndex(83));
  EXPECT_FALSE(scale.setVZoomIndex(5));
  EXPECT_EQ(scale.hZoomIndex(), 10u);
  EXPECT_EQ(scale.vZoomIndex(), 1u);
}

TEST(MITimelineScaleTest, ConversionsTruncateTowardZero) {
  const MITimelineScale byDefault;  // 2048 frames per pixel
  EXPECT_EQ(byDefault.timeToPixel(4096), 2.0);
  EXPECT_EQ(byDefault.pixelToTime(2.0), 4096);
  EXPECT_EQ(byDefault.timeToPixel(1024), 0.5);
  EXPECT_EQ(byDefault.pixelToTime(0.5), 1024);
  EXPECT_EQ(byDefault.pixelToTime(0.75), 1536);
  // At 2048 frames per pixel the product is exact here. Truncating toward zero matters in the next
  // lines, where -0.2048 and 0.8192 both become 0.
  EXPECT_EQ(byDefault.pixelToTime(-0.5), -1024);
  EXPECT_EQ(byDefault.pixelToTime(-0.0001), 0);
  EXPECT_EQ(byDefault.pixelToTime(0.0004), 0);
  // The double version keeps the fraction that pixelToTime drops.
  EXPECT_DOUBLE_EQ(byDefault.pixelToDoubleTime(0.0004), 0.8192);

  const MITimelineScale three(kThreeFramesPerPixel, 2);
  // -0.7 * 3 is -2.1; rounding down would give -3.
  EXPECT_EQ(three.pixelToTime(-0.7), -2);

  // Pixels per unit: a value of −4 is four pixels per frame.
  EXPECT_EQ(MIUnitsToPixels(3, -4), 12.0);
  // 13 pixels at four per unit are 3.25 units.
  EXPECT_EQ(MITruncateTowardZero(MIPixelsToUnits(13, -4)), 3);

  const MITimelineScale fivePerUnit(44, 4);
  EXPECT_EQ(fivePerUnit.pixelToVPos(7.0), 1);
  EXPECT_EQ(fivePerUnit.pixelToVPos(-7.0), -1);
  EXPECT_EQ(fivePerUnit.vposToPixel(3), 15.0);
  const MITimelineScale threeUnitsPerPixel(44, 0);
  // Compared in single precision because 10 / 3 has no exact binary form.
  EXPECT_FLOAT_EQ(static_cast<float>(threeUnitsPerPixel.vposToPixel(10)), 3.3333333f);
  // Beyond 32 bits a position saturates instead of wrapping.
  EXPECT_EQ(fivePerUnit.pixelToVPos(1e12), INT32_MAX);
  // NaN compares false with both limits of a range, so it needs a result of its own.
  EXPECT_EQ(fivePerUnit.pixelToVPos(NAN), 0);
}

// Origin and size convert on their own: the end is not the conversion of the pixel end.
TEST(MITimelineScaleTest, ARectangleConvertsItsOriginAndItsSizeSeparately) {
  const MITimelineScale scale(kOneFramePerPixel, 2);
  // The 10.5 of the origin and the 10.5 of the size each lose their half, so the end is 10 + 10 =
  // 20, while the pixel end 21.0 converts to 21.
  const MIRect r = scale.pixelsToRect({10.5, 10.5, 10.5, 10.5});
  EXPECT_EQ(r, MIMakeRect(10, 10, 10, 10));
  EXPECT_EQ(MIMaxX(r), 20);
  EXPECT_EQ(scale.pixelToTime(21.0), 21);
  EXPECT_EQ(scale.rectToPixels(MIMakeRect(3, 4, 5, 6)), (MIPixelRect{3, 4, 5, 6}));
}

// Double pixels keep whole frames far beyond where single precision gives out, and a time
// comes back from its pixel unchanged at every zoom.
TEST(MITimelineScaleTest, TimesSurviveARoundTripThroughPixelsAtEveryZoom) {
  const MITimelineScale closest(kOneFramePerPixel, 2);
  // 2^33 is beyond single precision's 24 bits for odd neighbours such as far + 1, but well within
  // the 53 bits of a double.
  const VostTime far = VostTime{1} << 33;
  EXPECT_EQ(closest.timeToPixel(far), 8589934592.0);
  EXPECT_EQ(closest.pixelToTime(closest.timeToPixel(far)), far);
  EXPECT_EQ(closest.pixelToTime(closest.timeToPixel(far + 1)), far + 1);
  EXPECT_EQ(closest.columnOfTime(far + 1), far + 1);
  const VostTime times[] = {1, 7, 4095, 44100, 48000LL * 3600 * 24, far + 7, -3000};
  // At zooms such as three frames per pixel the quotient is inexact, so multiplying back can land
  // a hair under the whole number. Plain truncation would then return one frame too few.
  for (uint32_t index = 0; index < kMINbHZoomIndices; ++index) {
    const MITimelineScale scale(index, 2);
    for (VostTime t : times)
      EXPECT_EQ(scale.pixelToTime(scale.timeToPixel(t)), t) << "index " << index << " time " << t;
  }
  for (uint32_t index = 0; index < kMINbVZoomIndices; ++index) {
    const MITimelineScale scale(44, index);
    // 1 << 30 is large yet below INT32_MAX, so the saturation of positions does not come into
    // play.
    for (MIVPos v : {1, 25, 55, 1000, -7, 1 << 30})
      EXPECT_EQ(scale.pixelToVPos(scale.vposToPixel(v)), v) << "index " << index << " position " << v;
  }
}

TEST(MITimelineScaleTest, TruncationKeepsFractionsThatAreNotRoundingErrors) {
  EXPECT_EQ(MITruncateTowardZero(2.9999), 2);
  EXPECT_EQ(MITruncateTowardZero(-2.9999), -2);
  // The double just below 3 counts as a rounding error and gives 3, while 2.9999 above is a real
  // fraction and gives 2.
  EXPECT_EQ(MITruncateTowardZero(2.9999999999999996), 3);
  // Values outside 64 bits stop at the limits, since converting them directly to an integer is
  // undefined.
  EXPECT_EQ(MITruncateTowardZero(1e30), INT64_MAX);
  EXPECT_EQ(MITruncateTowardZero(-1e30), INT64_MIN);
  EXPECT_EQ(MITruncateTowardZero(NAN), 0);
}

TEST(MITimelineScaleTest, TheFollowRuleScrollsOnlyWhenTheBarLeavesTheVisibleWidth) {
  struct Case {
    double bar;
    // The new left edge of the view, or nullopt when the view stays put.
    std::optional<double> origin;
  } const cases[] = {
      {1496.0, 1491.0}, {1495.0, 1490.0}, {1494.9, std::nullopt}, {1400.0, std::nullopt},
      {1000.0, std::nullopt}, {999.5, 994.5}, {900.0, 895.0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MIFollowPlayBarOrigin(c.bar, 1000.0, 500.0), c.origin) << c.bar;
}

TEST(MITimelineScaleTest, ALocatorMoveRedrawsTheStripBetweenItsTwoPlaces) {
  const MIPixelRect frame{0.0, -5.0, 1000.0, 300.0};
  // The strip runs from the lower place less one pixel to the higher plus one, 39 to 101, and
  // takes its height from the frame. Swapping the places below gives the same strip.
  EXPECT_EQ(MILocatorMoveRect(100.0, 40.0, frame), (MIPixelRect{39.0, -5.0, 62.0, 300.0}));
  EXPECT_EQ(MILocatorMoveRect(40.0, 100.0, frame), (MIPixelRect{39.0, -5.0, 62.0, 300.0}));
  EXPECT_EQ(MILocatorMoveRect(40.25, 40.25, frame), std::nullopt);
}

TEST(MITimelineScaleTest, ScrollOriginsStayInsideTheExtent) {
  EXPECT_EQ(MIClampScrollOrigin(-5.0, 0.0, 1000.0, 300.0), 0.0);
  // The farthest origin is 1000 - 300 = 700, which puts the right edge of the view at the end of
  // the extent.
  EXPECT_EQ(MIClampScrollOrigin(900.0, 0.0, 1000.0, 300.0), 700.0);
  // With an extent shorter than the view the farthest origin would be -100, so the start wins.
  EXPECT_EQ(MIClampScrollOrigin(50.0, 0.0, 200.0, 300.0), 0.0);
  EXPECT_EQ(MIClampScrollOrigin(NAN, 10.0, 1000.0, 300.0), 10.0);
  EXPECT_EQ(MICenteredOrigin(100.0, 500.0), 0.0);
  // 1000 less half of 500. The line above would give -150 by the same sum and stops at 0.
  EXPECT_EQ(MICenteredOrigin(1000.0, 500.0), 750.0);
}

// A day at 48 kHz and one frame per pixel is wider than an int can count: the bar walks it
// in steps and still reaches both ends exactly.
TEST(MITimelineScaleTest, ScrollBarsReachBothEndsOfAnExtentPastIntMax) {
  const double range = 48000.0 * 3600 * 24 - 900.0;
  const MIScrollBarMapping wide(range);
  EXPECT_GT(wide.pixelsPerStep(), 1.0);
  // Keeping the maximum to half of INT_MAX is what forces more than one pixel per step for this
  // range of 4,147,199,100.
  EXPECT_LE(wide.maximum(), INT_MAX / 2);
  EXPECT_EQ(wide.offsetForValue(0), 0.0);
  // The last value must give the range itself, not a product of steps that could fall short of or
  // pass the end.
  EXPECT_EQ(wide.offsetForValue(wide.maximum()), range);
  EXPECT_EQ(wide.valueForOffset(range), wide.maximum());
  EXPECT_EQ(wide.valueForOffset(0.0), 0);
  EXPECT_LE(wide.offsetForValue(wide.maximum() - 1), range);
  // Starts below zero so that the first value, 0, passes the check that values never go back.
  int last = -1;
  for (double offset = 0.0; offset < range; offset += range / 97.0) {
    const int value = wide.valueForOffset(offset);
    EXPECT_GE(value, last);
    // Going to a bar value and back may move the view by one step at most.
    EXPECT_LE(std::fabs(wide.offsetForValue(value) - offset), wide.pixelsPerStep());
    last = value;
  }

  const MIScrollBarMapping narrow(1234.5);
  EXPECT_EQ(narrow.pixelsPerStep(), 1.0);
  // The maximum rounds up so that the last half pixel can be reached; its offset is then held to
  // 1234.5.
  EXPECT_EQ(narrow.maximum(), 1235);
  EXPECT_EQ(narrow.offsetForValue(1235), 1234.5);
  EXPECT_EQ(narrow.offsetForValue(17), 17.0);
  // A negative range, as when the content is smaller than the view, or NaN leaves nothing to
  // scroll.
  EXPECT_EQ(MIScrollBarMapping(-10.0).maximum(), 0);
  EXPECT_EQ(MIScrollBarMapping(NAN).maximum(), 0);
}

TEST(MITimelineScaleTest, TheScrollPointReadsBackExactlyAndBadTextIsRefused) {
  EXPECT_EQ(MIStringFromPixelPoint({10, 20}), "{10, 20}");
  EXPECT_EQ(MIStringFromPixelPoint({10.5, -3}), "{10.5, -3}");
  // These need more than the six digits that streams and printf give by default: 4147199400 would
  // come back rounded.
  for (MIPixelPoint p : {MIPixelPoint{0, 0}, MIPixelPoint{4147199400.0, 600}, MIPixelPoint{0.1, 1e-7}})
    EXPECT_EQ(MIPixelPointFromString(MIStringFromPixelPoint(p)), p);
  EXPECT_EQ(MIPixelPointFromString(" { 3 ,4.5 } "), (MIPixelPoint{3, 4.5}));
  // Whole-text matches only: text after the brace is refused, as are numbers that are not finite,
  // including 1e400, which overflows a double.
  for (const char* bad : {"", "{}", "{1}", "{1, 2", "1, 2", "{nan, 2}", "{1, inf}", "{1e400, 0}", "{1, 2}x", "{a, b}"})
    EXPECT_EQ(MIPixelPointFromString(bad), std::nullopt) << bad;
}

TEST(MITimelineScaleTest, PixelRectangles) {
  const MIPixelRect a{0, 0, 10, 10};
  const MIPixelRect b{5, -5, 10, 10};
  // Spans x from 0 to 15 and y from -5 to 10.
  EXPECT_EQ(MIUnionPixelRect(a, b), (MIPixelRect{0, -5, 15, 15}));
  EXPECT_EQ(MIUnionPixelRect(a, MIPixelRect{}), a);
  EXPECT_TRUE(MIPixelRectsIntersect(a, b));
  // Rectangles that only share an edge do not intersect, in line with the right edge not belonging
  // to the rectangle below.
  EXPECT_FALSE(MIPixelRectsIntersect(a, MIPixelRect{10, 0, 5, 5}));
  EXPECT_TRUE(MIPixelRectContains(a, {0, 0}));
  EXPECT_FALSE(MIPixelRectContains(a, {10, 5}));
}

}  // namespace
