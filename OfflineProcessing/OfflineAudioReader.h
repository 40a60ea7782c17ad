#pragma once
// The frame source of one clip range: interleaved float frames, frame 0 being the range's
// first frame.
#include "OfflineProcessing/OfflineAudioTypes.h"

class OfflineAudioReader {
 public:
  OfflineAudioReader() = default;
  OfflineAudioReader(const OfflineAudioReader&) = delete;
  OfflineAudioReader& operator=(const OfflineAudioReader&) = delete;

  // Reads n frames starting at range frame start. A window that does not lie inside
  // 0 .. GetDuration() is refused with kVostErrErrorReadingInFile and dst is left alone.
  virtual VostErr ReadFrames(float* dst, VostTime start, VostTime n) const = 0;
  virtual VostTime GetDuration() const = 0;
  virtual long GetNbChannels() const = 0;
  virtual ~OfflineAudioReader() = default;

  // Reads a window that may stick out of the range on either side; frames outside it read
  // as silence in every channel.
  VostErr ReadFramesSafe(float* dst, VostTime start, VostTime n) const;

 protected:
  // True when frames start .. start + n - 1 lie inside the range (n >= 0).
  bool IsInside(VostTime start, VostTime n) const;
};
