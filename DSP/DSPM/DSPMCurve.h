#pragma once

#include <cstdint>
#include <span>

// A point a transfer or gain table must pass through.
struct DSPMCurveKnot {
  int32_t index;
  float value;
};

// The table entry at integer position i (between the first and last knot) of a piecewise
// cubic through the knots, sorted by index. Every piece is monotone (Fritsch–Carlson
// slopes), so no entry lies outside the values of its two neighbouring knots: a knot that
// is the largest or smallest value stays the table's maximum or minimum, and a knot where
// the curve turns gets a flat top.
float DSPMMonotoneCurveAt(std::span<const DSPMCurveKnot> knots, int32_t i);
