#pragma once

#include <memory>

// Lagrange interpolation weights for fractional-delay resampling, shared class-wide.
// Row r of the table holds the order + 1 weights for the fraction r / sSincTableSize:
// the point lies between nodes (order + 1)/2 − 1 and (order + 1)/2 of the order + 1 nodes
// (integer division). Initialize runs before any resampling starts.
class DSP_resample {
public:
  virtual ~DSP_resample() = default;

  static constexpr long kMaxOrder = 49;

  // Builds the table for min(order, 49) and tableSize (> 0). Without rebuild an existing
  // table is kept together with the order and size it was built for. Returns 1 on success,
  // 0 when the arguments are unusable or the table cannot be allocated.
  static long Initialize(long order, long tableSize, bool rebuild);

  // The weights for a fraction in [0, 1], rounded to the nearest row; null before
  // Initialize.
  static const float* Weights(double frac);

  // The node that the fraction counts from: the point lies at node Centre() + frac.
  static long Centre() { return (sOrder + 1) / 2 - 1; }

  // Resamples interleaved frames: output frame j is the input at position
  // start + j·step (in input frames). Input outside [0, inFrames) reads as silence.
  // Stateless and allocation-free; a table must have been built.
  static void Resample(const float* in, long inFrames, int channels, double start, double step, float* out,
                       long outFrames);

  static inline long sOrder = 0;
  static inline long sSincTableSize = 0;
  static inline std::unique_ptr<float[]> sLagrangeTable;
};
