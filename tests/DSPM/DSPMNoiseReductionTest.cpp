/*
 * Exercises the spectral noise reducer through its stereo and mono entry points and through
 * read-only views of its noise spectrum and smoothed gains. Settings are plain public fields that
 * a test writes after Init and before feeding audio; a changed signature takes effect when the
 * next frame is processed. Audio comes back late by a fixed number of frames, so comparisons shift
 * the input by that latency. The spectral arrays leave out DC, so index k - 1 holds bin k.
 */
#include "DSP/DSPM/DSPMNoiseReduction.h"
#include "DSPM/DSPMTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

using namespace dspmtest;

namespace {

constexpr float kNoiseRate = 48000.0f;
constexpr int kOrder = 10;
// Stereo latency in frames: half a frame plus a whole frame of 1024, the length that order 10
// gives. That is 1536 frames, or 32 ms at 48 kHz. The mono path is later by 1024 only.
constexpr size_t kLatency = 512 + 1024;

std::unique_ptr<DSPMNoiseReduction> MakeReducer()
{
  auto nr = std::make_unique<DSPMNoiseReduction>();
  nr->Init(kNoiseRate, kOrder);
  return nr;
}

// Streams interleaved stereo through the reducer in calls of `block` frames.
std::vector<float> Feed(DSPMNoiseReduction& nr, const std::vector<float>& x, int block)
{
  std::vector<float> y(x.size());
  const int frames = static_cast<int>(x.size() / 2);
  for (int at = 0; at < frames; at += block) {
    // The last call is cut to what is left, so the buffers are not overrun when the length is no
    // multiple of the block.
    const int n = std::min(block, frames - at);
    nr.ProcessStereo(x.data() + 2 * at, y.data() + 2 * at, n);
  }
  return y;
}

void ExpectDelayed(const std::vector<float>& x, const std::vector<float>& y, size_t delayFrames, float tolerance)
{
  // Delays count frames while the index counts interleaved samples, hence the factor 2. The
  // samples before the delay are not looked at; callers that care about them check for silence
  // themselves.
  for (size_t i = 2 * delayFrames; i < y.size(); ++i) {
    ASSERT_NEAR(y[i], x[i - 2 * delayFrames], tolerance) << "sample " << i << " of " << y.size();
  }
}

} // namespace

TEST(DSPMNoiseReduction, OffPassesAudioWithItsExactLatency)
{
  auto nr = MakeReducer();
  nr->fEnable = 0;
  const std::vector<float> x = Interleave(Noise(8000, 1), Sine(8000, 997.0, kNoiseRate));
  // 333 does not divide the hop of 512, so frame boundaries fall inside calls and the reducer has
  // to buffer across them.
  const std::vector<float> y = Feed(*nr, x, 333);
  EXPECT_LT(MaxAbs(y, 0, 2 * kLatency), 1e-5);
  ExpectDelayed(x, y, kLatency, 1e-5f);
}

TEST(DSPMNoiseReduction, ZeroAttenuationPassesAnySignalWhileEnabled)
{
  auto nr = MakeReducer();
  nr->fEnable = 1;
  nr->fThreshold = -10.0f;
  // The floor for a bin under the threshold is 10^(0/20) = 1. However the gains are decided,
  // nothing is turned down and the audio must come back intact.
  nr->fAttenuation = 0.0f;
  const std::vector<float> x = Interleave(Noise(6000, 2, 0.01f), Noise(6000, 3, 0.02f));
  ExpectDelayed(x, Feed(*nr, x, 512), kLatency, 1e-6f);
}

TEST(DSPMNoiseReduction, BlockSizesOf1And100And512GiveIdenticalOutput)
{
  const std::vector<float> x = Interleave(Noise(7000, 4), Noise(7000, 5, 0.05f));
  std::vector<std::vector<float>> outputs;
  // Covers single samples, sizes below the hop, the hop itself and one above it. The outputs must
  // match bit for bit, so processing may depend only on the position in the stream, not on where
  // calls begin.
  for (int block : {1, 100, 512, 777}) {
    auto nr = MakeReducer();
    nr->fEnable = 1;
    nr->fThreshold = -30.0f;
    nr->fAttenuation = -30.0f;
    outputs.push_back(Feed(*nr, x, block));
  }
  for (size_t i = 1; i < outputs.size(); ++i) {
    EXPECT_EQ(outputs[i], outputs[0]) << "run " << i;
  }
}

