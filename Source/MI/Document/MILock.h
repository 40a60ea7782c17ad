#pragma once
// The reader/writer lock of the interface side of a document. Any number of readers share
// it, or one writer holds it alone; readers are preferred (a reader enters at once while
// other readers are inside, even when a writer waits). The exclusive part is a flag under
// a mutex rather than a mutex, because the reader that releases it for the group is often
// not the reader that took it. The writer may take the write side again on its own thread
// (a document archived under the write side lets go of the values its last save kept, and an
// object released there takes the write side in its destructor); reads are not recursive.
// Unbalanced calls are the caller's error.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class MILock {
public:
  static constexpr int32_t kFree = 0;
  static constexpr int32_t kRead = 1;
  static constexpr int32_t kWrite = 2;

  MILock() = default;
  MILock(const MILock&) = delete;
  MILock& operator=(const MILock&) = delete;

  void lockRead();
  void unlockRead();
  void lockWrite();
  void unlockWrite();

  // What the last transition left; informational only.
  int32_t lockType() const;
  uint32_t readLockCount() const;

private:
  mutable std::mutex fAccessLock;
  std::condition_variable fReleased;
  // The exclusive part, held by the readers as a group or by one writer.
  bool fReadWriteHeld = false;
  uint32_t fReadLockCount = 0;
  int32_t fLockType = kFree;
  // The thread that holds the write side, and how many times it took it.
  std::thread::id fWriter;
  uint32_t fWriteDepth = 0;
};

// Holds a lock's write side for a scope, released however the scope ends.
class MIWriteLockGuard {
public:
  explicit MIWriteLockGuard(MILock& lock) : fLock(lock) { fLock.lockWrite(); }
  ~MIWriteLockGuard() { fLock.unlockWrite(); }
  MIWriteLockGuard(const MIWriteLockGuard&) = delete;
  MIWriteLockGuard& operator=(const MIWriteLockGuard&) = delete;

private:
  MILock& fLock;
};
