/*
 * Turns paths into references that carry an inode and device, and uses them to read and change
 * catalog data and to create, rename, move, delete and list items. Calls reach disk by the path in
 * the reference, so a reference goes stale once its item moves. Finder data and resource fork
 * sizes come from a sidecar through SidecarStore, and renames, moves and deletes take the sidecar
 * along after the item itself. Each folder a reference is made for is also recorded in a table
 * shared under a mutex, which lets calls that name a folder by volume and id find its path again.
 */
#include "Platform/Files/FileManager.h"

#include "Platform/BigEndian.h"
#include "Platform/Files/FilesLimits.h"
#include "Platform/Files/SidecarStore.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// Seconds from 1904-01-01 to 1970-01-01.
constexpr std::int64_t kMacEpochOffset = 2082844800;

// Guards gDirectoryPaths. Hold it only for the map access itself; FSPathForDirectoryID copies the
// path out and releases the lock before it touches the disk.
std::mutex gDirectoryMutex;
// Maps device and inode to the path last seen for that folder. Entries are overwritten but never
// erased, so one may be stale after a rename or delete, and a reader must check it against the
// disk.
std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> gDirectoryPaths;

// Ignores anything that is not a folder, so callers can pass every item they stat. A later path
// for the same device and inode replaces the earlier one, which is how a renamed folder becomes
// findable again when a new reference to it is made.
void rememberDirectory(const struct stat& info, const std::string& path) {
  if (!S_ISDIR(info.st_mode)) return;
  const std::lock_guard<std::mutex> lock(gDirectoryMutex);
  gDirectoryPaths[{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)}] = path;
}

// An empty result means there is no parent: "/a/b" gives "/a", "/a" gives "/", and "/" gives an
// empty string. Callers test for empty to recognise the root.
std::string parentOf(const std::string& path) {
  if (path == "/") return std::string();
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The root is its own name, since cutting after its only slash would leave an empty string.
std::string lastComponent(const std::string& path) {
  if (path == "/") return path;
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The root already ends in a slash, so it is handled apart: "/" and "x" give "/x" rather than
// "//x".
std::string joinPath(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// Accepts exactly one path component of at most 255 bytes, counted in bytes and not characters. A
// slash would reach into another folder, and an embedded zero would cut the name short once
// c_str() hands it to a system call.
bool validName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// Uses stat, so for a symbolic link the inode and device are those of the target while the path
// stays that of the link. The reference is written only after stat succeeds. The path is stored as
// given, so callers must pass an absolute one.
OSErr makeRefFromExistingPath(const std::string& path, FSRef* ref, bool* isDirectory) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return SidecarStore::errorFromErrno(errno);
  ref->path = path;
  ref->nodeID = static_cast<std::uint64_t>(info.st_ino);
  ref->device = static_cast<std::uint64_t>(info.st_dev);
  if (isDirectory != nullptr) *isDirectory = S_ISDIR(info.st_mode);
  rememberDirectory(info, path);
  return noErr;
}

// Fills info for the target when the path is a symbolic link, so a link whose target is missing
// yields an error. Also serves as the null and empty reference check for its callers.
OSErr statRef(const FSRef* ref, struct stat* info) {
  if (ref == nullptr || ref->path.empty()) return paramErr;
  if (::lstat(ref->path.c_str(), info) != 0) return SidecarStore::errorFromErrno(errno);
  if (S_ISLNK(info->st_mode) && ::stat(ref->path.c_str(), info) != 0) return SidecarStore::errorFromErrno(errno);
  return noErr;
}

UTCDateTime dateFromTimespec(const struct timespec& t) {
  return UTCDateTimeFromUnix(t.tv_sec, t.tv_nsec);
}

// The birth time where the file system keeps one, else the earliest date known.
UTCDateTime creationDate(const std::string& path, const struct stat& info) {
  struct statx extended {};
  // statx can succeed without supplying a birth time, so the returned mask has to be checked
  // before the field is used.
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &extended) == 0 && (extended.stx_mask & STATX_BTIME))
    return UTCDateTimeFromUnix(extended.stx_btime.tv_sec, extended.stx_btime.tv_nsec);
  // A modification time can be set back by hand while the change time cannot: with a modification
  // time of 100 and a change time of 500, 100 is answered.
  const struct timespec& earliest = info.st_mtim.tv_sec < info.st_ctim.tv_sec ? info.st_mtim : info.st_ctim;
  return dateFromTimespec(earliest);
}

