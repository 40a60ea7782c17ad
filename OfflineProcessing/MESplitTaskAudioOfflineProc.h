#pragma once
// Runs one offline processor on a worker thread as an incremental task under the progress
// dialog. The worker's end is signalled by a flag of its own, not by the progress value,
// so a processor whose progress stops short of 1.0 never leaves the task waiting; an
// exception inside the processor ends the run as a failure instead of leaving the thread.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "OfflineProcessing/OfflineAudioProcessor.h"
#include "Zz/ZzSplitTask.h"

// Calls PerformAudioProcessing and turns any exception into kVostAudioProcFailed (a
// ZzExceptionCancel into kVostAudioProcCancelled).
VostErr OfflinePerformGuarded(OfflineAudioProcessor& processor, OfflineAudioProcessorParams& params) noexcept;

class MESplitTaskAudioOfflineProc : public ZzSplitTask {
 public:
  // The worker thread's name, as the system lists it.
  static constexpr const char* kWorkerThreadName = "offline-proc";

  MESplitTaskAudioOfflineProc(OfflineAudioProcessor* processor, OfflineAudioProcessorParams* params);
  // Cancels and joins a worker that is still running.
  ~MESplitTaskAudioOfflineProc() override;

  // The first call starts the worker. Every call waits a moment for the worker to end,
  // then copies the parameters' progress (kept below 1.0 while the worker runs). Once the
  // worker has ended it is joined, the progress becomes 1.0 and the worker's result is
  // answered; before that every call answers kVostOK.
  VostErr PerformNextBit() override;
  const char* GetDesc() const override { return "Applying audio processing"; }
  // Sets the parameters' cancel flag and waits for the worker to end.
  void Cancel() override;
  bool CanBeCancelled() override { return true; }

  bool IsWorkerDone() const { return fDone.load(std::memory_order_acquire); }
  // The processor's result once the worker was joined.
  VostErr GetResult() const { return fResult; }

 private:
  void Join();

  OfflineAudioProcessor* fProcessor;
  OfflineAudioProcessorParams* fParams;
  std::thread fWorker;
  std::mutex fMutex;
  std::condition_variable fDoneChanged;
  std::atomic<bool> fDone{false};
  VostErr fWorkerResult = OfflineErr(kVostOK);
  VostErr fResult = OfflineErr(kVostOK);
};
