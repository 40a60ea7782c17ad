/*
 * Turns a response, frequency and resonance into a pole with its output taps, then into the
 * targets that the per-frame step glides towards. Compute is pure and keeps nothing; a design
 * takes effect only through SetTargets, and the filter's states carry on across the change.
 */
#include "Effects/BuiltinOrthoFilter.h"

#include <cmath>
#include <numbers>

#include "DSP/DSPM/DSPMDenormal.h"
#include "DSP/ZIKUfilterOrtho.h"

BuiltinOrthoFilter::Design BuiltinOrthoFilter::Compute(Response response, float frequency, float resonance) {
  ZIKUfilterOrtho::checkBounds(frequency, resonance);
  // The tangent prewarps the frequency for the bilinear transform: at 0.25 cycles per sample it is
  // 1, so w is 2.
  const float w = static_cast<float>(2.0 * std::tan(std::numbers::pi * frequency));
  const float d = 1.0f / resonance;
  // The analogue pole, scaled by half the sample period.
  const float a = -d * w / 2.0f;
  const float b = (1.0f - d * d) * w / 2.0f;
  const float denominator = (1.0f - a) * (1.0f - a) + b * b;
  // This is (1 + s) / (1 - s) for s = a + ib; a is negative for a positive resonance and
  // frequency, which puts the pole inside the unit circle. Each response divides by pi, so b must
  // not be 0, as it would be at resonance 1 or frequency 0.
  const float pr = ((1.0f + a) * (1.0f - a) - b * b) / denominator;
  const float pi = 2.0f * b / denominator;
  Design design{pr, pi, 0.0f, 0.0f, 0.0f};
  switch (response) {
    case Response::kLowPass:
      design.realTap = 2.0f * (pr + 1.0f);
      design.imagTap = (pi * pi - (pr + 1.0f) * (pr + 1.0f)) / pi;
      // Both zeros sit at z = -1, making the numerator 4 at DC; dividing |1 - P|^2 by it gives
      // unit gain there. The high-pass mirrors this at Nyquist.
      design.scale = ((1.0f - pr) * (1.0f - pr) + pi * pi) / 4.0f;
      break;
    case Response::kHighPass:
      design.realTap = 2.0f * (pr - 1.0f);
      design.imagTap = (pi * pi - (pr - 1.0f) * (pr - 1.0f)) / pi;
      design.scale = ((1.0f + pr) * (1.0f + pr) + pi * pi) / 4.0f;
      break;
    case Response::kAllPass: {
      // Zeros at the mirror images of the poles; |(1 - P)(1 - P*)| / |(1 - 1/P)(1 - 1/P*)|
      // is |P|^2.
      const float m = pr * pr + pi * pi;
      design.realTap = 2.0f * (pr - pr / m);
      design.imagTap = (m - 1.0f / m - design.realTap * pr) / pi;
      design.scale = m;
      break;
    }
  }
  return design;
}

void BuiltinOrthoFilter::SetTargets(const Design& d) {
  fPoleImTarget = d.poleImag;
  fPoleReTarget = d.poleReal;
  fDirectTarget = d.scale;
  // Step applies the taps straight to the states, so the scale has to be folded in here.
  fRealTapTarget = d.realTap * d.scale;
  fImagTapTarget = d.imagTap * d.scale;
}

void BuiltinOrthoFilter::SetTargets(const Design& d, float direct, float weight) {
  fPoleImTarget = d.poleImag;
  fPoleReTarget = d.poleReal;
  fDirectTarget = d.scale * weight + direct;
  fRealTapTarget = d.realTap * d.scale * weight;
  fImagTapTarget = d.imagTap * d.scale * weight;
}

void BuiltinOrthoFilter::FlushTinyStates() {
  // Only the states are flushed; they would otherwise decay into slow subnormals during silence.
  fLeftRe = DSPMFlushTiny(fLeftRe);
  fLeftIm = DSPMFlushTiny(fLeftIm);
  fRightRe = DSPMFlushTiny(fRightRe);
  fRightIm = DSPMFlushTiny(fRightIm);
}
