// Formant Pitch Shifter: pitch of a pulse train, the dry and wet ends of the mix, the
// fade-in of a new instance and block-size independence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Effects/EffectReference.h"
#include "Effects/Formant.h"

namespace {

using namespace EffectTest;

std::vector<float> PulseTrain(long frames, long period, int channels) {
  std::vector<float> out(frames * channels, 0.0f);
  for (long i = 0; i < frames; i += period) {
    for (int c = 0; c < channels; ++c) {
      out[i * channels + c] = 0.8f;
    }
  }
  return out;
}

// The fundamental period of the left channel from its normalised autocorrelation: the
// shortest lag whose correlation comes within 10 % of the best one.
double FundamentalHz(const std::vector<float>& out, int channels, long start, long n, double rate) {
  const long minLag = 30, maxLag = 1200;
  std::vector<double> r(maxLag + 1, 0.0);
  double best = 0;
  for (long lag = minLag; lag <= maxLag; ++lag) {
    double sum = 0, e0 = 0, e1 = 0;
    for (long i = start; i < start + n; ++i) {
      const double a = out[i * channels], b = out[(i + lag) * channels];
      sum += a * b;
      e0 += a * a;
      e1 += b * b;
    }
    r[lag] = sum / std::sqrt(e0 * e1 + 1e-30);
    best = std::max(best, r[lag]);
  }
  for (long lag = minLag + 1; lag < maxLag; ++lag) {
    if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
      return rate / lag;
    }
  }
  return 0;
}

// A sung vowel: harmonics in cosine phase (one sharp pulse per period, as the glottis
// gives) under two formants, at 700 Hz and 1,800 Hz.
double VowelEnvelope(double hz) {
  const double a = (hz - 700.0) / 220.0, b = (hz - 1800.0) / 300.0;
  return std::exp(-a * a) + 0.5 * std::exp(-b * b) + 0.01;
}

std::vector<float> Vowel(long frames, double f0, double rate) {
  std::vector<float> out(frames, 0.0f);
  for (int h = 1; h * f0 < 0.45 * rate; ++h) {
    const double gain = 0.05 * VowelEnvelope(h * f0);
    const double w = 2.0 * std::numbers::pi * h * f0 / rate;
    for (long i = 0; i < frames; ++i) {
      out[i] += static_cast<float>(gain * std::cos(w * static_cast<double>(i)));
    }
  }
  return out;
}

// The amplitudes of the harmonics of f0 below 4 kHz in a Hann-windowed stretch.
std::vector<double> HarmonicAmplitudes(const std::vector<float>& x, long start, long n, double f0,
                                       double rate) {
  std::vector<double> out;
  for (int h = 1; h * f0 < 4000.0; ++h) {
    double re = 0, im = 0;
    const double w = 2.0 * std::numbers::pi * h * f0 / rate;
    for (long i = 0; i < n; ++i) {
      const double win = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n);
      re += win * x[start + i] * std::cos(w * i);
      im += win * x[start + i] * std::sin(w * i);
    }
    out.push_back(std::hypot(re, im));
  }
  return out;
}

// The power-weighted mean frequency of the harmonics: where the formants lie, whatever the
// pitch that samples them.
double FormantCentroid(const std::vector<double>& amplitudes, double f0) {
  double sum = 0, weighted = 0;
  for (size_t h = 0; h < amplitudes.size(); ++h) {
    const double p = amplitudes[h] * amplitudes[h];
    sum += p;
    weighted += p * (h + 1) * f0;
  }
  return weighted / sum;
}

struct ShiftCase {
  float pitch, formant;
};

constexpr ShiftCase kShifts[] = {{-12, 0}, {-7, 0}, {-5, 0}, {5, 0},  {7, 0},   {12, 0},
                                 {0, 0},   {-7, 4}, {-5, -5}, {7, -3}, {12, 5}, {0, 7}};

