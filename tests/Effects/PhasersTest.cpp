// "Phaser" and "ZarpPhaser" against double-precision models of their formulas, and their
// identities.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "Effects/EffectTestSupport.h"
#include "Effects/Phasers.h"

namespace {

using EffectTest::MakeWithValues;
using EffectTest::Render;

// "Phaser": the all-pass stages, the feedback and the output in double precision; the
// sweep (w, its factor and step) in single precision as the effect keeps it, since the
// sweep multiplies a rounding of its step by thousands of frames.
class PhaserModel {
 public:
  // LFO Frequency, Feedback, Depth, Base Frequency, Mix.
  void SetValues(const std::array<float, 5>& v, float rate) {
    fBase = std::clamp(v[3], 10.0f, 10000.0f) * std::numbers::pi_v<float> / rate;
    fMix = std::clamp(v[4], 0.0f, 100.0f) / 100.0;
    fFeedback = std::clamp(v[1] / 100.0, -0.99, 0.99);
    fDepth = std::clamp(v[2], 0.0f, 100.0f) / 100.0f;
    const float lfo = std::clamp(v[0], 0.0f, 200.0f);
    fTop = static_cast<float>(31415.926535897932 / rate);
    const float ratio = fTop / fBase;
    fLow = fBase / ratio;
    fQ = std::pow(1.0f + fDepth * (ratio - 1.0f), 4.0f * lfo / rate);
    fFactor = fFactor > 1.0f ? fQ : 1.0f / fQ;
  }

  std::vector<double> Run(const std::vector<float>& in) {
    std::vector<double> out(in.size());
    for (size_t frame = 0; frame < in.size() / 2; ++frame) {
      const double v = fDepth * static_cast<double>(fSweep) + (1.0 - fDepth) * fBase;
      const double a = (1.0 - v) / (1.0 + v);
      for (int ch = 0; ch < 2; ++ch) {
        auto& m = fMemories[ch];
        const double x = in[2 * frame + ch] + fFeedback * m[4];
        double u = x;
        for (int k = 1; k <= 4; ++k) {
          const double y = a * (u + m[k]) - m[k - 1];
          m[k - 1] = u;
          u = y;
        }
        m[4] = u;
        out[2 * frame + ch] = (1.0 - fMix) * x + fMix * u;
      }
      if (fSweep * fFactor > fTop && fFactor > 1.0f) {
        fFactor = 1.0f / fQ;
      }
      if (fSweep * fFactor < fLow && fFactor < 1.0f) {
        fFactor = fQ;
      }
      fSweep *= fFactor;
    }
    return out;
  }

 private:
  std::array<std::array<double, 5>, 2> fMemories{};
  float fSweep = 0.001f, fFactor = 1.1f, fBase = 0, fDepth = 0, fTop = 0, fLow = 0, fQ = 1;
  double fMix = 0, fFeedback = 0;
};

// "ZarpPhaser": everything in double precision except the oscillator, which the effect
// keeps in single precision and whose clamped peaks the model must meet exactly.
class ZarpPhaserModel {
 public:
  // Base Frequency, Sweep Rate, Peak Depth, Peak Width, Feedback, Mix.
  ZarpPhaserModel(const std::array<double, 6>& v, double rate) {
    fBase = std::clamp(v[0], 10.0, 10000.0) * std::numbers::pi / rate;
    fMix = std::clamp(v[5], 0.0, 100.0) / 100.0;
    fPeak = std::clamp(v[2], -200.0, 200.0) / 100.0;
    const double fb = std::clamp(v[4], -100.0, 100.0) / 100.0;
    fFeedback = std::copysign(std::min(std::fabs(fb), 0.99 * 2.0 / (1.0 + std::fabs(fPeak))), fb);
    fR = std::exp(-std::clamp(v[3], 0.0, 1000.0) * std::numbers::pi / rate);
    fStep = static_cast<float>(std::clamp(v[1], 0.0, 200.0)) * 2.0f *
            std::numbers::pi_v<float> / static_cast<float>(rate);
  }

