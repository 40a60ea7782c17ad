#pragma once
// The frames of one range of an audio clip, read on the offline processing thread's own
// file handles so that playback and display keep their file positions.
#include "OfflineProcessing/OfflineAudioReader.h"

class MEAudioClip;

class OfflineAudioClipReader : public OfflineAudioReader {
 public:
  // The range start .. start + length - 1 of the clip's frames (the clip is not owned).
  OfflineAudioClipReader(MEAudioClip* clip, VostTime start, VostTime length);

  // A window outside the range, or one that reaches past the clip's current end, is
  // refused with kVostErrErrorReadingInFile and dst is left alone. Reads under the
  // document's read lock.
  VostErr ReadFrames(float* dst, VostTime start, VostTime n) const override;
  VostTime GetDuration() const override { return fLength; }
  long GetNbChannels() const override;

  MEAudioClip* GetClip() const { return fClip; }
  VostTime GetRangeStart() const { return fStart; }

 private:
  MEAudioClip* fClip;
  VostTime fStart;
  VostTime fLength;
};