// Builds a reference with only a path, which is enough because FSListDirectory reads nothing else
// from it. The count therefore leaves out the same sidecars as a listing, and a folder that cannot
// be read counts as 0.
std::uint32_t countItems(const std::string& path) {
  std::vector<std::string> names;
  FSRef ref;
  ref.path = path;
  if (FSListDirectory(&ref, &names) != noErr) return 0;
  return static_cast<std::uint32_t>(names.size());
}

// Writes only the fields whose bits are set in whichInfo and leaves the others as the caller had
// them. Sidecar reading and folder counting cost extra disk access, so they run only when asked
// for. If the sidecar cannot be read, the fields before it are already filled.
OSErr fillCatalogInfo(const FSRef* ref, const struct stat& info, FSCatalogInfoBitmap whichInfo,
                      FSCatalogInfo* out) {
  const bool isDirectory = S_ISDIR(info.st_mode);
  if (whichInfo & kFSCatInfoNodeFlags) {
    out->nodeFlags = isDirectory ? kFSNodeIsDirectoryMask : 0;
    // Locked means that the owner's write bit is clear, whoever is running the program; setLocked
    // changes the same bit.
    if ((info.st_mode & S_IWUSR) == 0) out->nodeFlags |= kFSNodeLockedMask;
  }
  if (whichInfo & kFSCatInfoVolume) out->volume = FSVolumeRefNumForDevice(static_cast<std::uint64_t>(info.st_dev));
  if (whichInfo & kFSCatInfoParentDirID) {
    struct stat parent {};
    const std::string parentPath = parentOf(ref->path);
    // 1 is the answer for the root, which has no parent, and also when the parent cannot be
    // examined.
    out->parentDirID = 1;
    if (!parentPath.empty() && ::stat(parentPath.c_str(), &parent) == 0)
      out->parentDirID = static_cast<std::uint64_t>(parent.st_ino);
  }
  if (whichInfo & kFSCatInfoNodeID) out->nodeID = static_cast<std::uint64_t>(info.st_ino);
  if (whichInfo & kFSCatInfoCreateDate) out->createDate = creationDate(ref->path, info);
  if (whichInfo & kFSCatInfoContentMod) out->contentModDate = dateFromTimespec(info.st_mtim);
  if (whichInfo & kFSCatInfoAttrMod) out->attributeModDate = dateFromTimespec(info.st_ctim);
  if (whichInfo & kFSCatInfoAccessDate) out->accessDate = dateFromTimespec(info.st_atim);
  if (whichInfo & kFSCatInfoBackupDate) out->backupDate = UTCDateTime();
  if (whichInfo & kFSCatInfoPermissions) {
    out->permissions[0] = info.st_uid;
    out->permissions[1] = info.st_gid;
    out->permissions[2] = info.st_mode;
    out->permissions[3] = static_cast<std::uint32_t>(info.st_rdev);
    // The bits mark what is missing: 0x80 when the effective user is not the owner, 0x04 when
    // writing is denied, 0x02 when reading is denied. An owner with full access gets 0.
    out->userPrivileges = 0;
    if (info.st_uid != ::geteuid()) out->userPrivileges |= 0x80;
    if (::access(ref->path.c_str(), W_OK) != 0) out->userPrivileges |= 0x04;
    if (::access(ref->path.c_str(), R_OK) != 0) out->userPrivileges |= 0x02;
  }
  if (whichInfo & (kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo | kFSCatInfoRsrcSizes)) {
    AppleDoubleFile sidecar;
    if (const OSErr err = SidecarStore::read(ref->path, &sidecar); err != noErr) return err;
    // Both halves are cut from one buffer, 16 bytes from offset 0 and 16 from offset 16, so it
    // must hold at least 32 bytes.
    const std::vector<std::uint8_t> finder = sidecar.finderInfo();
    if (whichInfo & kFSCatInfoFinderInfo) std::copy_n(finder.begin(), 16, out->finderInfo);
    if (whichInfo & kFSCatInfoFinderXInfo) std::copy_n(finder.begin() + 16, 16, out->extFinderInfo);
    if (whichInfo & kFSCatInfoRsrcSizes) {
      const std::vector<std::uint8_t>* fork = sidecar.entry(AppleDoubleFile::kResourceForkEntry);
      out->rsrcLogicalSize = fork ? fork->size() : 0;
      out->rsrcPhysicalSize = ResourceForkPhysicalSize(out->rsrcLogicalSize);
    }
  }
  if (whichInfo & kFSCatInfoValence) out->valence = isDirectory ? countItems(ref->path) : 0;
  if (whichInfo & kFSCatInfoDataSizes) {
    out->dataLogicalSize = isDirectory ? 0 : static_cast<std::uint64_t>(info.st_size);
    // st_blocks counts units of 512 bytes whatever the file system's block size, so 8 blocks give
    // 4096. A sparse file can have a physical size below its logical size.
    out->dataPhysicalSize = isDirectory ? 0 : static_cast<std::uint64_t>(info.st_blocks) * 512;
  }
  if (whichInfo & kFSCatInfoTextEncoding) out->textEncodingHint = 0;
  return noErr;
}

