/*
 * Polling calls drive a worker thread. The first PerformNextBit launches it, the worker runs the
 * processor behind the exception guard and publishes its result under the mutex, and a later call
 * joins it and hands that result over. The processor and parameters are held by plain pointer, so
 * both must outlive the worker.
 */
#include "OfflineProcessing/MESplitTaskAudioOfflineProc.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

namespace {

// How long one step waits for the worker before it reports progress again.
constexpr std::chrono::milliseconds kStepWait{20};
// The most a step reports while the worker still runs.
constexpr float kRunningProgressCap = 0.999f;

}  // namespace

VostErr OfflinePerformGuarded(OfflineAudioProcessor& processor, OfflineAudioProcessorParams& params) noexcept {
  VostErr result = OfflineErr(kVostAudioProcFailed);
  try {
    result = processor.PerformAudioProcessing(&params);
  } catch (ZzExceptionCancel* e) {
    delete e;
    result = OfflineErr(kVostAudioProcCancelled);
  } catch (ZzException* e) {
    delete e;
  } catch (...) {
  }
  return result;
}

MESplitTaskAudioOfflineProc::MESplitTaskAudioOfflineProc(OfflineAudioProcessor* processor,
                                                         OfflineAudioProcessorParams* params)
    : fProcessor(processor), fParams(params) {}

MESplitTaskAudioOfflineProc::~MESplitTaskAudioOfflineProc() { Cancel(); }

VostErr MESplitTaskAudioOfflineProc::PerformNextBit() {
  // After a join the thread is no longer joinable but the done flag stays set, so further calls
  // answer the stored result instead of running the processor twice.
  if (!fWorker.joinable() && !IsWorkerDone()) {
    fWorker = std::thread([this] {
      pthread_setname_np(pthread_self(), kWorkerThreadName);
      const VostErr result = OfflinePerformGuarded(*fProcessor, *fParams);
      // Setting the flag under the mutex keeps the notification from falling between the waiter's
      // check and its sleep.
      std::lock_guard<std::mutex> lock(fMutex);
      fWorkerResult = result;
      fDone.store(true, std::memory_order_release);
      fDoneChanged.notify_all();
    });
  }
  {
    std::unique_lock<std::mutex> lock(fMutex);
    fDoneChanged.wait_for(lock, kStepWait, [this] { return IsWorkerDone(); });
  }
  if (!IsWorkerDone()) {
    const float p = fParams->GetProgress();
    // std::clamp would let NaN through, so a non-finite progress becomes 0, while 1.0 shows as
    // 0.999.
    SetProgress(std::isfinite(p) ? std::clamp(p, 0.0f, kRunningProgressCap) : 0.0f);
    return OfflineErr(kVostOK);
  }
  Join();
  SetProgress(1.0f);
  return fResult;
}

void MESplitTaskAudioOfflineProc::Cancel() {
  if (!fWorker.joinable()) return;
  fParams->SetCancelled();
  Join();
}

void MESplitTaskAudioOfflineProc::Join() {
  if (!fWorker.joinable()) return;
  fWorker.join();
  std::lock_guard<std::mutex> lock(fMutex);
  fResult = fWorkerResult;
}
