// The command protocol: the state a command ends in, how failures and exceptions are
// reported, the composite's roll-back, the kept selection and the archive records.

#include "Source/MI/_Commands/MICommand.h"
#include "Source/MI/_Commands/MIMacroCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MIModelTestSupport.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/MIScriptedProgressPresenter.h"
#include "Zz/ZzException.h"

using namespace mi_test;

namespace {

// A command that records its calls in a shared journal and fails as scripted.
class ScriptedCommand : public MICommand {
public:
  // The three failing ways all make _doIt answer kMICommandFailed, but they differ in the state
  // they leave and in whether an alert appears, so the tests need them separately.
  enum class Failure { kNone, kReturns1967, kThrows, kThrowsCancel };

  // The journal belongs to the test and must outlive the command. Several commands write to the
  // same one, which is what makes their relative order visible.
  ScriptedCommand(std::string name, std::vector<std::string>* journal, Failure failure = Failure::kNone)
      : fName(std::move(name)), fJournal(journal), fFailure(failure) {}

  std::string commandName() const override { return fName; }
  // The call is recorded before the answer is given, so a command that refuses still appears in
  // the journal.
  bool displaySetupDialog() override {
    fJournal->push_back("setup " + fName);
    return fSetupAnswer;
  }

  bool fSetupAnswer = true;
  bool fSetsAudioFlag = false;

protected:
  long doIt() override {
    fJournal->push_back("do " + fName);
    // The flag is set before the scripted failure, so a command that fails or throws has still
    // marked the audio hierarchy as modified.
    if (fSetsAudioFlag)
      modifiedAudioHierarchy();
    // The two throwing cases need no break, since control doesn't come back from a throw. Only
    // kNone reaches the return after the switch.
    switch (fFailure) {
      case Failure::kReturns1967: return kMICommandFailed;
      case Failure::kThrows: ZzThrowGeneric("scripted failure");
      case Failure::kThrowsCancel: ZzThrowCancel();
      case Failure::kNone: break;
    }
    return kMICommandDone;
  }
  void undoIt() override { fJournal->push_back("undo " + fName); }
  void redoIt() override { fJournal->push_back("redo " + fName); }

private:
  std::string fName;
  std::vector<std::string>* fJournal;
  Failure fFailure;
};

class MICommandTest : public ::testing::Test {
protected:
  // A leak check for each test: the commands are held by locals of the test body, which are gone
  // by now, so the count must be back at its starting value. A reference that was never released,
  // for example by a composite, shows up here.
  ~MICommandTest() override { EXPECT_EQ(MICommand::LiveCount(), fLiveAtStart); }

