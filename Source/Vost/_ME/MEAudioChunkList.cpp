/*
 * Edits a sequence of audio chunks on a time line that starts at 0. The edits walk the stored
 * chunks with a running start s and end e, copy those they leave alone, cut those a boundary falls
 * into, and hand the result to Adopt, which swaps it in and sums the duration again. Since fChunks
 * stays unchanged until that swap, a list can serve as the source of its own edit.
 */
#include "Source/Vost/_ME/MEAudioChunkList.h"

#include <algorithm>

#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"

namespace {

MEAudioChunkFileManager* ManagerOf(const MEAudioChunk& chunk) {
  return chunk.GetDoc() == nullptr ? nullptr : chunk.GetDoc()->GetAudioChunkFileManager();
}

// Moves only the window onto the file: a chunk of start 1000 and duration 500, with headCut 200
// and frames 100, becomes start 1200 and duration 100.
MEAudioChunk Piece(const MEAudioChunk& chunk, int64_t headCut, int64_t frames) {
  MEAudioChunk piece(chunk);
  piece.SetStart(chunk.GetStart() + headCut);
  piece.SetDuration(frames);
  return piece;
}

}  // namespace

MEAudioChunkList::MEAudioChunkList(const MEAudioChunk& chunk) { Adopt({chunk}); }

MEAudioChunkList::MEAudioChunkList(const MEAudioChunk* chunks, long count) {
  // A negative count is taken as 0, since the range would otherwise end before it begins.
  Adopt(std::vector<MEAudioChunk>(chunks, chunks + std::max(0L, count)));
}

MEAudioChunkList::MEAudioChunkList(const MEAudioChunkList& other) {
  Adopt(std::vector<MEAudioChunk>(other.fChunks));
}

MEAudioChunkList& MEAudioChunkList::operator=(const MEAudioChunkList& other) {
  if (this != &other) Adopt(std::vector<MEAudioChunk>(other.fChunks));
  return *this;
}

MEAudioChunkList::~MEAudioChunkList() { Clear(); }

void MEAudioChunkList::Clear() {
  for (const MEAudioChunk& chunk : fChunks) {
    if (MEAudioChunkFileManager* manager = ManagerOf(chunk)) manager->ReleaseFile(chunk);
  }
  fChunks.clear();
  fDuration = 0;
}

void MEAudioChunkList::ForgetDocument() {
  // Each chunk drops its document before clear() destroys it. The destructor's Clear() then finds
  // an empty list and releases nothing.
  for (MEAudioChunk& chunk : fChunks) chunk.ForgetDocument();
  fChunks.clear();
  fDuration = 0;
}

void MEAudioChunkList::UpdateCachedDuration() {
  int64_t sum = 0;
  for (const MEAudioChunk& chunk : fChunks) sum += chunk.GetDuration();
  fDuration = sum;
}

// The new references are taken before Clear() gives back the old ones, so the count of a file in
// both sequences does not dip in between. The argument must not be fChunks itself, which Clear()
// empties.
void MEAudioChunkList::Adopt(std::vector<MEAudioChunk>&& chunks) {
  for (const MEAudioChunk& chunk : chunks) {
    if (MEAudioChunkFileManager* manager = ManagerOf(chunk)) manager->RetainFile(chunk);
  }
  Clear();
  fChunks = std::move(chunks);
  UpdateCachedDuration();
}

