// The command runner: recording, the depth of the undo stack, copy commands, menu titles,
// the edited state through do, undo, redo and save, and an undo that throws.

#include "Source/MI/Document/MIUndoRunner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Zz/MIScriptedProgressPresenter.h"
#include "Zz/ZzException.h"
#include "support/MIPortFakes.h"

using namespace mi_test;

namespace {

// A command that counts what is done to it; it can fail, throw on undo, or pose as a copy.
class CountingCommand : public MICommand {
public:
  // The result is what doIt will return, so a failing command is made by passing kMICommandFailed.
  explicit CountingCommand(std::string name, long result = kMICommandDone) : fName(std::move(name)), fResult(result) {}
  std::string commandName() const override { return fName; }
  // The flag is read at the time of the question, so a test can turn an ordinary command into a
  // copy after making it. Other class names go to the base class.
  bool IsKindOfArchClass(std::string_view className) const override {
    return (fIsCopy && className == "MICopyCommand") || MICommand::IsKindOfArchClass(className);
  }

  int fDone = 0;
  int fUndone = 0;
  int fRedone = 0;
  bool fIsCopy = false;
  bool fThrowOnUndo = false;
  // Starts as true, so a false found afterwards shows that undoIt ran and saw Cancel switched off.
  bool fCancelOffered = true;

protected:
  long doIt() override {
    // Counted before the result is returned, so a failed command still shows that it was run.
    ++fDone;
    return fResult;
  }
  void undoIt() override {
    // Undo shows its progress with Cancel off.
    MIProgressBarDlgManager* progress = getCurrentProgressDialog();
    // Needs a current progress dialog during the undo, because the pointer is used without a null
    // test.
    progress->Update(0.5f);
    // A missing presenter would also give false, so the value means something only because Make
    // sets fPresenter on each command.
    fCancelOffered = fPresenter != nullptr && fPresenter->cancelEnabled;
    // Thrown before the counter rises, so a failed undo is not counted. What is thrown is a
    // pointer, and a handler has to catch it as one.
    if (fThrowOnUndo)
      throw new ZzException("the memento is gone", __FILE__, __LINE__);
    ++fUndone;
  }
  void redoIt() override { ++fRedone; }

public:
  // Not owned; it points to the presenter inside the fixture.
  MIScriptedProgressPresenter* fPresenter = nullptr;

private:
  std::string fName;
  long fResult;
};

class UndoRecordingHost : public MIUndoRunnerHost {
public:
  // Deferring and flushing are counted separately so that tests can compare them. Equal counts
  // mean that no path left the redraws held back.
  void deferAllRedraws() override { ++fDeferred; }
  void flushAllDeferedRedrawRects() override { ++fFlushed; }
  void refreshWholeSnapDB() override { ++fSnapRefreshes; }
  void editedStateChanged(bool edited) override { fEditedChanges.push_back(edited); }
  int fDeferred = 0;
  int fFlushed = 0;
  int fSnapRefreshes = 0;
  std::vector<bool> fEditedChanges;
};

class MIUndoRunnerTest : public ::testing::Test {
protected:
  VostObjCPtr<CountingCommand> Make(const std::string& name, long result = kMICommandDone) {
    auto command = VostObjCPtr<CountingCommand>::Adopt(new CountingCommand(name, result));
    command->fPresenter = &fPresenter;
    return command;
  }
  // Lists the oldest command first, so the last name is the one the next undo takes.
  std::vector<std::string> UndoNames() const {
    std::vector<std::string> names;
    for (const auto& c : fModel->undoStack())
      names.push_back(c->commandName());
    return names;
  }

