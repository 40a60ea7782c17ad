#include "OfflineProcessing/OfflineAudioOverlapSearch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "DSP/DSP_rfft.h"

namespace {

// Correlations this small against the two signals' energies are rounding of the transform,
// not likeness: they count as not positive.
constexpr double kRoundingFloor = 1e-5;

double Energy(const float* points, long count) {
  double sum = 0.0;
  for (long i = 0; i < count; ++i) sum += double(points[i]) * points[i];
  return sum;
}

}  // namespace

OfflineAudioOverlapSearch::OfflineAudioOverlapSearch(long n, long channels)
    : fN(n), fChannels(channels), fSin(size_t(2 * n)), fCos(size_t(2 * n)), fRef(size_t(2 * n)), fCand(size_t(2 * n)) {
  const long size = 2 * n;
  for (long k = 0; k < size; ++k) {
    fSin[size_t(k)] = float(std::sin(2.0 * std::numbers::pi * double(k) / double(size)));
    fCos[size_t(k)] = float(std::cos(2.0 * std::numbers::pi * double(k) / double(size)));
  }
  dsp_rfft::Prepare(size, fSin.data(), fCos.data());
}

void OfflineAudioOverlapSearch::SumChannels(const float* frames, long count, float* points) const {
  for (long i = 0; i < count; ++i) {
    float sum = 0.0f;
    for (long c = 0; c < fChannels; ++c) sum += frames[i * fChannels + c];
    points[i] = sum;
  }
}

long OfflineAudioOverlapSearch::FindOffset(const float* reference, const float* candidate) {
  const long size = 2 * fN;
  SumChannels(reference, fN, fRef.data());
  std::fill(fRef.begin() + fN, fRef.end(), 0.0f);
  SumChannels(candidate, size, fCand.data());
  const double floor = kRoundingFloor * std::sqrt(Energy(fRef.data(), fN) * Energy(fCand.data(), size));
  rfft(fRef.data() - 1, size, fSin.data(), fCos.data());
  rfft(fCand.data() - 1, size, fSin.data(), fCos.data());
  // conj(R) x C in the half-complex layout: bin k has its real part at k and, for
  // 0 < k < size / 2, its imaginary part at size - k.
  float* r = fRef.data();
  float* c = fCand.data();
  c[0] = r[0] * c[0];
  c[fN] = r[fN] * c[fN];
  for (long k = 1; k < fN; ++k) {
    const float rr = r[k], ri = r[size - k], cr = c[k], ci = c[size - k];
    c[k] = rr * cr + ri * ci;
    c[size - k] = rr * ci - ri * cr;
  }
  ifft(c - 1, size, fSin.data(), fCos.data());
  long best = 0;
  double bestValue = floor;
  for (long lag = 0; lag < fN; ++lag) {
    if (double(c[lag]) > bestValue) {
      bestValue = c[lag];
      best = lag;
    }
  }
  return best;
}
