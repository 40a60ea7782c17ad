#pragma once
// A queue of fixed four-word messages for one consumer thread. Producers never block and
// never allocate, so real-time callbacks can post to it; the consumer sleeps on a counting
// semaphore until a message arrives. Posting is also safe from more than one thread (a
// track's main thread and its output callback share one queue): each producer reserves its
// slot with one compare-and-swap and marks it complete when the words are in.

#include <semaphore.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class ZzQueue {
public:
  static constexpr int kMaxLog2Slots = 31;

  // 2^log2Slots slots; log2Slots must be 0 to 31.
  explicit ZzQueue(int log2Slots);
  // The same with its slots laid out in storage of GetSlotBytes(log2Slots) bytes, aligned
  // as kSlotAlignment, that the caller owns and keeps until the queue is destroyed: for an
  // owner that keeps such storage for the next queue. Whatever it held is overwritten.
  ZzQueue(int log2Slots, void* slotStorage);
  ~ZzQueue();
  ZzQueue(const ZzQueue&) = delete;
  ZzQueue& operator=(const ZzQueue&) = delete;

  // Posts a message. When 2^n messages are already waiting the message is refused rather
  // than written over an unread one: the call returns false and the overrun is counted.
  bool Notify(void* a, void* b, void* c, void* d);
  // Waits for the next message and returns 0, or the failed wait's status.
  int Wait(void** a, void** b, void** c, void** d);
  // Takes the next message and returns true when it is complete; returns false at once
  // otherwise, also while the producer owed the next slot is between its reservation and
  // its last store (a later message then waits behind it, so order is kept). For a
  // consumer that must never sleep, woken by other means; a queue is drained either with
  // Wait or with TryWait, not both.
  bool TryWait(void** a, void** b, void** c, void** d);

  // What the slots of a queue of 2^log2Slots slots take.
  static size_t GetSlotBytes(int log2Slots);

  uint32_t GetNbSlots() const { return fMask + 1; }
  // Messages posted and not yet taken.
  uint32_t GetNbPending() const;
  // Messages refused because the queue was full.
  uint64_t GetNbOverruns() const { return fOverruns.load(std::memory_order_relaxed); }

private:
  struct Slot {
    // count + 1 once the message posted at count is complete in this slot.
    std::atomic<uint32_t> sequence{0};
    void* words[4] = {};
  };

public:
  static constexpr size_t kSlotAlignment = alignof(Slot);

private:
  // Made by the queue when the caller gave no storage.
  std::unique_ptr<Slot[]> fOwnedSlots;
  Slot* fSlots;
  int fLog2Slots;
  uint32_t fMask;
  std::atomic<uint32_t> fWriteCount{0};
  std::atomic<uint32_t> fReadCount{0};
  std::atomic<uint64_t> fOverruns{0};
  sem_t fSemaphore;
};
