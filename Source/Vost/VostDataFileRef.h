#pragma once
// One media file the document uses: a movie file the program makes in the project folder,
// named by a base name and a file index so that names never clash, or a file elsewhere
// that the project refers to in place. The document lists every reference; video clips
// and the working movie count their holders. A reference at count 0 is deleted only by
// the document's clean-up, which then replaces an owned file by a placeholder holding its
// own path, so that its name stays taken.
//
// A reference read from a document is outside input: one that claims to be both owned
// and external is taken as external (never owned), and the clean-up only touches the
// reference's own generated name inside the project folder.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Source/Vost/Archive/VostArchivable.h"
#include "Source/Vost/VostVideoDocumentServices.h"

class PlatformPackageFolder;
class TVostDoc;
class VostArchiveHandler;

// The archive versions that add the owned flag and source path, and the external flag.
inline constexpr unsigned long kVostDataFileRefSourceVersion = 0x10030;
inline constexpr unsigned long kVostDataFileRefExternalVersion = 0x10033;

class VostDataFileRef : public VostArchivable, public VostChunkFile {
public:
  // Owned, not external, count 0.
  VostDataFileRef(unsigned long index, TVostDoc* doc, const char* sourcePath);
  explicit VostDataFileRef(VostArchiveHandler* handler);
  VostDataFileRef(const VostDataFileRef&) = delete;
  VostDataFileRef& operator=(const VostDataFileRef&) = delete;
  ~VostDataFileRef() override;

  bool WriteToArchive(VostArchiveHandler* handler) const override;
  void ForgetArchivedObjects() override;
  virtual const char* GetFileNameBase() const = 0;
  virtual bool IsVideoRef() const { return false; }

  void AddRef() override { ++fRefCount; }
  void Release() override {
    if (fRefCount > 0)
      --fRefCount;
  }
  uint32_t GetRefCount() const { return fRefCount; }

  void SetSourceFilePath(const char* path);
  const char* GetSourceFilePath() const { return fHasSourcePath ? fSourcePath.c_str() : nullptr; }
  void SetReferenceToExternalFile();
  bool IsReferenceToExternalFile() const { return fExternal; }
  bool IsOwned() const { return fOwned; }
  void UpdateForSelfContainedProject();
  uint32_t GetFileIndex() const override { return fFileIndex; }
  TVostDoc* GetDoc() const override { return fDoc; }
  const VostArchivable* GetArchivable() const override { return this; }

  // An external reference's source path, else the path inside the project.
  std::string GetFilePath() const override;
  // "<project folder>/<base name>" with the index added to the file name.
  std::string GetFilePathInSelfContainedProject() const;
  static std::string GetFilePathForBase(const TVostDoc* doc, const char* base, uint32_t index);

  void SetHighResSourceFile(const char* path);
  void SetHighResSourceFile(VostDataFileRef* ref);
  // The source and high-resolution paths of files in `from` name the same files in `to`.
  void MovePathsToFolder(const std::string& from, const std::string& to);
  // The high-resolution reference's path, else the stored path (empty when none).
  std::string GetHighResSourceFile() const;
  const VostDataFileRef* GetHighResRef() const { return fHighResRef; }

  // Before an unused reference is deleted: takes it out of the working movie and, when it
  // owns its file inside the project, replaces the file by a placeholder holding its path.
  void PreDestructor();

private:
  void ReadPath(VostArchiveHandler* handler, std::string& path, bool& present);

  uint32_t fRefCount = 0;
  std::string fHighResPath;
  bool fHasHighResPath = false;
  VostDataFileRef* fHighResRef = nullptr;
  bool fOwned = true;
  std::string fSourcePath;
  bool fHasSourcePath = false;
  bool fExternal = false;
  uint32_t fFileIndex = 0;
  TVostDoc* fDoc = nullptr;
};

