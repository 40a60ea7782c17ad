#pragma once
// A frame range of one chunk file of a document: the file's index in the document's chunk
// file table, the first frame and the frame count. Every chunk that has a document holds
// one reference on its file in that document's table, taken when the chunk gets its index
// and given back when it loses it, so a file in use is never cleaned up. A chunk whose
// index is -1 is silent: it stands for its frame count of silence and reads no file.
//
// The chunk-file readers and writers reach the document through MEChunkFileDocument, the
// little they need of it.
#include <cstdint>
#include <iosfwd>
#include <string>

class MEAudioChunkFileManager;
class VostArchiveHandler;

using MEAudioChunkFileIndex = int32_t;
inline constexpr MEAudioChunkFileIndex kMEUninitializedChunkFileIndex = -1;

// What chunk files need of the document that owns them.
class MEChunkFileDocument {
 public:
  // Frames per second of the document's audio.
  virtual unsigned long GetAudioFrameRate() const = 0;
  // The path of the file behind an index of the chunk file table; empty when none.
  virtual std::string GetChunkFilePath(MEAudioChunkFileIndex index) const = 0;
  // A new file for the index, made in the document's own folder (the one it holds, whatever
  // it is called now) where nothing stood at its name, a link included: a descriptor open
  // for writing, or -1 with errno set.
  virtual int CreateChunkFile(MEAudioChunkFileIndex index) const = 0;
  // The table that counts the references on the files; null when nothing is counted.
  virtual MEAudioChunkFileManager* GetAudioChunkFileManager() const { return nullptr; }

 protected:
  ~MEChunkFileDocument() = default;
};

class MEAudioChunk {
 public:
  // No document, no file, start and count -1.
  MEAudioChunk() = default;
  // A document's empty chunk: no file, start 0, count 0.
  explicit MEAudioChunk(MEChunkFileDocument* doc) : fDoc(doc) { fStart = 0; fDuration = 0; }
  // Retains the index in the document's table.
  MEAudioChunk(MEChunkFileDocument* doc, MEAudioChunkFileIndex index, int64_t start,
               int64_t duration);
  MEAudioChunk(const MEAudioChunk& other);
  // Retains the source's file before releasing its own: assigning to itself is safe.
  MEAudioChunk& operator=(const MEAudioChunk& other);
  virtual ~MEAudioChunk();

  static MEAudioChunk CreateSilentChunk(MEChunkFileDocument* doc, long long frames);

  MEChunkFileDocument* GetDoc() const { return fDoc; }
  MEAudioChunkFileIndex GetFileIndex() const { return fFileIndex; }
  // Retains the new index, releases the old one.
  void SetFileIndex(MEAudioChunkFileIndex index);
  bool IsSilentChunk() const { return fFileIndex == kMEUninitializedChunkFileIndex; }
  int64_t GetStart() const { return fStart; }
  void SetStart(int64_t start) { fStart = start; }
  int64_t GetDuration() const { return fDuration; }
  void SetDuration(int64_t duration) { fDuration = duration; }

  bool operator==(const MEAudioChunk& other) const {
    return fFileIndex == other.fFileIndex && fStart == other.fStart &&
           fDuration == other.fDuration && fDoc == other.fDoc;
  }
  bool operator!=(const MEAudioChunk& other) const { return !(*this == other); }

  // The path of the chunk's file; empty without a document or a file.
  std::string GetPathString() const;
  // The same into a caller's buffer; false (and an empty buffer) when it does not fit.
  bool GetPath(char* buffer, long size) const;
  // The sound file an external chunk plays in place: the stored path, or the target of the
  // link file the document keeps for it. Empty for an internal or silent chunk.
  std::string GetSFPPath() const;

  // Index, start, count, then the document as an object record.
  bool WriteToArchive(VostArchiveHandler* handler) const;
  // Reads a record into a chunk that has no file yet; the index must lie inside the table
  // of the document read, and the chunk retains it.
  void ReadFromArchive(VostArchiveHandler* handler);

  // Drops the document without giving back the reference: for chunks whose document went
  // away before them (a document read that failed half-way).
  void ForgetDocument() { fDoc = nullptr; }

 private:
  void Retain() const;
  void Release() const;

  MEChunkFileDocument* fDoc = nullptr;
  MEAudioChunkFileIndex fFileIndex = kMEUninitializedChunkFileIndex;
  int64_t fStart = -1;
  int64_t fDuration = -1;
};

// "(idx =<index> st=<start> dur=<count>)", each number as a signed 32-bit value.
std::ostream& operator<<(std::ostream& out, const MEAudioChunk& chunk);
