#include "DSP/DSPM/DSPMExciter.h"

#include "DSP/DSPM/DSPMCurve.h"
#include "DSP/DSPM/DSPMDenormal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Asymmetric: a shallow dip around entry 413, a peak gain just above the centre at entry
// 1152 (the maximum) and gains near 1 at full scale.
constexpr DSPMCurveKnot kFirstCurve[] = {
  {0, 0.309382f},  {296, 0.557047f},  {413, 0.53596f},  {512, 0.602964f}, {1023, 3.13094f},
  {1024, 3.13094f}, {1152, 3.36833f}, {1536, 1.96226f}, {2047, 0.975262f},
};

// The upper half of the even curve, flat-topped at its maximum in the centre; the lower
// half is its mirror image.
constexpr DSPMCurveKnot kSecondCurveUpper[] = {
  {1023, 4.30357f}, {1024, 4.30357f}, {1535, 1.68663f}, {1536, 1.68401f}, {2047, 0.963863f},
};

} // namespace

void DSPMExciter::FillGainCurves(float* first, float* second)
{
  for (int32_t i = 0; i < 2048; ++i) {
    first[i] = DSPMMonotoneCurveAt(kFirstCurve, i);
    second[i] = DSPMMonotoneCurveAt(kSecondCurveUpper, i < 1024 ? 2047 - i : i);
  }
  first[2048] = 0.0f;
  second[2048] = 0.0f;
}

DSPMExciter::DSPMExciter(float sampleRate)
  : fSampleRate(sampleRate)
{
  std::fill(std::begin(fCurve1), std::end(fCurve1), 0.0f);
  std::fill(std::begin(fCurve2), std::end(fCurve2), 0.0f);
  fSplitter.SetSampleRate(sampleRate);
  fHighPass.fType = 1;
  fHighPass.SetSampleRate(sampleRate);
  fHighPass.SetFilterParametersNS(50.0f);
  fHighPass.ClearState();
  const float release = 1.0f - std::exp(-2.2f / (fReleaseTime.load() * 0.001f * sampleRate / kBlock));
  for (DSP_Limiter<float>& limiter : fLimiter) {
    limiter.Initialize(kBlock, sampleRate);
    limiter.fC1 = release;
    limiter.fC2 = 1.0f - release;
  }
  fSplitter.SetTargetFrequency(2000.0f);
  fSplitter.CopyTargetsToCurrent();
  Reset();
  fDriveCurrent = fDriveTarget;
  fWetCurrent = fWetTarget;
  FillGainCurves(fCurve1, fCurve2);
  fShaper.fSize = 2048.0f;
  fShaper.fScale = 1023.5f;
  fShaper.fMaxIndex = 2046.0f;
  fShaper.fTable = fCurve1;
}

void DSPMExciter::Reset()
{
  for (int ch = 0; ch < 2; ++ch) {
    fLimiter[ch].Rewind();
    fOverSample[ch].Rewind();
  }
}

void DSPMExciter::Glide()
{
  const double k = fK, j = fOneMinusK;
  fSplitter.fA = static_cast<float>(k * fSplitter.fTargetA + j * fSplitter.fA);
  fSplitter.fB = static_cast<float>(k * fSplitter.fTargetB + j * fSplitter.fB);
  fSplitter.fC = static_cast<float>(k * fSplitter.fTargetC + j * fSplitter.fC);
  fDriveCurrent = k * fDriveTarget + j * fDriveCurrent;
  fWetCurrent = static_cast<float>(k * fWetTarget + j * fWetCurrent);
}

// Beyond ±1 the gain is the curve's end value over s, so the shaped value settles at the
// end value instead of reading outside the table.
float DSPMExciter::Shape(float s, float& smoothed) const
{
  float g;
  if (s > 1.0f) {
    g = fUpperEndGain / s;
  } else if (s < -1.0f) {
    g = fLowerEndGain / s;
  } else {
    g = fShaper.ProcessFrame(s);
  }
  smoothed = g * fA + smoothed * fOneMinusA;
  return s * smoothed;
}

