/*
 * Reduces noise by comparing the power in each spectral bin with an assumed noise spectrum and
 * turning down bins that fall below it. Init builds the framing, the normalised signatures and a
 * first noise curve. Each frame then rereads the settings, recomputes the curve only if they
 * changed, and scales its bins by gains smoothed over time. Stereo passes through a block buffer
 * first, while mono goes straight to the framing. Index j in the per-bin arrays stands for bin j +
 * 1.
 */
#include "DSP/DSPM/DSPMNoiseReduction.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMinLog2N = 4;
constexpr int kMaxLog2N = 16;
// Not 4/3: the single-precision constant the gain rule has always used.
constexpr float kInverseScale = 1.3333f;

// (F/corner)² for bin k, with the corner entering as the single-precision 1/((N/rate)·corner).
float CornerRatioSquared(float k, int n, float sampleRate, float corner)
{
  const float q = 1.0f / ((static_cast<float>(n) / sampleRate) * corner);
  return q * q * k * k;
}

// Relative noise power of bin k before normalisation. Callers start k at 1, so 1/k and 1/k² stay
// finite; an index without a case, such as 6, is flat.
float SignatureShape(int index, float k, int n, float sampleRate)
{
  auto lowPass = [&](float corner) { return 1.0f / (1.0f + CornerRatioSquared(k, n, sampleRate, corner)); };
  switch (index) {
  case 0:
    return (1.0f + CornerRatioSquared(k, n, sampleRate, 500.0f)) /
           ((1.0f + CornerRatioSquared(k, n, sampleRate, 50.0f)) *
            (1.0f + CornerRatioSquared(k, n, sampleRate, 2122.0f)));
  case 1:
    return lowPass(9000.0f);
  case 2:
    return lowPass(1000.0f);
  case 3:
    return lowPass(2000.0f);
  case 4:
    return lowPass(2120.0f);
  case 5:
    return lowPass(3180.0f);
  case 7:
    return 1.0f / k;
  case 8:
    return 1.0f / (k * k);
  case 9:
    return k;
  case 10:
    return k * k;
  default:
    return 1.0f;
  }
}

// Written so that a NaN gain (a noise power of 0 or infinity) lands on the floor.
inline float ClampGain(float g, float floor)
{
  g = g > floor ? g : floor;
  // The upper limit comes last, so a floor above 1 still gives 1.
  return g < 1.0f ? g : 1.0f;
}

// A floor of 0 (an attenuation below the float range) would walk the gains into the
// subnormal range.
inline float FlushGain(float g)
{
  return g < 1e-30f ? 0.0f : g;
}

} // namespace

DSPMNoiseReduction::DSPMNoiseReduction() = default;
DSPMNoiseReduction::~DSPMNoiseReduction() = default;

void DSPMNoiseReduction::Init(float sampleRate, int log2N)
{
  if (sampleRate == fSampleRate && log2N == fLog2N) {
    return;
  }
  if (!(sampleRate > 4000.0f) || log2N < kMinLog2N || log2N > kMaxLog2N) {
    return;
  }
  fSampleRate = sampleRate;
  fLog2N = log2N;
  fFraming.Build(log2N, static_cast<float>(1.0 / std::sqrt(static_cast<double>(int32_t{1} << log2N))));
  const int32_t bins = fFraming.N() / 2 - 1;
  fSmoothedGains = std::make_unique<float[]>(static_cast<size_t>(bins));
  std::fill(fSmoothedGains.get(), fSmoothedGains.get() + bins, 1.0f);
  // The signatures must exist before CookNoisePowerSpectrum reads them.
  InitNoiseSignatures();
  fScaledInverseNoise = std::make_unique<float[]>(static_cast<size_t>(bins));
  fNoisePower = std::make_unique<float[]>(static_cast<size_t>(bins));
  // These match the curve cooked on the next line, so ReadSettings compares against what the
  // arrays really hold.
  fCookedLow = fCookedMid = fCookedHigh = 0.0f;
  CookNoisePowerSpectrum(0.0f, 0.0f, 0.0f);
  fAttackCoefficient = 1.0f;
  fDecayCoefficient = 0.01f;
  // Negative milliseconds per half frame, ready for the exponent in ReadSettings: N = 2048 at
  // 48000 Hz gives −21.33.
  fNegativeHopTime = -1000.0f * static_cast<float>(fFraming.N() / 2) / sampleRate;
  fOutputBlock.fill(0.0f);
  fSourceBlock.fill(0.0f);
  _framesAccumulatedInSourceBuffer = 0;
}

