/*
 * Builds test signals as float vectors and measures them in double precision, so the measuring
 * adds little rounding of its own. Stereo data is interleaved, left sample first; Interleave and
 * Channel convert between that layout and single channels. Ranges are half-open and count vector
 * elements, not stereo frames.
 */
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "support/WhiteNoise.h"

// Signals shared by the module tests.
namespace dspmtest {

// The phase is computed from the index each time, not accumulated, so long signals do not drift.
inline std::vector<float> Sine(size_t n, double hz, double rate, double amplitude = 0.5, double phase = 0.0)
{
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i) {
    x[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate + phase));
  }
  return x;
}

inline std::vector<float> Noise(size_t n, unsigned seed, float amplitude = 0.5f)
{
  return WhiteNoise(n, seed, amplitude);
}

// The length comes from l, so r must hold at least as many samples.
inline std::vector<float> Interleave(const std::vector<float>& l, const std::vector<float>& r)
{
  std::vector<float> x(2 * l.size());
  for (size_t i = 0; i < l.size(); ++i) {
    x[2 * i] = l[i];
    x[2 * i + 1] = r[i];
  }
  return x;
}

inline std::vector<float> Channel(const std::vector<float>& interleaved, int c)
{
  std::vector<float> x(interleaved.size() / 2);
  for (size_t i = 0; i < x.size(); ++i) {
    x[i] = interleaved[2 * i + static_cast<size_t>(c)];
  }
  return x;
}

// Root mean square of x[from, to).
inline double Rms(const std::vector<float>& x, size_t from, size_t to)
{
  // The range must be non-empty and lie inside x; unlike in MaxAbs, nothing is clamped.
  double s = 0.0;
  for (size_t i = from; i < to; ++i) {
    s += static_cast<double>(x[i]) * x[i];
  }
  return std::sqrt(s / static_cast<double>(to - from));
}

// The default end is the largest size_t and is cut to the vector's size. An empty range gives 0.
// std::fmax drops a NaN operand, so NaN is left to AllFiniteAndNormal.
inline double MaxAbs(const std::vector<float>& x, size_t from = 0, size_t to = static_cast<size_t>(-1))
{
  to = to > x.size() ? x.size() : to;
  double m = 0.0;
  for (size_t i = from; i < to; ++i) {
    m = std::fmax(m, std::fabs(static_cast<double>(x[i])));
  }
  return m;
}

// True when every value is finite and either zero or a normal number.
inline bool AllFiniteAndNormal(const std::vector<float>& x)
{
  for (float v : x) {
    if (!std::isfinite(v) || (v != 0.0f && !std::isnormal(v))) {
      return false;
    }
  }
  return true;
}

// Amplitude of the component at hz in x[from, to), by correlation with a sine and cosine.
inline double ToneAmplitude(const std::vector<float>& x, size_t from, size_t to, double hz, double rate)
{
  double c = 0.0, s = 0.0;
  for (size_t i = from; i < to; ++i) {
    const double ph = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate;
    c += x[i] * std::cos(ph);
    s += x[i] * std::sin(ph);
  }
  const double n = static_cast<double>(to - from);
  // A sine squared averages one half, hence the factor 2: amplitude 0.3 gives s = 0.15 * n and a
  // result of 0.3. This is exact only when the range holds whole cycles.
  return 2.0 * std::sqrt(c * c + s * s) / n;
}

} // namespace dspmtest