float DSPMExciter::ShapeChannel(int ch, float high, float low, float& delayedLow)
{
  DSP_OverSample<float>& os = fOverSample[ch];
  float& g = fSmoothedGain[ch];
  if (fFactor == 2) {
    float y0, y1, y;
    os.ProcessFrameUS2(high, y0, y1);
    const float s0 = Shape(y0, g);
    const float s1 = Shape(y1, g);
    os.ProcessFrameDS2(s0, s1, y);
    delayedLow = os.fDelay2x.ProcessFrame(low);
    return y;
  }
  if (fFactor == 4) {
    float y0, y1, y2, y3, y;
    os.ProcessFrameUS4(high, y0, y1, y2, y3);
    const float s0 = Shape(y0, g);
    const float s1 = Shape(y1, g);
    const float s2 = Shape(y2, g);
    const float s3 = Shape(y3, g);
    os.ProcessFrameDS4(s0, s1, s2, s3, y);
    delayedLow = os.fDelay4x.ProcessFrame(low);
    return y;
  }
  delayedLow = low;
  return Shape(high, g);
}

void DSPMExciter::ProcessStereo(const float* in, float* out, int n)
{
  if (n <= 0) {
    return;
  }
  const float harmonics = fHarmonics.load(std::memory_order_relaxed);
  const float floor = fDriveFloor.load(std::memory_order_relaxed);
  fDriveTarget = (2.0 * harmonics / 100.0) * (1.0 - floor) + floor;
  const float t = std::pow(10.0f, fThresholdRange.load(std::memory_order_relaxed) *
                                    (1.0f - 0.01f * fDynamics.load(std::memory_order_relaxed)) * 0.05f);
  for (DSP_Limiter<float>& limiter : fLimiter) {
    limiter.fThreshold = t;
    limiter.fOutputGain = 1.0f / t;
  }
  fSplitter.SetTargetFrequency(fCrossover.load(std::memory_order_relaxed));
  fWetTarget = std::pow(10.0f, fSpectralMix.load(std::memory_order_relaxed) / 20.0f) / (harmonics / 100.0f + 1.0f);
  fTypeInUse = fHarmonicType.load(std::memory_order_relaxed);
  const float* curve = fTypeInUse == 1 ? fCurve1 : fCurve2;
  fShaper.fTable = curve;
  fUpperEndGain = curve[2047];
  fLowerEndGain = -curve[0];
  fSmoothing = fTypeInUse == 1 ? 0.2f : 0.3f;
  switch (fQualityLevel.load(std::memory_order_relaxed)) {
  case 1:
    fFactor = 1;
    break;
  case 2:
    fFactor = 2;
    break;
  case 3:
    fFactor = 4;
    break;
  default:
    // Unknown levels keep the previous factor; before any valid one, no oversampling,
    // so that every frame is still written.
    fFactor = fFactor == 0 ? 1 : fFactor;
    break;
  }
  const double a = 1.0 - std::exp(-2.0 * std::numbers::pi * 20000.0 * fSmoothing * fSmoothing /
                                  (static_cast<double>(fSampleRate) * fFactor));
  fA = static_cast<float>(std::clamp(a, 0.0, 1.0));
  fOneMinusA = 1.0f - fA;

  for (int i = 0; i < n; ++i) {
    const float x[2] = {in[2 * i], in[2 * i + 1]};
    if (fCountdown <= 0) {
      Glide();
      fCountdown = fCountdownReload;
    } else {
      --fCountdown;
    }
    for (int ch = 0; ch < 2; ++ch) {
      float low, high, limited;
      fSplitter.ProcessFrame(ch, x[ch], low, high);
      DSPMFlushCrossoverChannel(fSplitter, ch);
      fLimiter[ch].ProcessFrame(high, limited);
      const float lateLow = fLimiter[ch].fDelay1.ProcessFrame(low);
      float delayedLow;
      float shaped = ShapeChannel(ch, limited * static_cast<float>(fDriveCurrent), lateLow, delayedLow);
      if (fTypeInUse == 1) {
        shaped = fHighPass.ProcessFrame(ch, shaped);
      }
      shaped /= fLimiter[ch].CurrentGain();
      out[2 * i + ch] = shaped * fWetCurrent + delayedLow;
    }
  }
  for (int ch = 0; ch < 2; ++ch) {
    fHighPass.fX1[ch] = DSPMFlushTiny(fHighPass.fX1[ch]);
    fHighPass.fY1[ch] = DSPMFlushTiny(fHighPass.fY1[ch]);
    fLimiter[ch].fEnvA = DSPMFlushTiny(fLimiter[ch].fEnvA);
    fLimiter[ch].fEnvB = DSPMFlushTiny(fLimiter[ch].fEnvB);
  }
}
