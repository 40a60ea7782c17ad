/*
 * Streams audio through overlapping spectral frames and weights their bins with a moving comb
 * before clipping them. Init must have built the framing first; each Process call then renews the
 * oscillator step and the cached gains, and the framing calls back for each frame to be
 * transformed, shaped and transformed back. The oscillator phase carries over between frames,
 * which is what makes the comb move.
 */
#include "DSP/DSPM/DSPMMorvel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

inline float Clip(float v)
{
  return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}

} // namespace

void DSPMMorvel::Init(float sampleRate, int fftOrder)
{
  if (sampleRate == fSampleRate && fftOrder == fFFTOrder) {
    return;
  }
  // Checked before anything is stored, so rejected arguments leave an earlier setup intact; the
  // negated test also catches NaN.
  if (!(sampleRate > 0.0f) || !DSPMSpectralFraming::TakesLog2N(fftOrder)) {
    return;
  }
  fSampleRate = sampleRate;
  fFFTOrder = fftOrder;
  fFraming.Build(fftOrder, static_cast<float>(1.0 / std::sqrt(static_cast<double>(int32_t{1} << fftOrder))));
  fCombGains = std::make_unique<float[]>(static_cast<size_t>(fFraming.N() / 2 + 1));
}

void DSPMMorvel::Reset()
{
  fFraming.Clear();
}

// Rescales the oscillator to length 1, since rounding in the repeated rotations lets it drift,
// then sets the step per bin. Needs a built framing, because it divides by N and the sample rate.
void DSPMMorvel::CookOscillatorData()
{
  const float r = std::sqrt(fOscY * fOscY + fOscX * fOscX);
  // A state that has collapsed (never in practice) restarts at phase 0.
  if (!(r > 0.0f) || !std::isfinite(r)) {
    fOscY = 1.0f;
    fOscX = 0.0f;
  } else {
    fOscX *= 1.0f / r;
    fOscY *= 1.0f / r;
  }
  const float n = static_cast<float>(fFraming.N());
  // With N = 1024 and 4 notches the second term is 8/1024 of a turn, so 4 whole turns over 512
  // bins. Only the sweep term is left over after a walk, and it shifts the next frame's comb.
  const float theta = 2.0f * std::numbers::pi_v<float> *
                      (fSweepRate.load(std::memory_order_relaxed) / fSampleRate +
                       2.0f * static_cast<float>(fNbNotches.load(std::memory_order_relaxed)) / n);
  fRotationCos = std::cos(theta);
  fRotationSin = std::sin(theta);
}

void DSPMMorvel::AdvanceOscillator()
{
  const float x = fOscY * fRotationSin + fOscX * fRotationCos;
  const float y = fOscY * fRotationCos - fOscX * fRotationSin;
  fOscX = x;
  fOscY = y;
}

float DSPMMorvel::GetCurrentGain() const
{
  const float base = 0.5f * fOscY + 0.5f;
  // Rounding can push base just below 0, where pow with a fractional exponent would give NaN.
  return base > 0.0f ? std::pow(base, fNotchExponent.load(std::memory_order_relaxed)) : 0.0f;
}

// One walk of the oscillator across the bins, shared by both channels of a frame.
void DSPMMorvel::WalkComb()
{
  const int32_t half = fFraming.N() / 2;
  fCombGains[0] = GetCurrentGain();
  AdvanceOscillator();
  for (int32_t k = 1; k < half; ++k) {
    fCombGains[k] = GetCurrentGain();
    AdvanceOscillator();
  }
  // Copied without another advance: exactly N/2 steps per frame keep the notch term a whole number
  // of turns.
  fCombGains[half] = fCombGains[half - 1];
}

void DSPMMorvel::ApplyComb(float* x) const
{
  const int32_t n = fFraming.N();
  const int32_t half = n / 2;
  const float drive = fDriveGain;
  const float level = fLevelGain;
  x[0] = Clip(x[0] * fCombGains[0] * drive) * level;
  for (int32_t k = 1; k < half; ++k) {
    // x[k] and x[n − k] belong to one bin, so they share a gain, but each is clipped separately.
    const float g = fCombGains[k] * drive;
    x[k] = Clip(x[k] * g) * level;
    x[n - k] = Clip(x[n - k] * g) * level;
  }
  x[half] = Clip(x[half] * fCombGains[half] * drive) * level;
}

// The transforms run even when disabled, so switching the effect does not change the delay.
void DSPMMorvel::ProcessFrame(float* frame, bool enabled)
{
  fFraming.Forward(frame);
  if (enabled) {
    ApplyComb(frame);
  }
  fFraming.Inverse(frame);
}

void DSPMMorvel::ProcessMono(const float* in, float* out, int n)
{
  if (n <= 0) {
    return;
  }
  if (!IsReady()) {
    std::fill(out, out + n, 0.0f);
    return;
  }
  CookOscillatorData();
  fDriveGain = std::pow(10.0f, 0.05f * fDrive.load(std::memory_order_relaxed));
  fLevelGain = std::pow(10.0f, 0.05f * fLevel.load(std::memory_order_relaxed));
  fFraming.StreamMono(in, out, n, [this](float* frame) {
    const bool enabled = fEnabled.load(std::memory_order_relaxed) != 0;
    if (enabled) {
      WalkComb();
    }
    ProcessFrame(frame, enabled);
  });
}

void DSPMMorvel::ProcessStereo(const float* in, float* out, int n)
{
  if (n <= 0) {
    return;
  }
  if (!IsReady()) {
    std::fill(out, out + 2 * static_cast<size_t>(n), 0.0f);
    return;
  }
  CookOscillatorData();
  fDriveGain = std::pow(10.0f, 0.05f * fDrive.load(std::memory_order_relaxed));
  fLevelGain = std::pow(10.0f, 0.05f * fLevel.load(std::memory_order_relaxed));
  fFraming.StreamStereo(in, out, n, [this](float* left, float* right) {
    const bool enabled = fEnabled.load(std::memory_order_relaxed) != 0;
    // Walked once for both channels; a second walk would shift the right comb and double the
    // sweep.
    if (enabled) {
      WalkComb();
    }
    ProcessFrame(left, enabled);
    ProcessFrame(right, enabled);
  });
}