// Runs only for the two dates that utimensat can set. Index 0 is the access time and index 1 the
// modification time.
OSErr setDates(const std::string& path, FSCatalogInfoBitmap whichInfo, const FSCatalogInfo& info) {
  if ((whichInfo & (kFSCatInfoContentMod | kFSCatInfoAccessDate)) == 0) return noErr;
  struct timespec times[2];
  // UTIME_OMIT tells utimensat to leave that time alone, so asking for one date does not disturb
  // the other. tv_sec is ignored for an omitted entry.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  if (whichInfo & kFSCatInfoAccessDate) {
    UTCDateTimeToUnix(info.accessDate, &seconds, &nanoseconds);
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = static_cast<long>(nanoseconds);
  }
  if (whichInfo & kFSCatInfoContentMod) {
    UTCDateTimeToUnix(info.contentModDate, &seconds, &nanoseconds);
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = static_cast<long>(nanoseconds);
  }
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return SidecarStore::errorFromErrno(errno);
  return noErr;
}

// Only what differs is changed, so a caller that merely echoes what it read never needs
// rights it does not have.
OSErr setPermissions(const std::string& path, const struct stat& current, const FSCatalogInfo& info) {
  const uid_t owner = static_cast<uid_t>(info.permissions[0]);
  const gid_t group = static_cast<gid_t>(info.permissions[1]);
  if (owner != current.st_uid || group != current.st_gid) {
    if (::chown(path.c_str(), owner, group) != 0) return SidecarStore::errorFromErrno(errno);
  }
  // The mode read by fillCatalogInfo includes the file type bits, which chmod does not take.
  // Masking turns 0100644 into 0644 and lets an echoed value compare equal to the current one.
  const mode_t mode = static_cast<mode_t>(info.permissions[2] & 07777);
  if (mode != (current.st_mode & 07777) && ::chmod(path.c_str(), mode) != 0)
    return SidecarStore::errorFromErrno(errno);
  return noErr;
}

// Locking removes write permission for everyone, while unlocking gives it back to the owner alone:
// 0666 becomes 0444 and then 0644. Nothing is changed when the owner's bit already has the wanted
// state.
OSErr setLocked(const std::string& path, const struct stat& current, bool locked) {
  const bool isLocked = (current.st_mode & S_IWUSR) == 0;
  if (locked == isLocked) return noErr;
  const mode_t mode = locked ? (current.st_mode & 07777 & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH))
                             : ((current.st_mode & 07777) | S_IWUSR);
  if (::chmod(path.c_str(), mode) != 0) return SidecarStore::errorFromErrno(errno);
  return noErr;
}

// Called after the item itself has been renamed. An item without a sidecar is normal, so ENOENT
// counts as success; a sidecar already at the target name is replaced.
OSErr moveSidecar(const std::string& from, const std::string& to) {
  const std::string fromSidecar = FSSidecarPathForPath(from);
  const std::string toSidecar = FSSidecarPathForPath(to);
  if (fromSidecar.empty() || toSidecar.empty()) return noErr;
  if (::rename(fromSidecar.c_str(), toSidecar.c_str()) != 0 && errno != ENOENT)
    return SidecarStore::errorFromErrno(errno);
  return noErr;
}

