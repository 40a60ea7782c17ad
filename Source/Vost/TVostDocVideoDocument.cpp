/*
 * Forwards calls to the document root, its current working movie or the application's services,
 * and keeps no state beyond the document pointer. Frame size and frame length come from the
 * working movie and are 0 while there is none, whereas time conversion then falls back to the
 * document. File references arrive as the general chunk-file type and are narrowed before use.
 */
#include "Source/Vost/TVostDocVideoDocument.h"

#include "Platform/NewFile.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/_ME/MEApplicationServices.h"

namespace {

constexpr double kDefaultStillClipSeconds = 5.0;

// Gives null both for a null pointer and for a reference of another class; the callers then do
// nothing.
VostDataFileRef* AsDataFileRef(VostChunkFile* ref) { return dynamic_cast<VostDataFileRef*>(ref); }

}  // namespace

TVostWSObj* TVostDocVideoDocument::GetTLC() const { return fDoc->GetTLC(); }

std::string TVostDocVideoDocument::GetProjectFolderPath() const { return fDoc->GetProjectFolderPath(); }

VostChunkFile* TVostDocVideoDocument::GetNewVideoDataFileRef(const std::string& sourcePath, bool* isNew) {
  bool made = true;
  // An empty path goes to the document as null. The new-or-not answer is caught in a local because
  // callers may pass null for isNew.
  VostDataFileRef* ref = fDoc->GetNewVideoDataFileRef(sourcePath.empty() ? nullptr : sourcePath.c_str(), &made);
  if (isNew != nullptr) *isNew = made;
  return ref;
}

void TVostDocVideoDocument::DeleteNewVideoDataFileRef(VostChunkFile* ref) {
  VostDataFileRef* dataRef = AsDataFileRef(ref);
  if (dataRef == nullptr) return;
  // Removal comes before the delete because the document is handed the live object to take out.
  fDoc->RemoveVideoDataFileRef(dataRef);
  delete dataRef;
}

void TVostDocVideoDocument::SetReferenceToExternalFile(VostChunkFile* ref) {
  if (VostDataFileRef* dataRef = AsDataFileRef(ref)) dataRef->SetReferenceToExternalFile();
}

bool TVostDocVideoDocument::IsReferencingExternalFiles() const {
  const MEApplicationServices* services = TVostMediaEngine::ApplicationServices();
  return services != nullptr && services->IsReferencingExternalFiles();
}

double TVostDocVideoDocument::GetStillClipDuration() const {
  const MEApplicationServices* services = TVostMediaEngine::ApplicationServices();
  return services == nullptr ? kDefaultStillClipSeconds : services->GetStillClipDuration();
}

std::unique_ptr<PlatformReplacementFile> TVostDocVideoDocument::CreateMovieFile(const std::string& path,
                                                                                const std::string& tag) const {
  return fDoc->CreateOwnReplacement(path, tag);
}

QTTimeValue TVostDocVideoDocument::TimeValueFromVostTime(VostTime time) const {
  const TVostMasterMovie* movie = fDoc->GetMasterMovie();
  return movie != nullptr ? movie->TimeValueFromVostTime(time) : fDoc->TimeValueFromVostTime(time);
}

int32_t TVostDocVideoDocument::GetWorkingMovieWidth() const {
  const TVostMasterMovie* movie = fDoc->GetMasterMovie();
  return movie == nullptr ? 0 : movie->GetWidth();
}

int32_t TVostDocVideoDocument::GetWorkingMovieHeight() const {
  const TVostMasterMovie* movie = fDoc->GetMasterMovie();
  return movie == nullptr ? 0 : movie->GetHeight();
}

QTTimeValue TVostDocVideoDocument::GetWorkingMovieFrameDuration() const {
  const TVostMasterMovie* movie = fDoc->GetMasterMovie();
  // The 0 returned without a movie is no usable frame length, so callers that divide by it must
  // test first.
  return movie == nullptr ? 0 : movie->GetFrameDuration();
}
