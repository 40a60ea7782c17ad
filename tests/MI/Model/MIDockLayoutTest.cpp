// The dock bar's arithmetic: row widths, stretchable shares, the bar's size in and out of a
// main window, and where a dropped item lands.

#include <gtest/gtest.h>

#include "Source/MI/Model/MIDockLayout.h"

namespace {

MIDockItemSize Fixed(float w, float h = 120) { return {w, h, false}; }
MIDockItemSize Stretch(float w, float h = 120) { return {w, h, true}; }

TEST(MIDockLayoutTest, TwoFixedItemsMakeA174WideRowAndAPanelBarTakesThatWidth) {
  EXPECT_EQ(MIDockRowWidth({Fixed(100), Fixed(50)}), 174.0f);
  const MIDockLayoutResult panel = MIDockLayoutRows({{Fixed(100), Fixed(50)}}, 500, false);
  EXPECT_EQ(panel.barWidth, 174.0f);
  EXPECT_EQ(panel.barHeight, 8.0f + 120.0f + 8.0f);
  ASSERT_EQ(panel.frames.size(), 1u);
  EXPECT_EQ(panel.frames[0][0], (NSRect{8, 8, 100, 120}));
  EXPECT_EQ(panel.frames[0][1], (NSRect{116, 8, 50, 120}));
  // In a main window the bar keeps its width.
  EXPECT_EQ(MIDockLayoutRows({{Fixed(100), Fixed(50)}}, 500, true).barWidth, 500.0f);
}

TEST(MIDockLayoutTest, RowsStackWithTheLastItemsHeightAndEmptyRowsVanish) {
  const MIDockLayoutResult r = MIDockLayoutRows({{Fixed(100, 40), Fixed(60, 30)}, {}, {Fixed(200, 50)}}, 0, false);
  ASSERT_EQ(r.frames.size(), 2u);
  // The second row starts below the first row's last item (30 high), 8 further down.
  EXPECT_EQ(r.frames[1][0], (NSRect{8, 8 + 30 + 8, 200, 50}));
  EXPECT_EQ(r.barHeight, 8 + 30 + 8 + 50 + 8.0f);
  EXPECT_EQ(r.barWidth, MIDockRowWidth({Fixed(200)}));  // the widest row
}

TEST(MIDockLayoutTest, StretchableItemsShareTheSpareWidthEquallyAndTheBarKeepsItsWidth) {
  // Row width 8 + 108 + 58 + 58 = 232; 400 - 232 = 168 spare for two stretchables.
  const MIDockLayoutResult r = MIDockLayoutRows({{Fixed(100), Stretch(50), Stretch(50)}}, 400, false);
  EXPECT_EQ(r.barWidth, 400.0f);
  EXPECT_EQ(r.frames[0][1].width, 50 + 84.0f);
  EXPECT_EQ(r.frames[0][2].width, 50 + 84.0f);
  EXPECT_EQ(r.frames[0][2].x, 8 + 100 + 8 + 134 + 8.0f);
  // A bar narrower than the row stretches nothing below its minimum.
  EXPECT_EQ(MIDockLayoutRows({{Stretch(300)}}, 100, false).frames[0][0].width, 300.0f);
}

TEST(MIDockLayoutTest, ADropLandsBeforeOrAfterAnItemByTheHalvesOfItsSpan) {
  // One row: items at x 8 (100 wide) and 116 (50 wide), y 8 to 128; the bar is 400 wide.
  const std::vector<std::vector<MIDockPlacedItem>> rows = {{{{8, 8, 100, 120}, 100}, {{116, 8, 50, 120}, 50}}};
  struct Case {
    float x, y;
    MIDockDropLocation expected;
  };
  const Case cases[] = {
      {20, 50, {0, 0}},   // left half of the first item
      {58, 50, {0, 1}},   // its middle counts as the right half
      {110, 50, {0, 1}},  // the gap after it belongs to it
      {130, 50, {0, 1}},  // left half of the second item
      {141, 50, {0, 2}},  // right half of the second
      {300, 50, {0, 0}},  // beyond every span: the row's start
      {20, 8, {0, 0}},    // on the band's edge: no row, row 0 position 0
      {20, 200, {0, 0}},  // below every row
  };
  for (const Case& c : cases)
    EXPECT_EQ(MIDockDropLocationFor(rows, 60, 400, {c.x, c.y}), c.expected) << c.x << "," << c.y;
  // Too wide for what the row leaves (400 - 150 = 250): a new row after it.
  EXPECT_EQ(MIDockDropLocationFor(rows, 251, 400, {20, 50}), (MIDockDropLocation{1, 0}));
  EXPECT_EQ(MIDockDropLocationFor(rows, 250, 400, {20, 50}), (MIDockDropLocation{0, 0}));
}

} // namespace