// The kernel refuses an existing target in the same step as the rename, so no other process can
// slip a file in between. The sidecar follows only once the item has moved.
OSErr renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return moveSidecar(from, to);
  // EINVAL and ENOSYS mean the flag or the call is not supported, and only then is the fallback
  // tried. Other errors, such as an existing target, are final.
  if (errno != EINVAL && errno != ENOSYS) return SidecarStore::errorFromErrno(errno);
  // A file system without no-replace renames: check, then rename.
  struct stat existing {};
  if (::lstat(to.c_str(), &existing) == 0) return dupFNErr;
  if (::rename(from.c_str(), to.c_str()) != 0) return SidecarStore::errorFromErrno(errno);
  return moveSidecar(from, to);
}

// The path of a new item called `name` in the folder parentRef refers to.
OSErr newItemPath(const FSRef* parentRef, const std::string& name, std::string* path) {
  struct stat parent {};
  if (const OSErr err = statRef(parentRef, &parent); err != noErr) return err;
  if (!S_ISDIR(parent.st_mode)) return dirNFErr;
  if (!validName(name)) return bdNamErr;
  *path = joinPath(parentRef->path, name);
  return noErr;
}

// Refers to an item just made at path, gives it the catalog information asked for and
// answers its FSRef and FSSpec where the caller wants them.
OSErr finishNewItem(const std::string& path, FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo,
                    FSRef* ref, FSRef* newRef, FSSpec* newSpec) {
  // The reference must exist before catalog information can be set through it. ref is required,
  // because the folder call reads its node id afterwards, while newRef and newSpec may be null and
  // are filled last.
  if (const OSErr err = makeRefFromExistingPath(path, ref, nullptr); err != noErr) return err;
  if (catalogInfo != nullptr && whichInfo != kFSCatInfoNone) {
    if (const OSErr err = FSSetCatalogInfo(ref, whichInfo, catalogInfo); err != noErr) return err;
  }
  if (newRef != nullptr) *newRef = *ref;
  if (newSpec != nullptr) FSGetCatalogInfo(ref, kFSCatInfoNone, nullptr, nullptr, newSpec, nullptr);
  return noErr;
}

}  // namespace

// --- references -----------------------------------------------------------------------

OSErr FSPathMakeRef(const char* posixPath, FSRef* ref, bool* isDirectory) {
  // realpath makes the path absolute and resolves links, "." and "..", so the stored path holds
  // none of them. Every component must exist.
  if (posixPath == nullptr || ref == nullptr || *posixPath == '\0') return paramErr;
  // realpath allocates the result with malloc, hence free as the deleter.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(posixPath, nullptr), &std::free);
  if (!resolved) return errno == ENOTDIR ? dirNFErr : (errno == ENOENT ? fnfErr : SidecarStore::errorFromErrno(errno));
  return makeRefFromExistingPath(resolved.get(), ref, isDirectory);
}

OSErr FSRefMakePath(const FSRef* ref, std::string* posixPath) {
  if (ref == nullptr || posixPath == nullptr || ref->path.empty()) return paramErr;
  struct stat info {};
  // Checks that something still stands at the path, not that it is the same inode the reference
  // was made for.
  if (::lstat(ref->path.c_str(), &info) != 0) return fnfErr;
  *posixPath = ref->path;
  return noErr;
}

OSErr FSRefMakePath(const FSRef* ref, char* buffer, std::size_t bufferSize) {
  if (buffer == nullptr) return paramErr;
  std::string path;
  if (const OSErr err = FSRefMakePath(ref, &path); err != noErr) return err;
  // The terminating zero needs room too: a path of 5 bytes requires a buffer of 6. The buffer is
  // untouched when it is too small.
  if (path.size() + 1 > bufferSize) return paramErr;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return noErr;
}

// Compares the ids stored in the references without going to disk. Two hard links to one file
// count as the same item although their paths differ.
OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2) {
  if (ref1 == nullptr || ref2 == nullptr || ref1->path.empty() || ref2->path.empty()) return paramErr;
  if (ref1->device != ref2->device) return diffVolErr;
  return ref1->nodeID == ref2->nodeID ? noErr : errFSBadFSRef;
}

