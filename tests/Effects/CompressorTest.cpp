// Compressor: look-ahead delay, block gains, crossfades and the channel rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>

#include "Effects/Compressor.h"
#include "Effects/EffectTestSupport.h"

namespace {

// Compares the compressor with a double-precision model and checks its lag, steady gain, silence,
// block splitting and channel layouts. The model cuts each call into blocks of up to 64 frames,
// measures a block's peak, moves an envelope towards it and derives one gain per block. That gain
// is applied, with a crossfade from the previous one, to audio delayed by 64 frames. Envelope,
// last peak, last gain and delay line carry over from block to block, and since blocks restart
// with each call, the call length affects the result.
struct CompressorSettings {
  double threshold, ratio, level, attack, release;
};

// The compressor as written down, in double precision, for stereo in and out, processing
// each call of `call` frames in blocks of 64.
std::vector<float> ReferenceCompressor(const std::vector<float>& stereo, const CompressorSettings& s,
                                       double rate, long call) {
  // Reciprocal of the threshold as an amplitude: -20 dB gives 10, so envelope * t is 1 exactly at
  // the threshold.
  const double t = std::pow(10.0, -s.threshold / 20.0);
  const double level = std::pow(10.0, s.level / 20.0);
  const double ratio = std::max(s.ratio, 1.0);
  double envelope = 0.0, previousPeak = 0.0, previousGain = 1.0;
  // Primed with 64 zeros; each block pushes its input before popping its output, which makes the
  // lag 64 frames whatever the block length.
  std::deque<double> lineL(64, 0.0), lineR(64, 0.0);
  const long frames = static_cast<long>(stereo.size() / 2);
  std::vector<float> out(stereo.size());
  for (long start = 0; start < frames; start += call) {
    const long n = std::min(call, frames - start);
    for (long first = start; first < start + n; first += 64) {
      const long len = std::min(64L, start + n - first);
      // Minus the block's length in milliseconds, -1.33 for 64 frames at 48 kHz. An attack of 30
      // ms then gives a coefficient of about 0.043; a time of 0 divides to minus infinity, whose
      // exponential is 0, so the coefficient is 1 and the envelope jumps at once.
      const double u = len * -1000.0 / rate;
      const double ca = 1.0 - std::exp(u / s.attack), cr = 1.0 - std::exp(u / s.release);
      double peak = 0.0;
      for (long i = first; i < first + len; ++i) {
        lineL.push_back(stereo[2 * i]);
        lineR.push_back(stereo[2 * i + 1]);
        peak = std::max({peak, std::fabs(double(stereo[2 * i])), std::fabs(double(stereo[2 * i + 1]))});
      }
      // The previous block's peak still counts because the delayed audio now leaving came in
      // before this block.
      const double p = std::max(peak, previousPeak);
      envelope += (p > envelope ? ca : cr) * (p - envelope);
      // At the threshold the power is 1 for any ratio, so the gain is 0.5. Four times above it, a
      // ratio of 2 gives 4^0.5 = 2 and a gain of 1/3. With ratio 1 the exponent is 0 and the gain
      // is 0.5 at every level.
      const double gain = 1.0 / (1.0 + std::pow(envelope * t, 1.0 - 1.0 / ratio));
      for (long i = 0; i < len; ++i) {
        // Raised-cosine fade: at i = 0, x is 0.5 and the old gain applies in full; the new gain is
        // reached where the next block begins, so there is no step between blocks.
        const double x = 0.5 * std::cos(M_PI * i / len);
        const double g = previousGain * (x + 0.5) + gain * (0.5 - x);
        out[2 * (first + i)] = static_cast<float>(lineL.front() * level * g);
        out[2 * (first + i) + 1] = static_cast<float>(lineR.front() * level * g);
        lineL.pop_front();
        lineR.pop_front();
      }
      // Stores this block's own peak, not the held p; otherwise one loud block would be held for
      // good.
      previousPeak = peak;
      previousGain = gain;
    }
  }
  return out;
}

class CompressorTest : public testing::Test {
 protected:
  std::unique_ptr<VQUEXPlugin> Instance(const CompressorSettings& s, float rate = 48000.0f) {
    auto plugin = EffectTest::MakeInstance(fClass, rate, 4096, -1);
    const double values[] = {s.threshold, s.ratio, s.level, s.attack, s.release};
    for (long i = 0; i < kCompressor_Params; ++i) {
      plugin->SetParamValue(i, static_cast<float>(values[i]));
    }
    return plugin;
  }

