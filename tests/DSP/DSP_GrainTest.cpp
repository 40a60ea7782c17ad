/*
 * Tests an eight-point interpolator, a correlation search for the best matching offset, and the
 * pitch shifter built around grains cut from a ring buffer. In the shifter, GrainTick chooses the
 * length and position of the current grain, BuildGrain fills it from the ring and WindowGrain
 * shapes it. The tests set the fields each step reads and call that step directly, so the order of
 * the steps matters only where several are called in a row. Positions count samples and are folded
 * into the ring with a mask.
 */
#include "DSP/ZIKUformantpitchshift.h"
#include "DSP/ZIKUinterp8.h"
#include "DSP/ZIKUwavesync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// BangRef takes its samples in pairs from the inside out: positions 0 and 1, then -1 and 2, -2 and
// 3, -3 and 4. Passing s in plain order would give the weights to the wrong samples.
float Interpolate(const std::vector<float>& s, float frac)
{
  // s holds the samples at positions −3 … 4.
  float p[8] = {s[3], s[4], s[2], s[5], s[1], s[6], s[0], s[7]};
  return ZIKUinterp8().BangRef(frac, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
}

double Polynomial(double t)
{
  return 0.5 - 0.3 * t + 0.2 * t * t - 0.05 * t * t * t + 0.01 * std::pow(t, 5) - 0.002 * std::pow(t, 7);
}

} // namespace

// At frac 0 and 1 the result is a single inner sample. The outer values are made large so that any
// weight left on them shows.
TEST(Interp8, EndsReturnTheInnerPair)
{
  const std::vector<float> s = {9.0f, -4.0f, 2.0f, 0.75f, -1.25f, 3.0f, 8.0f, -6.0f};
  EXPECT_NEAR(Interpolate(s, 0.0f), 0.75f, 1e-6f);
  EXPECT_NEAR(Interpolate(s, 1.0f), -1.25f, 1e-6f);
}

// Eight points fix a polynomial of degree seven completely, so apart from rounding the
// interpolation has no error to allow for.
TEST(Interp8, ExactForPolynomialsUpToDegreeSeven)
{
  std::vector<float> s;
  for (int t = -3; t <= 4; ++t) {
    s.push_back(static_cast<float>(Polynomial(t)));
  }
  for (float frac : {0.1f, 0.25f, 0.5f, 0.8f}) {
    // Samples reach about 30 in magnitude; single precision carries about 1e-5 of that.
    EXPECT_NEAR(Interpolate(s, frac), Polynomial(frac), 2e-5) << frac;
  }
}

TEST(WaveSync, SingleImpulseGivesItsOffset)
{
  const int N = 32;
  for (int m : {0, 5, 17, N - 1}) {
    SCOPED_TRACE(m);
    // Lags run up to N - 1 and points up to N - 1, so the search buffer needs almost 2N entries.
    // The product is non-zero at lag m alone. Masks of -1 have all bits set and leave each index
    // as it is, which makes the buffers plain arrays.
    ZIKUwavesync sync(N, 1, 1.0f, 1.0f, N / 2);
    const int j = 3;
    std::vector<float> ref(N, 0.0f), search(2 * N, 0.0f);
    ref[j] = 1.0f;
    search[m + j] = 2.0f;
    EXPECT_EQ(sync.GetSyncOffsetCircular(ref.data(), search.data(), 0, 0, -1, -1), m);
  }
}

// A lag counts only if its correlation is above zero. Otherwise 0 is returned, and not the least
// negative lag.
TEST(WaveSync, NoPositiveCorrelationGivesZero)
{
  const int N = 16;
  ZIKUwavesync sync(N, 1, 1.0f, 1.0f, N / 2);
  std::vector<float> ref(N, 1.0f), search(2 * N, -1.0f), silent(2 * N, 0.0f);
  EXPECT_EQ(sync.GetSyncOffsetCircular(ref.data(), search.data(), 0, 0, -1, -1), 0);
  EXPECT_EQ(sync.GetSyncOffsetCircular(ref.data(), silent.data(), 0, 0, -1, -1), 0);
}