OSErr FSMakeFSRefUnicode(const FSRef* parentRef, const std::string& name, FSRef* newRef) {
  if (parentRef == nullptr || newRef == nullptr || parentRef->path.empty()) return paramErr;
  if (!validName(name)) return bdNamErr;
  struct stat parent {};
  if (const OSErr err = statRef(parentRef, &parent); err != noErr) return err;
  if (!S_ISDIR(parent.st_mode)) return dirNFErr;
  const std::string path = joinPath(parentRef->path, name);
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return SidecarStore::errorFromErrno(errno);
  return makeRefFromExistingPath(path, newRef, nullptr);
}

// Looks up the volume's root first, because its device is half of the table key. Only folders
// recorded by rememberDirectory can be found; an unknown id gives dirNFErr without any search of
// the disk.
OSErr FSPathForDirectoryID(FSVolumeRefNum volume, std::uint64_t dirID, std::string* path) {
  if (path == nullptr) return paramErr;
  std::string root;
  FSRef rootRef;
  if (FSGetVolumeInfo(volume, 0, nullptr, nullptr, nullptr, &rootRef) != noErr) return nsvErr;
  // Id 2 stands for the root on every volume, besides the root's actual inode number.
  if (dirID == 2 || dirID == rootRef.nodeID) {
    *path = rootRef.path;
    return noErr;
  }
  std::string found;
  {
    const std::lock_guard<std::mutex> lock(gDirectoryMutex);
    const auto it = gDirectoryPaths.find({rootRef.device, dirID});
    if (it == gDirectoryPaths.end()) return dirNFErr;
    found = it->second;
  }
  struct stat info {};
  // The folder may have been moved or deleted since it was recorded, and its path or inode taken
  // by something else. The path is answered only if it still leads to a folder with the same inode
  // and device.
  if (::stat(found.c_str(), &info) != 0 || static_cast<std::uint64_t>(info.st_ino) != dirID ||
      static_cast<std::uint64_t>(info.st_dev) != rootRef.device || !S_ISDIR(info.st_mode))
    return dirNFErr;
  *path = found;
  return noErr;
}

// The spec is filled in before the item is looked for, so fnfErr comes with a usable spec for an
// item yet to be created. With the other errors the spec is left untouched.
OSErr FSMakeFSSpec(FSVolumeRefNum vRefNum, std::uint64_t dirID, const std::string& name, FSSpec* spec) {
  if (spec == nullptr) return paramErr;
  std::string folder;
  if (const OSErr err = FSPathForDirectoryID(vRefNum, dirID, &folder); err != noErr) return err;
  if (!validName(name)) return bdNamErr;
  spec->vRefNum = vRefNum;
  spec->parID = dirID;
  spec->name = name;
  spec->parentPath = folder;
  struct stat info {};
  return ::lstat(joinPath(folder, name).c_str(), &info) == 0 ? noErr : fnfErr;
}

OSErr FSpMakeFSRef(const FSSpec* spec, FSRef* ref) {
  // The root's spec from FSGetCatalogInfo has an empty parent path, so it cannot be turned back
  // into a reference here.
  if (spec == nullptr || ref == nullptr || spec->parentPath.empty()) return paramErr;
  return FSPathMakeRef(joinPath(spec->parentPath, spec->name).c_str(), ref, nullptr);
}

// --- catalog information --------------------------------------------------------------

OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       std::string* outName, FSSpec* fsSpec, FSRef* parentRef) {
  struct stat info {};
  if (const OSErr err = statRef(ref, &info); err != noErr) return err;
  if (catalogInfo != nullptr) {
    if (const OSErr err = fillCatalogInfo(ref, info, whichInfo, catalogInfo); err != noErr) return err;
  }
  if (outName != nullptr) *outName = lastComponent(ref->path);
  const std::string parentPath = parentOf(ref->path);
  if (fsSpec != nullptr) {
    fsSpec->vRefNum = FSVolumeRefNumForDevice(static_cast<std::uint64_t>(info.st_dev));
    fsSpec->name = lastComponent(ref->path);
    fsSpec->parentPath = parentPath.empty() ? std::string() : parentPath;
    struct stat parent {};
    fsSpec->parID = (!parentPath.empty() && ::stat(parentPath.c_str(), &parent) == 0)
                        ? static_cast<std::uint64_t>(parent.st_ino) : 1;
  }
  if (parentRef != nullptr) {
    *parentRef = FSRef();
    if (!parentPath.empty()) {
      if (const OSErr err = makeRefFromExistingPath(parentPath, parentRef, nullptr); err != noErr) return err;
    }
  }
  return noErr;
}

