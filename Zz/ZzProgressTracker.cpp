/*
 * Scales a step's own progress into the current range, with one mutex keeping start and span
 * consistent.
 */
#include "Zz/ZzProgressTracker.h"

float ZzProgressTracker::GetProgress() const {
  ZzLockGuard<ZzLocker> lock(fProgressMutex);
  return fProgress;
}

void ZzProgressTracker::SetProgress(float p) {
  ZzLockGuard<ZzLocker> lock(fProgressMutex);
  // For the range 0.2 to 0.6, p = 0.5 stores 0.2 + 0.4 x 0.5 = 0.4.
  fProgress = fBaseProgress + fScaleProgress * p;
}

// The stored progress keeps its old value until the next SetProgress.
void ZzProgressTracker::SetProgressRange(float start, float end) {
  ZzLockGuard<ZzLocker> lock(fProgressMutex);
  fBaseProgress = start;
  fScaleProgress = end - start;
}

void ZzProgressTracker::GetProgressRange(float* start, float* span) const {
  ZzLockGuard<ZzLocker> lock(fProgressMutex);
  *start = fBaseProgress;
  *span = fScaleProgress;
}
