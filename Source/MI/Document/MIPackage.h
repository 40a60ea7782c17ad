#pragma once
// The document package: a folder ("Song.ZOK") holding the archive, the master movie, the
// working movie, the view settings and the document's media. Saving moves it through
// states that a reopen can always tell apart, so that a save which fails or stops at any
// step leaves either the new or the previous {archive, master movie} pair readable:
//
//   steady        project.zov + Master.mov                       (the last save)
//   archive out   project~.zov + Master.mov                      (no project.zov)
//   master out    project~.zov + Master~.mov                     (neither current file)
//   master new    project~.zov + Master~.mov + Master.mov (new)  (no project.zov)
//   written       project.zov (new) + Master.mov (new) + the "~" pair
//   steady again  the "~" pair removed
//
// The archive goes back in last: a "project.zov" beside a "project~.zov" always belongs
// to the "Master.mov" beside it. Without "project.zov" the backup archive is the current
// one, and its master is "Master~.mov" when that exists, else "Master.mov". Opening never
// deletes anything; recovery keeps what it set aside as the ".corrupted" pair.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Source/MI/Document/MIFileOps.h"

// The package's own file names.
inline constexpr const char* kMIPackageArchive = "project.zov";
inline constexpr const char* kMIPackageArchiveBackup = "project~.zov";
inline constexpr const char* kMIPackageArchiveCorrupted = "project.corrupted";
inline constexpr const char* kMIPackageMaster = "Master.mov";
inline constexpr const char* kMIPackageMasterBackup = "Master~.mov";
inline constexpr const char* kMIPackageMasterCorrupted = "Master.corrupted";
inline constexpr const char* kMIPackageWorkingMaster = "WorkingMaster.mov";
inline constexpr const char* kMIPackageSettings = "Settings.plist";
inline constexpr const char* kMIPackageBackground = "background.mov";
// The file the package lock is taken on where the folder itself cannot be locked
// (MIPackageLock).
inline constexpr const char* kMIPackageLockFile = ".package.lock";
// The file names above, which the import panel hides inside a package.
const std::vector<std::string>& MIPackageFileNames();

// New packages take this extension; folders ending in the other open too.
inline constexpr const char* kMIPackageExtension = "ZOK";
inline constexpr const char* kMIPackageOtherExtension = "diviriz";
// True for a path whose last component ends in ".ZOK" or ".diviriz".
bool MIIsPackagePath(const std::string& path);

// The absolute, symlink-free form of a path whose last components may not exist yet.
std::string MICanonicalPath(const std::string& path);
// True when `path` is the package, lies inside it, or holds it.
bool MIPathOverlapsPackage(const std::string& path, const std::string& package);

// What the save asks of the document, each answering false on failure.
struct MIPackageSaveSteps {
  // Brings "WorkingMaster.mov" up to date with the document.
  std::function<bool()> updateWorkingMovie;
  // Writes the archive at the path (replacing it in one step, as the archive handler does).
  std::function<bool(const std::string& archivePath)> writeArchive;
};

enum class MIPackageSaveResult {
  kSaved,
  // Nothing written; the package is as it was.
  kFailedUnchanged,
  // The failure was rolled back; the previous pair is current again.
  kFailedRolledBack,
  // The roll-back failed too, or an earlier save's backup pair could not be put back: the
  // previous version is in the backup pair, which the next save puts back and the next
  // open recovers from.
  kFailedBackupsLeft,
};

// When "project.zov" is missing beside "project~.zov" (a save failed or stopped before
// putting it back), makes the backup pair current again: "Master~.mov" over "Master.mov"
// when there is one, then "project~.zov" to "project.zov". True when nothing was to do or
// the pair is back.
bool MIPackagePutBackupBack(MIFileOps& ops, const std::string& folder);

// Saves into the package folder, first putting back a backup pair that an earlier save
// left as the only document (never removing it). `keepBackups` leaves the "~" pair after a good save.
// `failure` names the step that failed.
MIPackageSaveResult MIPackageSave(MIFileOps& ops, const std::string& folder, const MIPackageSaveSteps& steps,
                                  bool keepBackups, std::string* failure = nullptr);

