// Bass Maximizer: the chain of crossover, curve, window normaliser, delay and low cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "DSP/DSPM/DSPMBassMax.h"
#include "Effects/BassMax.h"
#include "Effects/EffectTestSupport.h"

namespace {

// Rebuilds the bass effect in plain arithmetic and holds the plugin's output against it, then
// checks properties that need no model: latency, the curve switch, mix at 0, mono output, block
// size and use without a FormatChange. One Settings value feeds both sides: Instance pushes it
// into a plugin, and the ReferenceBassMax constructor turns it into coefficients. Run then glides
// the coefficients, splits, shapes, overlaps two normalised buffers, mixes in the delayed high
// band and cuts the lows, in that order. Filter, buffer and envelope state carries over between
// frames, so a comparison needs a fresh model and a fresh plugin.
struct Settings {
  double compression, harmonics, crossover, lowCut, resonance, mix, odd;
};

// The effect as written down, in double precision, stereo in and out, for an instance
// whose settings were in place at its FormatChange (crossover and low cut start
// designed; mix and harmonic gain glide in from 0).
class ReferenceBassMax {
 public:
  // The threshold fT is the compression in dB below full scale: 3 dB gives about 0.708, which
  // later limits the normaliser's gain to about 1.41.
  ReferenceBassMax(const Settings& s, double rate)
      : fRate(rate), fT(std::pow(10.0, -s.compression * 0.05)) {
    fTarget[0] = s.mix / 100.0 + 1e-12;
    // Harmonics of 0, 100 and 200 give gains of 0.2, 1.0 and 1.8, so the shaper is driven even at
    // 0.
    fTarget[1] = s.harmonics / 100.0 * 0.8 + 0.2;
    // Designed in single precision like the block that runs it.
    const float q = std::tan(static_cast<float>(s.crossover) *
                             (static_cast<float>(M_PI) / static_cast<float>(rate)));
    // c1 sets a first-order allpass, c2 and c3 a second-order one. At 50 Hz and 48 kHz, q is about
    // 0.00327 and c1 about -0.9935.
    fTarget[2] = (q - 1.0f) / (q + 1.0f);
    fTarget[3] = (2.0f * q * q - 2.0f) / (2.0f * q * q + 2.0f);
    fTarget[4] = (q * q - q + 1.0f) / (q * q + q + 1.0f);
    const double w = std::min(s.lowCut, rate / 2.0) * 2.0 * M_PI / rate;
    // A larger resonance makes alpha smaller, which narrows and raises the peak at the cutoff.
    const double alpha = std::sinh(1.0 / (2.0 * s.resonance)) * std::sin(w);
    const double cw = std::cos(w);
    // b1 is minus twice b0 and b2 equals b0, so the three sum to zero and the filter blocks DC.
    fTarget[5] = fTarget[7] = (1.0 + cw) / 2.0 / (1.0 + alpha);
    fTarget[6] = -(1.0 + cw) / (1.0 + alpha);
    fTarget[8] = -2.0 * cw / (1.0 + alpha);
    fTarget[9] = (1.0 - alpha) / (1.0 + alpha);
    std::copy(fTarget + 2, fTarget + 10, fCurrent + 2);
    for (int i = 0; i < 2048; ++i) {
      fCurve[i] = s.odd >= 50.0 ? DSPMBassMax::SecondCurveAt(i) : DSPMBassMax::FirstCurveAt(i);
    }
    for (int i = 0; i < 512; ++i) {
      // Two of these windows half a block apart add up to 1, since sin² + cos² = 1; at index 128
      // both are 0.5.
      fWindow[i] = std::pow(std::sin(M_PI * i / 512.0), 2.0);
    }
    // The share of the envelope kept per 512-frame block: about 0.91 at 48 kHz, falling to
    // exp(-2.2), about 0.11, over a quarter of a second.
    fKeep = std::exp(-2.2 * 512.0 / (0.25 * rate));
  }

