#pragma once
// What the video side of the document model needs of a media-file reference: a chunk of a
// video clip holds one use of the file it plays, rounds its times on that file's
// document's video frame grid, reaches the document's working movie for pictures and
// writes the reference as a record of its own. The document's video file references
// provide this; tests use a small stand-in.

#include <cstdint>
#include <string>

class TVostDoc;
class VostArchivable;

class VostChunkFile {
public:
  virtual void AddRef() = 0;
  virtual void Release() = 0;
  virtual TVostDoc* GetDoc() const = 0;
  // The number the document gave the file, counting from 0.
  virtual uint32_t GetFileIndex() const = 0;
  // Where the movie file lies.
  virtual std::string GetFilePath() const = 0;
  // The record the reference is archived as.
  virtual const VostArchivable* GetArchivable() const = 0;

  // The file reference behind a record read from an archive, or null when the record is
  // something else.
  static VostChunkFile* FromArchivable(VostArchivable* object);

protected:
  ~VostChunkFile() = default;
};
