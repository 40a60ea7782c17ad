#pragma once
// An edit list: chunks in playing order, with the cached sum of their frame counts. The
// list's own time line starts at 0. Every chunk stored holds two references on its file:
// its own, as a chunk, and one the list takes when it stores it and gives back in Clear.
// Edits never merge chunks and never copy audio; each builds the new sequence first, then
// replaces the stored one.
#include <cstdint>
#include <vector>

#include "Source/Vost/_ME/MEAudioChunk.h"

class VostArchiveHandler;

class MEAudioChunkList {
 public:
  MEAudioChunkList() = default;
  explicit MEAudioChunkList(const MEAudioChunk& chunk);
  MEAudioChunkList(const MEAudioChunk* chunks, long count);
  MEAudioChunkList(const MEAudioChunkList& other);
  MEAudioChunkList& operator=(const MEAudioChunkList& other);
  ~MEAudioChunkList();

  bool IsEmpty() const { return fChunks.empty() && fDuration == 0; }
  void Clear();
  void UpdateCachedDuration();
  int64_t GetDuration() const { return fDuration; }
  long GetNbChunks() const { return static_cast<long>(fChunks.size()); }
  const MEAudioChunk& GetChunk(long index) const { return fChunks[static_cast<size_t>(index)]; }

  // Inserts at a list position (0 .. duration); outside that range nothing is inserted.
  void InsertChunkList(const MEAudioChunkList& other, long long position);
  void InsertChunk(const MEAudioChunk& chunk, long long position);
  // True when the list's duration is 0 afterwards.
  bool DeleteSlice(long long start, long long length);
  MEAudioChunkList ExtractSlice(long long start, long long length) const;
  void ReplaceRangeWithChunk(const MEAudioChunk& chunk, long long start, long long length);

  // The chunk count, then one chunk record each; the duration is not stored.
  bool WriteToArchive(VostArchiveHandler* handler) const;
  // Fills a list that holds no chunks yet.
  void ReadFromArchive(VostArchiveHandler* handler);

  // Drops every chunk without giving back references: for lists whose document went away
  // before them (a document read that failed half-way).
  void ForgetDocument();

 private:
  // Replaces the stored chunks by the new sequence, taking the list's reference on each.
  void Adopt(std::vector<MEAudioChunk>&& chunks);

  std::vector<MEAudioChunk> fChunks;
  int64_t fDuration = 0;
};
