// The overview's arithmetic: scaling, the visible rectangle and its handle, the press
// table, the zoom snapping against the real zoom tables, the future rectangle, the zoom
// menus and the saved-view list.

#include "Source/MI/Model/MIOverviewRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Source/MI/Model/MIModifierFlags.h"

namespace {

constexpr uint32_t kShift = kMIShiftKeyMask;
constexpr uint32_t kCmd = kMICommandKeyMask;
constexpr uint32_t kOpt = kMIAlternateKeyMask;
constexpr uint32_t kCtrl = kMIControlKeyMask;
constexpr uint32_t kHelp = kMIHelpKeyMask;
constexpr uint32_t kCaps = kMIAlphaShiftKeyMask;

TEST(MIOverviewRulesTest, RatiosScaleEachAxisOnItsOwnAndKeepTheirsWithoutATimeline) {
  const auto r = MIOverviewComputeRatios(200, 100, 4000, 400);
  ASSERT_TRUE(r.has_value());
  EXPECT_FLOAT_EQ(r->h, 0.05f);
  EXPECT_FLOAT_EQ(r->v, 0.25f);
  EXPECT_FALSE(MIOverviewComputeRatios(200, 100, 0, 400).has_value());
  EXPECT_FALSE(MIOverviewComputeRatios(200, 100, 4000, 0).has_value());

  const MIPixelPoint p = MIOverviewToTimeline({10, 20}, *r);
  EXPECT_NEAR(p.x, 200, 1e-4);
  EXPECT_NEAR(p.y, 80, 1e-4);
  const MIPixelPoint back = MIOverviewFromTimeline(p, *r);
  EXPECT_NEAR(back.x, 10, 1e-9);
  EXPECT_NEAR(back.y, 20, 1e-9);
  const MIPixelRect visible = MIOverviewVisibleRect({1000, 40, 800, 200}, *r);
  EXPECT_NEAR(visible.x, 50, 1e-5);
  EXPECT_NEAR(visible.y, 10, 1e-5);
  EXPECT_NEAR(visible.width, 40, 1e-5);
  EXPECT_NEAR(visible.height, 50, 1e-5);
}

TEST(MIOverviewRulesTest, TheHandleIsSixPixelsInTheLowerRightCornerAndTakesEightByEight) {
  const MIPixelRect visible{50, 10, 40, 50};
  EXPECT_EQ(MIOverviewHandleRect(visible), (MIPixelRect{84, 10, 6, 6}));
  struct Case {
    MIPixelPoint p;
    bool hit;
  };
  const Case cases[] = {{{83, 9}, true},   {{90.9, 16.9}, true}, {{91, 12}, false},
                        {{82.9, 12}, false}, {{86, 17}, false},  {{86, 8.9}, false}};
  for (const Case& c : cases)
    EXPECT_EQ(MIOverviewHandleHit(visible, c.p), c.hit) << c.p.x << "," << c.p.y;
}

TEST(MIOverviewRulesTest, ThePressTableChoosesTheTracker) {
  MIOverviewPressContext context;
  context.visible = {50, 10, 40, 50};
  context.selectionEmpty = false;
  context.playBarX = 20;
  context.leftLocatorX = 25;
  context.rightLocatorX = 140;
  const MIPixelPoint onHandle{86, 12};
  const MIPixelPoint elsewhere{30, 30};
  using K = MIOverviewTrackerKind;
  using L = MIOverviewLocator;
  struct Case {
    MIPixelPoint p;
    uint32_t flags;
    bool selectionEmpty;
    K kind;
    L locator;
  };
  const Case cases[] = {
      {onHandle, 0, false, K::kResizeVisibleRect, L::kNone},
      {onHandle, kCmd, false, K::kCreateNewVisibleRect, L::kNone},
      {onHandle, kShift, false, K::kResizeVisibleRect, L::kNone},
      {onHandle, kOpt, false, K::kResizeVisibleRect, L::kNone},
      {onHandle, kCtrl, false, K::kResizeVisibleRect, L::kNone},
      {onHandle, kCmd | kShift, false, K::kResizeVisibleRect, L::kNone},
      {elsewhere, 0, false, K::kMoveVisibleRect, L::kNone},
      {elsewhere, kCaps, false, K::kMoveVisibleRect, L::kNone},  // Caps Lock does not count
      {elsewhere, kCmd | kShift, false, K::kSelection, L::kNone},
      {elsewhere, kCmd | kShift | kOpt, false, K::kSelection, L::kNone},
      {elsewhere, kCmd, false, K::kCreateNewVisibleRect, L::kNone},
      {elsewhere, kCmd | kOpt, false, K::kCreateNewVisibleRect, L::kNone},
      {elsewhere, kShift, false, K::kMoveSelection, L::kNone},
      {elsewhere, kShift, true, K::kNone, L::kNone},
      {{22, 30}, kOpt, false, K::kMoveLocator, L::kPlayBar},  // both within 15: the play bar
      {{36, 30}, kOpt, false, K::kMoveLocator, L::kLeft},
      {{126, 30}, kOpt, false, K::kMoveLocator, L::kRight},
      {{125, 30}, kOpt, false, K::kNone, L::kNone},  // 15 from the right locator
      {elsewhere, kCtrl, false, K::kNone, L::kNone},
      {elsewhere, kHelp, false, K::kNone, L::kNone},
  };
  for (const Case& c : cases) {
    context.selectionEmpty = c.selectionEmpty;
    const MIOverviewPress press = MIOverviewChooseTracker(c.p, c.flags, context);
    EXPECT_EQ(press.kind, c.kind) << c.p.x << " " << std::hex << c.flags;
    EXPECT_EQ(press.locator, c.locator) << c.p.x << " " << std::hex << c.flags;
  }
  EXPECT_EQ(MIOverviewChooseTracker(elsewhere, kCaps, context).modifiers, 0u);
  EXPECT_EQ(MIOverviewChooseTracker(onHandle, kShift | kCaps, context).modifiers, kShift);
}

// A timeline showing 1000 x 200 pixels at 2048 frames and 1 position per pixel, seen at an
// eighth across and half up.
MIOverviewZoomState State(uint32_t h = 44, uint32_t v = 2) {
  MIOverviewZoomState s;
  s.ratios = {0.125f, 0.5f};
  s.timelineVisible = {5000, 0, 1000, 200};
  s.overviewVisible = MIOverviewVisibleRect(s.timelineVisible, s.ratios);
  s.hIndex = h;
  s.vIndex = v;
  return s;
}

TEST(MIOverviewRulesTest, TheResizeTakesTheClosestLevelStillCoveringAndTheNearestHeight) {
  const MIOverviewZoomState s = State();
  ASSERT_EQ(s.overviewVisible.x, 625);
  ASSERT_EQ(s.overviewVisible.maxY(), 100);
  struct Case {
    double overviewWidth;   // wanted, from the top-left corner
    double overviewHeight;
    uint32_t h, v;
  };
  const Case cases[] = {
      {125, 100, 44, 2},   // the same rectangle: nothing changes
      {62.5, 100, 48, 2},  // 1,024,000 frames: 1024 per pixel covers it exactly
      {63, 100, 47, 2},    // a little more: 1280 per pixel is the closest that still covers
      {250, 100, 40, 2},   // twice as wide: 4096
      {125, 150, 44, 1},   // 300 positions: 2 and 1 per pixel are as near, the lower index wins
      {125, 50, 44, 3},    // 100 positions: 2 pixels per position shows exactly that
      {125, 20, 44, 4},    // 40 positions: 5 pixels per position
      {125, 1, 44, 4},
  };
  for (const Case& c : cases) {
    const MIOverviewZoomChoice choice =
        MIOverviewResizeSearch(s, {s.overviewVisible.x + c.overviewWidth, s.overviewVisible.maxY() - c.overviewHeight});
    EXPECT_EQ(choice.hIndex, c.h) << c.overviewWidth << " x " << c.overviewHeight;
    EXPECT_EQ(choice.vIndex, c.v) << c.overviewWidth << " x " << c.overviewHeight;
    // The top-left corner stays; the size is the visible one scaled by the levels.
    EXPECT_DOUBLE_EQ(choice.rect.x, s.overviewVisible.x);
    EXPECT_NEAR(choice.rect.maxY(), s.overviewVisible.maxY(), 1e-9);
    EXPECT_NEAR(choice.rect.width, s.overviewVisible.width * MIFramesPerPixel(c.h) / 2048.0, 1e-4);
    EXPECT_NEAR(choice.rect.height, s.overviewVisible.height * MIVPosPerPixel(c.v), 1e-4);
  }
}

TEST(MIOverviewRulesTest, PullingTheHandleAboveOrLeftOfTheCornerStillWantsOnePixel) {
  const MIOverviewZoomState s = State();
  const MIOverviewZoomChoice choice = MIOverviewResizeSearch(s, {s.overviewVisible.x - 30, s.overviewVisible.maxY() + 30});
  // One overview pixel is 8 timeline pixels, 16,384 frames: 20 per pixel is the closest
  // level that covers it; one position: 5 pixels per position is nearest.
  EXPECT_EQ(choice.hIndex, 70u);
  EXPECT_EQ(choice.vIndex, 4u);
}

TEST(MIOverviewRulesTest, AWidthNarrowerThanTheClosestLevelKeepsTheResizeButNotTheNewFrame) {
  MIOverviewZoomState s = State(70, 2);
  s.ratios = {1.0f, 1.0f};
  s.overviewVisible = MIOverviewVisibleRect(s.timelineVisible, s.ratios);
  // One pixel at 20 frames per pixel is 20 frames; even 1 frame per pixel shows 1000.
  const MIPixelPoint last{s.overviewVisible.x + 1, s.overviewVisible.maxY() - 200};
  EXPECT_EQ(MIOverviewResizeSearch(s, last).hIndex, 70u);
  EXPECT_EQ(MIOverviewNewFrameSearch(s, {s.overviewVisible.x, s.overviewVisible.maxY()}, last).hIndex, 82u);
}

TEST(MIOverviewRulesTest, TheNewFrameTakesTheNearestLevelsAndAnchorsAtThePressCorner) {
  const MIOverviewZoomState s = State();
  // A band 60 overview pixels wide: 480 pixels, 983,040 frames; 1024 per pixel covers
  // 1,024,000 (40,960 off), 896 covers 896,000 (87,040 off).
  struct Case {
    MIPixelPoint start, last;
    double x, maxY;  // expected anchor
  };
  const double w = 125 * 1024.0 / 2048.0;
  const double h = 100;  // 200 positions: the current level
  const Case cases[] = {
      {{10, 20}, {70, 120}, 10, 20 + h},      // press left and below: left and bottom edges
      {{70, 120}, {10, 20}, 70 - w, 120},     // press right and above: right and top edges
      {{70, 20}, {10, 120}, 70 - w, 20 + h},  // press right and below: right and bottom edges
      {{10, 120}, {70, 20}, 10, 120},         // press left and above: left and top edges
  };
  for (const Case& c : cases) {
    const MIOverviewZoomChoice choice = MIOverviewNewFrameSearch(s, c.start, c.last);
    EXPECT_EQ(choice.hIndex, 48u);
    EXPECT_EQ(choice.vIndex, 2u);
    EXPECT_NEAR(choice.rect.width, w, 1e-4);
    EXPECT_NEAR(choice.rect.height, h, 1e-4);
    EXPECT_NEAR(choice.rect.x, c.x, 1e-4) << c.start.x << "," << c.start.y;
    EXPECT_NEAR(choice.rect.maxY(), c.maxY, 1e-4) << c.start.x << "," << c.start.y;
  }
  // Halfway between two coverages the lower index wins: 960,000 frames lie 64,000 from
  // both 1024 and 896 per pixel.
  const MIOverviewZoomChoice tie = MIOverviewNewFrameSearch(s, {0, 0}, {58.59375, 100});
  EXPECT_EQ(tie.hIndex, 48u);
}

TEST(MIOverviewRulesTest, AZoomChangeKeepsTheTopLeftDocumentPoint) {
  const MIPixelRect visible{5000, 300, 1000, 200};
  struct Case {
    uint32_t h0, v0, h1, v1;
  };
  const Case cases[] = {{44, 2, 48, 2}, {44, 2, 40, 1}, {30, 4, 70, 0}, {82, 0, 0, 4}};
  for (const Case& c : cases) {
    const MITimelineScale before(c.h0, c.v0), after(c.h1, c.v1);
    const MIPixelPoint scroll = MIScrollPointKeepingTopLeft(visible, before, after);
    const MIPoint kept = before.pixelsToPoint({visible.x, visible.maxY()});
    const MIPoint now = after.pixelsToPoint({scroll.x, scroll.y + visible.height});
    EXPECT_EQ(now.time, kept.time);
    EXPECT_EQ(now.vpos, kept.vpos);
  }
}

TEST(MIOverviewRulesTest, TheFutureRectangleKeepsItsTopAndCentresOnThePlayBar) {
  const MIPixelRect visible{100, 10, 40, 50};
  EXPECT_FALSE(MIOverviewFutureRect(visible, -1, -1, 44, 2, 120).has_value());
  // Twice as close across: half as wide, centred on the bar at 200.
  auto r = MIOverviewFutureRect(visible, 48, -1, 44, 2, 200);
  ASSERT_TRUE(r.has_value());
  EXPECT_DOUBLE_EQ(r->width, 20);
  EXPECT_DOUBLE_EQ(r->height, 50);
  EXPECT_DOUBLE_EQ(r->x, 190);
  EXPECT_DOUBLE_EQ(r->maxY(), 60);
  // Only a vertical index: the width stays, the top stays, and the left edge never goes below 0.
  r = MIOverviewFutureRect(visible, -1, 4, 44, 2, 5);
  ASSERT_TRUE(r.has_value());
  EXPECT_DOUBLE_EQ(r->width, 40);
  EXPECT_DOUBLE_EQ(r->height, 10);
  EXPECT_DOUBLE_EQ(r->maxY(), 60);
  EXPECT_DOUBLE_EQ(r->x, 0);
}

TEST(MIOverviewRulesTest, TheZoomMenusListTheLevels) {
  const std::vector<MIZoomMenuItem> v = MIOverviewVZoomItems();
  const std::vector<MIZoomMenuItem> expectedV = {{"500%", 4}, {"200%", 3}, {"100%", 2}, {"50%", 1}, {"33%", 0}};
  EXPECT_EQ(v, expectedV);
  const std::vector<MIZoomMenuItem> h = MIOverviewHZoomItems();
  const std::vector<MIZoomMenuItem> expectedH = {
      {"12800%", 71}, {"6400%", 67}, {"3200%", 63}, {"1600%", 59}, {"800%", 55}, {"400%", 52}, {"200%", 48},
      {"100%", 44},   {"50%", 40},   {"25%", 36},   {"12%", 32},   {"6%", 28},   {"3%", 24},   {"1%", 20}};
  EXPECT_EQ(h, expectedH);
  EXPECT_EQ(MIZoomMenuPosition(h, 44), 7u);
  EXPECT_FALSE(MIZoomMenuPosition(h, 45).has_value());
}

VostObjCPtr<MIOverviewSavedView> View(const char* name, uint32_t v = 2, uint32_t h = 44) {
  return VostObjCPtr<MIOverviewSavedView>::Adopt(new MIOverviewSavedView(name, v, h, 0, 0));
}

TEST(MIOverviewRulesTest, SavingAViewNamedLikeAnotherReplacesItAtTheFront) {
  MISavedViewList views;
  EXPECT_EQ(MINewSavedViewName(0), "New Position 1");
  MIInsertSavedView(views, View("A"));
  MIInsertSavedView(views, View("B"));
  EXPECT_EQ(MINewSavedViewName(static_cast<long>(views.size())), "New Position 3");
  EXPECT_EQ(MIFindSavedViewNamed(views, "A"), 1);
  EXPECT_EQ(MIFindSavedViewNamed(views, "a"), -1);
  MIInsertSavedView(views, View("A", 4));
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0]->name(), "A");
  EXPECT_EQ(views[0]->vZoomLevel(), 4u);
  EXPECT_EQ(views[1]->name(), "B");
}

