// Stereo Dynamics: a gain per channel gliding by a fixed fraction per frame.
#include <gtest/gtest.h>

#include <cmath>

#include "Effects/DelayTestSupport.h"
#include "Effects/StereoDyn.h"

namespace {

TEST(StereoDyn, MatchesTheReferenceModelThroughGainChanges) {
  const StereoDynPluginClass pluginClass;
  // Each pair holds the left and right gains in percent for one 512-frame block; a negative value
  // inverts the channel. A block covers only about 10% of the remaining distance, so new targets
  // arrive in mid-glide.
  const float schedule[][2] = {{13, 39}, {100, -100}, {-50, 0}, {0, 75}, {100, 100}, {-100, -100}, {20, -20}, {20, -20}};
  auto plugin = DelayTest::Make(pluginClass, 48000.0f, {});
  const auto noise = EffectTest::WhiteNoise(4096 * 2, 71);
  const long block = 512;
  double gains[2] = {1.0, 1.0};
  std::vector<double> expected(noise.size());
  const auto out = DelayTest::RenderWithChanges(*plugin, noise, block, [&](long index) {
    plugin->SetParamValue(0, schedule[index][0]);
    plugin->SetParamValue(1, schedule[index][1]);
    for (long j = index * block; j < (index + 1) * block; ++j) {
      for (int c = 0; c < 2; ++c) {
        // The gain is applied before it steps, so the first frame passes at exactly 1. With a
        // target of 13 the next gain is 1 + 0.0002 x (0.13 - 1) = 0.999826.
        expected[2 * j + c] = noise[2 * j + c] * gains[c];
        gains[c] += 0.0002 * (schedule[index][c] * 0.01 - gains[c]);
      }
    }
  });
  for (size_t i = 0; i < out.size(); ++i) {
    ASSERT_NEAR(out[i], expected[i], 1e-5) << "at " << i;
  }
}

TEST(StereoDyn, StartsAtUnityAndGlidesAtTheSameRateAtEverySampleRate) {
  const StereoDynPluginClass pluginClass;
  const auto noise = EffectTest::WhiteNoise(2048 * 2, 73);
  auto slow = DelayTest::Make(pluginClass, 44100.0f, {50, -50});
  auto fast = DelayTest::Make(pluginClass, 96000.0f, {50, -50});
  const auto a = EffectTest::Render(*slow, noise, 2, 2, 512);
  // The fraction is taken per frame, not per second, so both rates must give identical samples;
  // measured in time, the glide is faster at 96000 Hz.
  EXPECT_EQ(a, EffectTest::Render(*fast, noise, 2, 2, 512));
  EXPECT_EQ(a[0], noise[0]);
  EXPECT_EQ(a[1], noise[1]);
}

// A single-precision glide stops where 0.0002 of the remaining distance drops below half a
// unit in the last place of the gain: about 1.5e-4 short of a target of magnitude 1.
constexpr float kSettled = 2e-4f;

TEST(StereoDyn, WiderPresetInvertsTheRightChannelOnceSettled) {
  const StereoDynPluginClass pluginClass;
  auto plugin = EffectTest::MakeInstance(pluginClass, 48000.0f, 512, 0);
  // 0.9998 to the power 150000 is about 1e-13, so what remains at the end is only the rounding
  // stop that kSettled allows for.
  const long frames = 150000;
  const auto noise = EffectTest::WhiteNoise(frames * 2, 79);
  const auto out = EffectTest::Render(*plugin, noise, 2, 2, 512);
  for (long t = frames - 100; t < frames; ++t) {
    ASSERT_NEAR(out[2 * t], noise[2 * t], kSettled);
    ASSERT_NEAR(out[2 * t + 1], -noise[2 * t + 1], kSettled);
  }
}

TEST(StereoDyn, OppositeGainsOnAMonoInputAndOutputConvergeToSilence) {
  const StereoDynPluginClass pluginClass;
  auto plugin = DelayTest::Make(pluginClass, 48000.0f, {100, -100});
  const long frames = 150000;
  const auto mono = EffectTest::WhiteNoise(frames, 83);
  const auto out = EffectTest::Render(*plugin, mono, 1, 1, 512);
  // Both gains start at 1 and the output still equals the input, so the two channels are averaged,
  // not added. Once settled, (1 - 1) / 2 leaves silence.
  EXPECT_NEAR(out[0], mono[0], 1e-7f);
  for (long t = frames - 100; t < frames; ++t) {
    ASSERT_NEAR(out[t], 0.0f, kSettled);
  }
}

}  // namespace
