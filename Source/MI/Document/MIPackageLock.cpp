#include "Source/MI/Document/MIPackageLock.h"

#include "Source/MI/Document/MIPackage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>

namespace {

struct HeldPackageLock {
  // The folder, open for reading: holds the folder's own lock, and finds it after a rename.
  int fd = -1;
  // The package's lock file, when the lock is taken on it (or also on it); else -1.
  int fileFd = -1;
  int shares = 0;
  // The process that took it: a child made by fork() finds its parent's entries here.
  pid_t owner = 0;
};

std::mutex& PackageLocksGuard() {
  static std::mutex guard;
  return guard;
}

// The table lives as long as the process: a document closed while statics are destroyed
// still finds it.
std::map<MIPackageLock::Key, HeldPackageLock>& PackageLocksHeld() {
  static auto* locks = new std::map<MIPackageLock::Key, HeldPackageLock>();
  return *locks;
}

std::atomic<MIPackageLock::LockCall> gLockCall{nullptr};

int CallLock(int fd, int operation) {
  const MIPackageLock::LockCall call = gLockCall.load();
  return call != nullptr ? call(fd, operation) : ::flock(fd, operation);
}

MIPackageLock::Key KeyOf(const struct stat& info) {
  return {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
}

void CloseKeepingErrno(int fd) {
  const int error = errno;
  ::close(fd);
  errno = error;
}

// The package folder itself, opened for reading only; links on the way are followed, so
// that every road to one package meets the same lock. -1 with errno set when it cannot be
// opened as a folder.
int OpenPackageFolder(const std::string& folder, struct stat* info) {
  const std::string resolved = MIPackageLock::folderToLock(folder);
  if (resolved.empty())
    return -1;
  const int fd = ::open(resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return -1;
  if (::fstat(fd, info) != 0) {
    CloseKeepingErrno(fd);
    return -1;
  }
  return fd;
}

// The reasons a file system gives for a lock it does not take on a folder opened for
// reading, which a lock file opened for writing may still get.
bool FolderLockRefusedHere(int error) {
  return error == EBADF || error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL ||
         error == ENOSYS;
}

// The package's lock file opened for reading and writing; made when `create` and missing
// (`*created` tells). -1 with errno set when there is none or it is not a plain file that
// can be opened so (a folder or a link in its place, a file of another account).
int OpenLockFile(int folderFd, bool create, bool* created) {
  *created = false;
  int fd = -1;
  if (create) {
    fd = ::openat(folderFd, kMIPackageLockFile, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY,
                  0644);
    *created = fd >= 0;
  }
  if (fd < 0 && (!create || errno == EEXIST))
    fd = ::openat(folderFd, kMIPackageLockFile, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
  if (fd < 0)
    return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (*created)
      ::unlinkat(folderFd, kMIPackageLockFile, 0);
    *created = false;
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

enum class LockTaken { kLocked, kHeldElsewhere, kUnavailable };

// Takes the lock of the package whose folder is open as `folderFd`: the folder's own lock,
// or where the file system refuses that, the lock file's; with `mayCreate`, a holder of the
// folder's lock holds the lock file too, made when missing. With kLocked, `*fileFd` is the
// lock file held too (or -1); with kUnavailable, `*error` is the reason. Nothing is left in
// the package unless the lock file's lock is had; without `mayCreate` no lock file is made.
LockTaken TakePackageLock(int folderFd, bool mayCreate, int* fileFd, int* error) {
  *fileFd = -1;
  *error = 0;
  bool created = false;
  if (CallLock(folderFd, LOCK_EX | LOCK_NB) == 0) {
    // A process that could lock only the lock file may hold the package through it; and one
    // that can lock only the lock file (on another machine of a network share) finds the
    // package held only by that file's lock: the file is made when missing and held too. A
    // package whose folder takes no new file (read only) is held by the folder alone.
    const int fd = OpenLockFile(folderFd, mayCreate, &created);
    if (fd < 0)
      return LockTaken::kLocked;
    if (CallLock(fd, LOCK_EX | LOCK_NB) == 0) {
      *fileFd = fd;
      return LockTaken::kLocked;
    }
    const bool heldElsewhere = errno == EWOULDBLOCK;
    ::close(fd);
    if (!heldElsewhere) {
      if (created)
        ::unlinkat(folderFd, kMIPackageLockFile, 0);
      return LockTaken::kLocked;
    }
    CallLock(folderFd, LOCK_UN);
    return LockTaken::kHeldElsewhere;
  }
  if (errno == EWOULDBLOCK)
    return LockTaken::kHeldElsewhere;
  if (!FolderLockRefusedHere(errno)) {
    *error = errno;
    return LockTaken::kUnavailable;
  }
  const int folderError = errno;
  const int fd = OpenLockFile(folderFd, mayCreate, &created);
  if (fd < 0) {
    // The folder's refusal says more than a lock file that could not be made.
    *error = folderError;
    return LockTaken::kUnavailable;
  }
  if (CallLock(fd, LOCK_EX | LOCK_NB) == 0) {
    *fileFd = fd;
    return LockTaken::kLocked;
  }
  const int why = errno;
  ::close(fd);
  if (why == EWOULDBLOCK)
    return LockTaken::kHeldElsewhere;
  // Neither lock can be had: the package is left as it was found.
  if (created)
    ::unlinkat(folderFd, kMIPackageLockFile, 0);
  *error = why;
  return LockTaken::kUnavailable;
}

}  // namespace

void MIPackageLock::setLockCall(LockCall call) { gLockCall.store(call); }

std::string MIPackageLock::folderToLock(const std::string& path, int* error) {
  auto fail = [error](int why) {
    if (error != nullptr)
      *error = why;
    return std::string();
  };
  if (error != nullptr)
    *error = 0;
  // A name with a NUL in it would be cut there and name another file.
  if (path.empty())
    return fail(ENOENT);
  if (path.find('\0') != std::string::npos)
    return fail(EINVAL);
  if (path.size() >= PATH_MAX)
    return fail(ENAMETOOLONG);
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr)
    return fail(errno);
  struct stat info {};
  if (::stat(resolved, &info) != 0)
    return fail(errno);
  if (!S_ISDIR(info.st_mode))
    return fail(ENOTDIR);
  return resolved;
}

std::unique_ptr<MIPackageLock> MIPackageLock::acquire(const std::string& folder, MIPackageLockResult* result,
                                                      int* error) {
  *result = MIPackageLockResult::kUnavailable;
  if (error != nullptr)
    *error = 0;
  struct stat info {};
  const int fd = OpenPackageFolder(folder, &info);
  if (fd < 0) {
    if (error != nullptr)
      *error = errno;
    return nullptr;
  }
  const Key key = KeyOf(info);
  const std::lock_guard guard(PackageLocksGuard());
  auto& locks = PackageLocksHeld();
  const auto found = locks.find(key);
  if (found != locks.end() && found->second.owner == ::getpid()) {
    ::close(fd);
    ++found->second.shares;
    *result = MIPackageLockResult::kLocked;
    return std::unique_ptr<MIPackageLock>(new MIPackageLock(key));
  }
  // The parent's lock, inherited with its descriptor, is the parent's: the lock below meets it.
  if (found != locks.end())
    locks.erase(found);
  int fileFd = -1;
  int why = 0;
  switch (TakePackageLock(fd, true, &fileFd, &why)) {
    case LockTaken::kLocked:
      break;
    case LockTaken::kHeldElsewhere:
      *result = MIPackageLockResult::kHeldElsewhere;
      ::close(fd);
      return nullptr;
    case LockTaken::kUnavailable:
      if (error != nullptr)
        *error = why;
      ::close(fd);
      return nullptr;
  }
  locks[key] = HeldPackageLock{fd, fileFd, 1, ::getpid()};
  *result = MIPackageLockResult::kLocked;
  return std::unique_ptr<MIPackageLock>(new MIPackageLock(key));
}

std::unique_ptr<MIPackageLock> MIPackageLock::acquireUnshared(const std::string& folder) {
  struct stat info {};
  const int fd = OpenPackageFolder(folder, &info);
  if (fd < 0)
    return nullptr;
  const Key key = KeyOf(info);
  const std::lock_guard guard(PackageLocksGuard());
  auto& locks = PackageLocksHeld();
  const auto found = locks.find(key);
  int fileFd = -1;
  int why = 0;
  if ((found != locks.end() && found->second.owner == ::getpid()) ||
      TakePackageLock(fd, true, &fileFd, &why) != LockTaken::kLocked) {
    ::close(fd);
    return nullptr;
  }
  locks[key] = HeldPackageLock{fd, fileFd, 1, ::getpid()};
  return std::unique_ptr<MIPackageLock>(new MIPackageLock(key));
}

bool MIPackageLock::isHeld(const std::string& folder) {
  struct stat info {};
  const int fd = OpenPackageFolder(folder, &info);
  if (fd < 0)
    return false;
  const std::lock_guard guard(PackageLocksGuard());
  const auto& locks = PackageLocksHeld();
  const auto found = locks.find(KeyOf(info));
  if (found != locks.end() && found->second.owner == ::getpid()) {
    ::close(fd);
    return true;
  }
  // Taken for a moment and let go by the closes below (flock belongs to its descriptor
  // alone: a lock this process holds through another one is not released). Where only a lock
  // file can be locked and there is none, nobody holds the package.
  int fileFd = -1;
  int why = 0;
  const bool held = TakePackageLock(fd, false, &fileFd, &why) == LockTaken::kHeldElsewhere;
  if (fileFd >= 0)
    ::close(fileFd);
  ::close(fd);
  return held;
}

bool MIPackageLock::holds(const std::string& folder) const {
  struct stat info {};
  return !folder.empty() && folder.find('\0') == std::string::npos && ::stat(folder.c_str(), &info) == 0 &&
         S_ISDIR(info.st_mode) && KeyOf(info) == fKey;
}

std::string MIPackageLock::currentPath() const {
  int fd = -1;
  {
    const std::lock_guard guard(PackageLocksGuard());
    const auto& locks = PackageLocksHeld();
    const auto found = locks.find(fKey);
    if (found == locks.end() || found->second.owner != ::getpid())
      return {};
    fd = found->second.fd;
  }
  // The system's name of the open folder: where it is now, or it with " (deleted)" after it
  // once it is gone, which the check below refuses like any path that leads elsewhere.
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string target(PATH_MAX, '\0');
  const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<size_t>(length) >= target.size() || target[0] != '/')
    return {};
  target.resize(static_cast<size_t>(length));
  return holds(target) ? target : std::string();
}

MIPackageLock::~MIPackageLock() {
  const std::lock_guard guard(PackageLocksGuard());
  auto& locks = PackageLocksHeld();
  const auto found = locks.find(fKey);
  if (found == locks.end() || found->second.owner != ::getpid())
    return;
  if (--found->second.shares > 0)
    return;
  // The lock file stays: removing it could let two processes lock two files of one name.
  if (found->second.fileFd >= 0)
    ::close(found->second.fileFd);
  ::close(found->second.fd);
  locks.erase(found);
}

std::unique_ptr<MIPackageLock> MIPackageLock::acquireUnshared(const std::string& folder, MIPackageLockResult* result) {
  std::unique_ptr<MIPackageLock> lock = acquireUnshared(folder);
  if (lock != nullptr)
    *result = MIPackageLockResult::kLocked;
  else
    *result = isHeld(folder) ? MIPackageLockResult::kHeldElsewhere : MIPackageLockResult::kUnavailable;
  return lock;
}
