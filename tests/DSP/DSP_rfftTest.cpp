/*
 * Compares the real FFT with independent references: FFTW, a plain DFT in double precision, and
 * spectra known in advance. Tables supplies the sine and cosine arrays, Forward and Inverse run
 * the transform in place over a vector, and the result is read back in half-complex order. Tests
 * on dsp_rfft::Transform pick an instruction-set path by hand, while those on Prepare let timing
 * pick it and then ask Chosen and MeasuredSeconds what happened. As the transforms overwrite their
 * data, each comparison keeps its own copy of the input.
 */
#include "DSP/DSP_rfft.h"
#include "DSP/ZIKUrealFFTprocessor.h"
#include "support/WhiteNoise.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

// One full turn in n steps, for a transform of length n: sine[k] = sin(2πk/n). Angles are worked
// out in double and rounded once to float, so no error builds up along the table. With n = 8,
// sine[2] is 1 and cosine[4] is −1.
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
  // The transform counts its elements from 1, so it gets the address one before the data and its
  // element 1 is x[0]. Each direct call to the transform below passes the same offset.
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
    // FFTW_ESTIMATE plans without touching the arrays, so the input can be filled before the plan
    // exists. A measuring plan would overwrite it.
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(static_cast<int>(n), in.data(), out.data(), FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);

    Forward(x, t);
    // Random input of unit amplitude: bins are about √n, rounding grows with log2 n.
    const double tol = 2e-6 * std::sqrt(static_cast<double>(n)) * std::log2(static_cast<double>(n) + 1.0) * 4;
    // Half-complex order holds the real parts of bins 0 to n/2 in slots 0 to n/2. With n = 8 those
    // are slots 0 to 4.
    for (long k = 0; k <= n / 2; ++k) {
      EXPECT_NEAR(x[k], out[k][0], tol) << "Re bin " << k;
    }
    // Imaginary parts run backwards from the end: with n = 8, bins 1, 2 and 3 are in slots 7, 6
    // and 5. Bins 0 and n/2 of a real signal have no imaginary part and so no slot, and for n = 2
    // this loop does not run.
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
  // An impulse at sample 0 has the spectrum 1 in every bin with no phase, so the real slots are 1
  // and the imaginary slots 0.
  impulse[0] = 1.0f;
  Forward(impulse, t);
  for (long k = 0; k <= n / 2; ++k) {
    EXPECT_FLOAT_EQ(impulse[k], 1.0f) << k;
  }
  for (long k = n / 2 + 1; k < n; ++k) {
    EXPECT_NEAR(impulse[k], 0.0f, 1e-6f) << k;
  }

  // A constant puts its whole sum in bin 0, here 64 · 0.25 = 16, and nothing anywhere else.
  std::vector<float> constant(n, 0.25f);
  Forward(constant, t);
  EXPECT_FLOAT_EQ(constant[0], n * 0.25f);
  for (long k = 1; k < n; ++k) {
    EXPECT_NEAR(constant[k], 0.0f, 1e-5f) << k;
  }

  std::vector<float> cosine(n);
  for (long i = 0; i < n; ++i) {
    // The period is n/4 = 16 samples, which gives four whole cycles in 64 samples. The energy
    // therefore falls on bin 4 alone, with a real part of n/2 = 32.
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
      // The allowance grows with the length, from 2e-6 at n = 2 to about 0.066 at n = 65536.
      ASSERT_NEAR(y[i], x[i], 1e-6 * n) << i;
    }
  }
}

TEST(RealFFT, InverseMatchesFFTWc2rDividedByN)
{
  const long n = 1024;
  const Tables t(n);
  // Any n real numbers form a valid half-complex spectrum, so noise can serve as one directly. The
  // loop below unpacks it into FFTW's n/2 + 1 complex bins, whose first and last must be real.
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
  // A complex-to-real plan may destroy its input, so in must not be read after the execution.
  fftwf_plan plan = fftwf_plan_dft_c2r_1d(static_cast<int>(n), in.data(), out.data(), FFTW_ESTIMATE);
  fftwf_execute(plan);
  fftwf_destroy_plan(plan);

  Inverse(spectrum, t);
  for (long i = 0; i < n; ++i) {
    // FFTW leaves out the 1/n of the inverse while ifft applies it, hence the division by 1024 on
    // FFTW's side.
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
    // A scale of 1 leaves the bare sum, so for n = 1024 each sample must be 1024 times the one
    // ifft gives.
    ifftScaled(unscaled.data() - 1, n, t.sine.data(), t.cosine.data(), 1.0f);
    for (long i = 0; i < n; ++i) {
      ASSERT_EQ(unscaled[i], divided[i] * static_cast<float>(n)) << i;
    }
  }
}