// The fundamental moves by 2^(pitch/12) and the spectral envelope by 2^(formant/12).
void ExpectShift(const std::vector<float>& source, double f0, double rate, bool flatSource) {
  const FormantPluginClass pluginClass;
  const long n = 16384, start = static_cast<long>(source.size()) - n - 1300;
  const double inCentroid =
      FormantCentroid(HarmonicAmplitudes(source, start, 4096, f0, rate), f0);
  for (const ShiftCase& c : kShifts) {
    SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " formant " << c.formant);
    auto plugin = MakeWithValues(pluginClass, static_cast<float>(rate), {c.pitch, c.formant, 100.0f}, 512);
    const auto out = Render(*plugin, source, 1, 1, 512);
    const double expected = f0 * std::pow(2.0, c.pitch / 12.0);
    const double hz = FundamentalHz(out, 1, start, n, rate);
    EXPECT_NEAR(hz, expected, 0.03 * expected);
    // The output repeats every whole number of frames: take the repetition near the
    // expected one that holds the most harmonic power.
    std::vector<double> amplitudes;
    double power = -1, outF0 = expected;
    const long lag = std::lround(rate / expected);
    for (long l = lag - 2; l <= lag + 2; ++l) {
      auto a = HarmonicAmplitudes(out, start, 4096, rate / l, rate);
      double p = 0;
      for (double v : a) {
        p += v * v;
      }
      if (p > power) {
        power = p, amplitudes = a, outF0 = rate / l;
      }
    }
    const double centroid = FormantCentroid(amplitudes, outF0);
    if (flatSource) {
      EXPECT_NEAR(centroid / inCentroid, 1.0, 0.15);
      continue;
    }
    EXPECT_NEAR(centroid / inCentroid, std::pow(2.0, c.formant / 12.0), 0.12);
    // Each harmonic stands where the (shifted) envelope puts it, relative to the strongest.
    const double shift = std::pow(2.0, c.formant / 12.0);
    const double top = *std::max_element(amplitudes.begin(), amplitudes.end());
    double peak = 0;
    for (size_t h = 0; h < amplitudes.size(); ++h) {
      peak = std::max(peak, VowelEnvelope((h + 1) * outF0 / shift));
    }
    for (size_t h = 0; h < amplitudes.size(); ++h) {
      const double want = VowelEnvelope((h + 1) * outF0 / shift) / peak;
      if (want > 0.3) {
        EXPECT_NEAR(20 * std::log10(amplitudes[h] / top), 20 * std::log10(want), 6.0) << "harmonic " << h + 1;
      }
    }
  }
}

TEST(FormantPitchShifter, PulseTrainFundamentalFollowsThePitchShift) {
  ExpectShift(PulseTrain(48000 * 2, 240, 1), 200.0, 48000.0, true);
}

// 220 Hz at 44.1 kHz: a period of 200.45 frames, so grains must follow the waveform rather
// than a whole number of frames.
TEST(FormantPitchShifter, VowelKeepsItsFormantsWhileThePitchMoves) {
  ExpectShift(Vowel(44100 * 2, 220.0, 44100.0), 220.0, 44100.0, false);
}

TEST(FormantPitchShifter, MixZeroGivesTheExactDryMonoSum) {
  const FormantPluginClass pluginClass;
  auto plugin = MakeWithValues(pluginClass, 44100.0f, {7.0f, -5.0f, 0.0f}, 512);
  const auto in = WhiteNoise(2 * 8192, 71);
  const auto out = Render(*plugin, in, 2, 2, 512);
  for (long i = 0; i < 8192; ++i) {
    const float dry = 0.5f * (in[2 * i] + in[2 * i + 1]);
    ASSERT_EQ(out[2 * i], dry) << i;
    ASSERT_EQ(out[2 * i + 1], dry) << i;
  }
}