class VostVideoDataFileRef : public VostDataFileRef {
public:
  VostVideoDataFileRef(unsigned long index, TVostDoc* doc, const char* sourcePath)
      : VostDataFileRef(index, doc, sourcePath) {}
  explicit VostVideoDataFileRef(VostArchiveHandler* handler) : VostDataFileRef(handler) {}
  const char* GetFileNameBase() const override { return "MovieFile.mov"; }
  bool IsVideoRef() const override { return true; }
  static std::string GetFilePathForIndex(const TVostDoc* doc, uint32_t index) {
    return GetFilePathForBase(doc, "MovieFile.mov", index);
  }
};

class VostVideoTakeDataFileRef : public VostVideoDataFileRef {
public:
  VostVideoTakeDataFileRef(unsigned long index, TVostDoc* doc) : VostVideoDataFileRef(index, doc, nullptr) {}
  const char* GetFileNameBase() const override { return "Take.mov"; }
  // Always the file inside the project.
  std::string GetFilePath() const override { return GetFilePathInSelfContainedProject(); }
};

// `path` with every link, "." and ".." resolved; empty when it does not exist.
std::string VostResolvedPath(const std::string& path);

// The functions below reach the project folder's files only through the folder the document
// holds (`package`, TVostDoc::Package), by their names in it: a name is "MovieFile_0.mov" or
// "Recovered Recordings/take.wav", never a path. A link, a pipe or a folder where a file of
// the folder should be is never followed, opened or written (see PlatformPackageFolder). A
// null `package` (a document without a folder) does nothing.

// Replaces the file `name` by a placeholder holding its path, when it is a regular file (not
// a link) lying directly in the folder; false otherwise or on failure.
bool VostReplaceOwnedFileByPlaceholder(const PlatformPackageFolder* package, const std::string& name);
// True when `name` is a regular file (not a link) of the folder, lying directly in it or in
// its kVostSetAsideFolder.
bool VostIsOwnedFileInFolder(const PlatformPackageFolder* package, const std::string& name);
// Removes the regular file `name` (not a link) of the folder; false when it is not one.
bool VostRemoveOwnedFile(const PlatformPackageFolder* package, const std::string& name);
// For a copy of `source` into the folder that was refused because something stands at its
// name `name` (a link, a pipe, a file put there meanwhile): throws a ZzGenericException that
// says so. Returns when nothing is there (the copy failed for another reason).
void VostThrowIfCopyTargetTaken(const PlatformPackageFolder* package, const std::string& name,
                                const std::string& source);
// The subfolder of a project folder where files found at open that the saved document does
// not name are set aside (a recording or a capture of a session that ended before a save).
// No clean-up ever looks into it. Anything but a folder of the package at its name (a link
// to another folder, say) is no set-aside folder: nothing is set aside, listed or removed.
inline constexpr const char* kVostSetAsideFolder = "Recovered Recordings";
// Moves the regular file `name` (not a link) lying directly in the folder into its subfolder
// kVostSetAsideFolder (made when missing), under its own name or, when that is taken, the
// first free "<name> N<extension>". Answers its name there relative to the folder; empty when
// nothing was moved.
std::string VostSetFileAside(const PlatformPackageFolder* package, const std::string& name);
// The first name in the folder's kVostSetAsideFolder (made when missing) that nothing takes:
// `name`, else "<stem> N<extension>". Answers it relative to the folder; empty when the
// subfolder cannot be had or every name is taken.
std::string VostFreeSetAsideName(const PlatformPackageFolder* package, const std::string& name);

// The name in the folder's kVostSetAsideFolder before `relative` ("<stem> N<extension>" or
// "<name>", relative to the folder) among those VostFreeSetAsideName gives out, whose file
// holds the same bytes; empty when none does.
std::string VostSameFileSetAsideBefore(const PlatformPackageFolder* package, const std::string& relative);

