/*
 * Checks the plain lock and the reader and writer lock, mostly by letting threads block on them
 * and watching the lock's counters. A helper polls those counters until a thread is known to be
 * waiting, which fixes the order of events without guessing at delays. Besides the usual calls the
 * tests cover the try calls, the no-wait read side, destroying a lock in use and cancelling a
 * waiting thread. Two stress tests keep a pair of plain variables equal under the lock and look
 * for a moment when they differ.
 */
#include "Zz/ZzLocker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Reads the lock's counters under its own mutex until pred holds (or a generous timeout).
bool WaitForCounters(ZzRwLocker& lock, const std::function<bool(const rwlock_tag&)>& pred) {
  // The counters are not atomic, so they may be read only while holding the mutex that the lock
  // itself uses. It is released before sleeping, or the awaited thread could not change them.
  rwlock_tag& tag = lock.fDravikRWLock;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    pthread_mutex_lock(&tag.mutex);
    const bool done = pred(tag);
    pthread_mutex_unlock(&tag.mutex);
    if (done)
      return true;
    std::this_thread::sleep_for(1ms);
  }
  // A timeout is reported as false, so that a lock which never reaches the state fails the test
  // instead of hanging it.
  return false;
}

TEST(ZzRwLocker, TwoReadersHoldTogetherAndAWriterWaitsForBoth) {
  ZzRwLocker lock;
  ASSERT_EQ(lock.LockRead(), 0);
  std::atomic<bool> secondReaderIn{false};
  std::thread reader([&] {
    lock.LockRead();
    secondReaderIn = true;
  });
  // The thread has ended but its read lock remains, since the lock counts holders and does not tie
  // them to threads. The main thread therefore unlocks twice below.
  reader.join();
  EXPECT_TRUE(secondReaderIn);

  std::atomic<bool> writerIn{false};
  std::thread writer([&] {
    lock.LockWrite();
    writerIn = true;
    lock.UnlockWrite();
  });
  ASSERT_TRUE(WaitForCounters(lock, [](const rwlock_tag& t) { return t.w_wait == 1; }));
  EXPECT_EQ(lock.TryLockWrite(), EBUSY);
  lock.UnlockRead();
  std::this_thread::sleep_for(20ms);
  // One of two readers has left, so the count is still 1 and the writer must stay out.
  EXPECT_FALSE(writerIn);
  lock.UnlockRead();
  writer.join();
  EXPECT_TRUE(writerIn);
}

TEST(ZzRwLocker, WriteUnlockWakesTheWaitingReaderBeforeTheWaitingWriter) {
  ZzRwLocker lock;
  ASSERT_EQ(lock.LockWrite(), 0);
  std::vector<int> order;
  ZzLocker orderLock;
  auto record = [&](int who) {
    ZzLockGuard guard(orderLock);
    order.push_back(who);
  };
  std::thread writer([&] {
    lock.LockWrite();
    record(2);
    lock.UnlockWrite();
  });
  // Makes sure the writer queues first. The reader arrives after it, so being served in order of
  // arrival would give 2, 1 and not the expected 1, 2.
  ASSERT_TRUE(WaitForCounters(lock, [](const rwlock_tag& t) { return t.w_wait == 1; }));
  std::thread reader([&] {
    lock.LockRead();
    // Recorded while the lock is held, so the sequence is the order of entry. The vector has a
    // lock of its own, which keeps the recording sound even if two holders overlapped.
    record(1);
    std::this_thread::sleep_for(10ms);
    lock.UnlockRead();
  });
  ASSERT_TRUE(WaitForCounters(lock, [](const rwlock_tag& t) { return t.r_wait == 1; }));
  lock.UnlockWrite();
  reader.join();
  writer.join();
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], 1);
  EXPECT_EQ(order[1], 2);
}

TEST(ZzRwLocker, LastReaderOutLetsOneWriterIn) {
  ZzRwLocker lock;
  ASSERT_EQ(lock.LockRead(), 0);
  std::atomic<int> writersInside{0};
  std::atomic<int> mostInside{0};
  // The first writer in stays until the test has seen the other one waiting, so that state
  // lasts however slowly the test thread is scheduled.
  std::atomic<bool> seen{false};
  auto writerBody = [&] {
    lock.LockWrite();
    const int inside = ++writersInside;
    mostInside = std::max(mostInside.load(), inside);
    while (!seen.load())
      std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(10ms);
    --writersInside;
    lock.UnlockWrite();
  };
  std::thread a(writerBody);
  std::thread b(writerBody);
  ASSERT_TRUE(WaitForCounters(lock, [](const rwlock_tag& t) { return t.w_wait == 2; }));
  // The only reader leaves with two writers waiting. One must become active while the other goes
  // on waiting.
  lock.UnlockRead();
  const bool oneInOneWaiting = WaitForCounters(lock, [](const rwlock_tag& t) {
    return t.w_active == 1 && t.w_wait == 1;
  });
  // Set before the result is asserted, because the writer inside loops until it sees this flag and
  // the joins need both to finish.
  seen = true;
  ASSERT_TRUE(oneInOneWaiting);
  a.join();
  b.join();
  EXPECT_EQ(mostInside, 1);
}

