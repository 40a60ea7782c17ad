#pragma once
// The document root, in the form the workspace tree needs of it: the reader/writer lock
// that guards the tree's shape, the broadcaster of the document's notifications, the audio
// frame rate, the video frame grid, the solo objects and the working movie. The root's own
// tree, players, media references and archive record are completed with the document.

#include <cstdint>

#include "Source/Vost/Archive/VostArchivable.h"
#include "Source/Vost/VostTime.h"
#include "Zz/ZzBroadcaster.h"
#include "Zz/ZzLocker.h"

class TVideoObject;
class TVostMasterMovie;
class TVostWSObj;

class TVostDoc : public VostArchivable {
public:
  // PAL timing until a working movie says otherwise: 600 units a second, 24 a frame.
  explicit TVostDoc(uint32_t audioFrameRate);
  TVostDoc(const TVostDoc&) = delete;
  TVostDoc& operator=(const TVostDoc&) = delete;
  ~TVostDoc() override = default;

  // The tree's lock. Shape changes hold the write lock; other threads read under the read
  // lock. TryLockRead answers 0 when the lock was taken.
  int LockRead() { return fLock.LockRead(); }
  int UnlockRead() { return fLock.UnlockRead(); }
  int LockWrite() { return fLock.LockWrite(); }
  int UnlockWrite() { return fLock.UnlockWrite(); }
  int TryLockRead() { return fLock.TryLockRead(); }

  ZzBroadcaster* GetBroadcaster() { return &fBroadcaster; }

  uint32_t GetAudioFrameRate() const { return fAudioFrameRate; }

  // The working movie's time scale and the length of one video frame in its units.
  void SetVideoFrameTiming(int32_t timeScale, int32_t frameDuration);
  // Rounds the time in place to the nearest video frame boundary, half away from zero, in
  // 64-bit arithmetic; returns it.
  VostTime RoundVostTimeToNearestVideoFrame(VostTime& time) const;
  // One video frame in audio frames, rounded.
  VostTime GetVideoFrameVostDuration() const;

  TVostWSObj* GetVideoSoloObject() const { return fVideoSoloObject; }
  TVostWSObj* GetAudioSoloObject() const { return fAudioSoloObject; }
  // Stored under the write lock: the audio thread reads the solo objects under the read lock.
  void SetVideoSoloObject(TVostWSObj* object);
  void SetAudioSoloObject(TVostWSObj* object);

  TVostMasterMovie* GetMasterMovie() const { return fMasterMovie; }
  void SetMasterMovie(TVostMasterMovie* movie) { fMasterMovie = movie; }

  // Forgets the transition descriptions remembered for pairs that involve the object.
  void RemoveFromOldTransitionsDesc(TVideoObject* object);

private:
  ZzRwLocker fLock;
  ZzBroadcaster fBroadcaster;
  uint32_t fAudioFrameRate;
  int32_t fMovieTimeScale = 600;
  int32_t fVideoFrameDuration = 24;
  TVostWSObj* fVideoSoloObject = nullptr;
  TVostWSObj* fAudioSoloObject = nullptr;
  TVostMasterMovie* fMasterMovie = nullptr;
};
