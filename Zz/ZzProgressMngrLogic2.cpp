/*
 * Turns progress inside nested sub-tasks into one fraction of the whole job. SetNbSubTasks opens a
 * level and divides the share above it, EnterSubTask permits a report or a further split, and
 * LeaveSubTask moves the base on and closes the level after its last sub-task.
 */
#include "Zz/ZzProgressMngrLogic2.h"

#include <climits>

ZzProgressMngrLogic2::ZzProgressMngrLogic2() {
  for (int32_t i = 0; i <= kMaxLevel; ++i) {
    fExtents[i] = 0.0;
    fRemaining[i] = 0;
  }
  Reset();
}

void ZzProgressMngrLogic2::Reset() {
  fLevel = 0;
  fExtents[0] = 1.0;
  fRemaining[0] = 1;
  fState = kStateEntered;
  fWholeProgress = 0.0;
  fBase = 0.0;
}

void ZzProgressMngrLogic2::SetNbSubTasks(long n) {
  // A count below one would divide by zero or make the extents negative.
  if (fState != kStateEntered || n < 1)
    return;
  if (fLevel < kMaxLevel)
    ++fLevel;
  const int32_t count = n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
  fRemaining[fLevel] = count;
  fExtents[fLevel] = fExtents[fLevel - 1] / static_cast<double>(count);
  fState = kStateSubTasksDeclared;
}

void ZzProgressMngrLogic2::EnterSubTask() {
  fState = kStateEntered;
}

void ZzProgressMngrLogic2::SetProgress(double p) {
  if (fState == kStateEntered)
    fState = kStateProgressReported;
  if (fState != kStateProgressReported)
    return;
  // In the second of four sub-tasks, once the first has reported and left, p = 0.5 gives 0.25 +
  // 0.5 x 0.25 = 0.375.
  fWholeProgress = fBase + p * fExtents[fLevel];
}

void ZzProgressMngrLogic2::LeaveSubTask() {
  --fRemaining[fLevel];
  // After a level closes the state is kStateLevelClosed, so the enclosing sub-task does not add
  // again what its children added.
  if (fState == kStateProgressReported)
    fBase += fExtents[fLevel];
  if (fRemaining[fLevel] > 0) {
    fState = kStateSubTasksDeclared;
    return;
  }
  if (fLevel == 0) {
    Reset();
    return;
  }
  --fLevel;
  fState = kStateLevelClosed;
}
