// Copy, paste, duplicate, duplicate many and split through the undo round trip: the names
// of the copies, copies that share nothing an edit could reach, the layout of many copies
// and the two parts of a split.

#include "Source/MI/_Commands/MIClipboardCommands.h"

#include <gtest/gtest.h>

#include "MIEditTestSupport.h"
#include "Source/MI/_Commands/MIDuplicateSplitCommands.h"
#include "Zz/MIProgressBarDlgManager.h"

using namespace mi_test;

namespace {

using MIClipboardCommandsTest = EditTree;

struct NameCase {
  const char* name;
  int suffix;
  const char* expected;
};

TEST(MIPasteNames, EverySuffixNamesTheCopy) {
  const NameCase cases[] = {
      {"X", 2, "X(Copy 1)"},
      {"X(Copy 1)", 2, "X(Copy 2)"},
      {"Voice(Copy 9)", 2, "Voice(Copy 10)"},
      {"Voice (copy 2)", 2, "Voice (copy 2)(Copy 1)"},
      {"(Copy )", 2, "(Copy 1)"},
      {"A(Copy x)", 2, "A(Copy x)(Copy 1)"},
      {"A(Copy 99999999999999999999)", 2, "A(Copy 99999999999999999999)(Copy 1)"},
      {"", 2, "(Copy 1)"},
      {")", 2, ")(Copy 1)"},
      {"X", 0, "X\\"},
      {"X", 1, "X/"},
      {"X", 3, "X 0"},
      {"X", 5, "X 2"},
      {"X", -1, "X"},
  };
  for (const NameCase& c : cases)
    EXPECT_EQ(MIPasteLowLevelCommand::computeNewNameFromOldName(c.name, c.suffix), c.expected)
        << c.name << " with " << c.suffix;
}

TEST_F(MIClipboardCommandsTest, PastedTwiceBothAreCopyOneAndACopyOfACopyIsCopyTwo) {
  MIObject* x = AddAudio("X", fRoot.get(), 1000, 40);
  AddAudio("other", fRoot.get(), 0, 300);
  EXPECT_FALSE(MIPasteCommand::supportsSelection(nullptr));
  auto copy = VostObjCPtr<MICopyCommand>::Adopt(new MICopyCommand(Objects({x}).get(), nullptr));
  ASSERT_EQ(copy->_doIt(), kMICommandDone);
  ASSERT_TRUE(MIPasteCommand::supportsSelection(nullptr));

  SetPlayPosition(5000);
  auto first = VostObjCPtr<MIPasteCommand>::Adopt(new MIPasteCommand(nullptr, &fPort));
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), first.get()), kMICommandDone);
  first->_redoIt();
  SetPlayPosition(9000);
  auto second = VostObjCPtr<MIPasteCommand>::Adopt(new MIPasteCommand(Objects({x}).get(), &fPort));
  ASSERT_EQ(second->_doIt(), kMICommandDone);
  ASSERT_EQ(fRoot->getChildren().size(), 4u);
  MIObject* pasted1 = fRoot->getChildren()[2].get();
  MIObject* pasted2 = fRoot->getChildren()[3].get();
  EXPECT_EQ(NameOf(pasted1), "X(Copy 1)");
  EXPECT_EQ(NameOf(pasted2), "X(Copy 1)");
  // The earliest clipboard object lands at the play position, at its own height.
  EXPECT_EQ(StartOf(pasted1), 5000);
  EXPECT_EQ(StartOf(pasted2), 9000);
  EXPECT_EQ(pasted1->getVerticalPos(), 40);

  auto copyOfCopy = VostObjCPtr<MICopyCommand>::Adopt(new MICopyCommand(Objects({pasted2}).get(), nullptr));
  ASSERT_EQ(copyOfCopy->_doIt(), kMICommandDone);
  auto third = VostObjCPtr<MIPasteCommand>::Adopt(new MIPasteCommand(nullptr, &fPort));
  ASSERT_EQ(third->_doIt(), kMICommandDone);
  EXPECT_EQ(NameOf(fRoot->getChildren().back().get()), "X(Copy 2)");
  third->_undoIt();
  second->_undoIt();
  first->_undoIt();
  EXPECT_EQ(fRoot->getChildren().size(), 2u);
}

