/*
 * Ties the life of a take's movie file to use counts on its data-file reference. Each non-null
 * reference in a take stands for one count, taken in setMovieFileRef or moved along with the
 * pointer. Getting rid of a reference is a separate step: MIDVForgetTakeFileRef acts only once the
 * count is zero, then takes it out of the movie and the document before deleting it.
 */
#include "Source/MI/Model/MIDVTake.h"

#include <unistd.h>

#include <utility>

#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/VostDataFileRef.h"
#include "Zz/ZzException.h"

MIDVTake::MIDVTake(VostDataFileRef* movieFileRef) { setMovieFileRef(movieFileRef); }

MIDVTake::MIDVTake(const MIDVTake& other)
    : fSelected(other.fSelected), frames(other.frames), rateNum(other.rateNum), rateDen(other.rateDen),
      failure(other.failure), number(other.number)
{
  setMovieFileRef(other.fMovieFileRef);
}

// The count travels with the pointer; `other` is left null, so its destructor releases nothing.
MIDVTake::MIDVTake(MIDVTake&& other) noexcept
    : fSelected(other.fSelected), frames(other.frames), rateNum(other.rateNum), rateDen(other.rateDen),
      failure(other.failure), number(other.number), fMovieFileRef(std::exchange(other.fMovieFileRef, nullptr))
{
}

MIDVTake& MIDVTake::operator=(const MIDVTake& other)
{
  if (this != &other) {
    // The copy takes its count before the move below releases the old reference.
    MIDVTake copy(other);
    *this = std::move(copy);
  }
  return *this;
}

MIDVTake& MIDVTake::operator=(MIDVTake&& other) noexcept
{
  // Without this test a self-move would release the count the take still relies on.
  if (this != &other) {
    if (fMovieFileRef != nullptr)
      fMovieFileRef->Release();
    fMovieFileRef = std::exchange(other.fMovieFileRef, nullptr);
    fSelected = other.fSelected;
    frames = other.frames;
    rateNum = other.rateNum;
    rateDen = other.rateDen;
    failure = other.failure;
    number = other.number;
  }
  return *this;
}

MIDVTake::~MIDVTake()
{
  if (fMovieFileRef != nullptr)
    fMovieFileRef->Release();
}

void MIDVTake::setMovieFileRef(VostDataFileRef* ref)
{
  // Added before the old one is released, so storing the same reference again never drops its
  // count to zero in between.
  if (ref != nullptr)
    ref->AddRef();
  if (fMovieFileRef != nullptr)
    fMovieFileRef->Release();
  fMovieFileRef = ref;
}

std::string MIDVTake::path() const
{
  return fMovieFileRef != nullptr ? fMovieFileRef->GetFilePath() : std::string();
}

VostDataFileRef* MIDVNewTakeFileRef(TVostDoc* doc)
{
  if (doc == nullptr)
    return nullptr;
  VostDataFileRef* ref = doc->GetNewVideoDataFileRef(nullptr, nullptr);
  if (ref != nullptr) {
    // This count is the caller's own. A take built from the reference adds another, so the caller
    // must still release this one.
    ref->AddRef();
    VostNoteDocumentFileOrigin(doc, ref->GetFilePath(), VostFileOrigin::kCapture);
  }
  return ref;
}

void MIDVForgetTakeFileRef(VostDataFileRef* ref, bool removeFile)
{
  if (ref == nullptr || ref->GetRefCount() != 0)
    return;
  TVostDoc* doc = ref->GetDoc();
  // Copied now because the path is needed after the reference is deleted.
  const std::string path = ref->GetFilePath();
  // A file that another reference points at stays, and so do the working movie's uses of it.
  const bool shared = doc != nullptr && doc->IsFileReferenced(path, ref);
  // Decided while the reference is still alive and in the document; the file itself is removed
  // last.
  const bool removable =
      removeFile && doc != nullptr && !shared && !ref->IsReferenceToExternalFile() && ref->IsOwned() && doc->IsOwnFile(path);
  if (doc != nullptr) {
    if (TVostMasterMovie* movie = doc->GetMasterMovie()) {
      try {
        movie->RemoveFileFromOriginalTrack(ref);
        if (!shared)
          movie->RemoveReferenceTo(ref);
      } catch (ZzException* exception) {
        // The exception arrives as a pointer and is owned here. A failure in the movie does not
        // keep the reference in the document.
        delete exception;
      }
    }
    doc->RemoveVideoDataFileRef(ref);
  }
  delete ref;
  if (removable)
    doc->RemoveOwnFile(path);
}

bool MIDVDeleteUnusedTakeFile(TVostDoc* doc, uint32_t index)
{
  if (doc == nullptr)
    return false;
  for (long i = 0; i < doc->GetDataFileRefCount(); ++i) {
    VostDataFileRef* ref = doc->GetDataFileRef(i);
    if (ref == nullptr || !ref->IsVideoRef() || ref->GetFileIndex() != index)
      continue;
    if (ref->GetRefCount() != 0 || ref->IsReferenceToExternalFile())
      return false;
    // This shortens the list being walked, so the loop must end right after it.
    MIDVForgetTakeFileRef(ref, true);
    return true;
  }
  return false;
}
