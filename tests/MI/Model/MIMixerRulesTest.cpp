// The mixer's arithmetic: the divider's snap and limits, the quantised meter, the clip
// lights over successive meter passes and the exact log lines of every strip action.

#include "Source/MI/Model/MIMixerRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Source/Vost/_ME/MEMixingInfo.h"

using namespace mi_mixer;

namespace {

// Feeds plain values to the mixer's layout, meter, clip light and text functions and compares what
// comes back, with no view or engine behind them. Table tests send their rows through one function
// or family of functions. ClipIndicators is the part with state: its tests are sequences in which
// each call starts from the lights the call before left, so their lines cannot be reordered. The
// pane limits are written through SnapDivider, so they rest on the first test, which pins that
// function to literal numbers.
TEST(MIMixerRulesTest, DividerSnapsToWholeStrips) {
  struct Case {
    double p, snapped;
  };
  // rint rounds halves to even: 50 -> 0 strips, 150 -> 2 strips.
  for (const Case c : {Case{0, 3}, Case{49, 3}, Case{50, 3}, Case{51, 102}, Case{100, 102}, Case{150, 201},
                       Case{249, 201}, Case{351, 399}, Case{-120, -96}}) {
    SCOPED_TRACE(c.p);
    EXPECT_EQ(SnapDivider(c.p), c.snapped);
    // The formula spelled out: 100 points in make one strip of 99 points out, plus 3. For 351,
    // rint(3.51) is 4 and 4 * 99 + 3 = 399. -120 gives -96, so snapping alone sets no lower limit.
    EXPECT_EQ(SnapDivider(c.p), std::rint(c.p / 100.0) * 99.0 + 3.0);
  }
}

TEST(MIMixerRulesTest, NeitherPaneNarrowerThanAStripNorWiderThanItsStrips) {
  // Eight virtual strips (793 points), two real ones (199 points), a window 600 wide.
  const double virtualWidth = StripsWidth(8);
  // A run of n strips takes 99 * n + 1 points: 793 for eight, 199 for two.
  const double realWidth = StripsWidth(2);
  EXPECT_EQ(virtualWidth, 793.0);
  EXPECT_EQ(realWidth, 199.0);
  // At 20 the right pane would get 580 points for 199 points of strips, so the divider goes to 600
  // - 199 = 401, which snaps to 399.
  EXPECT_EQ(SplitPosition(20, 600, virtualWidth, realWidth), SnapDivider(600 - realWidth)) << "the real pane is full";
  EXPECT_EQ(SplitPosition(20, 1200, 2000, realWidth), SnapDivider(1200 - realWidth));
  EXPECT_EQ(SplitPosition(5000, 1200, virtualWidth, 5000), SnapDivider(virtualWidth)) << "no wider than its strips";
  EXPECT_EQ(SplitPosition(10, 1200, virtualWidth, 5000), SnapDivider(100)) << "at least one strip";
  EXPECT_EQ(SplitPosition(1190, 1200, 5000, 5000), SnapDivider(1100)) << "the right pane keeps one strip";
  // The limits count 100 points a strip: 600 - 6 - 100 = 494 leaves the right pane one strip. In
  // the wider window the left pane's three strips set the limit instead, at 300.
  EXPECT_EQ(DividerMax(600, 6, 8), SnapDivider(494));
  EXPECT_EQ(DividerMax(2000, 6, 3), SnapDivider(300));
  // 600 - 6 - 2 * 100 = 394. With eight strips the same sum is -206, and the minimum of one strip
  // takes over.
  EXPECT_EQ(DividerMin(600, 6, 2), SnapDivider(394));
  EXPECT_EQ(DividerMin(600, 6, 8), SnapDivider(100)) << "never left of one strip";
  // (8 + 2) * 100 + 6 = 1006; the first argument is a ceiling, which wins at 700.
  EXPECT_EQ(MaxWindowWidth(5000, 8, 2, 6), 1006.0);
  EXPECT_EQ(MaxWindowWidth(700, 8, 2, 6), 700.0);
}

TEST(MIMixerRulesTest, MeterQuantisesTheLevelToSegments) {
  struct Case {
    float level;
    double length;
    int segments;
    double lit;
  };
  // The rows fit 15 segments with a pitch of (length - 3) / 15, the lit length rounded down. At
  // length 100 the pitch is 6.47, so level 0.5 reaches 50 / 6.47 = 7.7, hence 7 segments and 45
  // points. Levels above 1 stop at 15 segments; negative and NaN levels, and lengths up to 3,
  // light nothing.
  for (const Case c : {Case{0.0f, 100, 0, 0}, Case{1.0f, 100, 15, 97}, Case{97.0f / 1500.0f, 100, 1, 6},
                       Case{0.06f, 100, 0, 0}, Case{0.5f, 100, 7, 45}, Case{2.0f, 100, 15, 97},
                       Case{-1.0f, 100, 0, 0}, Case{NAN, 100, 0, 0}, Case{1.0f, 3, 0, 0}, Case{1.0f, 0, 0, 0},
                       Case{1.0f, 183, 15, 180}}) {
    SCOPED_TRACE(testing::Message() << c.level << " over " << c.length);
    const MeterSplit split = MeterSplitForLevel(c.level, c.length);
    EXPECT_EQ(split.segments, c.segments);
    EXPECT_EQ(split.litLength, c.lit);
  }
}

TEST(MIMixerRulesTest, ClipLightsFollowTheSaturationFlagsSideBySide) {
  ClipIndicators clip;
  // The arguments are stereo, left clipped, right clipped; the result says whether anything
  // changed.
  EXPECT_FALSE(clip.update(true, false, false)) << "nothing to show";
  EXPECT_TRUE(clip.update(true, false, true));
  EXPECT_TRUE(clip.leftClear);
  EXPECT_FALSE(clip.rightClear);
  EXPECT_TRUE(clip.resetEnabled);
  EXPECT_FALSE(clip.update(true, false, true)) << "a held clip changes nothing";
  EXPECT_TRUE(clip.update(true, true, true));
  EXPECT_FALSE(clip.leftClear);
  // The right side falls first: the reset stays enabled while the left still shows a clip.
  EXPECT_TRUE(clip.update(true, true, false));
  EXPECT_TRUE(clip.rightClear);
  EXPECT_TRUE(clip.resetEnabled);
  EXPECT_TRUE(clip.update(true, false, false));
  EXPECT_TRUE(clip.leftClear);
  EXPECT_FALSE(clip.resetEnabled);
}

TEST(MIMixerRulesTest, MonoClipLightsMoveTogetherAndTheUserClearsThem) {
  ClipIndicators clip;
  EXPECT_TRUE(clip.update(false, true, true));
  EXPECT_FALSE(clip.leftClear);
  EXPECT_FALSE(clip.rightClear);
  EXPECT_TRUE(clip.resetEnabled);
  // In mono, clearing one side clears both, so the reset goes off at once.
  clip.clearRight(false);
  EXPECT_TRUE(clip.leftClear);
  EXPECT_TRUE(clip.rightClear);
  EXPECT_FALSE(clip.resetEnabled);
  // Stereo: clearing one side leaves the reset enabled while the other shows a clip.
  ClipIndicators stereo;
  stereo.update(true, true, true);
  stereo.clearLeft(true);
  EXPECT_TRUE(stereo.leftClear);
  EXPECT_FALSE(stereo.rightClear);
  EXPECT_TRUE(stereo.resetEnabled);
  stereo.clearRight(true);
  EXPECT_FALSE(stereo.resetEnabled);
}

TEST(MIMixerRulesTest, LogLinesOfEveryActionAndKind) {
  using K = MIMixerStripKind;
  struct Case {
    std::string line, expected;
  };
  // The empty strings are part of the contract: a mono strip has no lock line and a real output no
  // routing line. A mono fader line leaves out the side, whichever flag is passed.
  const Case cases[] = {
      {MuteLogLine(K::kRealOutput, 1, true), "Mixer : Set Stereo RAO Mute 1 -> 1"},
      {MuteLogLine(K::kStereoVirtual, 2, false), "Mixer : Set Stereo VAO Mute 2 -> 0"},
      {MuteLogLine(K::kMonoVirtual, 3, true), "Mixer : Set Mono VAO Mute 3 -> 1"},
      {SoloLogLine(K::kRealOutput, 0), "Mixer : Set Soloed Stereo RAO 0"},
      {SoloLogLine(K::kStereoVirtual, 2), "Mixer : Set Soloed Stereo VAO 2"},
      {SoloLogLine(K::kStereoVirtual, -1), "Mixer : Set Soloed Stereo VAO -1"},
      {SoloLogLine(K::kMonoVirtual, 1), "Mixer : Set Soloed Mono VAO 1"},
      {LockLogLine(K::kRealOutput, 0, false), "Mixer : Set Stereo RAO Lock 0 -> 0"},
      {LockLogLine(K::kStereoVirtual, 5, true), "Mixer : Set Stereo VAO Lock 5 -> 1"},
      {LockLogLine(K::kMonoVirtual, 5, true), ""},
      {NameLogLine(K::kRealOutput, 0, "Monitors"), "Mixer : Set Stereo RAO Name 0 -> Monitors"},
      {NameLogLine(K::kStereoVirtual, 1, "Drums"), "Mixer : Set Stereo VAO Name 1 -> Drums"},
      {NameLogLine(K::kMonoVirtual, 2, ""), "Mixer : Set Mono VAO Name 2 -> "},
      {FaderLogLine(K::kRealOutput, 0, true, 0.0f), "Mixer : Set Left Stereo RAO Fader Value 0 -> 0.000000"},
      {FaderLogLine(K::kStereoVirtual, 1, false, MEMixingInfo::dBToFaderValue(0.0f)),
       "Mixer : Set Right Stereo VAO Fader Value 1 -> 77.777702"},
      {FaderLogLine(K::kMonoVirtual, 2, true, 100.0f), "Mixer : Set Mono VAO Fader Value 2 -> 100.000000"},
      {FaderLogLine(K::kMonoVirtual, 2, false, 50.0f), "Mixer : Set Mono VAO Fader Value 2 -> 50.000000"},
      {RoutingLogLine(K::kStereoVirtual, 0, 3), "Mixer : Set Stereo RAO For Stereo VAO 0 -> 3"},
      {RoutingLogLine(K::kMonoVirtual, 4, 1), "Mixer : Set Stereo RAO For Mono VAO 4 -> 1"},
      {RoutingLogLine(K::kRealOutput, 4, 1), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.line, c.expected);
}

TEST(MIMixerRulesTest, TypedDecibelsReachTheFaderScale) {
  EXPECT_EQ(FaderLogLine(MIMixerStripKind::kStereoVirtual, 0, true, MEMixingInfo::dBToFaderValue(-200.0f)),
            "Mixer : Set Left Stereo VAO Fader Value 0 -> 0.000000");
  EXPECT_NEAR(MEMixingInfo::dBToFaderValue(0.0f), 77.7777f, 1e-4f);
  EXPECT_EQ(MEMixingInfo::dBToFaderValue(12.0f), 100.0f);
}

TEST(MIMixerRulesTest, AVeryLongNameMakesOneWholeLine) {
  // The prefix is 33 characters, so the line must hold 2033; a fixed buffer that cut the name
  // would fail here.
  const std::string name(2000, 'x');
  const std::string line = NameLogLine(MIMixerStripKind::kRealOutput, 7, name);
  EXPECT_EQ(line.size(), std::string("Mixer : Set Stereo RAO Name 7 -> ").size() + 2000);
  EXPECT_EQ(line.substr(line.size() - 2000), name);
}

TEST(MIMixerRulesTest, TitlesOfStripsAndRoutingItems) {
  EXPECT_EQ(StripTitle(MIMixerStripKind::kRealOutput, 0, "Null"), "Null 1/2");
  // Outputs are numbered in pairs from 1: index 3 gives 2 * 3 + 1 = 7 and 8.
  EXPECT_EQ(StripTitle(MIMixerStripKind::kRealOutput, 3, "Null"), "Null 7/8");
  EXPECT_EQ(StripTitle(MIMixerStripKind::kStereoVirtual, 6, "Null"), "Internal Stereo 7");
  EXPECT_EQ(StripTitle(MIMixerStripKind::kMonoVirtual, 0, ""), "Internal Mono 1");
  EXPECT_EQ(RoutingItemTitle(1, ""), "Output 3/4");
  EXPECT_EQ(RoutingItemTitle(1, "Monitors"), "Monitors");
}

}  // namespace