enum class MIPackageAccess {
  kWritable,
  kReadOnlyVolume,
  kNotWritable,
};
// Whether a package can be opened for editing: the folder, and its archive when there is
// one, must be writable.
MIPackageAccess MIPackageCheckAccess(MIFileOps& ops, const std::string& folder);

// Makes "WorkingMaster.mov" a fresh copy of the master that belongs to the archive that
// will be read (restoring "Master.mov" from its backup first when a save stopped with it
// out). The folder's times are put back afterwards. False when there is a master and it
// cannot be copied.
bool MIPackagePrepareWorkingMaster(MIFileOps& ops, const std::string& folder);

// What opening asks of the document and of the user.
struct MIPackageOpenSteps {
  // Reads "project.zov" (which may be missing); true when a whole document was read.
  std::function<bool()> readArchive;
  // "Read from backup files ?": true for OK.
  std::function<bool()> askReadFromBackup;
  // "Unable to read from backup files."
  std::function<void()> tellBackupUnreadable;
  // The user agreed, but the backup files could not be put in place: `why` names the step
  // that failed, and `putBack` tells whether the package's files are as they were.
  std::function<void(const std::string& why, bool putBack)> tellRecoveryFailed;
};

enum class MIPackageOpenResult {
  kOpened,
  kOpenedFromBackup,
  kFailed,
  kCancelled,
};

// Reads the package, recovering from the backup pair when the archive cannot be read
// and the user agrees. Recovery renames only files that exist and undoes every rename
// when a later one fails or the backup cannot be read either.
MIPackageOpenResult MIPackageOpen(MIFileOps& ops, const std::string& folder, const MIPackageOpenSteps& steps);

// The word in the names of the package's temporaries: a write of "Master.mov" goes to
// ".Master.mov.saving-" and six letters or digits, then takes its name when complete.
inline constexpr const char* kMIPackageTemporaryTag = ".saving-";

// What a save or a recovery stopped part way (a crash, a kill) leaves in the package and
// nothing else removes, removed after a whole save and at an open: the temporaries the
// package's own files are written under (".project.zov.saving-XXXXXX", ".Master.mov.saving-XXXXXX",
// ".WorkingMaster.mov.saving-XXXXXX", ".Settings.plist.saving-XXXXXX", and
// ".WorkingMaster.mov.writing-" with 16 hex digits, a sound's copy under
// kMECopyTemporaryTag), among them the master of a save that
// never wrote its archive, which a recovery sets aside under such a name; and what earlier
// versions' copies and settings writes left when killed (".Master.mov.XXXXXX",
// ".Settings.plist.XXXXXX"...): those writers made the file with mkstemp (mode 0600) and gave
// it its mode only as their last step, so only an empty hidden file of mode 0600 is one. The
// earlier archive writer's "project.zov.XXXXXX" is left alone: it gave its file the archive's
// mode at once, so what it left cannot be told from a file a person named so
// ("project.zov.keep01"). Each once unchanged for `kMIPackageLeftoverAgeSeconds`, so that a
// write still going on is never touched. Regular files only, and only these names. A stray
// build marker (kMIPackageBuildMarker) that a replace stopped part way left goes too, unless
// the package is itself being built. Returns the names removed.
inline constexpr int64_t kMIPackageLeftoverAgeSeconds = 600;
enum class MIPackageLeftoverKind {
  kNone,
  // A temporary of this version's writes: removed once stale.
  kOwnTemporary,
  // A name earlier versions' writes used: removed once stale, empty and of mode 0600.
  kEarlierTemporary,
};
MIPackageLeftoverKind MIClassifyPackageLeftoverName(const std::string& name);
// `packageName` is the package folder's own name, for a `folder` path that does not end in it
// (the path of the folder the document holds); empty takes it from `folder`.
std::vector<std::string> MIPackageRemoveStaleLeftovers(MIFileOps& ops, const std::string& folder,
                                                       const timespec& now, const std::string& packageName = {});