  std::vector<float> Run(const std::vector<float>& stereo) {
    std::vector<float> out(stereo.size());
    for (size_t i = 0; i < stereo.size() / 2; ++i) {
      Glide();
      double low[2], high[2], shaped[2];
      for (int ch = 0; ch < 2; ++ch) {
        Split(ch, stereo[2 * i + ch], low[ch], high[ch]);
        shaped[ch] = Shape(low[ch] * fCurrent[1]);
      }
      for (int ch = 0; ch < 2; ++ch) {
        // Each slot is read before it is overwritten, so it yields what was stored 512 frames
        // earlier, already scaled by Advance. That matches the delay of the high band.
        const double harmonic = fA[2 * fJA + ch] + fB[2 * fJB + ch];
        fA[2 * fJA + ch] = shaped[ch] * fWindow[fJA];
        fB[2 * fJB + ch] = shaped[ch] * fWindow[fJB];
        // Both channels share one peak, so they get the same gain and keep their balance. It is
        // taken before the window.
        fPeakA = std::max(fPeakA, std::fabs(shaped[ch]));
        fPeakB = std::max(fPeakB, std::fabs(shaped[ch]));
        const double delayed = fDelay[ch][fDelayAt];
        fDelay[ch][fDelayAt] = high[ch];
        out[2 * i + ch] = static_cast<float>(LowCut(ch, harmonic * fWet + delayed * fDry));
      }
      fDelayAt = (fDelayAt + 1) % 512;
      // Called once both channels of the frame are stored, because a wrap scales the whole buffer.
      Advance(fJA, fA, fPeakA, fEnvA);
      Advance(fJB, fB, fPeakB, fEnvB);
    }
    return out;
  }

 private:
  void Glide() {
    // Updates on the first frame and then every 45th: the counter is set to 44 and 44 calls return
    // early.
    if (fCounter-- >= 1) {
      return;
    }
    for (int i = 0; i < 10; ++i) {
      // Moves 1/32 of the way to the target; after 22 updates, about 1000 frames, half the
      // distance is left.
      fCurrent[i] = 0.03125 * fTarget[i] + 0.96875 * fCurrent[i];
    }
    // At mix 0.5 both parts are at full level. At 0.7 wet stays 1 and dry falls to 0.6; at 0.3 it
    // is the reverse.
    fWet = std::min(2.0 * fCurrent[0], 1.0);
    fDry = std::min(2.0 - 2.0 * fCurrent[0], 1.0);
    fCounter = 44;
  }

  // The crossover is the library's single-precision block, so its coefficients and
  // states are floats here too: with poles near z = 1 its recursion magnifies rounding
  // far beyond the tolerance, and the normaliser raises the low band to full scale.
  void Split(int ch, double input, double& low, double& high) {
    // At 0 Hz the two allpasses agree, giving low = -input and high = 0; at half the sample rate
    // they oppose, giving low = 0 and high = input.
    const float x = static_cast<float>(-0.5 * input);
    const float c1 = static_cast<float>(fCurrent[2]), c2 = static_cast<float>(fCurrent[3]),
                c3 = static_cast<float>(fCurrent[4]);
    const float a = x - c1 * fS1[ch];
    const float y1 = c1 * a + fS1[ch];
    fS1[ch] = a;
    const float b = x - c3 * fSB[ch];
    const float y2 = c3 * b + fSB[ch];
    const float e = b - c2 * fSA[ch];
    fSB[ch] = c2 * e + fSA[ch];
    fSA[ch] = e;
    low = static_cast<float>(y1 + y2);
    high = static_cast<float>(y1 - y2);
  }

  double Shape(double x) const {
    // Maps -1..1 onto the table, with 0 landing halfway between entries 1023 and 1024. The upper
    // clamp of 2046 keeps the read at i + 1 within the 2048 filled entries.
    const double p = std::clamp(1023.5 * x + 1023.5, 0.0, 2046.0);
    const int i = static_cast<int>(p);
    return fCurve[i] + (p - i) * (fCurve[i + 1] - fCurve[i]);
  }

