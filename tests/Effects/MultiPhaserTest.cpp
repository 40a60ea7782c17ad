// "MultiPhaser" against a double-precision model of its formulas, and its identities.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "Effects/EffectTestSupport.h"
#include "Effects/MultiPhaser.h"

namespace {

using EffectTest::MakeWithValues;
using EffectTest::Render;

// The signal path (sections, feedback and output) in double precision; the control path
// (oscillators, glided values and the section coefficients made from them) in single
// precision as the effect keeps it.
class MultiPhaserModel {
 public:
  // Depth, Width, Gain, LFO 1 ... LFO 8.
  MultiPhaserModel(const std::array<float, 11>& v, float rate) {
    // Converts each oscillator's speed in hertz to radians per frame: 1 Hz at 48 kHz is about
    // 0.000131. The sign sets the direction of rotation.
    for (int k = 0; k < 8; ++k) {
      fStepTargets[k] = std::clamp(v[3 + k], -100.0f, 100.0f) * 2.0f *
                        std::numbers::pi_v<float> / rate;
    }
    // Percent to a factor between -2 and 2. A negative depth subtracts the filtered signal.
    fDepthTarget = std::clamp(v[0], -200.0f, 200.0f) / 100.0f;
    // A wider setting means a smaller radius: at 48 kHz, 50 Hz gives about 0.9967 and the upper
    // limit of 5000 Hz about 0.721.
    fRadiusTarget =
        std::exp(-std::clamp(v[1], 1.0f, 5000.0f) * std::numbers::pi_v<float> / rate);
    fGainTarget = static_cast<float>(std::pow(10.0, v[2] / 20.0));
  }

  // Takes interleaved stereo. Each frame's audio uses the current control values, which then move
  // one step for the next frame. The state lives on in the object, so a comparison from the start
  // needs a new model.
  std::vector<double> Run(const std::vector<float>& in) {
    std::vector<double> out(in.size());
    for (size_t frame = 0; frame < in.size() / 2; ++frame) {
      for (int ch = 0; ch < 2; ++ch) {
        // The feedback is the same channel's last section output from the frame before. It is part
        // of x, so it also reaches the direct path of the output.
        const double x = in[2 * frame + ch] + fFeedback * fPrevious[ch];
        const float r2 = fRadius * fRadius;
        double u = x;
        for (int k = 0; k < 8; ++k) {
          // The left channel takes the cosine and the right the sine, so their sweeps run a
          // quarter turn apart.
          const float b = -2.0f * fRadius * (ch == 0 ? fC[k] : fS[k]);
          auto& w = fMemories[ch][k];
          const double wNew = u - b * w[0] - r2 * w[1];
          // The numerator r2, b, 1 mirrors the denominator 1, b, r2, which makes each section an
          // all-pass: it shifts phase and leaves the level alone. The notches appear only when u
          // is mixed with x.
          u = r2 * wNew + b * w[0] + w[1];
          w = {wNew, w[0]};
        }
        out[2 * frame + ch] = fGain * 0.5 * (x + fDepth * u);
        fPrevious[ch] = u;
      }
      for (int k = 0; k < 8; ++k) {
        // The old cosine is kept because the sine's step needs it after fC has changed. Each step
        // lengthens the pair slightly, by the root of 1 + step squared, and the clamps stop that
        // growth at 1.
        const float c = fC[k];
        fC[k] = std::clamp(c + fSteps[k] * fS[k], -1.0f, 1.0f);
        fS[k] = std::clamp(fS[k] - fSteps[k] * c, -1.0f, 1.0f);
      }
      // Moves a thousandth of the way per frame, so about 37 percent of the distance is left after
      // 1000 frames.
      fGain = 0.001f * fGainTarget + 0.999f * fGain;
      fDepth = 0.001f * fDepthTarget + 0.999f * fDepth;
      fRadius = 0.001f * fRadiusTarget + 0.999f * fRadius;
      for (int k = 0; k < 8; ++k) {
        fSteps[k] = 0.001f * fStepTargets[k] + 0.999f * fSteps[k];
      }
      // Has no setting behind it: it starts at 0.5 and dies away, to about 0.18 after 1000 frames.
      fFeedback *= 0.999f;
    }
    return out;
  }

