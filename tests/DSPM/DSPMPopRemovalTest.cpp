/*
 * Tests the click remover and the linear prediction routines. The remover is a delay line of fixed
 * length: audio it does not repair must come out bit-identical, only later, while repaired
 * stretches are compared with the click-free signal within a tolerance. The prediction tests fit
 * coefficients with memcof first and then pass them on to extrapolate a signal or evaluate its
 * spectrum. Where a DSPMPredictionWork is passed, the caller owns that scratch memory.
 */
#include "DSP/DSPM/DSPMLinearPrediction.h"
#include "DSP/DSPM/DSPMPopRemoval.h"
#include "DSPM/DSPMTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

using namespace dspmtest;

namespace {

constexpr float kPopRate = 44100.0f;
// Delay of the remover in frames, the same for mono and stereo; about 46 ms at 44100 Hz.
// Interleaved stereo indices need it doubled.
constexpr size_t kDelay = 2048;

std::vector<float> Feed(DSPMPopRemoval& pop, const std::vector<float>& x, short channels, long block = 512)
{
  std::vector<float> y(x.size());
  const long frames = static_cast<long>(x.size()) / channels;
  // Positions count frames, so pointers advance by frames times channels. The last call takes
  // whatever remains.
  for (long at = 0; at < frames; at += block) {
    const long n = std::min(block, frames - at);
    pop.Process(x.data() + at * channels, y.data() + at * channels, channels, n);
  }
  return y;
}

} // namespace

TEST(DSPMPopRemoval, CleanSinePassesUnchangedAfterTheDelay)
{
  for (float sensitivity : {0.0f, 0.5f, 1.0f}) {
    auto pop = std::make_unique<DSPMPopRemoval>(kPopRate);
    pop->setSensitivity(sensitivity);
    const std::vector<float> x = Interleave(Sine(20000, 440.0, kPopRate, 0.5), Sine(20000, 1000.0, kPopRate, 0.3));
    const std::vector<float> y = Feed(*pop, x, 2);
    EXPECT_EQ(MaxAbs(y, 0, 2 * kDelay), 0.0);
    for (size_t i = 2 * kDelay; i < y.size(); ++i) {
      // Exact equality, even at full sensitivity: a steady tone must not be taken for a click, and
      // audio that is not repaired must not pass through any rounding.
      ASSERT_EQ(y[i], x[i - 2 * kDelay]) << "sensitivity " << sensitivity << " sample " << i;
    }
  }
}

TEST(DSPMPopRemoval, RepairsAClickInOneChannelOnly)
{
  struct Case {
    double hz;
    float click;
  };
  // Clicks of both signs on tones from 200 to 3000 Hz. At the higher pitches a replacement that is
  // slightly out of phase gives a larger error.
  for (const Case c : {Case{440.0, 0.9f}, Case{200.0, -0.8f}, Case{1500.0, 0.7f}, Case{3000.0, 0.6f}}) {
    auto pop = std::make_unique<DSPMPopRemoval>(kPopRate);
    pop->setSensitivity(0.5f);
    const std::vector<float> clean = Sine(20000, c.hz, kPopRate, 0.1);
    std::vector<float> clicked = clean;
    clicked[10000] += c.click;
    const std::vector<float> right = Sine(20000, 300.0, kPopRate, 0.3);
    const std::vector<float> y = Feed(*pop, Interleave(clicked, right), 2);
    const std::vector<float> left = Channel(y, 0);
    double err = 0.0;
    // Looks only at 100 samples either side of the click at 10000, read at their delayed position
    // in the output.
    for (size_t i = 9900; i < 10100; ++i) {
      err = std::max(err, std::fabs(static_cast<double>(left[i + kDelay]) - clean[i]));
    }
    // Tight enough that a stretch predicted one sample out of step would show.
    EXPECT_LT(err, 1e-3) << c.hz << " Hz";
    const std::vector<float> r = Channel(y, 1);
    for (size_t i = kDelay; i < r.size(); ++i) {
      // The clean channel must come through bit for bit, so a repair on the left may not touch the
      // right.
      ASSERT_EQ(r[i], right[i - kDelay]) << i;
    }
  }
}

TEST(DSPMPopRemoval, RepairsAShortBurstInMono)
{
  auto pop = std::make_unique<DSPMPopRemoval>(kPopRate);
  pop->setSensitivity(0.7f);
  const std::vector<float> clean = Sine(30000, 330.0, kPopRate, 0.1);
  std::vector<float> clicked = clean;
  // Twelve samples in a row are damaged, so more of the tone has to be predicted than for a single
  // click; the tolerance is 0.05 here instead of 0.001.
  const std::vector<float> burst = Noise(12, 3, 0.9f);
  for (size_t i = 0; i < burst.size(); ++i) {
    clicked[15000 + i] += burst[i];
  }
  const std::vector<float> y = Feed(*pop, clicked, 1, 100);
  double err = 0.0;
  for (size_t i = 14900; i < 15100; ++i) {
    err = std::max(err, std::fabs(static_cast<double>(y[i + kDelay]) - clean[i]));
  }
  EXPECT_LT(err, 0.05);
}

