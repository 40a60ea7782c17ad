#include "DSP/DSP_rfft.h"
#include "DSP/ZIKUrealFFTprocessor.h"
#include "support/WhiteNoise.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

struct Tables {
  explicit Tables(long n) : sine(n), cosine(n)
  {
    for (long k = 0; k < n; ++k) {
      sine[k] = static_cast<float>(std::sin(2.0 * std::numbers::pi * k / n));
      cosine[k] = static_cast<float>(std::cos(2.0 * std::numbers::pi * k / n));
    }
  }
  std::vector<float> sine, cosine;
};

void Forward(std::vector<float>& x, const Tables& t)
{
  rfft(x.data() - 1, static_cast<long>(x.size()), t.sine.data(), t.cosine.data());
}

void Inverse(std::vector<float>& x, const Tables& t)
{
  ifft(x.data() - 1, static_cast<long>(x.size()), t.sine.data(), t.cosine.data());
}

// Up to 16384 the transform uses stack scratch; 32768 and 65536 run the in-place path.
const long kSizes[] = {2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 16384, 32768, 65536};

} // namespace

TEST(RealFFT, MatchesFFTWr2cInHalfComplexLayout)
{
  for (long n : kSizes) {
    SCOPED_TRACE(n);
    const Tables t(n);
    std::vector<float> x = WhiteNoise(n, static_cast<unsigned>(n));
    std::vector<float> in = x;
    std::vector<fftwf_complex> out(n / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(static_cast<int>(n), in.data(), out.data(), FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);

    Forward(x, t);
    // Random input of unit amplitude: bins are about √n, rounding grows with log2 n.
    const double tol = 2e-6 * std::sqrt(static_cast<double>(n)) * std::log2(static_cast<double>(n) + 1.0) * 4;
    for (long k = 0; k <= n / 2; ++k) {
      EXPECT_NEAR(x[k], out[k][0], tol) << "Re bin " << k;
    }
    for (long k = 1; k < n / 2; ++k) {
      EXPECT_NEAR(x[n - k], out[k][1], tol) << "Im bin " << k;
    }
  }
}

TEST(RealFFT, ImpulseConstantAndCosineGiveTheirBins)
{
  const long n = 64;
  const Tables t(n);

  std::vector<float> impulse(n, 0.0f);
  impulse[0] = 1.0f;
  Forward(impulse, t);
  for (long k = 0; k <= n / 2; ++k) {
    EXPECT_FLOAT_EQ(impulse[k], 1.0f) << k;
  }
  for (long k = n / 2 + 1; k < n; ++k) {
    EXPECT_NEAR(impulse[k], 0.0f, 1e-6f) << k;
  }

  std::vector<float> constant(n, 0.25f);
  Forward(constant, t);
  EXPECT_FLOAT_EQ(constant[0], n * 0.25f);
  for (long k = 1; k < n; ++k) {
    EXPECT_NEAR(constant[k], 0.0f, 1e-5f) << k;
  }

  std::vector<float> cosine(n);
  for (long i = 0; i < n; ++i) {
    cosine[i] = static_cast<float>(std::cos(2.0 * std::numbers::pi * i / (n / 4)));
  }
  Forward(cosine, t);
  for (long k = 0; k < n; ++k) {
    EXPECT_NEAR(cosine[k], k == 4 ? n / 2.0f : 0.0f, 1e-4f) << k;
  }
}

TEST(RealFFT, InverseOfForwardReturnsTheInput)
{
  for (long n : kSizes) {
    SCOPED_TRACE(n);
    const Tables t(n);
    const std::vector<float> x = WhiteNoise(n, 7u + static_cast<unsigned>(n));
    std::vector<float> y = x;
    Forward(y, t);
    Inverse(y, t);
    for (long i = 0; i < n; ++i) {
      ASSERT_NEAR(y[i], x[i], 1e-6 * n) << i;
    }
  }
}

TEST(RealFFT, InverseMatchesFFTWc2rDividedByN)
{
  const long n = 1024;
  const Tables t(n);
  std::vector<float> spectrum = WhiteNoise(n, 99u);
  std::vector<fftwf_complex> in(n / 2 + 1);
  in[0][0] = spectrum[0];
  in[0][1] = 0.0f;
  in[n / 2][0] = spectrum[n / 2];
  in[n / 2][1] = 0.0f;
  for (long k = 1; k < n / 2; ++k) {
    in[k][0] = spectrum[k];
    in[k][1] = spectrum[n - k];
  }
  std::vector<float> out(n);
  fftwf_plan plan = fftwf_plan_dft_c2r_1d(static_cast<int>(n), in.data(), out.data(), FFTW_ESTIMATE);
  fftwf_execute(plan);
  fftwf_destroy_plan(plan);

  Inverse(spectrum, t);
  for (long i = 0; i < n; ++i) {
    EXPECT_NEAR(spectrum[i], out[i] / n, 1e-6) << i;
  }
}

// The scale replaces the 1/n in the final pass of every path; powers of two make the
// comparison exact.
TEST(RealFFT, ScaledInverseMultipliesByItsScaleInsteadOfDividingByN)
{
  for (long n : kSizes) {
    SCOPED_TRACE(n);
    const Tables t(n);
    std::vector<float> divided = WhiteNoise(n, 3u + static_cast<unsigned>(n));
    std::vector<float> unscaled = divided;
    Inverse(divided, t);
    ifftScaled(unscaled.data() - 1, n, t.sine.data(), t.cosine.data(), 1.0f);
    for (long i = 0; i < n; ++i) {
      ASSERT_EQ(unscaled[i], divided[i] * static_cast<float>(n)) << i;
    }
  }
}

TEST(RealFFT, SizesThatAreNotPowersOfTwoAreLeftUntouched)
{
  const Tables t(8);
  for (long n : {0L, 1L, 3L, 6L}) {
    std::vector<float> x(8, 1.5f);
    rfft(x.data() - 1, n, t.sine.data(), t.cosine.data());
    ifft(x.data() - 1, n, t.sine.data(), t.cosine.data());
    for (float v : x) {
      EXPECT_EQ(v, 1.5f) << n;
    }
  }
}

TEST(RealFFTProcessor, FrequencyToTimeAfterForwardGivesInputTimesN)
{
  for (auto angles : {ZIKUrealFFTprocessor::TableAngles::Exact, ZIKUrealFFTprocessor::TableAngles::Accumulated}) {
    const ZIKUrealFFTprocessor fft(9, angles);
    ASSERT_EQ(fft.fN, 512);
    ASSERT_EQ(fft.fHalfN, 256);
    const std::vector<float> x = WhiteNoise(fft.fN, 5u);
    std::vector<float> spectrum = x;
    fft.TimeToFrequency(spectrum.data());

    std::vector<float> separate(fft.fN);
    fft.FrequencyToTime(spectrum.data(), separate.data());
    fft.FrequencyToTime(spectrum.data(), spectrum.data());
    for (int i = 0; i < fft.fN; ++i) {
      EXPECT_NEAR(separate[i], x[i] * fft.fN, 2e-3) << i;
      EXPECT_EQ(spectrum[i], separate[i]) << i;
    }
  }
}

TEST(RealFFTProcessor, AccumulatedTablesDriftOnlyByFloatRounding)
{
  const ZIKUrealFFTprocessor exact(12);
  const ZIKUrealFFTprocessor accumulated(12, ZIKUrealFFTprocessor::TableAngles::Accumulated);
  EXPECT_EQ(accumulated.SinTable()[0], 0.0f);
  EXPECT_EQ(accumulated.CosTable()[0], 1.0f);
  for (int k = 0; k < exact.fN; ++k) {
    ASSERT_NEAR(accumulated.SinTable()[k], exact.SinTable()[k], 1e-3f) << k;
  }
}