// What this program made a media file of the project folder for. The project folder keeps a
// journal of the files the program makes there (kVostOriginsJournal), written when each is
// made, so that a file a session left unsaved can be told for what it is at the next open.
enum class VostFileOrigin : int {
  kUnknown = 0,  // not in the journal (made before the journal was kept, or by hand)
  kRecording,    // a sound recording
  kCapture,      // a DV capture take
  kImport,       // a copy or conversion of a media file made at an import
  kRender,       // a render of the document's own media (derived; can be made again)
};
inline constexpr const char* kVostOriginsJournal = ".media-origins";
// Adds "<origin> <file name>" for the file `name` lying in the folder. Failures are ignored:
// the journal only helps to name what a later open finds. A journal that grew to a power of
// two from 1 MiB up is pruned first (VostPruneFileOrigins), so that it stays about as large
// as the entries of the files that are there.
void VostNoteFileOrigin(const PlatformPackageFolder* package, const std::string& name, VostFileOrigin origin);
// The same for the file at `path` that the document made in its project folder (a path made
// from the folder's path, as its references make them); nothing for any other path.
void VostNoteDocumentFileOrigin(const TVostDoc* doc, const std::string& path, VostFileOrigin origin);
// The journal of the folder: file name to origin (the last line for a name holds; a line cut
// short by a crash is ignored). Read a block at a time; of a journal larger than 16 MiB only
// the last 16 MiB, where the newest entries lie, are read.
std::map<std::string, VostFileOrigin> VostReadFileOrigins(const PlatformPackageFolder* package);
// Rewrites the journal with the entries of files still lying in the folder; a journal that
// cannot be read to its end is left as it is.
void VostPruneFileOrigins(const PlatformPackageFolder* package);

// A media file that a session left unsaved in the project folder, as the next open kept it.
struct VostRecoveredFile {
  std::string path;  // where it is now, relative to the project folder
  VostFileOrigin origin = VostFileOrigin::kUnknown;
  // True when it is a file players open (a WAVE file, a movie with its index); false when it
  // is kept as it was found, in the program's own form.
  bool playable = true;
  std::string note;  // what was done to it, or why it could not be made playable
};

// The files set aside whose notice the user may not have seen yet (a kill can come between
// the setting aside and the notice) are listed in the set-aside folder's kVostUntoldList.
inline constexpr const char* kVostUntoldList = ".not-yet-told";
// Adds `file` (its path relative to the folder, in the set-aside folder) to the list.
void VostNoteSetAsideFile(const PlatformPackageFolder* package, const VostRecoveredFile& file);
// The files of the list that still lie in the set-aside folder.
std::vector<VostRecoveredFile> VostUntoldSetAsideFiles(const PlatformPackageFolder* package);
// The files a list's text names, as VostUntoldSetAsideFiles reads them, before it keeps
// those that still lie in the set-aside folder.
std::vector<VostRecoveredFile> VostParseUntoldList(std::string_view content);
// Empties the list, once the user has been told of what it names.
void VostForgetUntoldSetAsideFiles(const PlatformPackageFolder* package);

// Removes the temporaries named ".<name>.<tag>-<16 hex digits>" lying directly in `folder`
// (the project folder or its set-aside folder) whose <name> `isOwnName` accepts: files a
// writer of this program makes beside their target and renames, left behind only when the
// writer was killed. Regular files only. Answers how many went.
long VostRemoveKilledTemporaries(const PlatformPackageFolder* folder, const std::string& tag,
                                 const std::function<bool(const std::string&)>& isOwnName);
// The files lying directly in the folder named `head`, a number written in `base` (10 or 16,
// at most 16 digits), then `tail`: their numbers and names, in increasing order of number.
std::vector<std::pair<uint64_t, std::string>> VostNumberedFilesIn(const PlatformPackageFolder* package,
                                                                  std::string_view head, std::string_view tail, int base);
// True for a placeholder the clean-up leaves in place of a released file: a short regular
// file holding a path whose last component is the file's own name.
bool VostIsPlaceholderFile(const PlatformPackageFolder* package, const std::string& name);
