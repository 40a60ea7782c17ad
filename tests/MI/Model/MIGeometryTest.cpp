/*
 * Checks the geometry helpers on two kinds of rectangle: MIRect, whose horizontal axis is integer
 * time, and NSRect, which holds floats. The tests call free functions with literal values and
 * share no state, so their order does not matter. Those with many inputs loop over a table and
 * print part of the failing row's input. Much of what they fix is edge behaviour: empty
 * rectangles, inclusive borders, integer wrap-around, truncation, null and out-of-range text.
 */
#include "Source/MI/Model/MIGeometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(MIGeometryTest, UnionLeavesOutOnlyRectanglesEmptyInBothDirections) {
  struct Case {
    MIRect a, b, expected;
  };
  // Lies wholly below zero, so a union that counted the zero rectangle's origin would stretch it
  // to -5000, -20, 5000, 20.
  const MIRect negative = MIMakeRect(-5000, -20, 300, 7);
  // In the third row the zero-width rectangle still sets the left edge: 100 to 500 + 50 gives a
  // width of 450.
  const Case cases[] = {
      {MIZeroRect, negative, negative},
      {negative, MIZeroRect, negative},
      // A zero-duration rectangle with a height takes part.
      {MIMakeRect(100, 0, 0, 10), MIMakeRect(500, 5, 50, 1), MIMakeRect(100, 0, 450, 10)},
      {MIMakeRect(100, 0, 10, 0), MIMakeRect(0, 50, 5, 5), MIMakeRect(0, 0, 110, 55)},
      // Two empty rectangles: the second wins.
      {MIMakeRect(7, 7, 0, 0), MIMakeRect(9, 9, 0, 0), MIMakeRect(9, 9, 0, 0)},
      {MIMakeRect(0, 0, 100, 10), MIMakeRect(20, 2, 10, 2), MIMakeRect(0, 0, 100, 10)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MIUnionRect(c.a, c.b), c.expected) << c.a.origin.time << " " << c.b.origin.time;
}

TEST(MIGeometryTest, ContainsIncludesEdgesAndNothingPastThem) {
  const MIRect a = MIMakeRect(100, 10, 1000, 50);
  EXPECT_TRUE(MIContainsRect(a, a));
  EXPECT_FALSE(MIContainsRect(a, MIMakeRect(100, 10, 1001, 50)));
  EXPECT_FALSE(MIContainsRect(a, MIMakeRect(99, 10, 10, 5)));
  EXPECT_FALSE(MIContainsRect(a, MIMakeRect(100, 9, 10, 5)));
  EXPECT_FALSE(MIContainsRect(a, MIMakeRect(100, 10, 10, 51)));
  // An empty rectangle exactly on the far corner, 100 + 1000 and 10 + 50, still counts as inside.
  EXPECT_TRUE(MIContainsRect(a, MIMakeRect(1100, 60, 0, 0)));
}

TEST(MIGeometryTest, AccessorsAndTranslationWrapLikeMachineIntegers) {
  const MIRect r = MIMakeRect(std::numeric_limits<VostTime>::max(), 5, 1, 3);
  // The largest time plus a width of 1 must come out as the smallest time, not saturate.
  EXPECT_EQ(MIMaxX(r), std::numeric_limits<VostTime>::min());
  EXPECT_EQ(MIMaxY(r), 8);
  EXPECT_EQ(MIWidth(r), 1);
  EXPECT_EQ(MIHeight(r), 3);
  EXPECT_EQ(TranslateMIPoint(MIMakePoint(10, 2), MIMakePoint(-20, 3)), MIMakePoint(-10, 5));
  EXPECT_TRUE(MIEqualRects(r, r));
  EXPECT_FALSE(MIEqualSizes(MIMakeSize(1, 2), MIMakeSize(1, 3)));
}

