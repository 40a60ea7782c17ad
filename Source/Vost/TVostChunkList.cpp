/*
 * Keeps a run of pieces laid end to end from fStartTime. A piece's position is not stored by the
 * list but found by adding up the durations before it, so removing or resizing one shifts those
 * after it. Edits cut copies of the pieces, assemble a new vector and install it through
 * SetPieces, which recomputes fDuration; Move and ReadFromArchive set fDuration themselves.
 */
#include "Source/Vost/TVostChunkList.h"

#include <algorithm>

#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/VostVideoDocumentServices.h"

namespace {

// The fewest bytes one archived piece takes: a record marker and three tagged times.
constexpr unsigned long kMinArchivedChunkBytes = 8 + 3 * 12;

template <class Chunk>
VostTime SumOfDurations(const std::vector<Chunk>& pieces) {
  VostTime sum = 0;
  for (const Chunk& piece : pieces)
    sum = VostAddTimes(sum, piece.GetDuration());
  return sum;
}

// Both times count from the chunk's own start and may lie outside it, as callers pass them
// unclipped. Nothing is added unless ExtractSlice reports a slice.
template <class Chunk>
void AppendSlice(std::vector<Chunk>& pieces, const Chunk& chunk, VostTime from, VostTime to) {
  Chunk slice;
  if (chunk.ExtractSlice(&slice, from, to))
    pieces.push_back(std::move(slice));
}

}  // namespace

template <class Chunk>
void TVostChunkList<Chunk>::Init(const Chunk* chunks, long count, VostTime start) {
  // A negative count would put the end before the beginning, so it is raised to 0 and gives an
  // empty list.
  fChunks.assign(chunks, chunks + std::max<long>(count, 0));
  fStartTime = start;
  fDuration = SumOfDurations(fChunks);
}

template <class Chunk>
void TVostChunkList<Chunk>::SetPieces(std::vector<Chunk> pieces) {
  fChunks = std::move(pieces);
  fDuration = SumOfDurations(fChunks);
}

template <class Chunk>
void TVostChunkList<Chunk>::Append(std::vector<Chunk>& pieces, const TVostChunkList& list) const {
  pieces.insert(pieces.end(), list.fChunks.begin(), list.fChunks.end());
}

template <class Chunk>
TVostChunkList<Chunk> TVostChunkList<Chunk>::ExtractSlice(VostTime from, VostTime length) const {
  from = std::max(from, fStartTime);
  const VostTime end = GetEndTime();
  // In a list running from 100 to 200, asking for 80 from 150 is cut to 50. Asking from 250 makes
  // the length -50, which the test below turns into an empty list.
  if (VostAddTimes(from, length) > end)
    length = end - from;
  TVostChunkList result;
  result.fStartTime = from;
  if (length < 0)
    return result;
  std::vector<Chunk> pieces;
  VostTime pos = fStartTime;
  for (const Chunk& chunk : fChunks) {
    // Subtracting pos turns list times into chunk times: 150 to 180 becomes 30 to 60 for a chunk
    // that starts at 120.
    AppendSlice(pieces, chunk, from - pos, from + length - pos);
    pos = VostAddTimes(pos, chunk.GetDuration());
  }
  result.SetPieces(std::move(pieces));
  return result;
}

template <class Chunk>
const Chunk* TVostChunkList<Chunk>::GetChunkAtTime(VostTime time) const {
  VostTime pos = fStartTime;
  if (time < pos)
    return nullptr;
  for (const Chunk& chunk : fChunks) {
    const VostTime end = VostAddTimes(pos, chunk.GetDuration());
    // A boundary belongs to the later piece: with pieces of 10 and 20 from time 0, time 10 finds
    // the second and time 30 finds none. A piece of zero length is not found at all.
    if (time < end)
      return &chunk;
    pos = end;
  }
  return nullptr;
}

template <class Chunk>
VostTime TVostChunkList<Chunk>::GetStartTimeOfChunk(const Chunk* chunk) const {
  VostTime pos = fStartTime;
  for (const Chunk& piece : fChunks) {
    // The match is by address, not by value, so the pointer must come from this list and predate
    // no edit that replaced its pieces.
    if (&piece == chunk)
      return pos;
    pos = VostAddTimes(pos, piece.GetDuration());
  }
  return kVostEarliestTime;
}

