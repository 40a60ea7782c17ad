// "Parametric EQ" and "Noise Generator" against the double-precision model of the peaking
// filter, the equaliser's settled response, and the noise source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Effects/EffectTestSupport.h"
#include "Effects/ParamEQNoiseEQ.h"
#include "OrthoFilterModel.h"

namespace {

using EffectTest::MakeWithValues;
using EffectTest::Render;

OrthoModel::Coefficients PeakDesign(double hz, double quality, double gainDb, double rate) {
  const double gain = std::pow(10.0, gainDb / 20.0);
  return OrthoModel::Design(OrthoModel::Response::kAllPass,
                            static_cast<float>(hz) / static_cast<float>(rate),
                            std::pow(10.0, quality / 20.0), (1.0 + gain) / 2.0,
                            (1.0 - gain) / 2.0);
}

// The generator as described: seed 307, x 435898247 + 382842987 modulo 2^32, the low 31
// bits less 2^30, times 2^-30; worked in 64 bits.
class ModelNoise {
 public:
  double Next() {
    const double value = (static_cast<int64_t>(fSeed & 0x7fffffff) - (int64_t{1} << 30)) /
                         1073741824.0;
    fSeed = (fSeed * 435898247ull + 382842987ull) & 0xffffffffull;
    return value;
  }

