/*
 * Checks the window that fades both ends of a range, so that the range starts at silence and ends
 * close to it. The tests cover a range too short for the window, one of exactly 512 frames and a
 * long one whose middle must pass through untouched.
 */
#include "OfflineProcessing/OfflineAudioProcessorLoopsmooth.h"

#include <gtest/gtest.h>

#include <cmath>

#include "OfflineProcessing/OfflineTestIO.h"

namespace {

// The caller supplies the params because they own the writer the returned pair points to.
OfflineTestPair Smooth(OfflineAudioProcessorParams& params, std::vector<float> samples, long channels) {
  OfflineTestPair pair = OfflineAdoptMemoryPair(params, std::move(samples), channels);
  EXPECT_TRUE(OfflineAudioProcessorLoopsmooth::GetInstance()->PerformAudioProcessing(&params).IsOK());
  EXPECT_EQ(params.GetProgress(), 1.0f);
  return pair;
}

TEST(OfflineAudioProcessorLoopsmooth, RangesShorterThan512FramesAreCopiedUnchanged) {
  OfflineAudioProcessorParams params;
  const std::vector<float> input = OfflineCountingSamples(511, 2);
  EXPECT_EQ(Smooth(params, input, 2).writer->samples, input);
}

TEST(OfflineAudioProcessorLoopsmooth, FiveHundredTwelveFramesGetOneHannWindow) {
  OfflineAudioProcessorParams params;
  const std::vector<float> w = Smooth(params, std::vector<float>(512, 1.0f), 1).writer->samples;
  // The gain is 0.5 - 0.5 cos(pi j / 256): 0 at frame 0, its peak of 1 at frame 256, and about
  // 3.8e-5 at frame 511, so the two halves meet without a flat part.
  EXPECT_EQ(w[0], 0.0f);
  EXPECT_NEAR(w[255], 0.99996f, 1e-5f);
  // The window is made by turning a single-precision phasor, so it carries a few parts per
  // million of rounding.
  EXPECT_NEAR(w[256], 1.0f, 1e-5f);
  EXPECT_NEAR(w[511], 3.8e-5f, 1e-5f);
  for (size_t j = 0; j < 512; ++j) EXPECT_NEAR(w[j], 0.5 - 0.5 * std::cos(M_PI * double(j) / 256.0), 1e-5) << j;
}

TEST(OfflineAudioProcessorLoopsmooth, TheMiddleOfALongRangeIsBitIdenticalAndBothEndsAreWindowed) {
  constexpr VostTime kFrames = 100000;
  OfflineAudioProcessorParams params;
  const std::vector<float> input = OfflineCountingSamples(kFrames, 2);
  OfflineTestPair pair = Smooth(params, input, 2);
  const std::vector<float>& out = pair.writer->samples;
  ASSERT_EQ(out.size(), input.size());
  // The 512 samples left out at each end are 256 stereo frames, half a window.
  EXPECT_TRUE(std::equal(out.begin() + 512, out.end() - 512, input.begin() + 512));
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_NEAR(out[2 * (kFrames - 1)], input[2 * (kFrames - 1)] * 3.8e-5f, input[2 * (kFrames - 1)] * 1e-5f);
  // The falling half begins 256 frames before the end with a gain of 1. The sample there is
  // 199489, so a tolerance of 1.0 is about five parts per million.
  EXPECT_NEAR(out[2 * (kFrames - 256)], input[2 * (kFrames - 256)], 1.0f);
}

}  // namespace