void MEAudioChunkList::InsertChunkList(const MEAudioChunkList& other, long long position) {
  // An empty list takes the other one whole, whatever the position.
  if (fChunks.empty()) {
    *this = other;
    return;
  }
  std::vector<MEAudioChunk> result;
  result.reserve(fChunks.size() + other.fChunks.size() + 1);
  bool inserted = false;
  int64_t s = 0;
  for (const MEAudioChunk& chunk : fChunks) {
    const int64_t e = s + chunk.GetDuration();
    // Both ends of a chunk count as inside it, so a position on a boundary is taken by the earlier
    // chunk. With chunks of 100 and 50, position 100 gives the first chunk whole, the insertion,
    // no tail, then the second chunk.
    if (inserted || position < s || position > e) {
      result.push_back(chunk);
      s = e;
      continue;
    }
    inserted = true;
    const int64_t head = position - s;
    if (head > 0) result.push_back(Piece(chunk, 0, head));
    result.insert(result.end(), other.fChunks.begin(), other.fChunks.end());
    if (e - position > 0) result.push_back(Piece(chunk, head, chunk.GetDuration() - head));
    s = e;
  }
  Adopt(std::move(result));
}

void MEAudioChunkList::InsertChunk(const MEAudioChunk& chunk, long long position) {
  InsertChunkList(MEAudioChunkList(chunk), position);
}

bool MEAudioChunkList::DeleteSlice(long long start, long long length) {
  const int64_t end = start + length;
  std::vector<MEAudioChunk> result;
  result.reserve(fChunks.size() + 1);
  int64_t s = 0;
  for (const MEAudioChunk& chunk : fChunks) {
    const int64_t e = s + chunk.GetDuration();
    if (e <= start || end <= s) {
      result.push_back(chunk);
    } else {
      // Both pieces remain when the slice lies inside one chunk. With two chunks of 100, deleting
      // 50 frames at 80 keeps 80 of the first and the last 70 of the second.
      if (start - s > 0) result.push_back(Piece(chunk, 0, start - s));
      if (e - end > 0) result.push_back(Piece(chunk, end - s, e - end));
    }
    s = e;
  }
  Adopt(std::move(result));
  return fDuration == 0;
}

MEAudioChunkList MEAudioChunkList::ExtractSlice(long long start, long long length) const {
  const int64_t end = start + length;
  std::vector<MEAudioChunk> result;
  int64_t s = 0;
  for (const MEAudioChunk& chunk : fChunks) {
    const int64_t e = s + chunk.GetDuration();
    if (!(e <= start || end <= s)) {
      // With two chunks of 100, a slice of 50 at 80 cuts 80 off the head of the first and 70 off
      // the tail of the second: 20 + 30 frames.
      const int64_t headCut = std::max<int64_t>(0, start - s);
      const int64_t tailCut = std::max<int64_t>(0, e - end);
      result.push_back(Piece(chunk, headCut, chunk.GetDuration() - headCut - tailCut));
    }
    s = e;
  }
  MEAudioChunkList list;
  list.Adopt(std::move(result));
  return list;
}

void MEAudioChunkList::ReplaceRangeWithChunk(const MEAudioChunk& chunk, long long start, long long length) {
  DeleteSlice(start, length);
  // After the deletion, start is a boundary or the end of the list, so the chunk fills the gap;
  // its length may differ from the one removed.
  InsertChunk(chunk, start);
}

bool MEAudioChunkList::WriteToArchive(VostArchiveHandler* handler) const {
  if (!handler->WriteSInt32(static_cast<long>(fChunks.size()))) return false;
  for (const MEAudioChunk& chunk : fChunks) {
    if (!chunk.WriteToArchive(handler)) return false;
  }
  return true;
}

void MEAudioChunkList::ReadFromArchive(VostArchiveHandler* handler) {
  const long count = handler->ReadSInt32();
  if (count < 0) handler->FailRead("an edit list of " + std::to_string(count) + " chunks");
  // A chunk record takes at least 52 bytes.
  handler->CheckCountFitsRemaining(count, 52);
  std::vector<MEAudioChunk> chunks(static_cast<size_t>(count));
  int64_t total = 0;
  for (MEAudioChunk& chunk : chunks) {
    chunk.ReadFromArchive(handler);
    // Checking the sum here keeps the unchecked addition in UpdateCachedDuration within range.
    if (__builtin_add_overflow(total, chunk.GetDuration(), &total))
      handler->FailRead("an edit list longer than the 64-bit range");
  }
  Adopt(std::move(chunks));
}
