// The constructors of TVideoClip that make a clip from a media file.
#include <filesystem>

#include "Platform/Files/FileManager.h"
#include "Platform/NewFile.h"
#include "Platform/Movie/QTMovie.h"
#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/MovieHelper.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostMasterMovieParts.h"
#include "Source/Vost/VostVideoDocumentServices.h"
#include "Zz/ZzException.h"
#include "Zz/ZzFileHelpers.h"

namespace {

// A movie shorter than two and a half video frames is a still picture.
bool IsStill(const QTMovie& movie, const TVostMasterMovie& working) {
  // One frame in seconds, from the working movie's own units: a frame duration of 100 at a time
  // scale of 2500 gives 0.04 s, so the limit below is 0.1 s.
  const double frameTime = static_cast<double>(working.GetFrameDuration()) / working.GetTimeScale();
  return VostGetMovieDurationSec(movie) < 2.5 * frameTime;
}

// The new length goes in as the movie's own time units, cut to a whole number: 5 seconds at a time
// scale of 600 make 3000.
void LengthenStill(QTMovie& movie, double seconds) {
  VostExtendStill(movie, static_cast<QTTimeValue>(seconds * movie.GetTimeScale()));
}

VostErr Error(int32_t code) { return VostErr{code, 0}; }

std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

// Makes the clip from a reference that exists already, so no file is copied. When the movie does
// not load or there is no working movie, the clip stays at length 0 and gets no position.
TVideoClip::TVideoClip(VostChunkFile* ref, VostVideoDocument* document, VostErr* err, TVostWSObjPos& pos,
                       bool extendStills)
    : TVideoObject("", document->GetDoc()) {
  _SetLength(0);
  VostErr local;
  VostErr* error = err ? err : &local;
  std::unique_ptr<QTMovie> movie = VostLoadMovie(ref->GetFilePath(), error);
  // The base constructor took the working movie from the document, so once it is known to be set,
  // GetDoc() can be used below without a check.
  if (!movie || !fMasterMovie)
    return;
  if (extendStills && IsStill(*movie, *fMasterMovie))
    LengthenStill(*movie, document->GetStillClipDuration());
  fMasterMovie->GetOriginalTrack()->AddFileInOriginalTrack(ref, *movie);
  SetNameCopy(FileNameOf(ref->GetFilePath()).c_str());
  BuildLists(ref, VostTimeFromTimeValue(movie->GetDuration(), GetDoc()->GetAudioFrameRate(), movie->GetTimeScale()),
             pos);
  _SetPos(pos);
}

// Makes the clip from a path and brings the file into the document through ImportIntoProject. A
// failure either leaves a clip of length 0 with an error code or throws; in both cases a reference
// made here is deleted again.
TVideoClip::TVideoClip(const char* name, const std::string& path, VostVideoDocument* document,
                       MIProgressBarDlgManager* progress, VostErr* err, TVostWSObjPos& pos)
    : TVideoObject("", document->GetDoc()) {
  _SetLength(0);
  SetNameCopy(name);
  VostErr local;
  VostErr* error = err ? err : &local;
  // This load only tests that the file opens: the movie is dropped at once and ImportIntoProject
  // loads it again. The clip's own code replaces whatever error the load reported.
  if (!fMasterMovie || !VostLoadMovie(path, error)) {
    *error = Error(kVostErrTVideoClipCannotOpenVideoFile);
    return;
  }
  bool isNew = false;
  // isNew decides who cleans up: a reference that was there before may serve other clips, so a
  // failed import must leave it alone.
  VostChunkFile* ref = document->GetNewVideoDataFileRef(path, &isNew);
  // No reference: the folder the document holds is gone, and the copy has nowhere to go.
  if (!ref && VostProjectFolderLost(GetDoc()))
    throw new ZzGenericException(kVostProjectFolderLostMessage, __FILE__, __LINE__);
  if (!ref) {
    *error = Error(kVostErrErrorWritingInFile);
    return;
  }
  bool made = false;
  try {
    made = ImportIntoProject(path, ref, isNew, document, progress, error, pos);
  } catch (...) {
    // The lists go before the reference they were built on. Left to the unwinding, they would be
    // destroyed only after this handler, when the reference is already deleted.
    fTrimmedChunkList.reset();
    fPreTrimChunkList.reset();
    if (isNew)
      document->DeleteNewVideoDataFileRef(ref);
    throw;
  }
  // ImportIntoProject answers false only before it reaches BuildLists, so here there are no lists
  // to drop first.
  if (!made && isNew)
    document->DeleteNewVideoDataFileRef(ref);
  if (made)
    _SetPos(pos);
}

namespace {

// The movie at `path` copied to `projectPath` in the package, its sidecar (resource fork and
// Finder information) with it when it has one.
bool CopyMovieInto(const std::string& path, const std::string& projectPath, VostVideoDocument& document,
                   MIProgressBarDlgManager* progress) {
  if (!ZzCopyFileInto(path.c_str(), *document.CreateMovieFile(projectPath, "copying"), progress))
    return false;
  const std::string sidecar = ZzSidecarToCopy(path.c_str());
  return sidecar.empty() ||
         ZzCopyFileInto(sidecar.c_str(), *document.CreateMovieFile(FSSidecarPathForPath(projectPath), "copying"),
                        nullptr);
}

}  // namespace

// Brings the media in and builds the clip's lists. A real movie is referenced in place or copied,
// a still is converted to a movie and lengthened; a file whose reference is not new is only
// loaded.
bool TVideoClip::ImportIntoProject(const std::string& path, VostChunkFile* ref, bool isNew,
                                   VostVideoDocument* document, MIProgressBarDlgManager* progress, VostErr* err,
                                   TVostWSObjPos& pos) {
  std::unique_ptr<QTMovie> source = VostLoadMovie(path, err);
  if (!source)
    return false;
  const std::string projectPath = ref->GetFilePath();
  if (isNew && !document->IsReferencingExternalFiles())
    VostNoteDocumentFileOrigin(document->GetDoc(), projectPath, VostFileOrigin::kImport);
  std::unique_ptr<QTMovie> movie;
  if (!IsStill(*source, *fMasterMovie)) {
    if (isNew && document->IsReferencingExternalFiles()) {
      document->SetReferenceToExternalFile(ref);
    } else if (isNew && !CopyMovieInto(path, projectPath, *document, progress)) {
      *err = Error(kVostErrErrorWritingInFile);
      return false;
    }
    // The path is asked of the reference again, not taken from projectPath, because the reference
    // may just have been pointed at the external file.
    movie = VostLoadMovie(ref->GetFilePath(), err);
    if (!movie) {
      // Only a copy made by this call is removed; an external file belongs to the user and an
      // older one to earlier clips.
      if (isNew && !document->IsReferencingExternalFiles())
        if (TVostDoc* doc = document->GetDoc()) doc->RemoveOwnFile(projectPath);
      return false;
    }
  } else {
    // A failed conversion throws, and the constructor's handler then deletes the new reference.
    if (isNew)
      ThrowOnOSStatus(
          VostConvertStillToMovie(path, *document->CreateMovieFile(projectPath, "exporting"), *fMasterMovie, progress));
    movie = VostLoadMovie(projectPath, err);
    if (!movie)
      return false;
    // The loaded movie is lengthened on each import, for a reused file as well, before its
    // duration is read for the lists.
    LengthenStill(*movie, document->GetStillClipDuration());
  }
  BuildLists(ref, VostTimeFromTimeValue(movie->GetDuration(), GetDoc()->GetAudioFrameRate(), movie->GetTimeScale()),
             pos);
  fMasterMovie->GetOriginalTrack()->AddFileInOriginalTrack(ref, *movie);
  if (GetDoc()->GetVideoSoloObject())
    SetMutedForSolo(true);
  return true;
}
