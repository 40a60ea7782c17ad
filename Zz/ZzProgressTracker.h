#pragma once
// A progress value that a worker thread sets and another thread reads, mapped into a range
// so that a step of a larger job can report its own 0 to 1.

#include "Zz/ZzLocker.h"

class ZzProgressTracker {
public:
  ZzProgressTracker() = default;
  virtual ~ZzProgressTracker() = default;
  ZzProgressTracker(const ZzProgressTracker&) = delete;
  ZzProgressTracker& operator=(const ZzProgressTracker&) = delete;

  virtual float GetProgress() const;
  // Stores start + span x p, for the range last set.
  virtual void SetProgress(float p);
  virtual void SetProgressRange(float start, float end);
  // Gives the start and the span (end - start) of the range, not its end.
  virtual void GetProgressRange(float* start, float* span) const;

protected:
  float fBaseProgress = 0.0f;
  float fScaleProgress = 1.0f;
  float fProgress = 0.0f;
  mutable ZzLocker fProgressMutex;
};
