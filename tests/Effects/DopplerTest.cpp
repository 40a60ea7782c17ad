// Doppler: propagation delay, distance gain, pan and the gliding position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Effects/Doppler.h"
#include "Effects/EffectTestSupport.h"

namespace {

// Checks the Doppler plug-in against a double-precision model and against delays and gains worked
// out by hand. ReferenceDoppler writes each input frame to a circular line, reads it back at a
// delay of distance over speed, applies pan and distance gain, then glides its settings one step.
// The plug-in's position starts at the origin, so tests that measure a settled position first
// render seconds of silence through the same instance. The fixture's Instance sets the parameters
// from the same struct that the model takes.
struct DopplerSettings {
  double x, y, z, size, inertia, speed;
};

// The effect as written down, in double precision, stereo in and out.
std::vector<float> ReferenceDoppler(const std::vector<float>& stereo, const DopplerSettings& s,
                                    double rate, double maxDelay) {
  // A power of two, so that masking with lineFrames - 1 wraps an index. It also handles the
  // negative indices of the first frames: -1 becomes 524287, a frame that still holds zero.
  const long lineFrames = 1 << 19;
  std::vector<double> line(2 * lineFrames, 0.0);
  long write = 0;
  // The glides are compared from the first frame on, so these starting values (origin, speed 300,
  // size 1) have to equal those of the plug-in.
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0, speed1 = 300, speed2 = 300, size = 1;
  // Inertia 0 gives a step of 0.001 per frame, 50 gives 0.0001 and 100 gives 0.00001, which are
  // time constants of 1000, 10000 and 100000 frames.
  const double c = std::min(std::pow(10.0, -(3.0 + s.inertia / 50.0)), 1.0);
  std::vector<float> out(stereo.size());
  for (size_t i = 0; i < stereo.size() / 2; ++i) {
    const double r = std::sqrt(x2 * x2 + y2 * y2);
    const double d = std::sqrt(x2 * x2 + y2 * y2 + z2 * z2);
    // The 0.001 keeps the pan defined when the source is at the listener, where r is 0, and keeps
    // p strictly between -1 and 1.
    const double p = x2 / (r + 0.001);
    // The added frame makes the shortest delay 1. The upper limit leaves room for the second
    // interpolation tap: at 524286 frames it reads 524287 back, the oldest frame in the line, and
    // one more would wrap onto the newest.
    const double delay = std::min(rate * d / speed2 + 1.0, maxDelay);
    const double g = d > size ? size / d : 1.0;
    ++write;
    line[2 * (write & (lineFrames - 1))] = stereo[2 * i];
    line[2 * (write & (lineFrames - 1)) + 1] = stereo[2 * i + 1];
    // The delay falls between two frames: 1.25 reads 0.75 of the frame 1 back and 0.25 of the
    // frame 2 back.
    const long whole = static_cast<long>(delay);
    const double f = delay - whole;
    const long a = (write - whole) & (lineFrames - 1), b = (write - whole - 1) & (lineFrames - 1);
    const double left = (1 - f) * line[2 * a] + f * line[2 * b];
    const double right = (1 - f) * line[2 * a + 1] + f * line[2 * b + 1];
    // With p at 0 both sides get 1 - 1/4 = 0.75. Towards p = 1 the left falls to 0 and the right
    // rises to 1.
    out[2 * i] = static_cast<float>(left * (1.0 - (1.0 + p) * (1.0 + p) / 4.0) * g);
    out[2 * i + 1] = static_cast<float>(right * (1.0 - (1.0 - p) * (1.0 - p) / 4.0) * g);
    // The glides come after the output, so frame 0 still uses the starting values. Speed and
    // position pass through two stages, the second following the already updated first, while size
    // has only one.
    speed1 += c * (s.speed - speed1);
    speed2 += c * (speed1 - speed2);
    size += c * (s.size - size);
    x1 += c * (s.x - x1);
    x2 += c * (x1 - x2);
    y1 += c * (s.y - y1);
    y2 += c * (y1 - y2);
    z1 += c * (s.z - z1);
    z2 += c * (z1 - z2);
  }
  return out;
}

class DopplerTest : public testing::Test {
 protected:
  std::unique_ptr<VQUEXPlugin> Instance(const DopplerSettings& s, float rate = 48000.0f) {
    auto plugin = EffectTest::MakeInstance(fClass, rate, 4096, -1);
    // The order is that of the parameter indices and has to match the struct's fields, as the loop
    // sets them by position.
    const double values[] = {s.x, s.y, s.z, s.size, s.inertia, s.speed};
    for (long i = 0; i < kDoppler_Params; ++i) {
      plugin->SetParamValue(i, static_cast<float>(values[i]));
    }
    return plugin;
  }

