/*
 * Feeds known signals through three frame-based spectral processors and compares the output with a
 * delayed, scaled or separately computed result. Signals pass through FeedStereo or FeedMono,
 * which cut them into blocks, while the processors' own framing shows up as latency: 1024 samples
 * at order 10 and 2048 at order 11. Settings are public members that the tests write directly,
 * before or between process calls, and a processor gives silence until it has been initialised.
 * The lambdas hold modules by reference, so a module has to outlive the function built on it.
 */
#include "DSP/DSPM/DSPMDispersion.h"
#include "DSP/DSPM/DSPMMorvel.h"
#include "DSP/DSPM/DSPMSpecMax.h"
#include "DSPM/DSPMTestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

using namespace dspmtest;

namespace {

// At this rate 1500 Hz takes exactly 32 samples per cycle, so 512 and 1024 samples hold 16 and 32
// whole cycles. The tone tests rely on that; another rate would need other tone frequencies.
constexpr float kSpectralRate = 48000.0f;

using StereoFn = std::function<void(const float*, float*, int)>;

// Positions and block count stereo frames, hence the factor 2 on both pointers. The last call gets
// what is left: 9000 frames in blocks of 257 end with a call of 5. block must be positive or the
// loop never advances.
std::vector<float> FeedStereo(const StereoFn& f, const std::vector<float>& x, int block)
{
  std::vector<float> y(x.size());
  const int frames = static_cast<int>(x.size() / 2);
  for (int at = 0; at < frames; at += block) {
    f(x.data() + 2 * at, y.data() + 2 * at, std::min(block, frames - at));
  }
  return y;
}

// The same loop for one channel, where an index is already a frame and no factor 2 applies.
std::vector<float> FeedMono(const StereoFn& f, const std::vector<float>& x, int block)
{
  std::vector<float> y(x.size());
  const int frames = static_cast<int>(x.size());
  for (int at = 0; at < frames; at += block) {
    f(x.data() + at, y.data() + at, std::min(block, frames - at));
  }
  return y;
}

// delay counts vector elements, not frames, so a caller with interleaved data passes twice its
// frame delay. ASSERT ends the comparison at the first bad sample instead of reporting thousands.
void ExpectScaledDelay(const std::vector<float>& x, const std::vector<float>& y, size_t delay, float scale,
                       float tolerance)
{
  EXPECT_LT(MaxAbs(y, 0, delay), 1e-5);
  for (size_t i = delay; i < y.size(); ++i) {
    ASSERT_NEAR(y[i], scale * x[i - delay], tolerance) << "sample " << i;
  }
}

// A fresh instance starts from default settings. The order is the base-2 logarithm of the frame
// length, so 10 means 1024 samples and 11 means 2048.
struct Modules {
  Modules()
  {
    dispersion.Init(kSpectralRate, 10, 20);
    morvel.Init(kSpectralRate, 11);
    specMax.Init(kSpectralRate, 10);
  }
  DSPMDispersion dispersion;
  DSPMMorvel morvel;
  DSPMSpecMax specMax;
};

} // namespace

