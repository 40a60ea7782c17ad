/*
 * Compares second-order, first-order and cascaded Butterworth filters with their textbook
 * responses, and checks the limits applied to their parameters. Two measurements are used:
 * Magnitude evaluates the transfer function from the designed coefficients, while SineAmplitude
 * runs a tone through the processing code, which also shows that the design reached the running
 * filter. For the first two filters the type and sample rate are set before the parameters,
 * because the design depends on both. State is cleared before a new signal is measured on a used
 * instance.
 */
#include "DSP/DSP_1stOrderFilter.h"
#include "DSP/DSP_2ndOrderFilter.h"
#include "DSP/ZIKUfilterOrtho.h"
#include "DSP/ZIKUfilterSeries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace {

constexpr double kRate = 48000.0;

// Returns a cleared filter whose coefficients are still to be designed by SetFilterParametersNS.
// As the tests below show, type 0 is low-pass, 1 high-pass, 3 a notch, 4 a peak, 5 a low shelf and
// 6 a high shelf; 2 is the band form.
DSP_2ndOrderFilter<double> MakeBiquad(int type)
{
  DSP_2ndOrderFilter<double> f{};
  f.fType = type;
  f.SetSampleRate(kRate);
  f.ClearState();
  return f;
}

// |H(e^iω)| of the design set.
double Magnitude(const DSP_2ndOrderFilter<double>& f, double w)
{
  // z1 stands for a delay of one sample. The leading 1.0 in the denominator presumes coefficients
  // already divided by a0.
  const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
  return std::abs((f.fB0 + f.fB1 * z1 + f.fB2 * z2) / (1.0 + f.fA1 * z1 + f.fA2 * z2));
}

double Db(double gain) { return 20.0 * std::log10(gain); }

// Amplitude of the steady-state response to a sine of `cycles` per sample, measured as
// √2 × RMS over a whole number of periods after the transient has died away.
template <typename Filter>
double SineAmplitude(Filter&& process, double cycles, int settle, int periodSamples, int periods)
{
  for (int i = 0; i < settle; ++i) {
    process(std::sin(2.0 * std::numbers::pi * cycles * i));
  }
  double sum = 0.0;
  const int count = periodSamples * periods;
  // The index runs on from the settling loop, so the sine's phase does not jump and start a new
  // transient inside the measured stretch.
  for (int i = settle; i < settle + count; ++i) {
    const double y = process(std::sin(2.0 * std::numbers::pi * cycles * i));
    sum += y * y;
  }
  return std::sqrt(2.0 * sum / count);
}

} // namespace

// At 0 dB the amplitude factor is 1 and the numerator equals the denominator, so the filter is
// flat at every frequency and not only at its centre.
TEST(SecondOrderFilter, ZeroDecibelPeakAndShelvesAreIdentity)
{
  for (int type : {4, 5, 6}) {
    SCOPED_TRACE(type);
    auto f = MakeBiquad(type);
    f.SetFilterParametersNS(1000.0, 0.7, 0.0);
    EXPECT_DOUBLE_EQ(f.fA, 1.0);
    EXPECT_NEAR(f.fB0, 1.0, 1e-12);
    EXPECT_NEAR(f.fB1, f.fA1, 1e-12);
    EXPECT_NEAR(f.fB2, f.fA2, 1e-12);
    for (double w : {0.0, 0.1, 1.0, 2.5, std::numbers::pi}) {
      EXPECT_NEAR(Magnitude(f, w), 1.0, 1e-12) << w;
    }
  }
}

TEST(SecondOrderFilter, ShelvesReachTheirGainAtTheFarEnd)
{
  struct Case {
    int type;
    double gainDB;
  };
  const Case cases[] = {{6, 6.0}, {6, -12.0}, {6, 18.0}, {5, 6.0}, {5, -12.0}, {5, 18.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " gain " << c.gainDB);
    auto f = MakeBiquad(c.type);
    f.SetFilterParametersNS(2000.0, 0.707, c.gainDB);
    const double atDC = Db(Magnitude(f, 0.0)), atNyquist = Db(Magnitude(f, std::numbers::pi));
    EXPECT_NEAR(c.type == 6 ? atDC : atNyquist, 0.0, 1e-9);
    EXPECT_NEAR(c.type == 6 ? atNyquist : atDC, c.gainDB, 1e-9);
  }
}

TEST(SecondOrderFilter, PassAndStopBandsOfEachType)
{
  struct Case {
    int type;
    // A negative atCentre means "not checked": the low-pass and high-pass gain at the centre
    // depends on the Q passed in.
    double dc, nyquist, atCentre;
  };
  // Centre 6 kHz at 48 kHz: ω = π/4.
  const Case cases[] = {
      {0, 1.0, 0.0, -1.0},
      {1, 0.0, 1.0, -1.0},
      {3, 1.0, 1.0, 0.0},
      {4, 1.0, 1.0, 2.0}, // +6.02 dB peak
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto f = MakeBiquad(c.type);
    f.SetFilterParametersNS(6000.0, 2.0, 20.0 * std::log10(2.0));
    EXPECT_NEAR(Magnitude(f, 0.0), c.dc, 1e-9);
    EXPECT_NEAR(Magnitude(f, std::numbers::pi), c.nyquist, 1e-9);
    if (c.atCentre >= 0.0) {
      EXPECT_NEAR(Magnitude(f, std::numbers::pi / 4), c.atCentre, 1e-9);
    }
  }
}

