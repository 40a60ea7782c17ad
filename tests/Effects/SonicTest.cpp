// Sonic Decimator: sample and hold plus re-quantisation, against a plain model.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Effects/EffectReference.h"
#include "Effects/Sonic.h"

namespace {

using namespace EffectTest;

// The quantiser on a 16-bit value, written out with divisions instead of shifts.
double QuantiseModel(double x, double depth) {
  const double v = std::clamp(std::trunc(x * 32768.0), -32768.0, 32767.0);
  const int w = static_cast<int>(depth);
  const double phi = depth - w;
  const auto keep = [&](int bits) {
    if (bits <= 0 || bits > 16) {
      return bits == 16 ? v : 0.0;
    }
    const double step = std::ldexp(1.0, 16 - bits);
    // To the nearest step, halves away from zero: symmetric about zero.
    return std::round(v / step) * step;
  };
  double qw = w == 0 ? 0.0 : keep(w);
  double qw1 = w == 16 ? 0.0 : (w + 1 == 0 ? 0.0 : keep(w + 1));
  return (qw + phi * (qw1 - qw)) / 32768.0;
}

TEST(SonicDecimator, MatchesItsModelOnNoise) {
  const SonicPluginClass pluginClass;
  const struct {
    float bits, rate;
  } cases[] = {{8.0f, 8000.0f}, {8.5f, 12345.0f}, {3.25f, 44100.0f}, {16.0f, 48000.0f},
               {0.0f, 20000.0f}, {0.75f, 3000.0f}};
  for (const auto& c : cases) {
    auto plugin = MakeWithValues(pluginClass, 44100.0f, {c.bits, c.rate}, 512);
    const auto in = WhiteNoise(4096 * 2, 21, 0.99f);
    const auto out = Render(*plugin, in, 2, 2, 333);
    // The hold phase is kept in single precision as the effect keeps it: at 8000 Hz the
    // period 5.5125 lands exactly on a frame every 441 frames, where only the same
    // rounding makes the same choice.
    const float period = 1.0f / (std::min(c.rate, 44100.0f) / 44100.0f);
    float phase = 0;
    double heldL = 0, heldR = 0;
    std::vector<double> model;
    for (size_t i = 0; i < 4096; ++i) {
      if (phase >= period) {
        phase -= period;
        heldL = in[2 * i];
        heldR = in[2 * i + 1];
      }
      phase += 1.0f;
      model.push_back(QuantiseModel(heldL, c.bits));
      model.push_back(QuantiseModel(heldR, c.bits));
    }
    EXPECT_LT(MaxError(out, model), 1e-5) << c.bits << " bits at " << c.rate;
  }
}

TEST(SonicDecimator, FullResolutionFollowsTheInputFromTheSecondFrame) {
  const SonicPluginClass pluginClass;
  auto plugin = MakeWithValues(pluginClass, 44100.0f, {16.0f, 48000.0f}, 512);
  const auto in = WhiteNoise(1000, 22);
  const auto out = Render(*plugin, in, 1, 1, 512);
  EXPECT_EQ(out[0], 0.0f);
  for (size_t i = 1; i < in.size(); ++i) {
    ASSERT_EQ(out[i], std::trunc(in[i] * 32768.0f) / 32768.0f) << i;
  }
}

TEST(SonicDecimator, HalfBitLiesHalfwayBetweenItsNeighbours) {
  const int32_t values[] = {12345, -12345, 32767, -32768, 1, -1, 0};
  for (int32_t v : values) {
    const float eight = SonicPlugin::Quantise(v, 8, 0.0f);
    const float nine = SonicPlugin::Quantise(v, 9, 0.0f);
    EXPECT_EQ(SonicPlugin::Quantise(v, 8, 0.5f), eight + 0.5f * (nine - eight)) << v;
  }
  // Depth 0 blends nothing with one bit, which keeps -32768, 0 or +32768, symmetrically.
  EXPECT_EQ(SonicPlugin::Quantise(100, 0, 0.5f), 0.0f);
  EXPECT_EQ(SonicPlugin::Quantise(-100, 0, 0.5f), 0.0f);
  EXPECT_EQ(SonicPlugin::Quantise(20000, 0, 0.5f), 16384.0f);
  EXPECT_EQ(SonicPlugin::Quantise(-20000, 0, 0.5f), -16384.0f);
}

// A 16-bit file's silence often holds its dither: values of -1, 0 and +1 in the last bit.
// Every preset gives no DC for it, and every depth below 15 bits gives silence.
TEST(SonicDecimator, DitheredSilenceGivesNoDirectCurrent) {
  const SonicPluginClass pluginClass;
  std::vector<float> dither(48000 * 2);
  std::mt19937 generator(31);
  for (float& s : dither) {
    s = static_cast<float>(static_cast<int>(generator() % 3) - 1) / 32768.0f;
  }
  for (long preset = 0; preset < pluginClass.GetNbFactoryPresets(); ++preset) {
    auto plugin = MakeInstance(pluginClass, 48000.0f, 512, preset);
    const auto out = Render(*plugin, dither, 2, 2, 512);
    double sum = 0.0, peak = 0.0;
    for (float s : out) {
      sum += s;
      peak = std::max(peak, std::fabs(static_cast<double>(s)));
    }
    SCOPED_TRACE(pluginClass.GetFactoryPresetName(preset));
    EXPECT_LT(std::fabs(sum / static_cast<double>(out.size())), 1e-6);
    if (plugin->GetParamValue(0) < 15.0f) {
      EXPECT_EQ(peak, 0.0);
    }
  }
}

TEST(SonicDecimator, FullScaleSaturatesInsteadOfWrapping) {
  EXPECT_EQ(SonicPlugin::ToSixteenBits(1.0f), 32767);
  EXPECT_EQ(SonicPlugin::ToSixteenBits(4.0f), 32767);
  EXPECT_EQ(SonicPlugin::ToSixteenBits(-1.0f), -32768);
  EXPECT_EQ(SonicPlugin::ToSixteenBits(-1e30f), -32768);
  EXPECT_EQ(SonicPlugin::ToSixteenBits(NAN), 0);
  EXPECT_EQ(SonicPlugin::ToSixteenBits(0.99999f), 32767);
  EXPECT_EQ(SonicPlugin::ToSixteenBits(-0.5f / 32768.0f), 0);
}

TEST(SonicDecimator, EightKilohertzAtFortyFourCapturesEveryFiveOrSixFrames) {
  const SonicPluginClass pluginClass;
  auto plugin = MakeWithValues(pluginClass, 44100.0f, {16.0f, 8000.0f}, 512);
  std::vector<float> ramp(4000);
  for (size_t i = 0; i < ramp.size(); ++i) {
    ramp[i] = static_cast<float>(i + 1) / 8192.0f;
  }
  const auto out = Render(*plugin, ramp, 1, 1, 100);
  long last = -1, captures = 0;
  for (size_t i = 1; i < out.size(); ++i) {
    if (out[i] != out[i - 1]) {
      if (last >= 0) {
        const long gap = static_cast<long>(i) - last;
        ASSERT_TRUE(gap == 5 || gap == 6) << "gap " << gap << " at " << i;
      }
      last = static_cast<long>(i);
      ++captures;
    }
  }
  EXPECT_NEAR(captures, 4000 / 5.5125, 2);
}

TEST(SonicDecimator, RateZeroHoldsTheLastCaptureForEver) {
  const SonicPluginClass pluginClass;
  auto plugin = MakeWithValues(pluginClass, 44100.0f, {16.0f, 44100.0f}, 512);
  Render(*plugin, std::vector<float>(10, 0.25f), 1, 1, 10);
  plugin->SetParamValue(1, 0.0f);
  const auto out = Render(*plugin, WhiteNoise(3000, 23), 1, 1, 512);
  for (float s : out) {
    ASSERT_EQ(s, 0.25f);
  }
}

}  // namespace
