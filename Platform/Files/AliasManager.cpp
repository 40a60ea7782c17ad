/*
 * Creates, updates and resolves aliases: serialized records that can find a file or folder again
 * after it has moved together with the file that refers to it. recordFor and setBase fill a record
 * from the target's stat data and its path relative to a base folder, and store serializes it into
 * the handle. FSResolveAlias tries the recorded places in a fixed order and rewrites the record
 * when the target turns up elsewhere. FSResolveAliasFile applies this to alias files, whose record
 * is read from a sidecar resource, and can follow a chain of them.
 */
#include "Platform/Files/AliasManager.h"

#include "Platform/Files/AliasRecord.h"
#include "Platform/Files/SidecarStore.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

constexpr int kMaxAliasChain = 10;

// A folder is its own base; anything else, including a path that stat cannot reach, gives its
// parent.
std::string folderOf(const FSRef& ref) {
  struct stat info {};
  if (::stat(ref.path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return ref.path;
  return std::filesystem::path(ref.path).parent_path().string();
}

OSErr recordFor(const FSRef* target, AliasRecord* record) {
  if (target == nullptr || target->path.empty()) return paramErr;
  struct stat info {};
  // stat follows symbolic links, so the device and inode recorded are those of the file a link
  // leads to.
  if (::stat(target->path.c_str(), &info) != 0) return SidecarStore::errorFromErrno(errno);
  record->isFolder = S_ISDIR(info.st_mode);
  record->hasIdentity = true;
  record->device = static_cast<std::uint64_t>(info.st_dev);
  record->inode = static_cast<std::uint64_t>(info.st_ino);
  record->size = static_cast<std::uint64_t>(info.st_size);
  record->modificationSeconds = info.st_mtim.tv_sec;
  record->modificationNanoseconds = static_cast<std::uint32_t>(info.st_mtim.tv_nsec);
  record->absolutePath = target->path;
  record->name = std::filesystem::path(target->path).filename().string();
  if (target->path == "/") record->name.clear();
  return noErr;
}

// Needs absolutePath, so recordFor has to run first. With the base /a/b and the target /a/c/d, the
// relative path is ../c/d.
void setBase(const FSRef* fromFile, AliasRecord* record) {
  record->basePath.clear();
  record->relativePath.clear();
  if (fromFile == nullptr || fromFile->path.empty()) return;
  record->basePath = folderOf(*fromFile);
  record->relativePath =
      std::filesystem::path(record->absolutePath).lexically_relative(record->basePath).string();
  // The target is the base folder itself. An empty path means no relative place to try, since
  // joined then returns nothing.
  if (record->relativePath == ".") record->relativePath.clear();
}

// The handle is replaced only when serializing succeeds; otherwise it keeps its old bytes.
OSErr store(const AliasRecord& record, AliasHandle* alias) {
  std::optional<std::vector<std::uint8_t>> bytes = record.serialize();
  if (!bytes) return errFSNameTooLong;
  *alias = std::move(*bytes);
  return noErr;
}

// A target not recorded as a folder has to be a regular file, so a device or socket at the path is
// refused.
bool kindMatches(const AliasRecord& record, const struct stat& info) {
  return record.isFolder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
}

bool tryPlace(const AliasRecord& record, const std::string& path, bool needIdentity, FSRef* target) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !kindMatches(record, info)) return false;
  // Device and inode tell the recorded file from another one now at the same path. A record
  // without them accepts what it finds there.
  if (needIdentity && record.hasIdentity &&
      (static_cast<std::uint64_t>(info.st_dev) != record.device ||
       static_cast<std::uint64_t>(info.st_ino) != record.inode))
    return false;
  bool isDirectory = false;
  return FSPathMakeRef(path.c_str(), target, &isDirectory) == noErr;
}

// An empty part yields no candidate; joining an empty rest would otherwise offer the folder itself
// as the target.
std::string joined(const std::string& folder, const std::string& rest) {
  if (folder.empty() || rest.empty()) return std::string();
  return (std::filesystem::path(folder) / rest).lexically_normal().string();
}

}  // namespace

OSErr FSNewAlias(const FSRef* fromFile, const FSRef* target, AliasHandle* inAlias) {
  if (inAlias == nullptr) return paramErr;
  AliasRecord record;
  if (const OSErr err = recordFor(target, &record); err != noErr) return err;
  setBase(fromFile, &record);
  return store(record, inAlias);
}

OSErr FSNewAliasMinimal(const FSRef* target, AliasHandle* inAlias) {
  return FSNewAlias(nullptr, target, inAlias);
}

// Works on the path alone, so the target need not exist and the caller has to say whether it is a
// folder. The record gets no base folder.
OSErr FSNewAliasFromPath(const std::string& absolutePath, bool isFolder, AliasHandle* inAlias) {
  if (inAlias == nullptr || absolutePath.empty() || absolutePath.front() != '/') return paramErr;
  AliasRecord record;
  record.isFolder = isFolder;
  record.absolutePath = std::filesystem::path(absolutePath).lexically_normal().string();
  record.name = std::filesystem::path(record.absolutePath).filename().string();
  return store(record, inAlias);
}

