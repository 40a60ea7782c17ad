/*
 * Turns a cut-off into the coefficients of the recursion in Process and clears its tiny state
 * values.
 */
#include "Effects/SideHighPass.h"

#include <cmath>
#include <numbers>

#include "DSP/DSPM/DSPMDenormal.h"
#include "Effects/BuiltinEffect.h"

void SideHighPass::SetCutoff(float cutoff, float sampleRate) {
  const float lo = static_cast<float>(static_cast<double>(sampleRate) * 0.00022675);
  const float hi = static_cast<float>(static_cast<double>(sampleRate) * 0.46031);
  const float fc = BuiltinClamp(cutoff, lo, hi);
  const float inverseRate = 1.0f / sampleRate;
  const float w = static_cast<float>(static_cast<double>(fc) * (2.0 * std::numbers::pi) *
                                     static_cast<double>(inverseRate));
  const float sn = static_cast<float>(std::sin(static_cast<double>(w)));
  const float cs = static_cast<float>(std::cos(static_cast<double>(w)));
  const double s = static_cast<double>(sn) / std::numbers::sqrt2;
  // These are half the usual biquad coefficients, since Process doubles its sum. fBeta + 0.5
  // equals 1 / (1 + s). At a quarter of the sample rate cs is about 0, giving fBeta 0.086, fGamma
  // 0 and fAlpha 0.146.
  fBeta = static_cast<float>(0.5 * (1.0 - s) / (1.0 + s));
  fGamma = static_cast<float>((static_cast<double>(fBeta) + 0.5) * cs);
  fAlpha = static_cast<float>(((static_cast<double>(fBeta) + 0.5) + fGamma) * 0.25);
  fA2 = fAlpha * -2.0f;
}

void SideHighPass::FlushTinyState() {
  fX1 = DSPMFlushTiny(fX1);
  fX2 = DSPMFlushTiny(fX2);
  fY1 = DSPMFlushTiny(fY1);
  fY2 = DSPMFlushTiny(fY2);
}
