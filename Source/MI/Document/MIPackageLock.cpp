#include "Source/MI/Document/MIPackageLock.h"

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
  int fd = -1;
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

// The package folder itself, opened for reading only; links on the way are followed, so
// that every road to one package meets the same lock. -1 with errno set when it cannot be
// opened as a folder.
int OpenPackageFolder(const std::string& folder, struct stat* info) {
  char resolved[PATH_MAX];
  if (::realpath(folder.c_str(), resolved) == nullptr)
    return -1;
  const int fd = ::open(resolved, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return -1;
  if (::fstat(fd, info) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

void MIPackageLock::setLockCall(LockCall call) { gLockCall.store(call); }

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
  if (CallLock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    if (why == EWOULDBLOCK)
      *result = MIPackageLockResult::kHeldElsewhere;
    else if (error != nullptr)
      *error = why;
    ::close(fd);
    return nullptr;
  }
  locks[key] = HeldPackageLock{fd, 1, ::getpid()};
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
  if ((found != locks.end() && found->second.owner == ::getpid()) || CallLock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  locks[key] = HeldPackageLock{fd, 1, ::getpid()};
  return std::unique_ptr<MIPackageLock>(new MIPackageLock(key));
}

bool MIPackageLock::isHeld(const std::string& folder) {
  struct stat info {};
  const int fd = OpenPackageFolder(folder, &info);
  if (fd < 0)
    return false;
  bool held = false;
  {
    const std::lock_guard guard(PackageLocksGuard());
    const auto& locks = PackageLocksHeld();
    const auto found = locks.find(KeyOf(info));
    held = found != locks.end() && found->second.owner == ::getpid();
  }
  // Taken for a moment and let go by the close below (flock belongs to this descriptor
  // alone: a lock this process holds through another one is not released).
  if (!held)
    held = CallLock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

MIPackageLock::~MIPackageLock() {
  const std::lock_guard guard(PackageLocksGuard());
  auto& locks = PackageLocksHeld();
  const auto found = locks.find(fKey);
  if (found == locks.end() || found->second.owner != ::getpid())
    return;
  if (--found->second.shares > 0)
    return;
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
