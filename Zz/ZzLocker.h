#pragma once
// The engine's two locks: ZzLocker, a plain mutex, and ZzRwLocker, a reader/writer lock
// that prefers readers (a reader waits only while a writer holds the lock), plus scope
// guards for anything that offers Lock/Unlock or LockRead/LockWrite.

#include <pthread.h>

#include <atomic>
#include <cstdint>

inline constexpr uint32_t kRwLockValid = 0xFACADE;

// The lock functions return 0, or a POSIX error: EINVAL (22) when the record is not
// initialised, EBUSY (16) when a try-lock or a destroy finds the lock in use, or the
// status of the failed POSIX call.
struct rwlock_tag {
  pthread_mutex_t mutex;
  pthread_cond_t read;
  pthread_cond_t write;
  uint32_t valid = 0;
  int32_t r_active = 0;
  int32_t w_active = 0;
  int32_t r_wait = 0;
  int32_t w_wait = 0;
};

int rwl_init(rwlock_tag* rwl);
int rwl_destroy(rwlock_tag* rwl);
int rwl_readlock(rwlock_tag* rwl);
int rwl_readtrylock(rwlock_tag* rwl);
int rwl_readunlock(rwlock_tag* rwl);
int rwl_writelock(rwlock_tag* rwl);
int rwl_writetrylock(rwlock_tag* rwl);
int rwl_writeunlock(rwlock_tag* rwl);

// Besides the blocking reader/writer lock, a real-time thread (the audio output, which
// must never wait) reads through TryLockReadNoWait: one atomic word, a writer bit and a
// count of such readers, so the try fails at once while a writer holds the lock and
// otherwise takes the read side without a system call. A writer first takes the ordinary
// lock, then raises the writer bit and waits (sleeping) for the no-wait readers to leave;
// they hold the lock for one audio block at most.
class ZzRwLocker {
public:
  ZzRwLocker();
  ~ZzRwLocker();
  ZzRwLocker(const ZzRwLocker&) = delete;
  ZzRwLocker& operator=(const ZzRwLocker&) = delete;

  int LockRead() { return rwl_readlock(&fDravikRWLock); }
  int UnlockRead() { return rwl_readunlock(&fDravikRWLock); }
  int LockWrite();
  int UnlockWrite();
  int TryLockRead() { return rwl_readtrylock(&fDravikRWLock); }
  int TryLockWrite();

  // 0 when the read side was taken; EBUSY at once while a writer holds or waits for the
  // write side. Never blocks, never makes a system call.
  int TryLockReadNoWait();
  int UnlockReadNoWait();

  rwlock_tag fDravikRWLock;

private:
  static constexpr uint32_t kWriterBit = 0x80000000u;
  void WaitForNoWaitReadersToLeave();

  std::atomic<uint32_t> fNoWaitState{0};
};

class ZzLocker {
public:
  ZzLocker();
  ~ZzLocker();
  ZzLocker(const ZzLocker&) = delete;
  ZzLocker& operator=(const ZzLocker&) = delete;

  bool Lock();
  bool Unlock();

private:
  pthread_mutex_t ptMutex;
};

// Holds a ZzLocker (or anything with Lock/Unlock) for the scope.
template <class Lockable>
class ZzLockGuard {
public:
  explicit ZzLockGuard(Lockable& lock) : fLock(lock) { fLock.Lock(); }
  ~ZzLockGuard() { fLock.Unlock(); }
  ZzLockGuard(const ZzLockGuard&) = delete;
  ZzLockGuard& operator=(const ZzLockGuard&) = delete;

private:
  Lockable& fLock;
};

// Holds the read side of a ZzRwLocker (or of anything with LockRead/UnlockRead, such as a
// document) for the scope.
template <class Lockable>
class ZzReadLockGuard {
public:
  explicit ZzReadLockGuard(Lockable& lock) : fLock(lock) { fLock.LockRead(); }
  ~ZzReadLockGuard() { fLock.UnlockRead(); }
  ZzReadLockGuard(const ZzReadLockGuard&) = delete;
  ZzReadLockGuard& operator=(const ZzReadLockGuard&) = delete;

private:
  Lockable& fLock;
};

// Holds the write side of a ZzRwLocker (or of anything with LockWrite/UnlockWrite).
template <class Lockable>
class ZzWriteLockGuard {
public:
  explicit ZzWriteLockGuard(Lockable& lock) : fLock(lock) { fLock.LockWrite(); }
  ~ZzWriteLockGuard() { fLock.UnlockWrite(); }
  ZzWriteLockGuard(const ZzWriteLockGuard&) = delete;
  ZzWriteLockGuard& operator=(const ZzWriteLockGuard&) = delete;

private:
  Lockable& fLock;
};
