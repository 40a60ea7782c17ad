#pragma once

#include <cstdint>

// Coefficient design of a first-order low-pass (type 0) or high-pass (type 1):
// y[n] = b0·x[n] + b1·x[n−1] + k·y[n−1]. The owner sets fType, fMaxFrequency and
// fFrequencyScale (the half angle: π / sample rate for Hz), or calls SetSampleRate.
// Construction sets nothing.
template <typename T>
class DSP_1stOrderFilter {
public:
  // Designs k, b0, b1 (any type other than 0 and 1 leaves them) and copies them into
  // the current set.
  void SetFilterParametersNS(float frequency);

  // Maximum frequency the Nyquist frequency, scale π / sample rate.
  void SetSampleRate(double sampleRate);

  // One sample through channel 0 or 1 with the current set.
  T ProcessFrame(int channel, T x);

  void ClearState();

  T fK, fB0, fB1;
  T fCurK, fCurB0, fCurB1;
  T fW;
  int32_t fType;
  T fMaxFrequency;
  T fFrequencyScale;
  // Per channel the previous input and output.
  T fX1[2];
  T fY1[2];
};

extern template class DSP_1stOrderFilter<float>;
extern template class DSP_1stOrderFilter<double>;
