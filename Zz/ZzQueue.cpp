#include "Zz/ZzQueue.h"

#include <time.h>

#include <cerrno>
#include <new>
#include <stdexcept>

namespace {

int CheckedLog2(int log2Slots) {
  if (log2Slots < 0 || log2Slots > ZzQueue::kMaxLog2Slots)
    throw std::invalid_argument("ZzQueue: the slot count must be 2^0 to 2^31");
  return log2Slots;
}

} // namespace

ZzQueue::ZzQueue(int log2Slots)
    : fOwnedSlots(std::make_unique<Slot[]>(GetSlotBytes(log2Slots) / sizeof(Slot))),
      fSlots(fOwnedSlots.get()),
      fLog2Slots(log2Slots),
      fMask(static_cast<uint32_t>((uint64_t{1} << fLog2Slots) - 1)) {
  if (sem_init(&fSemaphore, 0, 0) != 0)
    throw std::runtime_error("ZzQueue: cannot create the semaphore");
}

ZzQueue::ZzQueue(int log2Slots, void* slotStorage)
    : fSlots(static_cast<Slot*>(slotStorage)),
      fLog2Slots(CheckedLog2(log2Slots)),
      fMask(static_cast<uint32_t>((uint64_t{1} << fLog2Slots) - 1)) {
  if (slotStorage == nullptr || reinterpret_cast<uintptr_t>(slotStorage) % kSlotAlignment != 0)
    throw std::invalid_argument("ZzQueue: the slot storage must be given and aligned");
  // A slot left complete by an earlier queue in the same storage would be taken for a
  // message of this one: every slot starts empty.
  for (size_t i = 0; i <= fMask; ++i) new (&fSlots[i]) Slot;
  if (sem_init(&fSemaphore, 0, 0) != 0)
    throw std::runtime_error("ZzQueue: cannot create the semaphore");
}

size_t ZzQueue::GetSlotBytes(int log2Slots) {
  return sizeof(Slot) << CheckedLog2(log2Slots);
}

ZzQueue::~ZzQueue() { sem_destroy(&fSemaphore); }

bool ZzQueue::Notify(void* a, void* b, void* c, void* d) {
  uint32_t write = fWriteCount.load(std::memory_order_relaxed);
  for (;;) {
    const uint32_t read = fReadCount.load(std::memory_order_acquire);
    // Counts are free-running; their difference stays right across the 32-bit wrap. The
    // acquire above also guarantees that the slot's previous message has been copied out.
    if (static_cast<uint64_t>(write - read) > fMask) {
      // With several producers `write` may be a stale count the reader has already passed;
      // the difference then wraps and only looks full. Only a current count says so.
      const uint32_t current = fWriteCount.load(std::memory_order_relaxed);
      if (current != write) {
        write = current;
        continue;
      }
      fOverruns.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    if (fWriteCount.compare_exchange_weak(write, write + 1, std::memory_order_relaxed))
      break;
  }
  Slot& slot = fSlots[write & fMask];
  slot.words[0] = a;
  slot.words[1] = b;
  slot.words[2] = c;
  slot.words[3] = d;
  slot.sequence.store(write + 1, std::memory_order_release);
  sem_post(&fSemaphore);
  return true;
}

int ZzQueue::Wait(void** a, void** b, void** c, void** d) {
  while (sem_wait(&fSemaphore) != 0) {
    if (errno != EINTR)
      return errno;
  }
  const uint32_t read = fReadCount.load(std::memory_order_relaxed);
  Slot& slot = fSlots[read & fMask];
  // With two producers the semaphore may count a later message first; the one owed to this
  // slot is then a few stores from complete, unless its producer was preempted in between.
  // The consumer sleeps rather than yields: a yielding real-time consumer would keep a
  // preempted producer of lower priority off the processor for good.
  const timespec pause{0, 50000};
  while (slot.sequence.load(std::memory_order_acquire) != read + 1)
    nanosleep(&pause, nullptr);
  *a = slot.words[0];
  *b = slot.words[1];
  *c = slot.words[2];
  *d = slot.words[3];
  fReadCount.store(read + 1, std::memory_order_release);
  return 0;
}

bool ZzQueue::TryWait(void** a, void** b, void** c, void** d) {
  if (sem_trywait(&fSemaphore) != 0)
    return false;
  const uint32_t read = fReadCount.load(std::memory_order_relaxed);
  Slot& slot = fSlots[read & fMask];
  if (slot.sequence.load(std::memory_order_acquire) != read + 1) {
    // The count came from a later message; the one owed here is still being written. Its
    // producer posts once more when done, so the count is only given back.
    sem_post(&fSemaphore);
    return false;
  }
  *a = slot.words[0];
  *b = slot.words[1];
  *c = slot.words[2];
  *d = slot.words[3];
  fReadCount.store(read + 1, std::memory_order_release);
  return true;
}

uint32_t ZzQueue::GetNbPending() const {
  return fWriteCount.load(std::memory_order_acquire) - fReadCount.load(std::memory_order_acquire);
}