  // Sampled when the fixture is built, so commands left over from an earlier test don't make this
  // one fail.
  long fLiveAtStart = MICommand::LiveCount();
  std::vector<std::string> fJournal;
  AlertRecorder fAlerts;
};

// Adopt takes over the reference that new created without adding another. An extra one would keep
// the command alive and fail the live count check.
VostObjCPtr<ScriptedCommand> Scripted(std::string name, std::vector<std::string>* journal,
                                      ScriptedCommand::Failure failure = ScriptedCommand::Failure::kNone) {
  return VostObjCPtr<ScriptedCommand>::Adopt(new ScriptedCommand(std::move(name), journal, failure));
}

TEST_F(MICommandTest, StatesFollowWhatWasDone) {
  auto command = Scripted("a", &fJournal);
  EXPECT_TRUE(command->canDoIt());
  // The test calls the underscore methods, which keep the state and call the overridden doIt,
  // undoIt and redoIt. The journal at the end shows that each of those ran exactly once.
  EXPECT_EQ(command->_doIt(), kMICommandDone);
  EXPECT_TRUE(command->canUndoIt());
  command->_undoIt();
  EXPECT_TRUE(command->canRedoIt());
  command->_redoIt();
  EXPECT_EQ(command->state(), MICommand::kStateDone);
  EXPECT_EQ(fJournal, (std::vector<std::string>{"do a", "undo a", "redo a"}));
  EXPECT_TRUE(fAlerts.fMessages.empty());
}

TEST_F(MICommandTest, AThrowingDoItKeepsStateZeroAndShowsOneAlert) {
  auto throwing = Scripted("t", &fJournal, ScriptedCommand::Failure::kThrows);
  // The exception is caught inside _doIt and turned into a failure code. The state stays new, so
  // the command doesn't count as something to undo.
  EXPECT_EQ(throwing->_doIt(), kMICommandFailed);
  EXPECT_EQ(throwing->state(), MICommand::kStateNew);
  ASSERT_EQ(fAlerts.fMessages.size(), 1u);
  EXPECT_NE(fAlerts.fMessages[0].find("scripted failure"), std::string::npos);
  EXPECT_EQ(fAlerts.fMessages[0].rfind("Exception raised in ", 0), 0u);

  // A cancel is silent; a plain 1967 leaves the command done.
  auto cancelled = Scripted("c", &fJournal, ScriptedCommand::Failure::kThrowsCancel);
  EXPECT_EQ(cancelled->_doIt(), kMICommandFailed);
  // Still the one alert from the throwing command, so the cancel added none.
  EXPECT_EQ(fAlerts.fMessages.size(), 1u);
  auto refusing = Scripted("r", &fJournal, ScriptedCommand::Failure::kReturns1967);
  EXPECT_EQ(refusing->_doIt(), kMICommandFailed);
  // Same return code as the throwing command but a different state: the code alone doesn't tell
  // whether the command counts as done.
  EXPECT_EQ(refusing->state(), MICommand::kStateDone);
}

TEST_F(MICommandTest, BaseAnswersAndNames) {
  auto base = VostObjCPtr<MICommand>::Adopt(new MICommand);
  // Called on the class, without a command, so a caller can ask before creating one. The base
  // accepts even a null selection.
  EXPECT_TRUE(MICommand::supportsSelection(nullptr));
  EXPECT_TRUE(base->displaySetupDialog());
  EXPECT_EQ(base->commandName(), "MICommand");
  EXPECT_EQ(base->getNbLengthyTasks(), 0);
  EXPECT_TRUE(base->isCancelable());
  auto macro = VostObjCPtr<MIMacroCommand>::Adopt(new MIMacroCommand);
  EXPECT_EQ(macro->commandName(), "MIMacroCommand");
  // Until a name is set the composite answers with its class name; afterwards the given name
  // replaces it.
  macro->setCommandName("Paste");
  EXPECT_EQ(macro->commandName(), "Paste");
  EXPECT_FALSE(macro->isCancelable());
}

// One way for a composite of three to fail: which sub-command is hit, counted from 0, and how.
// With kCancelInLeave the sub-command itself succeeds and the cancel arrives as the composite
// leaves it.
struct CompositeCase {
  int failingIndex;
  enum class How { kReturns1967, kThrows, kCancelInLeave } how;
};

class MICompositeFailure : public MICommandTest, public ::testing::WithParamInterface<CompositeCase> {};

TEST_P(MICompositeFailure, UndoesExactlyTheDoneSubCommandsNewestFirst) {
  const CompositeCase c = GetParam();
  // The presenter is declared before the progress manager and so is destroyed after it.
  MIScriptedProgressPresenter presenter;
  MIProgressBarDlgManager progress("composite", false);
  MICommand::setCurrentProgressDialog(&progress);

  auto macro = VostObjCPtr<MIMacroCommand>::Adopt(new MIMacroCommand);
  std::vector<VostObjCPtr<ScriptedCommand>> subs;
  // The test keeps its own references in subs, so the state of each sub-command can still be
  // examined after the composite has run.
  for (int i = 0; i < 3; ++i) {
    ScriptedCommand::Failure failure = ScriptedCommand::Failure::kNone;
    if (i == c.failingIndex && c.how == CompositeCase::How::kReturns1967)
      failure = ScriptedCommand::Failure::kReturns1967;
    if (i == c.failingIndex && c.how == CompositeCase::How::kThrows)
      failure = ScriptedCommand::Failure::kThrows;
    subs.push_back(Scripted(std::to_string(i), &fJournal, failure));
    // Only the failing sub-command sets the flag, so if the composite reports modified audio, it
    // must have taken that from the sub-command that failed.
    subs.back()->fSetsAudioFlag = i == c.failingIndex;
    macro->addCommand(subs.back().get());
  }
  // Leaving sub-task k is the (k + 1)th look at the progress window.
  if (c.how == CompositeCase::How::kCancelInLeave)
    presenter.AnswerAtRun(c.failingIndex + 1);

  EXPECT_EQ(macro->_doIt(), kMICommandFailed);
  // The current dialog is shared by all commands and points to a local of this test, so it is
  // cleared before that local goes.
  MICommand::setCurrentProgressDialog(nullptr);

  std::vector<std::string> expected;
  // The failing sub-command is included because it writes its "do" entry before it fails. Those
  // after it must not appear.
  for (int i = 0; i <= c.failingIndex; ++i)
    expected.push_back("do " + std::to_string(i));
  // What was done and still counts as done is undone, newest first; a sub-command that
  // answered 1967 itself is not.
  const int lastDone = c.how == CompositeCase::How::kCancelInLeave ? c.failingIndex : c.failingIndex - 1;
  // For index 1, a returned failure or a throw gives lastDone 0 and the journal do 0, do 1, undo
  // 0. A cancel on leaving gives lastDone 1 and do 0, do 1, undo 1, undo 0. For index 0 without a
  // cancel, lastDone is -1 and nothing is undone.
  for (int i = lastDone; i >= 0; --i)
    expected.push_back("undo " + std::to_string(i));
  EXPECT_EQ(fJournal, expected);
  for (int i = c.failingIndex + 1; i < 3; ++i)
    EXPECT_EQ(subs[static_cast<size_t>(i)]->state(), MICommand::kStateNew);
  // A throw gives one alert in total: the sub-command reports it and the composite doesn't repeat
  // it.
  EXPECT_EQ(fAlerts.fMessages.size(), c.how == CompositeCase::How::kThrows ? 1u : 0u);
  if (c.how == CompositeCase::How::kReturns1967) {
    EXPECT_TRUE(macro->hasModifiedAudioHierarchy());
  }
}

// Three places times three ways gives nine runs, including the edges: a first sub-command with
// nothing before it to undo, and a last one with nothing left to skip.
INSTANTIATE_TEST_SUITE_P(
    EveryPlaceAndWay, MICompositeFailure,
    ::testing::Values(CompositeCase{0, CompositeCase::How::kReturns1967}, CompositeCase{1, CompositeCase::How::kReturns1967},
                      CompositeCase{2, CompositeCase::How::kReturns1967}, CompositeCase{0, CompositeCase::How::kThrows},
                      CompositeCase{1, CompositeCase::How::kThrows}, CompositeCase{2, CompositeCase::How::kThrows},
                      CompositeCase{0, CompositeCase::How::kCancelInLeave},
                      CompositeCase{1, CompositeCase::How::kCancelInLeave},
                      CompositeCase{2, CompositeCase::How::kCancelInLeave}));

TEST_F(MICommandTest, CompositeDoesUndoesAndRedoesInOrder) {
  auto macro = VostObjCPtr<MIMacroCommand>::Adopt(new MIMacroCommand);
  EXPECT_EQ(macro->_doIt(), kMICommandDone);  // empty: done, no sub-tasks
  for (const char* name : {"a", "b", "c"})
    macro->addCommand(Scripted(name, &fJournal).get());
  // A second composite is used because the first is already done after its empty run, while this
  // sequence has to begin in the new state.
  auto fresh = VostObjCPtr<MIMacroCommand>::Adopt(new MIMacroCommand);
  // The pointer returned by Scripted dies at the end of this statement, so the composite must hold
  // a reference of its own for the sub-commands to live until they run.
  for (const char* name : {"a", "b", "c"})
    fresh->addCommand(Scripted(name, &fJournal).get());
  EXPECT_EQ(fresh->_doIt(), kMICommandDone);
  fresh->_undoIt();
  fresh->_redoIt();
  EXPECT_EQ(fJournal, (std::vector<std::string>{"do a", "do b", "do c", "undo c", "undo b", "undo a", "redo a",
                                                 "redo b", "redo c"}));
}

TEST_F(MICommandTest, CompositeSetupStopsAtTheFirstRefusal) {
  auto macro = VostObjCPtr<MIMacroCommand>::Adopt(new MIMacroCommand);
  auto a = Scripted("a", &fJournal);
  auto b = Scripted("b", &fJournal);
  auto c = Scripted("c", &fJournal);
  b->fSetupAnswer = false;
  for (auto* sub : {a.get(), b.get(), c.get()})
    macro->addCommand(sub);
  // One refusal refuses the whole composite. The journal has no "setup c", so later sub-commands
  // are not asked once one has said no.
  EXPECT_FALSE(macro->displaySetupDialog());
  EXPECT_EQ(fJournal, (std::vector<std::string>{"setup a", "setup b"}));
}

class MICommandSelectionTest : public ModelTree {
protected:
  AlertRecorder fAlerts;
  FakeAppServices fApp;
  FakeUiServices fUi;
};

TEST_F(MICommandSelectionTest, UndoReselectsTheKeptSliceOnTheFirstObject) {
  MIObject* clip = AddClip("clip", fRoot.get(), 0, 0);
  clip->createRepresentationInView(&fView);
  auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
  selection->setTimeSliceType();
  selection->addObject(clip, fView.viewId());
  // The bounds are set the wrong way round on purpose, 700 then 200. The undo below must give the
  // view 200 as start and 700 as end.
  selection->setStartTime(700);
  selection->setEndxTime(200);
  auto command = VostObjCPtr<MICommand>::Adopt(new MICommand(selection.get()));
  // Later changes of the current selection do not reach the command's copy.
  selection->clear();
  EXPECT_EQ(command->_doIt(), kMICommandDone);
  command->_undoIt();
  EXPECT_EQ(fApp.fClearAllSelections, 1);
  // The order matters as well as the values: the view is cleared, switched to a slice, given the
  // object, and only then the bounds.
  EXPECT_EQ(fView.fCalls, (std::vector<std::string>{"clear", "slice", "add", "start 200", "end 700"}));
}

TEST_F(MICommandSelectionTest, RenderedObjectsAskBeforeGoingOn) {
  MIObject* source = AddClip("source", fRoot.get(), 0, 0);
  MIObject* group = AddGroup("rendered", fRoot.get(), 0, 100);
  MIObject* inside = AddClip("inside", group, 0, 0);
  auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
  selection->addObject(inside, 1);
  // Nothing is rendered yet, so the answer is true without a question to the user.
  EXPECT_TRUE(MICommand::CheckFrozenObjectInSelectionAndAskIfUserWantsToContinue(selection.get()));
  EXPECT_TRUE(fUi.fAlerts.empty());
  // A freeze source is what makes the group count as rendered. The selection holds only the clip
  // inside, so the check has to look at the objects around it too.
  group->setFreezeSource(source);
  fUi.fAnswer = false;
  EXPECT_FALSE(MICommand::CheckFrozenObjectInSelectionAndAskIfUserWantsToContinue(selection.get()));
  fUi.fAnswer = true;
  EXPECT_TRUE(MICommand::CheckFrozenObjectAndAskIfUserWantsToContinue(inside));
  // Two alerts for two questions: the selection check asked once and the single-object check once.
  // Each returned the user's answer unchanged.
  ASSERT_EQ(fUi.fAlerts.size(), 2u);
  EXPECT_EQ(fUi.fAlerts[0], kMIFrozenObjectWarning);
  // The link to the source is taken away again before the fixture takes the tree down.
  group->setFreezeSource(nullptr);
}

}  // namespace

