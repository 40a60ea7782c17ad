// Frequency Shifter: a direct-convolution model, shift accuracy, latency and the
// feedback's stability and block-size independence.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "Effects/EffectReference.h"
#include "Effects/FShifter.h"

namespace {

using namespace EffectTest;

constexpr double kPi = std::numbers::pi;

std::vector<double> HilbertKernel() {
  std::vector<double> h(512);
  for (int i = 0; i < 512; ++i) {
    const int k = i - 256;
    const double w = 0.525 - 0.475 * std::cos(2 * kPi * i / 512);
    h[i] = k == 0 ? 0.0 : (1 - std::cos(kPi * k)) / (kPi * k) * w;
  }
  return h;
}

// The shifter with the Hilbert path as a plain FIR and the carrier as an exact phase.
std::vector<double> Model(const std::vector<float>& in, double rate, double base,
                          double feedbackPercent, double lfoRate, double depth) {
  const auto h = HilbertKernel();
  const size_t frames = in.size() / 2;
  std::vector<double> u[2] = {std::vector<double>(frames), std::vector<double>(frames)};
  std::vector<double> out;
  // The smoothed controls are single precision, as the effect's are: a float glide
  // settles a few units in the last place away from its target, which at -900 Hz moves
  // the carrier's phase by 1e-5 within a few thousand frames.
  float sLfo = 0, sBase = 0, sDepth = 0, sFb = 0;
  double lfoPhase = 0, theta = 0, phase = 0;
  double previous[2] = {0, 0};
  for (size_t t = 0; t < frames; ++t) {
    if (t % 44 == 0) {
      sLfo = 0.1f * static_cast<float>(lfoRate) + 0.9f * sLfo;
      sBase = 0.1f * static_cast<float>(base) + 0.9f * sBase;
      sDepth = 0.1f * static_cast<float>(depth) + 0.9f * sDepth;
      sFb = 0.1f * static_cast<float>(feedbackPercent) * 0.01f + 0.9f * sFb;
      if (lfoPhase > 2 * kPi) {
        lfoPhase -= 2 * kPi;
      } else if (lfoPhase < -2 * kPi) {
        lfoPhase += 2 * kPi;
      }
      lfoPhase += 2 * kPi * sLfo * 44 / rate;
      theta = 2 * kPi * (sBase + std::sin(lfoPhase) * sDepth) / rate;
    }
    phase += theta;
    for (int c = 0; c < 2; ++c) {
      u[c][t] = in[2 * t + c] + sFb * previous[c];
      double hil = 0;
      for (int i = 0; i < 512; ++i) {
        const long j = static_cast<long>(t) - 1024 - i;
        if (j >= 0) {
          hil += h[i] * u[c][j];
        }
      }
      const double direct = t >= 1280 ? u[c][t - 1280] : 0.0;
      previous[c] = hil * std::cos(phase) + direct * std::sin(phase);
      out.push_back(previous[c]);
    }
  }
  return out;
}

TEST(FrequencyShifter, MatchesADirectConvolutionModel) {
  const FShifterPluginClass pluginClass;
  const struct {
    float base, feedback, lfo, depth;
  } cases[] = {{100, 0, 1, 0}, {-350, 30, 3, 40}, {0, 60, 0, 0}, {-900, 0, 0, 0}};
  for (const auto& c : cases) {
    auto plugin = MakeWithValues(pluginClass, 48000.0f, {c.base, c.feedback, c.lfo, c.depth}, 512);
    const auto in = WhiteNoise(4096 * 2, 41);
    EXPECT_LT(MaxError(Render(*plugin, in, 2, 2, 512), Model(in, 48000, c.base, c.feedback, c.lfo, c.depth)),
              1e-5)
        << c.base;
  }
}

// Magnitude of the output's spectrum at hz over a window after the controls settled.
double Level(const std::vector<float>& out, double hz, double rate, size_t start, size_t n) {
  std::complex<double> sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * kPi * i / n);
    sum += w * out[2 * (start + i)] * std::polar(1.0, -2 * kPi * hz * i / rate);
  }
  return std::abs(sum);
}

