/*
 * Provides a read-write lock made of a mutex and two condition variables, a class that adds
 * readers who never wait, and a plain mutex wrapper. The rwl_ functions change the active and
 * waiting counts only under the record's mutex. No-wait readers bypass that record and use one
 * atomic word holding their count and a writer bit. A writer therefore needs both: it takes the
 * record first, then claims the atomic word, and releases them in reverse.
 */
#include "Zz/ZzLocker.h"

#include <time.h>

#include <cassert>
#include <cerrno>

namespace {

// Takes the record's mutex after checking that the record is initialised.
int Enter(rwlock_tag* rwl) {
  // rwl_destroy clears this mark, so a destroyed record gives EINVAL before its mutex is touched.
  if (rwl->valid != kRwLockValid)
    return EINVAL;
  return pthread_mutex_lock(&rwl->mutex);
}

// A waiter cancelled inside pthread_cond_wait comes back holding the mutex: take its wait
// count back and release the mutex so that the lock stays usable.
void ReadWaitCleanup(void* arg) {
  auto* rwl = static_cast<rwlock_tag*>(arg);
  // A count left too high would make rwl_writeunlock wake readers that no longer exist and pass
  // over waiting writers.
  rwl->r_wait--;
  pthread_mutex_unlock(&rwl->mutex);
}

void WriteWaitCleanup(void* arg) {
  auto* rwl = static_cast<rwlock_tag*>(arg);
  rwl->w_wait--;
  pthread_mutex_unlock(&rwl->mutex);
}

// Called and left with the mutex held; only the wait itself releases it. The condition is tested
// again after each wakeup, since wakeups can be spurious or another writer may have got in first.
int WaitForNoWriter(rwlock_tag* rwl) {
  int status = 0;
  rwl->r_wait++;
  pthread_cleanup_push(ReadWaitCleanup, rwl);
  while (rwl->w_active != 0) {
    status = pthread_cond_wait(&rwl->read, &rwl->mutex);
    if (status != 0)
      break;
  }
  // Removes the handler without running it, because the mutex must stay held here. The break above
  // leaves only the while loop, so push and pop stay paired.
  pthread_cleanup_pop(0);
  rwl->r_wait--;
  return status;
}

// Works like WaitForNoWriter, but a writer must also wait until the last active reader has left.
int WaitForNoHolder(rwlock_tag* rwl) {
  int status = 0;
  rwl->w_wait++;
  pthread_cleanup_push(WriteWaitCleanup, rwl);
  while (rwl->w_active != 0 || rwl->r_active > 0) {
    status = pthread_cond_wait(&rwl->write, &rwl->mutex);
    if (status != 0)
      break;
  }
  pthread_cleanup_pop(0);
  rwl->w_wait--;
  return status;
}

} // namespace

// A failed step destroys what was built before it. The valid mark is set last, once the mutex and
// both conditions exist.
int rwl_init(rwlock_tag* rwl) {
  rwl->r_active = 0;
  rwl->w_active = 0;
  rwl->r_wait = 0;
  rwl->w_wait = 0;
  int status = pthread_mutex_init(&rwl->mutex, nullptr);
  if (status != 0)
    return status;
  status = pthread_cond_init(&rwl->read, nullptr);
  if (status != 0) {
    pthread_mutex_destroy(&rwl->mutex);
    return status;
  }
  status = pthread_cond_init(&rwl->write, nullptr);
  if (status != 0) {
    pthread_cond_destroy(&rwl->read);
    pthread_mutex_destroy(&rwl->mutex);
    return status;
  }
  rwl->valid = kRwLockValid;
  return 0;
}

