// The generic effect editor's rules: the slider mapping (linear and logarithmic) with its
// guards, the clamps of typed values, the preset item, the height, the link codes and the
// pad's cursor arithmetic.

#include "Source/MI/Model/MIRuroVudoriRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace mi_rv;

namespace {

// Each row is checked in both directions, so the two mapping functions must stay inverses of each
// other. On a logarithmic range the midpoint is the geometric mean: a range of 0 to 20000 starts
// at 2, because 0 has no logarithm, and halfway gives sqrt(2 * 20000) = 200.
TEST(MIRuroVudoriRulesTest, SliderMappingTable) {
  struct Case {
    float min, max;
    bool linear;
    float fraction, value;
  };
  const Case cases[] = {
      {0, 20000, false, 0.0f, 2.0f},        {0, 20000, false, 0.5f, 200.0f},  {0, 20000, false, 1.0f, 20000.0f},
      {20, 20000, false, 0.0f, 20.0f},      {20, 20000, false, 1.0f, 20000.0f},
      {-10, 10, true, 0.25f, -5.0f},        {-10, 10, true, 0.0f, -10.0f},    {-10, 10, true, 1.0f, 10.0f},
      {10, -10, true, 0.25f, 5.0f},  // a reversed range runs the other way
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " at " << c.fraction);
    // The tolerance grows with the value, about 0.2 at 20000, and the added constant keeps some
    // room for values near zero.
    EXPECT_NEAR(ValueFromFraction(c.fraction, c.min, c.max, c.linear), c.value, std::fabs(c.value) * 1e-5f + 1e-5f);
    EXPECT_NEAR(FractionFromValue(c.value, c.min, c.max, c.linear), c.fraction, 1e-5f);
  }
}

TEST(MIRuroVudoriRulesTest, DegenerateRangesStayFinite) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float min, max, value;
    bool linear;
  };
  // These rows have equal ends, ends or values that are zero or negative, where a logarithm is
  // undefined, a reversed range, and values that are infinite or not a number.
  const Case cases[] = {
      {5, 5, 5, true},    {5, 5, 7, false},  {0, 0, 0, false},      {-100, 20000, 50, false},
      {-20000, 0, -50, false}, {0, -5, -1, false}, {20, 20000, -3, false}, {20, 20000, 0, false},
      {0, 20000, inf, false},  {-3, 3, NAN, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " value " << c.value);
    for (float f : {0.0f, 0.3f, 1.0f, NAN}) {
      EXPECT_TRUE(std::isfinite(ValueFromFraction(f, c.min, c.max, c.linear)));
    }
    EXPECT_TRUE(std::isfinite(FractionFromValue(c.value, c.min, c.max, c.linear)));
  }
  // Zero width: fraction 0, value min.
  EXPECT_EQ(FractionFromValue(5, 5, 5, true), 0.0f);
  // Dividing by max - min would be a division by zero here, so the fraction has no effect.
  EXPECT_EQ(ValueFromFraction(0.7f, 5, 5, false), 5.0f);
  // A log range across zero is mapped linearly.
  EXPECT_FLOAT_EQ(ValueFromFraction(0.5f, -100, 20000, false), 9950.0f);
}

TEST(MIRuroVudoriRulesTest, TypedValuesAreClamped) {
  EXPECT_EQ(ClampValue(15, -10, 10), 10.0f);
  EXPECT_EQ(ClampValue(-15, -10, 10), -10.0f);
  // The ends are put in order first, which is why 3 passes unchanged in the next check.
  EXPECT_EQ(ClampValue(15, 10, -10), 10.0f) << "reversed range: the smaller end is the lower";
  EXPECT_EQ(ClampValue(3, 10, -10), 3.0f);
  EXPECT_EQ(ClampMin(500, -110, 110), 110.0f) << "a min above the absolute maximum stores the maximum";
  // The order of the two bounds matters when they are reversed: raising -500 to 110 and then
  // lowering it to -110 gives -110, while the opposite order would end at 110.
  EXPECT_EQ(ClampMin(-500, 110, -110), -110.0f);
  EXPECT_EQ(ClampMax(500, -110, 110), 110.0f);
  EXPECT_EQ(ClampMax(-500, -110, 110), -110.0f);
  EXPECT_EQ(ClampMax(5, 10, 0), 10.0f) << "at most absMax, then at least absMin";
}