void DSPMNoiseReduction::InitNoiseSignatures()
{
  const int count = fFraming.N() / 2 - 1;
  for (int s = 0; s < kSignatureCount; ++s) {
    fSignatures[static_cast<size_t>(s)] = std::make_unique<float[]>(static_cast<size_t>(count));
    InitNoiseSignature(s, count);
    float* sig = fSignatures[static_cast<size_t>(s)].get();
    float sum = 0.0f;
    for (int j = 0; j < count; ++j) {
      sum += sig[j];
    }
    // Scaling to a mean of 1 lets a change of signature alter the shape of the noise curve but not
    // the average weight.
    const float scale = static_cast<float>(count) / sum;
    for (int j = 0; j < count; ++j) {
      sig[j] *= scale;
    }
  }
}

// Fills in the raw shape only; InitNoiseSignatures allocates the array beforehand and normalises
// it afterwards.
void DSPMNoiseReduction::InitNoiseSignature(int index, int count)
{
  if (index < 0 || index >= kSignatureCount || !fSignatures[static_cast<size_t>(index)]) {
    return;
  }
  float* sig = fSignatures[static_cast<size_t>(index)].get();
  const int n = fFraming.N();
  count = std::min(count, n / 2 - 1);
  for (int j = 0; j < count; ++j) {
    sig[j] = SignatureShape(index, static_cast<float>(j + 1), n, fSampleRate);
  }
}

// Builds the noise curve from three levels given as log10 of power. Two shelves multiply the low
// level: the first moves it to mid around 300 Hz, the second on to high around 3000 Hz.
void DSPMNoiseReduction::CookNoisePowerSpectrum(float low, float mid, float high)
{
  const int n = fFraming.N();
  const int bins = n / 2 - 1;
  const int32_t index = fCookedSignature;
  const float* sig = fSignatures[static_cast<size_t>(index >= 0 && index < kSignatureCount ? index : 0)].get();
  const double level = std::pow(10.0, static_cast<double>(low));
  // With low = 0 and mid = 2, lowUp is 10 and lowDown 0.1, so at 300 Hz the first shelf gives 11 /
  // 1.1 = 10, halfway in dB between 1 and 100.
  const double lowUp = std::pow(10.0, (static_cast<double>(mid) - low) / 2.0);
  const double lowDown = std::pow(10.0, (static_cast<double>(low) - mid) / 2.0);
  const double highUp = std::pow(10.0, (static_cast<double>(high) - mid) / 2.0);
  const double highDown = std::pow(10.0, (static_cast<double>(mid) - high) / 2.0);
  for (int j = 0; j < bins; ++j) {
    const double f = static_cast<double>(j + 1) * fSampleRate / n;
    const double a = (f / 300.0) * (f / 300.0);
    const double b = (f / 3000.0) * (f / 3000.0);
    const double noise =
      level * (1.0 + a * lowUp) / (1.0 + a * lowDown) * (1.0 + b * highUp) / (1.0 + b * highDown) * sig[j];
    fNoisePower[j] = static_cast<float>(noise);
    fScaledInverseNoise[j] = kInverseScale / fNoisePower[j];
  }
}

void DSPMNoiseReduction::Reset()
{
  fFraming.Clear();
  fOutputBlock.fill(0.0f);
  // fSourceBlock can keep its old samples, as the whole block is rewritten before it is processed.
  _framesAccumulatedInSourceBuffer = 0;
}

// Plays back the previous block's result while collecting the next, which adds one block of delay.
// Calls may have any size: with 512-frame blocks, a second call of 300 frames supplies 212, has
// the block processed, and puts the other 88 at the start of the next.
void DSPMNoiseReduction::ProcessStereo(const float* in, float* out, int nbFrames)
{
  if (nbFrames <= 0) {
    return;
  }
  if (!IsReady()) {
    std::fill(out, out + 2 * static_cast<size_t>(nbFrames), 0.0f);
    return;
  }
  while (nbFrames > 0) {
    const int p = _framesAccumulatedInSourceBuffer;
    const int a = std::min(kProcessBufferIs512Frames - p, nbFrames);
    // Out first: in and out may be the same buffer.
    for (int i = 0; i < 2 * a; ++i) {
      const float x = in[i];
      out[i] = fOutputBlock[static_cast<size_t>(2 * p + i)];
      fSourceBlock[static_cast<size_t>(2 * p + i)] = x;
    }
    _framesAccumulatedInSourceBuffer = p + a;
    if (_framesAccumulatedInSourceBuffer == kProcessBufferIs512Frames) {
      ProcessStereo_512(fSourceBlock.data(), fOutputBlock.data(), kProcessBufferIs512Frames);
      _framesAccumulatedInSourceBuffer = 0;
    }
    in += 2 * a;
    out += 2 * a;
    nbFrames -= a;
  }
}

void DSPMNoiseReduction::ProcessStereo_512(const float* in, float* out, int nbFrames)
{
  fFraming.StreamStereo(in, out, nbFrames, [this](float* left, float* right) { ProcessFramePair(left, right); });
}

