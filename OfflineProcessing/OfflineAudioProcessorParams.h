#pragma once
// The run parameters of an offline processor: the progress that the main thread shows,
// the cancel flag that it sets, and the reader and writer of every clip range, owned.
// Processors that need settings add them in a subclass.
#include <atomic>
#include <cstdint>

#include "OfflineProcessing/OfflineAudioReader.h"
#include "OfflineProcessing/OfflineAudioWriter.h"
#include "Zz/ZzArray.h"
#include "Zz/ZzProgressTracker.h"

class OfflineAudioProcessorParams : public ZzProgressTracker {
 public:
  OfflineAudioProcessorParams() = default;
  ~OfflineAudioProcessorParams() override = default;

  // The number of clip ranges: the number of readers.
  long GetNbClips() const { return fReaders.count; }
  // Reader or writer i; null for an index at or past the count.
  OfflineAudioReader* GetReader(long i) const;
  OfflineAudioWriter* GetWriter(long i) const;
  // Reader i and writer i belong to the same clip range; both arrays take ownership.
  void AdoptReader(OfflineAudioReader* reader) { fReaders.AddItem(reader); }
  void AdoptWriter(OfflineAudioWriter* writer) { fWriters.AddItem(writer); }
  long GetNbWriters() const { return fWriters.count; }
  // True when every clip range has a reader and a writer.
  bool HasCompletePairs() const;

  // Set once by the main thread when the user cancels; never cleared.
  void SetCancelled() { fCancelFlag.store(1, std::memory_order_relaxed); }
  bool IsCancelled() const { return fCancelFlag.load(std::memory_order_relaxed) != 0; }

  // The sum over the readers of channels x duration (the frames before processing).
  int64_t GetTotalSamples() const;

 private:
  ZzPtrArray<OfflineAudioWriter*, true> fWriters;
  ZzPtrArray<OfflineAudioReader*, true> fReaders;
  std::atomic<int32_t> fCancelFlag{0};
};
