// Double Chorus: a double-precision model of its four taps and glides, and its edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "Effects/DoubleChorus.h"
#include "Effects/EffectTestSupport.h"

namespace {

struct DoubleChorusSettings {
  float frequency;
  float depth;
  float delayWidth;
  float pitchWidth;
  float mix;
};

// The chorus in double precision, except the two oscillators, which the effect keeps in
// single precision: their rounding moves a tap 2000 frames deep by 1e-4 frames, which noise
// turns into errors above the tolerance, so the model turns them the same way.
class ChorusModel {
 public:
  ChorusModel(double rate, size_t frames) : fRate(static_cast<float>(rate)), fLine(2 * frames) {}

  void Block(const DoubleChorusSettings& s, const float* in, int ci, float* out, int co, long n) {
    const float depth = s.depth * fRate / 1000.0f;
    const float w = s.frequency * 2.0f * std::numbers::pi_v<float> / fRate;
    const float a = std::pow(10.0f, s.delayWidth / 100.0f);
    const float b = std::pow(10.0f, s.pitchWidth / 100.0f);
    const float rate[2] = {w * b / a, w * a / b};
    float stepCos[2], stepSin[2];
    for (int v = 0; v < 2; ++v) {
      stepCos[v] = std::cos(rate[v]);
      stepSin[v] = std::sin(rate[v]);
    }
    const float target[2] = {std::min(depth * a * b, 32768.0f), std::min(depth / (a * b), 32768.0f)};
    const double targetGain = s.mix / 100.0 * 0.5;
    const double scale = co == 1 ? 0.5 : 1.0;
    for (long k = 0; k < n; ++k) {
      double x[2];
      fW += 2;
      for (int c = 0; c < 2; ++c) {
        x[c] = in[k * ci + (ci == 2 ? c : 0)];
        fLine[Index(fW) + c] = x[c];
      }
      const double g = fGain;
      const double l1 = Tap((1.0 + fC[0]) * fD[0] + 1.0, 0), r1 = Tap((1.0 + fS[0]) * fD[0] + 1.0, 1);
      const double l2 = Tap((1.0 + fC[1]) * fD[1] + 1.0, 0), r2 = Tap((1.0 + fS[1]) * fD[1] + 1.0, 1);
      const double y[2] = {g * l2 + (1 - 2 * g) * x[0] + g * l1, g * r2 + (1 - 2 * g) * x[1] + g * r1};
      for (int c = 0; c < 2; ++c) {
        out[k * co + (co == 2 ? c : 0)] += static_cast<float>(scale * y[c]);
      }
      for (int v = 0; v < 2; ++v) {
        const float c = fC[v] * stepCos[v] - fS[v] * stepSin[v];
        fS[v] = fC[v] * stepSin[v] + fS[v] * stepCos[v];
        fC[v] = c;
        fD[v] += 0.0001 * (target[v] - fD[v]);
      }
      fGain += 0.0001 * (targetGain - fGain);
    }
    for (int v = 0; v < 2; ++v) {
      const float r = 1.0f / std::sqrt(fC[v] * fC[v] + fS[v] * fS[v]);
      fC[v] *= r;
      fS[v] *= r;
    }
  }

 private:
  size_t Index(long w) const { return static_cast<size_t>(w) % fLine.size(); }
  double Tap(double delay, int c) const {
    const long i = static_cast<long>(delay);
    const double f = delay - i;
    return (1 - f) * fLine[Index(fW - 2 * i) + c] + f * fLine[Index(fW - 2 * i - 2) + c];
  }