  void Advance(int& j, double* buffer, double& peak, double& envelope) {
    if (++j < 512) {
      return;
    }
    j = 0;
    // A louder block raises the envelope at once; a quieter one lets it fall gradually.
    envelope = peak > envelope ? peak : (1.0 - fKeep) * peak + fKeep * envelope;
    // With fT at 0.708, an envelope of 0.9 gets gain 1.11 and peaks at 1, while one of 0.5 gets
    // only 1.41, so quiet passages are not raised without limit.
    const double gain = envelope <= fT ? 1.0 / fT : 1.0 / envelope;
    for (int i = 0; i < 1024; ++i) {
      buffer[i] *= gain;
    }
    peak = 0.0;
  }

  double LowCut(int ch, double m) {
    const double* c = fCurrent + 5;
    const double y = c[0] * m + c[1] * fM1[ch] + c[2] * fM2[ch] - c[3] * fY1[ch] - c[4] * fY2[ch];
    // The older state must take the newer one's value before that is overwritten.
    fM2[ch] = fM1[ch];
    fM1[ch] = m;
    fY2[ch] = fY1[ch];
    fY1[ch] = y;
    return y;
  }

  double fRate, fT, fKeep;
  // mix, harmonic gain, c1, c2, c3, b0, b1, b2, a1, a2
  double fTarget[10] = {}, fCurrent[10] = {};
  double fWet = 0.0, fDry = 1.0;
  int fCounter = 0;
  double fCurve[2049] = {};
  double fWindow[512];
  double fA[1024] = {}, fB[1024] = {};
  // Starting B at 256 puts the two buffers half a block apart, which the window's sum to 1 depends
  // on.
  int fJA = 0, fJB = 256;
  double fPeakA = 0, fPeakB = 0, fEnvA = 0, fEnvB = 0;
  double fDelay[2][512] = {};
  int fDelayAt = 0;
  float fS1[2] = {}, fSA[2] = {}, fSB[2] = {};
  double fM1[2] = {}, fM2[2] = {}, fY1[2] = {}, fY2[2] = {};
};

class BassMaxTest : public testing::Test {
 protected:
  // Settings in place before FormatChange, as the reference model assumes.
  std::unique_ptr<VQUEXPlugin> Instance(const Settings& s, float rate = 48000.0f) {
    std::unique_ptr<VQUEXPlugin> plugin(fClass.CreatePlugin());
    // The order must follow the plugin's parameter indexes, since the loop stores values[i] into
    // parameter i.
    const double values[] = {s.compression, s.harmonics, s.crossover, s.lowCut,
                             s.resonance,   s.mix,       s.odd};
    for (long i = 0; i < kBassMax_Params; ++i) {
      plugin->SetParamValue(i, static_cast<float>(values[i]));
    }
    plugin->fSampleRate = rate;
    plugin->fMaxFramesPerCall = 4096;
    plugin->FormatChange();
    return plugin;
  }