TEST(ZzRwLocker, TryLocksReportBusy) {
  ZzRwLocker lock;
  ASSERT_EQ(lock.TryLockRead(), 0);
  EXPECT_EQ(lock.TryLockWrite(), EBUSY);
  // A second read succeeds beside the first, so two unlocks are needed before the write attempt
  // can succeed.
  EXPECT_EQ(lock.TryLockRead(), 0);
  lock.UnlockRead();
  lock.UnlockRead();
  ASSERT_EQ(lock.TryLockWrite(), 0);
  EXPECT_EQ(lock.TryLockRead(), EBUSY);
  EXPECT_EQ(lock.TryLockWrite(), EBUSY);
  lock.UnlockWrite();
}

TEST(ZzRwLocker, RecordWithoutTheValidTagRefusesEveryOperation) {
  // The record is zeroed and was never initialised, so its valid field does not match and each
  // call returns EINVAL without using the mutex.
  rwlock_tag tag{};
  EXPECT_EQ(rwl_readlock(&tag), EINVAL);
  EXPECT_EQ(rwl_readtrylock(&tag), EINVAL);
  EXPECT_EQ(rwl_readunlock(&tag), EINVAL);
  EXPECT_EQ(rwl_writelock(&tag), EINVAL);
  EXPECT_EQ(rwl_writetrylock(&tag), EINVAL);
  EXPECT_EQ(rwl_writeunlock(&tag), EINVAL);
  EXPECT_EQ(rwl_destroy(&tag), EINVAL);

  ASSERT_EQ(rwl_init(&tag), 0);
  EXPECT_EQ(tag.valid, kRwLockValid);
  ASSERT_EQ(rwl_destroy(&tag), 0);
  // Destroying clears the mark, so later use is refused in the same way as use before
  // initialisation.
  EXPECT_EQ(tag.valid, 0u);
  EXPECT_EQ(rwl_readlock(&tag), EINVAL);
}

TEST(ZzRwLocker, DestroyingAHeldLockIsRefusedAndLeavesItUsable) {
  rwlock_tag tag{};
  ASSERT_EQ(rwl_init(&tag), 0);
  ASSERT_EQ(rwl_readlock(&tag), 0);
  // Destroying is refused for a reader and for a writer alike. The mark stays set, so the holder
  // can still unlock, and the last call succeeds once nobody holds the lock.
  EXPECT_EQ(rwl_destroy(&tag), EBUSY);
  EXPECT_EQ(tag.valid, kRwLockValid);
  EXPECT_EQ(rwl_readunlock(&tag), 0);
  EXPECT_EQ(rwl_writelock(&tag), 0);
  EXPECT_EQ(rwl_destroy(&tag), EBUSY);
  EXPECT_EQ(rwl_writeunlock(&tag), 0);
  EXPECT_EQ(rwl_destroy(&tag), 0);
}

TEST(ZzRwLocker, CancelledWaiterTakesItsWaitCountBack) {
  ZzRwLocker lock;
  ASSERT_EQ(lock.LockWrite(), 0);
  pthread_t waiter;
  auto body = [](void* arg) -> void* {
    static_cast<ZzRwLocker*>(arg)->LockRead();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&waiter, nullptr, body, &lock), 0);
  ASSERT_TRUE(WaitForCounters(lock, [](const rwlock_tag& t) { return t.r_wait == 1; }));
  // The thread is cancelled while blocked in LockRead. Its cleanup has to take r_wait back to 0
  // and release the mutex, or later unlocks would count a reader that no longer exists.
  pthread_cancel(waiter);
  pthread_join(waiter, nullptr);
  // Polling takes the lock's mutex, so it would also hang if the cancelled thread had kept it.
  // w_active stays 1, as the main thread still holds the write lock.
  EXPECT_TRUE(WaitForCounters(lock, [](const rwlock_tag& t) {
    return t.r_wait == 0 && t.r_active == 0 && t.w_active == 1;
  }));
  EXPECT_EQ(lock.UnlockWrite(), 0);
  EXPECT_EQ(lock.TryLockWrite(), 0);
  EXPECT_EQ(lock.UnlockWrite(), 0);
}

