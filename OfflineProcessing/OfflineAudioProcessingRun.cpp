/*
 * Takes a processor run from prepared writers to closed outputs. Control goes through the writer
 * check, the processor and the closing, and a stage is entered only when the one before it
 * succeeded; a failure at any of them ends in DiscardWriters. Lengthy runs go through a split task
 * with a progress manager, the others are performed directly.
 */
#include "OfflineProcessing/OfflineAudioProcessingRun.h"

#include "OfflineProcessing/MESplitTaskAudioOfflineProc.h"
#include "Zz/MIProgressBarDlgManager.h"

VostErr OfflineAudioProcessingRun::Execute(OfflineAudioProcessor& processor, OfflineAudioProcessorParams& params,
                                           MIProgressBarDlgManager* progress) {
  VostErr result = CheckWriters(params);
  if (result.IsOK()) {
    result = processor.IsLengthy(&params) ? RunOnWorker(processor, params, progress)
                                          : OfflinePerformGuarded(processor, params);
  }
  if (result.IsOK()) result = CloseWriters(params);
  // A failing close comes here too: when the second of three writers fails to close, the first,
  // already closed, is discarded with the rest.
  if (!result.IsOK()) DiscardWriters(params);
  return result;
}

VostErr OfflineAudioProcessingRun::CheckWriters(const OfflineAudioProcessorParams& params) {
  // The loop below and CloseWriters dereference the writers without a null test and rely on this
  // check.
  if (!params.HasCompletePairs()) return OfflineErr(kVostAudioProcFailed);
  for (long i = 0; i < params.GetNbClips(); ++i) {
    const VostErr err = params.GetWriter(i)->GetCreateErr();
    if (!err.IsOK()) return err;
  }
  return OfflineErr(kVostOK);
}

VostErr OfflineAudioProcessingRun::RunOnWorker(OfflineAudioProcessor& processor,
                                               OfflineAudioProcessorParams& params,
                                               MIProgressBarDlgManager* progress) {
  // The task gets the addresses of the caller's processor and parameters, so both must outlive it.
  auto* task = new MESplitTaskAudioOfflineProc(&processor, &params);
  try {
    return ZzSplitTask::ExecuteInProgressManagerContext(task, progress);
  } catch (ZzException* e) {
    // The task is still ours when a report throws: the dialog's Cancel, or a session
    // ended by someone else. Both stop the worker (deleting the task cancels and joins
    // it) and fail the run.
    task->Cancel();
    delete task;
    // The exception's type has to be read before the exception is deleted.
    const bool cancelled = dynamic_cast<ZzExceptionCancel*>(e) != nullptr;
    delete e;
    return OfflineErr(cancelled ? kVostAudioProcCancelled : kVostAudioProcFailed);
  }
}

VostErr OfflineAudioProcessingRun::CloseWriters(OfflineAudioProcessorParams& params) {
  for (long i = 0; i < params.GetNbClips(); ++i) {
    const VostErr err = params.GetWriter(i)->CloseAudioFile();
    if (!err.IsOK()) return err;
  }
  return OfflineErr(kVostOK);
}

void OfflineAudioProcessingRun::DiscardWriters(OfflineAudioProcessorParams& params) {
  // Goes by the writer count and skips nulls, because it also runs after the check for complete
  // pairs has failed.
  for (long i = 0; i < params.GetNbWriters(); ++i) {
    if (OfflineAudioWriter* writer = params.GetWriter(i)) writer->DiscardOutput();
  }
}
