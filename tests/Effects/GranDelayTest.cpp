// GranuDelay: grains that crossfade between randomly drawn delays, with feedback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "Effects/AdditiveRandom.h"
#include "Effects/DelayTestSupport.h"
#include "Effects/GranDelay.h"

namespace {

using DelayTest::History;
using DelayTest::StereoValue;

struct Setting {
  float mix, delayMs, grainMs, modulation, feedback;
};

// The processing written out in double precision. Grain lengths and delays in frames are
// formed in single precision from the same draws, as the effect forms them; feedback is
// held to +-0.99 as the effect holds it.
class GranDelayModel {
 public:
  explicit GranDelayModel(float rate) : fRate(rate) {}

  void Block(const float* in, double* out, long n, const Setting& s) {
    const double wetTarget = std::clamp(s.mix, 0.0f, 100.0f) * 0.01;
    const double fb = std::clamp(s.feedback * 0.01, -0.99, 0.99);
    const float mod = std::clamp(s.modulation, 0.0f, 100.0f) * 0.01f;
    const double inv = 1.0 / n;
    double wet = fPrevWet, dry = 1.0 - fPrevWet;
    double posStep = 1.0 / fLength;
    double pos = fCounter * posStep;
    for (long j = 0; j < n; ++j) {
      if (fCounter >= fLength) {
        NewGrain(s, mod);
        pos = 0.0;
        posStep = 1.0 / fLength;
      }
      dry += inv * ((1.0 - wetTarget) - (1.0 - fPrevWet));
      wet += inv * (wetTarget - fPrevWet);
      const StereoValue tap =
          DelayTest::Crossfade(fHistory.Read(fPrevious), fHistory.Read(fCurrent), pos);
      out[2 * j] = tap.left * wet + in[2 * j] * dry;
      out[2 * j + 1] = tap.right * wet + in[2 * j + 1] * dry;
      fHistory.Write(in[2 * j] + fb * tap.left, in[2 * j + 1] + fb * tap.right);
      pos += posStep;
      ++fCounter;
    }
    fPrevWet = wet;
  }

 private:
  void NewGrain(const Setting& s, float mod) {
    fLength = std::max(1, static_cast<int>((s.grainMs * 0.001f) * fRate));
    fCounter = 0;
    fPrevious = fCurrent;
    const float r = static_cast<float>(fRandom.Next()) * 4.656613e-10f;
    const float ms = s.delayMs * (1.0f - mod * r);
    fCurrent = (fRate * 0.001f) * std::clamp(ms, 0.0f, 4000.0f) + 1.0f;
  }

  float fRate;
  History fHistory;
  AdditiveRandom fRandom;
  float fCurrent = 10.0f, fPrevious = 10.0f;
  double fPrevWet = 0.0;
  int fCounter = 0, fLength = 64;
};

std::vector<float> Values(const Setting& s) {
  return {s.mix, s.delayMs, s.grainMs, s.modulation, s.feedback};
}

TEST(GranDelay, MatchesTheReferenceModelOverGrainsAndBlocks) {
  const GranDelayPluginClass pluginClass;
  const Setting settings[] = {
      {50, 20, 5, 50, 60},      // grains shorter than a block
      {100, 10, 0, 100, -98},   // one-frame grains: each frame reads the previous draw
      {70, 3, 30, 0, 100},      // a plain delay at the feedback bound
      {100, 40, 100, 10, 80},   // grains longer than a block
      {60, 1, 1.5f, 100, -90},  // the crackle of very short random taps
  };
  for (const Setting& s : settings) {
    for (long block : {100L, 512L}) {
      SCOPED_TRACE(testing::Message() << "delay " << s.delayMs << ", grain " << s.grainMs
                                      << ", block " << block);
      auto plugin = DelayTest::Make(pluginClass, 48000.0f, Values(s));
      GranDelayModel model(48000.0f);
      const auto noise = EffectTest::WhiteNoise(4096 * 2, 29);
      std::vector<double> expected(noise.size());
      const auto out = DelayTest::RenderWithChanges(*plugin, noise, block, [&](long index) {
        const long n = std::min(block, 4096 - index * block);
        model.Block(&noise[2 * index * block], &expected[2 * index * block], n, s);
      });
      // Relative, and looser than 1e-5: the crossfade position is a single-precision
      // running sum across grains of up to thousands of frames, and recirculation at up
      // to 0.99 carries that rounding through the passes.
      for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_NEAR(out[i], expected[i], 5e-5 * std::max(1.0, std::fabs(expected[i]))) << "at " << i;
      }
    }
  }
}

TEST(GranDelay, ProcessingDoesNotDependOnHowCallsCutTheSignal) {
  const GranDelayPluginClass pluginClass;
  const Setting s{80, 15, 7, 60, 70};
  const auto noise = EffectTest::WhiteNoise(4096 * 2, 31);
  auto render = [&](long block) {
    auto plugin = DelayTest::Make(pluginClass, 48000.0f, Values(s));
    // One frame of silence first, so that the mix ramp has reached its target.
    EffectTest::Render(*plugin, std::vector<float>(2, 0.0f), 2, 2, 1);
    return EffectTest::Render(*plugin, noise, 2, 2, block);
  };
  const auto whole = render(4096);
  for (long block : {1L, 7L, 333L, 512L}) {
    const auto cut = render(block);
    for (size_t i = 0; i < whole.size(); ++i) {
      ASSERT_NEAR(cut[i], whole[i], 1e-5 * std::max(1.0f, std::fabs(whole[i])))
          << "block " << block << ", at " << i;
    }
  }
}