TEST(WaveSync, SumsPointsAcrossTheWrapOfCircularBuffers)
{
  // Stereo frames (decimation 2) in a ring of 64 samples; the reference and the search
  // region both wrap past the end of the ring.
  const int N = 8;
  ZIKUwavesync sync(N, 2, 1.0f, 1.0f, N / 2);
  std::vector<float> ring(64, 0.0f);
  const long refStart = 60, searchStart = 40;
  const int j = 4, m = 6;
  // The reference spike is frame 4: indices 68 and 69 fold to 4 and 5. The search spike at index
  // 61 belongs to frame 10 = m + j.
  ring[(refStart + 2 * j) & 63] = 0.5f;
  ring[(refStart + 2 * j + 1) & 63] = 0.5f;
  ring[(searchStart + 2 * (m + j) + 1) & 63] = 1.0f;
  EXPECT_EQ(sync.GetSyncOffsetCircular(ring.data(), ring.data(), refStart, searchStart, 63, 63), m);
  // Both channels of a frame are added into one point: 0.5 + 0.5.
  EXPECT_FLOAT_EQ(sync.fRefPoints[j], 1.0f);
}

TEST(WaveSync, TentPrefersMatchesNearTheBreakpoint)
{
  // A periodic search signal matches equally at lags 4, 12, 20 and 28; the tent picks the
  // one nearest its peak.
  const int N = 32;
  // With a single reference spike at 0, the correlation at lag m is just search[m] times the tent.
  // For a breakpoint of 13, lag 12 is one step away and wins over 20, seven steps away.
  std::vector<float> ref(N, 0.0f), search(2 * N, 0.0f);
  ref[0] = 1.0f;
  for (int i = 4; i < 2 * N; i += 8) {
    search[i] = 1.0f;
  }
  struct Case {
    int breakpoint, want;
  };
  for (const Case c : {Case{4, 4}, Case{13, 12}, Case{21, 20}, Case{28, 28}}) {
    ZIKUwavesync sync(N, 1, 1.0f, 0.0f, c.breakpoint);
    EXPECT_EQ(sync.GetSyncOffsetCircular(ref.data(), search.data(), 0, 0, -1, -1), c.want) << c.breakpoint;
  }
}

// The ring is the smallest power of two that holds at least 16 grains: 16 · 1024 = 16384 fits
// exactly, while 16 · 1025 = 16400 needs the next size. Folding by fMask works only for powers of
// two. Each grain buffer holds two longest grains, a rising and a falling part.
TEST(FormantPitchShift, RingIsThePowerOfTwoAboveSixteenGrains)
{
  struct Case {
    long maxGrain, ring;
  };
  for (const Case c : {Case{1000, 16384}, Case{1024, 16384}, Case{1025, 32768}, Case{2000, 32768}}) {
    ZIKUformantpitchshift shifter(100, 1000, 50, c.maxGrain);
    EXPECT_EQ(shifter.RingLength(), c.ring) << c.maxGrain;
    EXPECT_EQ(shifter.fMask, static_cast<uint32_t>(c.ring - 1));
    EXPECT_EQ(shifter.fGrain[0].size(), static_cast<size_t>(2 * c.maxGrain));
  }
}

TEST(FormantPitchShift, ConstructorSetsTheStartingState)
{
  ZIKUformantpitchshift s(100, 1000, 50, 2000);
  // The search covers 1000 - 100 = 900 points with its breakpoint in the middle. The two read
  // positions start one period of 100 apart, behind the write index.
  EXPECT_EQ(s.fSync.fPoints, 900);
  EXPECT_EQ(s.fSync.fBreakpoint, 450);
  EXPECT_EQ(s.fSync.fDecimation, 1);
  EXPECT_EQ(s.fGrainLength[0], 100);
  EXPECT_EQ(s.fGrainLength[1], 100);
  EXPECT_EQ(s.fReadPosition[0], -100);
  EXPECT_EQ(s.fReadPosition[1], -200);
  EXPECT_EQ(s.fPeriod, 100);
  EXPECT_FLOAT_EQ(s.fFadeCosStep, static_cast<float>(std::cos(std::numbers::pi / 100)));
  EXPECT_EQ(s.fMeasureInterval, 512);
  EXPECT_EQ(s.fSmoothedPeriod, 200.0f);
  EXPECT_TRUE(s.fResample);
}

