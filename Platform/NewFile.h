#pragma once
// Files the program writes are made new. Opening a name that already exists would write
// through whatever sits there: a link planted in a folder someone shared sends the bytes to
// the file it points at, and a truncating open destroys that file first. So a new file is
// created with O_CREAT | O_EXCL | O_NOFOLLOW, which fails on any existing entry (a link
// included), and a file that replaces another is written under a fresh unique name beside
// it and renamed over it once complete: the rename replaces the directory entry, a link
// included, and never writes into the file it named.
//
// Header-only: the movie, audio and document layers share nothing else.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

// A descriptor on a file that `path` did not name before, or -1 with errno set.
inline int PlatformCreateNewFile(const std::string& path, mode_t mode = 0644, int access = O_WRONLY) {
  return ::open(path.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

// "<folder>/.<name>.<tag>-<unique>" for `target`, the unique part differing per call.
inline std::string PlatformTemporaryNameBeside(const std::string& target, const std::string& tag) {
  static std::atomic<uint64_t> counter{0};
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  const uint64_t ticks = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  const uint64_t mixed = ticks * 0x9E3779B97F4A7C15ull ^ (counter.fetch_add(1) << 20) ^ uint64_t(::getpid());
  char unique[17];
  std::snprintf(unique, sizeof unique, "%016llx", static_cast<unsigned long long>(mixed));
  return (folder == "/" ? "" : folder) + "/." + name + "." + tag + "-" + unique;
}

// A file written beside `target` under a unique name and renamed over it by Commit. Until
// then, and after a failed Commit, destroying it closes and removes what was written; the
// target stays as it was.
//
// Made with a folder descriptor, `target` is a single name in that folder and every step
// (the creation, the rename, the removal) is taken beneath the descriptor, never by a path:
// the file lands in that folder whatever it is called by then. Path() is then
// "/proc/self/fd/<folder>/<temporary>", for a library that reads the file back by name.
class PlatformReplacementFile {
 public:
  PlatformReplacementFile(std::string target, const std::string& tag, mode_t mode = 0644, int access = O_WRONLY)
      : fTarget(std::move(target)) {
    Create(tag, mode, access);
  }
  // Beneath `folder`, which it keeps a duplicate of; `target` must be one name of it.
  PlatformReplacementFile(int folder, std::string target, const std::string& tag, mode_t mode = 0644,
                          int access = O_WRONLY)
      : fTarget(std::move(target)), fFolder(folder < 0 ? -1 : ::fcntl(folder, F_DUPFD_CLOEXEC, 0)) {
    if (folder < 0 || fFolder < 0 || fTarget.empty() || fTarget.find('/') != std::string::npos) {
      fError = folder < 0 || fFolder < 0 ? (errno != 0 ? errno : EBADF) : EINVAL;
      return;
    }
    Create(tag, mode, access);
  }
  PlatformReplacementFile(const PlatformReplacementFile&) = delete;
  PlatformReplacementFile& operator=(const PlatformReplacementFile&) = delete;
  ~PlatformReplacementFile() {
    Discard();
    if (fFolder >= 0) ::close(fFolder);
  }

  bool IsOpen() const { return fFd >= 0; }
  int Fd() const { return fFd; }
  // errno of the failed creation, 0 when the file was made.
  int Error() const { return fError; }
  const std::string& Path() const { return fPath; }
  const std::string& Target() const { return fTarget; }
  // True when made beneath a folder descriptor.
  bool IsBeneathFolder() const { return fFolder >= 0; }

  // Every byte, or false.
  bool WriteAll(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
      const ssize_t n = ::write(fFd, bytes, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes += n;
      size -= size_t(n);
    }
    return true;
  }

  // Flushes, closes and renames over the target; with `replace` false, only onto a name that
  // nothing (a link included) has, EEXIST otherwise. False when any step failed: nothing of
  // this file is left then, and the target is untouched.
  bool Commit(bool replace = true) {
    if (fFd < 0) return false;
    const bool flushed = ::fsync(fFd) == 0;
    const bool closed = ::close(fFd) == 0;
    fFd = -1;
    if (!flushed || !closed ||
        ::renameat2(Folder(), fName.c_str(), Folder(), fTarget.c_str(), replace ? 0 : RENAME_NOREPLACE) != 0) {
      const int error = errno;
      Discard();
      errno = error;
      return false;
    }
    fPath.clear();
    fName.clear();
    return true;
  }

  // Closes and removes the file, for a write that failed or was cancelled.
  void Discard() {
    if (fFd >= 0) ::close(fFd);
    fFd = -1;
    if (!fName.empty()) ::unlinkat(Folder(), fName.c_str(), 0);
    fPath.clear();
    fName.clear();
  }

 private:
  int Folder() const { return fFolder >= 0 ? fFolder : AT_FDCWD; }
  void Create(const std::string& tag, mode_t mode, int access) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      fName = PlatformTemporaryNameBeside(fTarget, tag);
      if (fFolder >= 0) fName.erase(0, fName.rfind('/') + 1);
      fFd = ::openat(Folder(), fName.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fFd >= 0 || errno != EEXIST) break;
    }
    fError = fFd >= 0 ? 0 : errno;
    if (fFd < 0) {
      fName.clear();
      return;
    }
    fPath = fFolder >= 0 ? "/proc/self/fd/" + std::to_string(fFolder) + "/" + fName : fName;
  }

  std::string fTarget;
  // The temporary's name: a path, or a name in fFolder.
  std::string fName;
  std::string fPath;
  int fFolder = -1;
  int fFd = -1;
  int fError = 0;
};