// Refuses with EBUSY while anyone holds or awaits the lock. The mark is cleared under the mutex,
// which must be unlocked before it can be destroyed. Destruction of all three objects is
// attempted, and the first failure in the order mutex, read, write is returned.
int rwl_destroy(rwlock_tag* rwl) {
  int status = Enter(rwl);
  if (status != 0)
    return status;
  if (rwl->r_active > 0 || rwl->w_active != 0 || rwl->r_wait != 0 || rwl->w_wait != 0) {
    pthread_mutex_unlock(&rwl->mutex);
    return EBUSY;
  }
  rwl->valid = 0;
  status = pthread_mutex_unlock(&rwl->mutex);
  if (status != 0)
    return status;
  status = pthread_mutex_destroy(&rwl->mutex);
  const int readStatus = pthread_cond_destroy(&rwl->read);
  const int writeStatus = pthread_cond_destroy(&rwl->write);
  if (status != 0)
    return status;
  return readStatus != 0 ? readStatus : writeStatus;
}

// Only an active writer holds a reader back, not a waiting one. With one reader inside and one
// writer waiting, a second reader enters and the writer then waits for both.
int rwl_readlock(rwlock_tag* rwl) {
  int status = Enter(rwl);
  if (status != 0)
    return status;
  if (rwl->w_active != 0)
    status = WaitForNoWriter(rwl);
  if (status == 0)
    rwl->r_active++;
  pthread_mutex_unlock(&rwl->mutex);
  return status;
}

int rwl_readtrylock(rwlock_tag* rwl) {
  int status = Enter(rwl);
  if (status != 0)
    return status;
  if (rwl->w_active != 0)
    status = EBUSY;
  else
    rwl->r_active++;
  pthread_mutex_unlock(&rwl->mutex);
  return status;
}

// Only the last reader out wakes a writer, and one signal is enough because just one writer can
// enter. Readers need no wakeup, as they wait only for writers.
int rwl_readunlock(rwlock_tag* rwl) {
  int status = Enter(rwl);
  if (status != 0)
    return status;
  rwl->r_active--;
  if (rwl->r_active == 0 && rwl->w_wait > 0)
    status = pthread_cond_signal(&rwl->write);
  const int unlockStatus = pthread_mutex_unlock(&rwl->mutex);
  return status != 0 ? status : unlockStatus;
}

int rwl_writelock(rwlock_tag* rwl) {
  int status = Enter(rwl);
  if (status != 0)
    return status;
  if (rwl->w_active != 0 || rwl->r_active > 0)
    status = WaitForNoHolder(rwl);
  if (status == 0)
    rwl->w_active = 1;
  pthread_mutex_unlock(&rwl->mutex);
  return status;
}

int rwl_writetrylock(rwlock_tag* rwl) {
  int status = Enter(rwl);
  if (status != 0)
    return status;
  if (rwl->w_active != 0 || rwl->r_active > 0)
    status = EBUSY;
  else
    rwl->w_active = 1;
  pthread_mutex_unlock(&rwl->mutex);
  return status;
}

// Waiting readers go first and are all woken, since they can share the lock. With three readers
// and a writer waiting, the readers are woken here, and the writer gets its signal from
// rwl_readunlock when r_active falls to 0.
int rwl_writeunlock(rwlock_tag* rwl) {
  int status = Enter(rwl);
  if (status != 0)
    return status;
  rwl->w_active = 0;
  if (rwl->r_wait > 0)
    status = pthread_cond_broadcast(&rwl->read);
  else if (rwl->w_wait > 0)
    status = pthread_cond_signal(&rwl->write);
  const int unlockStatus = pthread_mutex_unlock(&rwl->mutex);
  return status != 0 ? status : unlockStatus;
}

ZzRwLocker::ZzRwLocker() { rwl_init(&fDravikRWLock); }

ZzRwLocker::~ZzRwLocker() { rwl_destroy(&fDravikRWLock); }

// The writer bit must already be set, or new readers could keep the count above zero. Departing
// readers signal nobody, so this polls every 20 microseconds; the acquire load pairs with the
// release in UnlockReadNoWait.
void ZzRwLocker::WaitForNoWaitReadersToLeave() {
  const timespec pause{0, 20000};
  while ((fNoWaitState.load(std::memory_order_acquire) & ~kWriterBit) != 0)
    nanosleep(&pause, nullptr);
}

