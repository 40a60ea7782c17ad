/*
 * Checks read windows against the range, and splits a window that sticks out into silence and a
 * real read.
 */
#include "OfflineProcessing/OfflineAudioReader.h"

#include <algorithm>

bool OfflineAudioReader::IsInside(VostTime start, VostTime n) const {
  const VostTime duration = GetDuration();
  // Compared by subtraction, so that start + n cannot overflow.
  return start >= 0 && n >= 0 && start <= duration && n <= duration - start;
}

VostErr OfflineAudioReader::ReadFramesSafe(float* dst, VostTime start, VostTime n) const {
  if (n <= 0) return OfflineErr(kVostOK);
  const VostTime duration = GetDuration();
  const long channels = GetNbChannels();
  if (start < 0) {
    // With start = -3 and n = 10, 3 frames are silenced and 7 remain to be read from frame 0; a
    // window wholly before the range leaves none.
    const VostTime before = start <= -n ? n : -start;
    std::fill(dst, dst + before * channels, 0.0f);
    dst += before * channels;
    n -= before;
    start = 0;
  }
  // Frames from max(start, duration) on lie past the end.
  const VostTime inside = std::clamp<VostTime>(duration - start, 0, n);
  std::fill(dst + inside * channels, dst + n * channels, 0.0f);
  n = inside;
  if (n <= 0) return OfflineErr(kVostOK);
  return ReadFrames(dst, start, n);
}
