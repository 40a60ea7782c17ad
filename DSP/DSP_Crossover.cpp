/*
 * Computes the crossover's all-pass coefficients and clears its filter memory. A new sample rate
 * leaves the targets untouched, so SetTargetFrequency has to follow it.
 */
#include "DSP/DSP_Crossover.h"

#include <cmath>
#include <numbers>

template <typename T>
void DSP_Crossover<T>::SetSampleRate(T sampleRate)
{
  fSampleRate = sampleRate;
  fInvSampleRate = T(1) / sampleRate;
  fPiOverSampleRate = static_cast<T>(std::numbers::pi) / sampleRate;
}

template <typename T>
void DSP_Crossover<T>::SetTargetFrequency(T frequency)
{
  // At a quarter of the sample rate t is 1, giving a = 0, b = 0 and c = 1/3.
  const T t = std::tan(frequency * fPiOverSampleRate);
  const T t2 = t * t;
  fTargetA = (t - 1) / (t + 1);
  fTargetB = (2 * t2 - 2) / (2 * t2 + 2);
  fTargetC = (t2 - t + 1) / (t2 + t + 1);
}

template <typename T>
void DSP_Crossover<T>::CopyTargetsToCurrent()
{
  fA = fTargetA;
  fB = fTargetB;
  fC = fTargetC;
}

template <typename T>
void DSP_Crossover<T>::ClearState()
{
  for (int ch = 0; ch < 2; ++ch) {
    fS1[ch] = fS2[ch] = fS3[ch] = 0;
  }
}

template class DSP_Crossover<float>;
template class DSP_Crossover<double>;
