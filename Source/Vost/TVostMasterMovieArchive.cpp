// The archive form of the working movie and of its pieces.

#include "Platform/Movie/QTMedia.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTMovieRenderer.h"
#include "Platform/Movie/QTTrack.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostMasterMovieParts.h"

// ---- the working movie ----

TVostMasterMovie::TVostMasterMovie(VostArchiveHandler* handler) : VostArchivable(handler) {
  fDoc = dynamic_cast<TVostDoc*>(handler->ReadCPPObject());
  if (!fDoc)
    handler->FailRead("a working movie without its document");
  fWorkingCodecType = static_cast<WorkingCodecType>(handler->ReadSInt32());
  fPreviewCodecType = static_cast<WorkingCodecType>(handler->ReadSInt32());
  const long splits = handler->ReadSInt32();
  handler->CheckCountFitsRemaining(splits, 12);
  for (long i = 0; i < splits; ++i)
    handler->ReadVostTime();
  fReadFolder = handler->GetFolderPath();
  fEnd = static_cast<VostTime>(fDoc->GetAudioFrameRate()) * 36000;
}

bool TVostMasterMovie::WriteToArchive(VostArchiveHandler* handler) const {
  handler->WriteCPPObject(fDoc);
  handler->WriteSInt32(fWorkingCodecType);
  handler->WriteSInt32(fPreviewCodecType);
  handler->WriteSInt32(static_cast<long>(fSplits.size()));
  for (VostTime split : fSplits)
    handler->WriteVostTime(split);
  if (handler->HasWriteFailed())
    return false;
  // A document without a project folder has no movie file to keep.
  return !fMovie || GetFilePath().empty() || UpdateFile();
}

void TVostMasterMovie::ForgetArchivedObjects() { fDoc = nullptr; }

// ---- tracks ----

TVostMasterMovieTrack::TVostMasterMovieTrack(VostArchiveHandler* handler) : VostArchivable(handler) {
  const long id = handler->ReadSInt32();
  if (id <= 0)
    handler->FailRead("a working-movie track with track id " + std::to_string(id));
  fTrackID = static_cast<uint32_t>(id);
  VostArchivable* movie = handler->ReadCPPObject();
  fMovie = dynamic_cast<TVostMasterMovie*>(movie);
  if (!fMovie)
    handler->FailRead("a working-movie track outside a working movie");
  for (TVostMasterMovieTrack** source : {&fSourceA, &fSourceB}) {
    VostArchivable* object = handler->ReadCPPObject();
    *source = dynamic_cast<TVostMasterMovieTrack*>(object);
    if (object && !*source)
      handler->FailRead("a working-movie track's source is not a track");
  }
  const unsigned long kind = handler->ReadUInt32();
  if (kind > static_cast<unsigned long>(VostMasterTrackKind::kText))
    handler->FailRead("a working-movie track of kind " + std::to_string(kind));
  fKind = static_cast<VostMasterTrackKind>(kind);
}

bool TVostMasterMovieTrack::WriteToArchive(VostArchiveHandler* handler) const {
  return handler->WriteSInt32(static_cast<long>(fTrackID)) && handler->WriteCPPObject(fMovie) &&
         handler->WriteCPPObject(fSourceA) && handler->WriteCPPObject(fSourceB) &&
         handler->WriteUInt32(static_cast<unsigned long>(fKind));
}

void TVostMasterMovieTrack::ForgetArchivedObjects() {
  fMovie = nullptr;
  fSourceA = nullptr;
  fSourceB = nullptr;
}

TVostMasterMovieTextTrack::TVostMasterMovieTextTrack(VostArchiveHandler* handler)
    : TVostMasterMovieTrack(handler) {
  if (fKind != VostMasterTrackKind::kText)
    handler->FailRead("a text track that is not of the text kind");
}
