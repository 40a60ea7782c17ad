#include "Source/MI/Document/MILock.h"

void MILock::lockRead() {
  std::unique_lock<std::mutex> lock(fAccessLock);
  if (fReadLockCount == 0) {
    // The first reader takes the exclusive part for the group; waiting on the condition
    // releases the access mutex, so the readers and the writer inside can leave.
    fReleased.wait(lock, [this] { return !fReadWriteHeld; });
    fReadWriteHeld = true;
  }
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
  // A reader that arrives while others are inside joins them without waiting: the count
  // stays above zero, so a writer waits until the last of them leaves.
  fReleased.wait(lock, [this] { return !fReadWriteHeld && fReadLockCount == 0; });
  fReadWriteHeld = true;
  fLockType = kWrite;
}

void MILock::unlockWrite() {
  std::lock_guard<std::mutex> lock(fAccessLock);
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