TEST(DSPMNoiseReduction, FirstOutputAfterResetIsSilentForTheLatency)
{
  auto nr = MakeReducer();
  const std::vector<float> x = Interleave(Noise(5000, 6), Noise(5000, 7));
  // Fills the reducer with loud audio whose remains would be heard in the second run if Reset left
  // any behind.
  Feed(*nr, x, 300);
  nr->Reset();
  const std::vector<float> y = Feed(*nr, x, 300);
  EXPECT_LT(MaxAbs(y, 0, 2 * kLatency), 1e-5);
  // Makes sure the silence is only the latency and that audio flows again afterwards.
  EXPECT_GT(MaxAbs(y, 2 * kLatency), 0.1);
}

TEST(DSPMNoiseReduction, AttenuatesNoiseBelowTheThresholdToTheFloor)
{
  auto nr = MakeReducer();
  nr->fEnable = 1;
  nr->fSignatureIndex = 6;
  nr->fThreshold = -30.0f;
  nr->fAttenuation = -40.0f;
  nr->fAttackTime = 5.0f;
  const std::vector<float> x = Interleave(Noise(48000, 8, 0.02f), Noise(48000, 9, 0.02f));
  const std::vector<float> y = Feed(*nr, x, 512);
  const double in = Rms(x, 2 * 24000, 2 * 48000);
  const double out = Rms(y, 2 * 24000, 2 * 48000);
  // The floor is 10^(-40/20) = 0.01 of the input. The two limits, 0.02 and 0.002, bracket it: the
  // noise has to drop to the floor but must not be removed altogether.
  EXPECT_LT(out, in * 0.02);
  EXPECT_GT(out, in * 0.002);
}

TEST(DSPMNoiseReduction, KeepsToneWellAboveTheThreshold)
{
  auto nr = MakeReducer();
  nr->fEnable = 1;
  nr->fThreshold = -30.0f;
  nr->fAttenuation = -40.0f;
  const std::vector<float> x = Interleave(Sine(24000, 1000.0, kNoiseRate), Sine(24000, 1000.0, kNoiseRate));
  const std::vector<float> y = Feed(*nr, x, 512);
  double err = 0.0;
  // Starts a quarter of a second in, to give the gains time to settle. The start index is larger
  // than the latency, so the shifted index cannot go below zero.
  for (size_t i = 2 * 12000; i < y.size(); ++i) {
    err = std::max(err, std::fabs(static_cast<double>(y[i]) - x[i - 2 * kLatency]));
  }
  EXPECT_LT(err, 0.01);
}

TEST(DSPMNoiseReduction, EverySignatureHasMeanOneAndItsShape)
{
  auto nr = MakeReducer();
  // Bins 1 to 511 of a 1024-point frame, without DC and the Nyquist bin.
  const int bins = 511;
  for (int s = 0; s < DSPMNoiseReduction::kSignatureCount; ++s) {
    const float* sig = nr->NoiseSignature(s);
    const double mean = std::accumulate(sig, sig + bins, 0.0) / bins;
    EXPECT_NEAR(mean, 1.0, 1e-4) << "signature " << s;
  }
  // Shapes relative to bin 1, F = k·rate/N.
  auto f = [](int k) { return k * 48000.0 / 1024.0; };
  // The expected curve as a function of bin number and frequency in Hz. The lambdas capture
  // nothing, which is what lets them convert to plain function pointers.
  struct Shape {
    int index;
    double (*shape)(int, double);
  };
  const Shape shapes[] = {
    {0, [](int, double F) { return (1 + F * F / 250000.0) / ((1 + F * F / 2500.0) * (1 + F * F / (2122.0 * 2122.0))); }},
    {1, [](int, double F) { return 1.0 / (1 + F * F / 81e6); }},
    {2, [](int, double F) { return 1.0 / (1 + F * F / 1e6); }},
    {3, [](int, double F) { return 1.0 / (1 + F * F / 4e6); }},
    {4, [](int, double F) { return 1.0 / (1 + F * F / (2120.0 * 2120.0)); }},
    {5, [](int, double F) { return 1.0 / (1 + F * F / (3180.0 * 3180.0)); }},
    {6, [](int, double) { return 1.0; }},
    {7, [](int k, double) { return 1.0 / k; }},
    {8, [](int k, double) { return 1.0 / (static_cast<double>(k) * k); }},
    {9, [](int k, double) { return static_cast<double>(k); }},
    {10, [](int k, double) { return static_cast<double>(k) * k; }},
  };
  for (const Shape& s : shapes) {
    const float* sig = nr->NoiseSignature(s.index);
    for (int k : {2, 10, 100, 511}) {
      // Dividing by bin 1 cancels the scaling to a mean of one, so only the shape is compared. For
      // signature 7 at bin 10 the expected ratio is 0.1, for signature 8 it is 0.01.
      const double expected = s.shape(k, f(k)) / s.shape(1, f(1));
      EXPECT_NEAR(sig[k - 1] / sig[0], expected, expected * 1e-4) << "signature " << s.index << " bin " << k;
    }
  }
}

