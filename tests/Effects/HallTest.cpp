// Hall Reverb: a plain model of its loop, its taps, and what Reset clears.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "Effects/EffectReference.h"
#include "Effects/Hall.h"

namespace {

using namespace EffectTest;

// From frame changeAt on (a block boundary), brightness is laterBrightness.
std::vector<double> Model(const std::vector<float>& in, double feedback, double mix,
                          double brightness, double diffusion, double laterBrightness = -1,
                          size_t changeAt = SIZE_MAX) {
  // A power-of-two length lets the mask in at() wrap indices. During the first frames write - d
  // falls below zero, which size_t also wraps modulo a power of two, so the mask still lands on
  // the right slot, one that holds silence.
  const size_t length = 65536;
  std::vector<double> ring(length, 0.0), out;
  size_t write = 0;
  const auto at = [&](size_t d) -> double& { return ring[(write - d) & (length - 1)]; };
  double tB = brightness * 0.01, tC = 1 - tB;
  const double tWet = mix * 0.01;
  const double tDiff = diffusion * 0.01 * 1.4, tFb = feedback * 0.01;
  double wet = 0, b = 0, c = 0, diff = 0, fb = 0, dry = 0, u = 0, v = 0;
  const struct {
    size_t in, out;
    double weight;
  } stages[] = {{3, 334, 0.3},     {335, 846, 0.3},    {1768, 5623, 0.5}, {1769, 4051, 0.25},
                {7121, 12413, 0.5}, {7122, 10455, 0.25}, {10456, 11779, 0.25}};
  for (size_t i = 0; i < in.size() / 2; ++i) {
    if (i == changeAt) {
      tB = laterBrightness * 0.01;
      tC = 1 - tB;
    }
    // Controls glide a tenth of the way to their targets every 45 frames, beginning with frame 0:
    // at Mix 75 the first wet gain is 0.075. The count runs through the whole signal and does not
    // restart at block boundaries.
    if (i % 45 == 0) {
      wet = 0.9 * wet + 0.1 * tWet;
      b = 0.9 * b + 0.1 * tB;
      c = 0.9 * c + 0.1 * tC;
      diff = 0.9 * diff + 0.1 * tDiff;
      fb = 0.9 * fb + 0.1 * tFb;
      dry = 1 - wet;
    }
    const double l = in[2 * i], r = in[2 * i + 1];
    u = b * (l + r) * 0.5 + c * u;
    at(0) = u;
    // Reading 12,420 frames back and adding to the slot one frame back makes the loop 12,419
    // frames long.
    v = b * at(12420) * fb + tC * v;
    at(1) += v;
    // Each stage is an all-pass worked in place on two slots of the ring. At Diffusion 100 the
    // largest k is 1.4 * 0.5 = 0.7; at 0 both slots stay as they are and the stage is a plain
    // delay. Some stages nest: what one leaves in slot 1768 sits in slot 1769 a frame later, where
    // the next stage picks it up.
    for (const auto& s : stages) {
      const double k = diff * s.weight, x = at(s.in), y = at(s.out);
      at(s.out) = y - k * x;
      at(s.in) = x + k * (y - k * x);
    }
    // The taps read the ring after the stages have rewritten it, so the order of these steps is
    // part of the model.
    const double wl = 0.6 * at(851) - 0.2 * at(7001) + 0.1 * at(12415);
    const double wr = -0.7 * at(657) + 0.2 * at(1002) - 0.1 * at(12421);
    out.push_back(wet * wl + dry * l);
    out.push_back(wet * wr + dry * r);
    ++write;
  }
  return out;
}

TEST(HallReverb, MatchesItsModelThroughTheWholeLoop) {
  const HallPluginClass pluginClass;
  const struct {
    float feedback, mix, brightness, diffusion;
  } cases[] = {{50, 75, 90, 100}, {90, 90, 50, 0}, {60, 50, 100, 100}};
  for (const auto& c : cases) {
    auto plugin =
        MakeWithValues(pluginClass, 48000.0f, {c.feedback, c.mix, c.brightness, c.diffusion}, 512);
    // 30,000 frames: the loop (12,419 frames) comes round twice.
    const auto in = WhiteNoise(30000 * 2, 51);
    EXPECT_LT(MaxError(Render(*plugin, in, 2, 2, 512),
                       Model(in, c.feedback, c.mix, c.brightness, c.diffusion)),
              1e-5)
        << c.feedback;
  }
  // Brightness changed once the loop carries signal: while the glided complement moves to
  // the new value, the feedback filter already weights its state by the new target.
  auto plugin = MakeWithValues(pluginClass, 48000.0f, {80, 70, 85, 100}, 512);
  const auto in = WhiteNoise(30000 * 2, 52);
  // Frame 15,360 lies beyond the first pass of the loop. It is also 15 frames past a multiple of
  // 45, so the glided controls first move 30 frames after the change, and until then only tC has
  // its new value.
  const size_t changeAt = 30 * 512;
  auto out = Render(*plugin, std::vector<float>(in.begin(), in.begin() + 2 * changeAt), 2, 2, 512);
  plugin->SetParamValue(2, 20.0f);
  const auto rest = Render(*plugin, std::vector<float>(in.begin() + 2 * changeAt, in.end()), 2, 2, 512);
  out.insert(out.end(), rest.begin(), rest.end());
  EXPECT_LT(MaxError(out, Model(in, 80, 70, 85, 100, 20, changeAt)), 1e-5);
}

TEST(HallReverb, WithoutDiffusionOrFeedbackAnImpulseMeetsTheThreeTaps) {
  const HallPluginClass pluginClass;
  auto plugin = MakeWithValues(pluginClass, 48000.0f, {0, 100, 100, 0}, 512);
  // A second of silence lets the glides settle, over a thousand steps from their start at 0, while
  // the ring stays empty. After it the input filter passes the impulse unchanged and the dry part
  // is practically gone.
  Render(*plugin, std::vector<float>(2 * 48000, 0.0f), 2, 2, 512);
  std::vector<float> impulse(2 * 13000, 0.0f);
  impulse[0] = impulse[1] = 1.0f;
  const auto out = Render(*plugin, impulse, 2, 2, 512);
  const struct {
    int channel;
    long frame;
    double weight;
  } taps[] = {{0, 851, 0.6}, {0, 7001, -0.2}, {0, 12415, 0.1},
              {1, 657, -0.7}, {1, 1002, 0.2}, {1, 12421, -0.1}};
  double sum[2] = {0, 0};
  for (const auto& t : taps) {
    EXPECT_NEAR(out[2 * t.frame + t.channel], t.weight, 1e-4) << t.frame;
    sum[t.channel] += std::fabs(out[2 * t.frame + t.channel]);
  }
  double total[2] = {0, 0};
  // The sum starts at frame 1, leaving out the frame of the impulse itself. Equal totals, about
  // 0.9 on the left and 1.0 on the right, show that nothing sounds between the taps.
  for (size_t i = 2; i < out.size(); ++i) {
    total[i % 2] += std::fabs(out[i]);
  }
  EXPECT_NEAR(total[0], sum[0], 1e-3);
  EXPECT_NEAR(total[1], sum[1], 1e-3);
}

TEST(HallReverb, ResetClearsTheRingOnly) {
  const HallPluginClass pluginClass;
  auto kept = MakeWithValues(pluginClass, 48000.0f, {50, 100, 100, 100}, 512);
  auto reset = MakeWithValues(pluginClass, 48000.0f, {50, 100, 100, 100}, 512);
  const auto noise = WhiteNoise(2 * 20000, 52);
  Render(*kept, noise, 2, 2, 512);
  Render(*reset, noise, 2, 2, 512);
  reset->Reset();
  // Silence makes the dry part zero, so whatever is heard comes from stored state. The instance
  // without a reset proves that there was a tail to clear.
  const std::vector<float> silence(2 * 4096, 0.0f);
  double tailKept = 0, tailReset = 0;
  for (float s : Render(*kept, silence, 2, 2, 512)) {
    tailKept = std::max(tailKept, std::fabs(static_cast<double>(s)));
  }
  for (float s : Render(*reset, silence, 2, 2, 512)) {
    tailReset = std::max(tailReset, std::fabs(static_cast<double>(s)));
  }
  EXPECT_GT(tailKept, 0.01);
  // At full brightness neither filter keeps a state worth hearing.
  EXPECT_LT(tailReset, 1e-6);
}

// The loop takes (l + r) * 0.5, which for two equal channels is the sample itself, so mono input
// and the same signal doubled to stereo must agree.
TEST(HallReverb, MonoInputFeedsTheLoopWithTheSampleItself) {
  const HallPluginClass pluginClass;
  auto mono = MakeWithValues(pluginClass, 44100.0f, {50, 60, 80, 70}, 512);
  auto stereo = MakeWithValues(pluginClass, 44100.0f, {50, 60, 80, 70}, 512);
  const auto in = WhiteNoise(8192, 53);
  EXPECT_LE(MonoAgainstDoubledStereo(*mono, *stereo, in), 1e-6);
}

TEST(HallReverb, NewInstanceStartsFromItsOwnCacheValues) {
  const HallPluginClass pluginClass;
  std::unique_ptr<VQUEXPlugin> plugin(pluginClass.CreatePlugin());
  // The order is feedback, mix, brightness, diffusion. Diffusion starts above 100, yet by the
  // model's formula its largest k is 1.37 * 1.4 * 0.5 = 0.959, still below one.
  const float expected[] = {50, 75, 90, 137};
  for (long i = 0; i < 4; ++i) {
    EXPECT_EQ(plugin->GetParamValue(i), expected[i]) << i;
  }
}

}  // namespace
