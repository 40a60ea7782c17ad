/*
 * Tests a table-driven resampler, a low-pass filter used against aliasing, and a pitch detector
 * that works on successive windows. The resampler and the filter keep their tables in static
 * members, so a table built by one test stays in force for the next; the tests that depend on one
 * therefore call Initialize first. The detector keeps its state per instance and moves from
 * Searching through Uncertain to Tracking as windows agree. Signals are sines of known frequency,
 * so the expected gains and periods follow directly.
 */
#include "DSP/DSP_PitchDetect.h"
#include "DSP/DSP_antiAlias.h"
#include "DSP/DSP_resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {


// A unit sine given in cycles per sample; callers who think in periods pass 1 / period. The phase
// is calculated in double, so long signals do not drift.
std::vector<float> Sine(double cycles, long n, double phase = 0.0)
{
  std::vector<float> x(n);
  for (long i = 0; i < n; ++i) {
    x[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * cycles * i + phase));
  }
  return x;
}

} // namespace

// Order 7 uses eight samples with weights 0 to 7, the output lying between samples 3 and 4. A
// fraction of 0 therefore picks sample 3 alone, and 1 picks sample 4.
TEST(Resample, TableRowsAreLagrangeWeights)
{
  ASSERT_EQ(DSP_resample::Initialize(7, 1024, true), 1);
  EXPECT_EQ(DSP_resample::sOrder, 7);
  EXPECT_EQ(DSP_resample::Centre(), 3);
  const float* first = DSP_resample::Weights(0.0);
  const float* last = DSP_resample::Weights(1.0);
  for (int k = 0; k <= 7; ++k) {
    EXPECT_NEAR(first[k], k == 3 ? 1.0f : 0.0f, 1e-6f) << k;
    EXPECT_NEAR(last[k], k == 4 ? 1.0f : 0.0f, 1e-6f) << k;
  }
  // Every row sums to 1 (a constant is reproduced) and reproduces a ramp.
  for (double frac : {0.125, 0.5, 0.75}) {
    const float* w = DSP_resample::Weights(frac);
    double sum = 0, ramp = 0;
    for (int k = 0; k <= 7; ++k) {
      sum += w[k];
      // On a ramp whose samples equal their index, the result must be the position itself, for
      // instance 3.125 for a fraction of 0.125.
      ramp += w[k] * k;
    }
    EXPECT_NEAR(sum, 1.0, 1e-5) << frac;
    EXPECT_NEAR(ramp, 3.0 + frac, 1e-5) << frac;
  }
}

TEST(Resample, OrderIsCappedAndAKeptTableKeepsItsShape)
{
  ASSERT_EQ(DSP_resample::Initialize(80, 64, true), 1);
  EXPECT_EQ(DSP_resample::sOrder, 49);
  ASSERT_EQ(DSP_resample::Initialize(7, 256, true), 1);
  // With false as the last argument an existing table is kept. The call still reports success, but
  // the order stays 7 and the size 256, so a caller cannot assume it got the shape it asked for.
  EXPECT_EQ(DSP_resample::Initialize(3, 16, false), 1);
  EXPECT_EQ(DSP_resample::sOrder, 7);
  EXPECT_EQ(DSP_resample::sSincTableSize, 256);
  EXPECT_EQ(DSP_resample::Initialize(7, 0, true), 0);
  EXPECT_EQ(DSP_resample::Initialize(-1, 16, true), 0);
}

TEST(Resample, SineOfKnownFrequencyKeepsItsShapeAt48k)
{
  ASSERT_EQ(DSP_resample::Initialize(7, 1024, true), 1);
  // 1 kHz stereo at 44.1 kHz to 48 kHz; the right channel in opposite phase.
  const long inFrames = 4410;
  const std::vector<float> left = Sine(1000.0 / 44100.0, inFrames);
  std::vector<float> in(2 * inFrames);
  for (long i = 0; i < inFrames; ++i) {
    in[2 * i] = left[i];
    in[2 * i + 1] = -left[i];
  }
  // Input frames per output frame, 0.91875, so that 4800 outputs span exactly the 4410 inputs. The
  // opposite-phase right channel would reveal swapped or mixed channels.
  const double step = 44100.0 / 48000.0;
  const long outFrames = 4800;
  std::vector<float> out(2 * outFrames);
  DSP_resample::Resample(in.data(), inFrames, 2, 0.0, step, out.data(), outFrames);
  // Near the ends the eight-sample reach runs past the input, and the silence found there bends
  // the sine. Ten frames on each side keep the comparison clear of that.
  for (long j = 10; j < outFrames - 10; ++j) {
    const double want = std::sin(2.0 * std::numbers::pi * 1000.0 * j / 48000.0);
    ASSERT_NEAR(out[2 * j], want, 2e-4) << j;
    ASSERT_NEAR(out[2 * j + 1], -want, 2e-4) << j;
  }
  // At the edges the missing input reads as silence instead of outside the buffer.
  EXPECT_TRUE(std::isfinite(out[0]));
  EXPECT_TRUE(std::isfinite(out[2 * outFrames - 1]));
}

