// A path from arbitrary bytes turned into the folder a package's lock is taken on, inside a
// scratch tree of packages, folders, files and links (to a package, upwards, to itself, to
// nothing): the answer is a folder's absolute path without links, "." or ".." or trailing
// slashes, the same one the system's own resolution gives, and the same again when resolved
// once more; anything else is refused with a reason. A folder found inside the scratch tree
// is locked, found held and released. Nothing outside the scratch tree is changed: paths that
// lead out of it are only resolved.

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "Source/MI/Document/MIPackageLock.h"

namespace {

void Require(bool holds) {
  if (!holds)
    __builtin_trap();
}

// The scratch tree of this run, removed when the run ends.
struct ScratchTree {
  ScratchTree() {
    char name[] = "/tmp/package-lock-path-fuzz-XXXXXX";
    Require(::mkdtemp(name) != nullptr);
    char resolved[PATH_MAX];
    Require(::realpath(name, resolved) != nullptr);
    path = resolved;
    namespace fs = std::filesystem;
    fs::create_directories(path + "/Song.ZOK/Media");
    fs::create_directories(path + "/Music/Song v1.ZOK");
    std::ofstream(path + "/Song.ZOK/project.zov") << "archive";
    std::ofstream(path + "/file.ZOK") << "not a folder";
    fs::create_directory_symlink("Song.ZOK", path + "/Link.ZOK");
    fs::create_directory_symlink("..", path + "/Music/Up");
    fs::create_symlink("Loop", path + "/Loop");
    fs::create_symlink("missing.ZOK", path + "/Dangling.ZOK");
    fs::create_symlink("Link.ZOK", path + "/LinkToLink.ZOK");
  }
  ~ScratchTree() {
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
  std::string path;
};

const std::string& Scratch() {
  static const ScratchTree tree;
  return tree.path;
}

bool IsInside(const std::string& path, const std::string& folder) {
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

// An absolute path of plain names: no empty, "." or ".." component and no trailing slash.
bool IsPlainAbsolutePath(const std::string& path) {
  if (path.empty() || path[0] != '/')
    return false;
  if (path == "/")
    return true;
  size_t start = 1;
  for (;;) {
    const size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..")
      return false;
    if (slash == std::string::npos)
      return true;
    start = slash + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // Paths are taken in the scratch tree; "..", links and absolute paths may still lead out.
  const std::string path = !input.empty() && input[0] == '/' ? input : Scratch() + "/" + input;
  int error = -1;
  const std::string folder = MIPackageLock::folderToLock(path, &error);
  Require(folder.empty() == (error != 0));
  if (folder.empty()) {
    MIPackageLockResult result = MIPackageLockResult::kLocked;
    Require(MIPackageLock::acquire(path, &result) == nullptr);
    Require(result == MIPackageLockResult::kUnavailable);
    return 0;
  }
  Require(IsPlainAbsolutePath(folder));
  struct stat info {};
  Require(::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
  // The system's own resolution of the same path agrees.
  if (path.find('\0') == std::string::npos) {
    char resolved[PATH_MAX];
    Require(::realpath(path.c_str(), resolved) != nullptr && folder == resolved);
  }
  int again = -1;
  Require(MIPackageLock::folderToLock(folder, &again) == folder && again == 0);
  Require(MIPackageLock::folderToLock(folder + "/", &again) == folder);
  if (!IsInside(folder, Scratch()))
    return 0;

  // A folder of the scratch tree: locked by whichever road, held, found, and let go.
  MIPackageLockResult result = MIPackageLockResult::kUnavailable;
  std::unique_ptr<MIPackageLock> lock = MIPackageLock::acquire(path, &result);
  Require(result == MIPackageLockResult::kLocked && lock != nullptr);
  Require(lock->holds(folder) && lock->currentPath() == folder);
  Require(lock->key().device == static_cast<unsigned long long>(info.st_dev) &&
          lock->key().inode == static_cast<unsigned long long>(info.st_ino));
  Require(MIPackageLock::isHeld(folder) && MIPackageLock::acquireUnshared(folder) == nullptr);
  lock.reset();
  Require(!MIPackageLock::isHeld(path));
  return 0;
}