  std::vector<double> Run(const std::vector<float>& in) {
    static constexpr double kIntervals[6] = {1.0, 1.4983, 1.8877, 2.5198, 2.9966, 2.0};
    std::vector<double> out(in.size());
    for (size_t frame = 0; frame < in.size() / 2; ++frame) {
      const double centres[2] = {fBase * (1.0 + 0.2 * fS), fBase * (1.0 + 0.2 * fC)};
      for (int ch = 0; ch < 2; ++ch) {
        auto& h = fHistory[ch];
        const double input = in[2 * frame + ch];
        const double x = input + fFeedback * fLine[2 * fPosition + ch];
        std::array<std::array<double, 2>, 7> next;
        next[0] = {x, h[0][0]};
        double u = x;
        for (int k = 1; k <= 6; ++k) {
          const double b = -2.0 * fR * std::cos(kIntervals[k - 1] * centres[ch]);
          const double y = fR * fR * (u - h[k][1]) + b * (h[k - 1][0] - h[k][0]) + h[k - 1][1];
          next[k] = {y, h[k][0]};
          u = y;
        }
        h = next;
        const double z = 0.5 * (x + fPeak * u);
        fLine[2 * fPosition + ch] = z;
        out[2 * frame + ch] = fMix * z + (1.0 - fMix) * input;
      }
      const float c = fC;
      fC = std::clamp(c + fStep * fS, -1.0f, 1.0f);
      fS = std::clamp(fS - fStep * c, -1.0f, 1.0f);
      fPosition = (fPosition + 1) % 441;
    }
    return out;
  }

