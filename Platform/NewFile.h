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
class PlatformReplacementFile {
 public:
  PlatformReplacementFile(std::string target, const std::string& tag, mode_t mode = 0644, int access = O_WRONLY)
      : fTarget(std::move(target)) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      fPath = PlatformTemporaryNameBeside(fTarget, tag);
      fFd = PlatformCreateNewFile(fPath, mode, access);
      if (fFd >= 0 || errno != EEXIST) break;
    }
    fError = fFd >= 0 ? 0 : errno;
    if (fFd < 0) fPath.clear();
  }
  PlatformReplacementFile(const PlatformReplacementFile&) = delete;
  PlatformReplacementFile& operator=(const PlatformReplacementFile&) = delete;
  ~PlatformReplacementFile() { Discard(); }

  bool IsOpen() const { return fFd >= 0; }
  int Fd() const { return fFd; }
  // errno of the failed creation, 0 when the file was made.
  int Error() const { return fError; }
  const std::string& Path() const { return fPath; }
  const std::string& Target() const { return fTarget; }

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

  // Flushes, closes and renames over the target. False when any step failed: nothing of
  // this file is left then, and the target is untouched.
  bool Commit() {
    if (fFd < 0) return false;
    const bool flushed = ::fsync(fFd) == 0;
    const bool closed = ::close(fFd) == 0;
    fFd = -1;
    if (!flushed || !closed || std::rename(fPath.c_str(), fTarget.c_str()) != 0) {
      Discard();
      return false;
    }
    fPath.clear();
    return true;
  }

  // Closes and removes the file, for a write that failed or was cancelled.
  void Discard() {
    if (fFd >= 0) ::close(fFd);
    fFd = -1;
    if (!fPath.empty()) ::unlink(fPath.c_str());
    fPath.clear();
  }

 private:
  std::string fTarget;
  std::string fPath;
  int fFd = -1;
  int fError = 0;
};
