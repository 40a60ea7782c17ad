#pragma once
// The first media file handler: while the application references imported media in place,
// a sound file the engine can play as it is becomes one audio clip over the whole file,
// reached through a link file in the project folder and an external entry of the
// document's chunk file table. Nothing is copied or converted; every other sound file is
// left to the handlers after this one.

#include "Source/Vost/VVostMediaFileHandler.h"

class MEApplicationServices;

class TVostAudioFileHandler : public VVostMediaFileHandler {
public:
  // Only the open panels read these; the handler's own test opens the file instead.
  long GetSupportedExtensionsCount() const override;
  const char* GetSupportedExtension(long index) const override;
  long GetSupportedTypesCount() const override { return 0; }
  const char* GetSupportedType(long) const override { return nullptr; }

  // True while external files are referenced and the file can be played in place.
  bool CanHandleFileByLookingAtExtension(const ZzString* path) const override;
  bool CanHandleFileByLookingAtType(const ZzString*) const override { return false; }

  // Appends one audio clip at the place given, named after the file. A file whose rate is
  // not the document's is not for this handler (kVostErrNoSuitableMediaHandlerFound): played
  // in place it would sound at the wrong pitch. A failure leaves no link file, table entry
  // or object behind.
  VostErr CreateWSObjsFromFile(TVostDoc* doc, ZzArchPtrArray* objects, const ZzString* path,
                               VostDataFileRef* fileRef, const TVostWSObjPos& pos,
                               MIProgressBarDlgManager* progress) const override;
};
