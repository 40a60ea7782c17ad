/*
 * Expands two short knot lists into transfer curves and runs interleaved stereo through them. The
 * constructor fills the tables and settles the filters; ProcessStereo then turns the settings into
 * targets once per call and works frame by frame. Glide moves the running values towards those
 * targets, while Normalise passes the shaped low band through two half-overlapping blocks that
 * EndBlock rescales whenever one is full. Block positions, envelopes and the glide countdown carry
 * over, so a block or a glide interval may span several calls.
 */
#include "DSP/DSPM/DSPMBassMax.h"

#include "DSP/DSPM/DSPMCurve.h"
#include "DSP/DSPM/DSPMDenormal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The asymmetric curve: a dip to its minimum at entry 761, a steep rise through the centre
// (slope about 3.1) and a saturating top with its maximum at entry 1475.
constexpr DSPMCurveKnot kFirstCurve[] = {
  {0, -0.309231f},   {256, -0.41129f},    {512, -0.301188f},  {761, -0.419353f},
  {1023, -0.00152878f}, {1024, 0.00152878f}, {1280, 0.787729f}, {1475, 0.994688f},
  {1536, 0.982087f}, {1792, 0.932952f},   {2047, 0.974786f},
};

// The upper half of the odd curve, slope about 4.3 at the centre, maximum at entry 2031;
// the lower half is its mirror image. Entry 1023 fixes the centre slope.
constexpr DSPMCurveKnot kSecondCurveUpper[] = {
  {1023, -0.00210135f}, {1024, 0.00210135f}, {1535, 0.842492f},
  {1536, 0.842828f},    {2031, 0.983943f},   {2047, 0.963393f},
};

// Both ends are included, so neighbouring ranges must meet without a gap, as 0 to 516 and 517 to
// 979 do.
void FillFirst(float* curve, int32_t from, int32_t to)
{
  for (int32_t i = from; i <= to; ++i) {
    curve[i] = DSPMBassMax::FirstCurveAt(i);
  }
}

void FillSecond(float* curve, int32_t from, int32_t to)
{
  for (int32_t i = from; i <= to; ++i) {
    curve[i] = DSPMBassMax::SecondCurveAt(i);
  }
}

} // namespace

float DSPMBassMax::FirstCurveAt(int32_t i)
{
  return DSPMMonotoneCurveAt(kFirstCurve, std::min(i, 2047));
}

float DSPMBassMax::SecondCurveAt(int32_t i)
{
  i = std::min(i, 2047);
  if (i < 1024) {
    // Entry i pairs with 2047 - i: entry 0 becomes -0.963393, the negated last knot, and entry
    // 1023 is minus entry 1024.
    return -DSPMMonotoneCurveAt(kSecondCurveUpper, 2047 - i);
  }
  return DSPMMonotoneCurveAt(kSecondCurveUpper, i);
}

void DSPMBassMax::fillTFArray1(float*, float* second)
{
  FillSecond(second, 0, 551);
}

void DSPMBassMax::fillTFArray2(float*, float* second)
{
  FillSecond(second, 552, 1009);
}

void DSPMBassMax::fillTFArray3(float*, float* second)
{
  FillSecond(second, 1010, 1499);
}

void DSPMBassMax::fillTFArray4(float*, float* second)
{
  FillSecond(second, 1500, 2015);
}

// The one range function that writes both tables: it ends the second curve and begins the first.
void DSPMBassMax::fillTFArray5(float* first, float* second)
{
  FillSecond(second, 2016, 2048);
  FillFirst(first, 0, 516);
}

void DSPMBassMax::fillTFArray6(float* first, float*)
{
  FillFirst(first, 517, 979);
}

void DSPMBassMax::fillTFArray7(float* first, float*)
{
  FillFirst(first, 980, 1474);
}

void DSPMBassMax::fillTFArray8(float* first, float*)
{
  FillFirst(first, 1475, 2048);
}

