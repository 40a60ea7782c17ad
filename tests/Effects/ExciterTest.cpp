// The harmonic exciter: a double-precision model of the split, drive, shaper, high-pass and
// mix at the sample rate, the choices' truncation and the channel rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <memory>
#include <numbers>
#include <vector>

#include "Effects/EffectTestSupport.h"
#include "Effects/Exciter.h"

namespace {

// Compares the exciter plug-in sample by sample with ExciterModel, and compares plug-in renders
// with each other. Plug-in and model both carry glides, filter states and delay lines from block
// to block, so each comparison starts from new objects and feeds both the same settings and the
// same 512-frame blocks in step. ApplyExciter sets the parameters and ProcessExciter runs one
// block on the caller's interleaved buffers. The model covers only Quality Level 1 with Dynamics
// at 100 %, so the other levels are checked through equality, finite output, oversampling factor
// and latency.
struct ExciterSettings {
  float harmonics;
  float crossover;
  float spectralMix;
  float type;
};

// The exciter at the sample rate (Quality Level 1) with Dynamics 100 %: the limiter's
// threshold is then 0 dB, which a signal below full scale never reaches, so the limiter is
// a pure look-ahead delay of 512 frames with unity gain.
class ExciterModel {
 public:
  static constexpr int kLookAhead = 512;

  // The delay lines start full of silence, so the first 512 output frames are zero. The split
  // starts at a 2000 Hz crossover while drive and wet level start at 0; Block glides them all from
  // there.
  explicit ExciterModel(double rate) : fRate(rate), fDelay(2, std::deque<std::array<double, 2>>()) {
    DSPMExciter::FillGainCurves(fCurves[0], fCurves[1]);
    Coefficients(2000.0, fA, fB, fC);
    const double w = std::tan(std::numbers::pi * 50.0 / rate);
    fHpK = (1.0 - w) / (1.0 + w);
    for (auto& line : fDelay) {
      for (int i = 0; i < kLookAhead; ++i) {
        line.push_back({0.0, 0.0});
      }
    }
  }

