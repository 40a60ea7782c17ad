/*
 * Decides whether a media file can be imported, by its extension or by trying its contents, and
 * turns its enabled sound and picture tracks into audio and video clips of a document. The import
 * loads the movie, counts the usable tracks, makes the sound clips and then the video clips, and
 * finally gives them all one position. Failures past the argument check are thrown, and three
 * scope guards undo the work in reverse order of declaration: clips leave the tree, clips are
 * deleted, then new file references are dropped. The guards are stood down only once everything
 * has succeeded.
 */
#include "Source/Vost/TVostQTFileHandler.h"

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <memory>
#include <set>

#include "Platform/Movie/QTMedia.h"
#include "Platform/Movie/QTMediaFile.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTTrack.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/Archive/ZzRABI_DeleteWSObjectsInArchPtrArray.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostDocVideoDocument.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostMasterMovieParts.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEQTSCAudioReader.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzString.h"

namespace {

// Codes are exactly four characters, padded with spaces, and are compared whole: an entry written
// "DV" would never match.
constexpr std::array<const char*, 9> kListedCodes = {"DV  ", "AIFF", "MOV ", "WAV ", "MP3 ",
                                                     "MP4 ", "JPG ", "PICT", "PNG "};
constexpr std::array<const char*, 2> kRefusedCodes = {"MPEG", "MPG "};

// The order in which tracks become objects: sound first, then pictures.
constexpr std::array<QTFourCC, 2> kImportOrder = {kQTSoundMediaType, kQTVideoMediaType};

template <std::size_t N>
bool IsAmong(const std::array<const char*, N>& codes, const std::string& code) {
  // The comparison with a std::string goes by content, not by pointer.
  for (const char* listed : codes)
    if (code == listed) return true;
  return false;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

// A track without media yields a default code, so callers can compare types without a null test.
QTFourCC MediaTypeOf(const QTTrack& track) {
  return track.GetMedia() != nullptr ? track.GetMedia()->GetType() : QTFourCC{};
}

bool IsClippableType(QTFourCC type) { return type == kQTSoundMediaType || type == kQTVideoMediaType; }

// Counts the enabled tracks the predicate takes; 0 when an enabled track is a modifier.
template <class Predicate>
long CountEnabledTracks(const QTMovie& movie, Predicate takes) {
  long count = 0;
  // Movie tracks are numbered from 1, so the last one is GetTrackCount() itself.
  for (std::size_t i = 1; i <= movie.GetTrackCount(); ++i) {
    const QTTrack* track = movie.GetIndTrack(i);
    if (track == nullptr || !track->IsEnabled()) continue;
    // One such track voids the whole count: three sound tracks followed by an enabled modifier
    // give 0, not 3. A disabled modifier was already skipped above and does no harm.
    if (!track->GetReferences(kQTSourceReference).empty()) return 0;
    if (takes(MediaTypeOf(*track))) ++count;
  }
  return count;
}

[[noreturn]] void ThrowVostError(int32_t code, int32_t subCode = 0) {
  ThrowOnVostErrFunction(VostErr{code, subCode}, __FILE__, __LINE__);
  // Reached only if the call above returns; it keeps the noreturn promise. Exceptions here are
  // thrown as pointers, and whoever catches one deletes it.
  throw new ZzException(__FILE__, __LINE__);
}

// A sub-task of the progress reporter, left on the way out unless an exception passes.
class SubTask {
public:
  // With enter false the reporter is forgotten, so entering and leaving both do nothing and the
  // caller needs no condition of its own.
  SubTask(MIProgressBarDlgManager* progress, bool enter) : fProgress(enter ? progress : nullptr) {
    if (fProgress != nullptr) fProgress->EnterSubTask();
  }
  SubTask(const SubTask&) = delete;
  SubTask& operator=(const SubTask&) = delete;
  void Leave() {
    if (fProgress != nullptr) fProgress->LeaveSubTask();
    // Cleared so that a second Leave does not leave an outer sub-task.
    fProgress = nullptr;
  }

private:
  MIProgressBarDlgManager* fProgress;
};

// The media file references a failed import added to the document, taken out of the
// working movie and the document again, with the files copied into the project for them.
// Declared before the object guard, so that the clips using them are gone first.
class NewFileRefsRollback {
public:
  // Remembers by address the references present before the import; whatever is found beyond them
  // later was added by it.
  explicit NewFileRefsRollback(TVostDoc* doc) : fDoc(doc) {
    for (long i = 0; i < doc->GetDataFileRefCount(); ++i) fBefore.insert(doc->GetDataFileRef(i));
  }
  NewFileRefsRollback(const NewFileRefsRollback&) = delete;
  NewFileRefsRollback& operator=(const NewFileRefsRollback&) = delete;
  ~NewFileRefsRollback() {
    if (fDone) return;
    // Collected first and forgotten afterwards, because Forget takes entries out of the very list
    // being indexed.
    std::vector<VostDataFileRef*> added;
    for (long i = 0; i < fDoc->GetDataFileRefCount(); ++i)
      if (fBefore.count(fDoc->GetDataFileRef(i)) == 0) added.push_back(fDoc->GetDataFileRef(i));
    for (VostDataFileRef* ref : added) Forget(ref);
  }
  void Done() { fDone = true; }

private:
  // Works from the outside in: the working movie lets go of the file, then the document drops the
  // reference, and only then is the copied file removed from disk.
  void Forget(VostDataFileRef* ref) {
    if (TVostMasterMovie* movie = fDoc->GetMasterMovie(); movie != nullptr && movie->GetOriginalTrack() != nullptr) {
      try {
        movie->GetOriginalTrack()->RemoveFileFromOriginalTrack(ref);
      } catch (ZzException* e) {
        // This runs in a destructor, often while another exception is unwinding, and a second one
        // escaping would end the program.
        delete e;
      }
    }
    // Both facts are read now because the reference must not be used once the document has deleted
    // it.
    const bool external = ref->IsReferenceToExternalFile();
    const std::string path = ref->GetFilePath();
    fDoc->GetVideoDocument()->DeleteNewVideoDataFileRef(ref);
    std::error_code ignored;
    // A file referenced in place stays on disk; only the project's copy is removed. The error_code
    // form keeps a failed removal from throwing.
    if (!external) std::filesystem::remove(path, ignored);
  }

  TVostDoc* fDoc;
  std::set<const VostDataFileRef*> fBefore;
  bool fDone = false;
};

}  // namespace

long TVostQTFileHandler::GetSupportedExtensionsCount() const { return static_cast<long>(kListedCodes.size()); }

const char* TVostQTFileHandler::GetSupportedExtension(long index) const { return ListEntryAt(kListedCodes, index); }

long TVostQTFileHandler::GetUnsupportedExtensionsCount() const { return static_cast<long>(kRefusedCodes.size()); }

const char* TVostQTFileHandler::GetUnsupportedExtension(long index) const { return ListEntryAt(kRefusedCodes, index); }

std::string TVostQTFileHandler::PaddedExtension(const std::string& path) {
  std::string extension = UpperCaseExtension(path);
  // Only short extensions are filled up: "DV" becomes "DV" and two spaces, while "MPEG" stays as
  // it is and a longer one is not cut.
  if (extension.size() < 4) extension.resize(4, ' ');
  return extension;
}

bool TVostQTFileHandler::IsThisFileRejectedByItsExtension(const ZzString* path) const {
  // A null path is not rejected here; the callers test for null themselves.
  return path != nullptr && IsAmong(kRefusedCodes, PaddedExtension(path->getStdString()));
}

bool TVostQTFileHandler::CanHandleFileByLookingAtExtension(const ZzString* path) const {
  // The refused codes are tested first, so they win even where the media library could open the
  // extension.
  if (path == nullptr || IsThisFileRejectedByItsExtension(path)) return false;
  const std::string file = path->getStdString();
  if (!Exists(file)) return false;
  const std::string extension = UpperCaseExtension(file);
  // The library is asked with the bare extension, while the list below needs the padded one.
  if (!extension.empty() && QTMediaFile::CanOpenExtension(extension)) return true;
  return IsAmong(kListedCodes, PaddedExtension(file));
}

// Goes by the contents alone: the refused extensions are not consulted, so a file turned down by
// its name may still be accepted here.
bool TVostQTFileHandler::CanHandleFileByLookingAtType(const ZzString* path) const {
  if (path == nullptr) return false;
  const std::string file = path->getStdString();
  return Exists(file) && QTMediaFile::CanOpenFile(file);
}

long TVostQTFileHandler::CountClippableTracks(const QTMovie& movie) {
  return CountEnabledTracks(movie, IsClippableType);
}

long TVostQTFileHandler::CountClippableVideoTracks(const QTMovie& movie) {
  return CountEnabledTracks(movie, [](QTFourCC type) { return type == kQTVideoMediaType; });
}

namespace {

// Takes an object out of the tree it was placed in, so that neither its parent nor the
// working movie keeps it once it is deleted.
void LeaveTree(TVostWSObj* object) {
  // An object without a parent was never placed, or has already left, and is passed over.
  if (object != nullptr && object->GetParent() != nullptr)
    object->SetOuttaHierarchy();
}

// Unless the import is done, the objects made so far leave the tree as the import unwinds.
class LeaveTreeUnlessDone {
public:
  explicit LeaveTreeUnlessDone(ZzArchPtrArray* objects) : fObjects(objects) {}
  LeaveTreeUnlessDone(const LeaveTreeUnlessDone&) = delete;
  LeaveTreeUnlessDone& operator=(const LeaveTreeUnlessDone&) = delete;
  ~LeaveTreeUnlessDone() {
    if (fDone)
      return;
    // Goes backwards, so the object placed last leaves first.
    for (long i = fObjects->count - 1; i >= 0; --i)
      LeaveTree(static_cast<TVostWSObj*>((*fObjects)[i]));
  }
  void Done() { fDone = true; }

private:
  ZzArchPtrArray* fObjects;
  bool fDone = false;
};

}  // namespace

// Missing arguments are answered with an error code, later failures with an exception. The array
// should arrive empty, since the final loop repositions everything in it and an unwinding import
// takes everything in it out of the tree.
VostErr TVostQTFileHandler::CreateWSObjsFromFile(TVostDoc* doc, ZzArchPtrArray* objects, const ZzString* path,
                                                 VostDataFileRef* fileRef, const TVostWSObjPos& pos,
                                                 MIProgressBarDlgManager* progress) const {
  if (doc == nullptr || objects == nullptr || (path == nullptr && fileRef == nullptr))
    return VostErr{kVostErrMediaHandlerCannotImport, 0};
  // A copy, because the start time may be rounded below while the caller's position stays
  // untouched.
  TVostWSObjPos place = pos;
  NewFileRefsRollback newFileRefs(doc);
  ZzRABI_DeleteWSObjectsInArchPtrArray<> guard(objects);
  // A video clip takes its place in the tree (and the working movie) as it is made: if the
  // import stops after that, the clips leave the tree before the guard deletes them.
  LeaveTreeUnlessDone placed(objects);
  // When both are given, the file reference wins over the path.
  const std::string file = fileRef != nullptr ? fileRef->GetFilePath() : path->getStdString();
  const std::string name = LastPathComponent(file);
  if (!Exists(file)) ThrowVostError(kVostCannotCreateFSSpecFromPath);

  std::unique_ptr<QTMovie> movie;
  const QTStatus status = QTMediaFile::LoadMovie(file, movie);
  if (status != kQTNoErr || movie == nullptr) ThrowVostError(kVostQuickTimeError, status);

  const bool referencing = IsReferencingExternalFiles();
  const long clippable = CountClippableTracks(*movie);
  const long pictures = CountClippableVideoTracks(*movie);
  if (progress != nullptr) {
    // Must match the sub-tasks entered below: sound always enters one, pictures only when files
    // are not merely referenced. Two sound tracks and one picture track announce 2 when
    // referencing, otherwise 3.
    const long announced = referencing ? clippable - pictures : clippable;
    if (!referencing || announced >= 1) progress->SetNbSubTasks(announced);
  }
  // Also the outcome for a movie with an enabled modifier track, whose count is 0.
  if (clippable == 0) ThrowVostError(kVostErrNoSuitableMediaHandlerFound);
  // Done before a clip is made, since video clips take their place on construction. A file with
  // sound only keeps its exact start time.
  if (pictures > 0) doc->RoundVostTimeToNearestVideoFrame(place.fStartTime);

  const ZzString objectName(name.c_str());
  const ZzString moviePath(file.c_str());
  for (const QTFourCC type : kImportOrder) {
    for (std::size_t i = 1; i <= movie->GetTrackCount(); ++i) {
      const QTTrack* track = movie->GetIndTrack(i);
      if (track == nullptr || !track->IsEnabled() || MediaTypeOf(*track) != type) continue;
      // The track's number in the movie, counted from 1 over all tracks, not its rank among the
      // sound tracks.
      const int index = static_cast<int>(i);
      if (type == kQTSoundMediaType) {
        SubTask task(progress, true);
        objects->AddItem(ME_NewAudioClipFromQTAudioTrack(objectName, moviePath, index, doc, progress));
        task.Leave();
        continue;
      }
      SubTask task(progress, !referencing);
      VostErr error{kVostOK, 0};
      // An existing reference is reused; otherwise the clip is made from the path and is given the
      // progress reporter.
      auto clip = fileRef != nullptr
                      ? std::make_unique<TVideoClip>(fileRef, doc->GetVideoDocument(), &error, place, true)
                      : std::make_unique<TVideoClip>(name.c_str(), file, doc->GetVideoDocument(), progress, &error,
                                                     place);
      // A clip can report no error and still have no media, which counts as a failure too.
      if (error.IsOK() && !clip->HasMedia()) error = VostErr{kVostErrTVideoClipCannotOpenVideoFile, 0};
      if (!error.IsOK()) {
        // This clip is not in the array yet, so the guards do not know it: it leaves the tree
        // here, and the unique_ptr deletes it as the exception passes.
        LeaveTree(clip.get());
        ThrowVostError(error.code, error.subCode);
      }
      objects->AddItem(clip.release());
      task.Leave();
    }
  }
  // The sound clips were made without a position. Giving every object the same place makes the
  // sound and pictures of one file start together.
  for (long i = 0; i < objects->count; ++i) static_cast<TVostWSObj*>((*objects)[i])->SetPos(place);
  // Stood down only now that nothing more can fail; from here on the objects are the caller's.
  placed.Done();
  guard.SetActive(false);
  newFileRefs.Done();
  return VostErr{kVostOK, 0};
}