// The release is a smoothing weight per block: at 48000 Hz, 48000 / 2048 is 23.44 and the weight
// about 0.09, so a falling envelope keeps about 0.91 of its value at each block end.
// fOneMinusRelease reads fRelease, which must therefore stay declared before it.
DSPMBassMax::DSPMBassMax(float sampleRate)
  : fRelease(1.0 - std::exp(-2.2 / (sampleRate / 2048.0))), fOneMinusRelease(1.0 - fRelease), fSampleRate(sampleRate)
{
  for (int32_t i = 0; i < kBlock; ++i) {
    // Squared sine: two copies half a block apart add up to 1 (sin² + cos²), so the overlapping
    // blocks rebuild the signal without ripple when their gains agree.
    const double s = std::sin(std::numbers::pi * i / kBlock);
    fWindow[i] = static_cast<float>(s * s);
  }
  std::fill(std::begin(fBlockA), std::end(fBlockA), 0.0f);
  std::fill(std::begin(fBlockB), std::end(fBlockB), 0.0f);
  fSplitter.SetSampleRate(sampleRate);
  fLowCutFilter.fType = 1;
  fLowCutFilter.fMaxFrequency = sampleRate / 2.0;
  fLowCutFilter.fFrequencyScale = 2.0 * std::numbers::pi / sampleRate;
  fLowCutFilter.ClearState();
  fDelayL.Allocate(kBlock);
  fDelayR.Allocate(kBlock);
  Reset();
  // Both targets are still zero here, so the output starts fully dry and glides in after
  // ProcessStereo sets them.
  fMixCurrent = fMixTarget;
  fDriveCurrent = fDriveTarget;
  fWetGain = static_cast<float>(std::min(2.0 * fMixCurrent, 1.0));
  fDryGain = static_cast<float>(std::min(2.0 - 2.0 * fMixCurrent, 1.0));
  fillTFArray1(fCurve1, fCurve2);
  fillTFArray2(fCurve1, fCurve2);
  fillTFArray3(fCurve1, fCurve2);
  fillTFArray4(fCurve1, fCurve2);
  fillTFArray5(fCurve1, fCurve2);
  fillTFArray6(fCurve1, fCurve2);
  fillTFArray7(fCurve1, fCurve2);
  fillTFArray8(fCurve1, fCurve2);
  fShaper.fSize = 2048.0f;
  fShaper.fScale = 1023.5f;
  fShaper.fMaxIndex = 2046.0f;
  fShaper.fTable = fCurve1;
}

