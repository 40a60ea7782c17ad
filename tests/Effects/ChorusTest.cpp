// Chorus: the swept taps, the fixed feedback taps, the contour and the glides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Effects/Chorus.h"
#include "Effects/EffectTestSupport.h"

namespace {

// Compares the chorus effect with a double-precision model of the same signal path, and checks
// properties that need no model. In the model two quadrature oscillator outputs sweep one delay
// tap per side; the swept taps and two fixed taps feed back into the line and pass through the
// contour filter before the mix. Settings are only targets that the running values glide towards,
// so the outcome depends on how many frames have run. Model and effect must be given the same call
// length, because the oscillator is rescaled at the end of each call.
struct ChorusSettings {
  double frequency, depth, delay, contour, mix;
};

// The chorus as written down, in double precision, stereo in and out.
class ReferenceChorus {
 public:
  ReferenceChorus(const ChorusSettings& s, double rate) {
    // Oscillator angle per frame: 400 Hz at 48 kHz gives about 0.052 radians.
    const double step = s.frequency * 2.0 * M_PI / rate;
    fCos = std::cos(step);
    fSin = std::sin(step);
    // Half the depth, because the sweep adds fHalfDepth * (1 + x) with x between -1 and 1. A depth
    // of 10 ms at 48 kHz is 480 frames, so the target is 240 and the offset runs from 0 to 480.
    fHalfDepthTarget = std::min(s.depth * rate / 1000.0, 9600.0) * 0.5;
    // A delay of 0 ms still becomes one frame, and 50 ms at 48 kHz becomes 2400.
    fDelayTarget = std::max(std::min(s.delay * rate / 1000.0, 9600.0), 1.0);
    fMixTarget = s.mix / 100.0;
    // The upper bound keeps the tangent in DesignContour away from its pole at 0.5; the lower one
    // keeps s above zero, which the last coefficient divides by.
    DesignContour(std::clamp(s.contour / rate, 0.0001, 0.4999));
  }

  std::vector<float> Run(const std::vector<float>& stereo, long call) {
    std::vector<float> out(stereo.size());
    const size_t frames = stereo.size() / 2;
    for (size_t i = 0; i < frames; ++i) {
      Frame(stereo[2 * i], stereo[2 * i + 1], out[2 * i], out[2 * i + 1]);
      // Rounding makes the rotated pair drift off the unit circle, so it is scaled back after each
      // full call and after the last, possibly shorter, one.
      if ((i + 1) % call == 0 || i + 1 == frames) {
        const double length = std::hypot(fX, fY);
        fX /= length;
        fY /= length;
      }
    }
    return out;
  }

 private:
  // Maps a damped complex pole a + ib to the z-plane as (1 + p) / (1 - p); c and s are the real
  // and imaginary parts of the result. The factor k scales the low-pass so that a constant input
  // comes out at gain 1.
  void DesignContour(double f) {
    const double w = static_cast<float>(2.0 * std::tan(M_PI * f));
    const double d = 0.5;
    const double a = -d * w / 2.0, b = (1.0 - d * d) * w / 2.0;
    const double det = (1.0 - a) * (1.0 - a) + b * b;
    const double c = (1.0 - a * a - b * b) / det, s = 2.0 * b / det;
    const double k = ((1.0 - c) * (1.0 - c) + s * s) / 4.0;
    const double d1 = 2.0 * (c + 1.0);
    fTarget[0] = s;
    fTarget[1] = c;
    fTarget[2] = k;
    fTarget[3] = k * d1;
    fTarget[4] = k * -(d1 * c - (c * c + s * s - 1.0)) / s;
  }

  double Line(long framesBack, int ch) const {
    // Masking wraps the index because kFrames is a power of two: with fWrite at 0, one frame back
    // is -1, which becomes 32767. The longest read, 9600 + 9600 frames plus one for interpolation,
    // stays within one turn.
    const long at = (fWrite - framesBack) & (kFrames - 1);
    return fLine[2 * at + ch];
  }

  double Tap(double position, int ch) const {
    // Truncation serves as floor since positions are never negative. Position 240.5 takes half of
    // frame 240 and half of frame 241.
    const long i = static_cast<long>(position);
    const double f = position - i;
    return (1.0 - f) * Line(i, ch) + f * Line(i + 1, ch);
  }

