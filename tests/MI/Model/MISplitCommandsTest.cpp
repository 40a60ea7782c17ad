// Split through the undo round trip: two parts named after the object meeting at the play
// position, locks kept, containers split with their children, and the refusals.

#include "Source/MI/_Commands/MISplitCommands.h"

#include <gtest/gtest.h>

#include "MIEditTestSupport.h"

using namespace mi_test;

namespace {

using MISplitCommandsTest = EditTree;

TEST_F(MISplitCommandsTest, WithVideoSelectedTheSplitTimeIsOnAVideoFrame) {
  MIObject* video = Add<vost_test::VideoLeaf>("video", fRoot.get(), 0, 0, 96000);
  SetPlayPosition(1234);
  auto command = VostObjCPtr<MISplitCommand>::Adopt(new MISplitCommand(Objects({video}).get()));
  VostTime rounded = 1234;
  fDoc.RoundVostTimeToNearestVideoFrame(rounded);
  EXPECT_NE(rounded, 1234);
  EXPECT_EQ(command->splitTime(), rounded);
  EXPECT_TRUE(command->hasModifiedVideoHierarchy());
}

TEST_F(MISplitCommandsTest, SplitGivesTwoPartsMeetingAtThePlayPosition) {
  MIObject* x = AddAudio("X", fRoot.get(), 1000, 40, 4000);  // 1000 .. 5000
  x->setLocked(true);
  fRoot->createRepresentationsRecursively(&fView);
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
  fView.fSelected.clear();
  command->_redoIt();
  EXPECT_FALSE(x->isInHierarchy());
  ASSERT_EQ(fRoot->getChildren().size(), 2u);
  // The right part is selected afterwards.
  ASSERT_FALSE(fView.fSelected.empty());
  EXPECT_EQ(fView.fSelected.back()->representedObject(), fRoot->getChildren()[1].get());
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

// The right part is placed at the split time by a move: the containers above it come to
// the top of their stacks, and undo puts them back.
TEST_F(MISplitCommandsTest, TheRightPartsContainersComeToTheTopOfTheirStacks) {
  MIObject* group = AddGroup("G", fRoot.get(), 0, 100, 6000);
  MIObject* x = AddAudio("X", group, 1000, 10, 3000);  // 1000 .. 4000
  MIObject* other = AddGroup("other", fRoot.get(), 0, 100, 6000);
  SetPlayPosition(2000);
  auto command = VostObjCPtr<MISplitCommand>::Adopt(new MISplitCommand(Objects({x}).get()));
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), command.get()), kMICommandDone);
  EXPECT_EQ(fRoot->indexOfChild(group), 0);
  command->_redoIt();
  EXPECT_EQ(fRoot->indexOfChild(group), 1);
  EXPECT_EQ(fRoot->indexOfChild(other), 0);
  ASSERT_EQ(group->getChildren().size(), 2u);
  EXPECT_EQ(NameOf(group->getChildren()[1].get()), "X/");
  EXPECT_EQ(StartOf(group->getChildren()[1].get()), 2000);
}

TEST_F(MISplitCommandsTest, SplittingAContainerSplitsItsStraddlingChildren) {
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
