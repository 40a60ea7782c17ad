#pragma once
// An offline processor: reads the frames of clip ranges, computes new frames and writes
// them into one new output per range. Processors keep no state: every setting lives in
// the run parameters, so one shared instance per class serves every run.
#include <memory>

#include "OfflineProcessing/OfflineAudioProcessorParams.h"

class OfflineAudioProcessor {
 public:
  virtual ~OfflineAudioProcessor() = default;

  // New parameters with this processor's defaults and no clip ranges.
  virtual std::unique_ptr<OfflineAudioProcessorParams> CreateDefaultParams();
  // Asks the user for the settings and stores them; false abandons the command.
  virtual bool DisplayAudioProcessorConfiguration(OfflineAudioProcessorParams* params);
  // Processes every clip range in order; kVostOK, kVostAudioProcCancelled, or the first
  // failure. The progress ends at 1.0 whatever the result.
  virtual VostErr PerformAudioProcessing(OfflineAudioProcessorParams* params) = 0;
  // True when the run goes to a worker thread under the progress dialog.
  virtual bool IsLengthy(OfflineAudioProcessorParams* params);
};

template <class T>
class OfflineAudioProcessorBase : public OfflineAudioProcessor {
 public:
  // The shared instance, made on first use and kept for the life of the program.
  static T* GetInstance() {
    static T* const instance = [] {
      static T object;
      fsInstance = &object;
      return &object;
    }();
    return instance;
  }

  static inline T* fsInstance = nullptr;
};
