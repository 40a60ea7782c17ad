/*
 * Runs tasks that are prepared once and then advance bit by bit until their progress reaches 1,
 * both by single steps and through ExecuteInProgressManagerContext, which loops to the end.
 * CountingTask supplies predictable steps and failures and writes what happened into a TaskRecord
 * that survives it. The executor deletes the task on success and on failure, but after a cancel
 * the caller still owns it. The macro tests string several such tasks together and check the
 * combined progress, description, cancellation and deletion.
 */
#include "Zz/ZzSplitTask.h"

#include "MIScriptedProgressPresenter.h"
#include "Zz/ZzUserCommandLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What happened to a counting task, kept outside it so that it can be read after the
// task is deleted.
struct TaskRecord {
  int preparations = 0;
  int bits = 0;
  int cancels = 0;
  bool deleted = false;
};

// Advances by a fixed step per bit; can fail its preparation or a chosen bit.
class CountingTask : public ZzSplitTask {
public:
  // The record is borrowed and written as late as the destructor, so it must outlive the task.
  CountingTask(TaskRecord* record, float step, std::string desc = "counting")
      : fRecord(record), fStep(step), fDesc(std::move(desc)) {}
  ~CountingTask() override { fRecord->deleted = true; }

  VostErr PerformOnce() override {
    ++fRecord->preparations;
    return prepareError;
  }
  VostErr PerformNextBit() override {
    ++fRecord->bits;
    // The count is raised first, so bits are numbered from 1 and the default failAtBit of 0 never
    // matches. A failing bit returns before the progress moves.
    if (fRecord->bits == failAtBit)
      return VostErr{kVostErrErrorReadingInFile, -36};
    SetProgress(GetProgress() + fStep);
    return VostErr{};
  }
  const char* GetDesc() const override { return fDesc.c_str(); }
  void Cancel() override { ++fRecord->cancels; }
  bool IsLengthy() const override { return lengthy; }

  VostErr prepareError{};
  int failAtBit = 0;
  bool lengthy = false;

private:
  TaskRecord* fRecord;
  float fStep;
  std::string fDesc;
};

TEST(ZzSplitTask, FailedPreparationRunsNoBitAndDeletesTheTask) {
  TaskRecord record;
  auto* task = new CountingTask(&record, 0.5f);
  task->prepareError = VostErr{kVostErrCannotOpenFileForReading, -43};
  // With a null manager the task runs without any progress window.
  const VostErr result = ZzSplitTask::ExecuteInProgressManagerContext(task, nullptr);
  EXPECT_EQ(result, (VostErr{kVostErrCannotOpenFileForReading, -43}));
  EXPECT_EQ(record.preparations, 1);
  EXPECT_EQ(record.bits, 0);
  EXPECT_TRUE(record.deleted);
}

TEST(ZzSplitTask, TaskDoneInOneBitRunsExactlyOneBit) {
  MIScriptedProgressPresenter window;
  MIProgressBarDlgManager manager("One bit", false);
  TaskRecord record;
  EXPECT_TRUE(ZzSplitTask::ExecuteInProgressManagerContext(new CountingTask(&record, 1.0f), &manager).IsOK());
  EXPECT_EQ(record.bits, 1);
  EXPECT_EQ(window.bars, (std::vector<int>{0, 100}));
  EXPECT_TRUE(record.deleted);
}

TEST(ZzSplitTask, FailingBitEndsTheLoopWithItsCode) {
  TaskRecord record;
  auto* task = new CountingTask(&record, 0.25f);
  // Two bits bring the progress to 0.5, the third fails, and the fourth that the step of 0.25
  // would need is never run.
  task->failAtBit = 3;
  const VostErr result = ZzSplitTask::ExecuteInProgressManagerContext(task, nullptr);
  EXPECT_EQ(result.code, kVostErrErrorReadingInFile);
  EXPECT_EQ(record.bits, 3);
  EXPECT_TRUE(record.deleted);
}

