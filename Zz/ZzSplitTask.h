#pragma once
// Long jobs done one bit at a time, so that a progress window can be updated and a Cancel
// noticed between bits. ZzMacroSplitTask runs a list of such jobs one after another as one.

#include "Zz/ZzArray.h"
#include "Zz/ZzException.h"

#include <cstdint>

class MIProgressBarDlgManager;

class ZzSplitTask {
public:
  enum : int32_t {
    kStateNew = 0,
    kStateRunning = 1,
    kStateFinished = 2,
    kStateCancelled = 3,
    kStateFailed = 4,
  };

  ZzSplitTask() = default;
  virtual ~ZzSplitTask() = default;
  ZzSplitTask(const ZzSplitTask&) = delete;
  ZzSplitTask& operator=(const ZzSplitTask&) = delete;

  // Does one bit of the work and updates the progress.
  virtual VostErr PerformNextBit() = 0;
  // The text shown in the progress window.
  virtual const char* GetDesc() const = 0;
  virtual void Cancel() {}
  virtual bool CanBeCancelled() { return false; }
  virtual bool IsLengthy() const { return true; }
  virtual bool CanBeBackgrounded() { return false; }
  // The preparation done before the first bit.
  virtual VostErr PerformOnce() { return VostErr{}; }
  virtual float GetProgress() const { return fProgress; }
  virtual void DescChanged() { fDescChanged = true; }
  // Answers whether the description changed since the last call.
  virtual bool IsDescChanged();

  void SetProgress(float progress) { fProgress = progress; }
  int32_t GetState() const { return fState; }

  // Prepares on the first call, then does the next bit; a failure marks the task failed
  // and a progress of 1.0 marks it finished.
  VostErr _PerformNextBit();

  // Drives the task to its end on the calling thread, reporting its progress after each
  // bit (a null manager reports nowhere). Deletes the task and answers the first failing
  // bit's code, or kVostOK. An exception from a report (the user's Cancel) leaves the
  // task undeleted: it is the caller's again, to cancel and delete.
  static VostErr ExecuteInProgressManagerContext(ZzSplitTask* task, MIProgressBarDlgManager* manager);

protected:
  int32_t fState = kStateNew;
  float fProgress = 0.0f;
  bool fDescChanged = false;
};

class ZzMacroSplitTask : public ZzSplitTask {
public:
  ZzMacroSplitTask() = default;

  VostErr PerformNextBit() override;
  const char* GetDesc() const override;
  void Cancel() override;
  bool IsLengthy() const override;
  float GetProgress() const override;
  bool IsDescChanged() override;

  // Appends a sub-task; the macro task deletes it.
  void AdoptSubTask(ZzSplitTask* task);
  long GetNbSubTasks() const { return fSubTasks.count; }

private:
  bool HasCurrentSubTask() const { return fCurrentSubTask < fSubTasks.count; }

  ZzPtrArray<ZzSplitTask*, true> fSubTasks;
  int32_t fCurrentSubTask = 0;
};
