#pragma once
// The lock that keeps one process at a time on a package: an advisory lock (flock) on the
// file ".lock" inside it, taken when a document opens or is made and held until it closes.
// The system lets go of it when the process ends in any way, so a lock left by a process
// that was killed never stops the next open. The file itself stays: removing it would let a
// second process lock a new file while the first still holds the old one.
//
// Within one process the lock is shared: documents of this process on the same package hold
// one lock between them (whether a package may be open twice in one process is the document
// controller's business). A process made by fork() does not share its parent's lock.

#include <compare>
#include <memory>
#include <string>

// The lock file's name inside a package.
inline constexpr const char* kMIPackageLockFile = ".lock";

enum class MIPackageLockResult {
  kLocked,
  // Another process holds the package.
  kHeldElsewhere,
  // The lock file could not be made or locked (a file system without locks, say): the
  // package opens unlocked.
  kUnavailable,
};

class MIPackageLock {
public:
  // Takes the lock of the package folder. Null unless `*result` is kLocked.
  static std::unique_ptr<MIPackageLock> acquire(const std::string& folder, MIPackageLockResult* result);
  // True when some process, this one included, holds the lock of the package. Makes no lock
  // file where there is none.
  static bool isHeld(const std::string& folder);

  MIPackageLock(const MIPackageLock&) = delete;
  MIPackageLock& operator=(const MIPackageLock&) = delete;
  // Lets go of this holder's share; the last share releases the lock.
  ~MIPackageLock();

  // A lock file, by the file system's identity of it.
  struct Key {
    unsigned long long device;
    unsigned long long inode;
    auto operator<=>(const Key&) const = default;
  };

private:
  explicit MIPackageLock(Key key) : fKey(key) {}
  Key fKey;
};
