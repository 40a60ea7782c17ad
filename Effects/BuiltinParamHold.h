#pragma once

// Holds a cached parameter value to [lo, hi] at block start. A NaN lands on lo, so that
// no comparison downstream sees it.
inline float BuiltinHold(float value, float lo, float hi) {
  if (value > hi) {
    return hi;
  }
  return value >= lo ? value : lo;
}

inline double BuiltinHold(double value, double lo, double hi) {
  if (value > hi) {
    return hi;
  }
  return value >= lo ? value : lo;
}