// Apart from the middle tap this form shares its coefficients with the high-pass of the same
// settings. The tap is compared exactly, in both the designed and the running set, so even
// replacing it by zero fails here.
TEST(SecondOrderFilter, BandFormKeepsItsFixedMiddleTap)
{
  auto f = MakeBiquad(2);
  f.SetFilterParametersNS(3000.0, 1.0, 0.0);
  auto hp = MakeBiquad(1);
  hp.SetFilterParametersNS(3000.0, 1.0, 0.0);
  EXPECT_EQ(f.fB1, 9.999999960041972e-13);
  EXPECT_EQ(f.fCurB1, 9.999999960041972e-13);
  EXPECT_EQ(f.fB0, hp.fB0);
  EXPECT_EQ(f.fB2, hp.fB2);
  EXPECT_EQ(f.fA1, hp.fA1);
}

// Asking for 20 kHz with a maximum of 10 kHz must take the same path as asking for 10 kHz, hence
// exact equality. fW is held too, not just the coefficients.
TEST(SecondOrderFilter, FrequencyAboveTheMaximumDesignsAtTheMaximum)
{
  auto clamped = MakeBiquad(0);
  clamped.fMaxFrequency = 10000.0;
  clamped.SetFilterParametersNS(20000.0, 0.7, 0.0);
  auto atMax = MakeBiquad(0);
  atMax.SetFilterParametersNS(10000.0, 0.7, 0.0);
  EXPECT_EQ(clamped.fW, atMax.fW);
  EXPECT_EQ(clamped.fB0, atMax.fB0);
  EXPECT_EQ(clamped.fA1, atMax.fA1);
  EXPECT_EQ(clamped.fA2, atMax.fA2);
}

TEST(SecondOrderFilter, UnknownTypeLeavesCoefficientsUnchanged)
{
  auto f = MakeBiquad(0);
  f.SetFilterParametersNS(1000.0, 0.7, 0.0);
  const double b0 = f.fB0, a1 = f.fA1, inv = f.fInvA0;
  for (int type : {7, 12, -1}) {
    f.fType = type;
    // The inputs of the design are changed first, so any recalculation, including one of fInvA0
    // made before the type is looked at, would show.
    f.fCosW = 0.3;
    f.fAlpha = 0.9;
    f.UpdateCoefficients();
    EXPECT_EQ(f.fB0, b0);
    EXPECT_EQ(f.fA1, a1);
    EXPECT_EQ(f.fInvA0, inv);
  }
}

TEST(SecondOrderFilter, ProcessingFollowsTheDesignedResponse)
{
  auto f = MakeBiquad(4);
  f.SetFilterParametersNS(4800.0, 1.5, -9.0);
  // Both channels are run because each keeps its own history; the same -9 dB must come out of
  // either.
  for (int channel : {0, 1}) {
    f.ClearState();
    // 4800 Hz at 48 kHz: a period of 10 samples.
    const double amplitude = SineAmplitude([&](double x) { return f.ProcessFrame(channel, x); }, 0.1, 4000, 10, 50);
    EXPECT_NEAR(Db(amplitude), -9.0, 1e-6);
  }
}

TEST(FirstOrderFilter, UnityInItsPassBandAndHalfPowerAtTheCutoff)
{
  for (int type : {0, 1}) {
    SCOPED_TRACE(type);
    DSP_1stOrderFilter<double> f{};
    f.fType = type;
    f.SetSampleRate(kRate);
    f.SetFilterParametersNS(4800.0f);
    f.ClearState();
    // Zero frequency for the low-pass, half the sample rate for the high-pass.
    double y = 0.0;
    for (int i = 0; i < 2000; ++i) {
      // A constant for the low-pass and alternating 1 and -1 for the high-pass, each at the point
      // of full gain. The high-pass output alternates in sign, so its size is compared.
      y = f.ProcessFrame(0, type == 0 ? 1.0 : (i % 2 ? -1.0 : 1.0));
    }
    EXPECT_NEAR(std::fabs(y), 1.0, 1e-9);
    f.ClearState();
    const double amplitude = SineAmplitude([&](double x) { return f.ProcessFrame(1, x); }, 0.1, 2000, 10, 50);
    EXPECT_NEAR(amplitude, std::sqrt(0.5), 1e-6);
  }
}

