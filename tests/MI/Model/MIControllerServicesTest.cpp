// Long jobs run under the progress window: a job that finishes, one that fails and one the
// user cancels each leave no task behind and the window closed.

#include "Source/MI/Model/MIControllerServices.h"

#include <gtest/gtest.h>

#include "Zz/MIScriptedProgressPresenter.h"
#include "Zz/ZzException.h"
#include "Zz/ZzSplitTask.h"

namespace {

// Four bits of work; the third fails when asked to. Counts the live tasks.
class CountedTask final : public ZzSplitTask {
public:
  explicit CountedTask(bool fails) : fFails(fails) { ++sLive; }
  ~CountedTask() override { --sLive; }
  VostErr PerformNextBit() override {
    ++fBits;
    if (fFails && fBits == 3)
      return VostErr{kVostAudioProcCancelled, 0};
    SetProgress(static_cast<float>(fBits) / 4.0f);
    return VostErr{};
  }
  const char* GetDesc() const override { return "Counting"; }
  static inline int sLive = 0;

private:
  bool fFails;
  int fBits = 0;
};

TEST(MIControllerServices, AFinishedJobAnswersYesAFailedOneNoAndNeitherStays) {
  MIScriptedProgressPresenter presenter;
  EXPECT_TRUE(MIExecuteAndDeleteSplitTask(nullptr));
  EXPECT_TRUE(MIExecuteAndDeleteSplitTask(new CountedTask(false)));
  EXPECT_EQ(CountedTask::sLive, 0);
  EXPECT_FALSE(MIExecuteAndDeleteSplitTask(new CountedTask(true)));
  EXPECT_EQ(CountedTask::sLive, 0);
  EXPECT_EQ(presenter.openSessions, 0);
  EXPECT_TRUE(MIBlindlyExecuteAndDeleteSplitTask(new CountedTask(false)));
  EXPECT_EQ(CountedTask::sLive, 0);
}

TEST(MIControllerServices, CancelDeletesTheTaskClosesTheWindowAndReachesTheCaller) {
  MIScriptedProgressPresenter presenter;
  presenter.AnswerAtRun(1);
  bool cancelled = false;
  try {
    MIExecuteAndDeleteSplitTask(new CountedTask(false));
  } catch (ZzExceptionCancel* e) {
    cancelled = true;
    delete e;
  }
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(CountedTask::sLive, 0);
  EXPECT_EQ(presenter.openSessions, 0);
}

}  // namespace