TEST(FormantPitchShift, GrainTickStartsAWholeNumberOfPeriodsBehindTheWriteIndex)
{
  struct Case {
    float pitchRatio, formantRatio;
    int32_t period, write, wantLength;
  };
  // The length is period · pitch ratio, held to 50 … 2000: 300 · 0.5 = 150, 900 · 4 = 3600 becomes
  // 2000, and 120 · 0.1 = 12 becomes 50.
  const Case cases[] = {
      {1.0f, 1.0f, 150, 5000, 150},
      {0.5f, 1.0f, 300, 20000, 150},
      {4.0f, 1.0f, 900, 40000, 2000}, // capped at the longest grain; the write index wraps
      {0.1f, 2.0f, 120, 7000, 50},    // raised to the shortest grain
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period);
    ZIKUformantpitchshift s(100, 1000, 50, 2000);
    s.fCurrentGrain = 1;
    s.fPitchRatio = c.pitchRatio;
    s.fFormantRatio = c.formantRatio;
    s.fPeriod = c.period;
    s.fWriteIndex = c.write;
    s.fReadPosition[0] = (c.write & s.fMask) - 3 * c.period - 17;
    const int32_t other = s.fReadPosition[0];
    s.GrainTick();
    EXPECT_EQ(s.fGrainLength[1], c.wantLength);
    EXPECT_EQ(s.fWriteIndex, static_cast<int32_t>(c.write & s.fMask));
    const int32_t start = s.fReadPosition[1];
    // Samples needed behind the write index, as the grain reads length / formant ratio of them:
    // 150 / 1 + 4 = 154 in the first case. The two distance checks below allow a span of just one
    // period, so the start must be the latest one that is in step with the other grain.
    const int64_t need = static_cast<int64_t>(c.wantLength / c.formantRatio) + 4;
    EXPECT_EQ((start - other) % c.period, 0);
    EXPECT_GE(s.fWriteIndex - start, need);
    EXPECT_LT(s.fWriteIndex - start - c.period, need);
  }
}

TEST(FormantPitchShift, ReadPositionsAheadOfTheWriteIndexAreMovedBack)
{
  ZIKUformantpitchshift s(100, 1000, 50, 1000);
  s.fWriteIndex = 100;
  s.fReadPosition[0] = 16000; // masked: above the write index, so one ring length back
  s.fCurrentGrain = 1;
  s.GrainTick();
  // -384 folds to the same ring sample as 16000 but lies behind the write index, so distances
  // measured from it come out positive.
  EXPECT_EQ(s.fReadPosition[0], 16000 - 16384);
  EXPECT_LT(s.fReadPosition[1], s.fWriteIndex);
}

TEST(FormantPitchShift, BuildGrainCopiesOrResamplesTheRing)
{
  ZIKUformantpitchshift s(100, 1000, 50, 2000);
  for (long i = 0; i < s.RingLength(); ++i) {
    s.fRing[i] = static_cast<float>(i % 4096) * 0.25f;
  }
  s.fCurrentGrain = 0;
  s.fGrainLength[0] = 120;
  s.fGrainLength[1] = 80;
  s.fReadPosition[0] = 1000;

  s.fResample = false;
  s.BuildGrain();
  // The buffer holds the other grain's 80 rising samples and then its own 120. Read position 1000
  // is the centre and lands at index 80, so the plain copy starts at 920.
  EXPECT_EQ(s.fGrainOffset[0], 80);
  for (int k = 0; k < 200; ++k) {
    ASSERT_EQ(s.fGrain[0][k], (920 + k) * 0.25f) << k;
  }

  // A ramp is a polynomial: resampling it at half speed gives exact midpoints.
  s.fResample = true;
  s.fFormantRatio = 2.0f;
  s.BuildGrain();
  for (int k = 0; k < 200; ++k) {
    ASSERT_NEAR(s.fGrain[0][k], (960 + 0.5 * k) * 0.25, 1e-3) << k;
  }
}

