#include "Zz/ZzQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

void* Word(uintptr_t value) { return reinterpret_cast<void*>(value); }
uintptr_t Value(void* word) { return reinterpret_cast<uintptr_t>(word); }

struct Taken {
  uintptr_t a, b, c, d;
};

Taken Take(ZzQueue& queue) {
  void* a = nullptr;
  void* b = nullptr;
  void* c = nullptr;
  void* d = nullptr;
  EXPECT_EQ(queue.Wait(&a, &b, &c, &d), 0);
  return {Value(a), Value(b), Value(c), Value(d)};
}

TEST(ZzQueue, MessagesComeOutInOrderWithTheirFourWords) {
  ZzQueue queue(3);
  EXPECT_EQ(queue.GetNbSlots(), 8u);
  for (uintptr_t i = 0; i < 5; ++i)
    ASSERT_TRUE(queue.Notify(Word(i), Word(i + 100), Word(~i), Word(i * 3)));
  EXPECT_EQ(queue.GetNbPending(), 5u);
  for (uintptr_t i = 0; i < 5; ++i) {
    const Taken t = Take(queue);
    EXPECT_EQ(t.a, i);
    EXPECT_EQ(t.b, i + 100);
    EXPECT_EQ(t.c, ~i);
    EXPECT_EQ(t.d, i * 3);
  }
  EXPECT_EQ(queue.GetNbPending(), 0u);
}

TEST(ZzQueue, FullQueueRefusesAndCountsInsteadOfOverwriting) {
  ZzQueue queue(10);
  ASSERT_EQ(queue.GetNbSlots(), 1024u);
  for (uintptr_t i = 0; i < 1024; ++i)
    ASSERT_TRUE(queue.Notify(Word(i), nullptr, nullptr, nullptr));
  EXPECT_FALSE(queue.Notify(Word(9999), nullptr, nullptr, nullptr));
  EXPECT_FALSE(queue.Notify(Word(9999), nullptr, nullptr, nullptr));
  EXPECT_EQ(queue.GetNbOverruns(), 2u);
  EXPECT_EQ(Take(queue).a, 0u);
  // With one slot free again the 1025th message goes into slot 0, behind the others.
  ASSERT_TRUE(queue.Notify(Word(1024), nullptr, nullptr, nullptr));
  for (uintptr_t i = 1; i <= 1024; ++i)
    ASSERT_EQ(Take(queue).a, i);
  EXPECT_EQ(queue.GetNbOverruns(), 2u);
}

TEST(ZzQueue, SingleSlotQueueAlternates) {
  ZzQueue queue(0);
  EXPECT_EQ(queue.GetNbSlots(), 1u);
  for (uintptr_t i = 1; i < 4; ++i) {
    ASSERT_TRUE(queue.Notify(Word(i), nullptr, nullptr, nullptr));
    EXPECT_FALSE(queue.Notify(Word(0), nullptr, nullptr, nullptr));
    EXPECT_EQ(Take(queue).a, i);
  }
}

TEST(ZzQueue, SlotCountOutsideTheRangeIsRefused) {
  EXPECT_THROW(ZzQueue(-1), std::invalid_argument);
  EXPECT_THROW(ZzQueue(32), std::invalid_argument);
}

// A feeder-style consumer runs until the all-zero message; the producer never blocks and
// retries what the full queue refused, so every message arrives once and in order.
TEST(ZzQueue, StressTwoThreadsDeliverEveryMessageInOrder) {
  ZzQueue queue(4);
  constexpr uintptr_t kMessages = 50000;
  uintptr_t received = 0;
  bool inOrder = true;
  std::thread consumer([&] {
    for (;;) {
      const Taken t = Take(queue);
      if (t.a == 0 && t.b == 0 && t.c == 0 && t.d == 0)
        return;
      if (t.a != received + 1 || t.b != t.a * 2 || t.c != t.a + 7 || t.d != 1)
        inOrder = false;
      received = t.a;
    }
  });
  uint64_t refused = 0;
  for (uintptr_t i = 1; i <= kMessages; ++i) {
    while (!queue.Notify(Word(i), Word(i * 2), Word(i + 7), Word(1))) {
      ++refused;
      std::this_thread::yield();
    }
  }
  while (!queue.Notify(nullptr, nullptr, nullptr, nullptr)) {
    ++refused;
    std::this_thread::yield();
  }
  consumer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(received, kMessages);
  EXPECT_EQ(queue.GetNbOverruns(), refused);
}

