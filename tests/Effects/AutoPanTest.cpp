// AutoPan: the pan law, its oscillator and its bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Effects/AutoPan.h"
#include "Effects/EffectTestSupport.h"

namespace {

// The pan as written down: a centre, a depth and a forward coupled oscillator, in double
// precision.
std::vector<float> ReferenceAutoPan(const std::vector<float>& stereo, double position,
                                    double rate, double depth, double rateHz) {
  const double c = std::clamp(position / 100.0, -1.0, 1.0);
  // A negative depth counts as none; a depth above 100 is kept, and the clamp on p limits the pan.
  const double d = std::max(depth / 100.0, 0.0);
  // Angle per frame in radians. The reciprocal of the rate is rounded to float before the rest is
  // done in double. 2 Hz at 48000 gives about 0.00026.
  const double w = rate * (1.0f / static_cast<float>(rateHz)) * 2.0 * M_PI;
  // Starting at x = 1 puts the first frame at centre plus full depth.
  double x = 1.0, y = 0.0;
  std::vector<float> out(stereo.size());
  for (size_t i = 0; i < stereo.size() / 2; ++i) {
    const double p = std::clamp(d * x + c, -1.0, 1.0);
    // Maps the pan from -1..1 to a right gain of 0..1; the left gain is the remainder. A pan of
    // 0.5 gives 0.75 right and 0.25 left.
    const double g = 0.5 * p + 0.5;
    out[2 * i] = static_cast<float>(stereo[2 * i] * (1.0 - g));
    out[2 * i + 1] = static_cast<float>(stereo[2 * i + 1] * g);
    // Both updates use the old x and y, so nx is held back until y is done. Such a forward step
    // lengthens the vector by sqrt(1 + w * w) each frame, and the clamps bound that growth.
    const double nx = std::clamp(x + w * y, -1.0, 1.0);
    y = std::clamp(y - w * x, -1.0, 1.0);
    x = nx;
  }
  return out;
}

// Parameters 0, 1 and 2 are position, rate and depth, in the order Instance takes them.
class AutoPanTest : public testing::Test {
 protected:
  std::unique_ptr<VQUEXPlugin> Instance(float position, float rate, float depth) {
    auto plugin = EffectTest::MakeInstance(fClass, 48000.0f, 512, -1);
    plugin->SetParamValue(0, position);
    plugin->SetParamValue(1, rate);
    plugin->SetParamValue(2, depth);
    return plugin;
  }

  AutoPanPluginClass fClass;
};

TEST_F(AutoPanTest, MatchesTheReferenceModelOnNoise) {
  struct Case {
    float position, rate, depth;
  } const cases[] = {{-50.0f, 2.0f, 50.0f}, {0.0f, 20.0f, 100.0f}, {30.0f, 7.5f, 80.0f}};
  const auto noise = EffectTest::WhiteNoise(4096 * 2, 21);
  for (const Case& c : cases) {
    auto plugin = Instance(c.position, c.rate, c.depth);
    const auto out = EffectTest::Render(*plugin, noise, 2, 2, 512);
    const auto expected = ReferenceAutoPan(noise, c.position, c.rate, c.depth, 48000.0);
    for (size_t i = 0; i < out.size(); ++i) {
      ASSERT_NEAR(out[i], expected[i], 1e-5) << "rate " << c.rate << " at " << i;
    }
  }
}

// At rate 0 the oscillator stays at x = 1, so the pan is 0.5 * 1 + 0 = 0.5 throughout, which gives
// the gains 0.25 and 0.75.
TEST_F(AutoPanTest, StandingOscillatorSitsAtCentrePlusHalfDepth) {
  auto plugin = Instance(0.0f, 0.0f, 50.0f);
  const std::vector<float> ones(2 * 1000, 1.0f);
  const auto out = EffectTest::Render(*plugin, ones, 2, 2, 100);
  for (size_t i = 0; i < out.size(); i += 2) {
    ASSERT_FLOAT_EQ(out[i], 0.25f);
    ASSERT_FLOAT_EQ(out[i + 1], 0.75f);
  }
}

// The rate of 13 would show as movement if a depth of 0 or below had any effect. Positions past
// 100 either way act like the end itself.
TEST_F(AutoPanTest, WithoutDepthThePanStaysAtPosition) {
  struct Case {
    float position, left, right;
  } const cases[] = {{-100.0f, 1.0f, 0.0f}, {100.0f, 0.0f, 1.0f}, {0.0f, 0.5f, 0.5f},
                     {-250.0f, 1.0f, 0.0f}, {1e9f, 0.0f, 1.0f}};
  const std::vector<float> ones(2 * 300, 1.0f);
  for (const Case& c : cases) {
    for (float depth : {0.0f, -40.0f}) {
      auto plugin = Instance(c.position, 13.0f, depth);
      const auto out = EffectTest::Render(*plugin, ones, 2, 2, 300);
      for (size_t i = 0; i < out.size(); i += 2) {
        ASSERT_FLOAT_EQ(out[i], c.left) << c.position << ", depth " << depth;
        ASSERT_FLOAT_EQ(out[i + 1], c.right) << c.position << ", depth " << depth;
      }
    }
  }
}

// The left and right gains add up to 1 at every pan position, so their average is always one half.
TEST_F(AutoPanTest, MonoInAndOutGivesHalfTheInputWhateverThePan) {
  auto plugin = EffectTest::MakeInstance(fClass, 48000.0f, 512, 1);
  const auto noise = EffectTest::WhiteNoise(4096, 4);
  const auto out = EffectTest::Render(*plugin, noise, 1, 1, 512);
  for (size_t i = 0; i < out.size(); ++i) {
    ASSERT_NEAR(out[i], 0.5f * noise[i], 1e-7f);
  }
}

TEST_F(AutoPanTest, OutputDoesNotDependOnTheBlockSize) {
  const auto noise = EffectTest::WhiteNoise(4096 * 2, 8);
  const auto make = [&](long maxFrames) {
    return EffectTest::MakeInstance(fClass, 44100.0f, maxFrames, 4);
  };
  // A result of 0 means that no block size gave a different output.
  EXPECT_EQ(EffectTest::FirstBlockSizeThatDiffersFor(make, noise, 2, 2), 0);
}

TEST_F(AutoPanTest, OscillatorStaysBoundedOverLongRuns) {
  auto plugin = Instance(0.0f, 20.0f, 100.0f);
  // With ones as input the output is the pan gain itself. At 20 Hz the oscillator would grow by
  // about 18 percent over these 48000 frames if nothing held it.
  const std::vector<float> ones(2 * 48000, 1.0f);
  const auto out = EffectTest::Render(*plugin, ones, 2, 2, 512);
  for (float s : out) {
    ASSERT_GE(s, 0.0f);
    ASSERT_LE(s, 1.0f);
  }
}

}  // namespace
