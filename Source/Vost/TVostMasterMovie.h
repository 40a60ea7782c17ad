#pragma once
// The document's working movie, in the form the video objects need of it so far: the
// bracket around every change of what an object shows. A video object is taken out with
// RemoveSubMovie before the change and put back with AddSubMovie after it. The movie's
// tracks, file and layout are built on this class.

#include "Source/Vost/Archive/VostArchivable.h"
#include "Source/Vost/VostTime.h"

class TVideoObject;
class VostChunkFile;

class TVostMasterMovie : public VostArchivable {
public:
  TVostMasterMovie() = default;
  ~TVostMasterMovie() override = default;

  virtual void AddSubMovie(TVideoObject* object);
  virtual void RemoveSubMovie(TVideoObject* object);
  // The picture of a media file at a source time, owned by the movie; null when it has none.
  virtual const void* GetOriginalPict(VostChunkFile*, VostTime) { return nullptr; }
};
