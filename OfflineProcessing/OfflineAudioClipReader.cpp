/*
 * Translates range-relative reads into clip frames, checking the window before it takes the
 * document's lock or touches the audio data.
 */
#include "OfflineProcessing/OfflineAudioClipReader.h"

#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"
#include "Zz/ZzLocker.h"

OfflineAudioClipReader::OfflineAudioClipReader(MEAudioClip* clip, VostTime start, VostTime length)
    : fClip(clip), fStart(start), fLength(length) {}

// Without clip data this answers 0, which OfflineForEachClip turns into a failed run.
long OfflineAudioClipReader::GetNbChannels() const {
  const MEAudioClipData* data = fClip != nullptr ? fClip->GetClipData() : nullptr;
  return data != nullptr ? data->GetNbChannels() : 0;
}

VostErr OfflineAudioClipReader::ReadFrames(float* dst, VostTime start, VostTime n) const {
  MEAudioClipData* data = fClip != nullptr ? fClip->GetClipData() : nullptr;
  if (data == nullptr || !IsInside(start, n) || fStart < 0) return OfflineErr(kVostErrErrorReadingInFile);
  const VostTime first = fStart + start;
  // Subtracting n avoids an overflowing sum. With fStart 100, start 50 and n 30, first is 150: a
  // clip of 180 frames passes, one of 179 is refused.
  if (first > fClip->GetDuration() - n) return OfflineErr(kVostErrErrorReadingInFile);
  if (n == 0) return OfflineErr(kVostOK);
  TVostDoc* doc = data->GetDoc();
  if (doc == nullptr) return data->ReadFloatFramesToFlatBuffer(dst, first, n, kMEOfflineProcessingThread);
  ZzReadLockGuard<TVostDoc> lock(*doc);
  return data->ReadFloatFramesToFlatBuffer(dst, first, n, kMEOfflineProcessingThread);
}