  float fRate;
  std::vector<double> fLine;
  long fW = 1L << 40;
  float fC[2] = {1.0f, 1.0f}, fS[2] = {0.0f, 0.0f};
  double fD[2] = {1.0, 1.0};
  double fGain = 0.0;
};

const DoubleChorusPluginClass& Class() {
  static const DoubleChorusPluginClass pluginClass;
  return pluginClass;
}

std::unique_ptr<DoubleChorusPlugin> Make(float rate, long preset = 0) {
  return EffectTest::MakeAs<DoubleChorusPlugin>(Class(), rate, 512, preset);
}

void Apply(VQUEXPlugin& plugin, const DoubleChorusSettings& s) {
  plugin.SetParamValue(DoubleChorusPlugin::kFrequency, s.frequency);
  plugin.SetParamValue(DoubleChorusPlugin::kDepth, s.depth);
  plugin.SetParamValue(DoubleChorusPlugin::kDelayWidth, s.delayWidth);
  plugin.SetParamValue(DoubleChorusPlugin::kPitchWidth, s.pitchWidth);
  plugin.SetParamValue(DoubleChorusPlugin::kMix, s.mix);
}

using EffectTest::Layout;
using EffectTest::Process;

class DoubleChorusMatchesModel : public testing::TestWithParam<Layout> {};

TEST_P(DoubleChorusMatchesModel, OverNoiseWhileTheVoicesMove) {
  const Layout& c = GetParam();
  // Depths and the voice gain glide slowly, so the first setting starts them far from 1.
  const DoubleChorusSettings settings[] = {
      {10, 40, 70, 30, 100}, {4, 5, 50, 0, 60}, {0.5f, 1.2f, 0, 100, 100}, {7, 0.3f, 100, 100, 30},
  };
  const long frames = 4096, block = 512;
  const auto input = EffectTest::WhiteNoise(frames * c.ci, 51);
  auto plugin = Make(c.rate);
  ChorusModel model(c.rate, 131072);
  const auto [got, want] = EffectTest::RenderBesideModel<DoubleChorusSettings>(*plugin, model, settings,
                                                                         Apply, input, c, block);
  EffectTest::ExpectSamplesNear(got, want, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Layouts, DoubleChorusMatchesModel,
                         testing::ValuesIn(EffectTest::kModelLayouts), EffectTest::LayoutName);

// Lets the depths and the voice gain reach their targets (time constant 10000 frames).
void Settle(VQUEXPlugin& plugin, long frames) {
  std::vector<float> silence(2 * 4096, 0.0f), out(2 * 4096, 0.0f);
  for (long done = 0; done < frames; done += 4096) {
    Process(plugin, silence.data(), 2, out.data(), 2, std::min(4096L, frames - done));
  }
}

TEST(DoubleChorus, VoicesFadeInFromSilence) {
  auto plugin = Make(48000);
  EXPECT_EQ(plugin->VoiceGain(), 0.0f);
  EXPECT_EQ(plugin->SmoothedDepth(0), 1.0f);
  Apply(*plugin, {2, 20, 0, 0, 100});
  Settle(*plugin, 10000);
  EXPECT_NEAR(plugin->VoiceGain(), 0.5 * (1.0 - std::exp(-1.0)), 0.01);
}

// Frequency 0 holds the taps where the oscillators stand (cosine 1, sine 0): the left
// voices sit 2·depth + 1 frames back and the right ones depth + 1. Mix 100 leaves no dry
// signal and, with both widths 0, the two voices coincide, each carrying half.
TEST(DoubleChorus, FrozenVoicesAtFullMixAreTwoPlainDelays) {
  auto plugin = Make(48000);
  Apply(*plugin, {0, 1, 0, 0, 100});  // 48 frames
  Settle(*plugin, 300000);
  EXPECT_NEAR(plugin->SmoothedDepth(0), 48.0, 1e-6);
  EXPECT_NEAR(plugin->SmoothedDepth(1), 48.0, 1e-6);
  EXPECT_NEAR(plugin->VoiceGain(), 0.5, 1e-9);
  std::vector<float> impulse(2 * 256, 0.0f), out(2 * 256, 0.0f);
  impulse[2 * 10] = 1.0f;
  impulse[2 * 10 + 1] = -1.0f;
  Process(*plugin, impulse.data(), 2, out.data(), 2, 256);
  for (long k = 0; k < 256; ++k) {
    ASSERT_NEAR(out[2 * k], k == 10 + 97 ? 1.0f : 0.0f, 1e-3f) << k;
    ASSERT_NEAR(out[2 * k + 1], k == 10 + 49 ? -1.0f : 0.0f, 1e-3f) << k;
  }
}

TEST(DoubleChorus, DeepestSettingIsHeldAtHalfTheMaximumDelayAndReadsNoWrappedFrame) {
  auto plugin = Make(96000);
  Apply(*plugin, {0, 40, 100, 100, 100});
  Settle(*plugin, 300000);
  EXPECT_NEAR(plugin->SmoothedDepth(0), 32768.0, 1e-3);
  // Voice 1's left tap sits 65537 frames back; voice 2's depth is 38.4 frames.
  const long frames = 70000;
  std::vector<float> input(2 * frames, 0.0f);
  input[0] = 1.0f;
  const auto out = EffectTest::Render(*plugin, input, 2, 2, 512);
  float late = 0.0f;
  for (long k = 0; k < frames; ++k) {
    if (k >= 100 && k != 65537 && k != 65538) {
      ASSERT_NEAR(out[2 * k], 0.0f, 1e-3f) << k;
    }
    if (k == 65537 || k == 65538) {
      late += out[2 * k];
    }
  }
  EXPECT_NEAR(late, 0.5f, 1e-3f);
}

}  // namespace