TEST(DSPMPopRemoval, LongBurstIsLeftAlone)
{
  auto pop = std::make_unique<DSPMPopRemoval>(kPopRate);
  pop->setSensitivity(1.0f);
  std::vector<float> x = Sine(20000, 440.0, kPopRate, 0.2);
  // A hundred samples is past what the remover will replace, even at the highest sensitivity. It
  // then has to leave the burst entirely as it is, not repair part of it.
  const std::vector<float> burst = Noise(100, 4, 0.9f);
  for (size_t i = 0; i < burst.size(); ++i) {
    x[8000 + i] += burst[i];
  }
  const std::vector<float> y = Feed(*pop, x, 1);
  for (size_t i = kDelay; i < y.size(); ++i) {
    ASSERT_EQ(y[i], x[i - kDelay]) << i;
  }
}

TEST(DSPMPopRemoval, SensitivitySetsTheThreshold)
{
  DSPMPopRemoval pop(kPopRate);
  // The threshold in force before any setter is called, 10^1.2 / 2048, about 0.0077.
  EXPECT_NEAR(pop.getThreshold(), std::pow(10.0, 1.2) / 2048.0, 1e-7);
  pop.setSensitivity(1.0f);
  EXPECT_FLOAT_EQ(pop.getThreshold(), 1.0f / 2048.0f);
  pop.setSensitivity(0.0f);
  // Sensitivity runs against the threshold: 1 gives the lowest, about 0.0005, and 0 the highest. A
  // value given to setThreshold afterwards replaces the one derived from sensitivity.
  EXPECT_NEAR(pop.getThreshold(), 0.0814, 1e-4);
  pop.setThreshold(0.25f);
  EXPECT_EQ(pop.getThreshold(), 0.25f);
}

TEST(DSPMPopRemoval, ResetSilencesTheNextDelayAndOtherChannelCountsDoNothing)
{
  DSPMPopRemoval pop(kPopRate);
  const std::vector<float> x = Noise(6000, 5);
  Feed(pop, x, 1);
  pop.Reset();
  const std::vector<float> y = Feed(pop, x, 1);
  EXPECT_EQ(MaxAbs(y, 0, kDelay), 0.0);
  // The first new sample appears right after the delay, so Reset restarts the line at its
  // beginning as well as clearing it.
  EXPECT_EQ(y[kDelay], x[0]);
  std::vector<float> out(300, 3.0f);
  // Three channels, then zero frames: both calls must return without writing, so the 3.0 markers
  // survive.
  pop.Process(x.data(), out.data(), 3, 100);
  pop.Process(x.data(), out.data(), 2, 0);
  EXPECT_EQ(out, std::vector<float>(300, 3.0f));
}

TEST(DSPMPopRemoval, SilenceStaysSilent)
{
  DSPMPopRemoval pop(kPopRate);
  pop.setSensitivity(1.0f);
  const std::vector<float> y = Feed(pop, std::vector<float>(200000, 0.0f), 2);
  EXPECT_EQ(MaxAbs(y), 0.0);
}

TEST(DSPMPopRemoval, InstancesOnTwoThreadsRepairIndependently)
{
  std::vector<float> clicked = Sine(40000, 440.0, kPopRate, 0.3);
  // Twelve clicks, at 5000, 8000 and so on up to 38000, keep both threads repairing during the
  // run.
  for (size_t at = 5000; at < 40000; at += 3000) {
    clicked[at] += 0.9f;
  }
  const std::vector<float> x = Interleave(clicked, clicked);
  DSPMPopRemoval reference(kPopRate);
  const std::vector<float> expected = Feed(reference, x, 2, 64);
  std::vector<float> a, b;
  // Each thread owns its remover and its result vector and only reads the shared input. Scratch
  // memory shared between instances could make a result differ from the single-threaded reference.
  // The results are read after both joins.
  std::thread ta([&] {
    DSPMPopRemoval pop(kPopRate);
    a = Feed(pop, x, 2, 64);
  });
  std::thread tb([&] {
    DSPMPopRemoval pop(kPopRate);
    b = Feed(pop, x, 2, 64);
  });
  ta.join();
  tb.join();
  EXPECT_EQ(a, expected);
  EXPECT_EQ(b, expected);
}

TEST(DSPMLinearPrediction, BurgFitOfASineIsItsTwoTermRecurrence)
{
  // A sine satisfies x[t] = 2 cos(w) x[t-1] - x[t-2], so two coefficients describe it completely.
  // At 0.05 cycles per sample the first is about 1.902.
  const double w = 2.0 * std::numbers::pi * 0.05;
  const std::vector<float> x = Sine(128, 0.05, 1.0, 1.0, 0.3);
  float d[2] = {0, 0};
  // Starts at an impossible value, so the check for zero or more also proves that the residual was
  // written.
  float xms = -1.0f;
  EXPECT_EQ(memcof(x.data(), 128, 2, &xms, d, 0.0f), 2);
  EXPECT_NEAR(d[0], 2.0 * std::cos(w), 1e-2);
  EXPECT_NEAR(d[1], -1.0, 1e-2);
  EXPECT_LT(xms, 1e-3f);
  EXPECT_GE(xms, 0.0f);
}