TEST(ZzSplitTask, StatesFollowPreparationBitsAndFailure) {
  TaskRecord record;
  CountingTask task(&record, 0.5f);
  EXPECT_EQ(task.GetState(), ZzSplitTask::kStateNew);
  // The first call both prepares the task and runs a bit, reaching 0.5; the second reaches 1.0 and
  // finishes it without preparing again.
  task._PerformNextBit();
  EXPECT_EQ(task.GetState(), ZzSplitTask::kStateRunning);
  task._PerformNextBit();
  EXPECT_EQ(task.GetState(), ZzSplitTask::kStateFinished);
  EXPECT_EQ(record.preparations, 1);

  TaskRecord failedRecord;
  CountingTask failed(&failedRecord, 0.5f);
  failed.failAtBit = 1;
  EXPECT_FALSE(failed._PerformNextBit().IsOK());
  EXPECT_EQ(failed.GetState(), ZzSplitTask::kStateFailed);
}

TEST(ZzSplitTask, CancelInTheWindowLeavesTheTaskToTheCaller) {
  MIScriptedProgressPresenter window;
  window.AnswerAtRun(2);
  MIProgressBarDlgManager manager("Cancelled job", false);
  TaskRecord record;
  auto* task = new CountingTask(&record, 0.25f);
  ZzExceptionCancel* cancel = nullptr;
  try {
    // The cancel leaves the executor as an exception thrown by pointer, so whoever catches it has
    // to delete it.
    ZzSplitTask::ExecuteInProgressManagerContext(task, &manager);
  } catch (ZzExceptionCancel* e) {
    cancel = e;
  }
  ASSERT_NE(cancel, nullptr);
  delete cancel;
  EXPECT_EQ(record.bits, 2);
  EXPECT_FALSE(record.deleted);
  // Cancelling and deleting are two separate duties of the caller here: the executor has done
  // neither, as the count of one cancel confirms.
  task->Cancel();
  delete task;
  EXPECT_EQ(record.cancels, 1);
}

TEST(ZzSplitTask, NullTaskAnswersOK) {
  EXPECT_TRUE(ZzSplitTask::ExecuteInProgressManagerContext(nullptr, nullptr).IsOK());
}

TEST(ZzSplitTask, DescriptionChangeIsReportedOnce) {
  TaskRecord record;
  CountingTask task(&record, 1.0f);
  EXPECT_FALSE(task.IsDescChanged());
  task.DescChanged();
  // Asking also clears the flag, so a second question answers false until the next DescChanged.
  EXPECT_TRUE(task.IsDescChanged());
  EXPECT_FALSE(task.IsDescChanged());
}

class ZzMacroSplitTaskTest : public ::testing::Test {
protected:
  CountingTask* Adopt(float step, const char* desc) {
    // The number of sub-tasks before adoption is the index of the new one, so sub-task i writes
    // fRecords[i]. A test can adopt at most 12.
    auto* task = new CountingTask(&fRecords[fMacro.GetNbSubTasks()], step, desc);
    fMacro.AdoptSubTask(task);
    return task;
  }

  // Must stay declared before fMacro: members are destroyed in reverse order, and the sub-tasks
  // that fMacro deletes still write to these records.
  TaskRecord fRecords[12];
  ZzMacroSplitTask fMacro;
};

TEST_F(ZzMacroSplitTaskTest, RunsSubTasksInTurnAndReportsTheirShare) {
  Adopt(1.0f, "first");
  Adopt(0.5f, "second");
  Adopt(1.0f, "third");
  EXPECT_STREQ(fMacro.GetDesc(), "first");
  fMacro._PerformNextBit();
  EXPECT_FLOAT_EQ(fMacro.GetProgress(), 1.0f / 3.0f);
  EXPECT_STREQ(fMacro.GetDesc(), "second");
  fMacro._PerformNextBit();
  // One finished sub-task and half of the second make (1 + 0.5) / 3 = 0.5. The second needs two
  // bits, so the three sub-tasks take four calls in all.
  EXPECT_FLOAT_EQ(fMacro.GetProgress(), 0.5f);
  fMacro._PerformNextBit();
  fMacro._PerformNextBit();
  EXPECT_FLOAT_EQ(fMacro.GetProgress(), 1.0f);
  EXPECT_EQ(fMacro.GetState(), ZzSplitTask::kStateFinished);
  EXPECT_STREQ(fMacro.GetDesc(), "All tasks are finished");
  EXPECT_EQ(fRecords[1].bits, 2);
}