 private:
  std::array<std::array<std::array<double, 2>, 7>, 2> fHistory{};
  std::vector<double> fLine = std::vector<double>(2 * 441, 0.0);
  long fPosition = 0;
  float fC = 1.0f, fS = 0.0f, fStep;
  double fBase, fMix, fPeak, fFeedback, fR;
};

class PhaserTest : public testing::Test {
 protected:
  PhaserPluginClass fClass;
};

class ZarpPhaserTest : public testing::Test {
 protected:
  ZarpPhaserPluginClass fClass;
};

std::vector<float> Floats(const auto& values) { return {values.begin(), values.end()}; }

TEST_F(PhaserTest, MatchesTheDoublePrecisionModelOverNoise) {
  const std::array<float, 5> cases[] = {
      {10, 0, 1, 500, 50},        {0.133224f, -38.461536f, 100, 300, 50},
      {1, 50, 20, 700, 50},       {2, 0, 10, 979.46967f, 50},
      {1000, 0, 12.612613f, 200, 50}, {5, 100, 100, 40, 100},
  };
  const auto noise = EffectTest::WhiteNoise(4096 * 2, 31);
  for (float rate : {44100.0f, 48000.0f}) {
    for (const auto& v : cases) {
      auto plugin = MakeWithValues(fClass, rate, Floats(v));
      PhaserModel model;
      model.SetValues(v, rate);
      // The feedback loop amplifies the rounding of the single-precision stages by up to
      // 1 / (1 - |feedback|).
      const double tolerance = 1e-5 / (1.0 - std::min(std::fabs(v[1] / 100.0), 0.99));
      EXPECT_LT(EffectTest::MaxError(Render(*plugin, noise, 2, 2, 4096), model.Run(noise)),
                tolerance)
          << v[0] << " Hz, depth " << v[2] << " at " << rate;
    }
  }
}

// A call made while the step is 1 stores a factor of 1, so the next sweep starts downwards;
// the model follows the same values block by block.
TEST_F(PhaserTest, FollowsParameterChangesBetweenBlocksLikeTheModel) {
  const std::array<float, 5> blocks[] = {
      {3, 20, 80, 400, 70}, {0, 20, 80, 400, 70}, {3, 20, 80, 400, 70}, {8, -50, 30, 900, 40}};
  const auto noise = EffectTest::WhiteNoise(1024 * 2, 32);
  auto plugin = MakeWithValues(fClass, 48000.0f, Floats(blocks[0]));
  PhaserModel model;
  for (const auto& v : blocks) {
    for (long i = 0; i < 5; ++i) {
      plugin->SetParamValue(i, v[i]);
    }
    model.SetValues(v, 48000.0f);
    EXPECT_LT(EffectTest::MaxError(Render(*plugin, noise, 2, 2, 1024), model.Run(noise)),
              1e-5);
  }
}

TEST_F(PhaserTest, OutputDoesNotDependOnTheBlockSize) {
  const auto noise = EffectTest::WhiteNoise(4096 * 2, 33);
  EXPECT_EQ(EffectTest::FirstBlockSizeThatDiffers(fClass, 48000.0f, {4, 40, 60, 300, 50}, noise, 2),
            0);
}

// With the base at 10 kHz both limits meet it and the sweep stands still: the effect is
// time-invariant, so an impulse late in the stream answers as one at the start.
TEST_F(PhaserTest, BaseAtTheTopStopsTheSweep) {
  auto early = MakeWithValues(fClass, 48000.0f, {5, 30, 100, 10000, 60});
  auto late = MakeWithValues(fClass, 48000.0f, {5, 30, 100, 10000, 60});
  std::vector<float> first(2 * 6000, 0.0f), second(2 * 6000, 0.0f);
  first[0] = first[1] = 1.0f;
  second[2 * 3000] = second[2 * 3000 + 1] = 1.0f;
  const auto a = Render(*early, first, 2, 2, 512);
  const auto b = Render(*late, second, 2, 2, 512);
  for (long i = 0; i < 3000; ++i) {
    ASSERT_EQ(b[2 * (3000 + i)], a[2 * i]) << i;
  }
}

// At Depth 0 the stages sit at the base frequency: a fixed all-pass chain, which with Mix
// 100 % and no feedback keeps the energy of noise.
TEST_F(PhaserTest, DepthZeroIsAnAllPassThatKeepsTheEnergy) {
  auto plugin = MakeWithValues(fClass, 44100.0f, {10, 0, 0, 700, 100});
  const auto noise = EffectTest::WhiteNoise(48000 * 2, 34);
  const auto out = Render(*plugin, noise, 2, 2, 512);
  double in = 0.0, processed = 0.0;
  for (size_t i = 0; i < noise.size(); ++i) {
    in += double(noise[i]) * noise[i];
    processed += double(out[i]) * out[i];
  }
  EXPECT_NEAR(processed / in, 1.0, 0.01);
}

// The loop has unit gain at 0 Hz and at half the sample rate, so full feedback would
// integrate a DC (or an alternating) input without end; the held feedback keeps it below
// the held loop's gain, 1 / (1 - 0.99), for ten seconds.
TEST_F(PhaserTest, FullFeedbackStaysBoundedForTenSeconds) {
  for (float feedback : {100.0f, -100.0f, 150.0f}) {
    auto plugin = MakeWithValues(fClass, 48000.0f, {2, feedback, 100, 300, 100}, 4800);
    std::vector<float> in(2 * 4800, 0.5f);
    if (feedback < 0) {
      for (size_t i = 0; i < in.size(); ++i) {
        in[i] = (i / 2) % 2 ? -0.5f : 0.5f;
      }
    }
    double peak = 0.0;
    for (int block = 0; block < 100; ++block) {
      for (float s : Render(*plugin, in, 2, 2, 4800)) {
        ASSERT_TRUE(std::isfinite(s));
        peak = std::max(peak, std::fabs(double(s)));
      }
    }
    EXPECT_LT(peak, 0.5 * 100.0 * 1.05) << feedback;
  }
}

TEST_F(PhaserTest, StartsWithItsOwnLfoValue) {
  std::unique_ptr<VQUEXPlugin> plugin(fClass.CreatePlugin());
  EXPECT_EQ(plugin->GetParamValue(0), 1.0f);
  EXPECT_EQ(plugin->GetParamValue(3), 500.0f);
}

TEST_F(ZarpPhaserTest, MatchesTheDoublePrecisionModelOverNoise) {
  const std::array<double, 6> cases[] = {
      {500, 1, 50, 50, 0, 100},          {50, 0.0008, 71.32867, 100, 50, 100},
      {5000, 8, -200, 400, 30, 100},     {667.0911, 0.5, -200, 70.28244, -30, 100},
      {2736.9175, 0.5, -150, 500, -60, 100}, {800, 3, 120, 200, 45, 60},
  };
  const auto noise = EffectTest::WhiteNoise(4096 * 2, 41);
  for (float rate : {44100.0f, 48000.0f}) {
    for (const auto& v : cases) {
      auto plugin = MakeWithValues(fClass, rate, Floats(v));
      ZarpPhaserModel model(v, rate);
      // Relative to the peak: single-precision second-order sections whose poles sit near
      // z = 1 (a 50 Hz centre is 0.003 rad) amplify their coefficients' rounding, and six
      // of them in series differ from the double model by up to about 1e-4 of the peak.
      const auto expected = model.Run(noise);
      double peak = 0.0;
      for (double y : expected) {
        peak = std::max(peak, std::fabs(y));
      }
      EXPECT_LT(EffectTest::MaxError(Render(*plugin, noise, 2, 2, 512), expected),
                1e-4 * peak)
          << "base " << v[0] << " width " << v[3] << " at " << rate;
    }
  }
}

TEST_F(ZarpPhaserTest, OutputDoesNotDependOnTheBlockSize) {
  const auto noise = EffectTest::WhiteNoise(4096 * 2, 42);
  EXPECT_EQ(
      EffectTest::FirstBlockSizeThatDiffers(fClass, 48000.0f, {700, 2, 80, 60, 40, 70}, noise, 2),
      0);
}

TEST_F(ZarpPhaserTest, PeakDepthZeroGivesHalfTheInput) {
  auto plugin = MakeWithValues(fClass, 48000.0f, {500, 3, 0, 50, 0, 100});
  const auto noise = EffectTest::WhiteNoise(2048 * 2, 43);
  const auto out = Render(*plugin, noise, 2, 1, 256);
  for (size_t i = 0; i < out.size(); ++i) {
    ASSERT_EQ(out[i], 0.5f * (0.5f * noise[2 * i]) + 0.5f * (0.5f * noise[2 * i + 1]));
  }
}

// Full feedback with no peak: the half-level chain output comes back after exactly 441
// frames, halved again each time round.
TEST_F(ZarpPhaserTest, FeedbackReturnsAfterExactly441Frames) {
  for (float rate : {44100.0f, 96000.0f}) {
    auto plugin = MakeWithValues(fClass, rate, {500, 1, 0, 50, 100, 100});
    std::vector<float> in(2 * 1400, 0.0f);
    in[0] = in[1] = 1.0f;
    const auto out = Render(*plugin, in, 2, 2, 100);
    for (long i = 0; i < 1400; ++i) {
      const float expected = i % 441 ? 0.0f : std::ldexp(1.0f, -(1 + static_cast<int>(i / 441)));
      ASSERT_EQ(out[2 * i], expected) << i;
      ASSERT_EQ(out[2 * i + 1], expected) << i;
    }
  }
}

// At Feedback 100 % and Peak Depth 200 % the loop gain would be 1.5; the held feedback
// keeps ten seconds of full-scale noise, and of DC, bounded.
TEST_F(ZarpPhaserTest, ExtremeFeedbackAndDepthStayBoundedForTenSeconds) {
  for (float depth : {200.0f, -200.0f}) {
    auto plugin = MakeWithValues(fClass, 48000.0f, {500, 1, depth, 1000, 100, 100}, 4800);
    auto dc = MakeWithValues(fClass, 48000.0f, {500, 1, depth, 1000, 100, 100}, 4800);
    const auto noise = EffectTest::WhiteNoise(4800 * 2, 44, 1.0f);
    const std::vector<float> ones(4800 * 2, 1.0f);
    double peak = 0.0;
    for (int block = 0; block < 100; ++block) {
      for (float s : Render(*plugin, noise, 2, 2, 4800)) {
        peak = std::max(peak, std::fabs(double(s)));
      }
      for (float s : Render(*dc, ones, 2, 2, 4800)) {
        peak = std::max(peak, std::fabs(double(s)));
      }
    }
    EXPECT_LT(peak, 1000.0) << depth;
  }
}

TEST_F(PhaserTest, FollowsTheChannelRule) {
  EXPECT_EQ(EffectTest::FirstLayoutBreakingTheChannelRule(fClass, 48000.0f, {2, 40, 70, 400, 60}),
            "");
}

TEST_F(ZarpPhaserTest, FollowsTheChannelRule) {
  EXPECT_EQ(
      EffectTest::FirstLayoutBreakingTheChannelRule(fClass, 48000.0f, {600, 2, 90, 80, 40, 70}),
      "");
}

}  // namespace
