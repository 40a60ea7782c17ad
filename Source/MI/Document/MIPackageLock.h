#pragma once
// The lock that keeps one process at a time on a package: an advisory lock (flock) on the
// package folder itself, taken when a document opens or is made and held until it closes.
// A folder can always be opened for reading by whoever may open the document, and flock
// needs no more than that, so neither a stray ".lock" entry nor another account's files
// can keep the lock from being taken. The system lets go of it when the process ends in any
// way, so a lock left by a process that was killed never stops the next open. The lock goes
// with the folder when it is renamed, and a package reached through a symbolic link is
// locked as the folder the link leads to.
//
// Network file systems may refuse an exclusive lock on a folder opened for reading (NFS
// wants a file open for writing; some refuse locks on folders at all). There the lock is
// taken on the package's lock file (kMIPackageLockFile, made when missing and never removed)
// opened for reading and writing. The file's being there blocks nobody: only a lock on it
// does. A holder of the folder's own lock also takes the lock file's lock, making the file
// when it is missing, so that a process that can lock only the file (another machine on the
// same share) still finds the package held; a folder that takes no new file is held by its
// own lock alone.
//
// Within one process the lock is shared: documents of this process on the same package hold
// one lock between them (whether a package may be open twice in one process is the document
// controller's business). A process made by fork() does not share its parent's lock.

#include <compare>
#include <memory>
#include <string>

enum class MIPackageLockResult {
  kLocked,
  // Another process holds the package.
  kHeldElsewhere,
  // The folder could not be opened or locked (a file system without locks, say). The
  // package must not be opened for editing: nothing would keep another process off it.
  kUnavailable,
};

class MIPackageLock {
public:
  // Takes the lock of the package folder. Null unless `*result` is kLocked; with kUnavailable,
  // `*error` (when given) is the system's reason.
  static std::unique_ptr<MIPackageLock> acquire(const std::string& folder, MIPackageLockResult* result,
                                                int* error = nullptr);
  // The lock of a folder that nobody holds, this process included: for whoever removes what
  // a process that is gone left. Null when any holder has it or it cannot be taken.
  static std::unique_ptr<MIPackageLock> acquireUnshared(const std::string& folder);
  // True when some process, this one included, holds the lock of the package.
  static bool isHeld(const std::string& folder);

  // The call that takes and releases the locks (flock by default), for tests that make the
  // file system refuse it. Null puts flock back.
  using LockCall = int (*)(int fd, int operation);
  static void setLockCall(LockCall call);

  MIPackageLock(const MIPackageLock&) = delete;
  MIPackageLock& operator=(const MIPackageLock&) = delete;
  // Lets go of this holder's share; the last share releases the lock.
  ~MIPackageLock();

  // A locked folder, by the file system's identity of it.
  struct Key {
    unsigned long long device;
    unsigned long long inode;
    auto operator<=>(const Key&) const = default;
  };

  // The folder this lock holds, whatever it is called now.
  Key key() const { return fKey; }
  // True when `folder` (links followed) is the folder this lock holds.
  bool holds(const std::string& folder) const;
  // The path at which the held folder is found now (after a rename, say), checked to lead to
  // it; empty when it cannot be found (removed, or out of this process's reach).
  std::string currentPath() const;

  // The folder a path's lock is taken on: the absolute path without links, "." or ".." of
  // the folder the path leads to. Empty, with `*error` (when given) the reason, when the path
  // leads to no folder or cannot be resolved.
  static std::string folderToLock(const std::string& path, int* error = nullptr);

private:
  explicit MIPackageLock(Key key) : fKey(key) {}
  Key fKey;

public:
  // acquireUnshared, telling why there is no lock: kHeldElsewhere when some holder has it,
  // this process included.
  static std::unique_ptr<MIPackageLock> acquireUnshared(const std::string& folder, MIPackageLockResult* result);
};