DSPMBassMax::HighPass DSPMBassMax::DesignHighPass() const
{
  // The cutoff is held to half the sample rate, which keeps w within pi.
  const double w = std::min(static_cast<double>(fLowCut.load(std::memory_order_relaxed)), fSampleRate / 2.0) * 2.0 *
                   std::numbers::pi / fSampleRate;
  // A larger fResonance makes alpha smaller and the peak at the cutoff sharper.
  const double alpha = std::sin(w) * std::sinh(1.0 / (2.0 * fResonance.load(std::memory_order_relaxed)));
  const double c = std::cos(w);
  const double a0 = 1.0 + alpha;
  // Everything is divided by a0, so the recursion needs no leading coefficient. The three b values
  // sum to zero, which blocks a constant offset.
  return HighPass{(1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
}

void DSPMBassMax::SetHighPassTargets(const HighPass& h)
{
  fLowCutFilter.fB0 = h.b0;
  fLowCutFilter.fB1 = h.b1;
  fLowCutFilter.fB2 = h.b2;
  fLowCutFilter.fA1 = h.a1;
  fLowCutFilter.fA2 = h.a2;
}

void DSPMBassMax::Reset()
{
  fSplitter.SetTargetFrequency(fCrossover.load(std::memory_order_relaxed));
  fSplitter.CopyTargetsToCurrent();
  SetHighPassTargets(DesignHighPass());
  // Copying the targets makes the new coefficients apply at once instead of gliding in.
  fLowCutFilter.fCurB0 = fLowCutFilter.fB0;
  fLowCutFilter.fCurB1 = fLowCutFilter.fB1;
  fLowCutFilter.fCurB2 = fLowCutFilter.fB2;
  fLowCutFilter.fCurA1 = fLowCutFilter.fA1;
  fLowCutFilter.fCurA2 = fLowCutFilter.fA2;
  // Blocks and delays hold the same stretch of time for the two bands, so they are cleared
  // together. The block positions stay, which preserves their half-block offset.
  std::fill(std::begin(fBlockA), std::end(fBlockA), 0.0f);
  std::fill(std::begin(fBlockB), std::end(fBlockB), 0.0f);
  fDelayL.Clear();
  fDelayR.Clear();
  fLowCutFilter.ClearState();
  fSplitter.ClearState();
}

void DSPMBassMax::Glide()
{
  const double k = fK, j = fOneMinusK;
  fMixCurrent = k * fMixTarget + j * fMixCurrent;
  fDriveCurrent = k * fDriveTarget + j * fDriveCurrent;
  fSplitter.fA = static_cast<float>(k * fSplitter.fTargetA + j * fSplitter.fA);
  fSplitter.fB = static_cast<float>(k * fSplitter.fTargetB + j * fSplitter.fB);
  fSplitter.fC = static_cast<float>(k * fSplitter.fTargetC + j * fSplitter.fC);
  DSP_2ndOrderFilter<double>& f = fLowCutFilter;
  f.fCurB0 = k * f.fB0 + j * f.fCurB0;
  f.fCurB1 = k * f.fB1 + j * f.fCurB1;
  f.fCurB2 = k * f.fB2 + j * f.fCurB2;
  f.fCurA1 = k * f.fA1 + j * f.fCurA1;
  f.fCurA2 = k * f.fA2 + j * f.fCurA2;
  // At a mix of 0.5 both gains are 1; at 0.25 wet is 0.5 and dry 1; at 0.75 wet is 1 and dry 0.5.
  fWetGain = static_cast<float>(std::min(2.0 * fMixCurrent, 1.0));
  fDryGain = static_cast<float>(std::min(2.0 - 2.0 * fMixCurrent, 1.0));
}

void DSPMBassMax::EndBlock(float* block, double& peak, double& envelope, float& gain, double threshold, double r,
                           double keep)
{
  // A rising peak is taken at once and a falling one is smoothed, so the envelope is never below
  // the block's own peak and the scaled block stays within about ±1.
  envelope = peak > envelope ? peak : peak * r + envelope * keep;
  // The threshold caps the gain: at 0.1 an envelope of 0.5 gives 2, while anything quieter gets at
  // most 10.
  gain = static_cast<float>(envelope > threshold ? 1.0 / envelope : 1.0 / threshold);
  for (int32_t i = 0; i < 2 * kBlock; ++i) {
    block[i] *= gain;
  }
  peak = 0.0;
}

void DSPMBassMax::Normalise(float shapedL, float shapedR, float& outL, float& outR)
{
  float* a = fBlockA + 2 * fPosA;
  float* b = fBlockB + 2 * fPosB;
  // Each slot is read before it is overwritten, so what comes out was stored one block earlier and
  // has since been scaled by EndBlock.
  outL = a[0] + b[0];
  a[0] = shapedL * fWindow[fPosA];
  b[0] = shapedL * fWindow[fPosB];
  outR = a[1] + b[1];
  a[1] = shapedR * fWindow[fPosA];
  b[1] = shapedR * fWindow[fPosB];
  const double m = std::max(std::fabs(shapedL), std::fabs(shapedR));
  fPeakA = std::max(fPeakA, m);
  fPeakB = std::max(fPeakB, m);
  // A block is scaled only once full, when its peak is known. The two blocks fill 256 frames
  // apart, so one fades in while the other fades out.
  if (++fPosA == kBlock) {
    fPosA = 0;
    EndBlock(fBlockA, fPeakA, fEnvA, fGainA, fThreshold, fRelease, fOneMinusRelease);
  }
  if (++fPosB == kBlock) {
    fPosB = 0;
    EndBlock(fBlockB, fPeakB, fEnvB, fGainB, fThreshold, fRelease, fOneMinusRelease);
  }
}

void DSPMBassMax::ProcessStereo(const float* in, float* out, int n)
{
  if (n <= 0) {
    return;
  }
  fSplitter.SetTargetFrequency(fCrossover.load(std::memory_order_relaxed));
  SetHighPassTargets(DesignHighPass());
  // Decibels to a linear level: a setting of 20 gives 0.1.
  fThreshold = std::pow(10.0, -0.05 * fCompression.load(std::memory_order_relaxed));
  // Maps 0 to 100 onto a drive of 0.2 to 1.0, so the shaper is still fed at zero harmonics.
  fDriveTarget = fHarmonics.load(std::memory_order_relaxed) / 100.0 * 0.8 + 0.2;
  fMixTarget = fMix.load(std::memory_order_relaxed) / 100.0 + 1e-12;
  fShaper.fTable = fCurveSelect.load(std::memory_order_relaxed) == 1 ? fCurve1 : fCurve2;

  for (int i = 0; i < n; ++i) {
    // Both inputs are read before either output is written, which is what permits processing in
    // place.
    const float inL = in[2 * i];
    const float inR = in[2 * i + 1];
    if (fCountdown <= 0) {
      Glide();
      fCountdown = fCountdownReload;
    } else {
      --fCountdown;
    }
    float lowL, highL, lowR, highR;
    fSplitter.ProcessFrame(0, inL, lowL, highL);
    fSplitter.ProcessFrame(1, inR, lowR, highR);
    DSPMFlushCrossoverChannel(fSplitter, 0);
    DSPMFlushCrossoverChannel(fSplitter, 1);
    const float drive = static_cast<float>(fDriveCurrent);
    const float shapedL = fShaper.ProcessFrame(lowL * drive);
    const float shapedR = fShaper.ProcessFrame(lowR * drive);
    float normL, normR;
    Normalise(shapedL, shapedR, normL, normR);
    // The delay matches the lag of Normalise; with another length the bands would be added out of
    // step.
    const float delayedL = fDelayL.ProcessFrame(highL);
    const float delayedR = fDelayR.ProcessFrame(highR);
    const double mixL = normL * fWetGain + delayedL * fDryGain;
    const double mixR = normR * fWetGain + delayedR * fDryGain;
    out[2 * i] = static_cast<float>(fLowCutFilter.ProcessFrame(0, mixL));
    out[2 * i + 1] = static_cast<float>(fLowCutFilter.ProcessFrame(1, mixR));
  }
  for (double& s : fLowCutFilter.fState) {
    s = DSPMFlushTiny(s);
  }
  fEnvA = DSPMFlushTiny(fEnvA);
  fEnvB = DSPMFlushTiny(fEnvB);
}
