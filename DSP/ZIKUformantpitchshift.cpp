#include "DSP/ZIKUformantpitchshift.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace {

// Grain arithmetic in 64 bits, with lengths divided by a ratio held to the ring's range,
// so that extreme ratios neither overflow nor loop for long.
int64_t Scaled(int64_t length, float ratio, int64_t ringLength)
{
  const double v = static_cast<double>(length) / static_cast<double>(ratio);
  if (!(v < static_cast<double>(ringLength))) {
    return ringLength;
  }
  return static_cast<int64_t>(std::max(v, 0.0));
}

// A raised cosine that is 1 at distance 0 and 0 at distance `half`.
double RaisedCosine(double distance, double half)
{
  return 0.5 + 0.5 * std::cos(std::numbers::pi * distance / half);
}

} // namespace

ZIKUformantpitchshift::ZIKUformantpitchshift(long searchMin, long searchMax, long minGrain, long maxGrain)
  : fFadeCosStep(static_cast<float>(std::cos(std::numbers::pi / 100.0))),
    fFadeSinStep(static_cast<float>(std::sin(std::numbers::pi / 100.0))),
    fSync(static_cast<int32_t>(std::max(searchMax - searchMin, 1L)), 1, 1.0f, 1.0f,
          static_cast<int32_t>(std::max(searchMax - searchMin, 1L) / 2)),
    fMaxGrain(static_cast<int32_t>(std::max(maxGrain, std::max(minGrain, 1L) + 1))),
    fMinGrain(static_cast<int32_t>(std::max(minGrain, 1L))),
    fMaxPeriod(static_cast<int32_t>(std::max(searchMax, std::max(searchMin, 1L) + 1))),
    fMinPeriod(static_cast<int32_t>(std::max(searchMin, 1L)))
{
  const size_t ring = std::bit_ceil(16 * static_cast<size_t>(fMaxGrain));
  fRing.assign(ring, 0.0f);
  fMask = static_cast<uint32_t>(ring - 1);
  fGrain[0].assign(2 * static_cast<size_t>(fMaxGrain), 0.0f);
  fGrain[1].assign(2 * static_cast<size_t>(fMaxGrain), 0.0f);
}

void ZIKUformantpitchshift::GrainTick()
{
  const int c = fCurrentGrain & 1, o = 1 - c;
  const int64_t ringLength = RingLength();
  const double scaled = std::trunc(static_cast<double>(fPitchRatio) * fPeriod);
  const int32_t L = scaled > fMinGrain ? (scaled < fMaxGrain ? static_cast<int32_t>(scaled) : fMaxGrain) : fMinGrain;
  fGrainLength[c] = L;

  const int64_t write = fWriteIndex & fMask;
  fWriteIndex = static_cast<int32_t>(write);
  for (int32_t& position : fReadPosition) {
    int64_t p = position & static_cast<int64_t>(fMask);
    if (p > write) {
      p -= ringLength;
    }
    position = static_cast<int32_t>(p);
  }

  const int64_t need = Scaled(L, fFormantRatio, ringLength) + 4;
  const int64_t limit = static_cast<int64_t>(fMask) - Scaled(fGrainLength[o], fFormantRatio, ringLength) - 4;
  const int64_t period = std::max<int64_t>(fPeriod, 1);

  // The latest start reached from the other slot's start by whole periods with at least
  // `need` samples between it and the write index.
  int64_t start = fReadPosition[o];
  if (write - start >= need) {
    start += ((write - start - need) / period + 1) * period;
  }
  if (write - start < need) {
    start -= (need - (write - start) + period - 1) / period * period;
  }
  start = write - start < limit ? start : write - limit;
  fReadPosition[c] = static_cast<int32_t>(OnPitchMark(start, write, limit, period));
}

// The position of the largest magnitude from `start` back over one period (never as far
// back as `limit` before the write index). Points away from `start`, which already lies a
// whole number of periods after the previous grain's mark, count up to a quarter less, so
// the mark stays on the same peak while two peaks of a period are about equally high.
int64_t ZIKUformantpitchshift::OnPitchMark(int64_t start, int64_t write, int64_t limit, int64_t period) const
{
  const float* ring = fRing.data();
  const int64_t mask = fMask;
  int64_t best = start;
  float bestValue = std::fabs(ring[start & mask]);
  const float half = 0.5f * static_cast<float>(period);
  for (int64_t back = 1; back < period && write - (start - back) < limit; ++back) {
    const float distance = static_cast<float>(std::min(back, period - back));
    const float value = std::fabs(ring[(start - back) & mask]) * (1.0f - 0.25f * distance / half);
    if (value > bestValue) {
      bestValue = value;
      best = start - back;
    }
  }
  return best;
}

void ZIKUformantpitchshift::BuildGrain()
{
  const int c = fCurrentGrain & 1, o = 1 - c;
  const int64_t n = std::min<int64_t>(static_cast<int64_t>(fGrainLength[c]) + fGrainLength[o],
                                      static_cast<int64_t>(fGrain[c].size()));
  float* grain = fGrain[c].data();
  const float* ring = fRing.data();
  const int64_t mask = fMask;
  if (fResample) {
    const double ringLength = static_cast<double>(fRing.size());
    double step = 1.0 / static_cast<double>(fFormantRatio);
    step = step > 0.0 ? std::min(step, ringLength) : 1.0;
    const double begin = static_cast<double>(fReadPosition[c]) - fGrainLength[o] * step;
    for (int64_t k = 0; k < n; ++k) {
      const double position = std::fmod(begin + static_cast<double>(k) * step, ringLength);
      const double whole = std::floor(position);
      const int64_t i = static_cast<int64_t>(whole);
      const float frac = static_cast<float>(position - whole);
      float p0 = ring[i & mask], p1 = ring[(i + 1) & mask], p2 = ring[(i - 1) & mask], p3 = ring[(i + 2) & mask];
      float p4 = ring[(i - 2) & mask], p5 = ring[(i + 3) & mask], p6 = ring[(i - 3) & mask];
      float p7 = ring[(i + 4) & mask];
      grain[k] = fInterp.BangRef(frac, p0, p1, p2, p3, p4, p5, p6, p7);
    }
  } else {
    const int64_t begin = static_cast<int64_t>(fReadPosition[c]) - fGrainLength[o];
    for (int64_t k = 0; k < n; ++k) {
      grain[k] = ring[(begin + k) & mask];
    }
  }
  fGrainOffset[c] = fGrainLength[o];
}

void ZIKUformantpitchshift::WindowGrain()
{
  const int c = fCurrentGrain & 1, o = 1 - c;
  const double scale = fResample && fFormantRatio > 0.0f ? static_cast<double>(fFormantRatio) : 1.0;
  const double half = static_cast<double>(std::max(fPeriod, 1)) * scale;
  const int64_t centre = fGrainLength[o];
  const int64_t n = std::min<int64_t>(centre + fGrainLength[c], static_cast<int64_t>(fGrain[c].size()));
  float* grain = fGrain[c].data();
  for (int64_t k = 0; k < n; ++k) {
    const bool rising = k < centre;
    const double fade = static_cast<double>(rising ? fGrainLength[o] : fGrainLength[c]);
    if (!(half < fade)) {
      continue;
    }
    const double distance = static_cast<double>(rising ? centre - k : k - centre);
    const double weight = distance < half ? RaisedCosine(distance, half) / RaisedCosine(distance, fade) : 0.0;
    grain[k] = static_cast<float>(grain[k] * weight);
  }
}