template <class Chunk>
void TVostChunkList<Chunk>::Move(VostTime newStart) {
  fStartTime = newStart;
  if (fChunks.empty())
    return;
  const VostChunkFile* file = fChunks.front().GetFile();
  const TVostDoc* doc = file ? file->GetDoc() : nullptr;
  if (doc) {
    doc->RoundVostTimeToNearestVideoFrame(fStartTime);
    // The end is taken from the already rounded start and then rounded itself, so both edges fall
    // on frames. With a frame every 10 units, start 14 and duration 26 become start 10, end 40 and
    // duration 30.
    VostTime end = VostAddTimes(fStartTime, fDuration);
    doc->RoundVostTimeToNearestVideoFrame(end);
    fDuration = end - fStartTime;
  }
  VostTime pos = fStartTime;
  for (Chunk& chunk : fChunks) {
    // The duration is read after this call, so any change the call makes to it carries into the
    // start of the next piece.
    chunk.HasMoved(pos);
    pos = VostAddTimes(pos, chunk.GetDuration());
  }
}

template <class Chunk>
bool TVostChunkList<Chunk>::DeleteSlice(VostTime from, VostTime length) {
  if (length <= 0)
    return true;
  std::vector<Chunk> pieces;
  // A cut inside a single piece leaves two, hence room for one more.
  pieces.reserve(fChunks.size() + 1);
  VostTime pos = fStartTime;
  const VostTime to = VostAddTimes(from, length);
  for (const Chunk& chunk : fChunks) {
    // Each piece gives what lies before the cut and what lies after it: deleting 30 to 50 from a
    // piece covering 0 to 100 keeps 0 to 30 and 50 to 100.
    AppendSlice(pieces, chunk, 0, from - pos);
    AppendSlice(pieces, chunk, to - pos, chunk.GetDuration());
    pos = VostAddTimes(pos, chunk.GetDuration());
  }
  SetPieces(std::move(pieces));
  return fDuration == 0;
}

template <class Chunk>
void TVostChunkList<Chunk>::InsertChunkList(const TVostChunkList& other, VostTime at) {
  // Both halves are copied before the list changes, so inserting a list into itself works too.
  const TVostChunkList before = ExtractSlice(fStartTime, at - fStartTime);
  const TVostChunkList after = ExtractSlice(at, GetEndTime() - at);
  std::vector<Chunk> pieces;
  pieces.reserve(fChunks.size() + other.fChunks.size() + 2);
  Append(pieces, before);
  Append(pieces, other);
  Append(pieces, after);
  SetPieces(std::move(pieces));
}

template <class Chunk>
void TVostChunkList<Chunk>::TimeStretch(VostTime from, VostTime to, VostTime newTo) {
  const TVostChunkList before = ExtractSlice(fStartTime, from - fStartTime);
  const TVostChunkList middle = ExtractSlice(from, to - from);
  const TVostChunkList after = ExtractSlice(to, GetEndTime() - to);
  std::vector<Chunk> pieces;
  pieces.reserve(fChunks.size() + 2);
  Append(pieces, before);
  for (Chunk piece : middle.fChunks) {
    // The product can exceed the range of VostTime, hence the wider type. Division drops the
    // fraction per piece: two pieces of 5 stretched from 10 to 11 stay 5 each, and SetPieces then
    // records the real sum, 10.
    const __int128 scaled = static_cast<__int128>(piece.GetDuration()) * (newTo - from) / (to - from);
    piece.SetDuration(static_cast<VostTime>(scaled));
    pieces.push_back(std::move(piece));
  }
  Append(pieces, after);
  SetPieces(std::move(pieces));
}

template <class Chunk>
void TVostChunkList<Chunk>::WriteToArchive(VostArchiveHandler* handler) const {
  handler->WriteVostTime(fStartTime);
  handler->WriteUInt32(static_cast<unsigned long>(fChunks.size()));
  for (const Chunk& chunk : fChunks)
    chunk.WriteToArchive(handler);
  handler->WriteVostTime(fDuration);
}

template <class Chunk>
void TVostChunkList<Chunk>::ReadFromArchive(VostArchiveHandler* handler) {
  const VostTime start = handler->ReadVostTime();
  const unsigned long count = handler->ReadUInt32();
  // Checked before the vector is sized, so that a damaged count fails without a huge allocation.
  // At 44 bytes a piece, a count of 1000 needs 44000 bytes left.
  handler->CheckCountFitsRemaining(static_cast<long>(count), kMinArchivedChunkBytes);
  std::vector<Chunk> pieces(count);
  for (Chunk& chunk : pieces)
    chunk.ReadFromArchive(handler);
  const VostTime duration = handler->ReadVostTime();
  // The members change only after the last read, so a read that throws leaves the list as it was.
  fChunks = std::move(pieces);
  fStartTime = start;
  fDuration = duration;
}

// The template bodies live in this source file, so another chunk type needs its own instantiation
// here to link.
template class TVostChunkList<TVideoChunk>;
