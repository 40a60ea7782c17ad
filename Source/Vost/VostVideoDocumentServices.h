#pragma once
// What the video side of the document model needs of a media-file reference: a chunk of a
// video clip holds one use of the file it plays, rounds its times on that file's
// document's video frame grid, reaches the document's working movie for pictures and
// writes the reference as a record of its own. The document's video file references
// provide this; tests use a small stand-in.

#include <cstdint>
#include <memory>
#include <string>

class PlatformReplacementFile;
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

class TVideoObject;
class TVostWSObj;
class QTTrack;

// What the working movie and the video clips need of their document beyond what the
// document root offers: its top-level container, project folder, media-file references
// and the application's choice between copying media into the project and referring to
// it where it lies.
class VostVideoDocument {
public:
  virtual ~VostVideoDocument() = default;
  virtual TVostDoc* GetDoc() const = 0;
  virtual TVostWSObj* GetTLC() const = 0;
  virtual std::string GetProjectFolderPath() const = 0;
  // The reference of a source file: the document's existing one (*isNew false) or a new
  // one with the next movie file index (*isNew true); an empty source path (a rendered
  // file) always gives a new one. Null when none can be made.
  virtual VostChunkFile* GetNewVideoDataFileRef(const std::string& sourcePath, bool* isNew) = 0;
  // Takes a reference made for a clip that could not be made out of the document again
  // and deletes it.
  virtual void DeleteNewVideoDataFileRef(VostChunkFile* ref) = 0;
  // Marks a new reference as one to a file used where it lies.
  virtual void SetReferenceToExternalFile(VostChunkFile* ref) = 0;
  virtual bool IsReferencingExternalFiles() const = 0;
  // How long a still picture lasts on the timeline, in seconds.
  virtual double GetStillClipDuration() const = 0;
  // The file that makes or replaces the movie file `path` of the project folder (a path its
  // references give: a clip's copy, a render, the background, the working movie): written
  // beside it under a hidden name tagged `tag`, renamed into place by its Commit, and always
  // in the folder the document holds, whatever it is called by then. Never null; closed, its
  // Error set, for a path that is no file of that folder.
  virtual std::unique_ptr<PlatformReplacementFile> CreateMovieFile(const std::string& path,
                                                                   const std::string& tag) const = 0;
};

// Transitions and effects are made and described by the video effects; the working movie
// asks for them through this.
class VostVideoEffects {
public:
  virtual ~VostVideoEffects() = default;
  // The transition of `parent` that joins the two layers (first: the higher one), made
  // when missing; null when the pair cannot be joined.
  virtual TVideoObject* GetTransitionFor(TVideoObject* parent, TVideoObject* first,
                                         TVideoObject* second) = 0;
  // Puts the effect of an effect or transition over [start, start + duration) of the
  // track (movie time units), for the absolute span [from, to] of the object.
  virtual void CopyEffectIntoTrack(TVideoObject* effect, QTTrack& track, int64_t start,
                                   int64_t duration, int64_t from, int64_t to) = 0;
};
