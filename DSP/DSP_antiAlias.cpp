/*
 * Builds a shared table of low-pass FIR rows and runs each instance's delay line through one of
 * them. Initialize shapes one sinc per cut-off with the Kaiser window; the filter is symmetric, so
 * a row keeps just the centre coefficient and one side. SetCutoff picks a row by index, and
 * ProcessFrame folds the delay line about its middle to apply it.
 */
#include "DSP/DSP_antiAlias.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace {

constexpr float kTopCutoff = 2.984513f; // 0.95π

double BesselI0(double y)
{
  double sum = 1.0, term = 1.0;
  for (int m = 1; m < 500; ++m) {
    const double factor = (y / 2.0) / m;
    term *= factor * factor;
    sum += term;
    if (term < 1e-8 * sum) {
      break;
    }
  }
  return sum;
}

} // namespace

void DSP_antiAlias::Kaiser(float window[], float beta, int n)
{
  // A single value would make c zero and the ratio below 0/0.
  if (n == 1) {
    window[0] = 1.0f;
    return;
  }
  const double c = (n - 1) / 2.0;
  const double norm = BesselI0(beta);
  for (int i = 0; i < n; ++i) {
    const double r = (i - c) / c;
    window[i] = static_cast<float>(BesselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / norm);
  }
}

long DSP_antiAlias::Initialize(long order, long tableSize)
{
  const long even = 2 * (order / 2);
  if (even < 0 || even > kMaxOrder || tableSize < 2) {
    return 0;
  }
  const long half = even / 2;
  std::unique_ptr<float[]> table(new (std::nothrow) float[static_cast<size_t>((tableSize + 1) * (even + 1))]);
  std::unique_ptr<float[]> window(new (std::nothrow) float[static_cast<size_t>(even + 1)]);
  if (!table || !window) {
    return 0;
  }
  Kaiser(window.get(), 5.0f, static_cast<int>(even + 1));
  for (long r = 0; r < tableSize; ++r) {
    const double wc = static_cast<double>(r) / (tableSize - 1) * kTopCutoff;
    float* row = table.get() + r * (half + 1);
    for (long k = 0; k <= half; ++k) {
      // The tiny offset avoids 0/0 at k = 0, where the quotient then comes out as wc/π.
      const double t = k + 1e-12;
      row[k] = static_cast<float>(std::sin(wc * t) / (std::numbers::pi * t) * window[half + k]);
    }
  }
  sAntiAliasOrder = even;
  sAntiAliasTableSize = tableSize;
  sAntiAliasCoefTable = std::move(table);
  sKaiserWindow = std::move(window);
  return 1;
}

// Scales by the table size, so Initialize must come first; until then row 0 results. With 100
// rows, f = 0.5 gives 52.6 and picks row 52.
void DSP_antiAlias::SetCutoff(float f)
{
  const double index = std::floor(static_cast<double>(f) * std::numbers::pi / kTopCutoff * sAntiAliasTableSize);
  const double top = static_cast<double>(std::max(sAntiAliasTableSize - 1, 0L));
  fRow = static_cast<int32_t>(index > 0.0 ? std::min(index, top) : 0.0);
}

void DSP_antiAlias::Rewind()
{
  std::fill(fDelay, fDelay + sAntiAliasOrder + 1, 0.0f);
  fCentre = static_cast<int32_t>(sAntiAliasOrder / 2);
}

float DSP_antiAlias::ProcessFrame(float x)
{
  if (!sAntiAliasCoefTable) {
    return 0.0f;
  }
  const long half = sAntiAliasOrder / 2;
  // The table may have been rebuilt with fewer rows since SetCutoff, so the index is limited
  // again.
  const long row = std::min<long>(fRow, sAntiAliasTableSize - 1);
  const float* c = sAntiAliasCoefTable.get() + row * (half + 1);
  const float* d = fDelay + half;
  float y = c[0] * d[0];
  for (long k = 1; k <= half; ++k) {
    y += c[k] * (d[k] + d[-k]);
  }
  // Copies from the far end because the ranges overlap.
  std::copy_backward(fDelay, fDelay + sAntiAliasOrder, fDelay + sAntiAliasOrder + 1);
  fDelay[0] = x;
  return y;
}
