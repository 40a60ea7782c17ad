/*
 * Runs a long job in small steps. _PerformNextBit prepares a new task through PerformOnce, then
 * performs one step per call and derives the state from the result and the progress.
 * ZzMacroSplitTask fits the same cycle by passing each step to its current sub-task.
 */
#include "Zz/ZzSplitTask.h"

#include "Zz/MIProgressBarDlgManager.h"

namespace {

constexpr long kLengthyNbSubTasks = 10;

}  // namespace

// Reading clears the flag, so a change is reported once.
bool ZzSplitTask::IsDescChanged() {
  const bool changed = fDescChanged;
  fDescChanged = false;
  return changed;
}

VostErr ZzSplitTask::_PerformNextBit() {
  if (fState == kStateNew) {
    const VostErr prepared = PerformOnce();
    if (!prepared.IsOK()) {
      fState = kStateFailed;
      return prepared;
    }
    fState = kStateRunning;
  }
  const VostErr result = PerformNextBit();
  if (!result.IsOK())
    fState = kStateFailed;
  if (GetProgress() >= 1.0f)
    fState = kStateFinished;
  return result;
}

// Takes ownership of the task, which must come from new: it is deleted after success and failure
// alike, and the caller must not touch it afterwards. A null task returns a default result.
VostErr ZzSplitTask::ExecuteInProgressManagerContext(ZzSplitTask* task, MIProgressBarDlgManager* manager) {
  VostErr result;
  if (task == nullptr)
    return result;
  for (;;) {
    result = task->_PerformNextBit();
    if (!result.IsOK())
      break;
    const float progress = task->GetProgress();
    if (manager != nullptr)
      manager->Update(progress);
    if (progress >= 1.0f)
      break;
  }
  delete task;
  return result;
}

void ZzMacroSplitTask::AdoptSubTask(ZzSplitTask* task) {
  fSubTasks.AddItem(task);
}

VostErr ZzMacroSplitTask::PerformNextBit() {
  if (fState == kStateNew)
    fState = kStateRunning;
  // An empty list, or one run past its end, has nothing left to do.
  if (!HasCurrentSubTask()) {
    fState = kStateFinished;
    return VostErr{};
  }
  ZzSplitTask* current = fSubTasks[fCurrentSubTask];
  const VostErr result = current->_PerformNextBit();
  // Tested before the index moves on, while the current sub-task still counts through its own
  // progress.
  if (GetProgress() >= 1.0f)
    fState = kStateFinished;
  if (current->GetProgress() >= 1.0f)
    ++fCurrentSubTask;
  return result;
}

float ZzMacroSplitTask::GetProgress() const {
  if (!HasCurrentSubTask())
    return 1.0f;
  // Sub-tasks weigh the same whatever their length: with four, and the third half done, this is (2
  // + 0.5) / 4 = 0.625.
  const float done = static_cast<float>(fCurrentSubTask) + fSubTasks[fCurrentSubTask]->GetProgress();
  return done / static_cast<float>(fSubTasks.count);
}

const char* ZzMacroSplitTask::GetDesc() const {
  if (!HasCurrentSubTask())
    return "All tasks are finished";
  return fSubTasks[fCurrentSubTask]->GetDesc();
}

bool ZzMacroSplitTask::IsDescChanged() {
  if (!HasCurrentSubTask())
    return false;
  return fSubTasks[fCurrentSubTask]->IsDescChanged();
}

bool ZzMacroSplitTask::IsLengthy() const {
  // Many sub-tasks make the whole lengthy even when none of them is.
  if (fSubTasks.count >= kLengthyNbSubTasks)
    return true;
  for (const ZzSplitTask* task : fSubTasks) {
    if (task->IsLengthy())
      return true;
  }
  return false;
}

void ZzMacroSplitTask::Cancel() {
  // Every sub-task hears the cancel, the finished ones included.
  for (int32_t i = 0; i < fSubTasks.count; ++i)
    fSubTasks[i]->Cancel();
  fState = kStateCancelled;
}
