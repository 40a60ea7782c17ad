// Inharmoniques: a model of the overlap-add comb in double precision, the parameter mapping
// onto the core and the channel layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "Effects/EffectTestSupport.h"
#include "Effects/Morvel.h"

namespace {

// Samples in one transform frame. Frames start kMorvelHop apart, so each sample falls in two
// frames, and the complementary Hann sum of the two windows depends on that half overlap.
constexpr int kMorvelN = 2048;
constexpr int kMorvelHop = kMorvelN / 2;

// Raw parameter values, in the order in which the brace lists below fill them: decibels, turns per
// second, a count, percent, decibels.
struct MorvelSettings {
  float drive;
  float sweep;
  float notches;
  float width;
  float level;
};

// Frames of 2048 points at half overlap, windowed, transformed (a plain DFT in double),
// each bin weighted by the comb, driven, clipped and levelled, transformed back and
// overlap-added. The comb's oscillator is kept in single precision as the core keeps it,
// renormalised at the start of every chunk the effect hands over: over the thousand
// rotations of one frame a double oscillator would drift from it by more than the
// tolerance.
class MorvelModel {
 public:
  // The frames start as zeros, so the first hop of output is silent.
  MorvelModel(double rate, int channels) : fRate(rate), fChannels(channels) {
    // The scale enters both windows and gives 1/N, which cancels the factor N gained by a forward
    // and an unscaled inverse DFT.
    const double scale = 1.0 / std::sqrt(static_cast<double>(kMorvelN));
    for (int k = 0; k < kMorvelN; ++k) {
      const double c = std::cos(2.0 * std::numbers::pi * k / kMorvelN);
      // The analysis window never falls below 0.03 x scale (at k = 0), so the division below is
      // defined. The product of the two windows is a Hann window over N, and two Hann windows half
      // a frame apart sum to 1. With gains of 1 and no clipping the input therefore comes back
      // unchanged, 2048 samples late.
      fAnalysis[k] = (0.505 - 0.475 * c) * scale;
      fSynthesis[k] = scale * (0.5 - 0.5 * c) / (0.505 - 0.475 * c);
    }
    for (int i = 0; i < kMorvelN; ++i) {
      fCos[i] = std::cos(2.0 * std::numbers::pi * i / kMorvelN);
      fSin[i] = std::sin(2.0 * std::numbers::pi * i / kMorvelN);
    }
    // Indexed by channel, then by one of two overlapping frames, then by sample.
    fFrames.assign(channels, std::vector<std::vector<double>>(2, std::vector<double>(kMorvelN, 0.0)));
  }

  // One chunk of m frames of channels-interleaved input into out (overwritten).
  void Chunk(const MorvelSettings& s, const float* in, double* out, int m) {
    // Must come before Comb, which uses the rotation set here.
    Normalise(s);
    const double drive = std::pow(10.0, 0.05 * s.drive);
    const double level = std::pow(10.0, 0.05 * s.level);
    // Width 0 gives exponent 1, width 50 about 6.3 and width 100 gives 40.
    const float exponent = std::pow(40.0f, s.width * 0.01f);
    for (int done = 0; done < m;) {
      // Stops at the frame's end, so that a transform can happen in the middle of a chunk.
      const int count = std::min(m - done, kMorvelN - fPosition);
      for (int k = 0; k < count; ++k) {
        // fPosition stays between the hop and N, so j runs through the second half of the current
        // frame while h, from 0 to 1023, runs through the first half of the other.
        const int j = fPosition + k, h = j - kMorvelHop;
        for (int c = 0; c < fChannels; ++c) {
          auto& cur = fFrames[c][fCurrent];
          auto& oth = fFrames[c][1 - fCurrent];
          const double x = in[(done + k) * fChannels + c];
          // The output has to be read before the next two lines overwrite the same slots with new
          // input. Until then they hold the results of earlier transforms.
          out[(done + k) * fChannels + c] = fSynthesis[j] * cur[j] + fSynthesis[h] * oth[h];
          cur[j] = fAnalysis[j] * x;
          oth[h] = fAnalysis[h] * x;
        }
      }
      done += count;
      fPosition += count;
      if (fPosition == kMorvelN) {
        // Computed once per frame and shared by the channels. A call per channel would advance the
        // oscillator again and give the channels different combs.
        const std::vector<double> gains = Comb(exponent);
        for (int c = 0; c < fChannels; ++c) {
          Transform(fFrames[c][fCurrent], gains, drive, level);
        }
        // The frame just transformed now gives out its first half and takes new input there, while
        // the other, already half full, takes its second half.
        fCurrent = 1 - fCurrent;
        fPosition = kMorvelHop;
      }
    }
  }

