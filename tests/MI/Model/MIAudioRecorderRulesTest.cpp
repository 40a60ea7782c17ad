// The recorder's arithmetic: free-space and time texts, the strip plan, the margin under
// which a recording stops, the time left in a playing take, the stacking choice and where
// the clips of several takes go.

#include "Source/MI/Model/MIAudioRecorderRules.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Source/MI/Model/MIPorts.h"

namespace {

// Pins the recorder's free functions with literal inputs and expected values, without building a
// recorder, a device or a document. The tests share no state and can run in any order. Tables
// serve where a rule has several thresholds, and a counting callback shows whether the stacking
// question was put. The last test alone looks outside the process, at the volume of the temporary
// folder.
TEST(MIAudioRecorderRulesTest, FreeSpaceTextsStepByPowersOf1024) {
  const struct {
    int64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0.00 bytes"},
      {1023, "1023.00 bytes"},
      {1024, "1.00 Kb"},
      {1536, "1.50 Kb"},
      {int64_t(5) << 20, "5.00 Mb"},
      {int64_t(3) << 30, "3.00 Gb"},
      {int64_t(3) << 40, "3.00 Tb"},
      {int64_t(1) << 50, "1.00 Hb"},
      // Beyond the last unit the value stays in it.
      {int64_t(1) << 61, "2048.00 Hb"},
  };
  // The value is divided by 1024 per unit: 1536 gives 1.50 Kb. 2^61 is 2^11 times the last unit of
  // 2^50, hence 2048.00 Hb.
  for (const auto& c : cases) EXPECT_EQ(MIFreeDiskSpaceText(c.bytes), c.text) << c.bytes;
}

TEST(MIAudioRecorderRulesTest, TimeAndTakeTexts) {
  EXPECT_EQ(MIElapsedTimeText(0), "00:00:00");
  EXPECT_EQ(MIElapsedTimeText(59), "00:00:59");
  EXPECT_EQ(MIElapsedTimeText(3661), "01:01:01");
  // Hours grow past two digits instead of wrapping at 100.
  EXPECT_EQ(MIElapsedTimeText(100 * 3600 + 5), "100:00:05");
  // A take's duration drops the part of a second.
  EXPECT_EQ(MITakeDurationText(48000 * 90 + 47999, 48000), "00:01:30");
  // A frame rate of zero gives the placeholder text, so nothing is divided by it.
  EXPECT_EQ(MITakeDurationText(100, 0), kMINoDurationText);
  EXPECT_EQ(MITakeTitle(1, true), "Take 1 - import");
  EXPECT_EQ(MITakeTitle(12, false), "Take 12");
  EXPECT_EQ(MIInputStripTitle(0), "Input 1/2");
  // The index is that of the left input counted from 0, the title counts from 1: index 6 gives
  // 7/8.
  EXPECT_EQ(MIInputStripTitle(6), "Input 7/8");
}

TEST(MIAudioRecorderRulesTest, StripsArePairsAndTheRowHasAtLeastThreePlaces) {
  const struct {
    long inputs;
    size_t strips;
    int empty;
    bool lastHasRight;
  } cases[] = {
      {2, 1, 2, true}, {3, 2, 1, false}, {4, 2, 1, true}, {6, 3, 0, true}, {7, 4, 0, false}, {8, 4, 0, true},
  };
  // Strips are the inputs divided by two, rounded up, and empty places fill the row up to three.
  // With 3 inputs there are 2 strips, the second without a right input, and 1 empty place.
  for (const auto& c : cases) {
    const MIRecorderStripPlan plan = MIPlanRecorderStrips(c.inputs);
    ASSERT_EQ(plan.strips.size(), c.strips) << c.inputs;
    EXPECT_EQ(plan.emptyPlaces, c.empty) << c.inputs;
    EXPECT_EQ(plan.strips.back().hasRightInput, c.lastHasRight) << c.inputs;
    for (size_t i = 0; i < plan.strips.size(); ++i) EXPECT_EQ(plan.strips[i].leftInput, long(2 * i));
  }
}

TEST(MIAudioRecorderRulesTest, TheRecordingMarginIsTenSecondsOfTheInputsAndAtLeast64MiB) {
  // Two inputs would need 2 × 48000 × 4 × 10 = 3.84 MB, far below the minimum, so the minimum
  // applies; no inputs at all give it too.
  EXPECT_EQ(MIRecordingSpaceMargin(2, 48000), kMIMinimalRecordingSpace);
  EXPECT_EQ(MIRecordingSpaceMargin(0, 48000), kMIMinimalRecordingSpace);
  // 16 inputs: 16 × 48000 × 4 bytes × 10 s = 30.72 MB, still under 64 MiB; 64 inputs pass it.
  EXPECT_EQ(MIRecordingSpaceMargin(16, 48000), kMIMinimalRecordingSpace);
  // This comes to 122,880,000 bytes, above the 67,108,864 of 64 MiB, so the computed margin takes
  // over.
  EXPECT_EQ(MIRecordingSpaceMargin(64, 48000), int64_t(64) * 48000 * 4 * 10);
  EXPECT_EQ(MIRecordingSpaceMargin(64, 192000), int64_t(64) * 192000 * 4 * 10);
}

TEST(MIAudioRecorderRulesTest, APlayingTakeEndsAfterTheTimeLeftNotItsSecondsPart) {
  // 90 s left: 90 s, not the 30 of a seconds field.
  EXPECT_EQ(MIPlayRemainingMilliseconds(48000 * 100, 48000 * 10, 48000), 90000);
  // Under a second left still plays it, rounded up to the millisecond.
  EXPECT_EQ(MIPlayRemainingMilliseconds(48000, 24000, 48000), 500);
  // One frame lasts about 0.02 ms; rounding up keeps the timer from being set to 0 while something
  // is left to play.
  EXPECT_EQ(MIPlayRemainingMilliseconds(48000, 47999, 48000), 1);
  // At the end or past it the result is 0, not a negative time, and a zero rate gives 0 as well.
  EXPECT_EQ(MIPlayRemainingMilliseconds(48000, 48000, 48000), 0);
  EXPECT_EQ(MIPlayRemainingMilliseconds(48000, 60000, 48000), 0);
  EXPECT_EQ(MIPlayRemainingMilliseconds(48000, 0, 0), 0);
}

TEST(MIAudioRecorderRulesTest, TheStackingQuestionIsPutOnlyForSeveralTakesWithAsk) {
  int asked = 0;
  // Builds a chooser that returns a fixed answer and counts its calls, so that the tests below can
  // tell a default from an answer.
  auto answer = [&asked](int a) {
    return [&asked, a] {
      ++asked;
      return a;
    };
  };
  EXPECT_EQ(MIResolveStackingMethod(kMIStackingAsk, 3, answer(kMIStackingHorizontal)), kMIStackingHorizontal);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(MIResolveStackingMethod(kMIStackingAsk, 3, answer(kMIStackingCancelled)), kMIStackingCancelled);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(MIResolveStackingMethod(kMIStackingAsk, 1, answer(kMIStackingHorizontal)), kMIStackingVertical);
  EXPECT_EQ(MIResolveStackingMethod(kMIStackingAsk, 0, answer(kMIStackingHorizontal)), kMIStackingVertical);
  // A fixed preference wins even when the chooser would say otherwise.
  EXPECT_EQ(MIResolveStackingMethod(kMIStackingHorizontal, 3, answer(kMIStackingVertical)), kMIStackingHorizontal);
  EXPECT_EQ(MIResolveStackingMethod(kMIStackingVertical, 3, answer(kMIStackingHorizontal)), kMIStackingVertical);
  // Still 2: the four calls with one take, no take or a fixed preference did not use the chooser.
  EXPECT_EQ(asked, 2);
}

TEST(MIAudioRecorderRulesTest, TakesArePlacedDownwardsOrOneAfterTheOther) {
  const MITakeSpacing spacing{80, 10};
  const std::vector<MITakeShape> takes = {{2, 1000}, {2, 500}, {1, 300}};
  const MIPoint start{5000, 400};
  // Files of a take are 80 apart: 400, then 320. The next take starts another 80 + 10 lower, at
  // 230, and the third at 150 - 90 = 60.
  const auto vertical = MIPlaceTakes(start, kMIStackingVertical, takes, spacing);
  EXPECT_EQ(vertical, (std::vector<std::vector<MIPoint>>{
                          {{5000, 400}, {5000, 320}}, {{5000, 230}, {5000, 150}}, {{5000, 60}}}));
  // The start moves by the length of the take before: 5000 + 1000 = 6000, then + 500 = 6500. Files
  // inside a take still go down by 80, and the gap of 10 plays no part.
  const auto horizontal = MIPlaceTakes(start, kMIStackingHorizontal, takes, spacing);
  EXPECT_EQ(horizontal, (std::vector<std::vector<MIPoint>>{
                            {{5000, 400}, {5000, 320}}, {{6000, 400}, {6000, 320}}, {{6500, 400}}}));
  // A take without files moves the next one all the same.
  EXPECT_EQ(MIPlaceTakes(start, kMIStackingHorizontal, {{0, 700}, {1, 1}}, spacing)[1][0], (MIPoint{5700, 400}));
}

TEST(MIAudioRecorderRulesTest, TheProbeReadsTheVolumeAndFailsQuietly) {
  const std::optional<int64_t> free = MIStatvfsFreeSpace(std::filesystem::temp_directory_path().string());
  ASSERT_TRUE(free.has_value());
  EXPECT_GE(*free, 0);
  // A folder that does not exist and an empty path give no value rather than zero, which would
  // read as a full disk.
  EXPECT_FALSE(MIStatvfsFreeSpace("/no/such/folder/at/all").has_value());
  EXPECT_FALSE(MIStatvfsFreeSpace("").has_value());
}

}  // namespace
