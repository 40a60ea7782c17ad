#pragma once
// The arithmetic of nested progress: a job divides itself into equal sub-tasks, any of
// which may divide itself again, and every report inside the innermost sub-task becomes
// one fraction of the whole job. A plain value class: the progress window derives from it.

#include <cstdint>

class ZzProgressMngrLogic2 {
public:
  static constexpr int32_t kMaxLevel = 127;

  // States of the current sub-task.
  static constexpr int32_t kStateEntered = 0;
  static constexpr int32_t kStateLevelClosed = 1;
  static constexpr int32_t kStateProgressReported = 2;
  static constexpr int32_t kStateSubTasksDeclared = 3;

  ZzProgressMngrLogic2();

  void Reset();
  void SetNbSubTasks(long n);
  void EnterSubTask();
  void LeaveSubTask();
  void SetProgress(double p);
  double GetWholeProgress() const { return fWholeProgress; }

  int32_t GetLevel() const { return fLevel; }
  int32_t GetState() const { return fState; }

protected:
  int32_t fLevel;
  double fExtents[kMaxLevel + 1];
  int32_t fRemaining[kMaxLevel + 1];
  int32_t fState;
  double fWholeProgress;
  double fBase;
};
