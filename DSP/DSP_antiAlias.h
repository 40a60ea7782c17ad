#pragma once

#include <cstdint>
#include <memory>

// A windowed-sinc low-pass FIR of even order (at most 50) with a cut-off chosen from a
// class-wide table of coefficient rows. Initialize runs before any instance processes.
class DSP_antiAlias {
public:
  static constexpr long kMaxOrder = 50;

  DSP_antiAlias() { Rewind(); }
  virtual ~DSP_antiAlias() = default;

  // Order rounded down to even; rows for cut-offs from 0 to 0.95π (tableSize ≥ 2 rows).
  // Returns 1, or 0 for an unsupported order or size or when allocation fails.
  static long Initialize(long order, long tableSize);

  // Kaiser window of n values with parameter beta.
  static void Kaiser(float window[], float beta, int n);

  // f: the cut-off as a fraction of half the sample rate.
  void SetCutoff(float f);

  // Clears order + 1 delay values.
  void Rewind();

  // y from the line before x enters; then x enters the line. Latency order/2 + 1 frames.
  float ProcessFrame(float x);

  static inline long sAntiAliasOrder = 0;
  static inline long sAntiAliasTableSize = 0;
  static inline std::unique_ptr<float[]> sAntiAliasCoefTable;
  static inline std::unique_ptr<float[]> sKaiserWindow;

  float fDelay[kMaxOrder + 1] = {};
  int32_t fCentre = 0;
  // A row index rather than a pointer, so that rebuilding the shared table never leaves
  // an instance pointing at freed memory.
  int32_t fRow = 0;
};
