// The spectral noise gate kept for testing: a double-precision model of its frames, gains
// and noise spectrum, and its edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "Effects/BuiltinEffectsSet.h"
#include "Effects/EffectTestSupport.h"
#include "Effects/Dummy.h"

namespace {

// Feeds the same noise, blocks and settings to the plug-in and to GateModel and compares their
// samples, then checks limits that can be worked out by hand. Input is windowed into two frames
// that overlap by half; a full frame is transformed, scaled bin by bin and transformed back in
// place, then read out while new input overwrites it. Frames, gains and position carry over
// between Block calls, so the plug-in and its model must both start new and see the same stream.
constexpr int kN = 1024;
constexpr int kHop = 512;

// Thresholds are decibels of bin power (-20 gives 0.01), attenuation is decibels of amplitude (20
// gives a gain floor of 0.1), and attack and decay are milliseconds, where 0 makes the gain jump
// within one frame.
struct GateSettings {
  float low, mid, high, attenuation, attack, decay;
};

// The gate on one channel in double precision. The windows are formed as the framing
// forms them, their angle accumulated in single precision.
class GateModel {
 public:
  explicit GateModel(double rate) : fRate(rate), fGain(kN / 2, 1.0), fNoise(kN / 2), fInverse(kN / 2) {
    const float step = static_cast<float>(2.0 * std::numbers::pi / kN);
    float phi = 0.0f;
    for (int i = 0; i < kN; ++i) {
      const double c = std::cos(phi);
      fAnalysis[i] = 0.03125 * (0.505 - 0.475 * c);
      // The product of both windows is a Hann window over 1024. Hann halves overlapping by 512 sum
      // to 1, and the unscaled transform pair multiplies by 1024, so a gain of 1 returns the input
      // level. The divisor stays at 0.03 or more.
      fSynthesis[i] = 0.03125 * (0.5 - 0.5 * c) / (0.505 - 0.475 * c);
      phi += step;
      fCos[i] = std::cos(2.0 * std::numbers::pi * i / kN);
      fSin[i] = std::sin(2.0 * std::numbers::pi * i / kN);
    }
    fFrame[0].assign(kN, 0.0);
    fFrame[1].assign(kN, 0.0);
  }

  void Block(const GateSettings& s, const float* in, int ci, float* out, int co, long n) {
    for (long k = 0; k < n; ++k) {
      // The position runs from 512 to 1023: it fills the second half of the current frame and, 512
      // lower, the first half of the other one.
      const int j = fPosition, h = j - kHop;
      auto& cur = fFrame[fCurrent];
      auto& oth = fFrame[1 - fCurrent];
      // The processed samples must be read before the new input is stored, since both use the same
      // slots.
      out[k * co] += static_cast<float>(fSynthesis[j] * cur[j] + fSynthesis[h] * oth[h]);
      const double x = in[k * ci];
      cur[j] = fAnalysis[j] * x;
      oth[h] = fAnalysis[h] * x;
      // Settings take effect here alone, when a frame is full. After the swap, the half-filled
      // frame becomes the current one.
      if (++fPosition == kN) {
        Frame(s, cur);
        fCurrent = 1 - fCurrent;
        fPosition = kHop;
      }
    }
  }