TEST_F(MIClipboardCommandsTest, AnEditOfOnePastedCopyReachesNoOtherCopyTheSourceOrTheClipboard) {
  MIObject* x = AddAudio("X", fRoot.get(), 0, 40, 2000);
  auto copy = VostObjCPtr<MICopyCommand>::Adopt(new MICopyCommand(Objects({x}).get(), nullptr));
  ASSERT_EQ(copy->_doIt(), kMICommandDone);
  SetPlayPosition(10000);
  auto first = VostObjCPtr<MIPasteCommand>::Adopt(new MIPasteCommand(nullptr, &fPort));
  ASSERT_EQ(first->_doIt(), kMICommandDone);
  SetPlayPosition(20000);
  auto second = VostObjCPtr<MIPasteCommand>::Adopt(new MIPasteCommand(nullptr, &fPort));
  ASSERT_EQ(second->_doIt(), kMICommandDone);
  auto* edited = static_cast<MEAudioClip*>(fRoot->getChildren()[1]->WSObject());
  auto* other = static_cast<MEAudioClip*>(fRoot->getChildren()[2]->WSObject());
  auto* source = static_cast<MEAudioClip*>(x->WSObject());
  auto* held = static_cast<MEAudioClip*>(fClipboard->getChildren()[0]->WSObject());

  // A gain over the first 500 frames: processed audio replaces that range of the copy.
  const MEAudioChunk louder = me_test::WriteChunkOf(&fDoc, 500, 1, [](long long f, long c) {
    return 2.0f * me_test::SampleAt(f, c);
  });
  ZzSplitTask* task = nullptr;
  edited->GetClipData()->ReplaceRangeWithChunk(louder, 0, 500, &task);
  MERunSplitTask(task, nullptr);
  // And a trim of its head.
  edited->SetStartTrim(100);

  auto firstSample = [](MEAudioClip* clip) {
    float frame = 0;
    clip->GetClipData()->ReadFloatFramesToFlatBuffer(&frame, 0, 1, kMEMainThread);
    return frame;
  };
  EXPECT_EQ(firstSample(edited), 2.0f * me_test::SampleAt(100, 0));
  for (MEAudioClip* untouched : {other, source, held}) {
    EXPECT_EQ(firstSample(untouched), me_test::SampleAt(0, 0));
    EXPECT_EQ(untouched->GetDuration(), 2000);
    EXPECT_EQ(untouched->GetStartTrim(), 0);
    EXPECT_NE(untouched->GetClipData(), edited->GetClipData());
  }
  edited->SetStartTrim(0);
}

TEST_F(MIClipboardCommandsTest, ASliceCopyAndAnInsertPasteIntoAClipOfTheSameChannels) {
  MIObject* source = AddAudio("source", fRoot.get(), 0, 40, 3000);
  MIObject* target = AddAudio("target", fRoot.get(), 10000, 200, 4000);
  MIObject* stereo = AddAudio("stereo", fRoot.get(), 20000, 400, 4000, 2);
  auto copy = VostObjCPtr<MICopyCommand>::Adopt(new MICopyCommand(Slice(1000, 1500, {source}).get(), nullptr));
  ASSERT_EQ(copy->_doIt(), kMICommandDone);
  ASSERT_EQ(DurationOf(fClipboard->getChildren()[0].get()), 500);

  // The selected stretch of the target is replaced by the clipboard clip's audio.
  auto paste = VostObjCPtr<MIPasteCommand>::Adopt(new MIPasteCommand(Slice(11000, 11200, {target}).get(), &fPort));
  ASSERT_EQ(paste->getNbSubCommands(), 2);
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), paste.get()), kMICommandDone);
  paste->_redoIt();
  EXPECT_EQ(DurationOf(target), 4300);
  paste->_undoIt();

  // Other channel counts, and a slice without objects, fall back to the plain paste.
  SetPlayPosition(30000);
  auto fallback = VostObjCPtr<MIPasteCommand>::Adopt(new MIPasteCommand(Slice(21000, 21200, {stereo}).get(), &fPort));
  ASSERT_EQ(fallback->getNbSubCommands(), 1);
  EXPECT_NE(dynamic_cast<MIPasteLowLevelCommand*>(fallback->subCommand(0)), nullptr);
  auto empty = VostObjCPtr<MIPasteCommand>::Adopt(new MIPasteCommand(Slice(21000, 21200, {}).get(), &fPort));
  EXPECT_NE(dynamic_cast<MIPasteLowLevelCommand*>(empty->subCommand(0)), nullptr);
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), fallback.get()), kMICommandDone);
}

