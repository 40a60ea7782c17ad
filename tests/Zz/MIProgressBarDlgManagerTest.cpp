/*
 * Runs the progress reporter against a scripted window and checks when the window appears, which
 * percentages it shows and what a cancel leaves behind. The fixture holds the scripted presenter
 * as a member, so it is installed before a test makes its manager and removed after the manager is
 * gone. What the manager asks of the window lands in the presenter's counters and fields, which
 * the tests read back. The two plain tests at the end run without the fixture: one needs no
 * presenter to be installed, the other calls only the static rounding.
 */
#include "Zz/MIProgressBarDlgManager.h"

#include "MIScriptedProgressPresenter.h"
#include "Zz/ZzException.h"
#include "Zz/ZzUserCommandLog.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// A scripted window and a user-command log in a private folder.
class MIProgressBarDlgManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure here skips the test body, so nothing is logged to a path without a folder.
    ASSERT_FALSE(fFolder.Path().empty());
    ZzSetUserCommandsLogFileName(fFolder.File("log.txt").c_str());
  }
  void TearDown() override {
    // TearDown runs before the members are destroyed, so logging lets go of the file while its
    // folder still exists.
    ZzSetUserCommandsLogFileName(nullptr);
  }

  std::string LogText() const {
    // A log that was never created reads as empty text, which lets a test check that nothing was
    // logged.
    std::ifstream in(fFolder.File("log.txt"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  MIScriptedProgressPresenter window;
  TestFolder fFolder{"zzprogress"};
};

TEST_F(MIProgressBarDlgManagerTest, JobThatNeverReportsShowsNoWindow) {
  {
    MIProgressBarDlgManager manager("Quiet", false);
    manager.SetNbSubTasks(3);
  }
  EXPECT_EQ(window.sessionsBegun, 0);
  EXPECT_TRUE(window.bars.empty());
}

TEST_F(MIProgressBarDlgManagerTest, FirstReportShowsTheWindowAndDestructionClosesIt) {
  // Only the address of this variable matters; it serves as a window handle to compare.
  int previousKey = 0;
  window.SetKeyWindow(&previousKey);
  {
    MIProgressBarDlgManager manager("Saving Document", false);
    manager.Update(0.25f);
    EXPECT_EQ(window.sessionsBegun, 1);
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(window.title, "Saving Document");
    EXPECT_TRUE(window.cancelEnabled);
    // Opening the window draws 0 first, then the report itself draws 25.
    EXPECT_EQ(window.bars, (std::vector<int>{0, 25}));
    // Cleared so that the check after the block can pass only if the destructor puts the earlier
    // key window back.
    window.SetKeyWindow(nullptr);
  }
  EXPECT_EQ(window.openSessions, 0);
  EXPECT_FALSE(window.visible);
  EXPECT_EQ(window.CurrentKeyWindow(), &previousKey);
}

TEST_F(MIProgressBarDlgManagerTest, DisabledCancelShowsDisabledButton) {
  MIProgressBarDlgManager manager("Undo", true);
  manager.EnterSubTask();
  EXPECT_FALSE(window.cancelEnabled);
  EXPECT_NO_THROW(manager.Update(0.5f));
}

TEST_F(MIProgressBarDlgManagerTest, CancelLogsClosesRestoresKeyWindowAndThrows) {
  int previousKey = 0;
  window.SetKeyWindow(&previousKey);
  // Each of the two updates runs the session once, so the first continues and the second meets the
  // cancel.
  window.AnswerAtRun(2);
  MIProgressBarDlgManager manager("Copying", false);
  manager.Update(0.1f);
  window.SetKeyWindow(nullptr);
  ZzException* thrown = nullptr;
  try {
    // The exception is thrown as a pointer, and whoever catches it has to delete it.
    manager.Update(0.2f);
  } catch (ZzException* e) {
    thrown = e;
  }
  ASSERT_NE(thrown, nullptr);
  EXPECT_NE(dynamic_cast<ZzExceptionCancel*>(thrown), nullptr);
  EXPECT_EQ(thrown->ErrorMessage(), nullptr);
  delete thrown;
  EXPECT_TRUE(manager.IsDeleted());
  EXPECT_FALSE(window.visible);
  EXPECT_EQ(window.openSessions, 0);
  EXPECT_EQ(window.CurrentKeyWindow(), &previousKey);
  EXPECT_NE(LogText().find(" : Cancelled\n"), std::string::npos);

  // Later reports only update the arithmetic.
  manager.Update(0.9f);
  // Still 2: once the manager is deleted, a report no longer runs a session or opens a new one.
  EXPECT_EQ(window.runs, 2);
  EXPECT_EQ(window.sessionsBegun, 1);
}

TEST_F(MIProgressBarDlgManagerTest, SessionStoppedElsewhereThrowsPlainExceptionAndKeepsWindow) {
  // This code is neither the continue nor the cancel answer, so the job stops without counting as
  // cancelled by the user.
  window.AnswerAtRun(1, -1001);
  {
    MIProgressBarDlgManager manager("Exporting project", false);
    ZzException* thrown = nullptr;
    try {
      manager.Update(0.5f);
    } catch (ZzException* e) {
      thrown = e;
    }
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(dynamic_cast<ZzExceptionCancel*>(thrown), nullptr);
    delete thrown;
    // Unlike after a cancel, the window stays until the manager is destroyed at the end of the
    // block.
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(LogText().find("Cancelled"), std::string::npos);
  }
  EXPECT_FALSE(window.visible);
  EXPECT_EQ(window.openSessions, 0);
}

TEST_F(MIProgressBarDlgManagerTest, OnlyTheSecondOfThreeSubTasksReports) {
  MIProgressBarDlgManager manager("Opening project", true);
  manager.SetNbSubTasks(3);
  manager.EnterSubTask();
  manager.LeaveSubTask();
  manager.EnterSubTask();
  manager.Update(0.5f);
  // Each of the three subtasks is worth 1/3. The first counts in full although it reported
  // nothing, and half of the second adds 1/6, giving 0.5.
  EXPECT_DOUBLE_EQ(manager.GetWholeProgress(), 1.0 / 3.0 + 1.0 / 6.0);
  manager.LeaveSubTask();
  EXPECT_NEAR(manager.GetWholeProgress(), 2.0 / 3.0, 1e-12);
  manager.EnterSubTask();
  manager.LeaveSubTask();
  EXPECT_EQ(window.bars.back(), 100);
}

TEST_F(MIProgressBarDlgManagerTest, ReportBeforeEnteringShowsCurrentValueAndSeesCancel) {
  window.AnswerAtRun(1);
  MIProgressBarDlgManager manager("Computing preview...", false);
  manager.SetNbSubTasks(3);
  EXPECT_THROW(
      {
        try {
          manager.Update(0.7f);
        } catch (ZzExceptionCancel* e) {
          // EXPECT_THROW would not free the pointer, so it is deleted here; the rethrow passes on
          // only its type and the value is not used again.
          delete e;
          throw;
        }
      },
      ZzExceptionCancel*);
  // No subtask has been entered, so 0.7 does not count: the bar gets 0 on opening and 0 again for
  // the report.
  EXPECT_EQ(window.bars, (std::vector<int>{0, 0}));
}

TEST_F(MIProgressBarDlgManagerTest, HiddenReporterShowsNothingUntilNextSubTask) {
  MIProgressBarDlgManager manager("Applying changes", false);
  manager.Hide();
  manager.Update(0.3f);
  EXPECT_EQ(window.sessionsBegun, 0);
  // The expected value is a float literal because Update takes a float; 0.3 as a double would
  // differ.
  EXPECT_DOUBLE_EQ(manager.GetWholeProgress(), 0.3f);
  manager.EnterSubTask();
  EXPECT_EQ(window.sessionsBegun, 1);
}

TEST_F(MIProgressBarDlgManagerTest, InnerJobReusesTheWindowWithItsOwnSession) {
  MIProgressBarDlgManager outer("Preparing Export", false);
  outer.Update(0.5f);
  {
    MIProgressBarDlgManager inner("Exporting audio...", false);
    inner.Update(0.25f);
    EXPECT_EQ(window.title, "Exporting audio...");
    // The inner job stacks a second session on the same window and ends it when it leaves the
    // block, so the outer job can go on.
    EXPECT_EQ(window.openSessions, 2);
  }
  EXPECT_EQ(window.openSessions, 1);
  EXPECT_NO_THROW(outer.Update(0.75f));
  EXPECT_EQ(window.bars.back(), 75);
}

TEST(MIProgressBarDlgManager, WithoutPresenterReportsNeverThrow) {
  // Holds because each scripted presenter restores the previous one when it is destroyed.
  ASSERT_EQ(MIProgressBarDlgManager::GetPresenter(), nullptr);
  MIProgressBarDlgManager manager("Headless", false);
  manager.SetNbSubTasks(2);
  manager.EnterSubTask();
  EXPECT_NO_THROW(manager.Update(0.5f));
  manager.LeaveSubTask();
  EXPECT_DOUBLE_EQ(manager.GetWholeProgress(), 0.5);
  manager.Delete();
  // A second Delete must do no harm, and the destructor still follows.
  manager.Delete();
}

TEST(MIProgressBarDlgPresenter, BarShowsRoundedWholePercentages) {
  const struct {
    float whole;
    int percent;
  } cases[] = {{0.0f, 0},    {0.125f, 13},  {0.3125f, 31}, {0.375f, 38},
               {0.994f, 99}, {0.995f, 100}, {1.0f, 100}};
  for (const auto& c : cases)
    EXPECT_EQ(MIProgressBarDlgPresenter::PercentFor(c.whole), c.percent) << c.whole;
}

}  // namespace
