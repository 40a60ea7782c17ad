#pragma once
// The last and broadest media file handler: every file the movie layer opens as a movie
// (movies, DV streams, sound files, still pictures), except MPEG files, becomes one
// workspace object per importable track. Each sound track is decoded into a new internal
// audio file of the document and gives an audio clip; each picture track gives a video
// clip. Text tracks are left out. All objects of one file get the same place, rounded to a
// video frame when the file has pictures; the caller stacks them.
//
// The import answers kVostOK or throws; a throw leaves the output array empty and the
// document without any file or reference made for it.

#include <string>

#include "Source/Vost/VVostMediaFileHandler.h"

class QTMovie;

class TVostQTFileHandler : public VVostMediaFileHandler {
public:
  // The listed codes: four upper-case characters, padded with spaces.
  long GetSupportedExtensionsCount() const override;
  const char* GetSupportedExtension(long index) const override;
  long GetSupportedTypesCount() const override { return 0; }
  const char* GetSupportedType(long) const override { return nullptr; }
  long GetUnsupportedExtensionsCount() const;
  const char* GetUnsupportedExtension(long index) const;

  bool IsThisFileRejectedByItsExtension(const ZzString* path) const;
  // False for refused extensions and files that do not exist; otherwise true when the
  // movie layer opens files of this extension or the extension is listed.
  bool CanHandleFileByLookingAtExtension(const ZzString* path) const override;
  // True when the movie layer opens the file and finds pictures or sound in it.
  bool CanHandleFileByLookingAtType(const ZzString* path) const override;

  VostErr CreateWSObjsFromFile(TVostDoc* doc, ZzArchPtrArray* objects, const ZzString* path,
                               VostDataFileRef* fileRef, const TVostWSObjPos& pos,
                               MIProgressBarDlgManager* progress) const override;

  // The extension of the last path component upper-cased (a to z only) and padded with
  // spaces to at least four characters; "    " for a name without ".".
  static std::string PaddedExtension(const std::string& path);

  // Enabled sound and picture tracks; 0 when an enabled track takes its input from another
  // track (a modifier track).
  static long CountClippableTracks(const QTMovie& movie);
  static long CountClippableVideoTracks(const QTMovie& movie);
};
