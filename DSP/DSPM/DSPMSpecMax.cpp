/*
 * Reshapes the magnitude of each spectral bin while keeping its phase. Init sizes the buffers and
 * builds the two curves; each process call rebuilds them if a setting has changed, then streams
 * samples through the framing. Every completed frame is transformed, passed to ProcessChannel when
 * enabled, and transformed back. fEnvelope and fDrySpectrum are scratch shared by both channels,
 * so the channels must be processed one after the other.
 */
#include "DSP/DSPM/DSPMSpecMax.h"

#include <algorithm>
#include <cmath>

namespace {

// No bin is driven or lifted by more than 240 dB. Steep slopes at their limits reach far
// beyond that at the ends of the spectrum, and the drive and post curves multiply: without
// a cap their product overflows and a silent bin turns into NaN.
constexpr double kMaxCurveGain = 1e12;

// A curve through gain A at reference bin r, tilted by k^e.
void BuildTilt(float* curve, int32_t bins, float amplitude, float exponent, float reference)
{
  // Dividing by reference^e makes the gain equal amplitude at the reference bin. With e = 1,
  // amplitude 1 and reference 15, bin 30 gets 2 and bin 5 gets 1/3.
  const double scale = static_cast<double>(amplitude) * std::pow(static_cast<double>(reference), -static_cast<double>(exponent));
  for (int32_t k = 1; k <= bins - 2; ++k) {
    const double gain = scale * std::pow(static_cast<double>(k), static_cast<double>(exponent));
    // The cap is applied in double, before a large gain could overflow the conversion to float.
    curve[k] = static_cast<float>(std::min(gain, kMaxCurveGain));
  }
  // Bin 0 is left out of the loop because 0 to a negative power is infinite; both end bins copy
  // their neighbour.
  curve[0] = curve[1];
  curve[bins - 1] = curve[bins - 2];
}

} // namespace

void DSPMSpecMax::Cleanup()
{
  fDrySpectrum.reset();
  fDriveCurve.reset();
  fPostCurve.reset();
  fEnvelope.reset();
  fFraming.Release();
}

void DSPMSpecMax::Init(float sampleRate, int log2N)
{
  if (sampleRate == fSampleRate && log2N == fLog2N) {
    return;
  }
  // Written as a negation so that a NaN rate is refused too. Nothing has been changed at this
  // point, so a refused call keeps the previous setup.
  if (!(sampleRate > 0.0f) || !DSPMSpectralFraming::TakesLog2N(log2N)) {
    return;
  }
  fSampleRate = sampleRate;
  fLog2N = log2N;
  const int32_t n = int32_t{1} << log2N;
  fBinCount = n / 2 + 1;
  Cleanup();
  fDriveCurve = std::make_unique<float[]>(static_cast<size_t>(fBinCount));
  fPostCurve = std::make_unique<float[]>(static_cast<size_t>(fBinCount));
  fEnvelope = std::make_unique<float[]>(static_cast<size_t>(fBinCount));
  // The product of the two windows carries 1/(2N), half of what unit gain needs.
  fFraming.Build(log2N, static_cast<float>(1.0 / std::sqrt(2.0 * n)));
  fDrySpectrum = std::make_unique<float[]>(static_cast<size_t>(n));
  fCurveBuilds = 0;
  CookGainDataUnconditional();
}

void DSPMSpecMax::Reset()
{
  fFraming.Clear();
}

bool DSPMSpecMax::ParamsChanged() const
{
  return fDriveSlope.load(std::memory_order_relaxed) != fCookedDriveSlope ||
         fPostSlope.load(std::memory_order_relaxed) != fCookedPostSlope ||
         fDriveGain.load(std::memory_order_relaxed) != fCookedDriveGain ||
         fPostGain.load(std::memory_order_relaxed) != fCookedPostGain;
}

void DSPMSpecMax::CookGainData()
{
  if (ParamsChanged()) {
    CookGainDataUnconditional();
  }
}

