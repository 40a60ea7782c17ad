/*
 * Saves and restores a video object's snapshot as one run of fields, which the reader and the
 * writer must keep in the same order after the base class's part.
 */
#include "Source/Vost/TVideoObjectMemento.h"

#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/TVideoObject.h"
#include "Source/Vost/TVostMasterMovie.h"

TVideoObjectMemento::TVideoObjectMemento(VostArchiveHandler* handler) : TVostWSObjMemento(handler) {
  fMasterMovie = TVideoObject::ReadMasterMovie(handler);
  fIsMutedForSolo = handler->ReadBool();
  // Older archives hold no trims, so both stay at 0; reading on would consume bytes that belong to
  // whatever follows.
  if (handler->GetFileVer() < kVostTrimsArchiveVersion)
    return;
  fStartTrim = handler->ReadVostTime();
  fEndTrim = handler->ReadVostTime();
}

bool TVideoObjectMemento::WriteToArchive(VostArchiveHandler* handler) const {
  return TVostWSObjMemento::WriteToArchive(handler) && handler->WriteCPPObject(fMasterMovie) &&
         handler->WriteBool(fIsMutedForSolo) && handler->WriteVostTime(fStartTrim) &&
         handler->WriteVostTime(fEndTrim);
}

void TVideoObjectMemento::ForgetArchivedObjects() {
  fMasterMovie = nullptr;
  TVostWSObjMemento::ForgetArchivedObjects();
}
