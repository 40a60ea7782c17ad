/*
 * Computes the pole and output weights of a two-pole section and stores them as glide targets.
 * DesignPole comes first; a weight function then solves for the mix of input and states that puts
 * the zeros where the response needs them, and SetTargets takes both. The weight formulas divide
 * by the pole's s, so it must not be zero.
 */
#include "Effects/OrthoSection.h"

#include <cmath>
#include <numbers>

#include "DSP/DSPM/DSPMDenormal.h"
#include "DSP/ZIKUfilterOrtho.h"

OrthoSection::Pole OrthoSection::DesignPole(float f, float g) {
  ZIKUfilterOrtho::checkBounds(f, g);
  const float w = static_cast<float>(2.0 * std::tan(std::numbers::pi * f));
  const OrthoPoleOf<double> pole = OrthoRotationPole<double>(w, g);
  return Pole{pole.c, pole.s, f};
}

// With r the squared pole radius, the numerator comes out as (1 - r)/2 · (1 - z^-2), which blocks
// 0 Hz and half the sample rate.
OrthoSection::Weights OrthoSection::BandPassWeights(const Pole& pole) {
  const double c = pole.c, s = pole.s;
  const double r = c * c + s * s;
  return Weights{0.5 - 0.5 * r, -c * (r - 1.0), -(r * r - 1.0 - 2.0 * c * c * (r - 1.0)) / (2.0 * s)};
}

OrthoSection::Weights OrthoSection::BandRejectWeights(const Pole& pole) {
  const double c = pole.c, s = pole.s;
  const double r = c * c + s * s;
  const double theta = static_cast<float>(2.0 * std::numbers::pi * pole.f);
  const double ct = std::cos(theta), st = std::sin(theta);
  const double d1 = 2.0 * (c - ct);
  const double d2 = ((r - 1.0) - 2.0 * c * (c - ct)) / s;
  // Ratio of the squared distances of pole and zero from z = 1, which makes the gain at 0 Hz
  // exactly one.
  const double k = ((1.0 - c) * (1.0 - c) + s * s) / ((1.0 - ct) * (1.0 - ct) + st * st);
  return Weights{k, k * d1, k * d2};
}

OrthoSection::Weights OrthoSection::LowPassWeights(const Pole& pole) {
  const OrthoWeightsOf<double> w = OrthoLowPassWeights(OrthoPoleOf<double>{pole.c, pole.s});
  return Weights{w.d0, w.d1, w.d2};
}

void OrthoSection::SetTargets(const Pole& pole, const Weights& weights) {
  fTargetC = pole.c;
  fTargetS = pole.s;
  fTargetD0 = weights.d0;
  fTargetD1 = weights.d1;
  fTargetD2 = weights.d2;
}

void OrthoSection::FlushTinyStates() {
  for (int channel = 0; channel < 2; ++channel) {
    fX1[channel] = DSPMFlushTiny(fX1[channel]);
    fX2[channel] = DSPMFlushTiny(fX2[channel]);
  }
}
