#include "DSP/DSP_Limiter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

template <typename T>
void DSP_Limiter<T>::Initialize(int L, float sampleRate)
{
  L = std::max(L + (L & 1), 2);
  fL = L;
  fL2 = 2 * L;
  fSampleRate = sampleRate;
  fThreshold = T(1);
  fWindow = std::make_unique<T[]>(static_cast<size_t>(L));
  fBufferA = std::make_unique<T[]>(static_cast<size_t>(fL2));
  fBufferB = std::make_unique<T[]>(static_cast<size_t>(fL2));
  fDelay1.Allocate(L);
  fDelay2.Allocate(L);
  for (int i = 0; i < L; ++i) {
    const double s = std::sin(std::numbers::pi * i / L);
    fWindow[i] = static_cast<T>(s * s);
  }
  Rewind();
}

template <typename T>
void DSP_Limiter<T>::Rewind()
{
  // Stream B starts half a block in: its first, half-length block is stored where the next
  // block of stream B reads it back, L frames later like every other sample.
  fCountA = 0;
  fPosA = 0;
  fCountB = fL / 2;
  fPosB = fL / 2;
  fPeakA = fPeakB = T(0);
  fEnvA = fEnvB = T(0);
  fGainA = fGainB = T(1);
  fLimiting = false;
  if (fBufferA) {
    std::fill(fBufferA.get(), fBufferA.get() + fL2, T(0));
    std::fill(fBufferB.get(), fBufferB.get() + fL2, T(0));
  }
  fDelay1.Clear();
  fDelay2.Clear();
}

template class DSP_Limiter<float>;
template class DSP_Limiter<double>;
