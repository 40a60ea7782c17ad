#pragma once
// The part the file and take sources share: a thread of their own that hands stored frames
// to the receiver at the pace of real time (frame k is due k frame durations after Start, or
// at once when the speed is 0), and the stop request that ends it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "Platform/Capture/DvSource.h"

class DvPacedSource : public DvSource {
protected:
  // `speed`: multiples of real time; 0 delivers as fast as the receiver takes.
  explicit DvPacedSource(double speed) : fSpeed(speed) {}

  // Starts the thread on `run`, which delivers to `receiver`; the state becomes kRunning.
  void StartThread(Receiver receiver, std::function<void()> run);
  // Asks the thread to stop and waits for it; no call of the receiver follows. A running
  // source becomes idle.
  void StopThread();

  // Waits until frame `index` after `start` is due; false once a stop was asked.
  bool WaitForFrame(std::chrono::steady_clock::time_point start, int64_t index, DvSystem system);
  // Hands a frame to the receiver, stamped with its due time, and counts it.
  void Deliver(const uint8_t* data, size_t size, DvSystem system, int64_t index, const DvSound& sound);

private:
  double fSpeed;
  Receiver fReceiver;
  std::thread fThread;
  std::mutex fLock;
  std::condition_variable fWake;
  bool fStopping = false;
};

// The last component of a path.
std::string DvBaseName(const std::string& path);
