// The rubber band's arithmetic: its rectangle, the strips redrawn as it changes, what it
// catches and how the modes combine with the selection held at the press.

#include "Source/MI/Model/MIRubberBand.h"

#include <gtest/gtest.h>

namespace {

TEST(MIRubberBandTest, TheBandSpansBothPointsWhateverTheirOrder) {
  EXPECT_EQ(MIRectWithPoints({50, 80}, {10, 20}), (MIPixelRect{10, 20, 40, 60}));
  EXPECT_EQ(MIRectWithPoints({10, 80}, {50, 20}), (MIPixelRect{10, 20, 40, 60}));
  EXPECT_TRUE(MIRectWithPoints({10, 10}, {10, 50}).isEmpty());
}

TEST(MIRubberBandTest, TheStripsCoverTheChange) {
  struct Case {
    MIPixelRect o, n, v, h;
  };
  const Case cases[] = {
      // The right edge moves out: a column at the old right edge, and no row.
      {{10, 10, 40, 40}, {10, 10, 60, 40}, {50, 10, 20, 40}, {10, 50, 40, 0}},
      // The top edge moves up: the row above, and no column.
      {{10, 10, 40, 40}, {10, 10, 40, 60}, {50, 10, 0, 60}, {10, 50, 40, 20}},
      // The left and bottom edges move (the press was top right): both strips.
      {{10, 10, 40, 40}, {0, 0, 50, 50}, {0, 0, 10, 50}, {10, 0, 40, 10}},
      // Both horizontal edges moved (the mouse crossed the press point): old and new.
      {{10, 10, 40, 40}, {0, 10, 10, 40}, {0, 10, 10, 40}, {10, 10, 40, 40}},
  };
  for (const Case& c : cases) {
    MIPixelRect v;
    MIPixelRect h;
    MIRubberBandRedrawStrips(c.o, c.n, &v, &h);
    EXPECT_EQ(v, c.v) << c.n.x << "," << c.n.y << "," << c.n.width << "," << c.n.height;
    EXPECT_EQ(h, c.h) << c.n.x << "," << c.n.y << "," << c.n.width << "," << c.n.height;
  }
}

TEST(MIRubberBandTest, WhatTheBandCatches) {
  const MIPixelRect frame{100, 100, 50, 20};
  EXPECT_TRUE(MIRubberBandCatches({90, 90, 20, 20}, frame));      // overlaps a corner
  EXPECT_TRUE(MIRubberBandCatches({0, 0, 500, 500}, frame));       // holds it whole
  EXPECT_FALSE(MIRubberBandCatches({110, 105, 10, 5}, frame));     // drawn inside it
  EXPECT_FALSE(MIRubberBandCatches(frame, frame));                 // equal to it
  EXPECT_FALSE(MIRubberBandCatches({150, 100, 10, 10}, frame));    // only touches
  EXPECT_FALSE(MIRubberBandCatches({90, 90, 0, 100}, frame));      // zero width
  EXPECT_FALSE(MIRubberBandCatches({120, 110, 0, 0}, frame));      // zero size
}

TEST(MIRubberBandTest, ModesCombineCaughtWithWasSelected) {
  using M = MIRubberBandMode;
  // caught, was → replace, toggle, extend
  struct Case {
    bool caught, was, replace, toggle, extend;
  };
  for (const Case& c : {Case{false, false, false, false, false}, Case{true, false, true, true, true},
                        Case{false, true, false, true, true}, Case{true, true, true, false, true}}) {
    EXPECT_EQ(MIRubberBandSelects(M::kReplace, c.caught, c.was), c.replace);
    EXPECT_EQ(MIRubberBandSelects(M::kToggle, c.caught, c.was), c.toggle);
    EXPECT_EQ(MIRubberBandSelects(M::kExtend, c.caught, c.was), c.extend);
  }
}

}  // namespace
