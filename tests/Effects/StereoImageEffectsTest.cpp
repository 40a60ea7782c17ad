// MoreStereo, MSMatrix and QuasiStereo: models of their formulas and their identities.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Effects/EffectReference.h"
#include "Effects/MSMatrix.h"
#include "Effects/MoreStereo.h"
#include "Effects/QuasiStereo.h"

namespace {

using namespace EffectTest;

// Renders noise, silence and impulses through three stereo effects and compares the results with
// small models, or with identities that hold for any input. HighPassModel serves two of them: the
// MoreStereo test feeds it l - r, and QuasiStereoModel feeds it the delayed average of both
// channels. The MSMatrix and QuasiStereo models use their glided values for a frame before moving
// them on, so frame 0 runs on the starting values. Samples are interleaved, so n stereo frames
// take 2 * n floats.
constexpr long kImageFrames = 4096;

// The side high-pass in double precision.
struct HighPassModel {
  // x1, x2, y1 and y2 are the last two inputs and outputs, so an instance must see one signal in
  // frame order, and a new rendering needs a new instance.
  double alpha, gamma, beta, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  HighPassModel(double cutoff, double rate) {
    // The limits scale with the rate: at 44100 Hz a cutoff of 0 becomes about 10 Hz, and the upper
    // end lies near 20300 Hz.
    const double fc = std::clamp(cutoff, rate * 0.00022675, rate * 0.46031);
    const double w = 2.0 * std::numbers::pi * fc / rate;
    const double s = std::sin(w) / std::sqrt(2.0);
    beta = 0.5 * (1.0 - s) / (1.0 + s);
    gamma = (beta + 0.5) * std::cos(w);
    // This alpha makes the gain 1 at half the sample rate, where it is 8 * alpha / (1 + 2 * beta +
    // 2 * gamma). A constant input settles at 0 because the input weights 1, -2 and 1 cancel.
    alpha = (beta + 0.5 + gamma) * 0.25;
  }
  double operator()(double u) {
    const double y = 2.0 * (alpha * u - 2.0 * alpha * x1 + alpha * x2 + gamma * y1 - beta * y2);
    // The older value moves first; the other order would put u in both x1 and x2.
    x2 = x1;
    x1 = u;
    y2 = y1;
    y1 = y;
    return y;
  }
};

TEST(MoreStereo, MatchesItsModelOnNoise) {
  const MoreStereoPluginClass pluginClass;
  for (float rate : {44100.0f, 96000.0f}) {
    auto plugin = MakeWithValues(pluginClass, rate, {250.0f, 800.0f}, 512);
    const auto in = WhiteNoise(kImageFrames * 2, 1);
    const auto out = Render(*plugin, in, 2, 2, 512);
    HighPassModel filter(800.0, rate);
    std::vector<double> model;
    for (long i = 0; i < kImageFrames; ++i) {
      const double l = in[2 * i], r = in[2 * i + 1];
      // The level is a percentage, so 250 becomes 2.5. As e is added to one output and subtracted
      // from the other, the outputs still sum to l + r.
      const double e = filter(l - r) * 2.5;
      model.push_back((l + r + e) * 0.5);
      model.push_back((l + r - e) * 0.5);
    }
    EXPECT_LT(MaxError(out, model), 1e-5) << rate;
  }
}

// With equal channels l - r is 0, so the filter has nothing to pass on and even a factor of 10
// leaves the input as it was. At level 0 both outputs are the same half sum, hence the exact
// comparison between them.
TEST(MoreStereo, MonoInputPassesAndLevelZeroMakesMono) {
  const MoreStereoPluginClass pluginClass;
  const auto mono = WhiteNoise(kImageFrames, 2);
  auto wide = MakeWithValues(pluginClass, 48000.0f, {1000.0f, 20.0f}, 512);
  const auto out = Render(*wide, mono, 1, 2, 512);
  for (long i = 0; i < kImageFrames; ++i) {
    ASSERT_FLOAT_EQ(out[2 * i], mono[i]);
    ASSERT_FLOAT_EQ(out[2 * i + 1], mono[i]);
  }
  auto narrow = MakeWithValues(pluginClass, 48000.0f, {0.0f, 20.0f}, 512);
  const auto stereo = WhiteNoise(kImageFrames * 2, 3);
  const auto out2 = Render(*narrow, stereo, 2, 2, 512);
  for (long i = 0; i < kImageFrames; ++i) {
    ASSERT_EQ(out2[2 * i], out2[2 * i + 1]);
    ASSERT_FLOAT_EQ(out2[2 * i], (stereo[2 * i] + stereo[2 * i + 1]) * 0.5f);
  }
}

TEST(MoreStereo, ZeroCutoffIsRaisedInsteadOfDividingByZero) {
  const MoreStereoPluginClass pluginClass;
  auto plugin = MakeWithValues(pluginClass, 44100.0f, {300.0f, 0.0f}, 512);
  const auto out = Render(*plugin, WhiteNoise(kImageFrames * 2, 4), 2, 2, 512);
  EXPECT_TRUE(AllFinite(out));
}

struct MSMatrixModel {
  // Starting values of the glides: unity gains and no swap. They persist between calls of Run, so
  // a comparison with a new plugin needs a new model.
  double l = 1, r = 1, v = 1, in = 0, o = 0;
  std::vector<double> Run(const std::vector<float>& input, int channels, double centre,
                          double sideDb, double inSwap, double outSwap) {
    // One unit of centre turns the angle by 2 degrees from 45. A centre of -22.5 gives 0 degrees,
    // so gains 1 and 0; -30 gives -15 degrees, where the right gain is about -0.26.
    const double a = centre * std::numbers::pi / 90.0 + std::numbers::pi / 4.0;
    const double lt = std::cos(a), rt = std::sin(a), vt = std::pow(10.0, sideDb / 20.0);
    std::vector<double> out;
    for (size_t i = 0; i < input.size() / channels; ++i) {
      const double inL = InLeft(input, channels, i), inR = InRight(input, channels, i);
      // The swap is a crossfade, not a switch: at 0 the left input is the mid, at 1 the right
      // input is, and at 0.5 mid and side are both the average of the two.
      const double mid = (1 - in) * inL + in * inR, side = (1 - in) * inR + in * inL;
      const double s = side * v, left = (s + mid) * l, right = (mid - s) * r;
      l += 0.01 * (lt - l);
      r += 0.01 * (rt - r);
      v += 0.01 * (vt - v);
      in += 0.01 * (inSwap * 0.01 - in);
      o += 0.01 * (outSwap * 0.01 - o);
      out.push_back((1 - o) * left + o * right);
      out.push_back((1 - o) * right + o * left);
    }
    return out;
  }
};

TEST(MSMatrix, MatchesItsModelOnNoise) {
  const MSMatrixPluginClass pluginClass;
  const struct {
    float centre, side, inSwap, outSwap;
  } cases[] = {{-30, 0, 0, 0}, {60, -6, 100, 0}, {0, -3, 30, 100}, {12.5f, 6, 50, 70}};
  for (const auto& c : cases) {
    auto plugin = MakeWithValues(pluginClass, 48000.0f, {c.centre, c.side, c.inSwap, c.outSwap}, 512);
    const auto in = WhiteNoise(kImageFrames * 2, 5);
    EXPECT_LT(MaxError(Render(*plugin, in, 2, 2, 333),
                       MSMatrixModel{}.Run(in, 2, c.centre, c.side, c.inSwap, c.outSwap)),
              1e-5)
        << c.centre;
  }
}

TEST(MSMatrix, SettledLawsSwapAndPlace) {
  const MSMatrixPluginClass pluginClass;
  // A glide that closes 1 % of its gap per frame has about 1e-18 of it left after 4096 frames, so
  // the 64 frames that follow show the settled gains.
  const long settle = 4096;
  const auto in = WhiteNoise((settle + 64) * 2, 6);
  const auto tail = [&](const std::vector<float>& out, long i, int c) {
    return out[2 * (settle + i) + c];
  };
  {
    // Output swap 100 exchanges the channels of the unswapped result.
    auto straight = MakeWithValues(pluginClass, 48000.0f, {10, -4, 0, 0}, 512);
    auto swapped = MakeWithValues(pluginClass, 48000.0f, {10, -4, 0, 100}, 512);
    const auto a = Render(*straight, in, 2, 2, 512), b = Render(*swapped, in, 2, 2, 512);
    for (long i = 0; i < 64; ++i) {
      ASSERT_NEAR(tail(a, i, 0), tail(b, i, 1), 1e-5);
      ASSERT_NEAR(tail(a, i, 1), tail(b, i, 0), 1e-5);
    }
  }
  // -90 dB is a factor of about 3.2e-5, so for samples within -1 to 1 the leftover side stays
  // below the 1e-4 tolerance.
  const struct {
    float centre;
    double left, right;
  } laws[] = {{0.0f, std::sqrt(0.5), std::sqrt(0.5)}, {-22.5f, 1.0, 0.0}, {22.5f, 0.0, 1.0}};
  for (const auto& law : laws) {
    // Side at -90 dB: each output carries the mid input times its position gain.
    auto plugin = MakeWithValues(pluginClass, 48000.0f, {law.centre, -90, 0, 0}, 512);
    const auto out = Render(*plugin, in, 2, 2, 512);
    for (long i = 0; i < 64; ++i) {
      // The input swap is 0, so the mid is the left input sample.
      const double mid = in[2 * (settle + i)];
      ASSERT_NEAR(tail(out, i, 0), mid * law.left, 1e-4) << law.centre;
      ASSERT_NEAR(tail(out, i, 1), mid * law.right, 1e-4) << law.centre;
    }
  }
}

std::vector<double> QuasiStereoModel(const std::vector<float>& in, int channels, double delay,
                                     double depth, double cutoff, double rate) {
  std::vector<double> buffer(4096, 0.0), out;
  HighPassModel filter(cutoff, rate);
  // The delay glide is single precision, as the effect's arithmetic is: over thousands of
  // frames its rounding moves the read position by a few thousandths of a frame, which
  // a double glide would not follow.
  float smoothedDelay = 10.0f;
  double smoothedDepth = 0.5;
  size_t index = 0;
  for (size_t i = 0; i < in.size() / channels; ++i) {
    const double l = InLeft(in, channels, i), r = InRight(in, channels, i);
    const size_t whole = static_cast<size_t>(smoothedDelay);
    const double f = smoothedDelay - whole;
    // The unsigned subtraction may wrap below 0; the mask still finds the right slot because the
    // buffer length is a power of two. The longest glide value, 4092, makes b read 4096 slots
    // back, which is the slot about to be written, so both reads must come before the write.
    const double a = buffer[(index - whole - 3) & 4095], b = buffer[(index - whole - 4) & 4095];
    buffer[index] = (l + r) * 0.5;
    index = (index + 1) & 4095;
    const double e = smoothedDepth * filter(b * f + a * (1 - f));
    out.push_back(l + e);
    out.push_back(r - e);
    // The target spans 0 to 4092 frames, to which the read adds 3: a delay of 37.5 heads for
    // 1534.5 and so for 1537.5 frames in all.
    smoothedDelay += 0.01f * (static_cast<float>(delay / 100) * 4092.0f - smoothedDelay);
    smoothedDepth += 0.01 * (depth / 100 - smoothedDepth);
  }
  return out;
}

TEST(QuasiStereo, MatchesItsModelOnNoise) {
  const QuasiStereoPluginClass pluginClass;
  for (float rate : {44100.0f, 48000.0f}) {
    auto plugin = MakeWithValues(pluginClass, rate, {37.5f, 80.0f, 1500.0f}, 512);
    const auto in = WhiteNoise(kImageFrames * 2, 7);
    EXPECT_LT(MaxError(Render(*plugin, in, 2, 2, 512),
                       QuasiStereoModel(in, 2, 37.5, 80.0, 1500.0, rate)),
              1e-5)
        << rate;
  }
}

TEST(QuasiStereo, MonoInputSumsBackToTheInput) {
  const QuasiStereoPluginClass pluginClass;
  auto stereoOut = MakeWithValues(pluginClass, 48000.0f, {40, 100, 500}, 512);
  auto monoOut = MakeWithValues(pluginClass, 48000.0f, {40, 100, 500}, 512);
  const auto in = WhiteNoise(kImageFrames, 8);
  const auto two = Render(*stereoOut, in, 1, 2, 512);
  const auto one = Render(*monoOut, in, 1, 1, 512);
  bool differ = false;
  for (long i = 0; i < kImageFrames; ++i) {
    ASSERT_NEAR(two[2 * i] + two[2 * i + 1], 2.0f * in[i], 1e-6);
    ASSERT_NEAR(one[i], in[i], 1e-6);
    // The sums above would also hold if the effect added nothing, so the test asks too that the
    // channels differ somewhere.
    differ = differ || two[2 * i] != two[2 * i + 1];
  }
  EXPECT_TRUE(differ);
}

TEST(QuasiStereo, DelayEndsAreThreeAndFourThousandNinetyFiveFrames) {
  const QuasiStereoPluginClass pluginClass;
  const struct {
    float delay;
    long frames;
  } cases[] = {{0.0f, 3}, {100.0f, 4095}};
  for (const auto& c : cases) {
    // Settle the glide on silence, then send one impulse through a filter set to pass
    // nearly everything.
    auto plugin = MakeWithValues(pluginClass, 44100.0f, {c.delay, 100.0f, 0.0f}, 512);
    Render(*plugin, std::vector<float>(20000, 0.0f), 1, 2, 512);
    std::vector<float> impulse(6000, 0.0f);
    impulse[0] = 1.0f;
    const auto out = Render(*plugin, impulse, 1, 2, 512);
    // Frame 0 holds the undelayed impulse, so the search starts after it. With the filter at its
    // lowest cutoff the delayed copy keeps about 0.999 of its height.
    long peak = 1;
    for (long i = 1; i < 6000; ++i) {
      if (std::fabs(out[2 * i]) > std::fabs(out[2 * peak])) {
        peak = i;
      }
    }
    // In single precision the glide can stop about 0.012 short of 4092. The whole part is then
    // 4091, but nearly all the weight falls on the older sample, still 4095 frames back.
    EXPECT_EQ(peak, c.frames) << c.delay;
  }
}

}  // namespace
