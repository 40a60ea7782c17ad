/*
 * Precomputes Lagrange weights for a grid of fractions and uses them to read interleaved audio at
 * fractional positions. Initialize fills the shared table, Weights finds the row nearest a
 * fraction, and Resample applies that row to the input frames around each output position.
 */
#include "DSP/DSP_resample.h"

#include <algorithm>
#include <cmath>
#include <new>

long DSP_resample::Initialize(long order, long tableSize, bool rebuild)
{
  if (order < 0 || tableSize <= 0) {
    return 0;
  }
  if (!rebuild && sLagrangeTable) {
    return 1;
  }
  const long useOrder = std::min(order, kMaxOrder);
  const long columns = useOrder + 1;
  std::unique_ptr<float[]> table(new (std::nothrow) float[static_cast<size_t>((tableSize + 1) * columns)]);
  if (!table) {
    return 0;
  }
  const long first = (useOrder + 1) / 2 - 1;
  for (long r = 0; r <= tableSize; ++r) {
    // For order 3 first is 1, so fraction 0.5 gives x = 1.5 and the weights −1/16, 9/16, 9/16,
    // −1/16.
    const double x = static_cast<double>(r) / tableSize + first;
    for (long k = 0; k <= useOrder; ++k) {
      double w = 1.0;
      for (long j = 0; j <= useOrder; ++j) {
        if (j != k) {
          w *= (x - j) / static_cast<double>(k - j);
        }
      }
      table[r * columns + k] = static_cast<float>(w);
    }
  }
  sOrder = useOrder;
  sSincTableSize = tableSize;
  sLagrangeTable = std::move(table);
  return 1;
}

const float* DSP_resample::Weights(double frac)
{
  if (!sLagrangeTable) {
    return nullptr;
  }
  // Rounding can reach the extra last row: with size 100, 0.997 gives row 100, fraction 1.
  const long row = std::clamp(std::lround(frac * static_cast<double>(sSincTableSize)), 0L, sSincTableSize);
  return sLagrangeTable.get() + row * (sOrder + 1);
}

void DSP_resample::Resample(const float* in, long inFrames, int channels, double start, double step, float* out,
                            long outFrames)
{
  const long taps = sOrder + 1;
  const long centre = Centre();
  for (long j = 0; j < outFrames; ++j) {
    const double position = start + static_cast<double>(j) * step;
    // Floor, not truncation, keeps the fraction non-negative for positions before the input. At
    // order 3, position 10.25 reads frames 9 to 12.
    const double whole = std::floor(position);
    const float* w = Weights(position - whole);
    const long first = static_cast<long>(whole) - centre;
    float* frame = out + j * channels;
    if (first >= 0 && first + taps <= inFrames) {
      const float* src = in + first * channels;
      for (int ch = 0; ch < channels; ++ch) {
        float sum = 0.0f;
        for (long k = 0; k < taps; ++k) {
          sum += w[k] * src[k * channels + ch];
        }
        frame[ch] = sum;
      }
      continue;
    }
    // Near the edges, taps outside the input are skipped and the remaining weights are not
    // rescaled.
    for (int ch = 0; ch < channels; ++ch) {
      float sum = 0.0f;
      for (long k = 0; k < taps; ++k) {
        const long i = first + k;
        if (i >= 0 && i < inFrames) {
          sum += w[k] * in[i * channels + ch];
        }
      }
      frame[ch] = sum;
    }
  }
}
