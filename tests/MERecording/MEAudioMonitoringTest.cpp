/*
 * Checks how MEAudioMonitoring passes incoming interleaved frames on to a device buffer: a test
 * writes input where it needs some, mixes a block of 512 frames, then compares samples and the
 * read position. The device buffer starts at 0.25 rather than silence, so exact comparisons tell
 * added sound from overwritten or untouched samples.
 */
#include "Source/Vost/_ME/MEAudioMonitoring.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr unsigned long kFrames = 512;

// Frame f carries f + 1 on the left and its negative on the right, so a mixed sample tells which
// input frame it came from.
std::vector<float> Ramp(long frames) {
  std::vector<float> samples(size_t(frames) * 2);
  for (long f = 0; f < frames; ++f) {
    samples[size_t(2 * f)] = float(f + 1);
    samples[size_t(2 * f + 1)] = -float(f + 1);
  }
  return samples;
}

struct Mixed {
  std::vector<float> device;
  std::vector<float> scratch;
  // Four device channels against two monitored ones leave channels 2 and 3 free to show a mix that
  // strays past the first pair.
  Mixed() : device(kFrames * 4, 0.25f), scratch(kFrames * 2) {}
  void Mix(MEAudioMonitoring& monitor) {
    monitor.MixCurrentDataIntoBuffer(device.data(), 4, scratch.data(), kFrames);
  }
};

TEST(MEAudioMonitoringTest, AddsNothingBeforeInputArrives) {
  MEAudioMonitoring monitor(16, 2);
  Mixed out;
  out.Mix(monitor);
  for (float s : out.device) ASSERT_EQ(s, 0.25f);
  EXPECT_EQ(monitor.GetReadPosition(), 0u);
}

TEST(MEAudioMonitoringTest, MixesNewFramesIntoTheFirstTwoChannels) {
  MEAudioMonitoring monitor(16, 2);
  const std::vector<float> input = Ramp(kFrames);
  monitor.WriteFrames(input.data(), kFrames);
  Mixed out;
  out.Mix(monitor);
  for (unsigned long f = 0; f < kFrames; ++f) {
    ASSERT_EQ(out.device[4 * f], 0.25f + input[2 * f]);
    ASSERT_EQ(out.device[4 * f + 1], 0.25f + input[2 * f + 1]);
    ASSERT_EQ(out.device[4 * f + 2], 0.25f);
    ASSERT_EQ(out.device[4 * f + 3], 0.25f);
  }
  EXPECT_EQ(monitor.GetReadPosition(), kFrames);
  // No input has arrived since the first mix, so the second must add nothing instead of repeating
  // the block.
  Mixed again;
  again.Mix(monitor);
  for (float s : again.device) ASSERT_EQ(s, 0.25f);
}

TEST(MEAudioMonitoringTest, AReaderFarBehindSkipsAhead) {
  MEAudioMonitoring monitor(16, 2);
  const std::vector<float> input = Ramp(40000);
  monitor.WriteFrames(input.data(), 40000);
  Mixed out;
  out.Mix(monitor);
  EXPECT_EQ(out.device[4 * 511], 0.25f + 512.0f);
  EXPECT_EQ(monitor.GetReadPosition(), 33190u);
}

TEST(MEAudioMonitoringTest, EitherGainAtZeroLeavesTheOutputButAdvances) {
  for (bool secondary : {false, true}) {
    SCOPED_TRACE(secondary ? "secondary mute" : "mute");
    MEAudioMonitoring monitor(16, 2);
    if (secondary) {
      monitor.SetSecondaryMute(true);
    } else {
      monitor.SetMute(true);
    }
    const std::vector<float> input = Ramp(kFrames);
    monitor.WriteFrames(input.data(), kFrames);
    Mixed out;
    out.Mix(monitor);
    for (float s : out.device) ASSERT_EQ(s, 0.25f);
    // Muted input still counts as read; otherwise unmuting would play the backlog.
    EXPECT_EQ(monitor.GetReadPosition(), kFrames);
  }
}

TEST(MEAudioMonitoringTest, OneChannelIsHeardOnBothSides) {
  MEAudioMonitoring monitor(12, 1);
  std::vector<float> input(kFrames, 0.5f);
  monitor.WriteFrames(input.data(), kFrames);
  Mixed out;
  out.Mix(monitor);
  EXPECT_EQ(out.device[0], 0.75f);
  EXPECT_EQ(out.device[1], 0.75f);
}

TEST(MEAudioMonitoringTest, PlaysOnlyTheFramesThatArrived) {
  MEAudioMonitoring monitor(16, 2);
  const std::vector<float> input = Ramp(100);
  monitor.WriteFrames(input.data(), 100);
  Mixed out;
  out.Mix(monitor);
  // Frame 99 is the last that arrived and carries 100; frame 100 keeps its initial value.
  EXPECT_EQ(out.device[4 * 99], 0.25f + 100.0f);
  EXPECT_EQ(out.device[4 * 100], 0.25f);
}

}  // namespace
