// The interface reader/writer lock: readers share it, a writer waits for the last reader
// (even when that reader leaves from another thread than the one that entered first), a
// reader waits for a writer, and readers are let in while a writer waits.

#include "Source/MI/Document/MILock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Waits (bounded) until the condition holds; the scheduler of a loaded machine may be slow.
template <class F>
bool Eventually(F&& f) {
  for (int i = 0; i < 2000; ++i) {
    if (f())
      return true;
    std::this_thread::sleep_for(1ms);
  }
  return f();
}

TEST(MILockTest, AWriterProceedsOnlyAfterBothReadersLeftTheSecondFromAnotherThread) {
  MILock lock;
  lock.lockRead();  // reader A, this thread
  std::atomic<bool> secondIn{false};
  std::atomic<bool> releaseSecond{false};
  std::thread readerB([&] {
    lock.lockRead();
    secondIn = true;
    while (!releaseSecond)
      std::this_thread::sleep_for(1ms);
  });
  ASSERT_TRUE(Eventually([&] { return secondIn.load(); }));
  EXPECT_EQ(lock.readLockCount(), 2u);

  std::atomic<bool> writerIn{false};
  std::thread writer([&] {
    lock.lockWrite();
    writerIn = true;
    lock.unlockWrite();
  });
  // A reader that comes while readers are inside enters at once, writer waiting or not.
  lock.lockRead();
  lock.unlockRead();
  lock.unlockRead();  // A leaves; B is still in
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(writerIn.load());

  // B's unlock comes from yet another thread: the lock is not owned by a thread.
  std::thread unlocker([&] { lock.unlockRead(); });
  unlocker.join();
  ASSERT_TRUE(Eventually([&] { return writerIn.load(); }));
  releaseSecond = true;
  readerB.join();
  writer.join();
  EXPECT_EQ(lock.readLockCount(), 0u);
  EXPECT_EQ(lock.lockType(), MILock::kFree);
}

TEST(MILockTest, AReaderWaitsForTheWriterInside) {
  MILock lock;
  lock.lockWrite();
  EXPECT_EQ(lock.lockType(), MILock::kWrite);
  std::atomic<bool> readerIn{false};
  std::thread reader([&] {
    lock.lockRead();
    readerIn = true;
    lock.unlockRead();
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(readerIn.load());
  lock.unlockWrite();
  reader.join();
  EXPECT_TRUE(readerIn.load());
}

// The writer takes the write side again on its own thread (an object released while the
// document is archived under it takes it in its destructor): it goes on at once, and the lock
// is let go only by the outermost release, a reader on another thread waiting until then.
TEST(MILockTest, TheWriterTakesTheWriteSideAgainOnItsOwnThread) {
  // Kept alive past the test if the nested call never comes back, so that the thread left
  // behind touches nothing freed.
  auto* lock = new MILock;
  std::atomic<bool> nestedDone{false};
  std::atomic<bool> readerIn{false};
  std::thread writer([&, lock] {
    lock->lockWrite();
    lock->lockWrite();
    nestedDone = true;
    lock->unlockWrite();
  });
  if (!Eventually([&] { return nestedDone.load(); })) {
    ADD_FAILURE() << "the writer's second lockWrite never came back";
    writer.detach();
    return;
  }
  writer.join();
  EXPECT_EQ(lock->lockType(), MILock::kWrite) << "the inner release let the write side go";
  std::thread reader([&, lock] {
    lock->lockRead();
    readerIn = true;
    lock->unlockRead();
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(readerIn.load()) << "a reader entered while the writer still held the write side";
  // The outermost release, from the thread that took it first... here the test's own, since
  // the writer thread has ended: the lock does not check who releases it.
  lock->unlockWrite();
  reader.join();
  EXPECT_TRUE(readerIn.load());
  EXPECT_EQ(lock->lockType(), MILock::kFree);
  delete lock;
}

TEST(MILockTest, ReadersQueuedBehindAWriterEnterTogetherWhenItLeaves) {
  MILock lock;
  lock.lockWrite();
  // Each reader stays inside until it has seen the other inside too (bounded): readers
  // that waited for the same writer share the lock once it is free.
  std::atomic<int> inside{0};
  std::atomic<bool> sawBoth[2] = {false, false};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&, r] {
      lock.lockRead();
      inside.fetch_add(1);
      sawBoth[r] = Eventually([&] { return inside.load() == 2; });
      lock.unlockRead();
    });
  }
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(inside.load(), 0);
  lock.unlockWrite();
  for (std::thread& t : readers)
    t.join();
  EXPECT_TRUE(sawBoth[0].load());
  EXPECT_TRUE(sawBoth[1].load());
  EXPECT_EQ(lock.readLockCount(), 0u);
  EXPECT_EQ(lock.lockType(), MILock::kFree);
}

TEST(MILockTest, ManyBalancedThreadsLeaveTheLockFree) {
  MILock lock;
  std::atomic<int> writersInside{0};
  std::atomic<bool> overlap{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        if ((i + t) % 3 == 0) {
          lock.lockWrite();
          if (writersInside.fetch_add(1) != 0)
            overlap = true;
          writersInside.fetch_sub(1);
          lock.unlockWrite();
        } else {
          lock.lockRead();
          if (writersInside.load() != 0)
            overlap = true;
          lock.unlockRead();
        }
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  EXPECT_FALSE(overlap.load());
  EXPECT_EQ(lock.readLockCount(), 0u);
  EXPECT_EQ(lock.lockType(), MILock::kFree);
}

}  // namespace
