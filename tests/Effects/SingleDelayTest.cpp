// Single Delay: one tap read before the frame is written, mix ramps and tap crossfades.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Effects/DelayTestSupport.h"
#include "Effects/SingleDelay.h"

namespace {

using DelayTest::History;
using DelayTest::StereoValue;

// The processing written out plainly in double precision; the delay in frames is formed
// in single precision, as the effect forms it.
class SingleDelayModel {
 public:
  explicit SingleDelayModel(float rate) : fRate(rate) {}

  // Renders n interleaved stereo frames and leaves the mix and delay it reached as the start of
  // the next block, so blocks must come in order, each once. n must be above zero, since the ramp
  // step is 1 / n.
  void Block(const float* in, double* out, long n, float mix, float delayMs) {
    const double wetTarget = std::clamp(mix, 0.0f, 100.0f) * 0.01;
    // The limit is applied before the conversion: 5.3 ms at 44100 Hz gives 44.1 x 5.3 + 1 = 234.73
    // frames. Formed in double precision, the fraction that splits an echo between two frames
    // would differ slightly from the effect's.
    const float delay = (fRate / 1000.0f) * std::clamp(delayMs, 0.0f, 4000.0f) + 1.0f;
    const double inv = 1.0 / n;
    double wet = fPrevWet, dry = 1.0 - fPrevWet, pos = 0.0;
    for (long j = 0; j < n; ++j) {
      // The gains step before they are used, so frame j stands at (j + 1) / n of the ramp and the
      // last frame reaches the target. The two steps are equal and opposite, which keeps wet + dry
      // at 1.
      dry += inv * ((1.0 - wetTarget) - (1.0 - fPrevWet));
      wet += inv * (wetTarget - fPrevWet);
      // Both taps are read before this frame is written, which adds one frame to the delay. pos
      // steps only after use, so unlike the gains it starts the block at 0 and ends it at (n - 1)
      // / n.
      const StereoValue tap = DelayTest::Crossfade(fHistory.Read(fPrevDelay), fHistory.Read(delay), pos);
      fHistory.Write(in[2 * j], in[2 * j + 1]);
      out[2 * j] = tap.left * wet + in[2 * j] * dry;
      out[2 * j + 1] = tap.right * wet + in[2 * j + 1] * dry;
      pos += inv;
    }
    fPrevWet = wetTarget;
    fPrevDelay = delay;
  }