  // Declared before the model, so it is destroyed after it. Commands still on the model's stacks
  // point to this presenter.
  MIScriptedProgressPresenter fPresenter;
  AlertRecorder fAlerts;
  VostObjCPtr<MIDocumentModel> fModel = VostObjCPtr<MIDocumentModel>::Adopt(new MIDocumentModel);
  UndoRecordingHost fHost;
  // Must stay below fModel and fHost: members are built in order of declaration, and this
  // initializer reads fModel.
  MIUndoRunner fRunner{fModel.get(), &fHost};
};

TEST_F(MIUndoRunnerTest, ADepthOfThreeDropsTheOldestOnTheFourthPush) {
  fRunner.setUndoStackDepth(3);
  // The pointer returned by Make is gone at the end of each statement, so the names read below
  // exist only because the stack keeps its commands alive.
  for (const char* name : {"a", "b", "c", "d"})
    EXPECT_EQ(fRunner.doCmd(Make(name).get()), kMICommandDone);
  EXPECT_EQ(UndoNames(), (std::vector<std::string>{"b", "c", "d"}));
  // Unbounded for zero or less.
  fRunner.setUndoStackDepth(0);
  fRunner.doCmd(Make("e").get());
  fRunner.setUndoStackDepth(-1);
  fRunner.doCmd(Make("f").get());
  // The three commands kept so far plus "e" and "f" make five. Had 0 or -1 been taken as a limit,
  // the stack would be shorter.
  EXPECT_EQ(UndoNames().size(), 5u);
}

TEST_F(MIUndoRunnerTest, FailedAndCopyCommandsAreNotRecordedAndChangeNothing) {
  auto done = Make("Move");
  fRunner.doCmd(done.get());
  // Puts "Move" on the redo stack, so that the test can show that neither a copy nor a failure
  // clears it.
  ASSERT_TRUE(fRunner.undo());
  const int32_t count = fRunner.frameworkChangeCount();
  auto copy = Make("Copy");
  copy->fIsCopy = true;
  EXPECT_EQ(fRunner.doCmd(copy.get()), kMICommandDone);
  auto failed = Make("Cut", kMICommandFailed);
  EXPECT_EQ(fRunner.doCmd(failed.get()), kMICommandFailed);
  EXPECT_EQ(copy->fDone, 1);
  EXPECT_TRUE(fModel->undoStack().empty());
  ASSERT_EQ(fModel->redoStack().size(), 1u);  // the redo stack is not emptied either
  EXPECT_EQ(fRunner.frameworkChangeCount(), count);
  // The balance has to hold after the failed command too, not only after successful ones.
  EXPECT_EQ(fHost.fDeferred, fHost.fFlushed);
}

TEST_F(MIUndoRunnerTest, MenuTitlesNameTheCommandOnTop) {
  EXPECT_EQ(fRunner.nameOfUndoCommand(), "Can't Undo");
  EXPECT_EQ(fRunner.nameOfRedoCommand(), "Can't Redo");
  EXPECT_FALSE(fRunner.undo());
  fRunner.doCmd(Make("Fade In").get());
  EXPECT_EQ(fRunner.nameOfUndoCommand(), "Undo Fade In");
  fRunner.undo();
  EXPECT_EQ(fRunner.nameOfUndoCommand(), "Can't Undo");
  EXPECT_EQ(fRunner.nameOfRedoCommand(), "Redo Fade In");
}

// A new command after an undo ends the redo branch: Redo shows "Can't Redo", does nothing
// and re-applies nothing; Undo takes back the new command.
TEST_F(MIUndoRunnerTest, ANewCommandAfterAnUndoLeavesNothingToRedo) {
  // Both commands stay in variables because their counters are read after the runner has dropped
  // or moved them.
  auto first = Make("Fade In");
  auto second = Make("Gain");
  fRunner.doCmd(first.get());
  ASSERT_TRUE(fRunner.undo());
  ASSERT_EQ(fRunner.nameOfRedoCommand(), "Redo Fade In");
  fRunner.doCmd(second.get());
  EXPECT_EQ(fRunner.nameOfRedoCommand(), "Can't Redo");
  EXPECT_FALSE(fRunner.canRedo());
  EXPECT_FALSE(fRunner.redo());
  EXPECT_EQ(first->fRedone, 0);
  EXPECT_EQ(fRunner.nameOfUndoCommand(), "Undo Gain");
  ASSERT_TRUE(fRunner.undo());
  EXPECT_EQ(second->fUndone, 1);
  // Still 1 from the first undo: the second one took back only "Gain".
  EXPECT_EQ(first->fUndone, 1);
  EXPECT_EQ(fRunner.nameOfUndoCommand(), "Can't Undo");
}

// Each row: the action, then whether the document is edited afterwards.
TEST_F(MIUndoRunnerTest, TheEditedStateFollowsTheStacksAndSaves) {
  struct Row {
    const char* action;
    bool edited;
  };
  // The row to watch is the "do" that follows an undo past the save. A plain count would go from
  // -1 back to 0 and read as unedited, although the saved state was lost with the redo branch. The
  // three undos after it must therefore all stay edited, the last one on an empty stack, until the
  // next save sets a new reference point.
  const Row rows[] = {
      {"do", true},     {"do", true},   {"save", false}, {"undo", true}, {"redo", false}, {"undo", true},
      {"do", true},     {"undo", true}, {"undo", true},  {"undo", true}, {"save", false}, {"redo", true},
      {"undo", false},
  };
  int n = 0;
  for (const Row& row : rows) {
    const std::string action = row.action;
    if (action == "do")
      fRunner.doCmd(Make("c" + std::to_string(n++)).get());
    else if (action == "undo")
      fRunner.undo();
    else if (action == "redo")
      fRunner.redo();
    else
      fRunner.updateDocumentChangeCount(MIUndoRunner::kChangeCleared);
    EXPECT_EQ(fRunner.isDocumentEdited(), row.edited) << "after row " << (&row - rows) << " (" << action << ")";
  }
}

TEST_F(MIUndoRunnerTest, UndoingPastTheSaveThenANewCommandIsNeverCleanAgainByUndoing) {
  fRunner.doCmd(Make("a").get());
  fRunner.doCmd(Make("b").get());
  fRunner.updateDocumentChangeCount(MIUndoRunner::kChangeCleared);
  fRunner.undo();
  // Undoing past a save makes the count negative, which is as much an edit as a positive count.
  EXPECT_EQ(fRunner.changeCount(), -1);
  fRunner.doCmd(Make("c").get());
  EXPECT_TRUE(fRunner.isDocumentEdited());
  // The loop ends when undo returns false. The check after it confirms that this happened because
  // the stack was empty and not because an undo failed.
  while (fRunner.undo())
    EXPECT_TRUE(fRunner.isDocumentEdited());
  EXPECT_TRUE(fModel->undoStack().empty());
}

TEST_F(MIUndoRunnerTest, SuspendedCountingLeavesTheEditedStateAlone) {
  fRunner.doCmd(Make("a").get());
  fRunner.setShouldUpdateChangeCount(false);
  // While counting is suspended even a save is ignored, so the document stays edited.
  fRunner.updateDocumentChangeCount(MIUndoRunner::kChangeCleared);
  EXPECT_TRUE(fRunner.isDocumentEdited());
  fRunner.setShouldUpdateChangeCount(true);
  fRunner.updateDocumentChangeCount(7);  // unknown codes do nothing
  EXPECT_TRUE(fRunner.isDocumentEdited());
  // One report in all, from the command at the top. Calls that change nothing must not reach the
  // host.
  EXPECT_EQ(fHost.fEditedChanges, std::vector<bool>{true});
}

TEST_F(MIUndoRunnerTest, UndoCannotBeCancelled) {
  auto command = Make("Gain");
  fRunner.doCmd(command.get());
  ASSERT_TRUE(fRunner.undo());
  EXPECT_FALSE(command->fCancelOffered);
  EXPECT_EQ(fPresenter.title, "Gain");
  // The progress session opened for the undo must be closed again after success as well as after a
  // failure.
  EXPECT_EQ(fPresenter.openSessions, 0);
  EXPECT_FALSE(fPresenter.visible);
}

TEST_F(MIUndoRunnerTest, AnUndoThatThrowsLeavesTheCommandWhereItWasAndEndsTheRun) {
  auto first = Make("first");
  auto broken = Make("broken");
  fRunner.doCmd(first.get());
  fRunner.doCmd(broken.get());
  // Set after doCmd has recorded the command, so the failure strikes while it is on top of the
  // stack.
  broken->fThrowOnUndo = true;
  const int32_t count = fRunner.frameworkChangeCount();
  EXPECT_FALSE(fRunner.undo());
  EXPECT_EQ(UndoNames(), (std::vector<std::string>{"first", "broken"}));
  EXPECT_TRUE(fModel->redoStack().empty());
  // State, stacks and count must agree. A command marked as undone but still on the undo stack
  // could not be undone again later.
  EXPECT_EQ(broken->state(), MICommand::kStateDone);
  EXPECT_EQ(fRunner.frameworkChangeCount(), count);
  // The redraw deferral ended, the progress window closed, the failure was shown.
  EXPECT_EQ(fHost.fDeferred, fHost.fFlushed);
  EXPECT_EQ(fPresenter.openSessions, 0);
  EXPECT_FALSE(fPresenter.visible);
  // The current dialog has to be cleared even when an exception leaves undoIt, or the next command
  // would find a dialog whose session has ended.
  EXPECT_EQ(MICommand::getCurrentProgressDialog(), nullptr);
  ASSERT_EQ(fAlerts.fMessages.size(), 1u);
  // Searches for the text instead of comparing the whole message, so wording around it is allowed.
  EXPECT_NE(fAlerts.fMessages[0].find("the memento is gone"), std::string::npos);
  // Once it can be undone, it is undone normally.
  broken->fThrowOnUndo = false;
  EXPECT_TRUE(fRunner.undo());
  EXPECT_EQ(UndoNames(), std::vector<std::string>{"first"});
  // Counts the second attempt alone, since the first one threw before reaching the counter.
  EXPECT_EQ(broken->fUndone, 1);
}

}  // namespace