 private:
  void Frame(const GateSettings& s, std::vector<double>& frame) {
    // The hop is counted as 11.61 ms whatever fRate is, so an attack of 20 ms moves the gain 1 -
    // exp(-0.58) = 0.44 of the way per frame.
    const double hop = -512.0 * 1000.0 / 44100.0;
    const double floor = std::pow(10.0, -s.attenuation * 0.05);
    const double attack = s.attack > 0 ? 1.0 - std::exp(hop / s.attack) : 1.0;
    const double decay = s.decay > 0 ? 1.0 - std::exp(hop / s.decay) : 1.0;
    const double l = s.low * 0.1, m = s.mid * 0.1, h = s.high * 0.1;
    const double b300 = 300.0 * kN / fRate, b3000 = 3000.0 * kN / fRate;
    for (int k = 1; k < kN / 2; ++k) {
      const double q1 = (k / b300) * (k / b300), q2 = (k / b3000) * (k / b3000);
      // A shelf that is 1 far below its corner and 10^(m - l) far above it; at the corner, where
      // q1 is 1, it is exactly the square root of that.
      const double s1 = (1 + q1 * std::pow(10.0, (m - l) / 2)) / (1 + q1 * std::pow(10.0, (l - m) / 2));
      const double s2 = (1 + q2 * std::pow(10.0, (h - m) / 2)) / (1 + q2 * std::pow(10.0, (m - h) / 2));
      fNoise[k] = std::pow(10.0, l) * s1 * s2;
      fInverse[k] = 1.3333 / fNoise[k];
    }
    std::vector<double> re(kN / 2 + 1, 0.0), im(kN / 2 + 1, 0.0);
    for (int k = 0; k <= kN / 2; ++k) {
      for (int t = 0; t < kN; ++t) {
        re[k] += frame[t] * fCos[(k * t) % kN];
        im[k] -= frame[t] * fSin[(k * t) % kN];
      }
    }
    for (int k = 1; k < kN / 2; ++k) {
      const double p = re[k] * re[k] + im[k] * im[k];
      // A bin at or above its noise power aims for gain 1; below that the target falls in a
      // straight line, reaching about 0 at a quarter of the noise power, and is held at the floor.
      const double t = std::clamp(fInverse[k] * (p - fNoise[k]) + 1.0, floor, 1.0);
      fGain[k] += (t <= fGain[k] ? attack : decay) * (t - fGain[k]);
      re[k] *= fGain[k];
      im[k] *= fGain[k];
    }
    // The gains cover bins 1 to 511, so the two end bins borrow from their neighbours.
    re[0] *= fGain[1];
    re[kN / 2] *= fGain[kN / 2 - 1];
    for (int t = 0; t < kN; ++t) {
      double sum = re[0] + ((t % 2) ? -re[kN / 2] : re[kN / 2]);
      for (int k = 1; k < kN / 2; ++k) {
        // Bins above 512 mirror these as conjugates, hence the factor 2.
        sum += 2.0 * (re[k] * fCos[(k * t) % kN] - im[k] * fSin[(k * t) % kN]);
      }
      frame[t] = sum;
    }
  }

  double fRate;
  double fAnalysis[kN], fSynthesis[kN], fCos[kN], fSin[kN];
  std::vector<double> fFrame[2];
  std::vector<double> fGain, fNoise, fInverse;
  int fCurrent = 0;
  int fPosition = kHop;
};

const DummyPluginClass& DummyClass() {
  static const DummyPluginClass pluginClass;
  return pluginClass;
}

std::unique_ptr<DummyPlugin> MakeDummy(float rate) {
  return EffectTest::MakeAs<DummyPlugin>(DummyClass(), rate, 512);
}

// The values must stand in parameter index order, as the loop index picks both.
void ApplyGate(VQUEXPlugin& plugin, const GateSettings& s) {
  const float values[] = {s.low, s.mid, s.high, s.attenuation, s.attack, s.decay};
  for (long i = 0; i < kDummy_Params; ++i) {
    plugin.SetParamValue(i, values[i]);
  }
}

using EffectTest::Layout;
using EffectTest::Process;

class NoiseGateMatchesModel : public testing::TestWithParam<Layout> {};

// Noise shaped so that some bins stand above the noise spectrum and others below it.
TEST_P(NoiseGateMatchesModel, OverNoiseWithChangingThresholds) {
  const Layout& c = GetParam();
  const GateSettings settings[] = {
      {-20, -20, -20, 20, 20, 200}, {-10, -30, -40, 36, 0, 50}, {-30, -15, -25, 12, 5, 0},
      {-40, -40, -10, 90, 100, 1000},
  };
  // RenderBesideModel passes full blocks, so frames must be a multiple of block. A block equals
  // one hop here, so each setting shapes exactly one frame.
  const long frames = 4096, block = 512;
  auto input = EffectTest::WhiteNoise(frames * c.ci, 71, 0.5f);
  for (long k = 0; k < frames; ++k) {
    input[k * c.ci] += 0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * k / c.rate));
  }
  auto plugin = MakeDummy(c.rate);
  GateModel model(c.rate);
  const auto [got, want] =
      EffectTest::RenderBesideModel<GateSettings>(*plugin, model, settings, ApplyGate, input, c, block);
  EffectTest::ExpectSamplesNear(got, want, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Layouts, NoiseGateMatchesModel,
                         testing::ValuesIn(EffectTest::kModelLayouts), EffectTest::LayoutName);

TEST(NoiseReductionTestEffect, IsNotOfferedByTheEffectSet) {
  const BuiltinEffectsSet set;
  for (long i = 0; i < set.GetNbPluginClasses(); ++i) {
    EXPECT_STRNE(set.GetPluginClass(i)->GetPluginName(), "Noise reduction (testing)");
  }
  EXPECT_STREQ(DummyClass().GetPluginName(), "Noise reduction (testing)");
  EXPECT_EQ(DummyClass().GetNbFactoryPresets(), 1);
  EXPECT_STREQ(DummyClass().GetFactoryPresetName(0), "Default Preset");
}