// Applies the changes in sequence and stops at the first error, so earlier ones may already be in
// place. Bits outside the handled groups are ignored.
OSErr FSSetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo) {
  if (catalogInfo == nullptr) return paramErr;
  struct stat info {};
  if (const OSErr err = statRef(ref, &info); err != noErr) return err;
  if (whichInfo & (kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo)) {
    AppleDoubleFile sidecar;
    if (const OSErr err = SidecarStore::read(ref->path, &sidecar); err != noErr) return err;
    // Starts from the stored bytes so that setting one 16-byte half keeps the other.
    std::vector<std::uint8_t> finder = sidecar.finderInfo();
    if (whichInfo & kFSCatInfoFinderInfo) std::copy_n(catalogInfo->finderInfo, 16, finder.begin());
    if (whichInfo & kFSCatInfoFinderXInfo) std::copy_n(catalogInfo->extFinderInfo, 16, finder.begin() + 16);
    sidecar.setFinderInfo(finder);
    if (const OSErr err = SidecarStore::write(ref->path, sidecar); err != noErr) return err;
  }
  if (whichInfo & kFSCatInfoPermissions) {
    if (const OSErr err = setPermissions(ref->path, info, *catalogInfo); err != noErr) return err;
    ::stat(ref->path.c_str(), &info);
  }
  // The lock must work from the mode left by the permissions step, hence the fresh stat above.
  // Going from 0644 to 0600 with the lock gives 0400; the old mode would give 0444 and undo the
  // change.
  if (whichInfo & kFSCatInfoNodeFlags) {
    if (const OSErr err = setLocked(ref->path, info, catalogInfo->nodeFlags & kFSNodeLockedMask); err != noErr)
      return err;
  }
  return setDates(ref->path, whichInfo, *catalogInfo);
}

// Layout: type at 0, creator at 4, flags at 8, vertical at 10, horizontal at 12 and a reserved
// field at 14. Coordinates are signed, so 0xFFFF reads as -1. FileInfoToBytes must keep the same
// offsets.
void FileInfoFromBytes(const std::uint8_t bytes[16], FileInfo* info) {
  info->fileType = LoadBE32(bytes);
  info->fileCreator = LoadBE32(bytes + 4);
  info->finderFlags = LoadBE16(bytes + 8);
  info->location.v = static_cast<std::int16_t>(LoadBE16(bytes + 10));
  info->location.h = static_cast<std::int16_t>(LoadBE16(bytes + 12));
  info->reservedField = LoadBE16(bytes + 14);
}

void FileInfoToBytes(const FileInfo& info, std::uint8_t bytes[16]) {
  StoreBE32(bytes, info.fileType);
  StoreBE32(bytes + 4, info.fileCreator);
  StoreBE16(bytes + 8, info.finderFlags);
  StoreBE16(bytes + 10, static_cast<std::uint16_t>(info.location.v));
  StoreBE16(bytes + 12, static_cast<std::uint16_t>(info.location.h));
  StoreBE16(bytes + 14, info.reservedField);
}

OSErr FSpGetFInfo(const FSSpec* spec, FInfo* finderInfo) {
  if (spec == nullptr || finderInfo == nullptr) return paramErr;
  FSRef ref;
  if (const OSErr err = FSpMakeFSRef(spec, &ref); err != noErr) return err;
  FSCatalogInfo info;
  // The node flags are requested along with the Finder bytes so that a folder can be turned away.
  if (const OSErr err = FSGetCatalogInfo(&ref, kFSCatInfoNodeFlags | kFSCatInfoFinderInfo, &info, nullptr,
                                         nullptr, nullptr); err != noErr)
    return err;
  if (info.nodeFlags & kFSNodeIsDirectoryMask) return notAFileErr;
  FileInfoFromBytes(info.finderInfo, finderInfo);
  return noErr;
}

OSErr FSpSetFInfo(const FSSpec* spec, const FInfo* finderInfo) {
  if (spec == nullptr || finderInfo == nullptr) return paramErr;
  FSRef ref;
  bool isDirectory = false;
  if (spec->parentPath.empty()) return paramErr;
  // Makes the reference directly instead of through FSpMakeFSRef, which does not report whether
  // the item is a folder.
  if (const OSErr err = FSPathMakeRef(joinPath(spec->parentPath, spec->name).c_str(), &ref, &isDirectory);
      err != noErr)
    return err;
  if (isDirectory) return notAFileErr;
  FSCatalogInfo info;
  FileInfoToBytes(*finderInfo, info.finderInfo);
  // Only the Finder bit is passed, so the zeroed remaining fields of info are never applied.
  return FSSetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info);
}