 private:
  // Scales the oscillator back to length 1 and sets the rotation per bin. It starts at (1, 0) and
  // is only rotated, so r stays away from zero.
  void Normalise(const MorvelSettings& s) {
    const float r = std::sqrt(fOscY * fOscY + fOscX * fOscX);
    fOscX *= 1.0f / r;
    fOscY *= 1.0f / r;
    // The notch count is cut to a whole number: 7.9 becomes 7, or 14/2048 of a turn per bin and 7
    // full turns over 1024 bins. Whole turns leave the starting phase alone, so only the sweep
    // moves the comb from frame to frame: 3.5 at 48 kHz shifts it by -0.075 turns per frame.
    const float theta = 2.0f * std::numbers::pi_v<float> *
                        (-s.sweep / static_cast<float>(fRate) +
                         2.0f * static_cast<float>(static_cast<int>(s.notches)) / kMorvelN);
    fRotCos = std::cos(theta);
    fRotSin = std::sin(theta);
  }

  std::vector<double> Comb(float exponent) {
    std::vector<double> g(kMorvelHop + 1);
    for (int k = 0; k < kMorvelHop; ++k) {
      const float base = 0.5f * fOscY + 0.5f;
      // Rounding can take fOscY slightly below -1, and a negative base with a fractional exponent
      // would give NaN. A larger exponent narrows the peaks: at fOscY = 0 the gain is 0.5 for
      // exponent 1 and about 1e-12 for 40.
      g[k] = base > 0.0f ? std::pow(static_cast<double>(base), static_cast<double>(exponent)) : 0.0;
      // Both new values come from the old pair, hence the temporaries.
      const float x = fOscY * fRotSin + fOscX * fRotCos;
      const float y = fOscY * fRotCos - fOscX * fRotSin;
      fOscX = x;
      fOscY = y;
    }
    // The top bin borrows its neighbour's gain, which keeps the oscillator at exactly 1024
    // rotations per frame.
    g[kMorvelHop] = g[kMorvelHop - 1];
    return g;
  }

  static double Clip(double v) { return std::clamp(v, -1.0, 1.0); }

  // Replaces the frame in place. The spectrum is finished before the first sample is overwritten.
  // Real and imaginary parts are clipped separately, after the drive and before the level, so the
  // level can still lift a part beyond 1.
  void Transform(std::vector<double>& frame, const std::vector<double>& g, double drive, double level) const {
    std::vector<double> re(kMorvelHop + 1), im(kMorvelHop + 1);
    for (int k = 0; k <= kMorvelHop; ++k) {
      double a = 0.0, b = 0.0;
      for (int t = 0; t < kMorvelN; ++t) {
        // The product is at most 1024 x 2047, which fits an int, and the remainder picks the angle
        // from the one-turn tables.
        const int i = (k * t) % kMorvelN;
        a += frame[t] * fCos[i];
        b -= frame[t] * fSin[i];
      }
      re[k] = Clip(a * g[k] * drive) * level;
      // For real input these two bins have no imaginary part; zero removes the rounding residue.
      im[k] = (k == 0 || k == kMorvelHop) ? 0.0 : Clip(b * g[k] * drive) * level;
    }
    for (int t = 0; t < kMorvelN; ++t) {
      // At the top bin the cosine is +1 for even t and -1 for odd t. The bins between stand for
      // themselves and their mirror images, hence the factor 2 below.
      double sum = re[0] + ((t % 2) ? -re[kMorvelHop] : re[kMorvelHop]);
      for (int k = 1; k < kMorvelHop; ++k) {
        const int i = (k * t) % kMorvelN;
        sum += 2.0 * (re[k] * fCos[i] - im[k] * fSin[i]);
      }
      frame[t] = sum;
    }
  }

