#pragma once
// A clip's media as an ordered run of pieces (VostChunk): piece i covers the absolute
// timeline span [begin_i, begin_i + its duration), begin_0 being the list's start time and
// each piece starting where the previous one ends. The list's duration is the sum of its
// pieces' durations after every edit that rebuilds it. Cutting, trimming, pasting and
// time-stretching a clip are done on these lists.

#include <cstdint>
#include <vector>

#include "Source/Vost/VostChunk.h"
#include "Source/Vost/VostTime.h"

class VostArchiveHandler;

template <class Chunk>
class TVostChunkList {
public:
  // An empty list starting at 0.
  TVostChunkList() = default;

  // Copies the pieces; the start is taken as it is and the duration is their sum.
  void Init(const Chunk* chunks, long count, VostTime start);
  TVostChunkList* GetCopy() const { return new TVostChunkList(*this); }
  // A new list of the part in [from, to).
  TVostChunkList* GetSliceCopy(VostTime from, VostTime to) const {
    return new TVostChunkList(ExtractSlice(from, to - from));
  }
  // The part of this list in [from, from + length), starting at max(from, start).
  TVostChunkList ExtractSlice(VostTime from, VostTime length) const;

  // The piece covering the absolute time, or null.
  const Chunk* GetChunkAtTime(VostTime time) const;
  // The absolute start of one of this list's pieces; kVostEarliestTime for any other.
  VostTime GetStartTimeOfChunk(const Chunk* chunk) const;

  // Moves the list to newStart snapped to a video frame, and snaps every piece's end.
  void Move(VostTime newStart);
  // Removes [from, from + length) and closes up; true when the list is now empty (and
  // for a length of 0 or less, which changes nothing).
  bool DeleteSlice(VostTime from, VostTime length);
  // Puts other's pieces at the absolute time at, splitting the piece there.
  void InsertChunkList(const TVostChunkList& other, VostTime at);
  // Stretches [from, to) so that it ends at newTo; the pieces after it follow.
  void TimeStretch(VostTime from, VostTime to, VostTime newTo);

  // Sets the start without snapping: for a list whose pieces already lie on frames.
  void SetStartTime(VostTime start) { fStartTime = start; }
  // Drops the pieces' files without giving their uses back: for files a failed read made,
  // which the archive deletes itself.
  void ForgetFiles() {
    for (Chunk& chunk : fChunks)
      chunk.ForgetFile();
  }

  void WriteToArchive(VostArchiveHandler* handler) const;
  // Replaces the list by the one read.
  void ReadFromArchive(VostArchiveHandler* handler);

  long GetCount() const { return static_cast<long>(fChunks.size()); }
  const Chunk& GetChunk(long index) const { return fChunks[static_cast<size_t>(index)]; }
  VostTime GetStartTime() const { return fStartTime; }
  VostTime GetDuration() const { return fDuration; }
  VostTime GetEndTime() const { return VostAddTimes(fStartTime, fDuration); }
  bool operator==(const TVostChunkList& other) const = default;

private:
  void SetPieces(std::vector<Chunk> pieces);
  void Append(std::vector<Chunk>& pieces, const TVostChunkList& list) const;

  std::vector<Chunk> fChunks;
  VostTime fDuration = 0;
  VostTime fStartTime = 0;
};

using TVideoChunkList = TVostChunkList<TVideoChunk>;
extern template class TVostChunkList<TVideoChunk>;