 private:
  // Indexed by channel, then section, then the last two internal values, newest first.
  std::array<std::array<std::array<double, 2>, 8>, 2> fMemories{};
  std::array<double, 2> fPrevious{};
  std::array<float, 8> fC{1, 1, 1, 1, 1, 1, 1, 1}, fS{}, fSteps{}, fStepTargets{};
  // Starting values independent of the settings. The plug-in has to glide from the same ones for
  // the first frames to match.
  float fGain = 1.0f, fDepth = 0.5f, fRadius = 0.5f, fFeedback = 0.5f;
  float fGainTarget, fDepthTarget, fRadiusTarget;
};

class MultiPhaserTest : public testing::Test {
 protected:
  MultiPhaserPluginClass fClass;
};

TEST_F(MultiPhaserTest, MatchesTheDoublePrecisionModelOverNoise) {
  // The rows cover depth of both signs and beyond 100 percent, the lowest width, a stopped
  // oscillator, and speeds up to the limit in either direction.
  const std::array<float, 11> cases[] = {
      {50, 50, 0, 0.1f, 0.11f, 0.13f, 0.15f, 0.17f, 0.19f, 0.23f, 0.27f},
      {-150, 300, 6, 0.05f, -0.2f, 1, 5, 7, 10, 20, 30},
      {200, 1, -10, 50, -60, 100, 0, 3, 0.5f, 9, 1},
  };
  const auto noise = EffectTest::WhiteNoise(4096 * 2, 51);
  for (float rate : {44100.0f, 48000.0f}) {
    for (const auto& v : cases) {
      // Built anew for each case, because both sides must begin with the same start-up glide.
      auto plugin = MakeWithValues(fClass, rate, {v.begin(), v.end()});
      MultiPhaserModel model(v, rate);
      // Relative to the output's peak, which Depth values beyond 100 % lift above the input's.
      const auto expected = model.Run(noise);
      double peak = 0.0;
      for (double y : expected) {
        peak = std::max(peak, std::fabs(y));
      }
      EXPECT_LT(EffectTest::MaxError(Render(*plugin, noise, 2, 2, 512), expected),
                1e-5 * std::max(1.0, peak))
          << "depth " << v[0] << " width " << v[1] << " at " << rate;
    }
  }
}

TEST_F(MultiPhaserTest, OutputDoesNotDependOnTheBlockSize) {
  const auto noise = EffectTest::WhiteNoise(4096 * 2, 52);
  // A result of 0 stands for no differing block size.
  EXPECT_EQ(EffectTest::FirstBlockSizeThatDiffers(
                fClass, 48000.0f, {120, 80, 3, 1, 2, 3, 4, 5, 6, 7, 8}, noise, 2),
            0);
}

// Widths beyond the ends act as the ends.
TEST_F(MultiPhaserTest, WidthIsHeldBetweenOneHertzAndFiveKilohertz) {
  const auto noise = EffectTest::WhiteNoise(2048 * 2, 53);
  // Each pair holds a value outside the range and the end it must act as. The outputs are compared
  // exactly.
  const std::array<float, 2> pairs[] = {{0.5f, 1.0f}, {-20.0f, 1.0f}, {9000.0f, 5000.0f}};
  for (const auto& pair : pairs) {
    std::vector<float> beyond{50, pair[0], 0, 1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<float> atEnd = beyond;
    atEnd[1] = pair[1];
    auto a = MakeWithValues(fClass, 48000.0f, beyond);
    auto b = MakeWithValues(fClass, 48000.0f, atEnd);
    EXPECT_EQ(Render(*a, noise, 2, 2, 512), Render(*b, noise, 2, 2, 512)) << pair[0];
  }
}

// Once the depth has glided to 0 and the start-up feedback has died away, each output
// receives half the input at the chosen gain. The single-precision glide settles within
// about an ulp / 0.001 of its target, 1e-4 relative.
TEST_F(MultiPhaserTest, DepthZeroSettlesToHalfTheInputTimesTheGain) {
  auto plugin = MakeWithValues(fClass, 48000.0f, {0, 50, 6, 1, 2, 3, 4, 5, 6, 7, 8});
  const auto noise = EffectTest::WhiteNoise(40000 * 2, 54);
  const auto out = Render(*plugin, noise, 2, 2, 512);
  const double gain = std::pow(10.0, 6.0 / 20.0);
  // After 39,000 frames the glides have shrunk by a factor of about 1e-17, so what remains is
  // rounding. The small absolute term covers samples close to zero.
  for (size_t i = 2 * 39000; i < out.size(); ++i) {
    ASSERT_NEAR(out[i], 0.5 * gain * noise[i], 1e-4 * std::fabs(0.5 * gain * noise[i]) + 1e-7)
        << i;
  }
}

TEST_F(MultiPhaserTest, KeepsTheDefaultPresetWithNegativeZeroMinimums) {
  ASSERT_EQ(fClass.GetNbFactoryPresets(), 1);
  std::unique_ptr<QUEXRuroVudoriPreset> preset(fClass.CreatePresetFromFactoryPreset(0));
  EXPECT_STREQ(preset->GetName(), "Default preset");
  for (long i = 0; i < kMultiPhaser_Params; ++i) {
    QUEXParamInfo info{};
    fClass.GetParamInfo(&info, i);
    EXPECT_EQ(preset->GetParamValue(i), info.defVal);
    // Parameters 6 to 10 are LFO 4 to LFO 8. Negative zero compares equal to zero, so the sign
    // needs its own check.
    if (i >= 6) {
      EXPECT_EQ(info.minVal, 0.0f) << info.name;
      EXPECT_TRUE(std::signbit(info.minVal)) << info.name;
    }
  }
  std::unique_ptr<VQUEXPlugin> plugin(fClass.CreatePlugin());
  EXPECT_EQ(plugin->GetParamValue(2), 0.0f);
  EXPECT_EQ(plugin->GetParamValue(10), 0.27f);
}

TEST_F(MultiPhaserTest, FollowsTheChannelRule) {
  // An empty string stands for no layout breaking the rule.
  EXPECT_EQ(EffectTest::FirstLayoutBreakingTheChannelRule(fClass, 48000.0f,
                                                          {80, 60, 2, 1, 2, 3, 4, 5, 6, 7, 8}),
            "");
}

}  // namespace