TEST(FormantPitchShift, ExtremeRatiosStayInsideTheRing)
{
  // Covers vanishing and huge ratios, division by zero, a negative length and NaN, which slips
  // past ordinary comparisons. The length must still end up between 50 and 2000.
  for (float ratio : {1e-30f, 1e30f, 0.0f, -1.0f, std::nanf("")}) {
    ZIKUformantpitchshift s(100, 1000, 50, 2000);
    s.fFormantRatio = ratio;
    s.fPitchRatio = ratio;
    s.fWriteIndex = 9000;
    s.GrainTick();
    s.BuildGrain();
    EXPECT_GE(s.fGrainLength[0], 50) << ratio;
    EXPECT_LE(s.fGrainLength[0], 2000) << ratio;
  }
}

TEST(FormantPitchShift, GrainTickCentresTheGrainOnThePeriodsPeak)
{
  ZIKUformantpitchshift s(100, 1000, 50, 2000);
  for (long i = 37; i < s.RingLength(); i += 150) {
    s.fRing[i] = 1.0f;
  }
  s.fPeriod = 150;
  s.fWriteIndex = 20000;
  s.fReadPosition[0] = 20000 - 1000; // a whole number of periods away from no peak
  s.fCurrentGrain = 1;
  s.GrainTick();
  // In C++ the remainder takes the sign of the start, so 150 is added to fold a negative one.
  // Without centring, the start would stay in step with 19000, whose remainder is 100.
  EXPECT_EQ(((s.fReadPosition[1] % 150) + 150) % 150, 37);
  EXPECT_GE(s.fWriteIndex - s.fReadPosition[1], static_cast<int64_t>(s.fGrainLength[1]) + 4);
}

// With the driver's fades (rising over the other grain's length, falling over its own), a
// windowed grain of ones is a raised cosine one period either side of its centre.
TEST(FormantPitchShift, WindowGrainLimitsLongGrainsToOnePeriodEitherSide)
{
  struct Case {
    int32_t rising, falling, period;
    float formantRatio;
  };
  for (const Case c : {Case{400, 300, 100, 1.0f}, Case{300, 300, 150, 0.5f}, Case{200, 100, 120, 1.0f}}) {
    SCOPED_TRACE(c.rising);
    ZIKUformantpitchshift s(100, 1000, 50, 2000);
    s.fCurrentGrain = 0;
    s.fGrainLength[1] = c.rising;
    s.fGrainLength[0] = c.falling;
    s.fPeriod = c.period;
    s.fFormantRatio = c.formantRatio;
    std::fill(s.fGrain[0].begin(), s.fGrain[0].end(), 1.0f);
    s.WindowGrain();
    // Half-width of the wanted bell, in grain samples. In the first case both sides are cut at
    // 100; in the last the rising side is cut at 120, while the falling fade of 100 is already
    // shorter and sets the limit itself.
    const double half = c.period * c.formantRatio;
    for (int32_t k = 0; k < c.rising + c.falling; ++k) {
      const bool rising = k < c.rising;
      const double fade = rising ? c.rising : c.falling;
      const double d = rising ? c.rising - k : k - c.rising;
      const double faded = s.fGrain[0][k] * (0.5 + 0.5 * std::cos(std::numbers::pi * d / fade));
      const double limit = std::min(half, fade);
      const double want = d < limit ? 0.5 + 0.5 * std::cos(std::numbers::pi * d / limit) : 0.0;
      ASSERT_NEAR(faded, want, 1e-6) << k;
    }
  }
}
