#pragma once
// One piece of a clip's media: a stretch of one movie file (source start and source
// duration, in audio frames of the file's time) played over a stretch of timeline time
// (duration). Source duration / duration is the piece's speed. A piece holds one use of
// its file for as long as it lives.
//
// The slicing operations write their pieces to consecutive slots starting at `out` and
// answer how many they wrote; chunk-relative times are clamped to [0, duration]. Scaled
// times are computed exactly in 128-bit arithmetic and truncated toward zero, so offsets
// far beyond 32 bits stay right.

#include <cstdint>

#include "Platform/Movie/QTImage.h"
#include "Source/Vost/VostTime.h"

class VostArchiveHandler;
class VostChunkFile;

class VostChunk {
public:
  // A blank slot: no file, every time undefined.
  VostChunk() = default;
  // A piece over [start, start + length) of the file at normal speed; takes a use of it.
  VostChunk(VostChunkFile* file, VostTime sourceStart, VostTime length);
  VostChunk(const VostChunk& other);
  VostChunk(VostChunk&& other) noexcept;
  VostChunk& operator=(const VostChunk& other);
  VostChunk& operator=(VostChunk&& other) noexcept;
  virtual ~VostChunk();

  // The part between the chunk-relative times from and to: 0 or 1 piece.
  virtual int ExtractSlice(VostChunk* out, VostTime from, VostTime to) const;
  // [0, at) then [at, duration).
  virtual int Split(VostChunk* out, VostTime at) const;
  // [0, from) then [to, duration).
  virtual int DeleteSlice(VostChunk* out, VostTime from, VostTime to) const;
  // [0, from), [from, to) lasting newTo - from, then [to, duration); 0 when from meets to.
  virtual int TimeStretch(VostChunk* out, VostTime from, VostTime to, VostTime newTo) const;

  // The piece now begins at the absolute time pos: its end is snapped to a video frame of
  // its file's document.
  void HasMoved(VostTime pos);
  // The source time shown t after the piece's start.
  VostTime GetSourceTimeAt(VostTime t) const;

  VostChunkFile* GetFile() const { return fDataFileRef; }
  VostTime GetSourceStart() const { return fSourceStart; }
  VostTime GetSourceDuration() const { return fSourceDuration; }
  VostTime GetDuration() const { return fDuration; }
  void SetDuration(VostTime duration) { fDuration = duration; }
  void ForgetFile() { fDataFileRef = nullptr; }
  bool operator==(const VostChunk& other) const;

protected:
  void WriteFields(VostArchiveHandler* handler) const;
  void ReadFields(VostArchiveHandler* handler);

  VostChunkFile* fDataFileRef = nullptr;
  VostTime fSourceStart = kVostUndefinedTime;
  VostTime fSourceDuration = kVostUndefinedTime;
  VostTime fDuration = kVostUndefinedTime;

private:
  void Clamp(VostTime& from, VostTime& to) const;
};

class TVideoChunk : public VostChunk {
public:
  using VostChunk::VostChunk;

  // The picture shown t after the piece's start, shared with the working movie's picture
  // cache; null when the movie has none.
  QTImage GetPict(VostTime t) const;
  void ReadFromArchive(VostArchiveHandler* handler) { ReadFields(handler); }
  void WriteToArchive(VostArchiveHandler* handler) const { WriteFields(handler); }
};
