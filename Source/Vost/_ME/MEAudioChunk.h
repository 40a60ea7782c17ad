#pragma once
// A frame range of one chunk file of a document: the file's index in the document's chunk
// file table, the first frame and the frame count. The chunk-file readers and writers
// reach the document through MEChunkFileDocument, the little they need of it.
#include <cstdint>
#include <string>

using MEAudioChunkFileIndex = int32_t;
inline constexpr MEAudioChunkFileIndex kMEUninitializedChunkFileIndex = -1;

// What chunk files need of the document that owns them.
class MEChunkFileDocument {
 public:
  // Frames per second of the document's audio.
  virtual unsigned long GetAudioFrameRate() const = 0;
  // The path of the file behind an index of the chunk file table; empty when none.
  virtual std::string GetChunkFilePath(MEAudioChunkFileIndex index) const = 0;

 protected:
  ~MEChunkFileDocument() = default;
};

class MEAudioChunk {
 public:
  MEAudioChunk() = default;
  explicit MEAudioChunk(MEChunkFileDocument* doc) : fDoc(doc) {}
  MEAudioChunk(MEChunkFileDocument* doc, MEAudioChunkFileIndex index, int64_t start,
               int64_t duration)
      : fDoc(doc), fFileIndex(index), fStart(start), fDuration(duration) {}
  virtual ~MEAudioChunk() = default;
  MEAudioChunk(const MEAudioChunk&) = default;
  MEAudioChunk& operator=(const MEAudioChunk&) = default;

  MEChunkFileDocument* GetDoc() const { return fDoc; }
  MEAudioChunkFileIndex GetFileIndex() const { return fFileIndex; }
  void SetFileIndex(MEAudioChunkFileIndex index) { fFileIndex = index; }
  int64_t GetStart() const { return fStart; }
  void SetStart(int64_t start) { fStart = start; }
  int64_t GetDuration() const { return fDuration; }
  void SetDuration(int64_t duration) { fDuration = duration; }

  // The path of the chunk's file; empty without a document or a file.
  std::string GetPathString() const;
  // The same into a caller's buffer; false (and an empty buffer) when it does not fit.
  bool GetPath(char* buffer, long size) const;

 private:
  MEChunkFileDocument* fDoc = nullptr;
  MEAudioChunkFileIndex fFileIndex = kMEUninitializedChunkFileIndex;
  int64_t fStart = 0;
  int64_t fDuration = 0;
};
