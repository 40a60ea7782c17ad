/*
 * Runs a split task to its end and disposes of it, either under a progress window whose reports
 * may throw or through the media engine with no window.
 */
#include "Source/MI/Model/MIControllerServices.h"

#include "Source/Vost/TVostMediaEngine.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzSplitTask.h"

bool MIExecuteAndDeleteSplitTask(ZzSplitTask* task) {
  if (task == nullptr)
    return true;
  MIProgressBarDlgManager progress(task->GetDesc(), false);
  try {
    return ZzSplitTask::ExecuteInProgressManagerContext(task, &progress).IsOK();
  } catch (...) {
    // A report threw (Cancel): the task is ours again.
    task->Cancel();
    delete task;
    throw;
  }
}

bool MIBlindlyExecuteAndDeleteSplitTask(ZzSplitTask* task) {
  TVostMediaEngine::BlindlyExecuteAndDeleteSplitTask(task);
  return true;
}