TEST(DSPMLinearPrediction, RecoversAnAutoregressiveModel)
{
  // x[t] = 0.75·x[t−1] − 0.5·x[t−2] + e[t]
  const std::vector<float> e = Noise(2048, 6, 1.0f);
  std::vector<float> x(2048, 0.0f);
  for (size_t t = 2; t < x.size(); ++t) {
    x[t] = 0.75f * x[t - 1] - 0.5f * x[t - 2] + e[t];
  }
  float d[4] = {};
  float xms = 0.0f;
  DSPMPredictionWork work{};
  EXPECT_EQ(memcof(x.data(), 2048, 4, &xms, d, 0.0f, work), 4);
  EXPECT_NEAR(d[0], 0.75, 0.06);
  EXPECT_NEAR(d[1], -0.5, 0.06);
  EXPECT_NEAR(d[2], 0.0, 0.06);
  EXPECT_NEAR(d[3], 0.0, 0.06);
  // What the model cannot predict is the noise e itself. Values spread evenly over -1 to 1 have a
  // mean square of 1/3.
  EXPECT_NEAR(xms, 1.0 / 3.0, 0.05);
  // A tolerance stops the fit once more poles no longer lower the residual.
  float early[4] = {};
  const long order = memcof(x.data(), 2048, 4, &xms, early, 0.01f, work);
  EXPECT_GE(order, 2);
  // The data has two real poles' worth of structure, so the fit may not stop before order 2, and
  // with the tolerance it may not use the full four.
  EXPECT_LT(order, 4);
}

TEST(DSPMLinearPrediction, AllZeroDataFailsAndLeavesCoefficients)
{
  const std::vector<float> zeros(128, 0.0f);
  float d[16];
  // A marker value that shows whether the failed fit wrote to the coefficients.
  std::fill(std::begin(d), std::end(d), 0.125f);
  float xms = 9.0f;
  EXPECT_EQ(memcof(zeros.data(), 128, 16, &xms, d, 0.0f), -1);
  for (float v : d) {
    EXPECT_EQ(v, 0.125f);
  }
  EXPECT_EQ(memcof(zeros.data(), 4000, 16, &xms, d, 0.0f), -1);
  EXPECT_EQ(memcof(zeros.data(), 16, 16, &xms, d, 0.0f), -1);
}

TEST(DSPMLinearPrediction, PredictionContinuesASineBothWays)
{
  const std::vector<float> x = Sine(300, 0.02, 1.0, 1.0);
  float d[16] = {};
  float xms = 0.0f;
  ASSERT_EQ(memcof(x.data(), 128, 16, &xms, d, 0.0f), 16);
  float future[50];
  // Only the first 128 samples were used for the fit, so x[128] onwards is a true continuation to
  // compare with.
  predic2(x.data(), 128, d, 16, future, 50);
  for (int i = 0; i < 50; ++i) {
    EXPECT_NEAR(future[i], x[128 + static_cast<size_t>(i)], 5e-3) << i;
  }
  // Backwards: the register holds x[199] … x[184] with x[184] the most recent.
  float reversed[16];
  // A sine obeys the same recurrence in either time direction, so the forward coefficients also
  // serve here. The register ends with x[184], which makes x[183] the first value predicted.
  for (int i = 0; i < 16; ++i) {
    reversed[i] = x[199 - static_cast<size_t>(i)];
  }
  float past[40];
  predic(reversed, d, 16, past, 40);
  for (int i = 0; i < 40; ++i) {
    EXPECT_NEAR(past[i], x[183 - static_cast<size_t>(i)], 5e-3) << i;
  }
}

TEST(DSPMLinearPrediction, SpectrumPeaksAtTheToneAndResidueIsSmall)
{
  const std::vector<float> x = Sine(512, 0.125, 1.0, 1.0, 0.1);
  float d[4] = {};
  float xms = 0.0f;
  memcof(x.data(), 512, 4, &xms, d, 0.0f);
  EXPECT_GT(evlmem(0.125f, d, 4, xms), 100.0f * evlmem(0.3f, d, 4, xms));
  std::vector<float> residual(512, 0.0f), spectrum(256, 0.0f);
  DSPMPredictionWork work{};
  // Runs before residue2, which gets no input signal and works from what this call left in the
  // shared work area.
  residue(x.data(), residual.data(), 512, 4, work);
  // Skips the first four samples, which do not have four predecessors to be predicted from.
  EXPECT_LT(MaxAbs(residual, 4), 1e-3);
  residue2(nullptr, spectrum.data(), 512, 4, work);
  size_t peak = 0;
  for (size_t i = 1; i < spectrum.size(); ++i) {
    peak = spectrum[i] > spectrum[peak] ? i : peak;
  }
  // A tone at 0.125 cycles per sample over 512 points falls in bin 0.125 * 512 = 64.
  EXPECT_NEAR(static_cast<double>(peak), 64.0, 1.0);
}