// Without modulation every grain draws Delay, and the effect is a feedback delay whose
// echoes come Delay x sr / 1000 + 2 frames apart.
TEST(GranDelay, WithoutModulationEchoesRecurEveryDelayPlusTwoFrames) {
  const GranDelayPluginClass pluginClass;
  const float fb = 0.5f;
  for (long block : {1L, 36L, 64L, 100L, 512L}) {
    SCOPED_TRACE(testing::Message() << "block " << block);
    auto plugin = DelayTest::Make(pluginClass, 48000.0f, {100, 10, 20, 0, fb * 100});
    // The first random grain (frame 64) still fades in from the starting delay; the
    // impulse comes after it.
    const long at = 3000;
    const long period = 482;
    const auto out = EffectTest::Render(*plugin, DelayTest::Impulses(at + 5 * period + 10, {at}), 2, 2, block);
    double total = 0.0;
    for (int k = 1; k <= 5; ++k) {
      const long t = at + k * period;
      EXPECT_NEAR(out[2 * t], std::pow(fb, k - 1), 1e-4) << "echo " << k;
      EXPECT_NEAR(out[2 * t + 1], std::pow(fb, k - 1), 1e-4) << "echo " << k;
      total += std::pow(fb, k - 1);
    }
    double sum = 0.0;
    for (size_t t = 0; t < out.size() / 2; ++t) {
      sum += out[2 * t];
    }
    EXPECT_NEAR(sum, total, 1e-5);
  }
}

TEST(GranDelay, MixZeroOnAMonoOutputIsUnity) {
  const GranDelayPluginClass pluginClass;
  auto plugin = DelayTest::Make(pluginClass, 48000.0f, {0, 50, 10, 50, 80});
  const auto mono = EffectTest::WhiteNoise(4096, 37);
  const auto out = EffectTest::Render(*plugin, mono, 1, 1, 512);
  for (size_t i = 0; i < mono.size(); ++i) {
    ASSERT_FLOAT_EQ(out[i], mono[i]) << i;
  }
}

// Feedback at either end of its range stays bounded over ten seconds of loud input: each
// tap is a convex mix of stored frames and the loop gain is held below one.
TEST(GranDelay, FeedbackAtItsExtremesStaysBoundedForTenSeconds) {
  const GranDelayPluginClass pluginClass;
  const long frames = 48000 * 10;
  const std::vector<float> dc(frames * 2, 1.0f);
  const auto noise = EffectTest::WhiteNoise(frames * 2, 41, 1.0f);
  const Setting settings[] = {{100, 0, 10, 0, 100},  {100, 0, 10, 0, -100},
                              {100, 1, 0, 0, 100},   {100, 50, 10, 100, -100},
                              {100, 4000, 50, 100, 100}, {50, 2, 1, 50, 1e9f}};
  for (const Setting& s : settings) {
    for (const std::vector<float>* input : {&dc, &noise}) {
      auto plugin = DelayTest::Make(pluginClass, 48000.0f, Values(s), 512);
      const auto out = EffectTest::Render(*plugin, *input, 2, 2, 512);
      ASSERT_TRUE(EffectTest::AllFinite(out));
      EXPECT_LE(DelayTest::MaxAbs(out), 101.0)
          << "delay " << s.delayMs << ", feedback " << s.feedback << (input == &dc ? ", DC" : ", noise");
    }
  }
  // The bound is a real one: a DC input at full feedback settles near 100 times itself.
  auto plugin = DelayTest::Make(pluginClass, 48000.0f, {100, 0, 10, 0, 100}, 512);
  const auto out = EffectTest::Render(*plugin, dc, 2, 2, 512);
  EXPECT_GT(out[out.size() - 2], 90.0f);
}

TEST(GranDelay, ResetSilencesTheLineAndKeepsTheGrainRunning) {
  const GranDelayPluginClass pluginClass;
  const Setting s{100, 5, 50, 50, 50};
  const auto noise = EffectTest::WhiteNoise(3000 * 2, 43);
  const std::vector<float> silence(2 * 2000, 0.0f);
  auto reset = DelayTest::Make(pluginClass, 48000.0f, Values(s));
  auto fresh = DelayTest::Make(pluginClass, 48000.0f, Values(s));
  EffectTest::Render(*reset, noise, 2, 2, 512);
  reset->Reset();
  EXPECT_EQ(DelayTest::MaxAbs(EffectTest::Render(*reset, silence, 2, 2, 512)), 0.0);
  // The grain state went on: the draws after a reset differ from a fresh instance's.
  const auto after = EffectTest::Render(*reset, noise, 2, 2, 512);
  const auto first = EffectTest::Render(*fresh, noise, 2, 2, 512);
  EXPECT_NE(after, first);
}

// Each instance draws from its own generator, so instances on different threads neither
// race nor disturb each other's sequence.
TEST(GranDelay, InstancesOnTwoThreadsGiveTheSameOutputAsAlone) {
  const GranDelayPluginClass pluginClass;
  const Setting s{100, 30, 3, 100, 50};
  const auto noise = EffectTest::WhiteNoise(8192 * 2, 47);
  auto alone = DelayTest::Make(pluginClass, 48000.0f, Values(s));
  const auto expected = EffectTest::Render(*alone, noise, 2, 2, 256);
  std::vector<float> results[2];
  std::thread threads[2];
  for (int i = 0; i < 2; ++i) {
    threads[i] = std::thread([&, i] {
      auto plugin = DelayTest::Make(pluginClass, 48000.0f, Values(s));
      results[i] = EffectTest::Render(*plugin, noise, 2, 2, 256);
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(results[0], expected);
  EXPECT_EQ(results[1], expected);
}

}  // namespace