void DSPMNoiseReduction::ProcessMono(const float* in, float* out, int nbFrames)
{
  if (nbFrames <= 0) {
    return;
  }
  if (!IsReady()) {
    std::fill(out, out + nbFrames, 0.0f);
    return;
  }
  fFraming.StreamMono(in, out, nbFrames, [this](float* frame) { ProcessFrameMono(frame); });
}

// Runs once per frame, also when disabled, so that the noise curve is current when reduction is
// switched on. Returns the enable flag.
bool DSPMNoiseReduction::ReadSettings()
{
  fFloor = std::pow(10.0f, fAttenuation.load(std::memory_order_relaxed) * 0.05f);
  // The share of the remaining distance covered per frame: −21.33 over a time of 50 ms gives 1 −
  // e^(−0.4267) ≈ 0.347. A time of 0 gives 1, an immediate jump.
  fAttackCoefficient = -std::expm1(fNegativeHopTime / std::fabs(fAttackTime.load(std::memory_order_relaxed)));
  fDecayCoefficient = -std::expm1(fNegativeHopTime / std::fabs(fDecayTime.load(std::memory_order_relaxed)));
  // From dB to log10 of power: −60 dB becomes −6.
  const float base = fThreshold.load(std::memory_order_relaxed) * 0.1f;
  const float low = base + fLowAdjust.load(std::memory_order_relaxed) * 0.1f;
  const float mid = base + fMidAdjust.load(std::memory_order_relaxed) * 0.1f;
  const float high = base + fHighAdjust.load(std::memory_order_relaxed) * 0.1f;
  int32_t signature = fSignatureIndex.load(std::memory_order_relaxed);
  signature = signature >= 0 && signature < kSignatureCount ? signature : 0;
  if (low != fCookedLow || mid != fCookedMid || high != fCookedHigh || signature != fCookedSignature) {
    fCookedLow = low;
    fCookedMid = mid;
    fCookedHigh = high;
    fCookedSignature = signature;
    CookNoisePowerSpectrum(low, mid, high);
  }
  return fEnable.load(std::memory_order_relaxed) != 0;
}

// Moves the stored gain of entry j one step towards its target, so it must be called just once per
// bin and frame.
float DSPMNoiseReduction::SmoothedGain(int32_t j, float power)
{
  // Before clamping, the target is 1 at the noise power, about 0.333 at half of it and about 0 at
  // a quarter.
  const float g = ClampGain(fScaledInverseNoise[j] * (power - fNoisePower[j]) + 1.0f, fFloor);
  float smoothed = fSmoothedGains[j];
  // A rising gain uses the decay coefficient, a falling one the attack coefficient.
  smoothed += (g > smoothed ? fDecayCoefficient : fAttackCoefficient) * (g - smoothed);
  fSmoothedGains[j] = FlushGain(smoothed);
  return smoothed;
}

// Both channels get the same gain, taken from their mean power, so that the stereo balance within
// a bin is kept.
void DSPMNoiseReduction::ProcessFramePair(float* left, float* right)
{
  const bool enabled = ReadSettings();
  fFraming.Forward(left);
  fFraming.Forward(right);
  if (enabled) {
    const int n = fFraming.N();
    const int half = n / 2;
    for (int k = 1; k < half; ++k) {
      const int j = k - 1;
      const float p = left[k] * left[k] + left[n - k] * left[n - k] + right[k] * right[k] +
                      right[n - k] * right[n - k];
      const float smoothed = SmoothedGain(j, 0.5f * p);
      left[k] *= smoothed;
      left[n - k] *= smoothed;
      right[k] *= smoothed;
      right[n - k] *= smoothed;
    }
    // Bins 0 and N/2 hold a single value and have no gain of their own, so they follow bins 1 and
    // N/2 − 1.
    left[0] *= fSmoothedGains[0];
    right[0] *= fSmoothedGains[0];
    left[half] *= fSmoothedGains[half - 2];
    right[half] *= fSmoothedGains[half - 2];
  }
  fFraming.Inverse(left);
  fFraming.Inverse(right);
}

// Works like the stereo path with the power of one channel; the transforms also run when disabled,
// which keeps the delay unchanged.
void DSPMNoiseReduction::ProcessFrameMono(float* frame)
{
  const bool enabled = ReadSettings();
  fFraming.Forward(frame);
  if (enabled) {
    const int n = fFraming.N();
    const int half = n / 2;
    for (int k = 1; k < half; ++k) {
      const int j = k - 1;
      const float p = frame[k] * frame[k] + frame[n - k] * frame[n - k];
      const float smoothed = SmoothedGain(j, p);
      frame[k] *= smoothed;
      frame[n - k] *= smoothed;
    }
    frame[0] *= fSmoothedGains[0];
    frame[half] *= fSmoothedGains[half - 2];
  }
  fFraming.Inverse(frame);
}
