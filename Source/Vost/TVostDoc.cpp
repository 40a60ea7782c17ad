#include "Source/Vost/TVostDoc.h"

namespace {

// a * b / c rounded half away from zero, without overflow for any 64-bit a and 32-bit b, c.
VostTime MulDivRounded(VostTime a, int64_t b, int64_t c) {
  const __int128 product = static_cast<__int128>(a) * b;
  const __int128 half = c / 2;
  const __int128 q = product >= 0 ? (product + half) / c : (product - half) / c;
  if (q > kVostLatestTime)
    return kVostLatestTime;
  if (q < kVostEarliestTime)
    return kVostEarliestTime;
  return static_cast<VostTime>(q);
}

}  // namespace

TVostDoc::TVostDoc(uint32_t audioFrameRate) : fAudioFrameRate(audioFrameRate) {}

void TVostDoc::SetVideoFrameTiming(int32_t timeScale, int32_t frameDuration) {
  if (timeScale <= 0 || frameDuration <= 0)
    return;
  fMovieTimeScale = timeScale;
  fVideoFrameDuration = frameDuration;
}

VostTime TVostDoc::RoundVostTimeToNearestVideoFrame(VostTime& time) const {
  if (fAudioFrameRate == 0)
    return time;
  const int64_t audioPerFrameDen = fMovieTimeScale;
  const int64_t audioPerFrameNum = static_cast<int64_t>(fAudioFrameRate) * fVideoFrameDuration;
  const VostTime frames = MulDivRounded(time, audioPerFrameDen, audioPerFrameNum);
  time = MulDivRounded(frames, audioPerFrameNum, audioPerFrameDen);
  return time;
}

VostTime TVostDoc::GetVideoFrameVostDuration() const {
  return MulDivRounded(fVideoFrameDuration, fAudioFrameRate, fMovieTimeScale);
}

void TVostDoc::SetVideoSoloObject(TVostWSObj* object) {
  ZzWriteLockGuard guard(*this);
  fVideoSoloObject = object;
}

void TVostDoc::SetAudioSoloObject(TVostWSObj* object) {
  ZzWriteLockGuard guard(*this);
  fAudioSoloObject = object;
}

void TVostDoc::RemoveFromOldTransitionsDesc(TVideoObject*) {}