TEST(DSPMNoiseReduction, SignatureChangeRecooksTheNoiseSpectrumAtTheNextFrame)
{
  auto nr = MakeReducer();
  nr->fEnable = 1;
  nr->fSignatureIndex = 6;
  nr->fThreshold = -20.0f;
  std::vector<float> block(1024, 0.0f), out(1024);
  for (int i = 0; i < 4; ++i) {
    nr->ProcessStereo(block.data(), out.data(), 512);
  }
  EXPECT_NEAR(nr->NoisePower()[0], nr->NoisePower()[9], 1e-9f);
  // The threshold is in dB and the spectrum is in power: 10^(-20/10) = 0.01.
  EXPECT_NEAR(nr->NoisePower()[0], 0.01f * nr->NoiseSignature(6)[0], 1e-7f);
  nr->fSignatureIndex = 7;
  // One call of 512 frames completes one frame, which is enough for the new signature to be picked
  // up. Its 1/k shape makes bin 1 ten times bin 10, where the flat one had them equal.
  nr->ProcessStereo(block.data(), out.data(), 512);
  EXPECT_NEAR(nr->NoisePower()[0] / nr->NoisePower()[9], 10.0f, 1e-4f);
  EXPECT_NEAR(nr->NoisePower()[3], 0.01f * nr->NoiseSignature(7)[3], 1e-7f);
}

TEST(DSPMNoiseReduction, BandAdjustmentsShelveTheNoiseSpectrum)
{
  auto nr = MakeReducer();
  nr->fEnable = 1;
  nr->fSignatureIndex = 6;
  nr->fThreshold = -40.0f;
  // The adjustments add to the threshold in dB: -40 + 20 = -20 at the low end and -40 - 20 = -60
  // at the high end, with the middle left at -40.
  nr->fLowAdjust = 20.0f;
  nr->fHighAdjust = -20.0f;
  std::vector<float> block(1024, 0.0f), out(1024);
  nr->ProcessStereo(block.data(), out.data(), 512);
  nr->ProcessStereo(block.data(), out.data(), 512);
  const float* noise = nr->NoisePower();
  const float* sig = nr->NoiseSignature(6);
  // Bin 1 (47 Hz) sits near the low level, bin 20 (940 Hz) at mid, bin 500 (23 kHz) near high.
  EXPECT_NEAR(10.0 * std::log10(noise[0] / sig[0]), -20.0, 1.0);
  EXPECT_NEAR(10.0 * std::log10(noise[19] / sig[19]), -40.0, 1.0);
  EXPECT_NEAR(10.0 * std::log10(noise[499] / sig[499]), -60.0, 1.0);
}

TEST(DSPMNoiseReduction, SilenceStaysExactlySilent)
{
  auto nr = MakeReducer();
  nr->fEnable = 1;
  nr->fThreshold = -50.0f;
  // A floor of 10^(-200/20) = 1e-10 drives gains very low, so products with a fading signal could
  // slip into the subnormal range.
  nr->fAttenuation = -200.0f;
  std::vector<float> block = Noise(1024, 10);
  std::vector<float> out(1024);
  nr->ProcessStereo(block.data(), out.data(), 512);
  std::fill(block.begin(), block.end(), 0.0f);
  bool clean = true;
  for (int i = 0; i < 2000; ++i) {
    nr->ProcessStereo(block.data(), out.data(), 512);
    clean = clean && AllFiniteAndNormal(out);
  }
  EXPECT_TRUE(clean);
  EXPECT_EQ(MaxAbs(out), 0.0);
  for (int j = 0; j < 511; ++j) {
    // std::isnormal is false for zero, so an exact zero has to be allowed separately.
    ASSERT_TRUE(nr->SmoothedGains()[j] == 0.0f || std::isnormal(nr->SmoothedGains()[j])) << j;
  }
}