TEST(RealFFT, SizesThatAreNotPowersOfTwoAreLeftUntouched)
{
  const Tables t(8);
  // A one-point transform is the identity in both directions, so 1 can share this expectation
  // although it is 2^0. All 8 samples are checked, which also catches a write past the n given.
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
    // The first argument is the exponent of the length: 9 gives 2^9 = 512 points.
    const ZIKUrealFFTprocessor fft(9, angles);
    ASSERT_EQ(fft.fN, 512);
    ASSERT_EQ(fft.fHalfN, 256);
    const std::vector<float> x = WhiteNoise(fft.fN, 5u);
    std::vector<float> spectrum = x;
    fft.TimeToFrequency(spectrum.data());

    std::vector<float> separate(fft.fN);
    // The separate output has to come first, because the next call works in place and overwrites
    // the spectrum. Both must give equal samples, so the first call must also leave its input as
    // it was.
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
  // Accumulated angles start from exactly zero, so the first entries must be exact. Rounding only
  // shows further along the 4096 entries, where up to 1e-3 is accepted.
  EXPECT_EQ(accumulated.SinTable()[0], 0.0f);
  EXPECT_EQ(accumulated.CosTable()[0], 1.0f);
  for (int k = 0; k < exact.fN; ++k) {
    ASSERT_NEAR(accumulated.SinTable()[k], exact.SinTable()[k], 1e-3f) << k;
  }
}

namespace {

// X(k) = Σ x(t)·e^(−2πi·kt/n) in double precision, in the half-complex layout.
std::vector<double> ReferenceSpectrum(const std::vector<float>& x)
{
  const long n = static_cast<long>(x.size());
  std::vector<double> out(n);
  for (long k = 0; k <= n / 2; ++k) {
    double re = 0, im = 0;
    for (long t = 0; t < n; ++t) {
      // Taking k·t modulo n keeps the angle within one turn, where sine and cosine lose no
      // precision. With n = 2048, k = 1024 and t = 3, 3072 becomes 1024, which is half a turn.
      const double angle = -2.0 * std::numbers::pi * static_cast<double>((k * t) % n) / static_cast<double>(n);
      re += x[t] * std::cos(angle);
      im += x[t] * std::sin(angle);
    }
    out[k] = re;
    if (k > 0 && k < n / 2) {
      out[n - k] = im;
    }
  }
  return out;
}

// x(t) = (1/n)·Σ X(k)·e^(2πi·kt/n) for a half-complex spectrum, in double precision.
std::vector<double> ReferenceInverse(const std::vector<float>& spectrum)
{
  const long n = static_cast<long>(spectrum.size());
  std::vector<double> out(n);
  for (long t = 0; t < n; ++t) {
    // Bins 0 and n/2 occur once in the full spectrum. The factor of bin n/2 is e^(πi·t), which is
    // 1 at even t and −1 at odd t.
    double sum = spectrum[0] + ((t % 2 == 0) ? 1.0 : -1.0) * spectrum[n / 2];
    for (long k = 1; k < n / 2; ++k) {
      const double angle = 2.0 * std::numbers::pi * static_cast<double>((k * t) % n) / static_cast<double>(n);
      // Bin n − k is the conjugate of bin k, so the two together add twice the real part of
      // X(k)·e^(i·angle). That is why half the bins are enough and why the sine term is
      // subtracted.
      sum += 2.0 * (spectrum[k] * std::cos(angle) - spectrum[n - k] * std::sin(angle));
    }
    out[t] = sum / static_cast<double>(n);
  }
  return out;
}

// Lists the paths a test may run here. Wide and InLane are added only when WideAvailable says so,
// so loops over this list need no check of their own.
std::vector<dsp_rfft::Path> PathsOfThisProcessor()
{
  std::vector<dsp_rfft::Path> paths{dsp_rfft::Path::Portable};
  if (dsp_rfft::WideAvailable()) {
    paths.push_back(dsp_rfft::Path::Wide);
    paths.push_back(dsp_rfft::Path::InLane);
  }
  return paths;
}

const char* Name(dsp_rfft::Path path)
{
  return path == dsp_rfft::Path::Wide ? "wide" : path == dsp_rfft::Path::InLane ? "in-lane" : "portable";
}

} // namespace

