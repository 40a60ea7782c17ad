#include "Zz/ZzQueue.h"

#include <cerrno>
#include <stdexcept>

namespace {

int CheckedLog2(int log2Slots) {
  if (log2Slots < 0 || log2Slots > ZzQueue::kMaxLog2Slots)
    throw std::invalid_argument("ZzQueue: the slot count must be 2^0 to 2^31");
  return log2Slots;
}

} // namespace

ZzQueue::ZzQueue(int log2Slots)
    : fLog2Slots(CheckedLog2(log2Slots)),
      fMask(static_cast<uint32_t>((uint64_t{1} << fLog2Slots) - 1)) {
  fSlots = std::make_unique<Message[]>(static_cast<size_t>(fMask) + 1);
  if (sem_init(&fSemaphore, 0, 0) != 0)
    throw std::runtime_error("ZzQueue: cannot create the semaphore");
}

ZzQueue::~ZzQueue() { sem_destroy(&fSemaphore); }

bool ZzQueue::Notify(void* a, void* b, void* c, void* d) {
  const uint32_t write = fWriteCount.load(std::memory_order_relaxed);
  const uint32_t read = fReadCount.load(std::memory_order_acquire);
  // Counts are free-running; their difference stays right across the 32-bit wrap.
  if (static_cast<uint64_t>(write - read) > fMask) {
    fOverruns.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  fSlots[write & fMask] = Message{{a, b, c, d}};
  fWriteCount.store(write + 1, std::memory_order_release);
  sem_post(&fSemaphore);
  return true;
}

int ZzQueue::Wait(void** a, void** b, void** c, void** d) {
  while (sem_wait(&fSemaphore) != 0) {
    if (errno != EINTR)
      return errno;
  }
  const uint32_t read = fReadCount.load(std::memory_order_relaxed);
  // The semaphore already orders the slot's writing before this read; the acquire makes
  // that explicit for the memory model.
  (void)fWriteCount.load(std::memory_order_acquire);
  const Message& message = fSlots[read & fMask];
  *a = message.words[0];
  *b = message.words[1];
  *c = message.words[2];
  *d = message.words[3];
  fReadCount.store(read + 1, std::memory_order_release);
  return 0;
}

uint32_t ZzQueue::GetNbPending() const {
  return fWriteCount.load(std::memory_order_acquire) - fReadCount.load(std::memory_order_acquire);
}
