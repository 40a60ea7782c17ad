/*
 * Drives the hum, notch and rumble filters with synthetic tones, noise and constants, and checks
 * what comes out. Gain tests let the filter run first and measure only the tail, where the
 * start-up transient has died away. The filters carry state from call to call, so a new tone or
 * setting gets a new instance, configured before its first block. Tests that compare two routes to
 * the same result, such as in place against separate buffers, ask for bit-identical floats, so the
 * order of the arithmetic matters as well as its accuracy.
 */
#include "DSP/DSPM/DSPMFilterHum.h"
#include "DSP/DSPM/DSPMFilterNotch.h"
#include "DSP/DSPM/DSPMFilterRumble.h"
#include "DSPM/DSPMTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

using namespace dspmtest;

namespace {

constexpr float kFilterRate = 48000.0f;

// Runs a mono signal through the hum filter in blocks of 512, as its owner does.
std::vector<float> HumFiltered(DSPMFilterHum& hum, const std::vector<float>& x)
{
  std::vector<float> out(x.size());
  // The hum filter also writes to its input buffer, so each block is copied here first; the
  // caller's signal stays intact and can still serve as the reference level.
  std::vector<float> scratch(512);
  for (size_t at = 0; at < x.size(); at += 512) {
    const size_t n = std::min<size_t>(512, x.size() - at);
    std::copy(x.begin() + static_cast<long>(at), x.begin() + static_cast<long>(at + n), scratch.begin());
    hum.Process(scratch.data(), out.data() + at, 1, static_cast<long>(n));
  }
  return out;
}

// Gain in dB as the ratio of output to input RMS over the last 24000 of 144000 samples. The first
// 2.5 seconds are left out so that the ringing of narrow notches does not count as signal. The
// filter's state is not cleared here, so callers pass one that has not run before.
double DecibelsThrough(DSPMFilterHum& hum, double hz)
{
  const size_t n = 3 * 48000;
  const std::vector<float> x = Sine(n, hz, kFilterRate);
  const std::vector<float> y = HumFiltered(hum, x);
  const size_t from = n - 24000;
  return 20.0 * std::log10(Rms(y, from, n) / Rms(x, from, n));
}

} // namespace

TEST(DSPMFilterHum, NotchesFundamentalAndHarmonicsByMoreThan40dB)
{
  // Multiples 1 to 4 of the fundamental; the 200 Hz case needs a notch at index 4, because index 0
  // is taken by DC.
  for (double hz : {50.0, 100.0, 150.0, 200.0}) {
    DSPMFilterHum hum(kFilterRate);
    hum.setFrequency(50.0f);
    hum.setWidth(3.0f);
    EXPECT_LT(DecibelsThrough(hum, hz), -40.0) << hz << " Hz";
  }
}

TEST(DSPMFilterHum, PassesFrequenciesBetweenTheNotches)
{
  // 75 and 125 Hz lie midway between neighbouring notches. 1000 Hz is 20 times the fundamental, so
  // this also requires that the row of notches ends before index 20.
  for (double hz : {75.0, 125.0, 1000.0, 10000.0}) {
    DSPMFilterHum hum(kFilterRate);
    hum.setFrequency(50.0f);
    hum.setWidth(3.0f);
    EXPECT_NEAR(DecibelsThrough(hum, hz), 0.0, 0.5) << hz << " Hz";
  }
}

TEST(DSPMFilterHum, RemovesAConstant)
{
  DSPMFilterHum hum(kFilterRate);
  hum.setFrequency(50.0f);
  hum.setWidth(3.0f);
  // A constant is 0 Hz, which is where notch 0 sits. Two seconds are run and only the samples from
  // 90000 on are judged, after the step at the start has decayed.
  const std::vector<float> y = HumFiltered(hum, std::vector<float>(96000, 0.5f));
  EXPECT_LT(MaxAbs(y, 90000), 1e-4);
}

TEST(DSPMFilterHum, TunesNotchesToMultiplesStartingAtDC)
{
  DSPMFilterHum hum(kFilterRate);
  hum.setFrequency(60.5f);
  hum.setWidth(1.25f);
  // Spacing is the set frequency and counting starts at zero: index 0 gives 0 Hz, index 3 gives
  // 181.5 Hz. The width is the same for each notch and does not scale with the index.
  for (int i = 0; i < DSPMFilterHum::kNotchCount; ++i) {
    EXPECT_FLOAT_EQ(hum.Notch(i).getFrequency(), static_cast<float>(i) * 60.5f);
    EXPECT_FLOAT_EQ(hum.Notch(i).getWidth(), 1.25f);
  }
  EXPECT_FLOAT_EQ(hum.getFrequency(), 60.5f);
  EXPECT_FLOAT_EQ(hum.getWidth(), 1.25f);
}

