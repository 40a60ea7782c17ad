// Duplicate and duplicate many through the undo round trip: one copy right after the
// selection, many copies laid out by the dialog's answers, and redo bringing back the same
// copies.

#include "Source/MI/_Commands/MIDuplicateCommands.h"

#include <gtest/gtest.h>

#include "MIEditTestSupport.h"

using namespace mi_test;

namespace {

using MIDuplicateCommandsTest = EditTree;

// Runs the duplicate commands on a small tree of audio objects and looks at the copies' names,
// start times and vertical positions. A command takes the selection when it is made, gets its
// number of copies and their spacing from the setup step, and only then changes the tree. The
// single duplicate has its answers from the start, while duplicate many depends on what the dialog
// returns. Copies are appended after the existing children, which is how the tests find them by
// index.
TEST_F(MIDuplicateCommandsTest, DuplicatePlacesOneCopyRightAfterTheClip) {
  MIObject* group = AddGroup("G", fRoot.get(), 0, 100, 50000);
  MIObject* x = AddAudio("X", group, 1000, 20);
  ASSERT_TRUE(MIDuplicateCommand::supportsSelection(Objects({x}).get()));
  EXPECT_FALSE(MIDuplicateCommand::supportsSelection(Slice(5, 5, {x}).get()));
  auto command = VostObjCPtr<MIDuplicateCommand>::Adopt(new MIDuplicateCommand(Objects({x}).get()));
  EXPECT_EQ(command->commandName(), "Duplicate");
  ASSERT_EQ(command->getNumberOfDuplications(), 1);
  EXPECT_TRUE(command->displaySetupDialog());
  ExpectUndoRoundTrip(fRoot.get(), command.get());
  // The checks below look at the redone tree, so they cover what redo restores and not just the
  // first run.
  command->_redoIt();
  ASSERT_EQ(group->getChildren().size(), 2u);
  MIObject* copy = group->getChildren()[1].get();
  EXPECT_EQ(NameOf(copy), "X(Copy 1)");
  EXPECT_EQ(StartOf(copy), 2000);
  EXPECT_EQ(copy->getVerticalPos(), 20);
}

TEST_F(MIDuplicateCommandsTest, DuplicateManyThreeCopiesTwoSecondsApartStacked) {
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
  // Two seconds of samples, the 96000 expected as the horizontal step below.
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
  // Child 0 is the original, so copy k is child k. Copy 2, for example, is named "X 2", starts at
  // 192000 and has a vertical position of 500 minus two heights.
  for (int k = 1; k <= 3; ++k) {
    MIObject* copy = fRoot->getChildren()[static_cast<size_t>(k)].get();
    EXPECT_EQ(NameOf(copy), "X " + std::to_string(k));
    EXPECT_EQ(StartOf(copy), k * 96000);
    EXPECT_EQ(copy->getAbsoluteVerticalPos(), 500 - k * x->getHeight());
  }
}

TEST_F(MIDuplicateCommandsTest, DuplicatingTwoObjectsKeepsTheirPlacementAndRedoBringsBackTheSameCopies) {
  MIObject* low = AddAudio("low", fRoot.get(), 1000, 100, 1000);
  MIObject* high = AddAudio("high", fRoot.get(), 1500, 300, 2000);  // the selection spans 1000 .. 3500
  // The later object is passed first, so the test can tell the selection's order from the order in
  // time and from that of the children.
  auto command = VostObjCPtr<MIDuplicateCommand>::Adopt(new MIDuplicateCommand(Objects({high, low}).get()));
  ASSERT_EQ(command->_doIt(), kMICommandDone);
  ASSERT_EQ(fRoot->getChildren().size(), 4u);
  // The copies follow the selection's order.
  MIObject* highCopy = fRoot->getChildren()[2].get();
  MIObject* lowCopy = fRoot->getChildren()[3].get();
  EXPECT_EQ(NameOf(lowCopy), "low(Copy 1)");
  // The whole selection moves by its own length, 3500 - 1000 = 2500: low goes from 1000 to 3500
  // and high from 1500 to 4000, which keeps the 500 between them.
  EXPECT_EQ(StartOf(lowCopy), 3500);
  EXPECT_EQ(StartOf(highCopy), 4000);
  EXPECT_EQ(lowCopy->getVerticalPos(), 100);
  EXPECT_EQ(highCopy->getVerticalPos(), 300);
  command->_undoIt();
  EXPECT_EQ(fRoot->getChildren().size(), 2u);
  command->_redoIt();
  ASSERT_EQ(fRoot->getChildren().size(), 4u);
  // Pointers taken before the undo are compared, so redo must put the same objects back at the
  // same places. New copies with equal values would not do, as later commands may refer to the
  // first ones.
  EXPECT_EQ(fRoot->getChildren()[2].get(), highCopy);
  EXPECT_EQ(fRoot->getChildren()[3].get(), lowCopy);
}

}  // namespace