TEST(MIRuroVudoriRulesTest, OnlyFiniteNumbersAreTaken) {
  EXPECT_EQ(ParseTypedValue("15"), 15.0f);
  EXPECT_EQ(ParseTypedValue(" -2.5 "), -2.5f);
  EXPECT_EQ(ParseTypedValue("1e3"), 1000.0f);
  // Trailing text rejects the whole entry. 1e39 fits a double but exceeds the largest float, about
  // 3.4e38, so the range check has to hold for float.
  for (const char* bad : {"", "  ", "abc", "12abc", "nan", "inf", "-inf", "1e999", "1e39"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseTypedValue(bad).has_value());
  }
}

TEST(MIRuroVudoriRulesTest, PresetItemMatchesTitlesExactly) {
  const std::vector<std::string> titles{"Warm", "Bright"};
  EXPECT_EQ(PresetItemForName("Bright", titles), 1);
  EXPECT_EQ(PresetItemForName("bright", titles), 2) << "a case difference selects User Preset";
  EXPECT_EQ(PresetItemForName("", titles), 2);
  // The User Preset item follows the last title, so its index equals the number of titles, 0 for
  // an empty list.
  EXPECT_EQ(PresetItemForName("Warm", {}), 0);
}

TEST(MIRuroVudoriRulesTest, HeightAndParameterLimit) {
  EXPECT_EQ(EditorHeight(0), 363);
  EXPECT_EQ(EditorHeight(32), 37 * 32 + 363);
  EXPECT_TRUE(AcceptsParamCount(0));
  EXPECT_TRUE(AcceptsParamCount(32));
  EXPECT_FALSE(AcceptsParamCount(33));
  EXPECT_FALSE(AcceptsParamCount(-1));
  // Rows are stacked upwards from 330, 37 apart, with the last parameter lowest: of four rows, row
  // 3 is at 330 and row 0 at 441.
  EXPECT_EQ(RowBase(3, 4), 330);
  EXPECT_EQ(RowBase(0, 4), 330 + 3 * 37);
  EXPECT_EQ(TopRowY(4), 330 + 4 * 37);
}

TEST(MIRuroVudoriRulesTest, LinkCodesCycleBackToNone) {
  int s = 0;
  std::vector<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    s = NextLinkSource(s);
    seen.push_back(LinkImageName(s));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"RVHorizontalSmall", "RVVerticalSmall", "RVPressureSmall", "RVNoneSmall"}));
  // A code outside the cycle restarts at 0 instead of counting on.
  EXPECT_EQ(NextLinkSource(9), 0);
}

TEST(MIRuroVudoriRulesTest, PadCursorPinsToTheEdgesAndCentres) {
  const PadGeometry pad{394, 300, 17, 17};
  for (const PadPoint p : {PadPoint{-50, -50}, PadPoint{0, 0}, PadPoint{3, 2}}) {
    const PadPoint o = CursorOriginForClick(p, pad);
    EXPECT_EQ(SourceX(o.x, pad), 0.0);
    EXPECT_EQ(SourceY(o.y, pad), 0.0);
  }
  for (const PadPoint p : {PadPoint{1000, 1000}, PadPoint{394, 300}, PadPoint{390, 299}}) {
    const PadPoint o = CursorOriginForClick(p, pad);
    EXPECT_EQ(SourceX(o.x, pad), 1.0);
    EXPECT_EQ(SourceY(o.y, pad), 1.0);
  }
  // The cursor is centred on the click, so its origin is 197 - 8.5 = 188.5, half of the 394 - 17 =
  // 377 pixels it can travel.
  const PadPoint centre = CursorOriginForClick({197, 150}, pad);
  EXPECT_EQ(SourceX(centre.x, pad), 0.5);
  EXPECT_EQ(SourceY(centre.y, pad), 0.5);
  const PadPoint corner = CursorOriginForSources(1, 1, pad);
  EXPECT_EQ(corner.x + pad.cursorWidth, pad.width);
  EXPECT_EQ(corner.y + pad.cursorHeight, pad.height);
  // A pad no larger than its cursor gives 0, never a division by zero.
  const PadGeometry tiny{10, 10, 17, 17};
  EXPECT_EQ(SourceX(CursorOriginForClick({5, 5}, tiny).x, tiny), 0.0);
}

}  // namespace
