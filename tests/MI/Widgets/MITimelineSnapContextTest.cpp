// What the window's snapper reads of its view: the grid unit from the preferences or the
// ruler, the view's positions and markers, and its conversions.

#include "Source/MI/Timeline/MITimelineSnapContext.h"

#include "MITimelineTestSupport.h"
#include "Source/MI/Timeline/MIRuler.h"

using namespace mi_test;

namespace {

using MITimelineSnapContextTest = TimelineTest;

TEST_F(MITimelineSnapContextTest, TheGridUnitComesFromThePreferenceOrTheRuler) {
  auto* view = MakeView();
  MIRuler ruler;
  ruler.setTopLevelContainerView(view);
  MISnapperDB db;
  MITimelineSnapContext context(view, &db);
  MITimelinePreferences preferences;
  preferences.horizontalGridSpacing = 3;
  view->setPreferences(preferences);
  EXPECT_EQ(context.gridTimeUnit(), 30.0 * 48000);  // not doubled for snapping
  preferences.horizontalGridSpacing = 0;
  view->setPreferences(preferences);
  const std::optional<MITime> sub = ruler.minSubTimeUnit();
  EXPECT_EQ(context.gridTimeUnit(), sub ? sub->getDoubleTime() : ruler.minTimeUnit().getDoubleTime());
  // The musical display has no finer unit: the ruler's main one.
  MIRulerTimeFormat musical;
  musical.musical = true;
  ruler.setTimeFormat(musical);
  ASSERT_FALSE(ruler.minSubTimeUnit().has_value());
  EXPECT_EQ(context.gridTimeUnit(), ruler.minTimeUnit().getDoubleTime());
  preferences.gridVSpacingIndex = 12;
  view->setPreferences(preferences);
  EXPECT_EQ(context.gridVSpacing(), 100);
}

TEST_F(MITimelineSnapContextTest, TheSnapperPullsTowardTheViewsPositionsAtItsZoom) {
  auto* view = MakeView();
  MITimelineSnapContext context(view, nullptr);
  MITimelinePreferences preferences;
  preferences.snapOptionsMask = kMISnapPositions;
  view->setPreferences(preferences);
  view->setLeftLocatorPosition(2048 * 100);
  view->setMarkers({2048 * 300});
  const MISnapper snapper(&context);
  float d = 0.0f;
  EXPECT_EQ(snapper.snapTime(2048 * 110, &d, 0), 2048 * 100);  // 10 px at 2048 frames a pixel
  EXPECT_FLOAT_EQ(d, 10.0f);
  EXPECT_EQ(snapper.snapTime(2048 * 286, &d, 0), 2048 * 286);  // the marker is 14 px away
  EXPECT_EQ(snapper.snapTime(2048 * 287, &d, 0), 2048 * 300);
  // A reader of the player's positions replaces the view's.
  context.fReadPositions = [] { return std::array<VostTime, 3>{2048 * 500, 0, 0}; };
  EXPECT_EQ(snapper.snapTime(2048 * 505, &d, 0), 2048 * 500);
  EXPECT_EQ(context.vposToPixel(55), view->vposToPixel(55));
}

}  // namespace
