// Limiter and Noise Gate: a look-ahead peak follower whose gain moves once per sub-block of
// up to 64 frames, applied to the input delayed by exactly 64 frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Effects/DelayTestSupport.h"
#include "Effects/Limiter.h"

namespace {

using DelayTest::History;
using DelayTest::StereoValue;

// Threshold and level are in dB, attack and release in milliseconds. The order is that of the
// plugin's parameters, which MakeLimiter relies on.
struct LimiterSetting {
  float threshold, level, attack, release;
};

// The processing in double precision on interleaved stereo. Envelope, last peak, last gain and
// history carry over between calls, but sub-blocks start afresh in each one, so the model must be
// given the same call sizes as the plugin: a call of 100 frames splits into 64 and 36.
class LookAheadModel {
 public:
  LookAheadModel(bool gate, float rate) : fGate(gate), fRate(rate) {}

  void Block(const float* in, double* out, long n, const LimiterSetting& s) {
    const double thresholdInv = std::pow(10.0, -s.threshold / 20.0);
    const double level = std::pow(10.0, s.level / 20.0);
    for (long first = 0; first < n; first += 64) {
      const long m = std::min(64L, n - first);
      // Minus the sub-block's duration in milliseconds: 64 frames at 48 kHz give -1.333.
      const double t = (m * -1000.0) / fRate;
      double peak = 0.0;
      for (long j = first; j < first + m; ++j) {
        // The whole sub-block enters the history before any output is read, so its peak shapes the
        // gain of frames that came up to 64 frames earlier.
        fHistory.Write(in[2 * j], in[2 * j + 1]);
        peak = std::max({peak, std::fabs(double{in[2 * j]}), std::fabs(double{in[2 * j + 1]})});
      }
      // The previous peak still counts because the frames now leaving the delay belong to the
      // previous sub-block when both are 64 long.
      const double p = std::max(peak, fPrevPeak);
      const double time = p > fEnvelope ? s.attack : s.release;
      // The step is 1 - exp(t / time): with a 30 ms attack and t = -1.333 the envelope covers 4.3
      // % of the distance. A time of 0 divides to minus infinity, expm1 gives -1, and the envelope
      // jumps straight to p.
      fEnvelope += -std::expm1(t / std::fabs(time)) * (p - fEnvelope);
      const double gain = Law(fEnvelope * thresholdInv);
      for (long j = 0; j < m; ++j) {
        // A half cosine fades from the old gain to the new one. Frame 0 has u = 0.5 and so takes
        // the old gain alone; a one-frame sub-block therefore uses only the previous gain.
        const double u = 0.5 * std::cos(j * std::numbers::pi / m);
        const double g = fPrevGain * (u + 0.5) + gain * (0.5 - u);
        // Frame j is m - 1 - j frames behind the newest one written, and the look-ahead adds 64.
        const StereoValue frame = fHistory.FrameBack(64 + (m - 1 - j));
        out[2 * (first + j)] = frame.left * level * g;
        out[2 * (first + j) + 1] = frame.right * level * g;
      }
      // The raw peak is kept, not p; storing p would hold the highest peak for ever.
      fPrevPeak = peak;
      fPrevGain = gain;
    }
  }

 private:
  // Here q is the envelope relative to the threshold, and both laws give 0.5 at q = 1. The limiter
  // tends to 1 for quiet input. The gate tends to 1 for loud input, and at q = 0 its inner
  // division gives infinity, hence a gain of exactly 0.
  double Law(double q) const { return fGate ? 1.0 / (1.0 / std::pow(q, 8) + 1.0) : 1.0 / (1.0 + q); }

  bool fGate;
  float fRate;
  History fHistory;
  double fEnvelope = 0.0, fPrevPeak = 0.0, fPrevGain = 1.0;
};

// Noise whose loudness steps between quiet and loud, so that attack and release both act.
std::vector<float> SteppedNoise(long frames, uint32_t seed) {
  auto samples = EffectTest::WhiteNoise(frames * 2, seed, 1.0f);
  const float levels[] = {0.02f, 0.9f, 0.1f, 0.001f, 0.5f, 0.05f, 1.0f, 0.003f};
  for (long t = 0; t < frames; ++t) {
    const float level = levels[(t / 512) % 8];
    samples[2 * t] *= level;
    samples[2 * t + 1] *= level;
  }
  return samples;
}

std::unique_ptr<VQUEXPlugin> MakeLimiter(const VQUEXPluginClass& pluginClass, float rate, const LimiterSetting& s) {
  return DelayTest::Make(pluginClass, rate, {s.threshold, s.level, s.attack, s.release});
}

struct LawCase {
  bool gate;
  LimiterSetting setting;
};

class LookAheadDynamics : public testing::TestWithParam<LawCase> {
 protected:
  std::unique_ptr<VQUEXPlugin> MakeFor(float rate) const {
    return MakeLimiter(Class(), rate, GetParam().setting);
  }
  const VQUEXPluginClass& Class() const {
    // The cast gives both branches a common type, since neither plugin class converts to the
    // other.
    return GetParam().gate ? static_cast<const VQUEXPluginClass&>(fGate) : fLimiter;
  }