// Each instruction-set path against a plain DFT, both directions, over the sizes where the
// passes change shape (first pass, odd and even numbers of radix-4 passes).
TEST(RealFFT, EveryPathMatchesAPlainDFT)
{
  for (dsp_rfft::Path path : PathsOfThisProcessor()) {
    // The reference takes about n²/2 steps: some 2 million at 2048, but over 2 billion at 65536.
    for (long n : {2L, 4L, 8L, 16L, 32L, 64L, 128L, 256L, 512L, 1024L, 2048L}) {
      SCOPED_TRACE(std::string(Name(path)) + " n=" + std::to_string(n));
      const Tables t(n);
      const std::vector<float> x = WhiteNoise(n, 11u + static_cast<unsigned>(n));
      const std::vector<double> expected = ReferenceSpectrum(x);
      std::vector<float> y = x;
      dsp_rfft::Transform(path, false, y.data() - 1, n, t.sine.data(), t.cosine.data(), 1.0f);
      // With n = 1024 this comes to 2e-6 · 32 · 10 · 4, about 2.6e-3.
      const double tol = 2e-6 * std::sqrt(static_cast<double>(n)) * std::log2(static_cast<double>(n) + 1.0) * 4;
      for (long k = 0; k < n; ++k) {
        ASSERT_NEAR(y[k], expected[k], tol) << "forward slot " << k;
      }

      // The inverse gets the noise itself as its spectrum, not the forward result, so errors in
      // the two directions cannot cancel.
      const std::vector<double> back = ReferenceInverse(x);
      std::vector<float> z = x;
      dsp_rfft::Transform(path, true, z.data() - 1, n, t.sine.data(), t.cosine.data(), 1.0f / static_cast<float>(n));
      for (long i = 0; i < n; ++i) {
        ASSERT_NEAR(z[i], back[i], 1e-6 * std::log2(static_cast<double>(n) + 1.0)) << "inverse sample " << i;
      }
    }
  }
}

// The wide paths run the portable path's operations in the same order: the same bits, so
// a processor's instruction set never changes what an effect renders.
TEST(RealFFT, WidePathsGiveThePortableBits)
{
  if (!dsp_rfft::WideAvailable()) {
    GTEST_SKIP() << "this processor has no AVX2";
  }
  for (long n : kSizes) {
    SCOPED_TRACE(n);
    const Tables t(n);
    const std::vector<float> x = WhiteNoise(n, 23u + static_cast<unsigned>(n));
    for (bool inverse : {false, true}) {
      std::vector<float> portable = x, wide = x, inLane = x;
      dsp_rfft::Transform(dsp_rfft::Path::Portable, inverse, portable.data() - 1, n, t.sine.data(), t.cosine.data(),
                          0.5f);
      dsp_rfft::Transform(dsp_rfft::Path::Wide, inverse, wide.data() - 1, n, t.sine.data(), t.cosine.data(), 0.5f);
      dsp_rfft::Transform(dsp_rfft::Path::InLane, inverse, inLane.data() - 1, n, t.sine.data(), t.cosine.data(), 0.5f);
      ASSERT_EQ(portable, wide) << (inverse ? "inverse" : "forward");
      ASSERT_EQ(portable, inLane) << (inverse ? "inverse, in-lane" : "forward, in-lane");
    }
  }
}