  double Contour(int ch, double u) {
    const double y = fCurrent[2] * u + fCurrent[3] * fX1[ch] + fCurrent[4] * fX2[ch];
    // The old first state is kept because the second state's update needs it after fX1 has been
    // overwritten.
    const double x1 = fX1[ch];
    fX1[ch] = fCurrent[1] * x1 + fCurrent[0] * fX2[ch] + u;
    fX2[ch] = fCurrent[1] * fX2[ch] - fCurrent[0] * x1;
    return y;
  }

  void Frame(double l, double r, float& outL, float& outR) {
    const double wetL = Tap(fDelay + fHalfDepth * (1.0 + fX), 0);
    const double wetR = Tap(fDelay + fHalfDepth * (1.0 + fY), 1);
    const double fixedL = 0.25 * Line(1020, 0), fixedR = 0.25 * Line(970, 1);
    // Advanced only after all four taps are read, so 0 frames back still meant the previous frame
    // there. The fixed left tap at 1020 is therefore 1021 frames behind the current input.
    ++fWrite;
    fLine[2 * (fWrite & (kFrames - 1))] = static_cast<float>(l + fixedL + 0.25 * wetL);
    fLine[2 * (fWrite & (kFrames - 1)) + 1] = static_cast<float>(r + fixedR + 0.25 * wetR);
    const double filteredL = Contour(0, static_cast<float>(wetL + fixedL));
    const double filteredR = Contour(1, static_cast<float>(wetR + fixedR));
    outL = static_cast<float>(l * (1.0 - fMix) + fMix * filteredL);
    outR = static_cast<float>(r * (1.0 - fMix) + fMix * filteredR);
    for (int i = 0; i < 5; ++i) {
      // Each frame covers a ten-thousandth of the remaining distance. After 4096 frames, the
      // length of the noise tests, a value has gone about 34% of the way: a mix target of 0.5
      // stands near 0.17.
      fCurrent[i] += 0.0001 * (fTarget[i] - fCurrent[i]);
    }
    // Both old values are needed for the rotation, so they are copied before either is replaced.
    const double x = fX, y = fY;
    fY = x * fSin + y * fCos;
    fX = x * fCos - y * fSin;
    fHalfDepth += 0.0001 * (fHalfDepthTarget - fHalfDepth);
    fDelay += 0.0001 * (fDelayTarget - fDelay);
    fMix += 0.0001 * (fMixTarget - fMix);
  }

  static constexpr long kFrames = 32768;
  std::vector<float> fLine = std::vector<float>(2 * kFrames, 0.0f);
  long fWrite = 0;
  // Starting at (1, 0) puts the left tap at the far end of its sweep and the right one at the
  // middle.
  double fCos, fSin, fX = 1.0, fY = 0.0;
  double fHalfDepth = 1.0, fDelay = 1.0, fMix = 0.0;
  double fHalfDepthTarget, fDelayTarget, fMixTarget;
  double fTarget[5] = {}, fCurrent[5] = {};
  double fX1[2] = {}, fX2[2] = {};
};

class ChorusTest : public testing::Test {
 protected:
  std::unique_ptr<VQUEXPlugin> Instance(const ChorusSettings& s, float rate = 48000.0f) {
    auto plugin = EffectTest::MakeInstance(fClass, rate, 4096, -1);
    const double values[] = {s.frequency, s.depth, s.delay, s.contour, s.mix};
    // The values must stand in parameter index order, with one entry for each index below
    // kChorus_Params.
    for (long i = 0; i < kChorus_Params; ++i) {
      plugin->SetParamValue(i, static_cast<float>(values[i]));
    }
    return plugin;
  }