 private:
  uint64_t fSeed = 307;
};

// The tolerance against the model, relative to the output's peak (a +36 dB band lifts it
// 63 times): poles within 0.3 % of the unit circle (Quality 30 dB) or next to z = 1 (20 Hz)
// turn the single-precision coefficients and states into relative errors of about 1.5e-5.
constexpr double kRelativeTolerance = 2e-5;

double PeakOf(const std::vector<double>& y) {
  double peak = 1.0;
  for (double v : y) {
    peak = std::max(peak, std::fabs(v));
  }
  return peak;
}

class ParamEQNoiseEQTest : public testing::Test {
 protected:
  ParamEQPluginClass fEq;
  NoiseEQPluginClass fNoise;
};

TEST_F(ParamEQNoiseEQTest, EqualiserMatchesTheDoublePrecisionModelOverNoise) {
  const std::vector<float> cases[] = {
      {1000, 3, 0}, {500, 3, -6}, {6000, 30, 36}, {1000, 4, -11.916084f}, {20, 0, 12}, {20000, 50, -50}};
  const auto noise = EffectTest::WhiteNoise(4096 * 2, 81);
  for (float rate : {44100.0f, 48000.0f}) {
    for (const auto& v : cases) {
      auto plugin = MakeWithValues(fEq, rate, v);
      OrthoModel::Filter model;
      model.SetTargets(PeakDesign(v[0], v[1], v[2], rate));
      const auto expected = model.Run(noise);
      EXPECT_LT(EffectTest::MaxError(Render(*plugin, noise, 2, 2, 512), expected),
                kRelativeTolerance * PeakOf(expected))
          << v[0] << " Hz, " << v[1] << " dB Q, " << v[2] << " dB at " << rate;
    }
  }
}

TEST_F(ParamEQNoiseEQTest, NoiseGeneratorMatchesTheModelAndPassesTheInput) {
  const std::vector<float> cases[] = {{3000, 30, 20, -40}, {20, 0, 50, -45}, {1000, 3, 0, 0}};
  const auto input = EffectTest::WhiteNoise(4096 * 2, 82);
  for (const auto& v : cases) {
    auto plugin = MakeWithValues(fNoise, 48000.0f, v);
    OrthoModel::Filter model;
    model.SetTargets(PeakDesign(v[0], v[1], v[2], 48000.0));
    ModelNoise source;
    const double level = std::pow(10.0, v[3] / 20.0);
    std::vector<double> expected(input.size());
    for (size_t i = 0; i < input.size(); i += 2) {
      const double nl = source.Next();
      const double nr = source.Next();
      const auto [yl, yr] = model.Step(nl, nr);
      expected[i] = input[i] + level * yl;
      expected[i + 1] = input[i + 1] + level * yr;
    }
    EXPECT_LT(EffectTest::MaxError(Render(*plugin, input, 2, 2, 512), expected),
              kRelativeTolerance * PeakOf(expected))
        << v[0] << " Hz";
  }
}

TEST_F(ParamEQNoiseEQTest, OutputsDoNotDependOnTheBlockSize) {
  const auto noise = EffectTest::WhiteNoise(4096 * 2, 83);
  EXPECT_EQ(EffectTest::FirstBlockSizeThatDiffers(fEq, 48000.0f, {800, 9, 7}, noise, 2), 0);
  EXPECT_EQ(EffectTest::FirstBlockSizeThatDiffers(fNoise, 48000.0f, {800, 9, 7, -20}, noise, 2),
            0);
}

// +12 dB at Quality 10 dB around 1 kHz: the peak lands near 954 Hz, the ends stay at 0 dB;
// a Gain of 0 dB is transparent.
TEST_F(ParamEQNoiseEQTest, EqualiserSettledResponse) {
  struct Case {
    std::vector<float> values;
    double hz;
    double dB;
  };
  const Case cases[] = {
      {{1000, 10, 12}, 954, 12.0},  {{1000, 10, 12}, 0, 0.0},   {{1000, 10, 12}, 22050, 0.0},
      {{1000, 10, 12}, 5000, 0.5},  {{1000, 3, 0}, 1000, 0.0},   {{1000, 3, 0}, 200, 0.0},
  };
  for (const Case& c : cases) {
    const double dB = 20.0 * std::log10(EffectTest::SettledGain(fEq, 44100.0f, c.values, c.hz));
    EXPECT_NEAR(dB, c.dB, c.hz == 5000 ? 0.5 : 0.02) << c.values[2] << " dB at " << c.hz << " Hz";
  }
  // The peak: 954 Hz is above 900 and 1010 Hz.
  const double at954 = EffectTest::SettledGain(fEq, 44100.0f, {1000, 10, 12}, 954);
  EXPECT_GT(at954, EffectTest::SettledGain(fEq, 44100.0f, {1000, 10, 12}, 900));
  EXPECT_GT(at954, EffectTest::SettledGain(fEq, 44100.0f, {1000, 10, 12}, 1010));
}

TEST_F(ParamEQNoiseEQTest, GeneratorGivesTheKnownFirstDraws) {
  NoiseEQGenerator generator;
  EXPECT_NEAR(generator.Next(), -0.9999997, 1e-7);
  EXPECT_NEAR(generator.Next(), -0.0131532, 1e-7);
  EXPECT_NEAR(generator.Next(), 0.0612821, 1e-7);
  ModelNoise model;
  NoiseEQGenerator again;
  for (int i = 0; i < 100000; ++i) {
    ASSERT_EQ(again.Next(), static_cast<float>(model.Next())) << i;
  }
}

// With Gain 0 dB the settled filter passes the noise white, at the Noise Level; left and
// right come from successive draws, so they differ in every frame once the filter has
// started (it starts from zero coefficients); every instance starts
// from the same seed.
TEST_F(ParamEQNoiseEQTest, NoiseIsWhiteAtItsLevelAndTheSameForEveryInstance) {
  const std::vector<float> silence(2 * 30000, 0.0f);
  auto first = MakeWithValues(fNoise, 48000.0f, {1000, 3, 0, -20});
  const auto out = Render(*first, silence, 2, 2, 512);
  auto second = MakeWithValues(fNoise, 48000.0f, {1000, 3, 0, -20});
  EXPECT_EQ(Render(*second, silence, 2, 2, 333), out);

  NoiseEQGenerator source;
  for (long i = 0; i < 30000; ++i) {
    const double left = 0.1 * source.Next();
    const double right = 0.1 * source.Next();
    ASSERT_TRUE(i == 0 || out[2 * i] != out[2 * i + 1]) << i;
    if (i >= 20000) {
      ASSERT_NEAR(out[2 * i], left, 1e-5) << i;
      ASSERT_NEAR(out[2 * i + 1], right, 1e-5) << i;
    }
  }
  // A mono output receives the input plus the average of the two shaped noises.
  auto mono = MakeWithValues(fNoise, 48000.0f, {1000, 3, 0, -20});
  const std::vector<float> ones(30000, 0.25f);
  const auto monoOut = Render(*mono, ones, 1, 1, 512);
  for (long i = 0; i < 30000; ++i) {
    ASSERT_EQ(monoOut[i], 0.5f * (0.25f + out[2 * i]) + 0.5f * (0.25f + out[2 * i + 1])) << i;
  }
}

TEST_F(ParamEQNoiseEQTest, EachFollowsTheChannelRule) {
  EXPECT_EQ(EffectTest::FirstLayoutBreakingTheChannelRule(fEq, 48000.0f, {1500, 8, 6}), "");
  EXPECT_EQ(EffectTest::FirstLayoutBreakingTheChannelRule(fNoise, 48000.0f, {1500, 8, 6, -20}), "");
}

}  // namespace