// Pins down the side effect on the input buffer by rebuilding the filter as a chain of single
// notches run in place. Both comparisons are exact, so changing the order of the notches or the
// way the two buffers alternate can fail here even if the sound is the same.
TEST(DSPMFilterHum, InputBufferEndsHoldingTheSecondToLastNotchOutput)
{
  DSPMFilterHum hum(kFilterRate);
  hum.setFrequency(50.0f);
  hum.setWidth(2.0f);
  std::vector<std::unique_ptr<DSPMFilterNotch>> chain;
  for (int i = 0; i < DSPMFilterHum::kNotchCount; ++i) {
    chain.push_back(std::make_unique<DSPMFilterNotch>(kFilterRate));
    chain.back()->setFrequency(50.0f * static_cast<float>(i));
    chain.back()->setWidth(2.0f);
  }
  const std::vector<float> x = Noise(2 * 300, 3);
  std::vector<float> stage = x;
  std::vector<float> secondToLast;
  for (int i = 0; i < DSPMFilterHum::kNotchCount; ++i) {
    if (i == DSPMFilterHum::kNotchCount - 1) {
      // Taken before the last notch runs, so it holds what that notch is about to read.
      secondToLast = stage;
    }
    chain[static_cast<size_t>(i)]->Process(stage.data(), stage.data(), 2, 300);
  }
  std::vector<float> in = x;
  std::vector<float> out(x.size());
  hum.Process(in.data(), out.data(), 2, 300);
  EXPECT_EQ(out, stage);
  EXPECT_EQ(in, secondToLast);
}

TEST(DSPMFilterNotch, ToneGainsFollowTheNotchTransferFunction)
{
  // (1 - c z^-1 + z^-2) / (1 - r c z^-1 + r^2 z^-2), c = 2 cos w0, poles at radius
  // r = 1 - (2 pi width / rate) / sqrt 2: tones near the centre show both the zero and r.
  const double centre = 1000.0, width = 50.0;
  const double w0 = 2.0 * M_PI * centre / kFilterRate;
  // With these numbers r = 1 - 0.006545 / 1.41421, about 0.99537.
  const double r = 1.0 - (2.0 * M_PI * width / kFilterRate) / std::sqrt(2.0);
  auto expectedDb = [&](double hz) {
    // This is z^-1 on the unit circle at the test frequency, so the magnitude of the fraction
    // below is the steady-state gain.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / kFilterRate);
    const double c = 2.0 * std::cos(w0);
    return 20.0 * std::log10(std::abs((1.0 - c * z1 + z1 * z1) / (1.0 - r * c * z1 + r * r * z1 * z1)));
  };
  // The centre itself is left out: the zero lies on the unit circle there, the numerator vanishes
  // and the expected level would run to minus infinity.
  for (double hz : {1010.0, 1020.0, 1040.0, 960.0, 1100.0}) {
    DSPMFilterNotch notch(kFilterRate);
    notch.setFrequency(static_cast<float>(centre));
    notch.setWidth(static_cast<float>(width));
    const size_t n = 2 * 48000;
    const std::vector<float> x = Sine(n, hz, kFilterRate);
    std::vector<float> y(n);
    for (size_t at = 0; at < n; at += 512) {
      notch.Process(x.data() + at, y.data() + at, 1, static_cast<long>(std::min<size_t>(512, n - at)));
    }
    const double db = 20.0 * std::log10(Rms(y, n - 48000, n) / Rms(x, n - 48000, n));
    EXPECT_NEAR(db, expectedDb(hz), 0.05) << hz << " Hz";
  }
}

TEST(DSPMFilterNotch, UnsupportedChannelCountsAndEmptyBlocksTouchNothing)
{
  struct Case {
    short channels;
    long frames;
  };
  // Three channels of 64 frames would need 192 values, which still fits the 256 allocated, so a
  // filter that wrongly ran would show up as changed values. The rumble filter gets the same
  // output buffer, still holding the 7.0 markers.
  for (const Case c : {Case{3, 64}, Case{0, 64}, Case{-1, 64}, Case{2, 0}, Case{1, -5}}) {
    DSPMFilterNotch notch(kFilterRate);
    const std::vector<float> x = Noise(256, 4);
    std::vector<float> out(256, 7.0f);
    notch.Process(x.data(), out.data(), c.channels, c.frames);
    EXPECT_EQ(out, std::vector<float>(256, 7.0f)) << c.channels << " channels, " << c.frames << " frames";
    DSPMFilterRumble rumble(kFilterRate);
    rumble.Process(x.data(), out.data(), c.channels, c.frames);
    EXPECT_EQ(out, std::vector<float>(256, 7.0f)) << c.channels << " channels, " << c.frames << " frames";
  }
}

TEST(DSPMFilters, InPlaceMatchesSeparateBuffers)
{
  for (short channels : {short{1}, short{2}}) {
    const std::vector<float> x = Noise(2000, 5);
    const long frames = static_cast<long>(x.size()) / channels;
    // Two instances with equal settings, since a single one would start its second run with the
    // state left by the first.
    DSPMFilterNotch a(kFilterRate), b(kFilterRate);
    a.setFrequency(440.0f);
    b.setFrequency(440.0f);
    std::vector<float> separate(x.size()), inPlace = x;
    a.Process(x.data(), separate.data(), channels, frames);
    b.Process(inPlace.data(), inPlace.data(), channels, frames);
    EXPECT_EQ(separate, inPlace);

    DSPMFilterRumble r1(kFilterRate), r2(kFilterRate);
    // The notch run has overwritten this buffer, so the rumble comparison needs the input again.
    inPlace = x;
    r1.Process(x.data(), separate.data(), channels, frames);
    r2.Process(inPlace.data(), inPlace.data(), channels, frames);
    EXPECT_EQ(separate, inPlace);
  }
}