TEST(MIGeometryTest, ClipMovesBeforeItTrims) {
  struct Case {
    NSRect r, bounds, expected;
  };
  // Moving keeps the size: the first row shifts to 50, 10 and stays 100 x 20, where a plain
  // intersection would leave 50 x 10. Only the near edges cause a move, so a start of 120 against
  // a right edge of 100 yields the width -20, which callers must expect. In the last row, trimming
  // first would leave 150 instead of 100.
  const Case cases[] = {
      {{0, 0, 100, 20}, {50, 10, 100, 100}, {50, 10, 100, 20}},
      {{120, 0, 100, 20}, {0, 0, 100, 100}, {120, 0, -20, 20}},
      {{10, 90, 10, 30}, {0, 0, 100, 100}, {10, 90, 10, 10}},
      {{-50, -50, 300, 300}, {0, 0, 100, 100}, {0, 0, 100, 100}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClipNSRect(c.r, c.bounds), c.expected) << c.r.x << "," << c.r.y;
}

TEST(MIGeometryTest, FloatRectangleHelpers) {
  EXPECT_TRUE(IsNSPointInRect({110, 40}, {10, 20, 100, 20}));
  EXPECT_TRUE(IsNSPointInRect({10, 20}, {10, 20, 100, 20}));
  EXPECT_FALSE(IsNSPointInRect({110.5f, 40}, {10, 20, 100, 20}));
  // The corners may come in any order: the smaller coordinates become the origin and the
  // differences the size.
  EXPECT_EQ(RectWithPoints({5, 1}, {2, 9}), (NSRect{2, 1, 3, 8}));
  EXPECT_EQ(TranslateNSRect({1, 2, 3, 4}, {10, 20}), (NSRect{11, 22, 3, 4}));
  EXPECT_EQ(ScaleNSRect({1, 2, 3, 4}, 2, 0.5f), (NSRect{2, 1, 6, 2}));
  EXPECT_EQ(TranslateNSPoint({1, 2}, {-1, 3}), (NSPoint{0, 5}));
}

TEST(MIGeometryTest, IntegerRectanglesTruncateEachFieldAndMapProportionally) {
  // Truncation goes towards zero, so -0.9 gives 0, and comes before the addition: right is 0 + 10,
  // whereas 0.9 + 10.9 would truncate to 11.
  QDRect q = NSRect2Rect({0.9f, -0.9f, 10.9f, 10.9f});
  EXPECT_EQ(q.left, 0);
  EXPECT_EQ(q.top, 0);
  EXPECT_EQ(q.right, 10);
  EXPECT_EQ(q.bottom, 10);
  // Edges are kept to 16 bits, and a NaN does not reach an undefined conversion.
  EXPECT_EQ(NSRect2Rect({40000, 0, 0, 0}).left, static_cast<int16_t>(40000 - 65536));
  EXPECT_EQ(NSRect2Rect({std::numeric_limits<float>::quiet_NaN(), 0, 1, 1}).left, 0);

  EXPECT_EQ(MapNSRect({10, 10, 20, 20}, {0, 0, 100, 100}, {0, 0, 50, 200}), (NSRect{5, 20, 10, 40}));
  // An empty source frame maps to the corner of the destination instead of dividing by 0.
  EXPECT_EQ(MapNSRect({10, 10, 20, 20}, {0, 0, 0, 0}, {3, 4, 50, 50}), (NSRect{3, 4, 0, 0}));
}

TEST(MIGeometryTest, ScaleToFitKeepsProportionsAndCentresRelativeToTheDestination) {
  // Wide source into a square: the width limits.
  EXPECT_EQ(ScaleNSRectToNSRect({0, 0, 200, 100}, {10, 10, 100, 100}, false), (NSRect{10, 10, 100, 50}));
  // Centring returns an offset within the destination: (100 - 50) / 2 = 25, without the
  // destination's own origin of 10.
  EXPECT_EQ(ScaleNSRectToNSRect({0, 0, 200, 100}, {10, 10, 100, 100}, true), (NSRect{0, 25, 100, 50}));
  // Tall source: the height limits.
  EXPECT_EQ(ScaleNSRectToNSRect({0, 0, 100, 200}, {0, 0, 100, 100}, true), (NSRect{25, 0, 50, 100}));
  // An empty source gives some rectangle, never a fault.
  (void)ScaleNSRectToNSRect({0, 0, 0, 0}, {0, 0, 100, 100}, true);
}

TEST(MIGeometryTest, NegativeOfColorInvertsTheComponentsAndKeepsAlpha) {
  const MIRGBAColor red{1, 0, 0, 1};
  EXPECT_EQ(NegativeOfColor(&red), (MIRGBAColor{0, 1, 1, 1}));
  const MIRGBAColor grey{0.25f, 0.5f, 0.75f, 0.5f};
  EXPECT_EQ(NegativeOfColor(&grey), (MIRGBAColor{0.75f, 0.5f, 0.25f, 0.5f}));
  // A null colour yields opaque white.
  EXPECT_EQ(NegativeOfColor(nullptr), (MIRGBAColor{1, 1, 1, 1}));
}

TEST(MIGeometryTest, TimeTextReadsLikeStrtollAndPrintsInFull) {
  struct Case {
    const char* text;
    VostTime expected;
  };
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so parsing by way of floating point
  // would fail here. Numbers too large for the type stop at its limits.
  const Case cases[] = {
      {"  -42abc", -42},
      {"", 0},
      {"abc", 0},
      {"+17", 17},
      {"\t 9007199254740993", 9007199254740993LL},
      {"99999999999999999999999", std::numeric_limits<VostTime>::max()},
      {"-99999999999999999999999", std::numeric_limits<VostTime>::min()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MIVostTimeFromString(c.text), c.expected) << '"' << c.text << '"';
  // The smallest value has no positive counterpart, so printing it by negating first would
  // overflow.
  EXPECT_EQ(MIStringFromVostTime(std::numeric_limits<VostTime>::min()), "-9223372036854775808");
  EXPECT_EQ(MIStringFromVostTime(1234567), "1234567");
}

}  // namespace
