#pragma once
// What the processing command does around a processor, up to the splice: it refuses to
// start when an output could not be created, runs the processor (on a worker thread under
// the progress dialog when the processor calls the run lengthy, else directly), closes
// every output after a success, and discards every output after anything else.
#include "OfflineProcessing/OfflineAudioProcessor.h"

class MIProgressBarDlgManager;

class OfflineAudioProcessingRun {
 public:
  // kVostOK when every writer's output is complete and closed, ready to be spliced. Any
  // other result (a writer that could not be created, the processor's failure or cancel,
  // an exception, the user's Cancel in the progress dialog, a failing close) leaves no
  // output behind: every writer has discarded what it created. `progress` may be null.
  static VostErr Execute(OfflineAudioProcessor& processor, OfflineAudioProcessorParams& params,
                         MIProgressBarDlgManager* progress);

 private:
  static VostErr CheckWriters(const OfflineAudioProcessorParams& params);
  static VostErr RunOnWorker(OfflineAudioProcessor& processor, OfflineAudioProcessorParams& params,
                             MIProgressBarDlgManager* progress);
  static VostErr CloseWriters(OfflineAudioProcessorParams& params);
  static void DiscardWriters(OfflineAudioProcessorParams& params);
};
