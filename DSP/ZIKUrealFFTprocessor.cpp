/*
 * Builds the sine and cosine tables of a fixed-length real transform once, in the constructor, and
 * reuses them for each inverse and forward transform, which work in place on the caller's array.
 */
#include "DSP/ZIKUrealFFTprocessor.h"

#include "DSP/DSP_rfft.h"

#include <algorithm>
#include <cmath>
#include <numbers>

ZIKUrealFFTprocessor::ZIKUrealFFTprocessor(int order, TableAngles angles)
  : fN(int32_t{1} << order),
    fHalfN(fN / 2),
    fOrder(order),
    fSinTable(std::make_unique<float[]>(static_cast<size_t>(fN))),
    fCosTable(std::make_unique<float[]>(static_cast<size_t>(fN)))
{
  const double step = 2.0 * std::numbers::pi / fN;
  const float stepF = static_cast<float>(step);
  float theta = 0.0f;
  for (int32_t k = 0; k < fN; ++k) {
    if (angles == TableAngles::Exact) {
      fSinTable[k] = static_cast<float>(std::sin(step * k));
      fCosTable[k] = static_cast<float>(std::cos(step * k));
    } else {
      // Rounding in theta builds up with k, so these entries drift slightly from the exact ones.
      fSinTable[k] = std::sin(theta);
      fCosTable[k] = std::cos(theta);
      theta += stepF;
    }
  }
  dsp_rfft::Prepare(fN, fSinTable.get(), fCosTable.get());
}

void ZIKUrealFFTprocessor::FrequencyToTime(const float* spectrum, float* out) const
{
  if (spectrum != out) {
    std::copy(spectrum, spectrum + fN, out);
  }
  // The pointer one below out makes the routine's element 1 fall on out[0].
  ifftScaled(out - 1, fN, fSinTable.get(), fCosTable.get(), 1.0f);
}

void ZIKUrealFFTprocessor::TimeToFrequency(float* frame) const
{
  rfft(frame - 1, fN, fSinTable.get(), fCosTable.get());
}