 private:
  float fRate;
  History fHistory;
  // Starting fully dry makes the first block fade the echo in.
  double fPrevWet = 0.0;
  // Block never forms a delay below 1, so the first block crossfades between taps as well as
  // ramping the mix.
  double fPrevDelay = 0.0;
};

struct SingleDelaySetting {
  float mix;
  float delayMs;
};

TEST(SingleDelay, MatchesTheReferenceModelThroughParameterChanges) {
  const SingleDelayPluginClass pluginClass;
  // Eight entries of one 512-frame block each cover the 4096 frames. The repeated pair gives a
  // block where nothing changes, {0, 3} to {60, 3} moves the mix alone, and {60, 3} to {60, 7}
  // moves the delay alone.
  const SingleDelaySetting schedule[] = {{50, 2}, {50, 2}, {80, 5.3f}, {20, 0}, {100, 1}, {0, 3}, {60, 3}, {60, 7}};
  for (float rate : {44100.0f, 48000.0f}) {
    auto plugin = DelayTest::Make(pluginClass, rate, {50, 2});
    SingleDelayModel model(rate);
    const auto noise = EffectTest::WhiteNoise(4096 * 2, 21);
    const long block = 512;
    std::vector<double> expected(noise.size());
    const auto out = DelayTest::RenderWithChanges(*plugin, noise, block, [&](long index) {
      const SingleDelaySetting& s = schedule[index];
      plugin->SetParamValue(0, s.mix);
      plugin->SetParamValue(1, s.delayMs);
      model.Block(&noise[2 * index * block], &expected[2 * index * block], block, s.mix, s.delayMs);
    });
    for (size_t i = 0; i < out.size(); ++i) {
      ASSERT_NEAR(out[i], expected[i], 1e-5) << "at " << i << ", " << rate << " Hz";
    }
  }
}

// After one block of silence (the mix ramps in), an impulse comes back Delay x sr / 1000
// + 2 frames later, split between two frames when that is not a whole number.
TEST(SingleDelay, TapLiesDelayPlusTwoFramesBackForEveryBlockSize) {
  const SingleDelayPluginClass pluginClass;
  for (float rate : {44100.0f, 48000.0f}) {
    for (float delayMs : {0.0f, 1.0f, 120.0f}) {
      for (long block : {1L, 36L, 64L, 100L, 512L}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz, " << delayMs << " ms, block " << block);
        auto plugin = DelayTest::Make(pluginClass, rate, {100, delayMs});
        // Past the longest block, 512, so the mix is fully wet and the delay has settled before
        // the impulse arrives.
        const long at = 1000;
        const float delay = (rate / 1000.0f) * delayMs + 1.0f;
        const long whole = static_cast<long>(delay);
        const float fraction = delay - static_cast<float>(whole);
        const auto out = EffectTest::Render(*plugin, DelayTest::Impulses(8000, {at}), 2, 2, block);
        for (long t = 0; t < 8000; ++t) {
          // At 44100 Hz and 1 ms the delay is 45.1, so frame 1046 gets 0.9 and frame 1047 gets
          // 0.1. The latest echo, 120 ms at 48000 Hz, lands on frame 6762, inside the 8000
          // rendered.
          const float want = t == at + whole + 1 ? 1.0f - fraction : t == at + whole + 2 ? fraction : 0.0f;
          ASSERT_NEAR(out[2 * t], want, 1e-6f) << "frame " << t;
          ASSERT_NEAR(out[2 * t + 1], want, 1e-6f) << "frame " << t;
        }
        if (fraction == 0.0f) {
          EXPECT_EQ(out[2 * (at + whole + 1)], 1.0f);
        }
      }
    }
  }
}

TEST(SingleDelay, MixZeroPassesEveryLayoutAtUnity) {
  const SingleDelayPluginClass pluginClass;
  const auto mono = EffectTest::WhiteNoise(2048, 4);
  const auto stereo = EffectTest::WhiteNoise(4096, 5);
  const struct {
    const std::vector<float>& input;
    int in;
    int out;
  } layouts[] = {{stereo, 2, 2}, {mono, 1, 1}, {mono, 1, 2}};
  for (const auto& layout : layouts) {
    auto plugin = DelayTest::Make(pluginClass, 48000.0f, {0, 10});
    const auto out = EffectTest::Render(*plugin, layout.input, layout.in, layout.out, 256);
    const long frames = static_cast<long>(layout.input.size()) / layout.in;
    // The first block ramps from fully dry to fully dry: nothing to wait for.
    for (long t = 0; t < frames; ++t) {
      for (int c = 0; c < layout.out; ++c) {
        const float x = layout.input[t * layout.in + (layout.in == 1 ? 0 : c)];
        ASSERT_FLOAT_EQ(out[t * layout.out + c], x) << layout.in << " to " << layout.out << " at " << t;
      }
    }
  }
}

TEST(SingleDelay, MixFullOnAMonoOutputGivesTheDelayedInputAtUnity) {
  const SingleDelayPluginClass pluginClass;
  auto plugin = DelayTest::Make(pluginClass, 48000.0f, {100, 1});
  const auto mono = EffectTest::WhiteNoise(4096, 8);
  const auto out = EffectTest::Render(*plugin, mono, 1, 1, 512);
  // Frames before 512 are still in the mix ramp. The 50 is 48 x 1 + 1 from the delay formula, plus
  // one for reading before writing.
  for (long t = 512; t < 4096; ++t) {
    ASSERT_FLOAT_EQ(out[t], mono[t - 50]) << t;
  }
}

// A new delay is reached by a linear crossfade across the next block, never a glide.
TEST(SingleDelay, DelayChangeCrossfadesLinearlyAcrossTheNextBlock) {
  const SingleDelayPluginClass pluginClass;
  for (long block : {64L, 100L, 512L}) {
    auto plugin = DelayTest::Make(pluginClass, 48000.0f, {100, 1});
    const auto noise = EffectTest::WhiteNoise(block * 4 * 2, 13);
    const auto out = DelayTest::RenderWithChanges(*plugin, noise, block, [&](long index) {
      // By the third block the opening ramp is over, and even with 64-frame blocks the new tap
      // starts at frame 128 - 98 = 30, inside the noise.
      if (index == 2) {
        plugin->SetParamValue(1, 2.0f);
      }
    });
    for (long j = 0; j < block; ++j) {
      const long t = 2 * block + j;
      const float oldTap = noise[2 * (t - 50)];
      const float newTap = noise[2 * (t - 98)];
      // Runs from 0 to 63 / 64 in a 64-frame block, so the new tap stands alone only from the next
      // block on.
      const float pos = static_cast<float>(j) / static_cast<float>(block);
      ASSERT_NEAR(out[2 * t], oldTap + pos * (newTap - oldTap), 1e-5f) << "block " << block << ", frame " << j;
    }
    for (long t = 3 * block; t < 4 * block; ++t) {
      ASSERT_FLOAT_EQ(out[2 * t], noise[2 * (t - 98)]);
    }
  }
}

TEST(SingleDelay, DelayBeyondItsRangeActsAsFourSeconds) {
  const SingleDelayPluginClass pluginClass;
  auto plugin = DelayTest::Make(pluginClass, 8000.0f, {100, 1e7f});
  const long echo = 8 * 4000 + 2;
  // The impulse falls inside the first block, while the mix is still ramping. Its own dry share is
  // 1 - 501 / 512, about 0.02, so the peak of 1 can only come from the echo.
  const auto out = EffectTest::Render(*plugin, DelayTest::Impulses(echo + 600, {500}), 2, 2, 512);
  EXPECT_EQ(out[2 * (500 + echo)], 1.0f);
  EXPECT_EQ(DelayTest::MaxAbs(out), 1.0);
}

// The delay line is sized for the rate, so four seconds at 96 kHz come back whole instead
// of wrapping onto newer material.
TEST(SingleDelay, LongestDelayHoldsAtNinetySixKilohertz) {
  const SingleDelayPluginClass pluginClass;
  auto plugin = DelayTest::Make(pluginClass, 96000.0f, {100, 4000});
  const long echo = 96 * 4000 + 2;
  const auto out = EffectTest::Render(*plugin, DelayTest::Impulses(echo + 1000, {600}), 2, 2, 512);
  EXPECT_EQ(out[2 * (600 + echo)], 1.0f);
  EXPECT_EQ(DelayTest::MaxAbs(out), 1.0);
}

TEST(SingleDelay, ResetSilencesTheEchoesAndFadesTheMixInFromDry) {
  const SingleDelayPluginClass pluginClass;
  auto plugin = DelayTest::Make(pluginClass, 48000.0f, {100, 1});
  const auto noise = EffectTest::WhiteNoise(1024 * 2, 17);
  // Fills the delay line with noise and brings the mix to fully wet, so that Reset has both to
  // undo.
  EffectTest::Render(*plugin, noise, 2, 2, 512);
  plugin->Reset();
  const long n = 64;
  const std::vector<float> ones(n * 2, 1.0f);
  const auto out = EffectTest::Render(*plugin, ones, 2, 2, n);
  for (long j = 0; j < n; ++j) {
    // The tap holds only the new block's frames, 50 frames back: silent here until then.
    const float dry = 1.0f - static_cast<float>(j + 1) / n;
    const float wet = static_cast<float>(j + 1) / n;
    // The expected tap stays 50 frames back through the whole block: a crossfade from a shorter
    // delay would let the ones in earlier.
    const float tap = j >= 50 ? 1.0f : 0.0f;
    ASSERT_NEAR(out[2 * j], dry + wet * tap, 1e-5f) << j;
  }
}

}  // namespace