OSErr FSNewAliasFromSymbolicLink(const std::string& linkPath, AliasHandle* inAlias) {
  struct stat info {};
  // lstat looks at the link itself, where stat would report on its target.
  if (::lstat(linkPath.c_str(), &info) != 0) return SidecarStore::errorFromErrno(errno);
  if (!S_ISLNK(info.st_mode)) return paramErr;
  std::error_code error;
  const std::filesystem::path link = std::filesystem::absolute(linkPath, error);
  if (error) return paramErr;
  const std::filesystem::path target = std::filesystem::read_symlink(link, error);
  if (error) return SidecarStore::errorFromErrno(error.value());
  // A relative link counts from the folder that holds it, not from the working directory. ../t in
  // /a/l gives /a/../t, which FSNewAliasFromPath normalizes to /t.
  const std::filesystem::path absolute = target.is_absolute() ? target : link.parent_path() / target;
  struct stat targetInfo {};
  // A link whose target is missing still gets an alias, recorded as one to a file.
  const bool isFolder = ::stat(absolute.c_str(), &targetInfo) == 0 && S_ISDIR(targetInfo.st_mode);
  return FSNewAliasFromPath(absolute.string(), isFolder, inAlias);
}

OSErr FSUpdateAlias(const FSRef* fromFile, const FSRef* target, AliasHandle* alias, bool* wasChanged) {
  if (alias == nullptr) return paramErr;
  AliasRecord record;
  if (const OSErr err = recordFor(target, &record); err != noErr) return err;
  setBase(fromFile, &record);
  AliasHandle updated;
  if (const OSErr err = store(record, &updated); err != noErr) return err;
  // Compares the whole serialized record, so a difference counts even when the path is the same.
  if (wasChanged != nullptr) *wasChanged = updated != *alias;
  *alias = std::move(updated);
  return noErr;
}

OSErr FSResolveAlias(const FSRef* fromFile, AliasHandle* alias, FSRef* target, bool* wasChanged) {
  if (alias == nullptr || target == nullptr) return paramErr;
  if (wasChanged != nullptr) *wasChanged = false;
  std::optional<AliasRecord> record = AliasRecord::parse(*alias);
  if (!record) return paramErr;
  // The caller's file takes precedence over the recorded base, so an alias moved along with its
  // target looks near its new place.
  const std::string base = (fromFile != nullptr && !fromFile->path.empty()) ? folderOf(*fromFile) : record->basePath;

  // The old path counts only with the same identity. The tries below do not ask for it, so a file
  // replaced in place by a new inode, or a copied folder tree, still resolves through the base
  // folder.
  if (tryPlace(*record, record->absolutePath, true, target)) return noErr;
  const bool found = tryPlace(*record, joined(base, record->relativePath), false, target) ||
                     tryPlace(*record, joined(base, record->name), false, target);
  if (!found) return fnfErr;

  AliasRecord updated;
  // The target is already found, so failing to refresh the record does not fail the call; the
  // alias just stays as it was.
  if (recordFor(target, &updated) != noErr) return noErr;
  updated.basePath = record->basePath;
  updated.relativePath = record->relativePath;
  if (!base.empty()) {
    updated.basePath = base;
    updated.relativePath = std::filesystem::path(updated.absolutePath).lexically_relative(base).string();
  }
  if (store(updated, alias) == noErr && wasChanged != nullptr) *wasChanged = true;
  return noErr;
}

OSErr FSResolveAliasFile(FSRef* theRef, bool resolveAliasChains, bool* targetIsFolder, bool* wasAliased) {
  if (theRef == nullptr || theRef->path.empty()) return paramErr;
  if (wasAliased != nullptr) *wasAliased = false;
  // Follows at most ten aliases; if the file reached by the tenth is an alias too, the answer is
  // fnfErr.
  for (int hop = 0; hop <= kMaxAliasChain; ++hop) {
    struct stat info {};
    if (::stat(theRef->path.c_str(), &info) != 0) return SidecarStore::errorFromErrno(errno);
    if (targetIsFolder != nullptr) *targetIsFolder = S_ISDIR(info.st_mode);
    if (S_ISDIR(info.st_mode)) return noErr;
    // Read straight from the sidecar, without touching the chain of open resource files.
    std::optional<AliasHandle> alias = SidecarStore::readResource(theRef->path, kAliasResourceType, 0);
    if (!alias) return noErr;
    if (hop == kMaxAliasChain) return fnfErr;  // a chain this long is a loop
    // The copy is the base for resolving, and it restores theRef should the resolve fail after
    // writing to it.
    const FSRef aliasFile = *theRef;
    // Any refreshed record goes only into the local handle and is not written back to the sidecar.
    if (const OSErr err = FSResolveAlias(&aliasFile, &*alias, theRef, nullptr); err != noErr) {
      *theRef = aliasFile;
      return err;
    }
    if (wasAliased != nullptr) *wasAliased = true;
    if (!resolveAliasChains) {
      struct stat resolved {};
      // The value set above describes the alias file, so the target is looked at again before
      // returning.
      if (targetIsFolder != nullptr && ::stat(theRef->path.c_str(), &resolved) == 0)
        *targetIsFolder = S_ISDIR(resolved.st_mode);
      return noErr;
    }
  }
  return noErr;
}
