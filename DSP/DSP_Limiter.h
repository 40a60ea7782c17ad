#pragma once

#include "DSP/DSP_Delay.h"

#include <cstdint>
#include <memory>

// A windowed overlap-add block limiter with a look-ahead of L frames. Two streams (A and
// B) cut the input into blocks of L frames, offset by half a block and windowed by sin²,
// so that the two windows sum to 1; at each block end the block is scaled by a gain taken
// from that block's peak and a smoothed envelope. The output is the input delayed by L
// frames, each block scaled by its stream's gain.
//
// The owner sets fC1 (weight of a new block peak), fC2 (of the previous envelope),
// fThreshold and fOutputGain; a block whose envelope exceeds the threshold gets
// fOutputGain · threshold / envelope, any other fOutputGain.
template <typename T>
class DSP_Limiter {
public:
  DSP_Limiter() = default;

  // Allocates the window, both block buffers and two delay lines of L frames, stores L and
  // the sample rate, and rewinds. L is even and at least 2 (smaller values are raised).
  void Initialize(int L, float sampleRate);
  void Rewind();

  void ProcessFrame(T x, T& y)
  {
    y = fBufferA[fPosA] + fBufferB[fPosB];
    const T magnitude = x < T(0) ? -x : x;
    fPeakA = magnitude > fPeakA ? magnitude : fPeakA;
    fPeakB = magnitude > fPeakB ? magnitude : fPeakB;
    fBufferA[fPosA++] = x * fWindow[fCountA++];
    fBufferB[fPosB++] = x * fWindow[fCountB++];
    if (fCountA >= fL) {
      fCountA = 0;
      fPosA = 0;
      EndBlock(fBufferA.get(), fPeakA, fEnvA, fGainA);
    }
    if (fCountB >= fL) {
      fCountB = 0;
      fPosB = 0;
      EndBlock(fBufferB.get(), fPeakB, fEnvB, fGainB);
      fLimiting = fEnvB > fThreshold;
    }
  }

  // The gain the two streams apply around the present frame, their block gains weighted
  // by the window values at the two positions.
  T CurrentGain() const { return fGainA * fWindow[fPosA] + fGainB * fWindow[fPosB]; }

  std::unique_ptr<T[]> fWindow;
  std::unique_ptr<T[]> fBufferA;
  std::unique_ptr<T[]> fBufferB;
  int32_t fPosA = 0, fPosB = 0;
  int32_t fCountA = 0, fCountB = 0;
  T fC1 = 0, fC2 = 0;
  T fPeakA = 0, fPeakB = 0;
  T fEnvA = 0, fEnvB = 0;
  T fThreshold = 1;
  T fOutputGain = 1;
  bool fLimiting = false;
  int32_t fL = 0, fL2 = 0;
  T fGainA = 1, fGainB = 1;
  DSP_Delay<T> fDelay1;
  DSP_Delay<T> fDelay2;
  float fSampleRate = 0;

private:
  void EndBlock(T* block, T& peak, T& envelope, T& gain)
  {
    envelope = peak > envelope ? peak : fC1 * peak + fC2 * envelope;
    gain = envelope > fThreshold ? fOutputGain * fThreshold / envelope : fOutputGain;
    peak = T(0);
    for (int32_t i = 0; i < fL; ++i) {
      block[i] *= gain;
    }
  }
};

extern template class DSP_Limiter<float>;
extern template class DSP_Limiter<double>;
