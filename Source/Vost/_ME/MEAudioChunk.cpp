/*
 * Keeps a file's reference count in step with the chunks that name it. Retain and Release take no
 * arguments and act on the current fDoc and fFileIndex, so a Release has to run while these still
 * name the old file and a Retain once they name the new one. Paths are looked up through the
 * document at each call; the chunk stores none.
 */
#include "Source/Vost/_ME/MEAudioChunk.h"

#include <cstring>
#include <ostream>

#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"

MEAudioChunk::MEAudioChunk(MEChunkFileDocument* doc, MEAudioChunkFileIndex index, int64_t start,
                           int64_t duration)
    : fDoc(doc), fFileIndex(index), fStart(start), fDuration(duration) {
  Retain();
}

MEAudioChunk::MEAudioChunk(const MEAudioChunk& other)
    : fDoc(other.fDoc), fFileIndex(other.fFileIndex), fStart(other.fStart),
      fDuration(other.fDuration) {
  Retain();
}

MEAudioChunk& MEAudioChunk::operator=(const MEAudioChunk& other) {
  other.Retain();
  Release();
  fDoc = other.fDoc;
  fFileIndex = other.fFileIndex;
  fStart = other.fStart;
  fDuration = other.fDuration;
  return *this;
}

MEAudioChunk::~MEAudioChunk() { Release(); }

MEAudioChunk MEAudioChunk::CreateSilentChunk(MEChunkFileDocument* doc, long long frames) {
  MEAudioChunk chunk(doc);
  // The index stays at its default of -1, so copying this chunk counts nothing.
  chunk.fStart = -1;
  chunk.fDuration = frames;
  return chunk;
}

void MEAudioChunk::Retain() const {
  if (fDoc == nullptr || fFileIndex < 0) return;
  // The index must already be in the table: RetainFile aborts the process on one beyond its end.
  if (MEAudioChunkFileManager* manager = fDoc->GetAudioChunkFileManager()) manager->RetainFile(fFileIndex);
}

void MEAudioChunk::Release() const {
  if (fDoc == nullptr || fFileIndex < 0) return;
  if (MEAudioChunkFileManager* manager = fDoc->GetAudioChunkFileManager()) manager->ReleaseFile(fFileIndex);
}

void MEAudioChunk::SetFileIndex(MEAudioChunkFileIndex index) {
  const MEAudioChunkFileIndex old = fFileIndex;
  // Retain reads the field, so it is switched to the new index and back. Counting the new file
  // first means that setting the same index again takes a count of 1 to 2 and back, never to 0,
  // where the file would count as unused.
  fFileIndex = index;
  Retain();
  fFileIndex = old;
  Release();
  fFileIndex = index;
}

std::string MEAudioChunk::GetPathString() const {
  if (fDoc == nullptr || fFileIndex < 0) return {};
  return fDoc->GetChunkFilePath(fFileIndex);
}

bool MEAudioChunk::GetPath(char* buffer, long size) const {
  if (buffer == nullptr || size <= 0) return false;
  buffer[0] = '\0';
  const std::string path = GetPathString();
  // The terminator needs a byte too: a path of 9 bytes fits a size of 10 but not 9.
  if (path.empty() || long(path.size()) >= size) return false;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return true;
}

std::string MEAudioChunk::GetSFPPath() const {
  if (fDoc == nullptr || fFileIndex < 0) return {};
  const MEAudioChunkFileManager* manager = fDoc->GetAudioChunkFileManager();
  return manager == nullptr ? std::string() : manager->GetSFPPath(fFileIndex);
}

bool MEAudioChunk::WriteToArchive(VostArchiveHandler* handler) const {
  const auto* doc = dynamic_cast<const VostArchivable*>(fDoc);
  handler->NoteWrittenChunkFileUse(fFileIndex);
  return handler->WriteSInt32(fFileIndex) && handler->WriteSInt64(fStart) &&
         handler->WriteSInt64(fDuration) && handler->WriteCPPObject(doc);
}

void MEAudioChunk::ReadFromArchive(VostArchiveHandler* handler) {
  const long index = handler->ReadSInt32();
  const long long start = handler->ReadSInt64();
  const long long duration = handler->ReadSInt64();
  VostArchivable* object = handler->ReadCPPObject();
  auto* doc = dynamic_cast<TVostDoc*>(object);
  if (object != nullptr && doc == nullptr) handler->FailRead("the document of a chunk is not a document");
  if (duration < 0) handler->FailRead("a chunk of " + std::to_string(duration) + " frames");
  if (index < kMEUninitializedChunkFileIndex) handler->FailRead("chunk file index " + std::to_string(index));
  MEAudioChunkFileManager* manager = doc == nullptr ? nullptr : doc->GetAudioChunkFileManager();
  // Checked before the Retain below, which would abort on an index outside the table. With 5
  // old-style files declared and an empty table, index 3 adds entries 0 to 3, while index 5 is
  // refused.
  if (index >= 0) {
    if (manager == nullptr || !manager->TakeDeclaredEntriesUpTo(static_cast<MEAudioChunkFileIndex>(index)))
      handler->FailRead("chunk file index " + std::to_string(index) + " beyond the chunk file table");
    // Compared by subtraction, since start + duration could overflow.
    if (start < 0 || start > INT64_MAX - duration)
      handler->FailRead("a chunk starting at frame " + std::to_string(start));
    // CheckFilesInUse later compares this end with the file's length: start 100 and duration 50
    // need 150 frames.
    manager->NoteExtentRead(index, start + duration);
  }
  Release();
  fDoc = doc;
  fFileIndex = static_cast<MEAudioChunkFileIndex>(index);
  fStart = start;
  fDuration = duration;
  Retain();
}

std::ostream& operator<<(std::ostream& out, const MEAudioChunk& chunk) {
  return out << "(idx =" << chunk.GetFileIndex() << " st=" << static_cast<int32_t>(chunk.GetStart())
             << " dur=" << static_cast<int32_t>(chunk.GetDuration()) << ")";
}