TEST(DSPMNoiseReduction, MonoOffIsTheInputDelayedByOneFrame)
{
  auto nr = MakeReducer();
  const std::vector<float> x = Noise(5000, 11);
  std::vector<float> y(x.size());
  for (size_t at = 0; at < x.size(); at += 700) {
    const int n = static_cast<int>(std::min<size_t>(700, x.size() - at));
    nr->ProcessMono(x.data() + at, y.data() + at, n);
  }
  // Mono skips the extra 512 frames of the stereo path, so the shift here is 1024 and not
  // kLatency.
  for (size_t i = 1024; i < y.size(); ++i) {
    ASSERT_NEAR(y[i], x[i - 1024], 1e-5f) << i;
  }
}

// The rate of 4000 and the order of 30 are each refused next to a partner value that is accepted
// at the end, so each is the cause of its own refusal. A refused Init leaves the object usable:
// processing overwrites the output with zeros, and a later valid Init succeeds.
TEST(DSPMNoiseReduction, RefusesUnusableSetUpAndOutputsSilenceBeforeInit)
{
  DSPMNoiseReduction nr;
  nr.Init(4000.0f, 10);
  EXPECT_FALSE(nr.IsReady());
  nr.Init(48000.0f, 30);
  EXPECT_FALSE(nr.IsReady());
  std::vector<float> in(200, 1.0f), out(200, 5.0f);
  nr.ProcessStereo(in.data(), out.data(), 100);
  EXPECT_EQ(out, std::vector<float>(200, 0.0f));
  nr.Init(48000.0f, 10);
  EXPECT_TRUE(nr.IsReady());
  EXPECT_EQ(nr.FrameLength(), 1024);
}

TEST(DSPMNoiseReduction, GainsFallAtTheAttackRateAndRiseAtTheDecayRate)
{
  auto nr = MakeReducer();
  nr->fEnable = 1;
  nr->fThreshold = -40.0f;
  nr->fAttenuation = -20.0f;
  nr->fAttackTime = 20.0f;
  nr->fDecayTime = 200.0f;
  // One gain update per hop of 10.67 ms. The one-pole coefficient 1 - exp(-hop/time) comes to
  // about 0.413 for 20 ms and 0.052 for 200 ms.
  const double hopMs = 512.0 * 1000.0 / kNoiseRate;
  const double attack = 1.0 - std::exp(-hopMs / 20.0);
  const double decay = 1.0 - std::exp(-hopMs / 200.0);
  // Each call of 512 frames completes exactly one frame; silence drives every bin to the floor.
  std::vector<float> silence(1024, 0.0f), out(1024);
  double expected = 1.0;
  for (int frame = 0; frame < 3; ++frame) {
    nr->ProcessStereo(silence.data(), out.data(), 512);
    // Each frame closes a fixed share of the gap to the floor, 10^(-20/20) = 0.1. From 1 the gain
    // goes to about 0.628, then 0.410.
    expected += attack * (0.1 - expected);
    EXPECT_NEAR(nr->SmoothedGains()[99], expected, 1e-5) << "frame " << frame;
  }
  // A loud tone in bin 100 lifts its target to 1, which it approaches at the decay rate.
  const std::vector<float> tone = Sine(512, 100.0 * kNoiseRate / 1024.0, kNoiseRate, 0.5);
  const std::vector<float> loud = Interleave(tone, tone);
  nr->ProcessStereo(loud.data(), out.data(), 512);
  nr->ProcessStereo(loud.data(), out.data(), 512);
  const double afterOne = expected + decay * (1.0 - expected);
  // Two loud frames mean two steps towards 1 at the slower rate, continuing from the value that
  // the silence left.
  EXPECT_NEAR(nr->SmoothedGains()[99], afterOne + decay * (1.0 - afterOne), 1e-4);
}
