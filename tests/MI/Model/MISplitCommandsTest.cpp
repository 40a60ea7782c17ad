// Split through the undo round trip: two parts named after the object meeting at the play
// position, locks kept, containers split with their children, and the refusals.

#include "Source/MI/_Commands/MISplitCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

// Two clips A and B in a group, both selected, split at the play position: only a clip that
// straddles the position is cut, and the parts stand where the cut was in absolute time,
// whatever the group's own start. Each row gives the clips' places inside the group and
// the names, absolute starts and lengths of the group's children after the split.
TEST_F(MISplitCommandsTest, OnlyStraddlingClipsSplitAndThePartsMeetAtTheAbsolutePlayPosition) {
  struct Part {
    std::string name;
    VostTime start, length;
    bool operator==(const Part&) const = default;
  };
  const struct {
    const char* what;
    VostTime groupStart, aStart, aLength, bStart, bLength, playPosition;
    std::vector<Part> after;
  } rows[] = {
      {"B starts at the play position", 0, 1000, 4000, 2500, 2000, 2500,
       {{"A\\", 1000, 1500}, {"A/", 2500, 2500}, {"B", 2500, 2000}}},
      {"B ends at the play position", 0, 1000, 4000, 500, 2000, 2500,
       {{"A\\", 1000, 1500}, {"A/", 2500, 2500}, {"B", 500, 2000}}},
      {"the group starts later", 3000, 1000, 4000, 3000, 1000, 5000,
       {{"A\\", 4000, 1000}, {"A/", 5000, 3000}, {"B", 6000, 1000}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    MIObject* group = AddGroup("G", fRoot.get(), row.groupStart, 0, 20000);
    MIObject* a = AddAudio("A", group, row.aStart, 10, row.aLength);
    MIObject* b = AddAudio("B", group, row.bStart, 70, row.bLength);
    SetPlayPosition(row.playPosition);
    auto command = VostObjCPtr<MISplitCommand>::Adopt(new MISplitCommand(Objects({a, b}).get()));
    EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), command.get()), kMICommandDone);
    command->_redoIt();
    std::vector<Part> parts;
    for (const VostObjCPtr<MIObject>& child : group->getChildren())
      parts.push_back({NameOf(child.get()), StartOf(child.get()), DurationOf(child.get())});
    std::sort(parts.begin(), parts.end(), [](const Part& x, const Part& y) { return x.name < y.name; });
    std::vector<Part> expected = row.after;
    std::sort(expected.begin(), expected.end(), [](const Part& x, const Part& y) { return x.name < y.name; });
    EXPECT_EQ(parts.size(), expected.size());
    for (size_t i = 0; i < std::min(parts.size(), expected.size()); ++i) {
      EXPECT_EQ(parts[i].name, expected[i].name);
      EXPECT_EQ(parts[i].start, expected[i].start) << parts[i].name;
      EXPECT_EQ(parts[i].length, expected[i].length) << parts[i].name;
    }
    EXPECT_TRUE(b->isInHierarchy()) << "B is left whole";
    command.reset();
  }
}

}  // namespace