// --- creating, renaming, moving, deleting ---------------------------------------------

OSErr FSCreateFileUnicode(const FSRef* parentRef, const std::string& name, FSCatalogInfoBitmap whichInfo,
                          const FSCatalogInfo* catalogInfo, FSRef* newRef, FSSpec* newSpec) {
  std::string path;
  if (const OSErr err = newItemPath(parentRef, name, &path); err != noErr) return err;
  // O_EXCL makes an existing name an error instead of opening that file. The descriptor is closed
  // at once, since only the empty file is wanted.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return SidecarStore::errorFromErrno(errno);
  ::close(fd);
  FSRef ref;
  return finishNewItem(path, whichInfo, catalogInfo, &ref, newRef, newSpec);
}

OSErr FSCreateDirectoryUnicode(const FSRef* parentRef, const std::string& name, FSCatalogInfoBitmap whichInfo,
                               const FSCatalogInfo* catalogInfo, FSRef* newRef, FSSpec* newSpec,
                               std::uint64_t* newDirID) {
  std::string path;
  if (const OSErr err = newItemPath(parentRef, name, &path); err != noErr) return err;
  if (::mkdir(path.c_str(), 0755) != 0) return SidecarStore::errorFromErrno(errno);
  FSRef ref;
  if (const OSErr err = finishNewItem(path, whichInfo, catalogInfo, &ref, newRef, newSpec); err != noErr) return err;
  if (newDirID != nullptr) *newDirID = ref.nodeID;
  return noErr;
}

OSErr FSDeleteObject(const FSRef* ref) {
  if (ref == nullptr || ref->path.empty()) return paramErr;
  struct stat info {};
  // lstat looks at a symbolic link itself, so the link is removed and not its target. Folders go
  // through rmdir, which refuses one that still has entries.
  if (::lstat(ref->path.c_str(), &info) != 0) return SidecarStore::errorFromErrno(errno);
  const int result = S_ISDIR(info.st_mode) ? ::rmdir(ref->path.c_str()) : ::unlink(ref->path.c_str());
  if (result != 0) return SidecarStore::errorFromErrno(errno);
  const std::string sidecar = FSSidecarPathForPath(ref->path);
  // Removed only after the item is gone, so a failed delete keeps its Finder data. The result is
  // ignored because an item need not have a sidecar.
  if (!sidecar.empty()) ::unlink(sidecar.c_str());
  return noErr;
}

OSErr FSRenameUnicode(const FSRef* ref, const std::string& name, FSRef* newRef) {
  if (ref == nullptr || ref->path.empty() || ref->path == "/") return paramErr;
  if (!validName(name)) return bdNamErr;
  const std::string target = joinPath(parentOf(ref->path), name);
  // Renaming to the current name succeeds without touching the disk; a no-replace rename would
  // find the item itself in the way and fail.
  if (target != ref->path) {
    if (const OSErr err = renameNoReplace(ref->path, target); err != noErr) return err;
  }
  return newRef != nullptr ? makeRefFromExistingPath(target, newRef, nullptr) : noErr;
}

OSErr FSMoveObject(const FSRef* ref, const FSRef* destDirectory, FSRef* newRef) {
  if (ref == nullptr || ref->path.empty() || ref->path == "/") return paramErr;
  struct stat item {};
  struct stat folder {};
  if (const OSErr err = statRef(ref, &item); err != noErr) return err;
  if (const OSErr err = statRef(destDirectory, &folder); err != noErr) return err;
  if (!S_ISDIR(folder.st_mode)) return dirNFErr;
  // rename cannot cross file systems, so this is reported before anything is tried.
  if (item.st_dev != folder.st_dev) return diffVolErr;
  // A folder cannot go into itself or anything below it. The added slash keeps siblings apart:
  // moving "/a/b" into "/a/bc" is allowed, into "/a/b/c" is not.
  if (S_ISDIR(item.st_mode) && (destDirectory->path == ref->path ||
                                destDirectory->path.rfind(ref->path + "/", 0) == 0))
    return badMovErr;
  const std::string target = joinPath(destDirectory->path, lastComponent(ref->path));
  if (target != ref->path) {
    if (const OSErr err = renameNoReplace(ref->path, target); err != noErr) return err;
  }
  return newRef != nullptr ? makeRefFromExistingPath(target, newRef, nullptr) : noErr;
}