TEST(FormantPitchShifter, NewInstanceFadesTheWetSignalInFromDry) {
  const FormantPluginClass pluginClass;
  auto wet = MakeWithValues(pluginClass, 44100.0f, {12.0f, 0.0f, 100.0f}, 512);
  const auto in = WhiteNoise(4096, 72);
  const auto out = Render(*wet, in, 1, 1, 512);
  // The first frame is all dry: the smoothed mix starts at 0.
  EXPECT_EQ(out[0], in[0]);
  // After about five time constants the output is (nearly) all wet and the same on both
  // channels of a stereo output.
  auto stereoOut = MakeWithValues(pluginClass, 44100.0f, {12.0f, 0.0f, 100.0f}, 512);
  const auto two = Render(*stereoOut, in, 1, 2, 512);
  bool differsFromDry = false;
  for (long i = 500; i < 4096; ++i) {
    ASSERT_EQ(two[2 * i], two[2 * i + 1]);
    ASSERT_EQ(two[2 * i], out[i]);
    differsFromDry = differsFromDry || std::fabs(out[i] - in[i]) > 0.01f;
  }
  EXPECT_TRUE(differsFromDry);
}

// The smoothed mix moves a hundredth of the way to its target each frame. Two instances fed
// the same input shift it alike; long at Mix 100, both give the wet signal alone. Then one
// is set to Mix 0 and fades back to the dry sum: frame k after the change holds 0.99^k
// of the wet signal (the other instance's output) and the rest of the dry one.
TEST(FormantPitchShifter, AMixChangeGlidesAHundredthOfTheWayEachFrame) {
  const FormantPluginClass pluginClass;
  auto changed = MakeWithValues(pluginClass, 44100.0f, {5.0f, -3.0f, 100.0f}, 512);
  auto wet = MakeWithValues(pluginClass, 44100.0f, {5.0f, -3.0f, 100.0f}, 512);
  const long frames = 8192, changeAt = 6144;
  const auto in = WhiteNoise(2 * frames, 74);
  const std::vector<float> first(in.begin(), in.begin() + 2 * changeAt);
  const std::vector<float> second(in.begin() + 2 * changeAt, in.end());
  auto out = Render(*changed, first, 2, 2, 512);
  changed->SetParamValue(2, 0.0f);
  const auto rest = Render(*changed, second, 2, 2, 512);
  out.insert(out.end(), rest.begin(), rest.end());
  const auto reference = Render(*wet, in, 2, 2, 512);
  double m = 1.0;
  bool sawTheGlide = false;
  for (long i = changeAt; i < frames; ++i) {
    const double dry = 0.5 * (static_cast<double>(in[2 * i]) + in[2 * i + 1]);
    const double expected = m * reference[2 * i] + (1.0 - m) * dry;
    ASSERT_NEAR(out[2 * i], expected, 1e-5) << "frame " << i - changeAt << " after the change";
    sawTheGlide = sawTheGlide || std::fabs(reference[2 * i] - dry) > 0.1;
    m -= m * 0.01;
  }
  EXPECT_TRUE(sawTheGlide);
}

TEST(FormantPitchShifter, BlockSplitsContinueTheCrossfadeSeamlessly) {
  const FormantPluginClass pluginClass;
  const auto in = WhiteNoise(2 * 12000, 73);
  ExpectBlockSizeIndependent(
      [&] { return MakeWithValues(pluginClass, 48000.0f, {-7.0f, 3.0f, 80.0f}, 12000); }, in, 2);
}

TEST(FormantPitchShifter, GrainLengthsStayInsideTheirLimitsAtTheExtremes) {
  const FormantPluginClass pluginClass;
  for (float pitch : {-24.0f, 24.0f}) {
    auto plugin = MakeWithValues(pluginClass, 48000.0f, {pitch, -24.0f, 100.0f}, 512);
    Render(*plugin, PulseTrain(48000, 240, 1), 1, 1, 512);
    const auto& shifter = static_cast<FormantPlugin&>(*plugin).Shifter();
    for (int g = 0; g < 2; ++g) {
      EXPECT_GE(shifter.fGrainLength[g], 50) << pitch;
      EXPECT_LE(shifter.fGrainLength[g], 2000) << pitch;
    }
  }
}

}  // namespace
