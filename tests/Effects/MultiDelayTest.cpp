// Multi Delay: three taps read after the frame is written, each with its own level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Effects/DelayTestSupport.h"
#include "Effects/MultiDelay.h"

namespace {

using DelayTest::History;
using DelayTest::StereoValue;

// The fields stand in the order of the plug-in's parameters 0 to 5. ApplyMultiDelay and the lists
// handed to DelayTest::Make rely on this order.
struct MultiDelaySetting {
  float mix, delayA, delayB, levelA, levelB, levelC;
};

// Keeps the history and the settings of the last block, because each block moves from the previous
// settings to its own.
class MultiDelayModel {
 public:
  explicit MultiDelayModel(float rate) : fRate(rate) {}

  // Processes n stereo frames, n above 0. The first frame of a block still sounds with the
  // previous settings and the last is one step short of the new ones: going from mix 0 to 100 over
  // 4 frames, wet is 0, 0.25, 0.5, 0.75.
  void Block(const float* in, double* out, long n, const MultiDelaySetting& s) {
    const double target[3] = {std::pow(10.0, s.levelA / 20.0), std::pow(10.0, s.levelB / 20.0),
                              std::pow(10.0, s.levelC / 20.0)};
    const double wetTarget = std::clamp(s.mix, 0.0f, 100.0f) * 0.01;
    // The extra frame makes a delay of 0 ms read one frame back. Tap C uses a + b and so carries
    // two: at 48 kHz, 1 and 2 ms give 49, 97 and 146.
    const float a = (fRate / 1000.0f) * std::clamp(s.delayA, 0.0f, 4000.0f) + 1.0f;
    const float b = (fRate / 1000.0f) * std::clamp(s.delayB, 0.0f, 4000.0f) + 1.0f;
    const double inv = 1.0 / n;
    double wet = fPrevWet, dry = 1.0 - fPrevWet, pos = 0.0;
    double gain[3] = {fPrevGain[0], fPrevGain[1], fPrevGain[2]};
    for (long j = 0; j < n; ++j) {
      fHistory.Write(in[2 * j], in[2 * j + 1]);
      // A changed delay is blended from the old distance to the new one instead of sliding the
      // read point. In the first block the old distances are 0, but the gains start at 0 as well.
      const StereoValue taps[3] = {
          DelayTest::Crossfade(fHistory.Read(fPrevA), fHistory.Read(a), pos),
          DelayTest::Crossfade(fHistory.Read(fPrevB), fHistory.Read(b), pos),
          DelayTest::Crossfade(fHistory.Read(fPrevA + fPrevB), fHistory.Read(a + b), pos)};
      double left = in[2 * j] * dry, right = in[2 * j + 1] * dry;
      for (int k = 0; k < 3; ++k) {
        left += taps[k].left * gain[k] * wet;
        right += taps[k].right * gain[k] * wet;
      }
      out[2 * j] = left;
      out[2 * j + 1] = right;
      // Dry and wet move by opposite amounts, so their sum stays 1 through the ramp.
      dry += inv * ((1.0 - wetTarget) - (1.0 - fPrevWet));
      wet += inv * (wetTarget - fPrevWet);
      for (int k = 0; k < 3; ++k) {
        gain[k] += inv * (target[k] - fPrevGain[k]);
      }
      pos += inv;
    }
    fPrevA = a;
    fPrevB = b;
    // The exact targets are stored, not the running sums, so rounding in the model does not pile
    // up from block to block.
    fPrevWet = wetTarget;
    std::copy(std::begin(target), std::end(target), fPrevGain);
  }