OSErr FSExchangeObjects(const FSRef* ref, const FSRef* destRef) {
  if (ref == nullptr || destRef == nullptr) return paramErr;
  // Swapping contents while each name keeps its identity has no counterpart here; the
  // volume parameters do not offer it, so callers take the renaming road.
  return paramErr;
}

// names is replaced only after the folder has been opened, so a failed open leaves the caller's
// list alone.
OSErr FSListDirectory(const FSRef* container, std::vector<std::string>* names) {
  if (container == nullptr || names == nullptr || container->path.empty()) return paramErr;
  struct CloseDir {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  std::unique_ptr<DIR, CloseDir> dir(::opendir(container->path.c_str()));
  if (!dir) return errno == ENOTDIR ? dirNFErr : SidecarStore::errorFromErrno(errno);
  std::vector<std::string> all;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") all.push_back(name);
  }
  // Gives the listing its byte-wise order and is also required by the binary search below.
  std::sort(all.begin(), all.end());
  names->clear();
  for (const std::string& name : all) {
    // A sidecar is hidden only while its item is present: "._a" is skipped when "a" exists, but
    // listed when it stands alone.
    if (FSIsSidecarName(name) && std::binary_search(all.begin(), all.end(), name.substr(2))) continue;
    names->push_back(name);
  }
  return noErr;
}

// --- dates ----------------------------------------------------------------------------

UTCDateTime UTCDateTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds) {
  // Dates before 1904 become 0, as the result has no sign. Unix time 0 gives 2082844800, which
  // fits the low half; 2212122496 gives 4294967296, so the high half becomes 1 and the low half 0.
  const std::int64_t mac = std::max<std::int64_t>(0, seconds + kMacEpochOffset);
  UTCDateTime date;
  date.highSeconds = static_cast<std::uint16_t>(mac >> 32);
  date.lowSeconds = static_cast<std::uint32_t>(mac);
  // Scales nanoseconds to 1/65536 of a second, rounding down: 500000000 becomes 32768.
  date.fraction = static_cast<std::uint16_t>((nanoseconds * 65536) / 1000000000);
  return date;
}

// A fraction of 1 becomes 15259 nanoseconds, which converts back to 1, whereas 15258 would fall to
// 0. The largest fraction, 65535, gives 999984742, still below a full second as utimensat
// requires.
void UTCDateTimeToUnix(const UTCDateTime& date, std::int64_t* seconds, std::int64_t* nanoseconds) {
  const std::int64_t mac = (std::int64_t(date.highSeconds) << 32) | date.lowSeconds;
  *seconds = mac - kMacEpochOffset;
  // Rounded up so that converting back gives the same fraction.
  *nanoseconds = (std::int64_t(date.fraction) * 1000000000 + 65535) / 65536;
}

UTCDateTime GetUTCDateTimeNow() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return UTCDateTimeFromUnix(now.tv_sec, now.tv_nsec);
}

OSErr GetUTCDateTime(UTCDateTime* dateTime) {
  if (dateTime == nullptr) return paramErr;
  *dateTime = GetUTCDateTimeNow();
  return noErr;
}

// Only checks the reference; the message and flags are ignored.
OSStatus FNNotify(const FSRef* ref, std::uint32_t, std::uint32_t) {
  return (ref == nullptr || ref->path.empty()) ? paramErr : noErr;
}

// --- sidecars -------------------------------------------------------------------------

std::string FSSidecarPathForPath(const std::string& path) {
  if (path.empty() || path == "/") return std::string();
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.find_last_of('/');
  if (slash == std::string::npos) return "._" + trimmed;
  return trimmed.substr(0, slash + 1) + "._" + trimmed.substr(slash + 1);
}

// Judges by the name alone, without looking at the contents. A bare "._" does not count, so at
// least one character remains after the prefix when FSListDirectory strips it.
bool FSIsSidecarName(const std::string& name) {
  return name.size() > 2 && name[0] == '.' && name[1] == '_';
}