// The main thread and an output callback can share a track's queue: with two producers
// every message still arrives exactly once, each producer's messages in their order.
TEST(ZzQueue, StressTwoProducersLoseAndDuplicateNothing) {
  ZzQueue queue(3);
  constexpr uintptr_t kPerProducer = 20000;
  uintptr_t lastSeen[2] = {0, 0};
  uintptr_t received = 0;
  bool inOrder = true;
  std::thread consumer([&] {
    for (uintptr_t n = 0; n < 2 * kPerProducer; ++n) {
      const Taken t = Take(queue);
      if (t.a > 1 || t.b != lastSeen[t.a] + 1 || t.c != t.b * 5)
        inOrder = false;
      else
        lastSeen[t.a] = t.b;
      ++received;
    }
  });
  auto producer = [&](uintptr_t id) {
    for (uintptr_t i = 1; i <= kPerProducer; ++i) {
      while (!queue.Notify(Word(id), Word(i), Word(i * 5), nullptr))
        std::this_thread::yield();
    }
  };
  std::thread first(producer, 0);
  std::thread second(producer, 1);
  first.join();
  second.join();
  consumer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(received, 2 * kPerProducer);
  EXPECT_EQ(lastSeen[0], kPerProducer);
  EXPECT_EQ(lastSeen[1], kPerProducer);
  EXPECT_EQ(queue.GetNbPending(), 0u);
}

// A consumer that never sleeps polls with TryWait: an empty queue answers false at once, and
// three producers racing it still deliver every message once, each producer's in its order.
TEST(ZzQueue, TryWaitNeverBlocksAndKeepsEachProducersOrder) {
  ZzQueue queue(4);
  void* a = nullptr;
  void* b = nullptr;
  void* c = nullptr;
  void* d = nullptr;
  EXPECT_FALSE(queue.TryWait(&a, &b, &c, &d));
  ASSERT_TRUE(queue.Notify(Word(7), Word(8), Word(9), Word(10)));
  ASSERT_TRUE(queue.TryWait(&a, &b, &c, &d));
  EXPECT_EQ(Value(a) + Value(b) + Value(c) + Value(d), 34u);
  EXPECT_FALSE(queue.TryWait(&a, &b, &c, &d));

  constexpr uintptr_t kProducers = 3;
  constexpr uintptr_t kPerProducer = 10000;
  std::atomic<bool> inOrder{true};
  std::thread consumer([&] {
    uintptr_t lastSeen[kProducers] = {};
    for (uintptr_t n = 0; n < kProducers * kPerProducer;) {
      void* w[4] = {};
      if (!queue.TryWait(&w[0], &w[1], &w[2], &w[3])) {
        std::this_thread::yield();
        continue;
      }
      const uintptr_t id = Value(w[0]);
      if (id >= kProducers || Value(w[1]) != lastSeen[id] + 1)
        inOrder = false;
      else
        lastSeen[id] = Value(w[1]);
      ++n;
    }
  });
  std::vector<std::thread> producers;
  for (uintptr_t id = 0; id < kProducers; ++id) {
    producers.emplace_back([&queue, id] {
      for (uintptr_t i = 1; i <= kPerProducer; ++i) {
        while (!queue.Notify(Word(id), Word(i), nullptr, nullptr))
          std::this_thread::yield();
      }
    });
  }
  for (std::thread& t : producers)
    t.join();
  consumer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(queue.GetNbPending(), 0u);
  EXPECT_FALSE(queue.TryWait(&a, &b, &c, &d));
}