#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "support/MIUndoRoundTrip.h"

namespace {

// The bytes are taken by value because one is appended for reading; the caller's buffer stays as
// it was. A refused archive gives a null pointer, and reason then says why.
VostObjCPtr<VostObjCArchivable> ReadBack(std::vector<uint8_t> bytes, const char* rootClass, std::string* reason) {
  bytes.push_back(0);
  VostMemArchiveHandler handler(bytes.data(), bytes.size(), false);
  auto root = handler.ReadArchiveWithObjCHead(nullptr, nullptr, rootClass);
  *reason = handler.GetFailureReason();
  return root;
}

TEST_F(MICommandSelectionTest, ArchivedCommandsKeepStateFlagsAndSelectionBoundsButNoObjects) {
  MIRegisterModelClasses();
  MIObject* clip = AddClip("clip", fRoot.get(), 0, 0);
  auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
  selection->setTimeSliceType();
  selection->addObject(clip, 1);
  // Again set in reverse, 900 then 300, so the bounds read back as 300 and 900 show that they are
  // put in order.
  selection->setStartTime(900);
  selection->setEndxTime(300);
  auto macro = VostObjCPtr<MIMacroCommand>::Adopt(new MIMacroCommand(selection.get()));
  auto sub = VostObjCPtr<MICommand>::Adopt(new MICommand(selection.get()));
  // Only the sub-command is marked. The composite read back must report the video flag, which it
  // can only have taken over from this one, and must leave the audio flag unset.
  sub->modifiedVideoHierarchy();
  macro->addCommand(sub.get());
  macro->setCommandName("Paste");
  ASSERT_EQ(macro->_doIt(), kMICommandDone);

  std::string reason;
  // The reader is asked for a MICommand although the root is a MIMacroCommand: a derived class is
  // accepted, and the cast below checks that the real class came back.
  const auto read = ReadBack(InterfaceTreeBytes(macro.get()), "MICommand", &reason);
  auto* back = dynamic_cast<MIMacroCommand*>(read.get());
  ASSERT_NE(back, nullptr) << reason;
  EXPECT_EQ(back->state(), MICommand::kStateDone);
  EXPECT_TRUE(back->hasModifiedVideoHierarchy());
  EXPECT_FALSE(back->hasModifiedAudioHierarchy());
  EXPECT_EQ(back->commandName(), "MIMacroCommand");  // the name is not archived
  ASSERT_EQ(back->getNbSubCommands(), 1);
  EXPECT_EQ(back->subCommand(0)->state(), MICommand::kStateDone);
  ASSERT_NE(back->selection(), nullptr);
  EXPECT_EQ(back->selection()->type(), MIWSSelection::kTimeSliceType);
  EXPECT_EQ(back->selection()->startTime(), 300);
  EXPECT_EQ(back->selection()->endxTime(), 900);
  // The selection keeps its type and bounds but comes back empty, although one object was in it
  // when the command was made.
  EXPECT_EQ(back->selection()->count(), 0);
}

TEST_F(MICommandSelectionTest, ACommandRecordWithABadStateIsRefused) {
  MIRegisterModelClasses();
  auto command = VostObjCPtr<MICommand>::Adopt(new MICommand);
  // Doing and then undoing brings the state to 2, the value the byte pattern below looks for.
  command->_doIt();
  command->_undoIt();
  std::vector<uint8_t> bytes = InterfaceTreeBytes(command.get());
  // The state is the record's first value: SInt32 tag 1973, then 2 (undone); make it 7.
  const uint8_t stateTag[8] = {0x00, 0x00, 0x07, 0xB5, 0x00, 0x00, 0x00, 0x02};
  // The pattern is big-endian: 0x07B5 is 1973, followed by the 32-bit value 2. Its last byte, at
  // offset 7, holds the whole small number, so changing that one byte turns the state from 2 into
  // 7.
  const auto at = std::search(bytes.begin(), bytes.end(), stateTag, stateTag + 8);
  // Must stop the test when the pattern isn't found, because the next line writes through this
  // iterator.
  ASSERT_NE(at, bytes.end());
  *(at + 7) = 7;
  std::string reason;
  // A bad state rejects the whole record: no half-read command comes back, and a reason is given.
  EXPECT_EQ(ReadBack(bytes, "MICommand", &reason).get(), nullptr);
  EXPECT_FALSE(reason.empty());
}

}  // namespace