 private:
  float fRate;
  History fHistory;
  float fPrevA = 0.0f, fPrevB = 0.0f;
  // Starting fully dry with silent taps makes the first block a fade-in.
  double fPrevWet = 0.0;
  double fPrevGain[3] = {0.0, 0.0, 0.0};
};

void ApplyMultiDelay(VQUEXPlugin& plugin, const MultiDelaySetting& s) {
  const float values[] = {s.mix, s.delayA, s.delayB, s.levelA, s.levelB, s.levelC};
  for (long i = 0; i < 6; ++i) {
    plugin.SetParamValue(i, values[i]);
  }
}

TEST(MultiDelay, MatchesTheReferenceModelThroughParameterChanges) {
  const MultiDelayPluginClass pluginClass;
  // One entry per block. The repeated first entry checks a block without ramps; later ones change
  // delays, levels and mix together and pass through mix 0 and mix 100.
  const MultiDelaySetting schedule[] = {
      {50, 1, 2, -3, -6, -9}, {50, 1, 2, -3, -6, -9}, {80, 0.5f, 3.3f, 0, -12, 6},
      {30, 0, 0, 6, 6, 6},    {100, 2, 1, -36, 0, -20}, {0, 5, 5, 0, 0, 0},
      {70, 5, 1, -3, 3, -9},  {70, 4, 1.5f, -3, 3, -9}};
  for (float rate : {44100.0f, 48000.0f}) {
    auto plugin = DelayTest::Make(pluginClass, rate, {});
    MultiDelayModel model(rate);
    const auto noise = EffectTest::WhiteNoise(4096 * 2, 23);
    const long block = 512;
    std::vector<double> expected(noise.size());
    // The callback sets the plug-in and runs the model for the same block. 4096 frames in blocks
    // of 512 make 8 calls, matching the 8 entries; more blocks would read past the schedule.
    const auto out = DelayTest::RenderWithChanges(*plugin, noise, block, [&](long index) {
      ApplyMultiDelay(*plugin, schedule[index]);
      model.Block(&noise[2 * index * block], &expected[2 * index * block], block, schedule[index]);
    });
    // The effect carries its gain ramps' single-precision running sums into the next
    // block; over 512 steps of gains up to 2 they drift by a few units of 1e-5.
    for (size_t i = 0; i < out.size(); ++i) {
      ASSERT_NEAR(out[i], expected[i], 5e-5 * std::max(1.0, std::fabs(expected[i])))
          << "at " << i << ", " << rate << " Hz";
    }
  }
}

// Taps A and B lie delay x sr / 1000 + 1 frames back, C at the sum + 2, each at its level
// once the first block has ramped the gains in.
TEST(MultiDelay, TapsLieAtTheirDelaysWithTheirLevelsForEveryBlockSize) {
  const MultiDelayPluginClass pluginClass;
  const struct {
    float delayA, delayB;
    long tapA, tapB, tapC;
  } cases[] = {{0, 0, 1, 1, 2}, {1, 2, 49, 97, 146}, {3000, 10, 144001, 481, 144482}};
  for (const auto& c : cases) {
    for (long block : {1L, 36L, 64L, 100L, 512L}) {
      SCOPED_TRACE(testing::Message() << c.delayA << "/" << c.delayB << " ms, block " << block);
      auto plugin = DelayTest::Make(pluginClass, 48000.0f, {100, c.delayA, c.delayB, -3, -6, -9});
      // Lies beyond the longest first block of 512 frames, so the gains have reached their levels
      // and the dry part has gone before the impulse arrives.
      const long at = 600;
      // The spare 100 frames show that nothing follows tap C.
      const long frames = at + c.tapC + 100;
      const auto out = EffectTest::Render(*plugin, DelayTest::Impulses(frames, {at}), 2, 2, block);
      std::vector<double> want(frames, 0.0);
      // Added rather than assigned, because taps can coincide: with both delays at 0, A and B meet
      // on frame 601 and give 0.708 + 0.501 = 1.209.
      want[at + c.tapA] += std::pow(10.0, -3 / 20.0);
      want[at + c.tapB] += std::pow(10.0, -6 / 20.0);
      want[at + c.tapC] += std::pow(10.0, -9 / 20.0);
      for (long t = 0; t < frames; ++t) {
        ASSERT_NEAR(out[2 * t], want[t], 1e-5) << "frame " << t;
        ASSERT_NEAR(out[2 * t + 1], want[t], 1e-5) << "frame " << t;
      }
    }
  }
}

// Typed delays up to 4,000 ms are honoured; tap C then reaches 8 s, which the delay line
// is sized for at the running rate.
TEST(MultiDelay, TypedDelaysBeyondTheTableAreHonouredUpToFourSeconds) {
  const MultiDelayPluginClass pluginClass;
  // The 9000 ms are held at 4000. Tap B, at -120 dB, adds only about 1e-6 and leaves A and C to be
  // measured.
  auto plugin = DelayTest::Make(pluginClass, 44100.0f, {100, 9000, 3000, 0, -120, 0});
  const long tapA = 44100 * 4 + 1;
  const long tapB = static_cast<long>(44.1f * 3000.0f + 1.0f);
  const long at = 100;
  const auto out =
      EffectTest::Render(*plugin, DelayTest::Impulses(at + tapA + tapB + 1 + 50, {at}), 2, 2, 512);
  EXPECT_NEAR(out[2 * (at + tapA)], 1.0f, 1e-3f);
  // The dry impulse sounds too, since frame 100 falls within the first block's ramp, but only at 1
  // - 100/512, about 0.8, which stays below the taps.
  EXPECT_NEAR(DelayTest::MaxAbs(out), 1.0, 1e-3);
  // A plain sum of samples, not of squares. Adding five frames accepts tap C a little off its
  // nominal frame or split between neighbours.
  double cEnergy = 0.0;
  for (long t = at + tapA + tapB - 2; t <= at + tapA + tapB + 2; ++t) {
    cEnergy += out[2 * t];
  }
  EXPECT_NEAR(cEnergy, 1.0, 1e-3);
}

// The mix starts at dry, so a target of 0 involves no ramp and the input passes from the first
// frame.
TEST(MultiDelay, MixZeroPassesStereoAndMonoUnchanged) {
  const MultiDelayPluginClass pluginClass;
  for (int channels : {1, 2}) {
    auto plugin = DelayTest::Make(pluginClass, 48000.0f, {0, 10, 20, 0, 0, 0});
    const auto in = EffectTest::WhiteNoise(2048 * channels, 6);
    const auto out = EffectTest::Render(*plugin, in, channels, channels, 512);
    for (size_t i = 0; i < in.size(); ++i) {
      ASSERT_FLOAT_EQ(out[i], in[i]) << channels << " channels, at " << i;
    }
  }
}

TEST(MultiDelay, LevelOfThirtySixDecibelsIsNotClamped) {
  const MultiDelayPluginClass pluginClass;
  auto plugin = DelayTest::Make(pluginClass, 48000.0f, {100, 1, 2, 36, -36, -36});
  const auto out = EffectTest::Render(*plugin, DelayTest::Impulses(2000, {1000}), 2, 2, 512);
  // 1 ms at 48 kHz puts tap A 49 frames after the impulse at 1000, and 36 dB is a factor of 10^1.8
  // = 63.0957. The other taps arrive later, at other frames.
  EXPECT_NEAR(out[2 * 1049], 63.0957, 1e-3);
}

TEST(MultiDelay, ResetSilencesTheTapsAndRestartsTheMixFromDry) {
  const MultiDelayPluginClass pluginClass;
  auto plugin = DelayTest::Make(pluginClass, 48000.0f, {100, 1, 1, 0, 0, 0});
  EffectTest::Render(*plugin, EffectTest::WhiteNoise(2048, 3), 2, 2, 512);
  plugin->Reset();
  // The taps lie 49, 49 and 98 frames back, so within 40 frames they can reach only audio from
  // before the reset. Rendering the 40 frames as one block spreads the whole mix ramp over them:
  // frame 10 gives 0.75.
  const std::vector<float> ones(2 * 40, 1.0f);
  const auto out = EffectTest::Render(*plugin, ones, 2, 2, 40);
  for (long j = 0; j < 40; ++j) {
    // Every tap lies beyond the 40 new frames, so only the dry part sounds, ramping out.
    ASSERT_NEAR(out[2 * j], 1.0f - static_cast<float>(j) / 40.0f, 1e-5f) << j;
  }
}

}  // namespace
