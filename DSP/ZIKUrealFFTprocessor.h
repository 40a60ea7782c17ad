#pragma once

#include <cstdint>
#include <memory>

// A real transform of fixed length N = 2^order that owns its sine and cosine tables.
// Forward transforms call rfft(frame − 1, fN, SinTable(), CosTable()) directly;
// FrequencyToTime runs the inverse without ifft's 1/N, giving the plain inverse sum.
class ZIKUrealFFTprocessor {
public:
  // How the table angles θk = 2πk/N are formed: Exact evaluates each angle in double
  // precision; Accumulated adds 2π/N in single precision k times, as the spectral
  // modules that reproduce older output expect.
  enum class TableAngles { Exact, Accumulated };

  explicit ZIKUrealFFTprocessor(int order, TableAngles angles = TableAngles::Exact);

  ZIKUrealFFTprocessor(const ZIKUrealFFTprocessor&) = delete;
  ZIKUrealFFTprocessor& operator=(const ZIKUrealFFTprocessor&) = delete;

  // Copies the N values of spectrum into out (unless they are the same array) and inverts
  // in place, unscaled. No allocation.
  void FrequencyToTime(const float* spectrum, float* out) const;

  // The forward transform of frame[0 … N−1] in place (half-complex layout of rfft).
  void TimeToFrequency(float* frame) const;

  const float* SinTable() const { return fSinTable.get(); }
  const float* CosTable() const { return fCosTable.get(); }

  int32_t fN = 0;
  int32_t fHalfN = 0;
  int32_t fOrder = 0;
  int32_t fSpare[2] = {0, 0};
  std::unique_ptr<float[]> fSinTable;
  std::unique_ptr<float[]> fCosTable;
};
