#pragma once
// The document's working movie, in the form the document model needs of it so far: the
// bracket around every change of what a video object shows (RemoveSubMovie before the
// change, AddSubMovie after it) and the hooks through which the document tells it about
// media files. The movie's tracks, file and layout are built on this class; its record
// holds nothing yet.

#include "Source/Vost/Archive/VostArchivable.h"

class MIProgressBarDlgManager;
class TVideoObject;
class VostArchiveHandler;
class VostDataFileRef;

class TVostMasterMovie : public VostArchivable {
public:
  TVostMasterMovie() = default;
  explicit TVostMasterMovie(VostArchiveHandler* handler) : VostArchivable(handler) {}
  ~TVostMasterMovie() override = default;

  virtual void AddSubMovie(TVideoObject* object);
  virtual void RemoveSubMovie(TVideoObject* object);

  // The reference is going away: the movie stops using its file.
  virtual void RemoveReferenceTo(VostDataFileRef*) {}
  virtual void RemoveFileFromOriginalTrack(VostDataFileRef*) {}
  // Writes the movie's file anew.
  virtual void UpdateFile() {}
  // Copies the reference's file into the project and makes the reference owned; false
  // when the file could not be copied. This movie has no file to copy into.
  virtual bool UpdateForSelfContainedProject(VostDataFileRef*, MIProgressBarDlgManager*) { return false; }
};
