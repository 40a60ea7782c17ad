/*
 * Turns frequency, Q and gain into normalised biquad coefficients and filters samples with them.
 * SetFilterParametersNS stores the trigonometric terms, UpdateCoefficients builds the design set
 * from them, and the copy into the fCur set makes it take effect, since ProcessFrame reads no
 * other coefficients. The frequency limit and scale must be in place before a design.
 */
#include "DSP/DSP_2ndOrderFilter.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

template <typename T>
void DSP_2ndOrderFilter<T>::SetFilterParametersNS(double frequency, double Q, double gainDB)
{
  const double w = std::min(frequency, static_cast<double>(fMaxFrequency)) * fFrequencyScale;
  fW = static_cast<T>(w);
  fSinW = static_cast<T>(std::sin(w));
  fCosW = static_cast<T>(std::cos(w));
  // Q must not be zero. The sinh term shrinks as Q grows, which moves the poles toward the unit
  // circle and sharpens the response.
  fAlpha = static_cast<T>(std::sinh(1.0 / (2.0 * Q)) * std::sin(w));
  if (fType >= 4 && fType <= 6) {
    const double A = std::pow(10.0, 0.025 * gainDB);
    fA = static_cast<T>(A);
    // The root reduces to sqrt(2A). For +12 dB, A = 10^0.3 ≈ 1.995, so beta ≈ 1.998 and the full
    // boost is A² ≈ 3.98.
    fBeta = static_cast<T>(std::sqrt((A * A + 1.0) - (A - 1.0) * (A - 1.0)));
  }
  UpdateCoefficients();
  fCurA1 = fA1;
  fCurA2 = fA2;
  fCurB0 = fB0;
  fCurB1 = fB1;
  fCurB2 = fB2;
}

template <typename T>
void DSP_2ndOrderFilter<T>::SetSampleRate(double sampleRate)
{
  fMaxFrequency = static_cast<T>(sampleRate * 0.5);
  fFrequencyScale = static_cast<T>(2.0 * std::numbers::pi / sampleRate);
}

template <typename T>
void DSP_2ndOrderFilter<T>::UpdateCoefficients()
{
  if (fType < 0 || fType > 6) {
    return;
  }
  const T c = fCosW, s = fSinW, alpha = fAlpha, A = fA, beta = fBeta;
  T b0 = 0, b1 = 0, b2 = 0, a0 = 1, a1 = -2 * c, a2 = 0;
  switch (fType) {
  case 0:
    b0 = (1 - c) / 2;
    b1 = 1 - c;
    b2 = b0;
    a0 = 1 + alpha;
    a2 = 1 - alpha;
    break;
  case 1:
  case 2:
    b0 = (1 + c) / 2;
    b1 = -(1 + c);
    b2 = b0;
    a0 = 1 + alpha;
    a2 = 1 - alpha;
    break;
  case 3:
    b0 = 1;
    b1 = -2 * c;
    b2 = 1;
    a0 = 1 + alpha;
    a2 = 1 - alpha;
    break;
  case 4:
    b0 = 1 + alpha * A;
    b1 = -2 * c;
    b2 = 1 - alpha * A;
    a0 = 1 + alpha / A;
    a2 = 1 - alpha / A;
    break;
  // The shelves use beta instead of alpha, so Q has no effect on them. Here the gain is A² at zero
  // frequency and 1 at Nyquist; the default case swaps the two.
  case 5:
    b0 = A * ((A + 1) - (A - 1) * c + beta * s);
    b1 = 2 * A * ((A - 1) - (A + 1) * c);
    b2 = A * ((A + 1) - (A - 1) * c - beta * s);
    a0 = (A + 1) + (A - 1) * c + beta * s;
    a1 = -2 * ((A - 1) + (A + 1) * c);
    a2 = (A + 1) + (A - 1) * c - beta * s;
    break;
  default:
    b0 = A * ((A + 1) + (A - 1) * c + beta * s);
    b1 = -2 * A * ((A - 1) + (A + 1) * c);
    b2 = A * ((A + 1) + (A - 1) * c - beta * s);
    a0 = (A + 1) - (A - 1) * c + beta * s;
    a1 = 2 * ((A - 1) - (A + 1) * c);
    a2 = (A + 1) - (A - 1) * c - beta * s;
    break;
  }
  fInvA0 = 1 / a0;
  fB0 = b0 * fInvA0;
  fB1 = b1 * fInvA0;
  fB2 = b2 * fInvA0;
  fA1 = a1 * fInvA0;
  fA2 = a2 * fInvA0;
  if (fType == 2) {
    // The band form keeps a tiny fixed middle tap, not scaled.
    fB1 = static_cast<T>(1e-12f);
  }
}

template <typename T>
T DSP_2ndOrderFilter<T>::ProcessFrame(int channel, T x)
{
  T* s = fState + 4 * channel;
  const T y = fCurB0 * x + fCurB1 * s[0] + fCurB2 * s[1] - fCurA1 * s[2] - fCurA2 * s[3];
  // Older slots are filled before newer ones are overwritten; otherwise x1 and x2 would both hold
  // x.
  s[1] = s[0];
  s[0] = x;
  s[3] = s[2];
  s[2] = y;
  return y;
}

template <typename T>
void DSP_2ndOrderFilter<T>::ClearState()
{
  std::fill(std::begin(fState), std::end(fState), T(0));
}

template class DSP_2ndOrderFilter<float>;
template class DSP_2ndOrderFilter<double>;
