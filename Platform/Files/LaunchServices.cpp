/*
 * Classifies the item at a path into a set of flags and fetches its icon data. The flags come from
 * the file system and the spelling of the name alone: the link itself is examined for the link
 * flags, its target for folder, file and volume. Icon data comes from the item's sidecar, with a
 * fixed eight-byte family when the sidecar yields none. The functions share no state and need no
 * order of calls.
 */
#include "Platform/Files/LaunchServices.h"

#include "Platform/Files/SidecarStore.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

namespace {

// "Foo.APP" gives ".app", so package names match in either case; a path ending in a slash has no
// file name and gives an empty extension.
std::string lowerExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

bool isPackageExtension(const std::string& extension) {
  static const std::array<const char*, 6> kPackages = {".app", ".bundle", ".framework", ".plugin", ".zok", ".diviriz"};
  return std::any_of(kPackages.begin(), kPackages.end(), [&](const char* e) { return extension == e; });
}

// A folder is a mount point when its parent is on another device, or when both are the same
// folder, as at the top of a tree.
bool isMountPoint(const std::string& path, const struct stat& info) {
  if (path == "/") return true;
  struct stat parent {};
  const std::string parentPath = std::filesystem::path(path).parent_path().string();
  return ::stat(parentPath.c_str(), &parent) == 0 && (parent.st_dev != info.st_dev || parent.st_ino == info.st_ino);
}

}  // namespace

OSStatus LSCopyItemInfoForPath(const std::string& path, std::uint32_t, std::uint32_t* flags) {
  if (flags == nullptr || path.empty()) return paramErr;
  struct stat link {};
  struct stat info {};
  // Both calls must succeed, so a link whose target is gone is reported as not found.
  if (::lstat(path.c_str(), &link) != 0 || ::stat(path.c_str(), &info) != 0) return fnfErr;
  std::uint32_t out = 0;
  if (S_ISLNK(link.st_mode)) out |= kLSItemInfoIsSymlink | kLSItemInfoIsAliasFile;
  const std::string name = std::filesystem::path(path).filename().string();
  // The name tested is the one in the path, so a link is judged by its own name and not by its
  // target's.
  if (!name.empty() && name.front() == '.') out |= kLSItemInfoIsInvisible;
  if (S_ISDIR(info.st_mode)) {
    out |= kLSItemInfoIsContainer;
    const std::string extension = lowerExtension(path);
    if (isPackageExtension(extension)) out |= kLSItemInfoIsPackage;
    if (extension == ".app") out |= kLSItemInfoIsApplication;
    if (isMountPoint(path, info)) out |= kLSItemInfoIsVolume;
  } else {
    out |= kLSItemInfoIsPlainFile;
    // One execute bit is enough, whether for owner, group or others; it need not apply to the
    // calling user.
    if (S_ISREG(info.st_mode) && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
      out |= kLSItemInfoIsApplication;
  }
  *flags = out;
  return noErr;
}

OSErr IconFamilyDataForPath(const std::string& path, std::vector<std::uint8_t>* iconFamily) {
  if (iconFamily == nullptr) return paramErr;
  struct stat info {};
  // Checked first so that a missing item gives an error instead of the empty family.
  if (::stat(path.c_str(), &info) != 0) return SidecarStore::errorFromErrno(errno);
  if (std::optional<std::vector<std::uint8_t>> icon =
          SidecarStore::readResource(path, kIconFamilyType, kCustomIconResource)) {
    *iconFamily = std::move(*icon);
    return noErr;
  }
  *iconFamily = {0x69, 0x63, 0x6E, 0x73, 0x00, 0x00, 0x00, 0x08};
  return noErr;
}
