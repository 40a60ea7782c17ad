#include "DSP/ZIKUwavesync.h"

#include <algorithm>

namespace {

void SumPoints(const float* data, long start, long mask, int32_t decimation, float* points, int32_t count)
{
  for (int32_t i = 0; i < count; ++i) {
    float sum = 0.0f;
    const long first = start + static_cast<long>(i) * decimation;
    for (int32_t j = 0; j < decimation; ++j) {
      sum += data[(first + j) & mask];
    }
    points[i] = sum;
  }
}

// c[i] = Σ over k < n of s[i + k]·r[k], i < n. Accumulating lag-major keeps the inner loop
// a plain multiply-add over contiguous arrays, which vectorises without reassociation.
void Correlate(const float* __restrict s, const float* __restrict r, float* __restrict c, int32_t n)
{
  std::fill(c, c + n, 0.0f);
  for (int32_t k = 0; k < n; ++k) {
    const float rk = r[k];
    const float* sk = s + k;
    int32_t i = 0;
    // Eight independent lanes written out, which the compiler turns into vector code at
    // the project's optimisation level; each c[i] still sums in the same order.
    for (; i + 8 <= n; i += 8) {
      c[i + 0] += sk[i + 0] * rk;
      c[i + 1] += sk[i + 1] * rk;
      c[i + 2] += sk[i + 2] * rk;
      c[i + 3] += sk[i + 3] * rk;
      c[i + 4] += sk[i + 4] * rk;
      c[i + 5] += sk[i + 5] * rk;
      c[i + 6] += sk[i + 6] * rk;
      c[i + 7] += sk[i + 7] * rk;
    }
    for (; i < n; ++i) {
      c[i] += sk[i] * rk;
    }
  }
}

} // namespace

ZIKUwavesync::ZIKUwavesync(int32_t points, int32_t decimation, float centreWeight, float edgeWeight,
                           int32_t breakpoint)
  : fPoints(std::max(points, 0)),
    fDecimation(decimation),
    fCentreWeight(centreWeight),
    fEdgeWeight(edgeWeight),
    fBreakpoint(breakpoint),
    fSearchPoints(2 * static_cast<size_t>(fPoints)),
    fRefPoints(static_cast<size_t>(fPoints)),
    fCorrelation(static_cast<size_t>(fPoints))
{
}

long ZIKUwavesync::GetSyncOffsetCircular(const float* ref, const float* search, long refStart, long searchStart,
                                         long refMask, long searchMask)
{
  const int32_t n = std::clamp(fPoints, 0, static_cast<int32_t>(fRefPoints.size()));
  const int32_t d = std::max(fDecimation, 0);
  SumPoints(ref, refStart, refMask, d, fRefPoints.data(), n);
  SumPoints(search, searchStart, searchMask, d, fSearchPoints.data(), 2 * n);
  Correlate(fSearchPoints.data(), fRefPoints.data(), fCorrelation.data(), n);

  const int32_t K = std::clamp(fBreakpoint, 0, n);
  long best = 0;
  float bestValue = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    const float weight = i < K ? fEdgeWeight + i * (fCentreWeight - fEdgeWeight) / K
                               : fCentreWeight + (i - K) * (fEdgeWeight - fCentreWeight) / (n - K);
    const float value = fCorrelation[i] * weight;
    if (value > bestValue) {
      bestValue = value;
      best = i;
    }
  }
  return best;
}