  void Block(const ExciterSettings& s, const float* in, int ci, float* out, int co, long n) {
    const double h = s.harmonics;
    // Harmonics 0 gives a drive of 0.2, 100 gives 1.8 and 200 gives 3.4.
    const double driveTarget = (2.0 * h / 100.0) * 0.8 + 0.2;
    double tA, tB, tC;
    Coefficients(s.crossover, tA, tB, tC);
    // The division lowers the wet level as the drive rises: at a mix of 0 dB it is 1 for Harmonics
    // 0 and 0.5 for Harmonics 100.
    const double wetTarget = std::pow(10.0, s.spectralMix / 20.0) / (h / 100.0 + 1.0);
    const int type = static_cast<int>(s.type);
    const float* curve = fCurves[type == 1 ? 0 : 1];
    const double f = type == 1 ? 0.2 : 0.3;
    // One-pole coefficient for smoothing the gain. At 48 kHz it is about 0.10 for type 1 and 0.21
    // for type 2, so type 2 follows its curve faster.
    const double k = 1.0 - std::exp(-2.0 * std::numbers::pi * f * f * 20000.0 / fRate);
    const double scale = co == 1 ? 0.5 : 1.0;
    for (long i = 0; i < n; ++i) {
      // A glide step falls on every 45th frame: the step's own frame sets 44, and the next 44
      // frames count down to 0. The countdown outlives the call, so block boundaries do not shift
      // the steps.
      if (fCountdown <= 0) {
        fA = 0.03125 * tA + 0.96875 * fA;
        fB = 0.03125 * tB + 0.96875 * fB;
        fC = 0.03125 * tC + 0.96875 * fC;
        fDrive = 0.03125 * driveTarget + 0.96875 * fDrive;
        fWet = 0.03125 * wetTarget + 0.96875 * fWet;
        fCountdown = 44;
      } else {
        --fCountdown;
      }
      for (int ch = 0; ch < 2; ++ch) {
        // Mono input feeds both channels. The factor 0.5 offsets the sum of two all-pass outputs:
        // at DC both pass u unchanged, so a + b is 2u, the input at its own level but inverted,
        // and a - b is 0.
        const double u = -0.5 * in[i * ci + (ci == 2 ? ch : 0)];
        const double w = u - fA * fS[ch][0];
        const double a = fA * w + fS[ch][0];
        fS[ch][0] = w;
        const double w1 = u - fC * fS[ch][1];
        const double b = fC * w1 + fS[ch][1];
        const double w2 = w1 - fB * fS[ch][2];
        // Both states must be read before they are overwritten: w1 and b use the old fS[ch][1],
        // and this line uses the old fS[ch][2].
        fS[ch][1] = fB * w2 + fS[ch][2];
        fS[ch][2] = w2;
        // The split happens before the delay; drive, shaping and mix happen after it. A new
        // crossover is therefore heard 512 frames later than a new drive or type. Pushing before
        // reading the front makes the lag exactly 512.
        fDelay[ch].push_back({a + b, a - b});
        const double low = fDelay[ch].front()[0];
        const double x = fDelay[ch].front()[1] * fDrive;
        fDelay[ch].pop_front();
        fBeyondTheTable += std::fabs(x) > 1.0 ? 1 : 0;
        // The curve holds gains, not output values, and the smoothed gain already includes the
        // current sample when it multiplies x.
        fGain[ch] = k * Curve(curve, x) + (1.0 - k) * fGain[ch];
        double high = x * fGain[ch];
        if (type == 1) {
          // First-order high-pass at 50 Hz with zero gain at DC. It runs for type 1 only, so its
          // state is held through type 2 blocks and resumes on the way back.
          const double y = fHpK * fHpY[ch] + ((1.0 + fHpK) / 2.0) * (high - fHpX[ch]);
          fHpX[ch] = high;
          fHpY[ch] = y;
          high = y;
        }
        // Adds to the buffer, so the caller must zero it first. With mono output both channels
        // land on the same sample, each at half level.
        out[i * co + (co == 2 ? ch : 0)] += static_cast<float>(scale * (high * fWet + low));
      }
    }
  }

  // Driven samples beyond ±1, where the gain is the curve's end value over the sample.
  long BeyondTheTable() const { return fBeyondTheTable; }

 private:
  // Bilinear all-pass coefficients from the crossover: a0 is for the first-order path, a1 and a2
  // are for the second-order one. At a quarter of the sample rate t is 1, which gives 0, 0 and
  // 1/3.
  void Coefficients(double fc, double& a0, double& a1, double& a2) const {
    const double t = std::tan(fc * std::numbers::pi / fRate);
    a0 = (t - 1) / (t + 1);
    a1 = (2 * t * t - 2) / (2 * t * t + 2);
    a2 = (t * t - t + 1) / (t * t + t + 1);
  }

  // Returns the gain for a driven sample. Beyond ±1 it divides the end value by x, so gain times x
  // stays constant: at x = 2 the gain is half of table[2047] and the product is table[2047].
  // Inside, x = 0 maps to position 1023.5, and the clamp at 2046 keeps the i + 1 read within entry
  // 2047.
  static double Curve(const float* table, double x) {
    if (x > 1.0) {
      return table[2047] / x;
    }
    if (x < -1.0) {
      return -table[0] / x;
    }
    const double q = std::clamp(1023.5 * x + 1023.5, 0.0, 2046.0);
    const int i = static_cast<int>(q);
    return table[i] + (q - i) * (table[i + 1] - table[i]);
  }

