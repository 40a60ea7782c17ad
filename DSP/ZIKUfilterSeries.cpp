/*
 * Runs a Butterworth low-pass of order 2n as a cascade of n two-pole sections, each keeping its
 * weights and state together. setButterLP writes the weights and leaves the state alone;
 * ProcessFrame then feeds each section's output to the next.
 */
#include "DSP/ZIKUfilterSeries.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

// The array starts zeroed, so existing sections output silence until setButterLP runs; a negative
// count becomes zero.
ZIKUfilterSeries::ZIKUfilterSeries(int sections)
  : fNumSections(std::max(sections, 0)),
    fSections(std::make_unique<float[]>(static_cast<size_t>(fNumSections) * kSlots))
{
}

float ZIKUfilterSeries::setButterLP(float cutoff)
{
  const float upper = 0.5f - 0.0001f;
  const double fc = std::clamp(cutoff, 0.0001f, upper);
  const int n = fNumSections;
  if (n == 0) {
    return 1.0f;
  }
  const double pi = std::numbers::pi;
  const double W = std::tan(pi * fc);
  // Upper left-half-plane angles: two sections give 112.5° and 157.5°. None reaches 180°, so zi
  // stays non-zero for the division below.
  const double theta = (2.0 * n + 1.0) * pi / (4.0 * n);
  std::complex<double> p = 2.0 * W * std::complex<double>(std::cos(theta), std::sin(theta));
  const std::complex<double> rotation = std::polar(1.0, pi / (2.0 * n));
  double g = 1.0;
  for (int i = 0; i < n; ++i) {
    // Bilinear transform of the pre-warped analogue pole; the double zero at z = −1
    // and the gain g give each section unit gain at zero frequency.
    const std::complex<double> s = p / 2.0;
    const std::complex<double> z = (1.0 + s) / (1.0 - s);
    const double zr = z.real(), zi = z.imag();
    g = std::norm(1.0 - z) / 4.0;
    float* section = Section(i);
    section[kPoleImag] = static_cast<float>(zi);
    section[kPoleReal] = static_cast<float>(zr);
    section[kWeightInput] = static_cast<float>(g);
    section[kWeightS0] = static_cast<float>(2.0 * (zr + 1.0) * g);
    section[kWeightS1] = static_cast<float>(-(2.0 * (zr + 1.0) * zr - (zr * zr + zi * zi - 1.0)) / zi * g);
    p *= rotation;
  }
  // The last section's gain alone, not a product over the cascade.
  return static_cast<float>(g);
}

float ZIKUfilterSeries::ProcessFrame(float x)
{
  for (int i = 0; i < fNumSections; ++i) {
    float* c = Section(i);
    const float s0 = c[kState0], s1 = c[kState1];
    const float ca = c[kPoleReal], cb = c[kPoleImag];
    // Output uses the state from before this sample; the update then multiplies s0 + i·s1 by the
    // conjugate pole and adds x.
    const float y = c[kWeightS1] * s1 + c[kWeightInput] * x + c[kWeightS0] * s0;
    c[kState0] = ca * s0 + cb * s1 + x;
    c[kState1] = ca * s1 - cb * s0;
    x = y;
  }
  return x;
}

void ZIKUfilterSeries::ClearState()
{
  for (int i = 0; i < fNumSections; ++i) {
    Section(i)[kState0] = 0.0f;
    Section(i)[kState1] = 0.0f;
  }
}
