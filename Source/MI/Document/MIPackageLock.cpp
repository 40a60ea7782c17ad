#include "Source/MI/Document/MIPackageLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

std::string PackageLockPath(const std::string& folder) { return folder + "/" + kMIPackageLockFile; }

// The table lives as long as the process: a document closed while statics are destroyed
// still finds it.
std::map<MIPackageLock::Key, HeldPackageLock>& PackageLocksHeld() {
  static auto* locks = new std::map<MIPackageLock::Key, HeldPackageLock>();
  return *locks;
}

MIPackageLock::Key KeyOf(const struct stat& info) {
  return {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
}

}  // namespace

std::unique_ptr<MIPackageLock> MIPackageLock::acquire(const std::string& folder, MIPackageLockResult* result) {
  *result = MIPackageLockResult::kUnavailable;
  const int fd = ::open(PackageLockPath(folder).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0)
    return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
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
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK)
      *result = MIPackageLockResult::kHeldElsewhere;
    ::close(fd);
    return nullptr;
  }
  locks[key] = HeldPackageLock{fd, 1, ::getpid()};
  *result = MIPackageLockResult::kLocked;
  return std::unique_ptr<MIPackageLock>(new MIPackageLock(key));
}

bool MIPackageLock::isHeld(const std::string& folder) {
  const int fd = ::open(PackageLockPath(folder).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return false;
  struct stat info {};
  bool held = false;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    const std::lock_guard guard(PackageLocksGuard());
    const auto& locks = PackageLocksHeld();
    const auto found = locks.find(KeyOf(info));
    held = found != locks.end() && found->second.owner == ::getpid();
    // Taken for a moment and let go by the close below.
    if (!held)
      held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  }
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
