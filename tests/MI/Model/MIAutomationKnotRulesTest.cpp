// Dragging an automation knot: the pointer clamped into the area, the knot's time and value,
// the reordering of the curve, and the drawing loop bounded by the area's width.

#include "Source/MI/Model/MIAutomationKnotRules.h"

#include <gtest/gtest.h>

#include "Source/Vost/cSpline.h"

namespace {

// 100 x 50 pixels from (20, 10), at 2048 frames per pixel.
const MIPixelRect kArea{20, 10, 100, 50};
const MITimelineScale kScale(44, 2);

TEST(MIAutomationKnotRulesTest, APointerOutsideTheAreaStaysOnItsBorder) {
  struct Case {
    MIPixelPoint p;
    MIKnotPlacement placement;
  };
  const Case cases[] = {
      {{70, 35}, {50 * 2048, 0.5f}},
      {{0, 35}, {0, 0.5f}},             // left of the area: time 0
      {{500, 35}, {100 * 2048, 0.5f}},  // right: the right edge
      {{70, -40}, {50 * 2048, 0.0f}},   // below: value 0
      {{70, 400}, {50 * 2048, 1.0f}},   // above: value 1
      {{-5, 999}, {0, 1.0f}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MIKnotPlacementAt(c.p, kArea, kScale), c.placement) << c.p.x << "," << c.p.y;
  EXPECT_EQ(MIKnotPlacementAt({70, 35}, {20, 10, 100, 0}, kScale).value, 0.0f);
}

TEST(MIAutomationKnotRulesTest, AKnotDraggedPastItsNeighbourChangesPlaces) {
  cSpline spline;
  auto* a = new cSplineKnot(0, 0.2f);
  auto* b = new cSplineKnot(40 * 2048, 0.8f);
  auto* c = new cSplineKnot(80 * 2048, 0.4f);
  spline.addKnot(a);
  spline.addKnot(b);
  spline.addKnot(c);
  const MIKnotPlacement to = MIKnotPlacementAt({20 + 90, 10 + 25}, kArea, kScale);
  spline.changeKnotValues(b, to.time, to.value);
  EXPECT_EQ(spline.firstKnot(), a);
  EXPECT_EQ(a->nextKnot(), c);
  EXPECT_EQ(c->nextKnot(), b);
  EXPECT_EQ(b->time(), 90 * 2048);
  EXPECT_FLOAT_EQ(b->value(), 0.5f);
  // The dragged knot's square follows it.
  const MIPixelRect square = MIAutomationKnotSquare(*b, kArea, kScale);
  EXPECT_DOUBLE_EQ(square.x, 20 + 90 - 3);
  EXPECT_DOUBLE_EQ(square.y, 10 + 25 - 3);
  EXPECT_DOUBLE_EQ(square.width, 6);
}

TEST(MIAutomationKnotRulesTest, TheCurveIsDrawnOneSegmentPerColumnAndNoMore) {
  cSpline spline;
  spline.addKnot(new cSplineKnot(0, 1.0f));
  const std::vector<MICurveSegment> segments = MIAutomationCurveSegments(spline, kArea, kScale);
  ASSERT_EQ(segments.size(), 101u);
  EXPECT_DOUBLE_EQ(segments[0].from.x, 19);
  EXPECT_DOUBLE_EQ(segments[0].to.x, 20);
  EXPECT_DOUBLE_EQ(segments.back().to.x, 120);
  EXPECT_DOUBLE_EQ(segments.back().to.y, 60);
  // At the closest zoom a pixel is one frame; a huge area is still walked once per column.
  const auto wide = MIAutomationCurveSegments(spline, {0, 0, 5000, 10}, MITimelineScale(82, 2));
  EXPECT_EQ(wide.size(), 5001u);
  EXPECT_TRUE(MIAutomationCurveSegments(spline, {0, 0, -3, 10}, kScale).empty());
}

}  // namespace