TEST(AntiAlias, KaiserWindowIsSymmetricAndPeaksAtOne)
{
  std::vector<float> w(11);
  DSP_antiAlias::Kaiser(w.data(), 5.0f, 11);
  EXPECT_FLOAT_EQ(w[5], 1.0f);
  EXPECT_NEAR(w[0], 1.0 / 27.239871823604, 1e-6); // 1 / I0(5)
  for (int i = 0; i < 11; ++i) {
    EXPECT_FLOAT_EQ(w[i], w[10 - i]) << i;
  }
}

TEST(AntiAlias, PassesLowTonesAndRejectsTonesAboveTheCutoff)
{
  ASSERT_EQ(DSP_antiAlias::Initialize(50, 512), 1);
  EXPECT_EQ(DSP_antiAlias::sAntiAliasOrder, 50);
  struct Case {
    double cycles; // per sample
    double minDb, maxDb;
  };
  // Cut-off at a quarter of half the sample rate: 0.125 cycles per sample.
  const Case cases[] = {{0.02, -0.2, 0.2}, {0.2, -200.0, -40.0}, {0.4, -200.0, -40.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cycles);
    DSP_antiAlias filter;
    filter.SetCutoff(0.25f);
    filter.Rewind();
    double inPower = 0, outPower = 0;
    const long n = 2000;
    const std::vector<float> x = Sine(c.cycles, n);
    for (long i = 0; i < n; ++i) {
      const float y = filter.ProcessFrame(x[i]);
      // After 200 settling samples, 1800 remain. They hold 36, 360 and 720 whole cycles of the
      // three tones, so the filter's delay does not disturb the power ratio.
      if (i >= 200) {
        inPower += x[i] * x[i];
        outPower += y * y;
      }
    }
    const double db = 10.0 * std::log10(outPower / inPower);
    EXPECT_GT(db, c.minDb);
    EXPECT_LT(db, c.maxDb);
  }
}

TEST(AntiAlias, DelaysByHalfTheOrderPlusOne)
{
  ASSERT_EQ(DSP_antiAlias::Initialize(21, 64), 1);
  // An odd order is lowered to the next even one, which gives the 21 taps a middle tap and the
  // delay a whole number of samples: 20 / 2 + 1 = 11.
  EXPECT_EQ(DSP_antiAlias::sAntiAliasOrder, 20);
  DSP_antiAlias filter;
  filter.SetCutoff(1.0f);
  std::vector<float> h;
  for (int i = 0; i < 30; ++i) {
    h.push_back(filter.ProcessFrame(i == 0 ? 1.0f : 0.0f));
  }
  const long peak = std::max_element(h.begin(), h.end()) - h.begin();
  EXPECT_EQ(peak, 11);
  // Covers h[1] to h[21], the whole response. Its symmetry means that all frequencies are delayed
  // equally.
  for (int k = 1; k <= 10; ++k) {
    EXPECT_FLOAT_EQ(h[11 - k], h[11 + k]) << k;
  }
}

// An order of 52 and a table size of 1 are refused with 0, while 50 is accepted in an earlier
// test.
TEST(AntiAlias, UnsupportedSizesAreRefusedAndInstancesSurviveARebuild)
{
  EXPECT_EQ(DSP_antiAlias::Initialize(52, 64), 0);
  EXPECT_EQ(DSP_antiAlias::Initialize(20, 1), 0);
  ASSERT_EQ(DSP_antiAlias::Initialize(40, 512), 1);
  DSP_antiAlias filter;
  filter.SetCutoff(0.9f);
  // Replaces the shared table by a much smaller one while filter is still alive. Whatever the
  // instance worked out for order 40 and size 512 must not lead it outside the new table; after
  // Rewind it still has to pass a constant.
  ASSERT_EQ(DSP_antiAlias::Initialize(10, 8), 1);
  filter.Rewind();
  float y = 0;
  for (int i = 0; i < 50; ++i) {
    y = filter.ProcessFrame(1.0f);
  }
  EXPECT_TRUE(std::isfinite(y));
  EXPECT_GT(y, 0.5f);
}

TEST(PitchDetect, CandidateTableAndWorkingLength)
{
  DSP_PitchDetect detector;
  const int first[] = {13, 15, 17, 19, 21, 23, 25, 27, 29, 31};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(detector.fCandidates[i], first[i]) << i;
  }
  EXPECT_EQ(detector.fCandidates[DSP_PitchDetect::kCandidates - 1], 796);
  // Buffers handed to the detector must hold this many samples. The length follows from the
  // candidate table, so a change to the lags changes what callers have to supply.
  EXPECT_EQ(detector.fWorkingLength, 600 + detector.fCandidates[114]);
  EXPECT_EQ(detector.fPeriod, 500);
  EXPECT_EQ(detector.fState, DSP_PitchDetect::State::Searching);
}

