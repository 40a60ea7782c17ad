#include "Source/MI/Document/MILock.h"

void MILock::lockRead() {
  std::unique_lock<std::mutex> lock(fAccessLock);
  // Waiting on the condition releases the access mutex, so the readers and the writer
  // inside can leave. Readers queued behind a writer wake together: the first one in takes
  // the exclusive part for the group and the others join it, as readers that arrive while a
  // group is inside do.
  fReleased.wait(lock, [this] { return !fReadWriteHeld || fReadLockCount > 0; });
  if (fReadLockCount == 0)
    fReadWriteHeld = true;
  ++fReadLockCount;
  fLockType = kRead;
}

void MILock::unlockRead() {
  std::lock_guard<std::mutex> lock(fAccessLock);
  if (fReadLockCount == 0)
    return;
  if (--fReadLockCount == 0) {
    fReadWriteHeld = false;
    fLockType = kFree;
    fReleased.notify_all();
  }
}

void MILock::lockWrite() {
  std::unique_lock<std::mutex> lock(fAccessLock);
  if (fWriteDepth > 0 && fWriter == std::this_thread::get_id()) {
    ++fWriteDepth;
    return;
  }
  // A reader that arrives while others are inside joins them without waiting: the count
  // stays above zero, so a writer waits until the last of them leaves.
  fReleased.wait(lock, [this] { return !fReadWriteHeld && fReadLockCount == 0; });
  fReadWriteHeld = true;
  fLockType = kWrite;
  fWriter = std::this_thread::get_id();
  fWriteDepth = 1;
}

void MILock::unlockWrite() {
  std::lock_guard<std::mutex> lock(fAccessLock);
  if (fWriteDepth > 1) {
    --fWriteDepth;
    return;
  }
  fWriteDepth = 0;
  fWriter = {};
  fReadWriteHeld = false;
  fLockType = kFree;
  fReleased.notify_all();
}

int32_t MILock::lockType() const {
  std::lock_guard<std::mutex> lock(fAccessLock);
  return fLockType;
}

uint32_t MILock::readLockCount() const {
  std::lock_guard<std::mutex> lock(fAccessLock);
  return fReadLockCount;
}