TEST(FrequencyShifter, ShiftsAThousandHertzByAHundredEitherWay) {
  const FShifterPluginClass pluginClass;
  for (float shift : {100.0f, -100.0f}) {
    auto plugin = MakeWithValues(pluginClass, 48000.0f, {shift, 0, 1, 0}, 512);
    const auto out = Render(*plugin, Sine(32768, 2, 1000.0, 48000.0), 2, 2, 512);
    const double target = Level(out, 1000.0 + shift, 48000.0, 16384, 16384);
    double rest = 0;
    for (double hz = 50; hz < 20000; hz += 25) {
      if (std::fabs(hz - (1000.0 + shift)) > 30) {
        rest = std::max(rest, Level(out, hz, 48000.0, 16384, 16384));
      }
    }
    EXPECT_GT(20 * std::log10(target / rest), 40.0) << shift;
  }
}

TEST(FrequencyShifter, OutputLagsTheInputByTwelveHundredEightyFrames) {
  const FShifterPluginClass pluginClass;
  // Base 0: the output is the Hilbert transform, whose kernel is antisymmetric about its
  // centre, so an impulse comes out as +-2/(pi k) around frame 1280.
  auto plugin = MakeWithValues(pluginClass, 48000.0f, {0, 0, 1, 0}, 512);
  std::vector<float> impulse(2 * 3000, 0.0f);
  impulse[0] = impulse[1] = 1.0f;
  const auto out = Render(*plugin, impulse, 2, 2, 512);
  for (long i = 0; i < 1024; ++i) {
    ASSERT_EQ(out[2 * i], 0.0f) << i;
  }
  for (long k = 1; k < 256; ++k) {
    ASSERT_NEAR(out[2 * (1280 + k)], -out[2 * (1280 - k)], 1e-6) << k;
  }
  const double w1 = 0.525 - 0.475 * std::cos(2 * kPi * 257 / 512);
  EXPECT_NEAR(out[2 * 1280], 0.0, 1e-6);
  EXPECT_NEAR(out[2 * 1281], 2 / kPi * w1, 1e-5);
  EXPECT_NEAR(out[2 * 1279], -2 / kPi * w1, 1e-5);
}

TEST(FrequencyShifter, BaseZeroGivesTheQuadratureSignal) {
  const FShifterPluginClass pluginClass;
  auto plugin = MakeWithValues(pluginClass, 48000.0f, {0, 0, 1, 0}, 512);
  const auto out = Render(*plugin, Sine(8192, 2, 1000.0, 48000.0), 2, 2, 512);
  // sin(wt) turned by a quarter cycle is -cos(wt), 1280 frames late.
  for (long i = 4000; i < 8192; ++i) {
    const double expected = -0.5 * std::cos(2 * kPi * 1000.0 * (i - 1280) / 48000.0);
    ASSERT_NEAR(out[2 * i], expected, 0.01) << i;
  }
}

TEST(FrequencyShifter, FeedbackCarriesAcrossBlocksAndStaysBounded) {
  const FShifterPluginClass pluginClass;
  const auto in = WhiteNoise(20000 * 2, 42);
  ExpectBlockSizeIndependent(
      [&] { return MakeWithValues(pluginClass, 48000.0f, {1, 85, 0, 0}, 20000); }, in, 2);
  auto full = MakeWithValues(pluginClass, 48000.0f, {200, 100, 1, 100}, 512);
  const auto out = Render(*full, WhiteNoise(48000 * 10 * 2, 43), 2, 2, 512);
  double peak = 0;
  for (float s : out) {
    peak = std::max(peak, std::fabs(static_cast<double>(s)));
  }
  EXPECT_TRUE(AllFinite(out));
  EXPECT_LT(peak, 1000.0);
}

TEST(FrequencyShifter, SilenceInGivesSilenceOut) {
  const FShifterPluginClass pluginClass;
  for (long preset = 0; preset < pluginClass.GetNbFactoryPresets(); ++preset) {
    auto plugin = MakeInstance(pluginClass, 44100.0f, 512, preset);
    for (float s : Render(*plugin, std::vector<float>(8192, 0.0f), 2, 2, 512)) {
      ASSERT_EQ(s, 0.0f);
    }
  }
}

}  // namespace