TEST(NoiseReductionTestEffect, WithoutAttenuationItIsADelayOfOneFrameLength) {
  auto plugin = MakeDummy(48000);
  // An attenuation of 0 puts the floor at 1, which pins the gains at 1 whatever the noise power.
  ApplyGate(*plugin, {-20, -20, -20, 0, 20, 200});
  const auto noise = EffectTest::WhiteNoise(2 * 4096, 3);
  const auto out = EffectTest::Render(*plugin, noise, 2, 2, 512);
  for (long k = 0; k < 4096; ++k) {
    ASSERT_NEAR(out[2 * k], k >= kN ? noise[2 * (k - kN)] : 0.0f, 1e-5f) << k;
    ASSERT_EQ(out[2 * k + 1], 0.0f) << "the second channel stays untouched";
  }
}

TEST(NoiseReductionTestEffect, SilenceFloorsEveryBinAtTheAttenuation) {
  auto plugin = MakeDummy(48000);
  // With no attack time the first frame already lands on the floor, 10^(-20/20) = 0.1.
  ApplyGate(*plugin, {-20, -20, -20, 20, 0, 200});
  const std::vector<float> silence(4096, 0.0f);
  EffectTest::Render(*plugin, silence, 1, 1, 512);
  for (int k = 1; k <= DummyPlugin::kBins; ++k) {
    ASSERT_FLOAT_EQ(plugin->SmoothedGain(k), 0.1f) << k;
  }
}

TEST(NoiseReductionTestEffect, NoiseSpectrumPassesMidwayAtItsCorners) {
  // At 51200 Hz the corners fall on whole bins: 300 Hz on bin 6, 3000 Hz on bin 60.
  auto plugin = MakeDummy(51200);
  plugin->CookNoisePowerSpectrum(-4, -2, -2);
  EXPECT_NEAR(plugin->NoisePower(6), 1e-3f, 1e-3f * 1e-5f);
  // The shelf only approaches its end value: bin 511 reaches 0.9986 of 1e-2, hence the wider
  // tolerance.
  EXPECT_NEAR(plugin->NoisePower(511), 1e-2f, 1e-2f * 1e-2f);
  plugin->CookNoisePowerSpectrum(-3, -3, -1);
  EXPECT_NEAR(plugin->NoisePower(60), 1e-2f, 1e-2f * 1e-5f);
  EXPECT_NEAR(plugin->NoisePower(1), 1e-3f, 1e-3f * 1e-2f);
  plugin->CookNoisePowerSpectrum(-2.5f, -2.5f, -2.5f);
  for (int k = 1; k <= DummyPlugin::kBins; ++k) {
    ASSERT_FLOAT_EQ(plugin->NoisePower(k), std::pow(10.0f, -2.5f));
  }
}

TEST(NoiseReductionTestEffect, ThresholdChangeReachesTheSpectrumAtTheNextFrame) {
  auto plugin = MakeDummy(48000);
  const std::vector<float> silence(1024, 0.0f);
  EffectTest::Render(*plugin, silence, 1, 1, 512);
  const float before = plugin->NoisePower(100);
  EXPECT_FLOAT_EQ(before, 1e-2f);
  ApplyGate(*plugin, {-40, -40, -40, 20, 20, 200});
  // The first render ended on a frame boundary, so these 100 samples complete no frame; the next
  // 412 make up the 512 that do.
  EffectTest::Render(*plugin, std::vector<float>(100, 0.0f), 1, 1, 100);
  EXPECT_EQ(plugin->NoisePower(100), before);
  EffectTest::Render(*plugin, std::vector<float>(412, 0.0f), 1, 1, 412);
  EXPECT_FLOAT_EQ(plugin->NoisePower(100), 1e-4f);
}

// The effect set's contract checks do not reach an unlisted effect; the one that matters
// most is run here.
TEST(NoiseReductionTestEffect, ValuesOutsideEveryRangeNeverReachTheOutputAsNaN) {
  const float inf = std::numeric_limits<float>::infinity();
  for (long param = 0; param < kDummy_Params; ++param) {
    for (float value : {std::numeric_limits<float>::quiet_NaN(), inf, -inf, -1e9f, 1e9f, 0.0f}) {
      auto plugin = MakeDummy(48000);
      plugin->SetParamValue(param, value);
      const auto out = EffectTest::Render(*plugin, EffectTest::WhiteNoise(2 * 4096, 5), 2, 2, 512);
      ASSERT_TRUE(EffectTest::AllFinite(out)) << param << " = " << value;
    }
  }
}

TEST(NoiseReductionTestEffect, OneCallEqualsAnyBlockSize) {
  // Blocks of 7 and 333 do not divide the hop of 512, so frames complete in the middle of a call.
  const auto noise = EffectTest::WhiteNoise(4096, 5);
  const auto make = [&](long) { return MakeDummy(44100); };
  EXPECT_EQ(EffectTest::FirstBlockSizeThatDiffersFor(make, noise, 1, 1), 0);
}

}  // namespace
