#include "Source/MI/Model/MIDVCaptureRules.h"
#include "Source/MI/Model/MIAudioRecorderRules.h"

#include <gtest/gtest.h>

TEST(MIDVCaptureRules, TextsOfFreeSpaceAndElapsedTime)
{
  const struct {
    int64_t bytes;
    const char* text;
  } spaces[] = {{0, "0.00 bytes"},
                {1023, "1023.00 bytes"},
                {1536, "1.50 Kb"},
                {100LL * 1024 * 1024, "100.00 Mb"},
                {3LL << 40, "3.00 Tb"},
                {int64_t(1) << 50, "1.00 Hb"},
                {int64_t(1) << 61, "2048.00 Hb"}};
  for (const auto& s : spaces)
    EXPECT_EQ(MIFreeDiskSpaceText(s.bytes), s.text) << s.bytes;
  EXPECT_EQ(MIElapsedTimeText(0), "00:00:00");
  EXPECT_EQ(MIElapsedTimeText(3725), "01:02:05");
  EXPECT_EQ(MIElapsedTimeText(100 * 3600 + 59), "100:00:59");
  EXPECT_EQ(MITakeTitle(3, true), "Take 3 - import");
  EXPECT_EQ(MITakeTitle(1, false), "Take 1");
}

// The need grows with the measured DV rate (about 3.7 MB a second), not a fixed small rate,
// and an unknown free space never stops a capture.
TEST(MIDVCaptureRules, ACaptureStopsBeforeTheDiskIsFull)
{
  const double dvRate = 25.0 * 151680;
  const int64_t need = MIDVCaptureNeed(dvRate);
  EXPECT_EQ(need, int64_t(11 * dvRate) + 40 * 1024 * 1024);
  EXPECT_FALSE(MIDVCaptureMustStop(need, dvRate));
  EXPECT_TRUE(MIDVCaptureMustStop(need - 1, dvRate));
  EXPECT_TRUE(MIDVCaptureMustStop(50LL * 1024 * 1024, dvRate));
  EXPECT_FALSE(MIDVCaptureMustStop(-1, dvRate));
  EXPECT_EQ(MIDVCaptureNeed(0), 40 * 1024 * 1024);
}

TEST(MIDVCaptureRules, MonitorRingHoldsEightChunks)
{
  EXPECT_EQ(MIDVMonitorLog2Frames(0.25, 48000), 17);
  EXPECT_EQ(MIDVMonitorLog2Frames(0.25, 32000), 16);
  EXPECT_EQ(MIDVMonitorLog2Frames(0.0, 48000), 0);
  EXPECT_EQ(MIDVMonitorLog2Frames(1e6, 48000), 32);
}

// A one-hour take at 48 kHz is 172,800,000 frames: far above what single-precision keeps
// exact, so the next take would drift; 64-bit integers place it exactly.
TEST(MIDVCaptureRules, TakesArePlacedExactlyEvenAfterAnHour)
{
  EXPECT_EQ(MIDVTakeLengthInFrames(3600 * 25, 25, 48000), 172800000);
  EXPECT_EQ(MIDVTakeLengthInFrames(3600LL * 600 + 1, 600, 48000), 172800080);
  EXPECT_EQ(MIDVTakeLengthInFrames(1, 3, 1), 0);  // 0.33 rounds down
  EXPECT_EQ(MIDVTakeLengthInFrames(1, 2, 1), 1);  // 0.5 rounds up
  EXPECT_EQ(MIDVTakeLengthInFrames(5, 0, 48000), 0);

  const MIDVTakePlace origin{1000, 500};
  EXPECT_EQ(MIDVTakePlaces(0, origin, {10, 20, 30}),
            (std::vector<MIDVTakePlace>{{1000, 500}, {1000, 320}, {1000, 140}}));
  EXPECT_EQ(MIDVTakePlaces(1, origin, {172800000, 20, 30}),
            (std::vector<MIDVTakePlace>{{1000, 500}, {172801000, 500}, {172801020, 500}}));
  EXPECT_TRUE(MIDVTakePlaces(0, origin, {}).empty());
}

TEST(MIDVCaptureRules, RecordSaysWhyItCannotStart)
{
  EXPECT_EQ(MIDVRecordRefusal(true, true, ""), "");
  EXPECT_EQ(MIDVRecordRefusal(false, true, ""), "no input selected");
  EXPECT_EQ(MIDVRecordRefusal(false, true, "No FireWire device"), "No FireWire device");
  EXPECT_EQ(MIDVRecordRefusal(true, false, ""), "No document is open.");
}