TEST_F(MIClipboardCommandsTest, ACopiedContainerIsPastedWithItsChildren) {
  MIObject* group = AddGroup("G", fRoot.get(), 1000, 100, 5000);
  MIObject* inner = AddAudio("in", group, 500, 10);
  // The child is selected with its container: only the container is copied.
  auto copy = VostObjCPtr<MICopyCommand>::Adopt(new MICopyCommand(Objects({inner, group}).get(), nullptr));
  ASSERT_EQ(copy->_doIt(), kMICommandDone);
  ASSERT_EQ(fClipboard->getChildren().size(), 1u);
  SetPlayPosition(20000);
  auto paste = VostObjCPtr<MIPasteCommand>::Adopt(new MIPasteCommand(nullptr, &fPort));
  ExpectUndoRoundTrip(fRoot.get(), paste.get());
  paste->_redoIt();
  MIObject* pasted = fRoot->getChildren().back().get();
  EXPECT_EQ(NameOf(pasted), "G(Copy 1)");
  ASSERT_EQ(pasted->getChildren().size(), 1u);
  EXPECT_EQ(NameOf(pasted->getChildren()[0].get()), "in(Copy 1)");
  EXPECT_EQ(StartOf(pasted->getChildren()[0].get()), 20500);
  EXPECT_EQ(pasted->getChildren()[0]->getAbsoluteVerticalPos(), 110);
}

TEST_F(MIClipboardCommandsTest, DuplicatePlacesOneCopyRightAfterTheClip) {
  MIObject* group = AddGroup("G", fRoot.get(), 0, 100, 50000);
  MIObject* x = AddAudio("X", group, 1000, 20);
  ASSERT_TRUE(MIDuplicateCommand::supportsSelection(Objects({x}).get()));
  EXPECT_FALSE(MIDuplicateCommand::supportsSelection(Slice(5, 5, {x}).get()));
  auto command = VostObjCPtr<MIDuplicateCommand>::Adopt(new MIDuplicateCommand(Objects({x}).get()));
  EXPECT_EQ(command->commandName(), "Duplicate");
  ASSERT_EQ(command->getNumberOfDuplications(), 1);
  EXPECT_TRUE(command->displaySetupDialog());
  ExpectUndoRoundTrip(fRoot.get(), command.get());
  command->_redoIt();
  ASSERT_EQ(group->getChildren().size(), 2u);
  MIObject* copy = group->getChildren()[1].get();
  EXPECT_EQ(NameOf(copy), "X(Copy 1)");
  EXPECT_EQ(StartOf(copy), 2000);
  EXPECT_EQ(copy->getVerticalPos(), 20);
}

TEST_F(MIClipboardCommandsTest, DuplicateManyThreeCopiesTwoSecondsApartStacked) {
  MIObject* x = AddAudio("X", fRoot.get(), 0, 500);
  auto command = VostObjCPtr<MIDuplicateManyCommand>::Adopt(new MIDuplicateManyCommand(Objects({x}).get()));
  EXPECT_EQ(command->commandName(), "Duplicate Many");
  // Cancel builds nothing.
  EXPECT_FALSE(command->displaySetupDialog());
  EXPECT_EQ(command->getNumberOfDuplications(), 0);
  MIDuplicateManyAnswers answers;
  answers.numberOfDuplications = 3;
  answers.horizontalEvery = true;
  answers.horizontalImmediately = false;
  answers.time = 2 * vost_test::kRate;
  answers.verticalImmediately = true;
  answers.verticalNone = false;
  fUi.fDuplicateManyAnswers = answers;
  ASSERT_TRUE(command->displaySetupDialog());
  EXPECT_EQ(fUi.fDuplicateManyEnabled, (std::vector<bool>{true, true}));
  ASSERT_EQ(command->getNumberOfDuplications(), 3);
  EXPECT_TRUE(command->isStackedVerticaly());
  EXPECT_EQ(command->getHorizontalTimeInc(), 96000);
  ExpectUndoRoundTrip(fRoot.get(), command.get());
  command->_redoIt();
  ASSERT_EQ(fRoot->getChildren().size(), 4u);
  for (int k = 1; k <= 3; ++k) {
    MIObject* copy = fRoot->getChildren()[static_cast<size_t>(k)].get();
    EXPECT_EQ(NameOf(copy), "X " + std::to_string(k));
    EXPECT_EQ(StartOf(copy), k * 96000);
    EXPECT_EQ(copy->getAbsoluteVerticalPos(), 500 - k * x->getHeight());
  }
}

