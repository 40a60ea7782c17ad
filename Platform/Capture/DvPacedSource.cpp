/*
 * Runs a source's loop on a thread and paces it against the steady clock. The loop calls
 * WaitForFrame, then Deliver; StopThread wakes a waiting loop and joins it.
 */
#include "Platform/Capture/DvPacedSource.h"

namespace {

int64_t DueMicros(int64_t index, DvSystem system)
{
  // Computed from the index each time, so rounding does not add up: NTSC frame 30 is due at
  // 1001000 µs.
  return index * 1000000 * DvRateDen(system) / DvRateNum(system);
}

} // namespace

void DvPacedSource::StartThread(Receiver receiver, std::function<void()> run)
{
  fReceiver = std::move(receiver);
  fStopping = false;
  fDelivered.store(0);
  SetState(DvSourceState::kRunning);
  fThread = std::thread(std::move(run));
}

void DvPacedSource::StopThread()
{
  {
    // Under the lock, the flag cannot change between the waiter's check and its sleep, which would
    // lose the wake-up.
    std::lock_guard<std::mutex> lock(fLock);
    fStopping = true;
  }
  fWake.notify_all();
  if (fThread.joinable())
    fThread.join();
  fReceiver = nullptr;
  if (GetState() == DvSourceState::kRunning)
    SetState(DvSourceState::kIdle);
}

bool DvPacedSource::WaitForFrame(std::chrono::steady_clock::time_point start, int64_t index, DvSystem system)
{
  std::unique_lock<std::mutex> lock(fLock);
  if (fSpeed > 0) {
    const auto due = start + std::chrono::microseconds(int64_t(double(DueMicros(index, system)) / fSpeed));
    // A due time already past returns at once, so a late source catches up.
    fWake.wait_until(lock, due, [this] { return fStopping; });
  }
  return !fStopping;
}

void DvPacedSource::Deliver(const uint8_t* data, size_t size, DvSystem system, int64_t index, const DvSound& sound)
{
  DvSourceFrame delivered;
  delivered.data = data;
  delivered.size = size;
  delivered.system = system;
  delivered.index = index;
  // Not divided by the speed: at speed 2, PAL frame 50 is stamped 2000000 µs but handed over after
  // one second.
  delivered.timeStamp = DueMicros(index, system);
  delivered.sound = &sound;
  fReceiver(delivered);
  fDelivered.fetch_add(1, std::memory_order_relaxed);
}

std::string DvBaseName(const std::string& path)
{
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