  LimiterPluginClass fLimiter;
  NoisegatePluginClass fGate;
};

TEST_P(LookAheadDynamics, MatchesTheReferenceModelForEveryCallSize) {
  const auto input = SteppedNoise(4096, 53);
  for (float rate : {44100.0f, 48000.0f}) {
    for (long block : {1L, 100L, 512L}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, block " << block);
      auto plugin = MakeFor(rate);
      LookAheadModel model(GetParam().gate, rate);
      std::vector<double> expected(input.size());
      const auto out = DelayTest::RenderWithChanges(*plugin, input, block, [&](long index) {
        // The last call may be short: 4096 frames in calls of 100 leave 96, which the model splits
        // into 64 and 32.
        const long n = std::min(block, 4096 - index * block);
        model.Block(&input[2 * index * block], &expected[2 * index * block], n, GetParam().setting);
      });
      for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_NEAR(out[i], expected[i], 1e-5 * std::max(1.0, std::fabs(expected[i]))) << "at " << i;
      }
    }
  }
}

// Each output frame is its input frame 64 frames later, whatever the call size. The
// limiter is fed impulses on silence, where its gain is never 0, so an output frame is
// non-zero exactly 64 frames after an impulse. The gate closes on silence, so it is fed
// impulses on a pedestal with its threshold at the bottom of its range, where its gain is
// 1 to within 1e-6, and its output must equal the input 64 frames earlier.
TEST_P(LookAheadDynamics, EveryFrameLeavesExactlySixtyFourFramesLate) {
  // The positions include both sides of a sub-block edge and two adjacent frames. The last impulse
  // leaves at frame 2111, inside the 2200 rendered.
  const std::vector<long> at = {0, 5, 63, 64, 200, 777, 1500, 1501, 2047};
  const bool gate = GetParam().gate;
  auto input = DelayTest::Impulses(2200, at);
  if (gate) {
    for (float& s : input) {
      s = 0.5f + 0.5f * s;
    }
  }
  for (long block : {1L, 36L, 64L, 100L, 512L}) {
    SCOPED_TRACE(testing::Message() << "block " << block);
    auto plugin = MakeFor(48000.0f);
    if (gate) {
      plugin->SetParamValue(0, -96.0f);
      // Level goes to 0 dB because the output is compared with the input directly. The limiter
      // keeps its level, as only zero or non-zero matters there.
      plugin->SetParamValue(1, 0.0f);
    }
    const auto out = EffectTest::Render(*plugin, input, 2, 2, block);
    for (long t = 0; t < 2200; ++t) {
      ASSERT_EQ(out[2 * t + 1], out[2 * t]) << "frame " << t;
      if (t < 64) {
        ASSERT_EQ(out[2 * t], 0.0f) << "frame " << t;
      } else if (gate) {
        ASSERT_NEAR(out[2 * t], input[2 * (t - 64)], 1e-5f) << "frame " << t;
      } else {
        const bool impulse = std::find(at.begin(), at.end(), t - 64) != at.end();
        ASSERT_EQ(out[2 * t] != 0.0f, impulse) << "frame " << t;
      }
    }
  }
}

// Doubling a channel leaves the peak unchanged, so both instances must compute the same gains.
TEST_P(LookAheadDynamics, MonoToMonoGivesTheGainOnTheDelayedInput) {
  const auto stereo = SteppedNoise(2048, 59);
  std::vector<float> mono(2048), doubled(stereo.size());
  for (long t = 0; t < 2048; ++t) {
    mono[t] = stereo[2 * t];
    doubled[2 * t] = doubled[2 * t + 1] = stereo[2 * t];
  }
  auto a = MakeFor(48000.0f);
  auto b = MakeFor(48000.0f);
  const auto monoOut = EffectTest::Render(*a, mono, 1, 1, 512);
  const auto stereoOut = EffectTest::Render(*b, doubled, 2, 2, 512);
  for (long t = 0; t < 2048; ++t) {
    ASSERT_FLOAT_EQ(monoOut[t], stereoOut[2 * t]) << t;
  }
}