// Writers keep two values equal and a holder count consistent; readers check both.
TEST(ZzRwLocker, StressReadersNeverSeeAHalfWrittenState) {
  ZzRwLocker lock;
  long first = 0;
  long second = 0;
  std::atomic<int> readersInside{0};
  std::atomic<int> writersInside{0};
  std::atomic<bool> broken{false};
  std::atomic<bool> stop{false};
  constexpr int kWrites = 2000;

  auto reader = [&] {
    while (!stop) {
      ZzReadLockGuard guard(lock);
      ++readersInside;
      // The two values are plain variables protected by the lock alone. A reader let in between
      // the two increments would see them differ.
      if (first != second || writersInside != 0)
        broken = true;
      --readersInside;
    }
  };
  auto writer = [&] {
    for (int i = 0; i < kWrites; ++i) {
      ZzWriteLockGuard guard(lock);
      // The count is 1 only if this writer is alone. A second writer inside would make it 2.
      if (++writersInside != 1 || readersInside != 0)
        broken = true;
      ++first;
      ++second;
      --writersInside;
    }
  };
  std::thread r1(reader);
  std::thread r2(reader);
  std::thread w1(writer);
  std::thread w2(writer);
  w1.join();
  w2.join();
  // Only after both writers have finished, so that the readers compete with them throughout.
  stop = true;
  r1.join();
  r2.join();
  EXPECT_FALSE(broken);
  EXPECT_EQ(first, 2 * kWrites);
  EXPECT_EQ(second, 2 * kWrites);
}

TEST(ZzLocker, GuardsKeepIncrementsWhole) {
  ZzLocker lock;
  long counter = 0;
  auto body = [&] {
    // Two threads of 20000 increments must give exactly 40000. Overlapping increments would lose
    // some.
    for (int i = 0; i < 20000; ++i) {
      ZzLockGuard guard(lock);
      ++counter;
    }
  };
  std::thread a(body);
  std::thread b(body);
  a.join();
  b.join();
  EXPECT_EQ(counter, 40000);
  EXPECT_TRUE(lock.Lock());
  EXPECT_TRUE(lock.Unlock());
}

TEST(ZzRwLocker, NoWaitReadFailsAtOnceWhileAWriterHoldsAndSucceedsAfter) {
  ZzRwLocker lock;
  ASSERT_EQ(lock.LockWrite(), 0);
  // Starts at a value that is neither success nor EBUSY, so it cannot pass for a result.
  std::atomic<int> status{-1};
  std::thread reader([&] { status = lock.TryLockReadNoWait(); });
  reader.join();
  EXPECT_EQ(status, EBUSY);
  ASSERT_EQ(lock.UnlockWrite(), 0);
  EXPECT_EQ(lock.TryLockReadNoWait(), 0);
  EXPECT_EQ(lock.UnlockReadNoWait(), 0);
}

// No-wait readers and ordinary readers share the read side; a try-write fails while either
// holds it, and a writer waits for a no-wait reader to leave.
TEST(ZzRwLocker, WriterWaitsForNoWaitReaderAndTryWriteReportsBusy) {
  ZzRwLocker lock;
  ASSERT_EQ(lock.TryLockReadNoWait(), 0);
  ASSERT_EQ(lock.LockRead(), 0);
  // Gives back the ordinary read lock only. The no-wait one is still held and is what makes the
  // write attempt fail.
  ASSERT_EQ(lock.UnlockRead(), 0);
  EXPECT_EQ(lock.TryLockWrite(), EBUSY);
  std::atomic<bool> writerIn{false};
  std::thread writer([&] {
    lock.LockWrite();
    writerIn = true;
    lock.UnlockWrite();
  });
  // Once the writer waits, new no-wait readers are turned away rather than starving it.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  bool turnedAway = false;
  // The writer may not be waiting yet, so early attempts can succeed. Each success is undone at
  // once, or the writer could not enter later.
  while (!turnedAway && std::chrono::steady_clock::now() < deadline) {
    turnedAway = lock.TryLockReadNoWait() == EBUSY;
    if (!turnedAway) {
      lock.UnlockReadNoWait();
      std::this_thread::sleep_for(1ms);
    }
  }
  EXPECT_TRUE(turnedAway);
  // The first no-wait lock, taken at the top, is still held here and keeps the writer out until it
  // is released below.
  EXPECT_FALSE(writerIn);
  lock.UnlockReadNoWait();
  writer.join();
  EXPECT_TRUE(writerIn);
  EXPECT_EQ(lock.TryLockWrite(), 0);
  EXPECT_EQ(lock.UnlockWrite(), 0);
}

// A writer's changes are seen whole by the no-wait reader that gets in after it.
TEST(ZzRwLocker, NoWaitReadersSeeWholeWrites) {
  ZzRwLocker lock;
  int a = 0;
  int b = 0;
  std::atomic<bool> stop{false};
  std::atomic<long> torn{0};
  std::thread reader([&] {
    while (!stop) {
      // A refused attempt holds nothing, so it must skip both the comparison and the unlock.
      if (lock.TryLockReadNoWait() != 0)
        continue;
      if (a != b)
        ++torn;
      lock.UnlockReadNoWait();
    }
  });
  for (int i = 0; i < 2000; ++i) {
    lock.LockWrite();
    ++a;
    ++b;
    lock.UnlockWrite();
  }
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

} // namespace
