/*
 * Designs a one-pole, one-zero filter and runs two channels through it. The sample rate comes
 * first, because the design clamps and scales the frequency with values derived from it;
 * processing then reads just the fCur set and the channel's history.
 */
#include "DSP/DSP_1stOrderFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

template <typename T>
void DSP_1stOrderFilter<T>::SetFilterParametersNS(float frequency)
{
  const T w = std::min(static_cast<T>(frequency), fMaxFrequency) * fFrequencyScale;
  fW = w;
  const T quarter = static_cast<T>(std::numbers::pi / 4.0);
  // Both types get the same k, (1 − tan w)/(1 + tan w). At a quarter of the sample rate k is 0, so
  // the low-pass averages two samples.
  if (fType == 0) {
    fK = std::sin(quarter - w) / std::sin(quarter + w);
    fB0 = (1 - fK) / 2;
    fB1 = fB0;
  } else if (fType == 1) {
    fK = std::cos(quarter + w) / std::cos(quarter - w);
    fB0 = (1 + fK) / 2;
    fB1 = -(1 + fK) / 2;
  }
  fCurK = fK;
  fCurB0 = fB0;
  fCurB1 = fB1;
}

template <typename T>
void DSP_1stOrderFilter<T>::SetSampleRate(double sampleRate)
{
  fMaxFrequency = static_cast<T>(sampleRate * 0.5);
  fFrequencyScale = static_cast<T>(std::numbers::pi / sampleRate);
}

template <typename T>
T DSP_1stOrderFilter<T>::ProcessFrame(int channel, T x)
{
  const T y = fCurB0 * x + fCurB1 * fX1[channel] + fCurK * fY1[channel];
  fX1[channel] = x;
  fY1[channel] = y;
  return y;
}

template <typename T>
void DSP_1stOrderFilter<T>::ClearState()
{
  fX1[0] = fX1[1] = 0;
  fY1[0] = fY1[1] = 0;
}

template class DSP_1stOrderFilter<float>;
template class DSP_1stOrderFilter<double>;