// A producer whose view of the write count went stale while others wrote and the consumer
// read past it must not take the queue for full: with room for every message, none is
// refused, however the producers and the consumer interleave.
TEST(ZzQueue, AProducerBehindTheReaderNeverSeesAFullQueue) {
  // More producers than a small machine has processors, so that they are preempted.
  constexpr uintptr_t kProducers = 12;
  constexpr uintptr_t kPerProducer = 20000;
  ZzQueue queue(18);
  ASSERT_GT(queue.GetNbSlots(), kProducers * kPerProducer);
  std::atomic<int> running{int(kProducers)};
  std::vector<std::thread> producers;
  for (uintptr_t id = 0; id < kProducers; ++id) {
    producers.emplace_back([&queue, &running, id] {
      for (uintptr_t i = 1; i <= kPerProducer; ++i)
        queue.Notify(Word(id), Word(i), nullptr, nullptr);
      --running;
    });
  }
  uintptr_t taken = 0;
  void* w[4] = {};
  while (running > 0 || queue.GetNbPending() > 0) {
    if (queue.TryWait(&w[0], &w[1], &w[2], &w[3]))
      ++taken;
  }
  for (std::thread& t : producers)
    t.join();
  while (queue.TryWait(&w[0], &w[1], &w[2], &w[3]))
    ++taken;
  EXPECT_EQ(queue.GetNbOverruns(), 0u);
  EXPECT_EQ(taken, kProducers * kPerProducer);
}

// A queue laid out in storage that an earlier queue used, as an owner that keeps such
// storage for its next queue does: it starts empty, takes none of the earlier queue's
// messages, and runs like a new one; storage missing or misaligned is refused.
TEST(ZzQueue, AQueueInStorageAnEarlierQueueUsedStartsAsANewOne) {
  constexpr int kLog2 = 3;
  std::vector<uint64_t> storage(ZzQueue::GetSlotBytes(kLog2) / sizeof(uint64_t) + 1);
  static_assert(alignof(uint64_t) % ZzQueue::kSlotAlignment == 0);
  {
    ZzQueue earlier(kLog2, storage.data());
    for (uintptr_t i = 1; i <= 5; ++i) ASSERT_TRUE(earlier.Notify(Word(i), Word(i), Word(i), Word(i)));
    for (int i = 0; i < 5; ++i) Take(earlier);
    // Left unread: three complete slots.
    for (uintptr_t i = 6; i <= 8; ++i) ASSERT_TRUE(earlier.Notify(Word(i), Word(i), Word(i), Word(i)));
  }
  ZzQueue queue(kLog2, storage.data());
  EXPECT_EQ(queue.GetNbSlots(), 8u);
  EXPECT_EQ(queue.GetNbPending(), 0u);
  EXPECT_EQ(queue.GetNbOverruns(), 0u);
  void* a = nullptr;
  void* b = nullptr;
  void* c = nullptr;
  void* d = nullptr;
  EXPECT_FALSE(queue.TryWait(&a, &b, &c, &d));
  for (uintptr_t round = 0; round < 3; ++round) {
    for (uintptr_t i = 0; i < 8; ++i) ASSERT_TRUE(queue.Notify(Word(100 + i), Word(round), Word(0), Word(i)));
    EXPECT_FALSE(queue.Notify(Word(1), Word(1), Word(1), Word(1)));
    for (uintptr_t i = 0; i < 8; ++i) {
      const Taken taken = Take(queue);
      ASSERT_EQ(taken.a, 100 + i);
      ASSERT_EQ(taken.b, round);
      ASSERT_EQ(taken.d, i);
    }
  }
  EXPECT_EQ(queue.GetNbOverruns(), 3u);

  EXPECT_THROW(ZzQueue(kLog2, nullptr), std::invalid_argument);
  EXPECT_THROW(ZzQueue(kLog2, reinterpret_cast<char*>(storage.data()) + 1), std::invalid_argument);
  EXPECT_THROW(ZzQueue(32, storage.data()), std::invalid_argument);
}

} // namespace