TEST(MIOverviewRulesTest, TheEditSheetChangesOnlyWhenAppliedAndThenMarksTheDocument) {
  MISavedViewList views{View("A"), View("B"), View("C")};
  MISavedViewList edited = MICopySavedViews(views);
  MIRenameSavedView(*edited[0], "");  // an empty name is ignored
  EXPECT_EQ(edited[0]->name(), "A");
  MIRenameSavedView(*edited[0], "Intro");
  edited.erase(edited.begin() + 1);
  EXPECT_EQ(views[0]->name(), "A");  // cancelling leaves the document's list alone
  EXPECT_EQ(views.size(), 3u);

  MISavedViewList unchanged = MICopySavedViews(views);
  EXPECT_FALSE(MIApplySavedViewEdits(views, unchanged));
  EXPECT_TRUE(MIApplySavedViewEdits(views, edited));
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0]->name(), "Intro");
  EXPECT_EQ(views[1]->name(), "C");
  MISavedViewList renamedOnly = MICopySavedViews(views);
  MIRenameSavedView(*renamedOnly[1], "Coda");
  EXPECT_TRUE(MIApplySavedViewEdits(views, renamedOnly));
}

TEST(MIOverviewRulesTest, AViewIsShownOnlyAtExactlyItsZoomAndOrigin) {
  const MIPixelRect visible{1234.5, 77, 800, 300};
  const auto view = MISavedViewOfWindow("Here", 48, 3, visible);
  EXPECT_EQ(view->hZoomLevel(), 48u);
  EXPECT_EQ(view->vZoomLevel(), 3u);
  EXPECT_EQ(view->hOrigin(), MITimelineScale(48, 3).pixelToTime(1234.5));
  // Scrolled back to where the view says, the window shows it.
  const MIPixelPoint scroll = MISavedViewScrollPoint(*view);
  EXPECT_TRUE(MISavedViewIsShown(*view, 48, 3, {scroll.x, scroll.y, 800, 300}));
  EXPECT_FALSE(MISavedViewIsShown(*view, 47, 3, {scroll.x, scroll.y, 800, 300}));
  EXPECT_FALSE(MISavedViewIsShown(*view, 48, 2, {scroll.x, scroll.y, 800, 300}));
  EXPECT_FALSE(MISavedViewIsShown(*view, 48, 3, {scroll.x + 2, scroll.y, 800, 300}));
  EXPECT_FALSE(MISavedViewIsShown(*view, 48, 3, {scroll.x, scroll.y + 1, 800, 300}));
}

}  // namespace