  ChorusPluginClass fClass;
};

TEST_F(ChorusTest, MatchesTheReferenceModelOnNoise) {
  // The third case has a delay of 0, which is held at one frame; the fourth has frequency and
  // depth 0, so its oscillator stands still.
  const ChorusSettings cases[] = {{2.0, 10.0, 50.0, 5000.0, 50.0},
                            {400.0, 1.24, 4.0, 8000.0, 100.0},
                            {20.0, 0.6, 0.0, 20.0, 100.0},
                            {0.0, 0.0, 10.0, 12000.0, 100.0}};
  const auto noise = EffectTest::WhiteNoise(4096 * 2, 77);
  for (const ChorusSettings& s : cases) {
    auto plugin = Instance(s);
    const auto out = EffectTest::Render(*plugin, noise, 2, 2, 512);
    const auto expected = ReferenceChorus(s, 48000.0).Run(noise, 512);
    for (size_t i = 0; i < out.size(); ++i) {
      ASSERT_NEAR(out[i], expected[i], 1e-5) << s.frequency << " Hz at " << i;
    }
  }
}

TEST_F(ChorusTest, WithoutMixTheInputPassesUndelayed) {
  // A new instance starts at mix 0 and stays there.
  auto plugin = Instance({3.0, 20.0, 30.0, 5000.0, 0.0});
  const auto noise = EffectTest::WhiteNoise(2 * 4096, 6);
  EXPECT_EQ(EffectTest::Render(*plugin, noise, 2, 2, 512), noise);
  auto mono = Instance({3.0, 20.0, 30.0, 5000.0, 0.0});
  const auto out = EffectTest::Render(*mono, noise, 2, 1, 512);
  for (size_t i = 0; i < out.size(); ++i) {
    ASSERT_FLOAT_EQ(out[i], 0.5f * noise[2 * i] + 0.5f * noise[2 * i + 1]);
  }
}

TEST_F(ChorusTest, MonoOutputHalvesOnlyTheDryPart) {
  const ChorusSettings s{1.0, 0.75, 50.0, 7000.0, 75.0};
  auto stereo = Instance(s);
  auto mono = Instance(s);
  auto dryOnly = Instance({1.0, 0.75, 50.0, 7000.0, 0.0});
  const auto noise = EffectTest::WhiteNoise(2 * 4096, 13);
  const auto both = EffectTest::Render(*stereo, noise, 2, 2, 512);
  const auto m = EffectTest::Render(*mono, noise, 2, 1, 512);
  const auto dry = EffectTest::Render(*dryOnly, noise, 2, 2, 512);
  // The wet part of each side is its output less its dry part; a mono output receives
  // half of each dry part and all of each wet part.
  double mix = 0.0;
  // Repeats the effect's mix glide: frame 0 is rendered at mix 0, and the value moves only after
  // each frame has been used.
  for (size_t i = 0; i < m.size(); ++i, mix += 0.0001 * (0.75 - mix)) {
    const double wetL = both[2 * i] - noise[2 * i] * (1.0 - mix);
    const double wetR = both[2 * i + 1] - noise[2 * i + 1] * (1.0 - mix);
    const double expected = 0.5 * (noise[2 * i] + noise[2 * i + 1]) * (1.0 - mix) + wetL + wetR;
    ASSERT_NEAR(m[i], expected, 1e-5) << i;
  }
  EXPECT_EQ(dry, noise);
}

TEST_F(ChorusTest, DelayAndDepthAreHeldToTheLine) {
  // At 192 kHz 100 ms is 19200 frames, held at 9600; the longest tap stays inside the
  // line and the same output comes from the largest values the table allows.
  const auto noise = EffectTest::WhiteNoise(2 * 4096, 14);
  auto held = Instance({1.0, 1e6, 1e6, 5000.0, 100.0}, 192000.0f);
  auto table = Instance({1.0, 100.0, 100.0, 5000.0, 100.0}, 192000.0f);
  const auto out = EffectTest::Render(*held, noise, 2, 2, 512);
  EXPECT_EQ(out, EffectTest::Render(*table, noise, 2, 2, 512));
  EXPECT_TRUE(EffectTest::AllFinite(out));
}

TEST_F(ChorusTest, OscillatorKeepsUnitAmplitudeOverManyCalls) {
  auto plugin = Instance({1999.0, 1.0, 10.0, 20000.0, 50.0});
  std::vector<float> in(2 * 7, 0.1f), out(2 * 7, 0.0f);
  plugin->fInBufferPtr[0] = in.data();
  plugin->fOutBufferPtr[0] = out.data();
  plugin->fNbInChannels[0] = plugin->fNbOutChannels[0] = 2;
  for (int call = 0; call < 100000; ++call) {
    // Call lengths cycle through 1 to 7 frames, which is why the buffers hold 7 stereo frames. The
    // loop makes about 400,000 rotation steps in all.
    plugin->ProcessFramesAdd(1 + call % 7);
  }
  EXPECT_NEAR(static_cast<ChorusPlugin&>(*plugin).OscillatorAmplitude(), 1.0, 1e-12);
  EXPECT_TRUE(EffectTest::AllFinite(out));
}

}  // namespace
