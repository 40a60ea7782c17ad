// Full-screen rules: the picture fitted and centred on a screen, the screen map's mapping,
// clicks and Tab, and the cursor timer on a fake clock.

#include <gtest/gtest.h>

#include "Source/MI/Model/MIFullScreenRules.h"

namespace {

TEST(MIFullScreenRulesTest, ThePictureFillsTheScreenWithItsProportionsCentred) {
  struct Case {
    float mw, mh, sw, sh;
    NSRect expected;
  };
  const Case cases[] = {
      {720, 540, 1280, 1024, {0, 32, 1280, 960}},    // 4:3 on 5:4: bands top and bottom
      {720, 576, 1920, 1080, {285, 0, 1350, 1080}},  // 5:4 on 16:9: bands left and right
      {1024, 576, 1920, 1080, {0, 0, 1920, 1080}},   // 16:9 on 16:9: the whole screen
      {320, 240, 1024, 768, {0, 0, 1024, 768}},      // enlarged to fit
      {0, 0, 1024, 768, {}},                         // no picture: nothing
  };
  for (const Case& c : cases)
    EXPECT_EQ(MIFullScreenPictureRect(c.mw, c.mh, c.sw, c.sh), c.expected) << c.mw << "x" << c.mh;
}

TEST(MIFullScreenRulesTest, TheMapFitsTheDesktopAndAClickInTheGapKeepsTheChoice) {
  // A 1280 x 1024 screen and a 1024 x 768 one to its right, the second one main.
  MIScreenMap map({{0, 0, 1280, 1024}, {1280, 0, 1024, 768}}, 1);
  EXPECT_EQ(map.selected(), 1u);
  EXPECT_EQ(map.desktop(), (NSRect{0, 0, 2304, 1024}));
  // 2304 x 1024 into 461 x 300: scaled by about 0.2, 204 high, centred vertically.
  const NSRect local = map.layOut({0, 0, 461, 300});
  EXPECT_EQ(local.width, 461.0f);
  EXPECT_EQ(local.height, 204.0f);
  const NSRect first = map.mappedFrame(0);
  const NSRect second = map.mappedFrame(1);
  EXPECT_EQ(first.x, local.x);
  EXPECT_EQ(second.x, first.x + first.width);
  // The main screen's fill leaves the menu-bar strip.
  EXPECT_EQ(map.fillRect(1).y, second.y + 8);
  EXPECT_EQ(map.fillRect(0), first);

  EXPECT_TRUE(map.clickAt({first.x + 10, first.y + 10}));
  EXPECT_EQ(map.selected(), 0u);
  // Below the smaller screen: a gap of the desktop that no screen covers.
  EXPECT_FALSE(map.clickAt({second.x + 10, second.y + second.height + 5}));
  EXPECT_EQ(map.selected(), 0u);
  EXPECT_FALSE(map.clickAt({-50, -50}));
  EXPECT_EQ(map.selected(), 0u);
  // Edges count: the shared edge picks the first screen in the list.
  EXPECT_TRUE(map.clickAt({second.x, second.y + 1}));
  EXPECT_EQ(map.selected(), 0u);
}

TEST(MIFullScreenRulesTest, TabWrapsAfterTheLastScreen) {
  MIScreenMap map({{0, 0, 100, 100}, {100, 0, 100, 100}, {200, 0, 100, 100}}, 0);
  map.selectNext();
  map.selectNext();
  EXPECT_EQ(map.selected(), 2u);
  map.selectNext();
  EXPECT_EQ(map.selected(), 0u);
  // A main index outside the list selects the first screen.
  EXPECT_EQ(MIScreenMap({{0, 0, 10, 10}}, 7).selected(), 0u);
}

TEST(MIFullScreenRulesTest, TheCursorHidesAtOnceAndAfterFiveSecondsWithoutMotion) {
  MICursorHider hider;
  hider.start(100.0);
  EXPECT_TRUE(hider.cursorHidden());
  hider.mouseMoved(101.0);
  EXPECT_FALSE(hider.cursorHidden());
  hider.advanceTo(105.9);
  EXPECT_FALSE(hider.cursorHidden());
  hider.advanceTo(106.0);
  EXPECT_TRUE(hider.cursorHidden());
  EXPECT_EQ(hider.nextFire(), 111.0);
  // Every motion postpones the next hiding by 5 s.
  hider.mouseMoved(108.0);
  hider.advanceTo(112.9);
  EXPECT_FALSE(hider.cursorHidden());
  hider.mouseMoved(112.0);
  hider.advanceTo(116.9);
  EXPECT_FALSE(hider.cursorHidden());
  hider.advanceTo(117.0);
  EXPECT_TRUE(hider.cursorHidden());
  // Stopped, the timer hides nothing more.
  hider.stop();
  hider.mouseMoved(118.0);
  hider.advanceTo(200.0);
  EXPECT_FALSE(hider.cursorHidden());
}

} // namespace