TEST(DSPMSpectralModules, NeutralSettingsAreAPureDelay)
{
  const std::vector<float> x = Interleave(Noise(12000, 1, 0.3f), Sine(12000, 440.0, kSpectralRate, 0.3));
  struct Case {
    const char* name;
    // Changes settings on the given modules and returns a function that still refers to them.
    std::function<StereoFn(Modules&)> setUp;
    size_t delayFrames;
    float scale;
  };
  const Case cases[] = {
    {"dispersion", [](Modules& m) -> StereoFn {
       return [&m](const float* i, float* o, int n) { m.dispersion.ProcessStereo(i, o, n); };
     }, 1024, 1.0f},
    {"dispersion with mix 0 and long delays", [](Modules& m) -> StereoFn {
       m.dispersion.fMix = 0.0f;
       m.dispersion.fLowFreqDelay = 300.0f;
       m.dispersion.fHighFreqDelay = 20.0f;
       return [&m](const float* i, float* o, int n) { m.dispersion.ProcessStereo(i, o, n); };
     }, 1024, 1.0f},
    {"dispersion off", [](Modules& m) -> StereoFn {
       m.dispersion.fEnabled = 0;
       m.dispersion.fLowFreqDelay = 300.0f;
       return [&m](const float* i, float* o, int n) { m.dispersion.ProcessStereo(i, o, n); };
     }, 1024, 1.0f},
    {"morvel off", [](Modules& m) -> StereoFn {
       m.morvel.fEnabled = 0;
       m.morvel.fDrive = 40.0f;
       return [&m](const float* i, float* o, int n) { m.morvel.ProcessStereo(i, o, n); };
     }, 2048, 1.0f},
    {"morvel flat comb below the clip", [](Modules& m) -> StereoFn {
       // Exponent 0 makes the comb gain 1 in every bin. The drive of -60 dB and the level of 60 dB
       // cancel, and in between the signal is too small to clip.
       m.morvel.fNotchExponent = 0.0f;
       m.morvel.fDrive = -60.0f;
       m.morvel.fLevel = 60.0f;
       return [&m](const float* i, float* o, int n) { m.morvel.ProcessStereo(i, o, n); };
     }, 2048, 1.0f},
    {"spectral maximiser dry", [](Modules& m) -> StereoFn {
       // Even the fully dry path comes out at half the input, hence the scale of 0.5. The 30 dB
       // drive must not reach it.
       m.specMax.fDryProportion = 1.0f;
       m.specMax.fDriveGain = 30.0f;
       return [&m](const float* i, float* o, int n) { m.specMax.ProcessStereo(i, o, n); };
     }, 1024, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to be declared before f, which refers to it. A new one per case keeps settings from
    // carrying over.
    Modules m;
    const StereoFn f = c.setUp(m);
    // Blocks of 300 do not divide the 1024-sample frame, so frame borders fall inside calls. The
    // delay is doubled for interleaved data: 1024 frames become 2048 elements.
    ExpectScaledDelay(x, FeedStereo(f, x, 300), 2 * c.delayFrames, c.scale, 2e-5f);
  }
}

TEST(DSPMSpectralModules, MonoMatchesEachChannelOfStereo)
{
  const std::vector<float> l = Noise(9000, 2, 0.4f);
  const std::vector<float> r = Noise(9000, 3, 0.4f);
  const std::vector<float> x = Interleave(l, r);
  auto configure = [](Modules& m) {
    m.dispersion.fLowFreqDelay = 100.0f;
    m.dispersion.fHighFreqDelay = 10.0f;
    m.dispersion.fFeedback = 0.3f;
    m.dispersion.fMix = 0.7f;
    m.morvel.fNbNotches = 8;
    m.morvel.fSweepRate = 3.0f;
    m.morvel.fNotchExponent = 4.0f;
    m.morvel.fDrive = 20.0f;
    m.specMax.fDriveGain = 12.0f;
    m.specMax.fDriveSlope = 3.0f;
    m.specMax.fPostGain = -6.0f;
  };
  Modules stereo, monoL, monoR;
  configure(stereo);
  configure(monoL);
  configure(monoR);
  using Pick = std::function<StereoFn(Modules&, bool)>;
  // Each entry picks one processor and returns its stereo or mono function, so the loop below can
  // compare the two forms without knowing the type.
  const Pick picks[] = {
    [](Modules& m, bool st) -> StereoFn {
      if (st) return [&m](const float* i, float* o, int n) { m.dispersion.ProcessStereo(i, o, n); };
      return [&m](const float* i, float* o, int n) { m.dispersion.ProcessMono(i, o, n); };
    },
    [](Modules& m, bool st) -> StereoFn {
      if (st) return [&m](const float* i, float* o, int n) { m.specMax.ProcessStereo(i, o, n); };
      return [&m](const float* i, float* o, int n) { m.specMax.ProcessMono(i, o, n); };
    },
  };
  for (const Pick& pick : picks) {
    const std::vector<float> y = FeedStereo(pick(stereo, true), x, 257);
    // Exact equality although the block sizes are 257, 500 and 33: neither the second channel nor
    // the way the input is cut may change a value.
    EXPECT_EQ(Channel(y, 0), FeedMono(pick(monoL, false), l, 500));
    EXPECT_EQ(Channel(y, 1), FeedMono(pick(monoR, false), r, 33));
  }
  // The comb walks once per frame pair, so a mono instance sees the same comb as stereo.
  const std::vector<float> y = FeedStereo(
    [&](const float* i, float* o, int n) { stereo.morvel.ProcessStereo(i, o, n); }, x, 512);
  // Both combs start from the same point here, because the loop above never runs morvel.
  EXPECT_EQ(Channel(y, 0), FeedMono([&](const float* i, float* o, int n) { monoL.morvel.ProcessMono(i, o, n); }, l, 512));
}

TEST(DSPMDispersion, GroupDelaysRunLinearlyFromLowToHigh)
{
  DSPMDispersion d;
  d.Init(kSpectralRate, 10, 20);
  d.fLowFreqDelay = 200.0f;
  d.fHighFreqDelay = 10.0f;
  d.CookGroupDelay();
  // One frame of delay is a hop of 512 samples, so frames = ms / 1000 * rate / 512, or ms *
  // 0.09375 here. 200 ms gives 18.75 frames and 10 ms gives 0.9375. Bin 256, halfway from 0 to
  // 512, gets the mean of 105 ms, or 9.84375 frames.
  const float framesPerMs = kSpectralRate / (1024.0f * 500.0f);
  EXPECT_NEAR(d.GroupDelays()[0], 200.0f * framesPerMs, 1e-4f);
  EXPECT_NEAR(d.GroupDelays()[512], 10.0f * framesPerMs, 1e-3f);
  EXPECT_NEAR(d.GroupDelays()[256], 105.0f * framesPerMs, 1e-3f);
}

TEST(DSPMDispersion, DelaysAToneByWholeFramesAndMixesAgainstTheDirectPath)
{
  // A steady tone delayed by whole hops is still the same tone; the direct path shows in the
  // first frames, the delayed one only once its frames have arrived.
  DSPMDispersion d;
  d.Init(kSpectralRate, 10, 20);
  // Milliseconds for exactly ten hops: 10 * 512 / 48000 s is about 106.67 ms. Equal low and high
  // delays give every bin the same delay.
  d.fLowFreqDelay = d.fHighFreqDelay = 10.0f * 1024.0f * 500.0f / kSpectralRate;
  const std::vector<float> tone = Sine(20000, 1500.0, kSpectralRate, 0.3);
  const std::vector<float> x = Interleave(tone, tone);
  const std::vector<float> y =
    FeedStereo([&](const float* i, float* o, int n) { d.ProcessStereo(i, o, n); }, x, 512);
  const std::vector<float> l = Channel(y, 0);
  // Ten frames of 512 samples after the usual 1024.
  EXPECT_LT(MaxAbs(l, 0, 1024 + 10 * 512 - 512), 1e-4);
  // Starts one hop after the nominal arrival, since overlapping frames fade the tone in around
  // that point.
  for (size_t i = 1024 + 11 * 512; i < l.size(); ++i) {
    ASSERT_NEAR(l[i], tone[i - 1024 - 10 * 512], 1e-4f) << i;
  }

  DSPMDispersion inverted;
  inverted.Init(kSpectralRate, 10, 20);
  inverted.fLowFreqDelay = inverted.fHighFreqDelay = 10.0f * 1024.0f * 500.0f / kSpectralRate;
  // The expected 2 * direct - delayed fits (1 - mix) * direct + mix * delayed at mix -1. Ten hops
  // are 160 whole cycles of the tone, so both terms are in phase and the result has the tone's own
  // amplitude.
  inverted.fMix = -1.0f;
  const std::vector<float> z = Channel(
    FeedStereo([&](const float* i, float* o, int n) { inverted.ProcessStereo(i, o, n); }, x, 512), 0);
  for (size_t i = 1024 + 11 * 512; i < z.size(); ++i) {
    ASSERT_NEAR(z[i], 2.0f * tone[i - 1024] - tone[i - 1024 - 10 * 512], 2e-4f) << i;
  }
}

TEST(DSPMDispersion, FeedbackRepeatsAndDecaysToExactSilence)
{
  DSPMDispersion d;
  d.Init(kSpectralRate, 10, 16);
  // Four hops, about 42.67 ms, for each trip round the feedback loop.
  d.fLowFreqDelay = d.fHighFreqDelay = 4.0f * 1024.0f * 500.0f / kSpectralRate;
  d.fFeedback = 0.9f;
  std::vector<float> burst = Noise(2 * 2048, 5);
  std::vector<float> out(burst.size());
  d.ProcessStereo(burst.data(), out.data(), 2048);
  std::vector<float> silence(2 * 512, 0.0f);
  std::vector<float> block(2 * 512);
  double early = 0.0;
  bool clean = true;
  // 12000 hops are 3000 trips round the loop. At 0.9 per trip that is a factor of about 1e-137,
  // far below the smallest float, so the tail has to end at true zero without leaving subnormal
  // values on the way.
  for (int i = 0; i < 12000; ++i) {
    d.ProcessStereo(silence.data(), block.data(), 512);
    // Only the first 40 hops, ten trips, are searched for the repeats.
    early = i < 40 ? std::max(early, MaxAbs(block)) : early;
    // Gathered into one flag, so a failure is reported once and not for each of thousands of
    // blocks.
    clean = clean && AllFiniteAndNormal(block);
  }
  EXPECT_GT(early, 0.05);
  EXPECT_TRUE(clean);
  EXPECT_EQ(MaxAbs(block), 0.0);
}

TEST(DSPMDispersion, WhileDisabledTheDelayLineStandsStill)
{
  // A burst goes into a ten-frame spectral delay; before it comes back the module is switched
  // off for four frames of silence. Switched on again, the delay goes on where it stopped: the
  // output is that of a module never switched off, four frames (2048 samples) later.
  constexpr size_t kOff = 4 * 512;
  // The burst fills samples 0 to 1023, so with the 1024-sample latency its undelayed part would be
  // over by 2048. The delayed copy is due around 1024 + 5120 = 6144. A pause from 3072 to 5120
  // falls between the two.
  constexpr size_t kOffFrom = 6 * 512;
  const std::vector<float> burst = Noise(1024, 17);
  auto run = [&](bool stereo, bool pause) {
    DSPMDispersion d;
    d.Init(kSpectralRate, 10, 20);
    d.fLowFreqDelay = d.fHighFreqDelay = 10.0f * 1024.0f * 500.0f / kSpectralRate;
    std::vector<float> mono(12 * 2048, 0.0f);
    std::copy(burst.begin(), burst.end(), mono.begin());
    const size_t channels = stereo ? 2 : 1;
    const std::vector<float> x = stereo ? Interleave(mono, mono) : mono;
    std::vector<float> y(x.size());
    for (size_t at = 0; at < mono.size(); at += 512) {
      // The conditional binds looser than &&, so the whole condition selects 0. Blocks of 512
      // equal the hop, which keeps the switch on hop borders.
      d.fEnabled = pause && at >= kOffFrom && at < kOffFrom + kOff ? 0 : 1;
      if (stereo) {
        d.ProcessStereo(x.data() + 2 * at, y.data() + 2 * at, 512);
      } else {
        d.ProcessMono(x.data() + at, y.data() + at, 512);
      }
    }
    return channels == 2 ? Channel(y, 0) : y;
  };
  for (bool stereo : {false, true}) {
    const std::vector<float> steady = run(stereo, false);
    const std::vector<float> paused = run(stereo, true);
    // Makes sure the part compared below holds the returning burst; two silent runs would
    // otherwise match.
    ASSERT_GT(MaxAbs(steady, kOffFrom, steady.size() - kOff), 0.05) << stereo;
    EXPECT_LT(MaxAbs(paused, kOffFrom, kOffFrom + kOff + 1024), 1e-6) << stereo;
    for (size_t i = kOffFrom + kOff; i < paused.size(); ++i) {
      ASSERT_NEAR(paused[i], steady[i - kOff], 1e-5f) << (stereo ? "stereo" : "mono") << " sample " << i;
    }
  }
}

TEST(DSPMMorvel, OscillatorRotatesByNotchesAndSweep)
{
  DSPMMorvel m;
  m.Init(kSpectralRate, 11);
  // Four turns over 1024 steps make 256 steps per turn. The gains fit ((1 + cos) / 2)^2: 1 at the
  // start, 0 after 128 steps (half a turn) and 0.5^2 = 0.25 after 192 (three quarters).
  m.fNbNotches = 4;
  m.fNotchExponent = 2.0f;
  m.CookOscillatorData();
  // Four whole cycles over the 1024 bins of a frame: back in phase at the end.
  EXPECT_NEAR(m.GetCurrentGain(), 1.0f, 1e-6f);
  for (int k = 0; k < 128; ++k) {
    m.AdvanceOscillator();
  }
  EXPECT_NEAR(m.GetCurrentGain(), 0.0f, 1e-6f);
  for (int k = 0; k < 64; ++k) {
    m.AdvanceOscillator();
  }
  EXPECT_NEAR(m.GetCurrentGain(), 0.25f, 1e-4f);
  // Brings the total to 1024 steps. The tolerance is wider because rounding adds up over the
  // steps.
  for (int k = 0; k < 1024 - 192; ++k) {
    m.AdvanceOscillator();
  }
  EXPECT_NEAR(m.GetCurrentGain(), 1.0f, 1e-3f);
}

TEST(DSPMMorvel, WithoutSweepTheCombIsTheSameInEveryFrame)
{
  // The oscillator walks N/2 steps per frame, whole turns of the comb with whole notch counts,
  // so without a sweep every frame sees the same comb: a tone repeating every hop (1500 Hz,
  // bin 64 of 2048, on a slope of the comb) comes out repeating every hop too.
  DSPMMorvel m;
  m.Init(kSpectralRate, 11);
  m.fNbNotches = 4;
  m.fSweepRate = 0.0f;
  m.fNotchExponent = 2.0f;
  // Cancels against the level of 40 dB and keeps the bins below the clip, which would otherwise
  // flatten the comb.
  m.fDrive = -40.0f;
  m.fLevel = 40.0f;
  const std::vector<float> tone = Sine(16 * 1024, 1500.0, kSpectralRate, 0.3);
  const std::vector<float> y =
    Channel(FeedStereo([&](const float* i, float* o, int n) { m.ProcessStereo(i, o, n); }, Interleave(tone, tone), 512),
            0);
  // The first 4096 samples, two frame lengths, are left out as start-up. The peak also scales the
  // tolerance, so it must be clearly above zero.
  const double peak = MaxAbs(y, 4096);
  ASSERT_GT(peak, 0.01);
  for (size_t i = 4096; i + 1024 < y.size(); ++i) {
    ASSERT_NEAR(y[i + 1024], y[i], 1e-3 * peak) << i;
  }
}

TEST(DSPMMorvel, DrivenBinsClipToTheLevel)
{
  // A windowed constant has large values in bins 0 and 1 only; once driven past 1 they
  // come out at exactly ±level, so more drive changes nothing and the output follows level.
  auto run = [](float drive, float level) {
    DSPMMorvel m;
    m.Init(kSpectralRate, 11);
    m.fNotchExponent = 0.0f;
    m.fDrive = drive;
    m.fLevel = level;
    const std::vector<float> x(2 * 8192, 0.5f);
    const std::vector<float> y =
      FeedStereo([&](const float* i, float* o, int n) { m.ProcessStereo(i, o, n); }, x, 512);
    // The last 4096 elements are 2048 stereo frames, taken once the output is steady.
    return std::vector<float>(y.end() - 4096, y.end());
  };
  const std::vector<float> base = run(30.0f, 0.0f);
  const std::vector<float> harder = run(40.0f, 0.0f);
  const std::vector<float> quieter = run(40.0f, -6.0f);
  // -6 dB as a factor: 10^(-6 / 20), about 0.501.
  const float level = std::pow(10.0f, -0.3f);
  ASSERT_GT(MaxAbs(base), 0.01);
  for (size_t i = 0; i < base.size(); ++i) {
    ASSERT_NEAR(harder[i], base[i], 0.02 * MaxAbs(base)) << i;
    ASSERT_NEAR(quieter[i], level * harder[i], 1e-5f) << i;
  }
  // Unclipped, the same input passes at its own size.
  EXPECT_NEAR(run(-60.0f, 60.0f)[100], 0.5f, 1e-4f);
}

TEST(DSPMSpecMax, CurvesTiltAroundTheReferenceBin)
{
  DSPMSpecMax s;
  // Set before Init, so the curves can be read straight afterwards without processing audio.
  s.fDriveSlope = 6.0f;
  s.fDriveGain = 6.0f;
  s.fPostSlope = -3.0f;
  s.Init(kSpectralRate, 10);
  // The values fit 10^(gain / 20) * (k / reference)^(slope / 6), with the reference at 15.39.
  // Slope 6 doubles the drive from bin 50 to bin 100, and slope -3 gives 2^-0.5, about 0.707. Bin
  // 15 comes to 1.995 * 15 / 15.39, about 1.945.
  const float reference = 513.0f * 0.03f;
  const float* drive = s.DriveCurve();
  const float* post = s.PostCurve();
  EXPECT_NEAR(drive[100] / drive[50], 2.0f, 1e-4f);
  EXPECT_NEAR(post[100] / post[50], std::pow(2.0f, -0.5f), 1e-4f);
  EXPECT_NEAR(drive[15] * std::pow(reference / 15.0f, 1.0f), std::pow(10.0f, 0.3f), 1e-3f);
  // The end bins repeat their neighbours. At bin 0 the power law itself would give zero or
  // infinity, depending on the sign of the slope.
  EXPECT_EQ(drive[0], drive[1]);
  EXPECT_EQ(drive[512], drive[511]);
  EXPECT_EQ(post[0], post[1]);
  EXPECT_EQ(post[512], post[511]);
}

TEST(DSPMSpecMax, OnlyCurveSettingsRebuildTheCurves)
{
  DSPMSpecMax s;
  s.Init(kSpectralRate, 10);
  std::vector<float> x(2 * 512, 0.1f), y(2 * 512);
  // Runs once before the count is read, so a build made by the first call is not blamed on the
  // settings below.
  s.ProcessStereo(x.data(), y.data(), 512);
  int32_t builds = s.CurveBuilds();
  s.fDryProportion = 0.3f;
  s.ProcessStereo(x.data(), y.data(), 512);
  EXPECT_EQ(s.CurveBuilds(), builds);
  // Each of the four curve settings on its own rebuilds them once, and the curves then
  // show the new value.
  std::atomic<float>* const settings[] = {&s.fDriveSlope, &s.fPostSlope, &s.fDriveGain, &s.fPostGain};
  const char* const names[] = {"drive slope", "post slope", "drive gain", "post gain"};
  for (size_t i = 0; i < std::size(settings); ++i) {
    // Bin 100 lies far from the reference near bin 15, where a slope would hardly show. Settings
    // changed in earlier rounds stay at 6.
    const float driveBefore = s.DriveCurve()[100];
    const float postBefore = s.PostCurve()[100];
    settings[i]->store(6.0f);
    s.ProcessStereo(x.data(), y.data(), 512);
    EXPECT_EQ(s.CurveBuilds(), builds + 1) << names[i];
    // With nothing changed since the last call, the count must stand still.
    s.ProcessStereo(x.data(), y.data(), 512);
    EXPECT_EQ(s.CurveBuilds(), builds + 1) << names[i];
    const bool drive = i == 0 || i == 2;
    EXPECT_NE(drive ? s.DriveCurve()[100] : s.PostCurve()[100], drive ? driveBefore : postBefore) << names[i];
    builds = s.CurveBuilds();
  }
}

TEST(DSPMSpecMax, EnvelopeIsLinearToOneThenSoftLimitsTowardsTwo)
{
  DSPMSpecMax s;
  // Flat curves: drive 4 (about 12.04 dB) and post 0.5 (about -6.02 dB) in every bin.
  const double drive = 4.0, post = 0.5;
  s.fDriveGain = static_cast<float>(20.0 * std::log10(drive));
  s.fPostGain = static_cast<float>(20.0 * std::log10(post));
  // Order 4 means frames of 16 samples and 16 / 2 + 1 = 9 bins, one for each row of the table
  // below.
  s.Init(kSpectralRate, 4);
  ASSERT_EQ(s.BinCount(), 9);
  // Magnitude e driven to x = 4e: below or at 1 the gain is drive times post; above it the
  // output magnitude is post times (2 - 1/x), so the gain is that over e. The DC entry is
  // signed, and a negative one is never above 1.
  struct Bin {
    float e;
    double gain;
  };
  const Bin bins[] = {
    {-0.5f, 2.0},                            // x = -2
    {0.1f, 2.0},                             // x = 0.4
    {0.25f, 2.0},                            // x = 1 exactly: still linear
    {0.5f, 0.5 * (2.0 - 0.5) / 0.5},         // x = 2: gain 1.5
    {1.0f, 0.5 * (2.0 - 0.25) / 1.0},        // x = 4
    {10.0f, 0.5 * (2.0 - 1.0 / 40.0) / 10.0}, // x = 40
    {0.3f, 0.5 * (2.0 - 1.0 / 1.2) / 0.3},   // x = 1.2
    {1000.0f, 0.5 * (2.0 - 1.0 / 4000.0) / 1000.0},
    {0.0f, 2.0},
  };
  // The array is worked on in place: magnitudes go in, and ProcessEnvelope replaces them with
  // gains.
  float* envelope = s.Envelope();
  for (size_t k = 0; k < std::size(bins); ++k) {
    envelope[k] = bins[k].e;
  }
  s.ProcessEnvelope();
  for (size_t k = 0; k < std::size(bins); ++k) {
    // The tolerance is relative because the gains run from 2 down to about 0.001.
    EXPECT_NEAR(envelope[k], bins[k].gain, 1e-5 * bins[k].gain) << "bin " << k << " magnitude " << bins[k].e;
  }
  // Through the module: a loud tone comes out compressed, a quiet one untouched (halved).
  auto peakOut = [](float amplitude) {
    DSPMSpecMax m;
    m.Init(kSpectralRate, 10);
    // 3000 Hz, exactly bin 64 of a 1024-sample frame.
    const std::vector<float> tone = Sine(16384, 48000.0 * 64 / 1024, kSpectralRate, amplitude);
    const std::vector<float> y = FeedMono([&](const float* i, float* o, int n) { m.ProcessMono(i, o, n); }, tone, 512);
    return MaxAbs(y, 8192);
  };
  EXPECT_NEAR(peakOut(0.01f), 0.005, 1e-4);
  // Plain halving would give 1.0 here, so a peak below 0.5 shows the limiting.
  EXPECT_LT(peakOut(2.0f), 0.5);
}

TEST(DSPMSpectralModules, SilenceStaysSilentAndUninitialisedModulesOutputSilence)
{
  Modules m;
  m.dispersion.fFeedback = 0.5f;
  m.dispersion.fLowFreqDelay = 50.0f;
  m.morvel.fDrive = 30.0f;
  m.specMax.fDriveGain = 40.0f;
  const std::vector<float> zeros(2 * 20000, 0.0f);
  const StereoFn fns[] = {
    [&](const float* i, float* o, int n) { m.dispersion.ProcessStereo(i, o, n); },
    [&](const float* i, float* o, int n) { m.morvel.ProcessStereo(i, o, n); },
    [&](const float* i, float* o, int n) { m.specMax.ProcessStereo(i, o, n); },
  };
  for (const StereoFn& f : fns) {
    EXPECT_EQ(MaxAbs(FeedStereo(f, zeros, 512)), 0.0);
  }
  DSPMDispersion d;
  DSPMMorvel mv;
  DSPMSpecMax sm;
  // The output is filled with 9 so that zeros can only come from the module writing them.
  std::vector<float> in(64, 1.0f), out(64, 9.0f);
  d.ProcessStereo(in.data(), out.data(), 32);
  EXPECT_EQ(MaxAbs(out), 0.0);
  std::fill(out.begin(), out.end(), 9.0f);
  mv.ProcessMono(in.data(), out.data(), 64);
  EXPECT_EQ(MaxAbs(out), 0.0);
  std::fill(out.begin(), out.end(), 9.0f);
  sm.ProcessStereo(in.data(), out.data(), 32);
  EXPECT_EQ(MaxAbs(out), 0.0);
  // Order 3 and a third argument of 9 are each refused, while order 10 with 16 or 20 serves the
  // tests above.
  d.Init(kSpectralRate, 3, 20);
  EXPECT_FALSE(d.IsReady());
  d.Init(kSpectralRate, 10, 9);
  EXPECT_FALSE(d.IsReady());
}
