/*
 * Drives the progress logic with short sequences of declare, enter, report and leave calls and
 * checks the single figure they yield for the whole job. A level is first divided, then a sub-task
 * is entered, reports, and is left; calls out of that order are in the table too, with the value
 * they must leave untouched. RunScript turns script steps into calls, while the later tests call
 * the logic directly to watch its level, state, depth limit and reset.
 */
#include "Zz/ZzProgressMngrLogic2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A script of operations: "N4" declares 4 sub-tasks, "E" enters, "P0.5" reports, "L"
// leaves. After each script the whole progress is checked.
struct ScriptCase {
  const char* name;
  std::vector<std::string> steps;
  double whole;
};

void RunScript(ZzProgressMngrLogic2& logic, const std::vector<std::string>& steps) {
  for (const std::string& step : steps) {
    const std::string argument = step.substr(1);
    switch (step[0]) {
      case 'N': logic.SetNbSubTasks(std::stol(argument)); break;
      case 'E': logic.EnterSubTask(); break;
      case 'P': logic.SetProgress(std::stod(argument)); break;
      case 'L': logic.LeaveSubTask(); break;
      // FAIL returns from this helper only, so the calling test still goes on to its own check
      // after a bad step.
      default: FAIL() << "bad step " << step;
    }
  }
}

const ScriptCase kScripts[] = {
    {"ReportWithoutSubTasksIsTheWhole", {"P0.4"}, 0.4},
    {"FirstOfFourHalfDone", {"N4", "E", "P0.5"}, 0.125},
    {"SecondOfFourHalfDone", {"N4", "E", "P0.5", "L", "E", "P0.5"}, 0.375},
    {"NestedTwoInSecondOfFour", {"N4", "E", "P1", "L", "E", "N2", "E", "P0.5"}, 0.3125},
    {"NestedLevelClosesIntoItsParent",
     {"N4", "E", "P1", "L", "E", "N2", "E", "P1", "L", "E", "P1", "L"},
     0.5},
    {"ReportAfterNestedLevelClosedIsIgnored",
     {"N4", "E", "N2", "E", "P1", "L", "E", "P1", "L", "P0.9"},
     0.25},
    {"ParentLeaveAfterNestedLevelAddsNothingMore",
     {"N4", "E", "N2", "E", "P1", "L", "E", "P1", "L", "L", "E", "P0"},
     0.25},
    {"LeafThatNeverReportedAddsNoExtent", {"N3", "E", "L", "E", "P0.5"}, 1.0 / 6.0},
    {"LeafThatReportedAddsItsExtent", {"N3", "E", "L", "E", "P0.5", "L", "E", "P0"}, 1.0 / 3.0},
    {"DivisionAfterAReportIsIgnored", {"P0.4", "N2", "P0.6"}, 0.6},
    {"ReportBeforeEnteringIsIgnored", {"N3", "P0.7"}, 0.0},
    {"ZeroOrNegativeCountChangesNothing", {"N0", "N-2", "P0.3"}, 0.3},
    {"SecondDeclarationIsIgnored", {"N2", "N4", "E", "P1"}, 0.5},
    {"LeavingTheOutermostLevelResets", {"P1", "L"}, 0.0},
    {"LeavingTheLastOfALevelAtTheTopResets", {"N2", "E", "P1", "L", "E", "P1", "L", "L"}, 0.0},
};

TEST(ZzProgressMngrLogic2, ComposesNestedSubTasks) {
  for (const ScriptCase& c : kScripts) {
    ZzProgressMngrLogic2 logic;
    RunScript(logic, c.steps);
    EXPECT_DOUBLE_EQ(logic.GetWholeProgress(), c.whole) << c.name;
  }
}

TEST(ZzProgressMngrLogic2, TracksLevelAndStateThroughALevel) {
  ZzProgressMngrLogic2 logic;
  logic.SetNbSubTasks(2);
  EXPECT_EQ(logic.GetLevel(), 1);
  EXPECT_EQ(logic.GetState(), ZzProgressMngrLogic2::kStateSubTasksDeclared);
  logic.EnterSubTask();
  logic.SetProgress(0.5);
  EXPECT_EQ(logic.GetState(), ZzProgressMngrLogic2::kStateProgressReported);
  logic.LeaveSubTask();
  EXPECT_EQ(logic.GetState(), ZzProgressMngrLogic2::kStateSubTasksDeclared);
  // The second sub-task reports nothing, yet leaving it uses up the declared count of 2, and that
  // is what closes the level.
  logic.EnterSubTask();
  logic.LeaveSubTask();
  EXPECT_EQ(logic.GetLevel(), 0);
  EXPECT_EQ(logic.GetState(), ZzProgressMngrLogic2::kStateLevelClosed);
}

TEST(ZzProgressMngrLogic2, NestingStopsAtLevel127) {
  ZzProgressMngrLogic2 logic;
  // 140 rounds go past the limit on purpose. With one sub-task per level the share stays 1, so the
  // 0.5 reported at the deepest level is also 0.5 of the whole.
  for (int i = 0; i < 140; ++i) {
    logic.SetNbSubTasks(1);
    logic.EnterSubTask();
  }
  EXPECT_EQ(logic.GetLevel(), ZzProgressMngrLogic2::kMaxLevel);
  logic.SetProgress(0.5);
  EXPECT_DOUBLE_EQ(logic.GetWholeProgress(), 0.5);
}

TEST(ZzProgressMngrLogic2, ResetReturnsToTheStart) {
  ZzProgressMngrLogic2 logic;
  RunScript(logic, {"N4", "E", "N3", "E", "P0.5"});
  logic.Reset();
  EXPECT_EQ(logic.GetLevel(), 0);
  EXPECT_DOUBLE_EQ(logic.GetWholeProgress(), 0.0);
  // A division left over from before the reset would scale this report down; it has to count in
  // full.
  logic.SetProgress(0.25);
  EXPECT_DOUBLE_EQ(logic.GetWholeProgress(), 0.25);
}

}  // namespace
