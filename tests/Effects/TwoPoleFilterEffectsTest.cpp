// "HighPass", "LowPass", "HighShelf" and "LowShelf" against the double-precision model of
// the two-pole filter, their settled responses, bounds and glide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Effects/EffectTestSupport.h"
#include "Effects/TwoPoleFilterEffects.h"
#include "OrthoFilterModel.h"

namespace {

using EffectTest::MakeWithValues;
using EffectTest::Render;

class TwoPoleFilterEffectsTest : public testing::Test {
 protected:
  HighPassPluginClass fHighPass;
  LowPassPluginClass fLowPass;
  HighShelfPluginClass fHighShelf;
  LowShelfPluginClass fLowShelf;

  const VQUEXPluginClass* const fAll[4] = {&fHighPass, &fLowPass, &fHighShelf, &fLowShelf};
};

// The model's targets for effect `which` (0 HighPass, 1 LowPass, 2 HighShelf, 3 LowShelf).
OrthoModel::Coefficients ModelDesign(int which, double hz, double second, double rate) {
  using OrthoModel::Response;
  const double fn = static_cast<float>(hz) / static_cast<float>(rate);
  if (which < 2) {
    const double g = std::pow(10.0, second / 20.0);
    return OrthoModel::Design(which == 0 ? Response::kHighPass : Response::kLowPass, fn, g);
  }
  const double gain = std::pow(10.0, second / 20.0);
  return OrthoModel::Design(which == 2 ? Response::kLowPass : Response::kHighPass, fn,
                            std::sqrt(2.0), gain, 1.0 - gain);
}

TEST_F(TwoPoleFilterEffectsTest, EachMatchesTheDoublePrecisionModelOverNoise) {
  struct Case {
    double hz, second;
  };
  const Case cases[] = {{1000, 3}, {20, 20}, {200, 0}, {5928.7144, -13}, {20000, 30}, {3000, 12}};
  const auto noise = EffectTest::WhiteNoise(4096 * 2, 71);
  for (float rate : {44100.0f, 48000.0f}) {
    for (int which = 0; which < 4; ++which) {
      for (const Case& c : cases) {
        auto plugin = MakeWithValues(*fAll[which], rate,
                                     {static_cast<float>(c.hz), static_cast<float>(c.second)});
        OrthoModel::Filter model;
        model.SetTargets(ModelDesign(which, c.hz, c.second, rate));
        // Relative to the output's peak: the shelves at +30 dB lift it 30 times.
        const auto expected = model.Run(noise);
        double peak = 1.0;
        for (double y : expected) {
          peak = std::max(peak, std::fabs(y));
        }
        EXPECT_LT(EffectTest::MaxError(Render(*plugin, noise, 2, 2, 512), expected),
                  1e-5 * peak)
            << fAll[which]->GetPluginName() << " " << c.hz << " Hz, " << c.second << " at "
            << rate;
      }
    }
  }
}

// A parameter change between calls: the model gets the new targets at the same frame.
TEST_F(TwoPoleFilterEffectsTest, FollowsAChangeBetweenCallsLikeTheModel) {
  const auto noise = EffectTest::WhiteNoise(2048 * 2, 72);
  for (int which = 0; which < 4; ++which) {
    auto plugin = MakeWithValues(*fAll[which], 48000.0f, {400, 6});
    OrthoModel::Filter model;
    for (const auto& v : {std::pair{400.0f, 6.0f}, std::pair{2500.0f, -9.0f}}) {
      plugin->SetParamValue(0, v.first);
      plugin->SetParamValue(1, v.second);
      model.SetTargets(ModelDesign(which, v.first, v.second, 48000.0));
      EXPECT_LT(EffectTest::MaxError(Render(*plugin, noise, 2, 2, 2048), model.Run(noise)),
                1e-5)
          << fAll[which]->GetPluginName();
    }
  }
}

TEST_F(TwoPoleFilterEffectsTest, OutputDoesNotDependOnTheBlockSize) {
  const auto noise = EffectTest::WhiteNoise(4096 * 2, 73);
  for (const VQUEXPluginClass* c : fAll) {
    EXPECT_EQ(EffectTest::FirstBlockSizeThatDiffers(*c, 48000.0f, {700, 9}, noise, 2), 0)
        << c->GetPluginName();
  }
}

TEST_F(TwoPoleFilterEffectsTest, SettledGainsAtTheEndsOfTheBand) {
  struct Case {
    int which;
    float second;
    double hz;
    double gain;
  };
  const double g12 = std::pow(10.0, 12.0 / 20.0);
  const Case cases[] = {
      {1, 3, 0, 1.0},       {1, 3, 22050, 0.0},   {0, 3, 0, 0.0},       {0, 3, 22050, 1.0},
      {2, 12, 0, 1.0},      {2, 12, 22050, g12},  {3, 12, 0, g12},      {3, 12, 22050, 1.0},
      {2, 0, 1000, 1.0},    {3, 0, 5000, 1.0},
  };
  // The coefficients glide in single precision and settle within about an ulp / 0.001 of
  // their targets; a shelf multiplies that by |1 - G|, hence 0.02 dB.
  for (const Case& c : cases) {
    EXPECT_NEAR(EffectTest::SettledGain(*fAll[c.which], 44100.0f, {1000, c.second}, c.hz), c.gain,
                2e-3 * std::max(1.0, c.gain))
        << fAll[c.which]->GetPluginName() << " at " << c.hz << " Hz";
  }
}

// Quality below about 0.83 dB acts as that value; frequencies outside (0, 0.4999) of the
// rate act as the nearest end.
TEST_F(TwoPoleFilterEffectsTest, OutOfBoundsSettingsActAsTheirBounds) {
  struct Pair {
    float rate;
    std::vector<float> a, b;
  };
  const Pair pairs[] = {
      {44100.0f, {1000, 0}, {1000, 0.5f}},
      {44100.0f, {1000, -12}, {1000, 0.5f}},
      {32000.0f, {20000, 3}, {50000, 3}},
      {44100.0f, {0, 3}, {-4.41f, 3}},
  };
  const auto noise = EffectTest::WhiteNoise(2048 * 2, 74);
  for (int which : {0, 1}) {
    for (const Pair& p : pairs) {
      auto a = MakeWithValues(*fAll[which], p.rate, p.a);
      auto b = MakeWithValues(*fAll[which], p.rate, p.b);
      EXPECT_EQ(Render(*a, noise, 2, 2, 512), Render(*b, noise, 2, 2, 512))
          << fAll[which]->GetPluginName() << " " << p.a[0] << "/" << p.a[1];
    }
  }
  // 20 kHz at 32 kHz is 0.4999 of the rate: 15996.8 Hz, within a float rounding.
  auto clamped = MakeWithValues(fLowPass, 32000.0f, {20000, 3});
  auto exact = MakeWithValues(fLowPass, 32000.0f, {15996.8f, 3});
  EXPECT_LT(EffectTest::MaxError(Render(*clamped, noise, 2, 2, 512),
                                      [&] {
                                        const auto y = Render(*exact, noise, 2, 2, 512);
                                        return std::vector<double>(y.begin(), y.end());
                                      }()),
            1e-5);
}

// The output of an impulse on silence is the current direct gain: from zero on a new
// instance, and from the old to the new value after a change, half-way after 693 frames.
TEST_F(TwoPoleFilterEffectsTest, CoefficientsGlideHalfWayInAbout693Frames) {
  auto impulseAnswer = [&](const VQUEXPluginClass& c, const std::vector<float>& before,
                           const std::vector<float>& after, long settle, long at) {
    auto plugin = MakeWithValues(c, 48000.0f, before, 512);
    std::vector<float> in(2 * (settle + at + 1), 0.0f);
    if (settle > 0) {
      Render(*plugin, std::vector<float>(in.begin(), in.begin() + 2 * settle), 2, 2, 512);
    }
    for (size_t i = 0; i < after.size(); ++i) {
      plugin->SetParamValue(static_cast<long>(i), after[i]);
    }
    std::vector<float> rest(2 * (at + 1), 0.0f);
    rest[2 * at] = rest[2 * at + 1] = 1.0f;
    return static_cast<double>(Render(*plugin, rest, 2, 2, 512)[2 * at]);
  };
  for (const VQUEXPluginClass* c : fAll) {
    SCOPED_TRACE(c->GetPluginName());
    const std::vector<float> a{300, 12}, b{6000, -6};
    EXPECT_EQ(impulseAnswer(*c, a, a, 0, 0), 0.0);
    const double settledA = impulseAnswer(*c, a, a, 0, 30000);
    const double settledB = impulseAnswer(*c, b, b, 0, 30000);
    const double freshHalf = 0.5 * settledA;
    EXPECT_LT(std::fabs(impulseAnswer(*c, a, a, 0, 690)), std::fabs(freshHalf));
    EXPECT_GT(std::fabs(impulseAnswer(*c, a, a, 0, 696)), std::fabs(freshHalf));
    const double changeHalf = 0.5 * (settledA + settledB);
    const double early = impulseAnswer(*c, a, b, 30000, 690) - changeHalf;
    const double late = impulseAnswer(*c, a, b, 30000, 696) - changeHalf;
    EXPECT_LT(early * late, 0.0);
  }
}

TEST_F(TwoPoleFilterEffectsTest, EachFollowsTheChannelRule) {
  for (const VQUEXPluginClass* c : fAll) {
    EXPECT_EQ(EffectTest::FirstLayoutBreakingTheChannelRule(*c, 48000.0f, {1500, 8}), "")
        << c->GetPluginName();
  }
}

}  // namespace