void DSPMSpecMax::CookGainDataUnconditional()
{
  const float driveSlope = fDriveSlope.load(std::memory_order_relaxed);
  const float postSlope = fPostSlope.load(std::memory_order_relaxed);
  const float driveGain = fDriveGain.load(std::memory_order_relaxed);
  const float postGain = fPostGain.load(std::memory_order_relaxed);
  const float reference = static_cast<float>(fBinCount) * 0.03f;
  // A slope of 6 dB per octave becomes exponent 1, a doubling of gain per octave; 20 dB of gain
  // becomes amplitude 10.
  BuildTilt(fDriveCurve.get(), fBinCount, std::pow(10.0f, driveGain * 0.05f), driveSlope * 0.16666667f, reference);
  BuildTilt(fPostCurve.get(), fBinCount, std::pow(10.0f, postGain * 0.05f), postSlope * 0.16666667f, reference);
  // Stores the values the curves were built from instead of reading the atomics again, so a
  // setting changed during the build still counts as changed at the next check.
  fCookedDriveSlope = driveSlope;
  fCookedPostSlope = postSlope;
  fCookedDriveGain = driveGain;
  fCookedPostGain = postGain;
  ++fCurveBuilds;
}

void DSPMSpecMax::ProcessEnvelope()
{
  for (int32_t k = 0; k < fBinCount; ++k) {
    const float e = fEnvelope[k];
    const float d = fDriveCurve[k];
    const float p = fPostCurve[k];
    const float x = e * d;
    // Multiplied by e, the first branch yields (2 − 1/x)·p: x = 4 gives 1.75p, and 2p is
    // approached but not reached. At x = 1 both branches give p, so the curve has no step there. x
    // > 1 also rules out e = 0 in the division.
    fEnvelope[k] = x > 1.0f ? (2.0f - 1.0f / x) * (1.0f / e) * p : d * p;
  }
}

void DSPMSpecMax::ProcessChannel(float* x)
{
  const int32_t n = fFraming.N();
  const int32_t half = n / 2;
  std::copy(x, x + n, fDrySpectrum.get());
  fEnvelope[0] = x[0];
  for (int32_t k = 1; k < half; ++k) {
    // Real parts are at k and imaginary parts at n − k; bins 0 and n/2 have a real part only.
    fEnvelope[k] = std::sqrt(x[k] * x[k] + x[n - k] * x[n - k]);
  }
  fEnvelope[half] = x[half];
  ProcessEnvelope();
  x[0] *= fEnvelope[0];
  for (int32_t k = 1; k < half; ++k) {
    x[k] *= fEnvelope[k];
    // The same gain on both parts leaves the bin's phase unchanged.
    x[n - k] *= fEnvelope[k];
  }
  x[half] *= fEnvelope[half];
  const float dry = fDryProportion.load(std::memory_order_relaxed);
  for (int32_t i = 0; i < n; ++i) {
    // A dry share of 0.25 gives 0.75 of the processed value plus 0.25 of the copy taken before the
    // gains.
    x[i] = (1.0f - dry) * x[i] + dry * fDrySpectrum[i];
  }
}

void DSPMSpecMax::ProcessStereo(const float* in, float* out, int nbFrames)
{
  if (nbFrames <= 0) {
    return;
  }
  if (!IsReady()) {
    std::fill(out, out + 2 * static_cast<size_t>(nbFrames), 0.0f);
    return;
  }
  // Comes after the readiness check because the curves have no storage before Init. It runs once
  // per call, so all frames completed in this call use the same curves.
  CookGainData();
  fFraming.StreamStereo(in, out, nbFrames, [this](float* left, float* right) {
    fFraming.Forward(left);
    fFraming.Forward(right);
    // When disabled, frames still pass through both transforms, which keeps delay and level the
    // same as with all gains at 1.
    if (fEnable.load(std::memory_order_relaxed) != 0) {
      ProcessChannel(left);
      ProcessChannel(right);
    }
    fFraming.Inverse(left);
    fFraming.Inverse(right);
  });
}

void DSPMSpecMax::ProcessMono(const float* in, float* out, int nbFrames)
{
  if (nbFrames <= 0) {
    return;
  }
  if (!IsReady()) {
    // Mono output has one value per frame, so nbFrames is not doubled here.
    std::fill(out, out + nbFrames, 0.0f);
    return;
  }
  CookGainData();
  fFraming.StreamMono(in, out, nbFrames, [this](float* frame) {
    fFraming.Forward(frame);
    if (fEnable.load(std::memory_order_relaxed) != 0) {
      ProcessChannel(frame);
    }
    fFraming.Inverse(frame);
  });
}