TEST(PitchDetect, FindsConfirmsAndTracksSinesOfKnownFrequency)
{
  for (double hz : {110.0, 220.0, 441.0, 1000.0, 2000.0}) {
    SCOPED_TRACE(hz);
    DSP_PitchDetect detector;
    const double period = 44100.0 / hz;
    // Windows start 600 samples apart, and the last one still needs a full working length after
    // its start. The detector is given no sample rate and reports its period in samples: 441 Hz at
    // 44.1 kHz is 100.
    const std::vector<float> signal = Sine(1.0 / period, 600 * 6 + detector.fWorkingLength, 0.3);
    float found = 0;
    for (int window = 0; window < 6; ++window) {
      found = detector.DeterminePeriod(signal.data() + 600 * window);
    }
    EXPECT_NEAR(found, period, 0.01 * period);
    EXPECT_EQ(detector.fState, DSP_PitchDetect::State::Tracking);
  }
}

// The period a first window finds, waiting for confirmation, is the refined one, not the
// whole lag of the correlation peak it was refined from.
TEST(PitchDetect, TheProvisionalPeriodIsTheRefinedOne)
{
  for (double period : {21.4, 47.6, 130.3}) {
    SCOPED_TRACE(period);
    DSP_PitchDetect detector;
    const std::vector<float> signal = Sine(1.0 / period, detector.fWorkingLength, 0.3);
    const float found = detector.DeterminePeriod(signal.data());
    // One window is enough to propose a period but not to lock on to it. None of the three periods
    // is a whole number, so a stored whole lag could not equal the refined value returned.
    ASSERT_EQ(detector.fState, DSP_PitchDetect::State::Uncertain);
    ASSERT_NEAR(found, period, 0.01 * period);
    EXPECT_EQ(detector.fProvisional, found);
  }
}

TEST(PitchDetect, SilenceHasNoPeriodAndAToneChangeIsFoundAgain)
{
  DSP_PitchDetect detector;
  const std::vector<float> silence(detector.fWorkingLength, 0.0f);
  // A negative result means that no period was found; its size is the resting estimate of 500, the
  // value Rewind restores.
  EXPECT_EQ(detector.DeterminePeriod(silence.data()), -500.0f);
  EXPECT_EQ(detector.fState, DSP_PitchDetect::State::Searching);

  const std::vector<float> low = Sine(1.0 / 300.0, detector.fWorkingLength);
  // The same buffer is passed each time. Its windows agree perfectly, which brings the detector to
  // Tracking within three calls.
  for (int i = 0; i < 3; ++i) {
    detector.DeterminePeriod(low.data());
  }
  ASSERT_EQ(detector.fState, DSP_PitchDetect::State::Tracking);
  // A jump to a period that 300 is no multiple of leaves the ±5 % tracking range; the
  // detector searches again. (A divisor of the tracked period would stay locked to it,
  // since the signal is periodic in both.)
  const std::vector<float> high = Sine(1.0 / 130.0, detector.fWorkingLength);
  float found = 0;
  for (int i = 0; i < 4; ++i) {
    found = detector.DeterminePeriod(high.data());
  }
  EXPECT_NEAR(found, 130.0f, 1.3f);
  EXPECT_EQ(detector.fState, DSP_PitchDetect::State::Tracking);

  detector.Rewind();
  EXPECT_EQ(detector.fPeriodEstimate, 500.0f);
  EXPECT_EQ(detector.fState, DSP_PitchDetect::State::Searching);
}

// Over 100 windows of noise at most 5 may report a period, and none may lead to Tracking, since
// chance matches in successive windows seldom agree. The seed is fixed, but normal_distribution
// may yield different values in another standard library, so the limits need some slack.
TEST(PitchDetect, NoiseIsNotTakenForAPitchButANoisyToneIs)
{
  std::mt19937 gen(3);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  int periods = 0;
  for (int trial = 0; trial < 10; ++trial) {
    DSP_PitchDetect detector;
    std::vector<float> x(detector.fWorkingLength + 600 * 10);
    for (float& v : x) {
      v = noise(gen);
    }
    for (int window = 0; window < 10; ++window) {
      periods += detector.DeterminePeriod(x.data() + 600 * window) > 0.0f;
      EXPECT_NE(detector.fState, DSP_PitchDetect::State::Tracking);
    }
  }
  EXPECT_LE(periods, 5);

  // A 180-sample tone with noise 10 dB below it.
  DSP_PitchDetect detector;
  std::vector<float> x = Sine(1.0 / 180.0, detector.fWorkingLength + 600 * 6);
  // The sine's RMS is 0.7071, and 0.3162 is the amplitude ratio for -10 dB, which gives a standard
  // deviation of about 0.224.
  std::normal_distribution<float> quiet(0.0f, 0.7071f * 0.3162f);
  for (float& v : x) {
    v += quiet(gen);
  }
  float found = 0;
  for (int window = 0; window < 6; ++window) {
    found = detector.DeterminePeriod(x.data() + 600 * window);
  }
  EXPECT_NEAR(found, 180.0f, 3.6f); // 2 %: the correlation sees 150 noisy points
  EXPECT_EQ(detector.fState, DSP_PitchDetect::State::Tracking);
}