namespace {

// The locks whose write side the calling thread holds. The lock is not recursive: a thread
// asking again for the write side it holds would wait for itself forever, so debug builds
// stop there with an assertion instead. Release builds keep no record.
#ifndef NDEBUG
thread_local const ZzRwLocker* tHeldWriteLocks[8] = {};

// A null slot is free. The table has room for eight locks per thread; one more held at the same
// time goes unrecorded.
void NoteWriteHeld(const ZzRwLocker* lock, bool held) {
  for (const ZzRwLocker*& slot : tHeldWriteLocks) {
    if (held && slot == nullptr) {
      slot = lock;
      return;
    }
    if (!held && slot == lock) {
      slot = nullptr;
      return;
    }
  }
}

[[maybe_unused]] bool IsWriteHeldByThisThread(const ZzRwLocker* lock) {
  for (const ZzRwLocker* slot : tHeldWriteLocks)
    if (slot == lock)
      return true;
  return false;
}
#else
// Lets callers go without a build check. The query above needs no such twin, because assert drops
// its argument when NDEBUG is defined.
void NoteWriteHeld(const ZzRwLocker*, bool) {}
#endif

}  // namespace

int ZzRwLocker::LockWrite() {
  assert(!IsWriteHeldByThisThread(this) && "ZzRwLocker is not recursive: this thread already holds the write lock");
  const int status = rwl_writelock(&fDravikRWLock);
  if (status != 0)
    return status;
  // Holding the record means no other writer touches the bit. It is set before waiting so that new
  // no-wait readers are turned away while those already inside drain out.
  fNoWaitState.fetch_or(kWriterBit, std::memory_order_acq_rel);
  WaitForNoWaitReadersToLeave();
  NoteWriteHeld(this, true);
  return 0;
}

int ZzRwLocker::TryLockWrite() {
  const int status = rwl_writetrylock(&fDravikRWLock);
  if (status != 0)
    return status;
  // Succeeds only from exactly 0, meaning no no-wait reader is inside. The strong exchange is
  // needed because there is no loop: a weak one could fail by chance and report a free lock as
  // busy.
  uint32_t expected = 0;
  if (fNoWaitState.compare_exchange_strong(expected, kWriterBit, std::memory_order_acq_rel)) {
    NoteWriteHeld(this, true);
    return 0;
  }
  // Gives the record back through the normal unlock, which also wakes threads that queued in the
  // meantime.
  rwl_writeunlock(&fDravikRWLock);
  return EBUSY;
}

int ZzRwLocker::UnlockWrite() {
  NoteWriteHeld(this, false);
  // Cleared while the record is still held. After the record's release, the next writer could
  // already have set the bit, and this line would wipe it out.
  fNoWaitState.fetch_and(~kWriterBit, std::memory_order_release);
  return rwl_writeunlock(&fDravikRWLock);
}

// Adds one to the reader count unless the writer bit is set, for example 2 to 3. A failed exchange
// reloads state, so the bit is tested again before each retry.
int ZzRwLocker::TryLockReadNoWait() {
  uint32_t state = fNoWaitState.load(std::memory_order_relaxed);
  do {
    if ((state & kWriterBit) != 0)
      return EBUSY;
  } while (!fNoWaitState.compare_exchange_weak(state, state + 1, std::memory_order_acquire,
                                               std::memory_order_relaxed));
  return 0;
}

// Must match one successful TryLockReadNoWait. A surplus call at 0 would wrap the word around and
// set the writer bit too.
int ZzRwLocker::UnlockReadNoWait() {
  fNoWaitState.fetch_sub(1, std::memory_order_release);
  return 0;
}

// The mutex has default attributes, so a thread must not lock it again before unlocking it.
ZzLocker::ZzLocker() { pthread_mutex_init(&ptMutex, nullptr); }

ZzLocker::~ZzLocker() { pthread_mutex_destroy(&ptMutex); }

// Waits until the mutex is free. The answer is a constant true and not the status of the pthread
// call; Unlock does the same.
bool ZzLocker::Lock() {
  pthread_mutex_lock(&ptMutex);
  return true;
}

bool ZzLocker::Unlock() {
  pthread_mutex_unlock(&ptMutex);
  return true;
}
