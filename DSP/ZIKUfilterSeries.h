#pragma once

#include <cstdint>
#include <memory>

// A cascade of second-order sections, each a record of 14 floats: slot 0 and 1 the
// running state (s0, s1), slot 4 the pole's imaginary part, slot 6 its real part, slots
// 8, 10 and 12 the output weights of the input, s0 and s1. The remaining slots are spare.
// A new series has every state and coefficient 0.
class ZIKUfilterSeries {
public:
  static constexpr int kSlots = 14;
  static constexpr int kState0 = 0;
  static constexpr int kState1 = 1;
  static constexpr int kPoleImag = 4;
  static constexpr int kPoleReal = 6;
  static constexpr int kWeightInput = 8;
  static constexpr int kWeightS0 = 10;
  static constexpr int kWeightS1 = 12;

  explicit ZIKUfilterSeries(int sections);

  // Butterworth low-pass of order 2N at the normalised cut-off (cycles per sample,
  // clamped to [0.0001, 0.4999]); states are left as they are. Returns the last
  // section's gain (1 when there are no sections).
  float setButterLP(float cutoff);

  // One sample through every section in turn.
  float ProcessFrame(float x);

  void ClearState();

  float* Section(int i) { return fSections.get() + static_cast<size_t>(i) * kSlots; }

  int32_t fNumSections;
  std::unique_ptr<float[]> fSections;
};