TEST_P(LookAheadDynamics, ResetLeavesTheLookAheadLineAsItWas) {
  auto reset = MakeFor(48000.0f);
  auto kept = MakeFor(48000.0f);
  const auto noise = SteppedNoise(1024, 61);
  EffectTest::Render(*reset, noise, 2, 2, 256);
  EffectTest::Render(*kept, noise, 2, 2, 256);
  reset->Reset();
  const std::vector<float> silence(2 * 256, 0.0f);
  const auto afterReset = EffectTest::Render(*reset, silence, 2, 2, 256);
  // The first 64 frames out are the end of the loud noise. Exact equality shows that the gain
  // state survives the reset too, and the next check rules out two silent outputs.
  EXPECT_EQ(afterReset, EffectTest::Render(*kept, silence, 2, 2, 256));
  EXPECT_GT(DelayTest::MaxAbs(afterReset), 0.0);
}

// Zero attack and zero release each occur here, though not together; SettledGainsFollowTheGainLaw
// covers that pair.
INSTANTIATE_TEST_SUITE_P(
    LimiterAndGate, LookAheadDynamics,
    testing::Values(LawCase{false, {-6, 0, 30, 60}}, LawCase{false, {-20, 6, 0, 10}},
                    LawCase{false, {0, -3, 300, 0}}, LawCase{true, {-30, 0, 30, 60}},
                    LawCase{true, {-12, 3, 5, 0}}, LawCase{true, {-40, -6, 0, 500}}));

// With zero attack and release the envelope follows a constant input at once, so the
// gain settles at the law's value for it.
TEST(LookAheadDynamicsLaw, SettledGainsFollowTheGainLaw) {
  const LimiterPluginClass limiter;
  const NoisegatePluginClass gate;
  // Six dB is a factor of 1.995, whose eighth power is about 251. The gate's gain is thus 1/252 =
  // 0.0040 that far below its threshold and 251/252 = 0.996 that far above.
  const float sixDb = std::pow(10.0f, 6.0f / 20.0f);
  const struct {
    const VQUEXPluginClass& pluginClass;
    float threshold, amplitude;
    double gain, tolerance;
  } cases[] = {
      {limiter, 0, 1.0f, 0.5, 1e-6},
      {limiter, -6, 1.0f, 1.0 / (1.0 + std::pow(10.0, 6.0 / 20.0)), 1e-6},
      {limiter, -6, 1.0f, 0.334, 1e-3},
      {gate, -20, 0.1f, 0.5, 1e-6},
      {gate, -20, 0.1f / sixDb, 0.0039, 1e-4},
      {gate, -20, 0.1f * sixDb, 0.996, 1e-3},
      {gate, -20, 0.0f, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    auto plugin = MakeLimiter(c.pluginClass, 48000.0f, {c.threshold, 0, 0, 0});
    const std::vector<float> dc(2 * 1024, c.amplitude);
    const auto out = EffectTest::Render(*plugin, dc, 2, 2, 512);
    // Zero input cannot be divided by, so there the output itself is checked and must be exactly
    // 0.
    const double gain = c.amplitude > 0.0f ? out[2 * 1000] / c.amplitude : out[2 * 1000];
    EXPECT_NEAR(gain, c.gain, c.tolerance) << c.pluginClass.GetPluginName() << " at "
                                           << c.threshold << " dB, input " << c.amplitude;
  }
}

TEST(LookAheadDynamicsLaw, FirstSixtyFourFramesAreSilent) {
  const LimiterPluginClass limiter;
  auto plugin = MakeLimiter(limiter, 48000.0f, {-6, 0, 30, 60});
  const auto out = EffectTest::Render(*plugin, SteppedNoise(512, 67), 2, 2, 512);
  for (long i = 0; i < 128; ++i) {
    ASSERT_EQ(out[i], 0.0f);
  }
  // Sample 128 is the left channel of frame 64, the first input frame coming out, so the silence
  // lasts no longer than the look-ahead.
  EXPECT_NE(out[128], 0.0f);
}

}  // namespace
