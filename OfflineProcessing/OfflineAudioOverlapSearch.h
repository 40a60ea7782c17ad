#pragma once
// The offset search of the time stretch: the lag (0 .. n - 1) at which n frames of a
// candidate buffer, starting at that lag, correlate best with n reference frames, each
// frame taken as the sum of its channels; the first lag reaching the maximum wins, and the
// lag is 0 when no correlation is positive. Every lag counts alike. The correlation goes
// through a real FFT of 2n points, so a search costs O(n log n) instead of the O(n^2) of
// summing every lag directly.
#include <vector>

#include "OfflineProcessing/OfflineAudioTypes.h"

class OfflineAudioOverlapSearch {
 public:
  // n a power of two; frames of `channels` interleaved channels.
  OfflineAudioOverlapSearch(long n, long channels);

  // reference: n frames; candidate: 2n frames.
  long FindOffset(const float* reference, const float* candidate);

 private:
  void SumChannels(const float* frames, long count, float* points) const;

  long fN;
  long fChannels;
  std::vector<float> fSin;
  std::vector<float> fCos;
  std::vector<float> fRef;
  std::vector<float> fCand;
};