  double fRate;
  int fChannels;
  double fAnalysis[kMorvelN], fSynthesis[kMorvelN], fCos[kMorvelN], fSin[kMorvelN];
  std::vector<std::vector<std::vector<double>>> fFrames;
  int fCurrent = 0;
  // Starts half way through, as if a silent first half had already been taken in.
  int fPosition = kMorvelHop;
  float fOscY = 1.0f, fOscX = 0.0f, fRotCos = 1.0f, fRotSin = 0.0f;
};

const MorvelPluginClass& MorvelClass() {
  static const MorvelPluginClass pluginClass;
  return pluginClass;
}

// Must run before the block it applies to is processed.
void ApplyMorvel(VQUEXPlugin& plugin, const MorvelSettings& s) {
  plugin.SetParamValue(MorvelPlugin::kDrive, s.drive);
  plugin.SetParamValue(MorvelPlugin::kSweepRate, s.sweep);
  plugin.SetParamValue(MorvelPlugin::kNbNotches, s.notches);
  plugin.SetParamValue(MorvelPlugin::kNotchWidth, s.width);
  plugin.SetParamValue(MorvelPlugin::kLevel, s.level);
}

// Input and output channel counts; the name becomes the suffix of the test's name.
struct MorvelLayout {
  const char* name;
  int ci;
  int co;
};

class MorvelMatchesModel : public testing::TestWithParam<MorvelLayout> {};

TEST_P(MorvelMatchesModel, OverNoiseWithDriveAndSweep) {
  const MorvelLayout& c = GetParam();
  const MorvelSettings settings[] = {
      {20, 3.5f, 7.9f, 30, -3}, {0, -4, 75, 90, 0}, {38, 0.1f, 126.92308f, 16.8f, -4.8f}, {-10, 20, 1, 0, 6},
  };
  const float rate = 48000;
  const long frames = 4096, block = 512;
  // Two independent channels run only for stereo in and out. The other layouts use one, fed with
  // the mean of a stereo input and copied to each output.
  const int core = c.ci == 2 && c.co == 2 ? 2 : 1;
  const auto input = EffectTest::WhiteNoise(frames * c.ci, 41, 0.5f);
  auto plugin = EffectTest::MakeInstance(MorvelClass(), rate, block);
  MorvelModel model(rate, core);
  std::vector<float> got(frames * c.co, 0.0f);
  std::vector<double> want(frames * c.co, 0.0);
  for (long start = 0, b = 0; start < frames; start += block, ++b) {
    const MorvelSettings& s = settings[b % std::size(settings)];
    ApplyMorvel(*plugin, s);
    EffectTest::Process(*plugin, &input[start * c.ci], c.ci, &got[start * c.co], c.co, block);
    std::vector<float> source(block * core);
    for (long k = 0; k < block; ++k) {
      for (int ch = 0; ch < core; ++ch) {
        const float* x = &input[(start + k) * c.ci];
        // Equal counts pass the sample through; the remaining case is stereo into one channel.
        source[k * core + ch] = c.ci == core ? x[ch] : (x[0] + x[1]) * 0.5f;
      }
    }
    std::vector<double> y(block * core);
    model.Chunk(s, source.data(), y.data(), static_cast<int>(block));
    for (long k = 0; k < block; ++k) {
      for (int ch = 0; ch < c.co; ++ch) {
        want[(start + k) * c.co + ch] = y[k * core + (core == 2 ? ch : 0)];
      }
    }
  }
  EffectTest::ExpectSamplesNear(got, want, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Layouts, MorvelMatchesModel,
                         testing::Values(MorvelLayout{"Stereo", 2, 2}, MorvelLayout{"MonoIn", 1, 2}, MorvelLayout{"MonoOut", 2, 1},
                                         MorvelLayout{"Mono", 1, 1}),
                         [](const testing::TestParamInfo<MorvelLayout>& info) { return info.param.name; });

// Follows preset values through the parameter cache into the core without rendering audio, so each
// change needs an explicit sync before the core is read.
TEST(Morvel, ParametersMapOntoTheCore) {
  auto plugin = EffectTest::MakeInstance(MorvelClass(), 48000, 512, 5);  // "Arcade Phaser"
  auto& morvel = static_cast<MorvelPlugin&>(*plugin);
  morvel.SyncSubModulesFromParamCache();
  const DSPMMorvel& core = *morvel.Core();
  EXPECT_EQ(core.fNbNotches.load(), 126);
  EXPECT_FLOAT_EQ(core.fSweepRate.load(), 3.263158f);
  EXPECT_FLOAT_EQ(core.fDrive.load(), 17.567568f);
  EXPECT_FLOAT_EQ(core.fLevel.load(), -6.576576f);
  // The preset's width is 3.603604 percent, giving an exponent of about 1.14.
  EXPECT_FLOAT_EQ(core.fNotchExponent.load(), std::pow(40.0f, 0.03603604f));
  EXPECT_EQ(core.FrameLength(), 2048);
  plugin->SetParamValue(MorvelPlugin::kNotchWidth, 0);
  morvel.SyncSubModulesFromParamCache();
  // An exact comparison is possible here because any base to the power 0 is exactly 1.
  EXPECT_EQ(core.fNotchExponent.load(), 1.0f);
  plugin->SetParamValue(MorvelPlugin::kNotchWidth, 100);
  morvel.SyncSubModulesFromParamCache();
  EXPECT_FLOAT_EQ(core.fNotchExponent.load(), 40.0f);
}

// Equal apart from rounding: the core renormalises its comb oscillator once per call, and
// the notch exponent (28 in this preset) magnifies the oscillator's last-bit differences.
TEST(Morvel, OneLongCallEqualsManyShortOnes) {
  const auto noise = EffectTest::WhiteNoise(2 * 8192, 9);
  auto whole = EffectTest::MakeInstance(MorvelClass(), 44100, 2048, 1);
  const auto reference = EffectTest::Render(*whole, noise, 2, 2, 2048);
  // Lengths such as 7, 100 and 333 do not divide the hop of 1024, so frames complete in the middle
  // of a call.
  for (long block : {1L, 7L, 100L, 333L, 512L}) {
    auto plugin = EffectTest::MakeInstance(MorvelClass(), 44100, 2048, 1);
    const auto out = EffectTest::Render(*plugin, noise, 2, 2, block);
    for (size_t i = 0; i < out.size(); ++i) {
      // The tolerance is absolute for samples up to 1 and relative above that.
      ASSERT_NEAR(out[i], reference[i], 1e-4 * std::max(1.0f, std::fabs(reference[i]))) << block << " at " << i;
    }
  }
}

TEST(Morvel, StereoIntoMonoIsTheMidSignalAndMonoIntoStereoFeedsBothSides) {
  const auto stereo = EffectTest::WhiteNoise(2 * 4096, 6);
  std::vector<float> mid(4096);
  for (size_t k = 0; k < mid.size(); ++k) {
    // The comparison below is exact, so this has to round as the plug-in's own downmix does.
    mid[k] = (stereo[2 * k] + stereo[2 * k + 1]) * 0.5f;
  }
  auto a = EffectTest::MakeInstance(MorvelClass(), 48000, 512, 2);
  auto b = EffectTest::MakeInstance(MorvelClass(), 48000, 512, 2);
  auto c = EffectTest::MakeInstance(MorvelClass(), 48000, 512, 2);
  const auto fromStereo = EffectTest::Render(*a, stereo, 2, 1, 512);
  const auto fromMid = EffectTest::Render(*b, mid, 1, 1, 512);
  EXPECT_EQ(fromStereo, fromMid);
  const auto both = EffectTest::Render(*c, mid, 1, 2, 512);
  for (size_t k = 0; k < fromMid.size(); ++k) {
    ASSERT_EQ(both[2 * k], fromMid[k]);
    ASSERT_EQ(both[2 * k + 1], fromMid[k]);
  }
}

TEST(Morvel, WithoutAFormatChangeNothingIsAdded) {
  // Comes straight from the class instead of through MakeInstance, and has to stay silent for a
  // non-silent input.
  std::unique_ptr<VQUEXPlugin> plugin(MorvelClass().CreatePlugin());
  const auto noise = EffectTest::WhiteNoise(2 * 1024, 1);
  for (float s : EffectTest::Render(*plugin, noise, 2, 2, 512)) {
    ASSERT_EQ(s, 0.0f);
  }
}

TEST(Morvel, ResetAndFormatChangeStartTheOverlapSilent) {
  const auto noise = EffectTest::WhiteNoise(2 * 4096, 2);
  auto fresh = EffectTest::MakeInstance(MorvelClass(), 48000, 512, 0);
  const auto reference = EffectTest::Render(*fresh, noise, 2, 2, 512);
  auto plugin = EffectTest::MakeInstance(MorvelClass(), 48000, 512, 0);
  EffectTest::Render(*plugin, noise, 2, 2, 512);
  plugin->FormatChange();
  // An exact match requires more than empty frames: the oscillator's phase and the position within
  // the frame must be back at their starting values too.
  EXPECT_EQ(EffectTest::Render(*plugin, noise, 2, 2, 512), reference);
  plugin->Reset();
  const std::vector<float> silence(2 * 4096, 0.0f);
  // With silence going in, any non-zero sample could only come from audio kept across the reset.
  for (float s : EffectTest::Render(*plugin, silence, 2, 2, 512)) {
    ASSERT_EQ(s, 0.0f);
  }
}

}  // namespace