TEST_F(MIClipboardCommandsTest, SplitGivesTwoPartsMeetingAtThePlayPosition) {
  MIObject* x = AddAudio("X", fRoot.get(), 1000, 40, 4000);  // 1000 .. 5000
  x->setLocked(true);
  SetPlayPosition(1000);
  EXPECT_FALSE(MISplitCommand::supportsSelection(Objects({x}).get()));
  SetPlayPosition(5000);
  EXPECT_FALSE(MISplitCommand::supportsSelection(Objects({x}).get()));
  SetPlayPosition(2500);
  EXPECT_FALSE(MISplitCommand::supportsSelection(Slice(2000, 3000, {x}).get()));
  ASSERT_TRUE(MISplitCommand::supportsSelection(Objects({x}).get()));
  auto command = VostObjCPtr<MISplitCommand>::Adopt(new MISplitCommand(Objects({x}).get()));
  SetPlayPosition(3000);  // a later move of the play position changes nothing
  EXPECT_EQ(command->splitTime(), 2500);
  ASSERT_EQ(command->getNbSubCommands(), 1);
  const LiveCounts before;
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), command.get()), kMICommandDone);
  EXPECT_TRUE(x->isInHierarchy());
  command->_redoIt();
  EXPECT_FALSE(x->isInHierarchy());
  ASSERT_EQ(fRoot->getChildren().size(), 2u);
  MIObject* left = fRoot->getChildren()[0].get();
  MIObject* right = fRoot->getChildren()[1].get();
  EXPECT_EQ(NameOf(left), "X\\");
  EXPECT_EQ(NameOf(right), "X/");
  EXPECT_EQ(StartOf(left), 1000);
  EXPECT_EQ(StartOf(left) + DurationOf(left), 2500);
  EXPECT_EQ(StartOf(right), 2500);
  EXPECT_EQ(DurationOf(right), 2500);
  EXPECT_EQ(left->getVerticalPos(), 40);
  EXPECT_EQ(right->getVerticalPos(), 40);
  EXPECT_TRUE(left->isLocked());
  EXPECT_TRUE(right->isLocked());
  EXPECT_EQ(right->lockedToTime(), 2500);
  float frame = 0;
  static_cast<MEAudioClip*>(right->WSObject())->GetClipData()->ReadFloatFramesToFlatBuffer(&frame, 0, 1, kMEMainThread);
  EXPECT_EQ(frame, me_test::SampleAt(1500, 0));
  command.reset();
  EXPECT_FALSE(LiveCounts() == before);  // the parts stay in the tree, the split object went with the command
}

TEST_F(MIClipboardCommandsTest, SplittingAContainerSplitsItsStraddlingChildren) {
  MIObject* group = AddGroup("G", fRoot.get(), 0, 100, 6000);
  AddAudio("in", group, 1000, 10, 3000);   // 1000 .. 4000
  AddAudio("late", group, 4500, 70, 1000);  // 4500 .. 5500
  SetPlayPosition(2000);
  auto command = VostObjCPtr<MISplitCommand>::Adopt(new MISplitCommand(Objects({group}).get()));
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), command.get()), kMICommandDone);
  command->_redoIt();
  ASSERT_EQ(fRoot->getChildren().size(), 2u);
  MIObject* left = fRoot->getChildren()[0].get();
  MIObject* right = fRoot->getChildren()[1].get();
  ASSERT_EQ(left->getChildren().size(), 1u);
  EXPECT_EQ(NameOf(left->getChildren()[0].get()), "in\\");
  EXPECT_EQ(DurationOf(left->getChildren()[0].get()), 1000);
  ASSERT_EQ(right->getChildren().size(), 2u);
  EXPECT_EQ(StartOf(right->getChildren()[0].get()), 2000);
  EXPECT_EQ(DurationOf(right->getChildren()[0].get()), 2000);
  EXPECT_EQ(StartOf(right->getChildren()[1].get()), 4500);
}

}  // namespace
