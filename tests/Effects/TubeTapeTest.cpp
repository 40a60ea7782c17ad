// Tube/Tape Saturation: the gain tables, the bands of its settings, and a model of the
// whole chain without oversampling.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Effects/EffectReference.h"
#include "Effects/TubeTape.h"

namespace {

using namespace EffectTest;

TEST(TubeTape, GainTablesHoldTheirTellingEntries) {
  const auto& tube = TubeTapePlugin::TubeTable();
  const auto& tape = TubeTapePlugin::TapeTable();
  EXPECT_FLOAT_EQ(tube[0], 0.30938226f);
  EXPECT_FLOAT_EQ(tube[1023], 3.1309359f);
  EXPECT_FLOAT_EQ(tube[1024], 3.1309357f);
  EXPECT_FLOAT_EQ(tube[2047], 0.97526211f);
  const auto largest = std::max_element(tube.begin(), tube.end());
  EXPECT_EQ(largest - tube.begin(), 1152);
  EXPECT_FLOAT_EQ(*largest, 3.3683314f);
  EXPECT_FLOAT_EQ(tape[0], 0.96386331f);
  EXPECT_FLOAT_EQ(tape[1023], 4.3035698f);
  for (int i = 0; i < TubeTapePlugin::kTableSize; ++i) {
    ASSERT_EQ(tape[i], tape[2047 - i]) << i;
  }
  EXPECT_NE(tube[100], tube[1947]);
}

TEST(TubeTape, SettingsFallIntoTheirBands) {
  const struct {
    float value;
    int type;
  } types[] = {{24.9f, 1}, {25.0f, 2}, {50.0f, 3}, {75.0f, 4}, {100.0f, 4}, {-5.0f, 1}};
  for (const auto& c : types) {
    EXPECT_EQ(TubeTapePlugin::SaturationType(c.value), c.type) << c.value;
  }
  const struct {
    float value;
    int factor;
  } factors[] = {{32.9f, 1}, {33.0f, 2}, {65.9f, 2}, {66.0f, 4}, {100.0f, 4}};
  for (const auto& c : factors) {
    EXPECT_EQ(TubeTapePlugin::OversamplingFactor(c.value), c.factor) << c.value;
  }
}

// The chain at factor 1 in double precision: input gain, table gain, envelope, cubic stage
// and (for the tube types) the 5 Hz high-pass, with the smoothing of every 45th frame.
std::vector<double> TubeTapeModel(const std::vector<float>& in, double warmth, double gainDb,
                          double typeValue, double rate) {
  const int type = TubeTapePlugin::SaturationType(static_cast<float>(typeValue));
  const bool tube = type <= 2, cubic = type == 1 || type == 3;
  const auto& table = tube ? TubeTapePlugin::TubeTable() : TubeTapePlugin::TapeTable();
  const auto coefficient = [&](double depth) {
    const double d = 1.0 - depth * warmth / 100.0;
    return std::clamp(1.0 - std::exp(-2.0 * std::numbers::pi * 20000.0 * d * d / rate), 0.0, 1.0);
  };
  const double gainT = std::pow(10.0, gainDb / 20.0) * (tube ? 0.28 : 0.2);
  const double releaseT = coefficient(0.9), attackT = coefficient(cubic ? 0.7 : 0.6);
  double gain = 0.5, attack = 1, release = 1, env[2] = {1, 1}, x1[2] = {}, y1[2] = {};
  const double w = 5.0 * std::numbers::pi / rate;
  const double k = std::cos(w + std::numbers::pi / 4) / std::cos(std::numbers::pi / 4 - w);
  std::vector<double> out;
  for (size_t i = 0; i < in.size() / 2; ++i) {
    if (i % 45 == 0) {
      attack = 0.025 * attackT + 0.975 * attack;
      release = 0.025 * releaseT + 0.975 * release;
      gain = 0.025 * gainT + 0.975 * gain;
    }
    for (int c = 0; c < 2; ++c) {
      double s = in[2 * i + c] * gain;
      double g;
      if (s > 1) {
        g = table[2047] / s;
      } else if (s < -1) {
        g = -table[0] / s;
      } else {
        const double p = std::clamp(1023.5 * s + 1023.5, 0.0, 2046.0);
        const int j = static_cast<int>(p);
        g = table[j] + (table[j + 1] - table[j]) * (p - j);
      }
      env[c] = g <= env[c] ? g * attack + env[c] * (1 - attack) : g * release + env[c] * (1 - release);
      s *= env[c];
      if (cubic) {
        const double z = 0.4 * s;
        s = std::clamp(2.597 * (z - z * z * z), -1.0, 1.0);
      }
      if (tube) {
        const double y = k * y1[c] + (1 + k) / 2 * s - (1 + k) / 2 * x1[c];
        x1[c] = s;
        y1[c] = y;
        s = y;
      }
      out.push_back(s);
    }
  }
  return out;
}

TEST(TubeTape, MatchesItsModelWithoutOversampling) {
  const TubeTapePluginClass pluginClass;
  const struct {
    float warmth, gain, type;
  } cases[] = {{100, 6, 10}, {60, 20, 40}, {90, 9, 60}, {30, 14, 90}, {0, 40, 0}};
  for (const auto& c : cases) {
    auto plugin = MakeWithValues(pluginClass, 48000.0f, {c.warmth, c.gain, c.type, 0.0f}, 512);
    const auto in = WhiteNoise(4096 * 2, 31, 0.9f);
    // 2e-5: at 40 dB of drive the float envelope recursion rounds a little more than 1e-5
    // away from the double one near full scale.
    EXPECT_LT(MaxError(Render(*plugin, in, 2, 2, 333), TubeTapeModel(in, c.warmth, c.gain, c.type, 48000)),
              2e-5)
        << c.type;
  }
}

// Settles the effect on a steady small input and returns the output over the input.
double SmallSignalGain(float type, float quality) {
  const TubeTapePluginClass pluginClass;
  auto plugin = MakeWithValues(pluginClass, 48000.0f, {100.0f, 0.0f, type, quality}, 512);
  // A slow sine rather than DC, so that the tube types' high-pass lets it through.
  const auto in = Sine(48000, 2, 1000.0, 48000.0, 0.001f);
  const auto out = Render(*plugin, in, 2, 2, 512);
  double inPeak = 0, outPeak = 0;
  for (size_t i = in.size() / 2; i < in.size(); ++i) {
    inPeak = std::max(inPeak, std::fabs(static_cast<double>(in[i])));
    outPeak = std::max(outPeak, std::fabs(static_cast<double>(out[i])));
  }
  return outPeak / inPeak;
}

TEST(TubeTape, SmallSignalsSettleAtTheTableCentreTimesTheInputGain) {
  const struct {
    float type;
    double gain;
  } cases[] = {{10, 0.28 * 3.1309359 * 1.0388}, {30, 0.28 * 3.1309359},
               {60, 0.2 * 4.3035698 * 1.0388}, {90, 0.2 * 4.3035698}};
  for (const auto& c : cases) {
    EXPECT_NEAR(SmallSignalGain(c.type, 0.0f), c.gain, c.gain * 0.005) << c.type;
  }
}

TEST(TubeTape, LoudSteadyInputSettlesAtTheTableEnds) {
  const TubeTapePluginClass pluginClass;
  const struct {
    float type, level;
    double expected;
  } cases[] = {{90, 1.0f, 0.9638633}, {90, -1.0f, -0.9638633}, {90, 0.5f, 0.9638633}};
  for (const auto& c : cases) {
    // Tape type 4 has neither cubic stage nor high-pass, so the settled level shows as it
    // is (the tube types' high-pass takes DC away; the model test covers their ends).
    auto plugin = MakeWithValues(pluginClass, 48000.0f, {0.0f, 40.0f, c.type, 0.0f}, 512);
    const auto out = Render(*plugin, std::vector<float>(2 * 8000, c.level), 2, 2, 512);
    EXPECT_NEAR(out[2 * 7999], c.expected, 1e-5) << c.type << " " << c.level;
  }
}

TEST(TubeTape, OversamplingDelaysByItsFilters) {
  const TubeTapePluginClass pluginClass;
  const struct {
    float quality;
    long latency;
  } cases[] = {{0.0f, 0}, {50.0f, 27}, {100.0f, 33}};
  for (const auto& c : cases) {
    auto plugin = MakeWithValues(pluginClass, 48000.0f, {0.0f, -30.0f, 90.0f, c.quality}, 512);
    Render(*plugin, std::vector<float>(2 * 20000, 0.0f), 2, 2, 512);
    std::vector<float> impulse(2 * 200, 0.0f);
    impulse[0] = impulse[1] = 0.5f;
    const auto out = Render(*plugin, impulse, 2, 2, 512);
    long peak = 0;
    for (long i = 0; i < 200; ++i) {
      if (std::fabs(out[2 * i]) > std::fabs(out[2 * peak])) {
        peak = i;
      }
    }
    EXPECT_EQ(peak, c.latency) << c.quality;
  }
}

// Oversampled, the envelope runs at the oversampled rate with coefficients for that rate: a
// slow tone through 4x oversampling at 48 kHz settles at the level the chain without
// oversampling reaches at 192 kHz (tape type 4: neither cubic stage nor high-pass, so the
// envelope's ripple shows in the peaks as it is).
TEST(TubeTape, FourTimesOversamplingSettlesAsTheChainAtFourTimesTheRate) {
  const TubeTapePluginClass pluginClass;
  auto plugin = MakeWithValues(pluginClass, 48000.0f, {100.0f, 20.0f, 90.0f, 100.0f}, 512);
  const auto out = Render(*plugin, Sine(48000, 2, 100.0, 48000.0, 0.9f), 2, 2, 512);
  const auto model = TubeTapeModel(Sine(4 * 48000, 2, 100.0, 4 * 48000.0, 0.9f), 100, 20, 90, 4 * 48000.0);
  double peak = 0, modelPeak = 0;
  for (size_t i = out.size() / 2; i < out.size(); ++i) {
    peak = std::max(peak, std::fabs(static_cast<double>(out[i])));
  }
  for (size_t i = model.size() / 2; i < model.size(); ++i) {
    modelPeak = std::max(modelPeak, std::fabs(model[i]));
  }
  EXPECT_NEAR(peak, modelPeak, 0.003 * modelPeak);
}

TEST(TubeTape, NewInstanceStartsFromItsOwnCacheValues) {
  const TubeTapePluginClass pluginClass;
  std::unique_ptr<VQUEXPlugin> plugin(pluginClass.CreatePlugin());
  const float expected[] = {75, 6, 3, 1};
  for (long i = 0; i < 4; ++i) {
    EXPECT_EQ(plugin->GetParamValue(i), expected[i]) << i;
  }
}

}  // namespace
