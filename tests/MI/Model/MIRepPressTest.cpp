// Presses on clip and container bodies: slice selections, edges of an existing slice, the
// Option key on containers, an audio clip's corners and end strips, and the title band.
#include "Source/MI/Model/MIRepPress.h"

#include <gtest/gtest.h>

namespace {

using Tracker = MIRepPressTracker;

// A clip 400 wide and 80 high (title 25, bar 11) at x 50, y 1000 of the view.
MIRepPressInput Press(double x, double y, bool option = false, bool audioOrVideo = true,
                      std::optional<std::pair<double, double>> slice = std::nullopt) {
  MIRepPressInput in;
  in.local = {x - 50.0, y - 1000.0};
  in.origin = {50.0, 1000.0};
  in.shape = {400, 80, 25, 11, false, false, audioOrVideo};
  in.option = option;
  in.slice = slice;
  return in;
}

TEST(MIRepPressTest, AClipBodyStartsASliceAndItsEdgesMoveTheFarOne) {
  EXPECT_EQ(MIClipPressAnswer(Press(200, 1030), false), (MIRepPressAnswer{2, Tracker::SliceSelection, {200, 1030}, -1, std::nullopt}));
  const std::pair<double, double> slice{100, 300};
  struct Case {
    double x;
    double startX;
  };
  for (const Case c : {Case{104, 300}, Case{305, 100}, Case{200, 200}, Case{95, 300}, Case{94, 94}}) {
    const MIRepPressAnswer a = MIClipPressAnswer(Press(c.x, 1030, false, true, slice), false);
    EXPECT_EQ(a.answer, 2) << c.x;
    EXPECT_EQ(a.tracker, Tracker::SliceSelection) << c.x;
    EXPECT_EQ(a.start, (MIPixelPoint{c.startX, 1030})) << c.x;  // the y is kept
  }
  // A slice of 10 pixels or less: near both edges, the start edge moves.
  EXPECT_EQ(MIClipPressAnswer(Press(104, 1030, false, true, std::pair<double, double>{100, 108}), false).start.x, 108);
  // The title band (the top 10 pixels) and a text clip answer 0.
  EXPECT_EQ(MIClipPressAnswer(Press(200, 1070), false), MIRepPressAnswer{});
  EXPECT_EQ(MIClipPressAnswer(Press(200, 1069.5), false).answer, 2);
  EXPECT_EQ(MIClipPressAnswer(Press(200, 1030), true), MIRepPressAnswer{});
}

TEST(MIRepPressTest, AContainerBodyStartsASliceOnlyWithOption) {
  EXPECT_EQ(MIContainerPressAnswer(Press(200, 1030, false, false)), MIRepPressAnswer{});
  EXPECT_EQ(MIContainerPressAnswer(Press(200, 1030, true, false)), (MIRepPressAnswer{2, Tracker::SliceSelection, {200, 1030}, -1, std::nullopt}));
  // Never moved to an edge of an existing slice; nothing in the title band.
  EXPECT_EQ(MIContainerPressAnswer(Press(104, 1030, true, false, std::pair<double, double>{100, 300})).start.x, 104);
  EXPECT_EQ(MIContainerPressAnswer(Press(200, 1075, true, false)), MIRepPressAnswer{});
}

TEST(MIRepPressTest, AnAudioClipsCornersTrimOrStretchAndItsEndStripsSliceFromItsEnds) {
  const VostTime start = 48000;
  const VostTime duration = 96000;
  struct Case {
    const char* what;
    double x;
    double y;
    bool option;
    std::optional<MIRepPressAnswer> answer;
  };
  const Case cases[] = {
      {"bottom-right square", 445, 1005, false, MIRepPressAnswer{2, Tracker::Trim, {445, 1005}, 2, std::nullopt}},
      {"bottom-right square with Option", 445, 1005, true, MIRepPressAnswer{2, Tracker::TimeStretch, {445, 1005}, 2, std::nullopt}},
      {"bottom-left square", 52, 1011, false, MIRepPressAnswer{2, Tracker::Trim, {52, 1011}, 0, std::nullopt}},
      {"bottom-left square with Option", 52, 1011, true, MIRepPressAnswer{2, Tracker::TimeStretch, {52, 1011}, 0, std::nullopt}},
      {"right end strip", 445, 1030, false, MIRepPressAnswer{2, Tracker::SliceSelection, {445, 1030}, -1, start + duration}},
      {"left end strip", 55, 1012, true, MIRepPressAnswer{2, Tracker::SliceSelection, {55, 1012}, -1, start}},
      {"the body between", 200, 1030, false, std::nullopt},
      {"the title band", 445, 1060, false, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MIAudioClipEndPress(Press(c.x, c.y, c.option), start, duration), c.answer) << c.what;
}

}  // namespace