  CompressorPluginClass fClass;
};

TEST_F(CompressorTest, MatchesTheReferenceModelOnNoise) {
  const CompressorSettings cases[] = {{-6.0, 10.0, 0.0, 30.0, 60.0},
                            {-30.0, 4.0, 18.0, 1.0, 500.0},
                            {-3.0, 10000.0, 3.0, 0.0, 0.0}};
  // Loud and quiet stretches, so that attack and release both act.
  auto noise = EffectTest::WhiteNoise(4096 * 2, 31, 0.9f);
  // The indices count samples, so the quiet stretch covers frames 1024 to 3071.
  for (size_t i = 2048; i < 6144; ++i) {
    noise[i] *= 0.05f;
  }
  for (const CompressorSettings& s : cases) {
    // Calls of 512 split evenly into blocks of 64, while calls of 100 leave a short block of 36
    // each time.
    for (long call : {512L, 100L}) {
      auto plugin = Instance(s);
      const auto out = EffectTest::Render(*plugin, noise, 2, 2, call);
      const auto expected = ReferenceCompressor(noise, s, 48000.0, call);
      for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_NEAR(out[i], expected[i], 1e-5) << s.threshold << " dB, calls of " << call
                                               << ", at " << i;
      }
    }
  }
}

TEST_F(CompressorTest, OutputLagsTheInputBy64FramesAcrossCalls) {
  // Ratio 1: every block gain is 0.5, so after the first block the output is the input
  // at half level, 64 frames late.
  auto plugin = Instance({-6.0, 1.0, 0.0, 30.0, 60.0});
  const auto noise = EffectTest::WhiteNoise(2 * 3000, 12);
  const auto out = EffectTest::Render(*plugin, noise, 2, 2, 100);
  for (size_t i = 128; i < 3000; ++i) {
    ASSERT_FLOAT_EQ(out[2 * i], 0.5f * noise[2 * (i - 64)]) << i;
    ASSERT_FLOAT_EQ(out[2 * i + 1], 0.5f * noise[2 * (i - 64) + 1]) << i;
  }
}

TEST_F(CompressorTest, SteadySignalAtTheThresholdSettlesAtHalfGain) {
  // A ratio of 0.25 is included because values below 1 act as 1, which also settles at half gain.
  for (double ratio : {1.5, 10.0, 10000.0, 0.25}) {
    auto plugin = Instance({-12.0, ratio, 0.0, 10.0, 10.0});
    const std::vector<float> steady(2 * 48000, static_cast<float>(std::pow(10.0, -12.0 / 20.0)));
    const auto out = EffectTest::Render(*plugin, steady, 2, 2, 512);
    EXPECT_NEAR(out.back() / steady.back(), 0.5, 1e-4) << ratio;
  }
}

TEST_F(CompressorTest, SilenceGivesSilence) {
  auto plugin = Instance({-6.0, 10.0, 12.0, 30.0, 60.0});
  const std::vector<float> silence(2 * 4096, 0.0f);
  for (float s : EffectTest::Render(*plugin, silence, 2, 2, 512)) {
    ASSERT_EQ(s, 0.0f);
  }
}

TEST_F(CompressorTest, AHundredFramesAreABlockOf64ThenOneOf36) {
  auto whole = Instance({-20.0, 4.0, 6.0, 100.0, 200.0});
  auto split = Instance({-20.0, 4.0, 6.0, 100.0, 200.0});
  const auto noise = EffectTest::WhiteNoise(2 * 100 * 20, 3, 0.8f);
  const auto expected = EffectTest::Render(*whole, noise, 2, 2, 100);
  std::vector<float> out;
  for (size_t start = 0; start < noise.size(); start += 200) {
    // Offsets and counts are in samples: 128 is 64 stereo frames and 72 is 36. Both pieces go to
    // the same instance, so its state must carry over between the calls for the exact comparison
    // below to hold.
    for (auto [from, count] : {std::pair<size_t, size_t>{0, 128}, {128, 72}}) {
      const std::vector<float> piece(noise.begin() + start + from,
                                     noise.begin() + start + from + count);
      const auto rendered = EffectTest::Render(*split, piece, 2, 2, 64);
      out.insert(out.end(), rendered.begin(), rendered.end());
    }
  }
  EXPECT_EQ(out, expected);
}

TEST_F(CompressorTest, ChannelLayoutsShareOneGain) {
  const CompressorSettings s{-20.0, 6.0, 6.0, 20.0, 95.0};
  const auto mono = EffectTest::WhiteNoise(4096, 40, 0.7f);
  std::vector<float> doubled(2 * mono.size());
  for (size_t i = 0; i < mono.size(); ++i) {
    // With the same signal on both sides, the stereo peak equals the mono peak, so both instances
    // must compute the same gains.
    doubled[2 * i] = doubled[2 * i + 1] = mono[i];
  }
  auto monoToStereo = Instance(s);
  auto stereoToStereo = Instance(s);
  EXPECT_EQ(EffectTest::Render(*monoToStereo, mono, 1, 2, 512),
            EffectTest::Render(*stereoToStereo, doubled, 2, 2, 512));

  const auto stereo = EffectTest::WhiteNoise(2 * 4096, 41, 0.7f);
  auto stereoToMono = Instance(s);
  auto reference = Instance(s);
  const auto m = EffectTest::Render(*stereoToMono, stereo, 2, 1, 512);
  const auto both = EffectTest::Render(*reference, stereo, 2, 2, 512);
  for (size_t i = 0; i < m.size(); ++i) {
    ASSERT_FLOAT_EQ(m[i], 0.5f * both[2 * i] + 0.5f * both[2 * i + 1]);
  }
}

}  // namespace
