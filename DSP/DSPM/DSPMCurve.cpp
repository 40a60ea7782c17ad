/*
 * Evaluates a smooth table curve from a few knots, one entry at a time. DSPMMonotoneCurveAt finds
 * the piece around an index, and Slope derives the tangents at its two ends from Secant.
 */
#include "DSP/DSPM/DSPMCurve.h"

#include <cstddef>

namespace {

double Secant(std::span<const DSPMCurveKnot> k, size_t j)
{
  return (static_cast<double>(k[j + 1].value) - k[j].value) / (k[j + 1].index - k[j].index);
}

// Slope at knot j: 0 where the curve turns, else the weighted harmonic mean of the two
// secants, which keeps both neighbouring pieces monotone; the ends take their secant.
double Slope(std::span<const DSPMCurveKnot> k, size_t j)
{
  if (j == 0) {
    return Secant(k, 0);
  }
  if (j + 1 == k.size()) {
    return Secant(k, j - 1);
  }
  const double d0 = Secant(k, j - 1);
  const double d1 = Secant(k, j);
  // Also catches a flat secant, which would otherwise be a division by zero below.
  if (d0 * d1 <= 0.0) {
    return 0.0;
  }
  const double h0 = k[j].index - k[j - 1].index;
  const double h1 = k[j + 1].index - k[j].index;
  return 3.0 * (h0 + h1) / ((2.0 * h1 + h0) / d0 + (h1 + 2.0 * h0) / d1);
}

} // namespace

float DSPMMonotoneCurveAt(std::span<const DSPMCurveKnot> knots, int32_t i)
{
  if (knots.empty()) {
    return 0.0f;
  }
  if (i <= knots.front().index) {
    return knots.front().value;
  }
  if (i >= knots.back().index) {
    return knots.back().value;
  }
  size_t j = 0;
  // Needs no bounds check, since i is already known to lie below the last index.
  while (knots[j + 1].index < i) {
    ++j;
  }
  if (knots[j + 1].index == i) {
    return knots[j + 1].value;
  }
  const double h = knots[j + 1].index - knots[j].index;
  const double t = (i - knots[j].index) / h;
  // Slopes are per entry, so they are multiplied by the piece's length to match t, which runs from
  // 0 to 1.
  const double m0 = Slope(knots, j) * h;
  const double m1 = Slope(knots, j + 1) * h;
  const double t2 = t * t;
  const double t3 = t2 * t;
  const double y = (2 * t3 - 3 * t2 + 1) * knots[j].value + (t3 - 2 * t2 + t) * m0 +
                   (-2 * t3 + 3 * t2) * knots[j + 1].value + (t3 - t2) * m1;
  return static_cast<float>(y);
}
