// The document window's arithmetic: placement on a screen, the scroll that keeps the top of
// the timeline through a resize, the modifier changes that rebuild cursors, the nudges.

#include "Source/MI/Model/MIWindowRules.h"

#include <gtest/gtest.h>

#include "Source/MI/Model/MITime.h"
#include "Source/MI/Model/MIWSSelection.h"

namespace {

TEST(MIWindowRules, NewWindowFrameFollowsTheScreenWidth) {
  struct Case {
    float width;
    float factor;
  };
  // The widths sit on both sides of each limit: 1100 still gives 11/14 of the screen and 1101
  // gives 9/14, and likewise at 1300 and 1700.
  const Case cases[] = {{1024, 11.0f / 14}, {1100, 11.0f / 14}, {1101, 9.0f / 14}, {1300, 9.0f / 14},
                        {1301, 0.5f},       {1700, 0.5f},       {1701, 6.0f / 14}, {2560, 6.0f / 14}};
  for (const Case& c : cases) {
    const NSRect frame = MIMainWindowInitialFrame({0, 0, c.width, 1000});
    EXPECT_FLOAT_EQ(frame.width, c.width * c.factor) << c.width;
    EXPECT_FLOAT_EQ(frame.height, 0.75f * frame.width) << c.width;
  }
  const NSRect frame = MIMainWindowInitialFrame({0, 0, 1280, 1000});
  EXPECT_NEAR(frame.width, 822.857, 0.001);
  EXPECT_NEAR(frame.height, 617.143, 0.001);
  EXPECT_FLOAT_EQ(frame.x, 4.0f);
  // y grows upwards, so the top edge is y + height: 4 px below the screen's top at 1000.
  EXPECT_FLOAT_EQ(frame.y + frame.height, 996.0f);
  // A visible frame elsewhere on the desktop: 4 px from its own top-left corner.
  const NSRect offset = MIMainWindowInitialFrame({1280, 40, 1280, 1000});
  EXPECT_FLOAT_EQ(offset.x, 1284.0f);
  EXPECT_FLOAT_EQ(offset.y + offset.height, 1036.0f);
}

TEST(MIWindowRules, ResizeKeepsTheTopOfTheTimeline) {
  const NSRect visible{300, 2000, 800, 500};
  // The top edge has to stay at 2000 + 500 = 2500. A window 100 shorter moves the origin up to
  // 2100, one 100 taller moves it down to 1900.
  EXPECT_EQ(MIScrollPointForWindowResize(visible, 600, 500), (NSPoint{300, 2100}));
  EXPECT_EQ(MIScrollPointForWindowResize(visible, 600, 700), (NSPoint{300, 1900}));
  EXPECT_EQ(MIScrollPointForWindowResize(visible, 600, 600), (NSPoint{300, 2000}));
}

TEST(MIWindowRules, OnlyCursorModifiersRebuildTheZones) {
  // The watch is static and judges each call against the flags seen before it, so the calls below
  // depend on their order. The resets at both ends keep that state from leaking between tests.
  MIModifierWatch::reset();
  EXPECT_FALSE(MIModifierWatch::flagsChanged(kMIAlphaShiftKeyMask));  // Caps Lock alone
  EXPECT_FALSE(MIModifierWatch::flagsChanged(0));
  EXPECT_TRUE(MIModifierWatch::flagsChanged(kMIShiftKeyMask));  // Shift pressed
  EXPECT_FALSE(MIModifierWatch::flagsChanged(kMIShiftKeyMask | kMIAlphaShiftKeyMask));
  EXPECT_TRUE(MIModifierWatch::flagsChanged(0));  // Shift released
  EXPECT_TRUE(MIModifierWatch::flagsChanged(kMIHelpKeyMask));
  MIModifierWatch::reset();
}

TEST(MIWindowRules, NudgeOffsets) {
  const VostTime frame = MIOneVideoFrame(48000, MITime::kVideoRate25);
  EXPECT_EQ(frame, 1920);
  struct Case {
    uint16_t key;
    uint32_t modifiers;
    int32_t type;
    std::optional<VostTime> offset;
  };
  // With Alternate an arrow moves by one frame, 48000 / 25 = 1920; with Shift added, or with no
  // modifier, by ten. A time slice selection, or a key that is neither of the two arrows, gives no
  // offset.
  const Case cases[] = {
      {kMIRightArrowKey, kMIAlternateKeyMask, MIWSSelection::kObjectsType, 1920},
      {kMILeftArrowKey, kMIAlternateKeyMask, MIWSSelection::kObjectsType, -1920},
      {kMIRightArrowKey, kMIAlternateKeyMask | kMIShiftKeyMask, MIWSSelection::kObjectsType, 19200},
      {kMILeftArrowKey, kMIAlternateKeyMask | kMIShiftKeyMask, MIWSSelection::kObjectsType, -19200},
      {kMIRightArrowKey, 0, MIWSSelection::kObjectsType, 19200},
      {kMIRightArrowKey, kMIAlternateKeyMask, MIWSSelection::kTimeSliceType, std::nullopt},
      {0xF700, kMIAlternateKeyMask, MIWSSelection::kObjectsType, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MINudgeOffset(c.key, c.modifiers, c.type, frame), c.offset) << c.key << " " << c.modifiers;
}

TEST(MIWindowRules, VideoRateOfAMovieTiming) {
  // The rate is the time scale divided by the frame duration, 600 / 25 = 24, so the second
  // argument is not itself a rate.
  EXPECT_EQ(MIVideoRateIndexForTiming(600, 25), MITime::kVideoRate24);
  EXPECT_EQ(MIVideoRateIndexForTiming(600, 24), MITime::kVideoRate25);
  EXPECT_EQ(MIVideoRateIndexForTiming(2997, 100), MITime::kVideoRate2997);
  EXPECT_EQ(MIVideoRateIndexForTiming(600, 20), MITime::kVideoRate30);
  // A zero duration has no quotient; 30 is the fallback.
  EXPECT_EQ(MIVideoRateIndexForTiming(0, 0), MITime::kVideoRate30);
  EXPECT_EQ(MIOneVideoFrame(48000, MITime::kVideoRate2997), 1601);  // a document time truncates 1601.6
}

TEST(MIWindowRules, ASavedFrameMustBeReachableOnAScreen) {
  const std::vector<NSRect> screens = {{0, 0, 1280, 1000}, {1280, 200, 1920, 1080}};
  EXPECT_TRUE(MIFrameIsOnScreens({4, 378, 822, 617}, screens));
  EXPECT_TRUE(MIFrameIsOnScreens({2000, 500, 800, 600}, screens));
  // Its title bar above every screen, or only a sliver of it on one.
  EXPECT_FALSE(MIFrameIsOnScreens({4, 990, 822, 617}, screens));
  // The right edge is at -800 + 830 = 30, so only 30 px reach the first screen.
  EXPECT_FALSE(MIFrameIsOnScreens({-800, 300, 830, 600}, screens));
  EXPECT_FALSE(MIFrameIsOnScreens({5000, 300, 800, 600}, screens));
  // The frame that passed above fails once there is no screen to hold it.
  EXPECT_FALSE(MIFrameIsOnScreens({4, 378, 822, 617}, {}));
}

}  // namespace