// Prepare times the paths while the audio thread may already transform the same length:
// the transforms go on with the bits every path gives, and Best then takes a path of this
// processor for the prepared length and direction. A length too long to time keeps the
// processor model's path.
TEST(RealFFT, PrepareChoosesWhileAnotherThreadTransforms)
{
  const long n = 1024;
  const Tables t(n);
  const std::vector<float> x = WhiteNoise(n, 77u);
  std::vector<float> expected = x;
  dsp_rfft::Transform(dsp_rfft::Path::Portable, false, expected.data() - 1, n, t.sine.data(), t.cosine.data(), 1.0f);

  std::atomic<bool> stop{false};
  std::atomic<long> wrong{0};
  std::atomic<long> done{0};
  // Nothing between here and join may leave the test early, as a failing ASSERT would: destroying
  // a thread that is still joinable ends the program.
  std::thread audio([&] {
    std::vector<float> y(x.size());
    // At least 10 transforms run even if Prepare returns before this thread gets going, so the
    // count of wrong results rests on real work.
    while (!stop.load() || done.load() < 10) {
      // The transform overwrites y, so each round starts from the input again.
      y = x;
      rfft(y.data() - 1, n, t.sine.data(), t.cosine.data());
      wrong += y != expected ? 1 : 0;
      ++done;
    }
  });
  dsp_rfft::Prepare(n, t.sine.data(), t.cosine.data());
  stop = true;
  audio.join();
  EXPECT_EQ(wrong.load(), 0);

  const std::vector<dsp_rfft::Path> paths = PathsOfThisProcessor();
  for (bool inverse : {false, true}) {
    const dsp_rfft::Path chosen = dsp_rfft::Chosen(inverse, n);
    EXPECT_NE(std::find(paths.begin(), paths.end(), chosen), paths.end()) << Name(chosen);
  }
  // The path expected without any timing: Portable without AVX2, InLane where WideHalvesOnly
  // holds, Wide otherwise.
  const dsp_rfft::Path model = !dsp_rfft::WideAvailable()  ? dsp_rfft::Path::Portable
                               : dsp_rfft::WideHalvesOnly() ? dsp_rfft::Path::InLane
                                                            : dsp_rfft::Path::Wide;
  const Tables huge(131072);
  dsp_rfft::Prepare(131072, huge.sine.data(), huge.cosine.data());
  EXPECT_EQ(dsp_rfft::Chosen(false, 131072), model);
}

// Prepare keeps the path it timed fastest: the processor model's path unless another took
// clearly less time (over 5 % less), and never a path that another beat clearly. Checked
// against the times Prepare itself measured (the speeds are the machine's, the choice is not).
TEST(RealFFT, PrepareKeepsThePathItTimedFastest)
{
  if (!dsp_rfft::WideAvailable()) {
    GTEST_SKIP() << "without AVX2 there is one path and nothing to time";
  }
  const dsp_rfft::Path model = dsp_rfft::WideHalvesOnly() ? dsp_rfft::Path::InLane : dsp_rfft::Path::Wide;
  for (const long n : {64L, 2048L, 16384L, 65536L}) {
    const Tables t(n);
    dsp_rfft::Prepare(n, t.sine.data(), t.cosine.data());
    for (const bool inverse : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (inverse ? " points, inverse" : " points, forward"));
      const dsp_rfft::Path chosen = dsp_rfft::Chosen(inverse, n);
      const double chosenTime = dsp_rfft::MeasuredSeconds(inverse, n, chosen);
      // A time of zero or less is read as never measured, and the ratios below would mean nothing
      // with it.
      ASSERT_GT(chosenTime, 0.0) << "the path kept, " << Name(chosen) << ", was never timed";
      std::string times;
      for (const dsp_rfft::Path path : PathsOfThisProcessor()) {
        times += std::string(" ") + Name(path) + " " + std::to_string(dsp_rfft::MeasuredSeconds(inverse, n, path));
      }
      for (const dsp_rfft::Path path : PathsOfThisProcessor()) {
        const double time = dsp_rfft::MeasuredSeconds(inverse, n, path);
        ASSERT_GT(time, 0.0) << Name(path) << " was never timed";
        // If the path kept took 10 µs, another at 9.6 µs passes as too close to call, while one at
        // 9.4 µs fails.
        EXPECT_GE(time, 0.95 * chosenTime) << Name(path) << " was timed clearly faster than the path kept, "
                                           << Name(chosen) << ":" << times;
      }
      // Leaving the model's path needs a clear gain: against 10 µs for the model, the replacement
      // must have taken less than 9.5 µs.
      if (chosen != model) {
        EXPECT_LT(chosenTime, 0.95 * dsp_rfft::MeasuredSeconds(inverse, n, model))
            << Name(chosen) << " replaced the model's " << Name(model) << " without being clearly faster:" << times;
      }
    }
  }
}