  double fRate;
  float fCurves[2][2049];
  std::vector<std::deque<std::array<double, 2>>> fDelay;
  double fA, fB, fC;
  double fHpK;
  double fS[2][3] = {};
  double fGain[2] = {1.0, 1.0};
  double fHpX[2] = {}, fHpY[2] = {};
  double fDrive = 0.0, fWet = 0.0;
  int fCountdown = 0;
  long fBeyondTheTable = 0;
};

const ExciterPluginClass& ExciterClass() {
  static const ExciterPluginClass pluginClass;
  return pluginClass;
}

void ApplyExciter(VQUEXPlugin& plugin, const ExciterSettings& s, float dynamics, float quality) {
  plugin.SetParamValue(ExciterPlugin::kHarmonics, s.harmonics);
  plugin.SetParamValue(ExciterPlugin::kDynamics, dynamics);
  plugin.SetParamValue(ExciterPlugin::kCrossover, s.crossover);
  plugin.SetParamValue(ExciterPlugin::kSpectralMix, s.spectralMix);
  plugin.SetParamValue(ExciterPlugin::kHarmonicType, s.type);
  plugin.SetParamValue(ExciterPlugin::kQualityLevel, quality);
}

// The cast only satisfies the non-const buffer pointer. Slot 0 carries all channels interleaved.
void ProcessExciter(VQUEXPlugin& plugin, const float* in, int ci, float* out, int co, long n) {
  plugin.fInBufferPtr[0] = const_cast<float*>(in);
  plugin.fOutBufferPtr[0] = out;
  plugin.fNbInChannels[0] = ci;
  plugin.fNbOutChannels[0] = co;
  plugin.ProcessFramesAdd(n);
}

struct ExciterLayout {
  const char* name;
  float rate;
  int ci;
  int co;
};

class ExciterMatchesModel : public testing::TestWithParam<ExciterLayout> {};

// Settings change every block, and a block holds only 11 or 12 glide steps, which leave about 70 %
// of the distance to each target. The comparison therefore covers moving controls, and returning
// from type 2 to type 1.
TEST_P(ExciterMatchesModel, OverNoiseAtTheSampleRate) {
  const ExciterLayout& c = GetParam();
  const ExciterSettings settings[] = {
      {55, 2000, -2, 1}, {150, 3000, 3, 1}, {30, 6500, 0, 2}, {200, 1200, 12, 2.5f}, {0, 800, -12, 1.9f},
  };
  const long frames = 4096, block = 512;
  const auto input = EffectTest::WhiteNoise(frames * c.ci, 31, 0.5f);
  auto plugin = EffectTest::MakeInstance(ExciterClass(), c.rate, block);
  ExciterModel model(c.rate);
  std::vector<float> got(frames * c.co, 0.0f), want(frames * c.co, 0.0f);
  for (long start = 0, b = 0; start < frames; start += block, ++b) {
    const ExciterSettings& s = settings[b % std::size(settings)];
    ApplyExciter(*plugin, s, 100.0f, 1.0f);
    ProcessExciter(*plugin, &input[start * c.ci], c.ci, &got[start * c.co], c.co, block);
    model.Block(s, &input[start * c.ci], c.ci, &want[start * c.co], c.co, block);
  }
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_NEAR(got[i], want[i], 1e-5) << "sample " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ExciterMatchesModel,
                         testing::Values(ExciterLayout{"Stereo48k", 48000, 2, 2}, ExciterLayout{"MonoIn44k", 44100, 1, 2},
                                         ExciterLayout{"MonoOut96k", 96000, 2, 1}, ExciterLayout{"Mono48k", 48000, 1, 1}),
                         [](const testing::TestParamInfo<ExciterLayout>& info) { return info.param.name; });

// Renders noise with the given type and quality through a fresh instance.
std::vector<float> RenderWith(float type, float quality, float amplitude = 0.5f) {
  // A new instance and the same noise on each call mean that two renders can differ only through
  // the arguments.
  auto plugin = EffectTest::MakeInstance(ExciterClass(), 48000, 512);
  ApplyExciter(*plugin, {100, 2000, 0, type}, 40.0f, quality);
  return EffectTest::Render(*plugin, EffectTest::WhiteNoise(2 * 8192, 4, amplitude), 2, 2, 512);
}

// The unequal pairs show that type and quality do change the sound, without which the equal pairs
// would prove nothing.
TEST(Exciter, ChoicesAreTruncated) {
  EXPECT_EQ(RenderWith(1.9f, 1), RenderWith(1, 1));
  EXPECT_EQ(RenderWith(2, 1), RenderWith(2.7f, 1));
  EXPECT_NE(RenderWith(1, 1), RenderWith(2, 1));
  EXPECT_EQ(RenderWith(1, 2.99f), RenderWith(1, 2));
  EXPECT_NE(RenderWith(1, 2), RenderWith(1, 3));
}

// Level 3 sets the factor to 4. Then 7 is too high, 0.5 truncates to 0 and NaN equals no choice,
// and each must leave the factor at 4 after a processed block.
TEST(Exciter, QualityOutsideTheChoicesKeepsThePreviousFactor) {
  auto plugin = EffectTest::MakeInstance(ExciterClass(), 48000, 512);
  const auto noise = EffectTest::WhiteNoise(2 * 512, 1);
  std::vector<float> out(2 * 512);
  const float levels[] = {3, 7, 0.5f, std::nanf("")};
  ApplyExciter(*plugin, {55, 2000, -2, 1}, 75, levels[0]);
  ProcessExciter(*plugin, noise.data(), 2, out.data(), 2, 512);
  ExciterPlugin& exciter = static_cast<ExciterPlugin&>(*plugin);
  for (float level : levels) {
    plugin->SetParamValue(ExciterPlugin::kQualityLevel, level);
    ProcessExciter(*plugin, noise.data(), 2, out.data(), 2, 512);
    EXPECT_EQ(exciter.Core().OversamplingFactor(), 4) << level;
  }
}

// Both bands lag the input by the limiter's look-ahead and, oversampled, by the round trip
// through the half-band filters: an impulse comes out largest at the reported latency, for
// each quality level switched to after a block at level 3 (a level outside the choices keeps
// that block's factor).
TEST(Exciter, AnImpulsePeaksAtTheLatencyOfEachQualityLevel) {
  const struct {
    float level;
    long latency;
  } cases[] = {{1, 512}, {2, 539}, {3, 545}, {7, 545}};
  std::vector<float> silence(2 * 512, 0.0f);
  constexpr long kAt = 1001;
  std::vector<float> in(2 * 4096, 0.0f);
  in[2 * kAt] = in[2 * kAt + 1] = 0.5f;
  for (const auto& c : cases) {
    auto plugin = EffectTest::MakeInstance(ExciterClass(), 48000, 512);
    // Dynamics 100 %: a 0 dB limiter threshold that the impulse never reaches.
    ApplyExciter(*plugin, {55, 2000, -2, 1}, 100, 3);
    EffectTest::Render(*plugin, silence, 2, 2, 512);
    plugin->SetParamValue(ExciterPlugin::kQualityLevel, c.level);
    // The latency is read before any block runs at the new level, so it must follow the parameter
    // at once.
    EXPECT_EQ(plugin->LatencyNbFrames(), c.latency) << "level " << c.level;
    const auto out = EffectTest::Render(*plugin, in, 2, 2, 512);
    long peakAt = 0;
    for (long i = 0; i < 4096; ++i) {
      if (std::fabs(out[2 * i]) > std::fabs(out[2 * peakAt])) {
        peakAt = i;
      }
    }
    EXPECT_EQ(peakAt - kAt, c.latency) << "level " << c.level;
  }
}

TEST(Exciter, FullScaleBeyondTheTableSaturatesAtItsEndValues) {
  for (float quality : {1.0f, 2.0f, 3.0f}) {
    const auto out = RenderWith(2, quality, 40.0f);
    ASSERT_TRUE(EffectTest::AllFinite(out)) << quality;
  }
  // Full drive takes a high band below full scale (the limiter stays out of it at Dynamics
  // 100 %) well beyond ±1: there the shaped value settles at the curve's end value.
  for (float type : {1.0f, 2.0f}) {
    const ExciterSettings s{200, 1200, 0, type};
    const long frames = 16384;
    const auto input = EffectTest::WhiteNoise(frames * 2, 32, 0.6f);
    auto plugin = EffectTest::MakeInstance(ExciterClass(), 48000, 512);
    ExciterModel model(48000);
    std::vector<float> got(frames * 2, 0.0f), want(frames * 2, 0.0f);
    for (long start = 0; start < frames; start += 512) {
      ApplyExciter(*plugin, s, 100.0f, 1.0f);
      ProcessExciter(*plugin, &input[start * 2], 2, &got[start * 2], 2, 512);
      model.Block(s, &input[start * 2], 2, &want[start * 2], 2, 512);
    }
    // Guards the comparison below: without enough driven samples beyond ±1, a match would say
    // nothing about the end values.
    ASSERT_GT(model.BeyondTheTable(), 1000) << type;
    for (size_t i = 0; i < got.size(); ++i) {
      // The tolerance is absolute up to a magnitude of 1 and relative above it, so a sample of 3
      // may be off by 3e-4.
      ASSERT_NEAR(got[i], want[i], 1e-4 * std::max(1.0f, std::fabs(want[i]))) << "type " << type << " sample " << i;
    }
  }
}

TEST(Exciter, MonoOutputGetsHalfOfBothProcessedChannels) {
  auto stereo = EffectTest::MakeInstance(ExciterClass(), 48000, 512, 3);
  auto mono = EffectTest::MakeInstance(ExciterClass(), 48000, 512, 3);
  const auto noise = EffectTest::WhiteNoise(2 * 2048, 12);
  const auto both = EffectTest::Render(*stereo, noise, 2, 2, 512);
  const auto one = EffectTest::Render(*mono, noise, 2, 1, 512);
  for (size_t k = 0; k < one.size(); ++k) {
    ASSERT_FLOAT_EQ(one[k], 0.5f * both[2 * k] + 0.5f * both[2 * k + 1]);
  }
}

// At 0 Hz the model's formulas give coefficients of -1, -1 and 1, where a filter state can keep
// summing a constant input. Four seconds of 0.5 must stay below 10.
TEST(Exciter, ZeroCrossoverStaysBoundedOnALongDcInput) {
  auto plugin = EffectTest::MakeInstance(ExciterClass(), 48000, 512);
  ApplyExciter(*plugin, {55, 0, -2, 1}, 75, 1);
  const std::vector<float> dc(2 * 48000 * 4, 0.5f);
  const auto out = EffectTest::Render(*plugin, dc, 2, 2, 512);
  for (float s : out) {
    ASSERT_LT(std::fabs(s), 10.0f);
  }
}

// The first render leaves 44.1 kHz state behind. Exact equality with an unused 96 kHz instance
// requires FormatChange to clear that state as well as recompute what depends on the rate, which
// is set beforehand.
TEST(Exciter, FormatChangeRebuildsForTheNewRate) {
  auto plugin = EffectTest::MakeInstance(ExciterClass(), 44100, 512);
  const auto noise = EffectTest::WhiteNoise(2 * 4096, 3);
  auto fresh96 = EffectTest::MakeInstance(ExciterClass(), 96000, 512);
  EffectTest::Render(*plugin, noise, 2, 2, 512);
  plugin->fSampleRate = 96000;
  plugin->FormatChange();
  EXPECT_EQ(EffectTest::Render(*plugin, noise, 2, 2, 512), EffectTest::Render(*fresh96, noise, 2, 2, 512));
}

}  // namespace