TEST(FirstOrderFilter, PoleMatchesTheTangentFormAndOtherTypesKeepIt)
{
  DSP_1stOrderFilter<float> f{};
  f.fType = 1;
  f.SetSampleRate(44100.0);
  f.SetFilterParametersNS(50.0f);
  const double w = std::numbers::pi * 50.0 / 44100.0;
  EXPECT_NEAR(f.fK, (1.0 - std::tan(w)) / (1.0 + std::tan(w)), 1e-6);
  EXPECT_EQ(f.fB0, -f.fB1);
  // An absurd frequency is held to half the sample rate, where fW = π · f / rate becomes π / 2.
  f.SetFilterParametersNS(1e9f);
  EXPECT_NEAR(f.fW, std::numbers::pi / 2, 1e-6);

  const float k = f.fK;
  // Type 3 has no design of its own, so neither the designed nor the running pole may move.
  f.fType = 3;
  f.SetFilterParametersNS(1000.0f);
  EXPECT_EQ(f.fK, k);
  EXPECT_EQ(f.fCurK, k);
}

TEST(FilterSeries, OneSectionHasButterworthPolesAt135Degrees)
{
  ZIKUfilterSeries series(1);
  const float cutoff = 0.1f;
  series.setButterLP(cutoff);
  // The analogue pole, at radius W and 135 degrees, is carried over by the bilinear transform. For
  // a cutoff of 0.1 of the sample rate, W is about 0.325 and z about 0.571 + 0.294i.
  const double W = std::tan(std::numbers::pi * cutoff);
  const std::complex<double> s = W * std::polar(1.0, 3.0 * std::numbers::pi / 4.0);
  const std::complex<double> z = (1.0 + s) / (1.0 - s);
  EXPECT_NEAR(series.Section(0)[ZIKUfilterSeries::kPoleReal], z.real(), 1e-6);
  EXPECT_NEAR(series.Section(0)[ZIKUfilterSeries::kPoleImag], z.imag(), 1e-6);
}

// A Butterworth response is at half power at its cutoff whatever its order, so 0.7071 is expected
// from 1 section (order 2) up to 10 (order 20).
TEST(FilterSeries, UnityAtZeroFrequencyAndHalfPowerAtTheCutoffForEveryOrder)
{
  for (int sections : {1, 2, 5, 10}) {
    SCOPED_TRACE(sections);
    ZIKUfilterSeries series(sections);
    series.setButterLP(0.1f);
    float y = 0.0f;
    for (int i = 0; i < 3000; ++i) {
      y = series.ProcessFrame(1.0f);
    }
    EXPECT_NEAR(y, 1.0f, 1e-4f);
    series.ClearState();
    const double amplitude = SineAmplitude([&](double x) { return series.ProcessFrame(static_cast<float>(x)); }, 0.1, 3000, 10, 100);
    EXPECT_NEAR(amplitude, std::sqrt(0.5), 1e-3);
  }
}

// In theory order 20 gives about -140 dB here: tan(0.2π) / tan(0.1π) is 2.236, raised to the 20th
// power. The limit of -80 leaves room for single-precision rounding.
TEST(FilterSeries, HighOrderRejectsAnOctaveAboveTheCutoff)
{
  ZIKUfilterSeries series(10);
  series.setButterLP(0.1f);
  const double amplitude = SineAmplitude([&](double x) { return series.ProcessFrame(static_cast<float>(x)); }, 0.2, 3000, 5, 200);
  EXPECT_LT(Db(amplitude), -80.0);
}

// With no sections the gain is 1 and samples pass unchanged. A cutoff of 0.9 is held to 0.4999,
// short of 0.5 where the tangent in the design has its pole.
TEST(FilterSeries, NoSectionsStoresNothingAndCutoffIsClamped)
{
  ZIKUfilterSeries empty(0);
  EXPECT_EQ(empty.setButterLP(0.2f), 1.0f);
  EXPECT_EQ(empty.ProcessFrame(0.5f), 0.5f);

  ZIKUfilterSeries high(1), atLimit(1);
  high.setButterLP(0.9f);
  atLimit.setButterLP(0.4999f);
  for (int slot = 0; slot < ZIKUfilterSeries::kSlots; ++slot) {
    EXPECT_EQ(high.Section(0)[slot], atLimit.Section(0)[slot]) << slot;
  }
}

TEST(FilterOrtho, CheckBoundsTable)
{
  struct Case {
    float frequency, damping, wantFrequency, wantDamping;
  };
  const Case cases[] = {
      {-0.3f, 2.0f, 0.3f, 2.0f},
      {0.7f, 0.5f, 0.5f - 0.0001f, 1.1f},
      {0.0f, -3.0f, 0.0001f, 3.0f},
      {0.25f, 1.1f, 0.25f, 1.1f},
  };
  for (const Case& c : cases) {
    float f = c.frequency, d = c.damping;
    ZIKUfilterOrtho::checkBounds(f, d);
    EXPECT_EQ(f, c.wantFrequency) << c.frequency;
    EXPECT_EQ(d, c.wantDamping) << c.damping;
  }
}