// The name a package is built under beside its destination before it takes that name: a
// new document's ".Song-<identifier>.ZOK", a Save To's ".Song.ZOK-<identifier>.tmp". The
// identifier is a unique string of 36 characters (MIUniqueString); a name too long to take
// the identifier beside it is cut, its extension kept. The builder holds the
// package lock of the folder while it builds (MIPackageLock).
std::string MIPackageBuildName(const std::string& finalName, const std::string& identifier, bool saveTo);
// The name the package at the destination is moved aside under while the built one takes
// its place.
std::string MIPackageAsideName(const std::string& finalName, const std::string& identifier, bool saveTo);

enum class MIPackageBuildKind { kNone, kBuild, kAside };
// What `name` is among the names above: with kBuild or kAside, `finalName` is the name of
// the package it was made for and `identifier` the build's.
MIPackageBuildKind MIClassifyPackageBuildName(const std::string& name, std::string* finalName,
                                              std::string* identifier);

// The file a builder writes first into the folder it builds, and into a folder before it
// moves it aside: it names the build, so that the clean-up touches only what a build of
// this application left, never a folder that merely carries such a name. Hidden, so a Save
// To never copies it.
inline constexpr const char* kMIPackageBuildMarker = ".strovane-build";
// Writes the marker of the build `identifier` into `folder` (never through a link); false
// when it cannot be written.
// With `finalName`, the marker also names the package the build is made for (its last path
// component): a name too long for the build names above is cut there, and the clean-up puts
// a package it moved aside back under the name its marker gives.
bool MIWritePackageBuildMarker(const std::string& folder, const std::string& identifier,
                               const std::string& finalName = {});
// True when `folder` holds the marker of the build `identifier`: a regular file, not a
// link, holding exactly what MIWritePackageBuildMarker writes.
bool MIHasPackageBuildMarker(const std::string& folder, const std::string& identifier);

// What a new document or a Save To killed part way left in `folder`, removed or put back:
// a package being built whose builder is gone (no process holds its lock) is removed; a
// package moved aside to be replaced whose replacer is gone is removed when the package
// that replaces it is in place, and put back under its name when it is not. Only folders
// with these names that hold their build's marker; the marker goes last, so that a removal
// stopped half way is finished by the next one. Returns the names removed or put back.
std::vector<std::string> MIRemoveAbandonedPackageBuilds(MIFileOps& ops, const std::string& folder);

// The package a replace moved aside under MIPackageAsideName and never put back (its
// replacer was killed between its renames), put back at `destination` when nothing stands
// there: only a folder holding its build's marker whose replacer is gone. True when it was.
bool MIPutBackPackageMovedAside(MIFileOps& ops, const std::string& destination);

class MIPackageLock;

enum class MIPackageHoldResult {
  // Nothing stands at the destination.
  kNothingThere,
  // Something does, and may be replaced: a package is held by the lock given back until it
  // is gone, so that no copy of the application opens it meanwhile; a file or a link needs
  // no lock.
  kHeld,
  // A document, in this process or another, has the package open.
  kOpen,
  // The package's lock cannot be taken (a file system without locks, a folder that cannot
  // be read): nothing would keep another copy off it.
  kCannotLock,
};
// Takes what stands at `destination` for a replace, before anything is built or moved.
MIPackageHoldResult MIHoldPackageToReplace(MIFileOps& ops, const std::string& destination,
                                           std::unique_ptr<MIPackageLock>* lock);

// Gives the complete package `built` (built beside `destination` under MIPackageBuildName,
// with the marker of `identifier`) the name `destination`. A package standing there, held
// with MIHoldPackageToReplace, first gets the marker of `identifier` and is moved aside
// under `aside` (MIPackageAsideName), then is removed once the new one is in place, or put
// back when it cannot be. The new package's marker goes once it has its name. False with
// `failure` set when the built package did not take the name; it is then the caller's.
bool MIPutPackageInPlace(MIFileOps& ops, const std::string& built, const std::string& destination,
                         const std::string& aside, const std::string& identifier, std::string* failure);

// Removes a folder and everything in it, never following a symbolic link (links are
// removed as links). False when anything stayed.
bool MIRemoveTree(MIFileOps& ops, const std::string& path);
