#pragma once

#include <cstdint>

// Coefficient design of a second-order (biquad) section with seven response types:
// 0 low-pass, 1 high-pass, 2 band form, 3 notch, 4 peaking, 5 low shelf, 6 high shelf.
// The owner sets fType, fMaxFrequency and fFrequencyScale (radians per frequency unit,
// 2π / sample rate for Hz) and clears the state before the first design. Construction
// sets nothing, so an owner embedding it by value pays nothing for it.
template <typename T>
class DSP_2ndOrderFilter {
public:
  // Designs for the current type and copies the five coefficients into the current set.
  void SetFilterParametersNS(double frequency, double Q, double gainDB);

  // Maximum frequency the Nyquist frequency, scale 2π / sample rate (frequencies in Hz).
  void SetSampleRate(double sampleRate);

  // Recomputes the design set from the stored angle, alpha, A and beta; a type outside
  // 0..6 leaves every coefficient as it is.
  void UpdateCoefficients();

  // One sample through channel 0 or 1 with the current set:
  // y = b0·x + b1·x1 + b2·x2 − a1·y1 − a2·y2.
  T ProcessFrame(int channel, T x);

  void ClearState();

  T fInvA0;
  T fA1, fA2, fB0, fB1, fB2;
  // The current set, which processing reads; owners that smooth glide it toward the
  // design set above.
  T fCurA1, fCurA2, fCurB0, fCurB1, fCurB2;
  // Per channel x1, x2, y1, y2.
  T fState[8];
  T fAlpha;
  T fCosW, fSinW, fW;
  T fBeta;
  T fA;
  int32_t fType;
  T fMaxFrequency;
  T fFrequencyScale;
};

extern template class DSP_2ndOrderFilter<float>;
extern template class DSP_2ndOrderFilter<double>;
