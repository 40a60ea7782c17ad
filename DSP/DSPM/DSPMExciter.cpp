#include "DSP/DSPM/DSPMExciter.h"

#include "DSP/DSPM/DSPMCurve.h"
#include "DSP/DSPM/DSPMDenormal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Asymmetric: a shallow dip around entry 413, a peak gain just above the centre at entry
// 1152 (the maximum) and gains near 1 at full scale.
constexpr DSPMCurveKnot kExciterFirstCurve[] = {
  {0, 0.309382f},  {296, 0.557047f},  {413, 0.53596f},  {512, 0.602964f}, {1023, 3.13094f},
  {1024, 3.13094f}, {1152, 3.36833f}, {1536, 1.96226f}, {2047, 0.975262f},
};

// The upper half of the even curve, flat-topped at its maximum in the centre; the lower
// half is its mirror image.
constexpr DSPMCurveKnot kExciterSecondCurveUpper[] = {
  {1023, 4.30357f}, {1024, 4.30357f}, {1535, 1.68663f}, {1536, 1.68401f}, {2047, 0.963863f},
};

} // namespace

void DSPMExciter::FillGainCurves(float* first, float* second)
{
  for (int32_t i = 0; i < 2048; ++i) {
    first[i] = DSPMMonotoneCurveAt(kExciterFirstCurve, i);
    second[i] = DSPMMonotoneCurveAt(kExciterSecondCurveUpper, i < 1024 ? 2047 - i : i);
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

namespace {

// What shaping reads, copied out of the owner so that it stays in registers while the
// shaped samples are stored.
struct ShapeSettings {
  DSP_WaveShaper<float> shaper;
  float upperEndGain, lowerEndGain, a, oneMinusA;
};

// Beyond ±1 the gain is the curve's end value over s, so the shaped value settles at the
// end value instead of reading outside the table.
inline float ShapeSample(float s, float& smoothed, const ShapeSettings& k)
{
  float g;
  if (s > 1.0f) {
    g = k.upperEndGain / s;
  } else if (s < -1.0f) {
    g = k.lowerEndGain / s;
  } else {
    g = k.shaper.ProcessFrame(s);
  }
  smoothed = g * k.a + smoothed * k.oneMinusA;
  return s * smoothed;
}

} // namespace

// Both channels in one loop, so that their gain smoothers (each a chain of dependent steps)
// run side by side.
void DSPMExciter::ShapeRun(float* x0, float* x1, int n)
{
  const ShapeSettings k{fShaper, fUpperEndGain, fLowerEndGain, fA, fOneMinusA};
  float g0 = fSmoothedGain[0], g1 = fSmoothedGain[1];
  for (int i = 0; i < n; ++i) {
    x0[i] = ShapeSample(x0[i], g0, k);
    x1[i] = ShapeSample(x1[i], g1, k);
  }
  fSmoothedGain[0] = g0;
  fSmoothedGain[1] = g1;
}

// The serial front of each frame: the glide of the settings, the crossover and the
// limiter, whose per-frame results the later stages take over the whole run.
void DSPMExciter::SplitRun(const float* in, int n)
{
  for (int i = 0; i < n; ++i) {
    if (fCountdown <= 0) {
      Glide();
      fCountdown = fCountdownReload;
    } else {
      --fCountdown;
    }
    for (int ch = 0; ch < 2; ++ch) {
      float low, high, limited;
      fSplitter.ProcessFrame(ch, in[2 * i + ch], low, high);
      DSPMFlushCrossoverChannel(fSplitter, ch);
      fLimiter[ch].ProcessFrame(high, limited);
      fLow[ch][i] = fLimiter[ch].fDelay1.ProcessFrame(low);
      fHigh[ch][i] = limited * static_cast<float>(fDriveCurrent);
      fGain[ch][i] = fLimiter[ch].CurrentGain();
    }
    fWet[i] = fWetCurrent;
  }
}

// Shapes the high bands in place, at the oversampling factor, and delays the low bands by
// as much as the round trip delays the high bands.
void DSPMExciter::ShapeRuns(int n)
{
  if (fFactor != 2 && fFactor != 4) {
    ShapeRun(fHigh[0], fHigh[1], n);
    return;
  }
  for (int ch = 0; ch < 2; ++ch) {
    if (fFactor == 2) {
      fOverSample[ch].ProcessBlockUS2(fHigh[ch], fOver[ch], n);
    } else {
      fOverSample[ch].ProcessBlockUS4(fHigh[ch], fOver[ch], n);
    }
  }
  ShapeRun(fOver[0], fOver[1], fFactor * n);
  for (int ch = 0; ch < 2; ++ch) {
    DSP_OverSample<float>& os = fOverSample[ch];
    DSP_Delay<float>& delay = fFactor == 2 ? os.fDelay2x : os.fDelay4x;
    if (fFactor == 2) {
      os.ProcessBlockDS2(fOver[ch], fHigh[ch], n);
    } else {
      os.ProcessBlockDS4(fOver[ch], fHigh[ch], n);
    }
    for (int i = 0; i < n; ++i) {
      fLow[ch][i] = delay.ProcessFrame(fLow[ch][i]);
    }
  }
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

  for (int done = 0; done < n; done += kRun) {
    const int run = std::min(kRun, n - done);
    SplitRun(in + 2 * done, run);
    ShapeRuns(run);
    float* o = out + 2 * done;
    for (int i = 0; i < run; ++i) {
      for (int ch = 0; ch < 2; ++ch) {
        float shaped = fHigh[ch][i];
        if (fTypeInUse == 1) {
          shaped = fHighPass.ProcessFrame(ch, shaped);
        }
        shaped /= fGain[ch][i];
        o[2 * i + ch] = shaped * fWet[i] + fLow[ch][i];
      }
    }
  }
  for (int ch = 0; ch < 2; ++ch) {
    fHighPass.fX1[ch] = DSPMFlushTiny(fHighPass.fX1[ch]);
    fHighPass.fY1[ch] = DSPMFlushTiny(fHighPass.fY1[ch]);
    fLimiter[ch].fEnvA = DSPMFlushTiny(fLimiter[ch].fEnvA);
    fLimiter[ch].fEnvB = DSPMFlushTiny(fLimiter[ch].fEnvB);
  }
}