TEST(DSPMFilters, StereoChannelsAreIndependent)
{
  // The channels carry unrelated signals, so state or samples shared between them would make the
  // stereo result differ from the two mono runs.
  const std::vector<float> l = Noise(1000, 6);
  const std::vector<float> r = Sine(1000, 300.0, kFilterRate);
  DSPMFilterRumble stereo(kFilterRate), monoL(kFilterRate), monoR(kFilterRate);
  std::vector<float> both = Interleave(l, r);
  stereo.Process(both.data(), both.data(), 2, 1000);
  std::vector<float> yl(1000), yr(1000);
  monoL.Process(l.data(), yl.data(), 1, 1000);
  monoR.Process(r.data(), yr.data(), 1, 1000);
  EXPECT_EQ(Channel(both, 0), yl);
  EXPECT_EQ(Channel(both, 1), yr);
}

TEST(DSPMFilterRumble, PassesNyquistWithUnitGainAndRemovesAConstant)
{
  struct Case {
    float frequency;
    float peak;
  };
  for (const Case c : {Case{100.0f, 3.0f}, Case{40.0f, -6.0f}, Case{95.0f, 6.0f}, Case{5.0f, 0.0f}}) {
    DSPMFilterRumble rumble(kFilterRate);
    rumble.setFrequency(c.frequency);
    rumble.setPeak(c.peak);
    const size_t n = 96000;
    std::vector<float> nyquist(n), constant(n, 0.25f);
    for (size_t i = 0; i < n; ++i) {
      // Alternating signs give the highest frequency the rate can hold, half of it. A high-pass
      // must leave this at 0.5 whatever its cut-off and peak.
      nyquist[i] = (i % 2 == 0) ? 0.5f : -0.5f;
    }
    std::vector<float> y(n);
    rumble.Process(nyquist.data(), y.data(), 1, static_cast<long>(n));
    EXPECT_NEAR(MaxAbs(y, n - 1000), 0.5, 1e-4) << c.frequency;
    // A separate instance, so that the constant is not measured on top of what the alternating
    // signal left behind.
    DSPMFilterRumble dc(kFilterRate);
    dc.setFrequency(c.frequency);
    dc.setPeak(c.peak);
    dc.Process(constant.data(), y.data(), 1, static_cast<long>(n));
    EXPECT_LT(MaxAbs(y, n - 1000), 1e-5) << c.frequency;
  }
}

TEST(DSPMFilterRumble, ResonatesNearTheCutOffWhenThePeakIsRaised)
{
  // Linear gain over the second half of one second of tone, with the cut-off fixed at 100 Hz.
  auto gainAt = [](float peak, double hz) {
    DSPMFilterRumble rumble(kFilterRate);
    rumble.setFrequency(100.0f);
    rumble.setPeak(peak);
    const std::vector<float> x = Sine(48000, hz, kFilterRate);
    std::vector<float> y(x.size());
    rumble.Process(x.data(), y.data(), 1, static_cast<long>(x.size()));
    return Rms(y, 24000, 48000) / Rms(x, 24000, 48000);
  };
  EXPECT_GT(gainAt(6.0f, 100.0), gainAt(-6.0f, 100.0) * 2.0);
  EXPECT_LT(gainAt(0.0f, 20.0), 0.1);
  EXPECT_NEAR(gainAt(0.0f, 5000.0), 1.0, 0.01);
}

TEST(DSPMFilters, DecayToExactSilenceWithoutSubnormals)
{
  DSPMFilterHum hum(kFilterRate);
  hum.setFrequency(60.0f);
  hum.setWidth(2.0f);
  DSPMFilterRumble rumble(kFilterRate);
  rumble.setFrequency(20.0f);
  rumble.setPeak(6.0f);
  // Only the first block carries noise. The other 3999 are silent, about 42 seconds, in which the
  // recursive state has to reach zero instead of lingering in subnormal numbers, which can be very
  // slow to compute with.
  std::vector<float> input = Noise(1024, 7, 1.0f);
  std::vector<float> middle(1024), block(1024);
  bool clean = true;
  for (int i = 0; i < 4000; ++i) {
    rumble.Process(input.data(), middle.data(), 2, 512);
    hum.Process(middle.data(), block.data(), 2, 512);
    // Gathered over each block, because subnormals would appear during the decay and be gone by
    // the last block.
    clean = clean && AllFiniteAndNormal(block);
    std::fill(input.begin(), input.end(), 0.0f);
  }
  EXPECT_TRUE(clean);
  EXPECT_EQ(MaxAbs(block), 0.0);
}