TEST_F(ZzMacroSplitTaskTest, FailingSubTaskIsReportedAndStaysCurrent) {
  Adopt(1.0f, "first")->failAtBit = 1;
  Adopt(1.0f, "second");
  EXPECT_EQ(fMacro._PerformNextBit().code, kVostErrErrorReadingInFile);
  EXPECT_STREQ(fMacro.GetDesc(), "first");
  EXPECT_FLOAT_EQ(fMacro.GetProgress(), 0.0f);
}

TEST_F(ZzMacroSplitTaskTest, LengthyWithTenSubTasksOrOneLengthySubTask) {
  // Nine short sub-tasks are just below the limit; the tenth makes the macro task lengthy although
  // none of them is.
  for (int i = 0; i < 9; ++i)
    Adopt(1.0f, "short");
  EXPECT_FALSE(fMacro.IsLengthy());
  Adopt(1.0f, "short");
  EXPECT_TRUE(fMacro.IsLengthy());

  // The record outlives the macro task, whose destructor deletes the sub-task that writes it.
  TaskRecord record;
  ZzMacroSplitTask withOneLengthy;
  auto* lengthy = new CountingTask(&record, 1.0f);
  lengthy->lengthy = true;
  withOneLengthy.AdoptSubTask(lengthy);
  EXPECT_TRUE(withOneLengthy.IsLengthy());
}

TEST_F(ZzMacroSplitTaskTest, CancelReachesEverySubTaskOnceFinishedOrNot) {
  Adopt(1.0f, "done");
  Adopt(0.5f, "running");
  Adopt(1.0f, "waiting");
  // Two calls finish the first sub-task and bring the second to half, so the cancel meets one
  // finished, one running and one that never started.
  fMacro._PerformNextBit();
  fMacro._PerformNextBit();
  fMacro.Cancel();
  EXPECT_EQ(fMacro.GetState(), ZzSplitTask::kStateCancelled);
  EXPECT_EQ(fRecords[0].cancels, 1);
  EXPECT_EQ(fRecords[1].cancels, 1);
  EXPECT_EQ(fRecords[2].cancels, 1);
}

TEST_F(ZzMacroSplitTaskTest, EmptyMacroTaskIsFinishedAtOnce) {
  // With no sub-tasks there is no share to compute, and progress counts as complete even before
  // the first call, which then only has to set the state.
  EXPECT_FLOAT_EQ(fMacro.GetProgress(), 1.0f);
  EXPECT_TRUE(fMacro._PerformNextBit().IsOK());
  EXPECT_EQ(fMacro.GetState(), ZzSplitTask::kStateFinished);
  EXPECT_FALSE(fMacro.IsDescChanged());
}

TEST(ZzMacroSplitTask, RunsToItsEndUnderTheReporterAndDeletesItsSubTasks) {
  MIScriptedProgressPresenter window;
  MIProgressBarDlgManager manager("Macro", false);
  TaskRecord records[2];
  auto* macro = new ZzMacroSplitTask;
  macro->AdoptSubTask(new CountingTask(&records[0], 0.5f));
  macro->AdoptSubTask(new CountingTask(&records[1], 1.0f));
  EXPECT_TRUE(ZzSplitTask::ExecuteInProgressManagerContext(macro, &manager).IsOK());
  // Each sub-task is worth half: the first one's two bits give 25 and 50, and the single bit of
  // the second gives 100. The leading 0 is shown before any bit has run.
  EXPECT_EQ(window.bars, (std::vector<int>{0, 25, 50, 100}));
  EXPECT_TRUE(records[0].deleted);
  EXPECT_TRUE(records[1].deleted);
}

}  // namespace
