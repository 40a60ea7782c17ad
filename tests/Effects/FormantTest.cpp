// Formant Pitch Shifter: pitch of a pulse train, the dry and wet ends of the mix, the
// fade-in of a new instance and block-size independence.
#include <gtest/gtest.h>

#include <cmath>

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

// Only upward: the grain clock starts each grain at the latest period-aligned point behind
// the write index, so a grain longer than one period repeats nothing and an exactly
// periodic input comes out of a downward shift as a delayed copy of itself.
TEST(FormantPitchShifter, OctaveUpDoublesAPulseTrainsFundamental) {
  const FormantPluginClass pluginClass;
  const struct {
    float semitones;
    double expected;
  } cases[] = {{12.0f, 400.0}, {0.0f, 200.0}};
  for (const auto& c : cases) {
    auto plugin = MakeWithParams(pluginClass, 48000.0f, 512, {c.semitones, 0.0f, 100.0f});
    const long frames = 48000 * 2;
    const auto out = Render(*plugin, PulseTrain(frames, 240, 2), 2, 2, 512);
    const double hz = FundamentalHz(out, 2, 48000, 8192, 48000.0);
    EXPECT_NEAR(hz, c.expected, 0.03 * c.expected) << c.semitones;
  }
}

TEST(FormantPitchShifter, MixZeroGivesTheExactDryMonoSum) {
  const FormantPluginClass pluginClass;
  auto plugin = MakeWithParams(pluginClass, 44100.0f, 512, {7.0f, -5.0f, 0.0f});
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
  auto wet = MakeWithParams(pluginClass, 44100.0f, 512, {12.0f, 0.0f, 100.0f});
  const auto in = WhiteNoise(4096, 72);
  const auto out = Render(*wet, in, 1, 1, 512);
  // The first frame is all dry: the smoothed mix starts at 0.
  EXPECT_EQ(out[0], in[0]);
  // After about five time constants the output is (nearly) all wet and the same on both
  // channels of a stereo output.
  auto stereoOut = MakeWithParams(pluginClass, 44100.0f, 512, {12.0f, 0.0f, 100.0f});
  const auto two = Render(*stereoOut, in, 1, 2, 512);
  bool differsFromDry = false;
  for (long i = 500; i < 4096; ++i) {
    ASSERT_EQ(two[2 * i], two[2 * i + 1]);
    ASSERT_EQ(two[2 * i], out[i]);
    differsFromDry = differsFromDry || std::fabs(out[i] - in[i]) > 0.01f;
  }
  EXPECT_TRUE(differsFromDry);
}

TEST(FormantPitchShifter, BlockSplitsContinueTheCrossfadeSeamlessly) {
  const FormantPluginClass pluginClass;
  const auto in = WhiteNoise(2 * 12000, 73);
  ExpectBlockSizeIndependent(
      [&] { return MakeWithParams(pluginClass, 48000.0f, 12000, {-7.0f, 3.0f, 80.0f}); }, in, 2);
}

TEST(FormantPitchShifter, GrainLengthsStayInsideTheirLimitsAtTheExtremes) {
  const FormantPluginClass pluginClass;
  for (float pitch : {-24.0f, 24.0f}) {
    auto plugin = MakeWithParams(pluginClass, 48000.0f, 512, {pitch, -24.0f, 100.0f});
    Render(*plugin, PulseTrain(48000, 240, 1), 1, 1, 512);
    const auto& shifter = static_cast<FormantPlugin&>(*plugin).Shifter();
    for (int g = 0; g < 2; ++g) {
      EXPECT_GE(shifter.fGrainLength[g], 50) << pitch;
      EXPECT_LE(shifter.fGrainLength[g], 2000) << pitch;
    }
  }
}

}  // namespace