  DopplerPluginClass fClass;
};

TEST_F(DopplerTest, MatchesTheReferenceModelOnNoise) {
  const DopplerSettings cases[] = {{-200.0, 10.0, 0.0, 5.0, 0.0, 300.0},
                            {3.0, -2.0, 0.5, 0.03, 5.0, 150.0},
                            {40.0, 30.0, -10.0, 10.0, 0.0, 20.0}};
  const auto noise = EffectTest::WhiteNoise(4096 * 2, 88);
  for (const DopplerSettings& s : cases) {
    auto plugin = Instance(s);
    const auto out = EffectTest::Render(*plugin, noise, 2, 2, 512);
    const auto expected = ReferenceDoppler(noise, s, 48000.0, (1 << 19) - 2);
    for (size_t i = 0; i < out.size(); ++i) {
      ASSERT_NEAR(out[i], expected[i], 1e-5) << s.x << " m at " << i;
    }
  }
}

TEST_F(DopplerTest, SourceAtTheListenerIsOneFrameLateAtThreeQuartersEachSide) {
  auto plugin = Instance({0.0, 0.0, 0.0, 10.0, 50.0, 300.0});
  const auto noise = EffectTest::WhiteNoise(2 * 2048, 2);
  // Position and speed already start at their targets and the distance stays 0, so nothing audible
  // glides: the delay is 1 frame and the gain 1, whatever the size does.
  const auto out = EffectTest::Render(*plugin, noise, 2, 2, 512);
  EXPECT_EQ(out[0], 0.0f);
  for (size_t i = 1; i < 2048; ++i) {
    ASSERT_FLOAT_EQ(out[2 * i], 0.75f * noise[2 * (i - 1)]) << i;
    ASSERT_FLOAT_EQ(out[2 * i + 1], 0.75f * noise[2 * (i - 1) + 1]) << i;
  }
}

TEST_F(DopplerTest, ThreeHundredMetresAtThreeHundredMetresASecondTakeOneSecond) {
  // Ahead of the listener: centred, attenuated by size / distance.
  const float rate = 48000.0f;
  auto plugin = Instance({0.0, 300.0, 0.0, 30.0, 0.0, 300.0}, rate);
  const std::vector<float> silence(2 * 48000 * 12, 0.0f);
  // That is 576 time constants at inertia 0, so the position has settled before the click.
  EffectTest::Render(*plugin, silence, 2, 2, 4096);  // 12 s of glide
  std::vector<float> click(2 * 60000, 0.0f);
  click[0] = click[1] = 1.0f;
  const auto out = EffectTest::Render(*plugin, click, 2, 2, 4096);
  const auto peak = std::max_element(out.begin(), out.end()) - out.begin();
  // The delay is 48000 * 300 / 300 + 1 = 48001 frames. The peak is an index into interleaved
  // samples, hence the halving.
  EXPECT_EQ(peak / 2, 48001);
  EXPECT_NEAR(out[peak], 0.75f * 30.0f / 300.0f, 1e-4f);
}

TEST_F(DopplerTest, DelaysBeyondTheLineAreHeldAtItsEnd) {
  // 10 km at 1 m/s would be hours; the delay stops at the line's last frame pair, never
  // reading a wrapped position.
  auto plugin = Instance({0.0, 10000.0, 0.0, 100.0, 0.0, 1.0}, 96000.0f);
  auto& doppler = static_cast<DopplerPlugin&>(*plugin);
  // At 96 kHz this is about 5.5 seconds, while the settings ask for 960 million frames.
  EXPECT_EQ(doppler.MaxDelay(), (1 << 19) - 2);
  const auto noise = EffectTest::WhiteNoise(2 * 96000, 3);
  const auto out = EffectTest::Render(*plugin, noise, 2, 2, 4096);
  EXPECT_TRUE(EffectTest::AllFinite(out));
}

TEST_F(DopplerTest, LargeMovesWithFullInertiaGlideWithoutJumps) {
  auto plugin = Instance({0.0, 5.0, 0.0, 100.0, 100.0, 300.0});
  // One second holds 440 whole cycles, so rendering the same buffer twice continues the wave
  // without a step of its own. The first pass also fills the line before the source moves.
  const auto sine = EffectTest::Sine(48000, 2, 440.0, 48000.0);
  EffectTest::Render(*plugin, sine, 2, 2, 512);
  plugin->SetParamValue(0, 1000.0f);
  const auto out = EffectTest::Render(*plugin, sine, 2, 2, 512);
  // A 440 Hz sine at amplitude 0.5 changes by at most about 0.0288 per frame; a jump of the
  // read position would show as a larger step.
  for (size_t i = 2; i < out.size(); i += 2) {
    ASSERT_LT(std::fabs(out[i] - out[i - 2]), 0.03f) << i;
  }
}

TEST_F(DopplerTest, InsideItsSizeASourceIsNotAttenuated) {
  for (double distance : {5.0, 20.0, 80.0}) {
    auto plugin = Instance({0.0, distance, 0.0, 10.0, 0.0, 300.0});
    const std::vector<float> silence(2 * 48000 * 8, 0.0f);
    EffectTest::Render(*plugin, silence, 2, 2, 4096);
    // The farthest source, at 80 m, is 12801 frames away, so 20000 frames of ones are enough for
    // the last sample to hold the steady level.
    std::vector<float> ones(2 * 20000, 1.0f);
    const auto out = EffectTest::Render(*plugin, ones, 2, 2, 4096);
    // With size 10 the three distances give gains of 1, 0.5 and 0.125, so 0.75, 0.375 and 0.09375
    // are expected.
    EXPECT_NEAR(out.back(), 0.75 * std::min(1.0, 10.0 / distance), 1e-4) << distance;
  }
}

TEST_F(DopplerTest, OutputDoesNotDependOnTheBlockSize) {
  const auto noise = EffectTest::WhiteNoise(2 * 4096, 4);
  const auto make = [&](long maxFrames) {
    return EffectTest::MakeInstance(fClass, 44100.0f, maxFrames, 2);
  };
  EXPECT_EQ(EffectTest::FirstBlockSizeThatDiffersFor(make, noise, 2, 2), 0);
}

TEST_F(DopplerTest, MonoLayoutsFeedBothSidesAndAverageThem) {
  const DopplerSettings s{-20.0, 5.0, 1.0, 2.0, 0.0, 300.0};
  const auto mono = EffectTest::WhiteNoise(4096, 5);
  std::vector<float> doubled(2 * mono.size());
  for (size_t i = 0; i < mono.size(); ++i) {
    doubled[2 * i] = doubled[2 * i + 1] = mono[i];
  }
  auto monoIn = Instance(s);
  auto stereoIn = Instance(s);
  const auto fromMono = EffectTest::Render(*monoIn, mono, 1, 2, 512);
  EXPECT_EQ(fromMono, EffectTest::Render(*stereoIn, doubled, 2, 2, 512));
  auto monoOut = Instance(s);
  const auto single = EffectTest::Render(*monoOut, doubled, 2, 1, 512);
  for (size_t i = 0; i < single.size(); ++i) {
    // The mono output is the average of the two panned sides, taken after the effect, so it is
    // compared with the stereo result and not with a separate mono model.
    ASSERT_FLOAT_EQ(single[i], 0.5f * fromMono[2 * i] + 0.5f * fromMono[2 * i + 1]);
  }
}

}  // namespace