  BassMaxPluginClass fClass;
};

TEST_F(BassMaxTest, MatchesTheReferenceModelOnNoise) {
  // Between them the cases use both curves, including the switch point 50 itself, and mixes on
  // either side of 50.
  const Settings cases[] = {{1.0, 100.0, 50.0, 40.0, 4.0, 70.0, 70.0},
                            {3.0, 120.0, 80.0, 5.0, 4.0, 70.0, 10.0},
                            {10.0, 200.0, 400.0, 200.0, 1.0, 30.0, 50.0}};
  const auto noise = EffectTest::WhiteNoise(4096 * 2, 91, 0.8f);
  for (const Settings& s : cases) {
    auto plugin = Instance(s);
    const auto out = EffectTest::Render(*plugin, noise, 2, 2, 512);
    const auto expected = ReferenceBassMax(s, 48000.0).Run(noise);
    for (size_t i = 0; i < out.size(); ++i) {
      ASSERT_NEAR(out[i], expected[i], 1e-5) << s.crossover << " Hz at " << i;
    }
  }
}

TEST_F(BassMaxTest, OutputLagsTheInputBy512Frames) {
  auto plugin = Instance({1.0, 100.0, 100.0, 5.0, 2.0, 50.0, 0.0});
  std::vector<float> click(2 * 2048, 0.0f);
  click[0] = click[1] = 1.0f;
  // Blocks of 100 do not divide 512, so the lag cannot come from the host's block boundaries.
  const auto out = EffectTest::Render(*plugin, click, 2, 2, 100);
  for (size_t i = 0; i < 2 * 512; ++i) {
    ASSERT_EQ(out[i], 0.0f) << i;
  }
  EXPECT_NE(out[2 * 512], 0.0f);
}

TEST_F(BassMaxTest, OddHarmonicsSwitchesCurvesAtFifty) {
  const auto noise = EffectTest::WhiteNoise(2 * 4096, 92, 0.8f);
  auto render = [&](double odd) {
    auto plugin = Instance({0.0, 150.0, 200.0, 5.0, 2.0, 100.0, odd});
    return EffectTest::Render(*plugin, noise, 2, 2, 512);
  };
  const auto asymmetric = render(0.0);
  const auto odd = render(100.0);
  EXPECT_EQ(render(49.9), asymmetric);
  EXPECT_EQ(render(50.0), odd);
  // Without this the two equalities above would also hold if both curves were the same.
  EXPECT_NE(asymmetric, odd);
}

TEST_F(BassMaxTest, WithoutMixOnlyTheDelayedHighBandPasses) {
  // The low band is dropped, not passed dry: the harmonics setting no longer matters.
  const auto noise = EffectTest::WhiteNoise(2 * 8192, 93, 0.8f);
  // The two instances differ in both harmonic gain and curve, so a leak of the low band would
  // show.
  auto a = Instance({0.0, 0.0, 200.0, 5.0, 2.0, 0.0, 0.0});
  auto b = Instance({0.0, 200.0, 200.0, 5.0, 2.0, 0.0, 100.0});
  const auto outA = EffectTest::Render(*a, noise, 2, 2, 512);
  const auto outB = EffectTest::Render(*b, noise, 2, 2, 512);
  for (size_t i = 0; i < outA.size(); ++i) {
    ASSERT_NEAR(outA[i], outB[i], 1e-6f) << i;
  }
}

TEST_F(BassMaxTest, MonoOutputAveragesTheTwoResults) {
  const Settings s{3.0, 100.0, 80.0, 5.0, 4.0, 70.0, 70.0};
  auto stereo = Instance(s);
  auto mono = Instance(s);
  const auto noise = EffectTest::WhiteNoise(2 * 4096, 94, 0.8f);
  const auto both = EffectTest::Render(*stereo, noise, 2, 2, 512);
  // A second instance is needed because the first has already advanced its state.
  const auto m = EffectTest::Render(*mono, noise, 2, 1, 512);
  for (size_t i = 0; i < m.size(); ++i) {
    ASSERT_FLOAT_EQ(m[i], 0.5f * both[2 * i] + 0.5f * both[2 * i + 1]);
  }
}

TEST_F(BassMaxTest, OutputDoesNotDependOnTheBlockSize) {
  const auto noise = EffectTest::WhiteNoise(2 * 4096, 95, 0.8f);
  const auto make = [&](long maxFrames) {
    return EffectTest::MakeInstance(fClass, 44100.0f, maxFrames, 4);
  };
  EXPECT_EQ(EffectTest::FirstBlockSizeThatDiffersFor(make, noise, 2, 2), 0);
}

TEST_F(BassMaxTest, UsableBeforeItsFirstFormatChange) {
  // Skips Instance on purpose: no rate, block limit or settings are put in before rendering.
  std::unique_ptr<VQUEXPlugin> plugin(fClass.CreatePlugin());
  const auto noise = EffectTest::WhiteNoise(2 * 2048, 96, 0.8f);
  EXPECT_TRUE(EffectTest::AllFinite(EffectTest::Render(*plugin, noise, 2, 2, 512)));
}

}  // namespace
