// The move, vertical shift, resize, shrink-to-fit and lock commands on a small tree of
// engine objects with their interface mirrors, each through the undo round trip.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "MIModelTestSupport.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MILockCommands.h"
#include "Source/MI/_Commands/MIMoveCommands.h"
#include "Source/MI/_Commands/MIResizeCommands.h"
#include "Source/MI/_Commands/MIStructuralCommandClasses.h"
#include "Source/Vost/TVostWSObj.h"
#include "support/MICommandRecords.h"
#include "support/MIUndoRoundTrip.h"

namespace {

using mi_test::ExpectUndoRoundTrip;

// Runs the editing commands on a small tree and checks where objects end up in time, height,
// parent and stacking order. The fixture builds interface objects together with their engine
// objects, Select gathers them into a selection, and a command takes that selection or a single
// object plus an offset, frame or new parent. ExpectUndoRoundTrip leaves the command undone, so
// the tests that go on to check its effect call _redoIt first. The later tests work below the
// commands, on lists of MIObjectMove run singly or together, and on the written record of a move.
// Times are in engine ticks, kRate to the second; vertical positions grow downwards from 0.
constexpr VostTime kOneSecond = vost_test::kRate;

// gtest builds a new fixture for each test, so tests share no tree. Within one test the tree lives
// on, and loops over several cases keep adding to the same root unless they clear it.
class MoveCommandsTest : public mi_test::ModelTree {
protected:
  MoveCommandsTest() {
    // Large enough to hold its content, so that moves do not grow it.
    fRootWS._SetLength(60 * kOneSecond * 60);
    // The derived constructor runs after ModelTree's, so the root object and its document already
    // exist here.
    MIRegisterStructuralCommandClasses();
  }

  // Tests often pass Select(...).get() straight to a command or a check. This handle is then
  // released at the end of that statement, so a command that needs the selection later has to hold
  // it, or its objects, by itself.
  VostObjCPtr<MIWSSelection> Select(std::initializer_list<MIObject*> objects) {
    auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
    for (MIObject* o : objects)
      selection->addObject(o, fView.viewId());
    return selection;
  }
  // Leaves are empty groups: the round trip writes the workspace tree, and only archivable
  // workspace classes can stand in it.
  MIObject* Leaf(const char* name, MIObject* parent, VostTime start, MIVPos vpos, VostTime length = 1000) {
    return AddGroup(name, parent, start, vpos, length);
  }
  // Reads the start from the engine object, while getVerticalPos and getHorizontalPos ask the
  // interface object. A test that uses both sees a command that changed one side and forgot the
  // other.
  static VostTime AbsStart(const MIObject* o) { return o->WSObject()->GetAbsoluteStartTime(); }

  mi_test::AlertRecorder fAlerts;
  mi_test::FakeAppServices fApp;
  mi_test::FakeUiServices fUi;
  // Built after the base class has made the root, and destroyed before ~ModelTree releases it.
  mi_test::LiveCounts fCounts;
};

// What each move command takes: transitions alone never move (a move of them would leave an
// empty "Move" to undo); transitions selected with objects let the objects move; a time
// slice is the single move's only.
TEST_F(MoveCommandsTest, BothMovesRefuseTransitionsAloneAndOnlyTheSingleMoveTakesASlice) {
  MIObject* leaf = Leaf("leaf", fRoot.get(), 1 * kOneSecond, 100);
  MIObject* transition = Add<mi_test::TransitionLeaf>("transition", fRoot.get(), 2 * kOneSecond, 300);
  // Holds the same leaf as the plain "one object" row, so the two rows differ by the slice type
  // alone.
  VostObjCPtr<MIWSSelection> slice = Select({leaf});
  slice->setTimeSliceType();
  // The empty braces in the last row make a null handle, so both checks are also called with a
  // null selection and have to refuse it.
  const struct {
    const char* what;
    VostObjCPtr<MIWSSelection> selection;
    bool move, singleMove;
  } rows[] = {
      {"one transition", Select({transition}), false, false},
      {"a transition and an object", Select({transition, leaf}), true, true},
      {"one object", Select({leaf}), true, true},
      {"a time slice", slice, false, true},
      {"no selection", {}, false, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(MIMoveCommand::supportsSelection(row.selection.get()), row.move) << row.what;
    EXPECT_EQ(MISingleMoveCommand::supportsSelection(row.selection.get()), row.singleMove) << row.what;
  }
}

TEST_F(MoveCommandsTest, ALockedAndAnUnlockedObjectMovedTogetherOnlyGoDown) {
  MIObject* locked = Leaf("locked", fRoot.get(), 1 * kOneSecond, 100);
  MIObject* free = Leaf("free", fRoot.get(), 3 * kOneSecond, 200);
  locked->setLocked(true);
  auto move = VostObjCPtr<MIMoveCommand>::Adopt(new MIMoveCommand(Select({locked, free}).get()));
  // Asks for both directions. The locked object cannot change its time, and the free one must not
  // move away from it, so the command drops the time part for both and keeps the 20 down: 100
  // becomes 120 and 200 becomes 220.
  move->setOffset({kOneSecond, 20});
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), move.get()), kMICommandDone);
  move->_redoIt();
  EXPECT_EQ(AbsStart(locked), 1 * kOneSecond);
  EXPECT_EQ(AbsStart(free), 3 * kOneSecond);
  EXPECT_EQ(locked->getVerticalPos(), 120);
  EXPECT_EQ(free->getVerticalPos(), 220);
  // The command's own offset is corrected, not just the result, so whoever reads it back sees the
  // move that was made.
  EXPECT_EQ(move->offset().time, 0);
}

TEST_F(MoveCommandsTest, ObjectsRisingAboveTheTopPushEverythingDownByTheLargestOvershoot) {
  MIObject* a = Leaf("a", fRoot.get(), 0, 20);
  MIObject* b = Leaf("b", fRoot.get(), kOneSecond, 40);
  MIObject* other = Leaf("other", fRoot.get(), 2 * kOneSecond, 300);
  MIObject* group = AddGroup("group", fRoot.get(), 3 * kOneSecond, 500, 10 * kOneSecond);
  MIObject* inside = Leaf("inside", group, 0, 30);
  // a would rise 30 above the top, b 10.
  auto move = VostObjCPtr<MIMoveCommand>::Adopt(new MIMoveCommand(Select({a, b}).get()));
  // a would land at 20 - 50 = -30 and b at 40 - 50 = -10. The larger overshoot, 30, is added for
  // the whole top level: a ends at 0, b at 20, other at 330 and group at 530. The distance of 20
  // between a and b survives, which clamping each one to 0 would lose.
  move->setOffset({0, -50});
  ExpectUndoRoundTrip(fRoot.get(), move.get());
  // The round trip has undone the move, so the push of the unselected objects must be gone as
  // well.
  EXPECT_EQ(other->getVerticalPos(), 300);
  move->_redoIt();
  EXPECT_EQ(a->getVerticalPos(), 0);
  EXPECT_EQ(b->getVerticalPos(), 20);
  EXPECT_EQ(other->getVerticalPos(), 330);
  EXPECT_EQ(group->getVerticalPos(), 530);
  // Positions are relative to the container, so inside goes down with its group and keeps its own
  // 30. Pushing it too would move it twice.
  EXPECT_EQ(inside->getVerticalPos(), 30);
}

TEST_F(MoveCommandsTest, ASingleObjectAboveTheTopLandsAtZeroAndTheOthersGoDown) {
  MIObject* a = Leaf("a", fRoot.get(), 0, 10);
  MIObject* other = Leaf("other", fRoot.get(), 0, 100);
  // This constructor takes one object in place of a selection; the push works the same: 10 - 15 =
  // -5, so a stops at 0 and other goes from 100 to 105.
  auto move = VostObjCPtr<MIMoveCommand>::Adopt(new MIMoveCommand(a));
  move->setOffset({0, -15});
  ExpectUndoRoundTrip(fRoot.get(), move.get());
  move->_redoIt();
  EXPECT_EQ(a->getVerticalPos(), 0);
  EXPECT_EQ(other->getVerticalPos(), 105);
}

TEST_F(MoveCommandsTest, ANegativeTimeLandsAtZeroAtTheTopAndGrowsAContainerToTheLeft) {
  MIObject* top = Leaf("top", fRoot.get(), kOneSecond, 0);
  MIObject* group = AddGroup("group", fRoot.get(), 10 * kOneSecond, 200, 10 * kOneSecond);
  MIObject* x = Leaf("x", group, kOneSecond, 30);
  MIObject* y = Leaf("y", group, 5 * kOneSecond, 100);
  {
    auto move = VostObjCPtr<MIMoveCommand>::Adopt(new MIMoveCommand(Select({top}).get()));
    // 1 s - 5 s would be -4 s. The top level cannot begin before 0, so the object stops there and
    // nothing grows.
    move->setOffset({-5 * kOneSecond, 0});
    ExpectUndoRoundTrip(fRoot.get(), move.get());
    move->_redoIt();
    EXPECT_EQ(AbsStart(top), 0);
  }
  auto move = VostObjCPtr<MIMoveCommand>::Adopt(new MIMoveCommand(Select({x}).get()));
  // x stands at 10 + 1 = 11 s and is asked to go to 8 s, 2 s before its group begins. The group
  // then starts at 8 s and lasts 12 s, its end still at 20 s. y keeps its absolute 15 s, so its
  // position inside the group has to rise from 5 s to 7 s.
  move->setOffset({-3 * kOneSecond, 0});
  ExpectUndoRoundTrip(fRoot.get(), move.get());
  EXPECT_EQ(AbsStart(group), 10 * kOneSecond);
  move->_redoIt();
  // x keeps the absolute time asked for, inside its container, which grew to the left.
  EXPECT_EQ(x->parentObject(), group);
  EXPECT_EQ(AbsStart(x), 8 * kOneSecond);
  EXPECT_EQ(AbsStart(group), 8 * kOneSecond);
  EXPECT_EQ(AbsStart(y), 15 * kOneSecond);
  EXPECT_EQ(group->getLength(), 12 * kOneSecond);
}

TEST_F(MoveCommandsTest, AContainerAndItsChildSelectedMoveTheContainerOnlyAndUndoKeepsTheStackingOrder) {
  MIObject* a = Leaf("a", fRoot.get(), 0, 0);
  MIObject* group = AddGroup("group", fRoot.get(), kOneSecond, 100, 10 * kOneSecond);
  MIObject* child = Leaf("child", group, kOneSecond, 30);
  MIObject* sibling = Leaf("sibling", group, 2 * kOneSecond, 60);
  MIObject* c = Leaf("c", fRoot.get(), 0, 400);
  (void)a, (void)c, (void)sibling;
  // The child is given before its container on purpose: the command has to see that the group
  // carries it, whatever the order in the selection.
  auto move = VostObjCPtr<MIMoveCommand>::Adopt(new MIMoveCommand(Select({child, group}).get()));
  move->setOffset({kOneSecond, 10});
  // The round trip compares the children's order in both trees byte for byte.
  ExpectUndoRoundTrip(fRoot.get(), move.get());
  move->_redoIt();
  EXPECT_EQ(AbsStart(group), 2 * kOneSecond);
  // Still the relative position from before. Had the child been moved as well as its group, this
  // would read 2 s.
  EXPECT_EQ(child->getHorizontalPos(), kOneSecond);
  EXPECT_EQ(child->getVerticalPos(), 30);
}

TEST_F(MoveCommandsTest, AMovePastTheEdgeEnlargesTheContainerAndItsParentAndNeverShrinks) {
  MIObject* outer = AddGroup("outer", fRoot.get(), 0, 0, 10 * kOneSecond);
  outer->setHeight(400);
  MIObject* inner = AddGroup("inner", outer, kOneSecond, 50, 5 * kOneSecond);
  inner->setHeight(200);
  MIObject* clip = Leaf("clip", inner, 0, 30);
  auto move = VostObjCPtr<MIMoveCommand>::Adopt(new MIMoveCommand(Select({clip}).get()));
  // The clip now ends 8 s + 1000 into inner, which begins at 1 s in outer, so inner has to reach 9
  // s + 1000. That is past its old end at 6 s, but still inside outer's 10 s.
  move->setOffset({8 * kOneSecond, 0});
  ExpectUndoRoundTrip(fRoot.get(), move.get());
  move->_redoIt();
  EXPECT_GE(inner->getMaxHorizontalPos(), 9 * kOneSecond + 1000);
  // Comparable because outer starts at 0: its length is also the position of its end.
  EXPECT_GE(outer->getLength(), inner->getMaxHorizontalPos());
  // Back inside: nothing shrinks.
  const VostTime innerLength = inner->getLength();
  auto back = VostObjCPtr<MIMoveCommand>::Adopt(new MIMoveCommand(Select({clip}).get()));
  back->setOffset({-8 * kOneSecond, 0});
  // Run directly, without the round trip, since only the size after the way back matters here.
  EXPECT_EQ(back->_doIt(), kMICommandDone);
  EXPECT_EQ(inner->getLength(), innerLength);
}

TEST_F(MoveCommandsTest, WithoutDestinationEachObjectStaysInItsOwnContainer) {
  MIObject* g1 = AddGroup("g1", fRoot.get(), 0, 0, 10 * kOneSecond);
  MIObject* g2 = AddGroup("g2", fRoot.get(), 0, 300, 10 * kOneSecond);
  MIObject* a = Leaf("a", g1, kOneSecond, 30);
  MIObject* b = Leaf("b", g2, kOneSecond, 30);
  // The selection spans two containers and no new parent is set, so the command must not pick one
  // container for both objects.
  auto move = VostObjCPtr<MIMoveCommand>::Adopt(new MIMoveCommand(Select({a, b}).get()));
  move->setOffset({kOneSecond, 0});
  ExpectUndoRoundTrip(fRoot.get(), move.get());
  move->_redoIt();
  EXPECT_EQ(a->parentObject(), g1);
  EXPECT_EQ(b->parentObject(), g2);
  EXPECT_EQ(AbsStart(b), 2 * kOneSecond);
}

TEST_F(MoveCommandsTest, AMoveIntoAnotherContainerKeepsTheAbsolutePlace) {
  MIObject* clip = Leaf("clip", fRoot.get(), 3 * kOneSecond, 20);
  MIObject* group = AddGroup("group", fRoot.get(), 2 * kOneSecond, 200, 10 * kOneSecond);
  auto move = VostObjCPtr<MIMoveCommand>::Adopt(new MIMoveCommand(Select({clip}).get()));
  // The offset is measured in absolute terms although the parent changes: 3 s + 1 s = 4 s and 20 +
  // 230 = 250. Inside the group, which stands at 2 s and 200, that comes to 2 s and 50.
  move->setOffset({kOneSecond, 230});
  move->setNewParent(group);
  ExpectUndoRoundTrip(fRoot.get(), move.get());
  move->_redoIt();
  EXPECT_EQ(clip->parentObject(), group);
  EXPECT_EQ(AbsStart(clip), 4 * kOneSecond);
  EXPECT_EQ(clip->getAbsoluteVerticalPos(), 250);
}

TEST_F(MoveCommandsTest, ShiftingEverythingMovesTheTopLevelObjectsAndTheirContentWithThem) {
  MIObject* a = Leaf("a", fRoot.get(), 0, 0);
  MIObject* group = AddGroup("group", fRoot.get(), 0, 100);
  MIObject* inside = Leaf("inside", group, 0, 30);
  // The shift of 12 is added to the vertical positions of the root's direct children. inside
  // follows through its group, 112 + 30 = 142, without a move of its own.
  auto shift = VostObjCPtr<MIShiftEverythingUpCommand>::Adopt(new MIShiftEverythingUpCommand(fRoot.get(), 12));
  ExpectUndoRoundTrip(fRoot.get(), shift.get());
  shift->_redoIt();
  EXPECT_EQ(a->getVerticalPos(), 12);
  EXPECT_EQ(group->getVerticalPos(), 112);
  EXPECT_EQ(inside->getAbsoluteVerticalPos(), 142);
  // inside has no children, so there is nothing to shift and the command holds no sub-commands.
  auto empty = VostObjCPtr<MIShiftEverythingUpCommand>::Adopt(new MIShiftEverythingUpCommand(inside, 12));
  EXPECT_EQ(empty->getNbSubCommands(), 0);
}

TEST_F(MoveCommandsTest, SortingByVerticalPositionOrdersTheWorkspaceChildrenOnly) {
  MIObject* group = AddGroup("group", fRoot.get(), 0, 0);
  MIObject* at40 = Leaf("40", group, 0, 40);
  MIObject* at0 = Leaf("0", group, 0, 0);
  MIObject* at20 = Leaf("20", group, 0, 20);
  // Sorts the engine's child list from top to bottom. The interface list keeps the order in which
  // the children were added, as the last check shows, so after this call an index in one list does
  // not find the same object in the other.
  sortChildrenByVPos(group);
  const TVostWSObj* ws = group->WSObject();
  EXPECT_EQ(ws->GetChild(0), at0->WSObject());
  EXPECT_EQ(ws->GetChild(1), at20->WSObject());
  EXPECT_EQ(ws->GetChild(2), at40->WSObject());
  EXPECT_EQ(group->getChildren()[0].get(), at40);
}

// --- resize and shrink

TEST_F(MoveCommandsTest, TheLeftEdgeOfAContainerTwoSecondsRightKeepsEveryChildsAbsoluteStart) {
  MIObject* group = AddGroup("group", fRoot.get(), 2 * kOneSecond, 100, 10 * kOneSecond);
  MIObject* a = Leaf("a", group, 4 * kOneSecond, 30);
  MIObject* b = Leaf("b", group, 6 * kOneSecond, 90);
  // The cast gives the null its selection type. Without a selection, the object and its target
  // frame come from setObject below.
  auto resize = VostObjCPtr<MIResizeCommand>::Adopt(new MIResizeCommand(static_cast<const MIWSSelection*>(nullptr)));
  MIRect frame = group->modelFrame();
  frame.origin.time += 2 * kOneSecond;
  // The start moves right by 2 s and the duration drops by the same 2 s, so the right edge stays
  // at 12 s. To keep their absolute starts, a has to go from 4 s to 2 s inside the group and b
  // from 6 s to 4 s.
  frame.size.duration -= 2 * kOneSecond;
  resize->setObject(group, frame);
  ExpectUndoRoundTrip(fRoot.get(), resize.get());
  resize->_redoIt();
  EXPECT_EQ(AbsStart(group), 4 * kOneSecond);
  EXPECT_EQ(group->getLength(), 8 * kOneSecond);
  EXPECT_EQ(AbsStart(a), 6 * kOneSecond);
  EXPECT_EQ(AbsStart(b), 8 * kOneSecond);
}

TEST_F(MoveCommandsTest, AContainerStickingOutGrowsItsParentAndGrandparent) {
  MIObject* outer = AddGroup("outer", fRoot.get(), 0, 0, 10 * kOneSecond);
  outer->setHeight(500);
  MIObject* middle = AddGroup("middle", outer, 0, 50, 8 * kOneSecond);
  middle->setHeight(300);
  MIObject* inner = AddGroup("inner", middle, kOneSecond, 50, 2 * kOneSecond);
  auto resize = VostObjCPtr<MIResizeCommand>::Adopt(new MIResizeCommand(static_cast<const MIWSSelection*>(nullptr)));
  MIRect frame = inner->modelFrame();
  // inner begins at 1 s in middle and now lasts 20 s, so it ends at 21 s. middle was 8 s long and
  // outer 10 s, and both start at 0, so the growth has to pass through two levels.
  frame.size.duration = 20 * kOneSecond;
  resize->setObject(inner, frame);
  ExpectUndoRoundTrip(fRoot.get(), resize.get());
  resize->_redoIt();
  EXPECT_GE(middle->getLength(), 21 * kOneSecond);
  EXPECT_GE(outer->getLength(), 21 * kOneSecond);
}

TEST_F(MoveCommandsTest, TheTopLevelResizedToANegativeOriginStaysAtZeroAndMovesItsChildren) {
  MIObject* a = Leaf("a", fRoot.get(), kOneSecond, 10);
  auto resize = VostObjCPtr<MIResizeCommand>::Adopt(new MIResizeCommand(static_cast<const MIWSSelection*>(nullptr)));
  MIRect frame = fRoot->modelFrame();
  // The top level always begins at 0, so the negative origin is turned into a shift of the
  // content: a goes from 1 s to 3 s and from 10 to 60.
  frame.origin = {-2 * kOneSecond, -50};
  frame.size.duration += 2 * kOneSecond;
  resize->setObject(fRoot.get(), frame);
  ExpectUndoRoundTrip(fRoot.get(), resize.get());
  resize->_redoIt();
  EXPECT_EQ(fRoot->getHorizontalPos(), 0);
  EXPECT_EQ(fRoot->getVerticalPos(), 0);
  EXPECT_EQ(AbsStart(a), 3 * kOneSecond);
  EXPECT_EQ(a->getVerticalPos(), 60);
}

TEST_F(MoveCommandsTest, ShrinkToFitGivesAContainerTheFrameOfItsContent) {
  MIObject* group = AddGroup("group", fRoot.get(), kOneSecond, 100, 20 * kOneSecond);
  group->setHeight(400);
  MIObject* a = Leaf("a", group, 5 * kOneSecond, 40, 2 * kOneSecond);
  MIObject* b = Leaf("b", group, 7 * kOneSecond, 120, 2 * kOneSecond);
  auto selection = Select({group});
  // Asserted, because the command built next is meant for selections that pass this check.
  ASSERT_TRUE(MIShrinkToFitCommand::supportsSelection(selection.get()));
  auto shrink = VostObjCPtr<MIShrinkToFitCommand>::Adopt(new MIShrinkToFitCommand(selection.get()));
  ExpectUndoRoundTrip(fRoot.get(), shrink.get());
  // The content runs from 5 s to 9 s inside a group that starts at 1 s. The group therefore starts
  // at 6 s and lasts 4 s, while a and b keep their absolute 6 s and 8 s.
  shrink->_redoIt();
  EXPECT_EQ(AbsStart(group), 6 * kOneSecond);
  EXPECT_EQ(group->getLength(), 4 * kOneSecond);
  EXPECT_EQ(AbsStart(a), 6 * kOneSecond);
  EXPECT_EQ(AbsStart(b), 8 * kOneSecond);
  // Title, header and footer around the content.
  EXPECT_EQ(group->getHeight(), 120 + kDefaultGroupRepresentationHeight - 40 + kRepHeaderHeight + kRepFooterHeight + kRepTitleHeight);
  EXPECT_EQ(a->getAbsoluteVerticalPos() - group->getAbsoluteVerticalPos(), kRepFooterHeight);
}

TEST_F(MoveCommandsTest, ShrinkToFitIsRefusedForAClipAnEmptyOrACollapsedContainer) {
  MIObject* clip = AddClip("clip", fRoot.get(), 0, 0);
  MIObject* empty = AddGroup("empty", fRoot.get(), 0, 100);
  MIObject* collapsed = AddGroup("collapsed", fRoot.get(), 0, 300);
  // Gives the collapsed group some content, so that it is refused for being collapsed and not for
  // being empty.
  AddClip("inside", collapsed, 0, 30);
  collapsed->setCollapsed(true);
  EXPECT_FALSE(MIShrinkToFitCommand::supportsSelection(Select({clip}).get()));
  EXPECT_FALSE(MIShrinkToFitCommand::supportsSelection(Select({empty}).get()));
  EXPECT_FALSE(MIShrinkToFitCommand::supportsSelection(Select({collapsed}).get()));
  EXPECT_FALSE(MIShrinkToFitCommand::supportsSelection(nullptr));
}

TEST_F(MoveCommandsTest, TheTrimKeyWithoutTrimsIsRefusedAndNeverPassesMinusOne) {
  MIObject* clip = AddClip("clip", fRoot.get(), 0, 0);
  EXPECT_FALSE(MITrimCommand::supportsSelection(Select({clip}).get()));
  // The command is built in spite of the refusal: run without the check it has to fail by itself
  // and leave the clip's start trim at 0.
  auto trim = VostObjCPtr<MITrimCommand>::Adopt(new MITrimCommand(Select({clip}).get()));
  EXPECT_EQ(trim->_doIt(), kMICommandFailed);
  EXPECT_EQ(clip->WSObject()->GetStartTrim(), 0);
}

// --- lock to the timeline

TEST_F(MoveCommandsTest, ALockedClipStaysPutWhenItsContainerMovesAndTheContainerGrowsLeft) {
  MIObject* group = AddGroup("group", fRoot.get(), 8 * kOneSecond, 100, 10 * kOneSecond);
  MIObject* locked = Leaf("locked", group, 2 * kOneSecond, 30);
  MIObject* other = Leaf("other", group, 5 * kOneSecond, 100);
  locked->setLocked(true);
  // The lock records an absolute time, 8 s + 2 s, and not the position inside the group. That is
  // what lets the clip stay when the group moves.
  ASSERT_EQ(locked->lockedToTime(), 10 * kOneSecond);
  auto move = VostObjCPtr<MIMoveCommand>::Adopt(new MIMoveCommand(Select({group}).get()));
  // The group would start at 11 s, after the clip held at 10 s, so it grows left to 10 s. other is
  // not locked and takes the full 3 s, from 13 s to 16 s.
  move->setOffset({3 * kOneSecond, 0});
  ExpectUndoRoundTrip(fRoot.get(), move.get());
  move->_redoIt();
  EXPECT_EQ(AbsStart(locked), 10 * kOneSecond);
  EXPECT_EQ(AbsStart(group), 10 * kOneSecond);
  EXPECT_EQ(AbsStart(other), 16 * kOneSecond);
  // Moved later by 5 s, the clip would stand before the container: it grows to the left.
  auto further = VostObjCPtr<MIMoveCommand>::Adopt(new MIMoveCommand(Select({group}).get()));
  further->setOffset({5 * kOneSecond, 0});
  ExpectUndoRoundTrip(fRoot.get(), further.get());
  further->_redoIt();
  EXPECT_EQ(AbsStart(locked), 10 * kOneSecond);
  // The same start as before the move: 10 s + 5 s = 15 s, then 5 s of growth to the left. The move
  // shows in the unlocked sibling, which goes from 16 s to 21 s.
  EXPECT_EQ(AbsStart(group), 10 * kOneSecond);
  EXPECT_EQ(AbsStart(other), 21 * kOneSecond);
}

TEST_F(MoveCommandsTest, LockingRecordsOnlyTheUnlockedAndUndoingAnUnlockRestoresTheRecordedTime) {
  MIObject* a = Leaf("a", fRoot.get(), 2 * kOneSecond, 0);
  MIObject* b = Leaf("b", fRoot.get(), 4 * kOneSecond, 100);
  // Locked before the command exists, so the undo of the command must not unlock it.
  a->setLocked(true);
  auto selection = Select({a, b});
  ASSERT_TRUE(MILockToTimelineCommand::supportsSelection(selection.get()));
  auto lock = VostObjCPtr<MILockToTimelineCommand>::Adopt(new MILockToTimelineCommand(selection.get()));
  ExpectUndoRoundTrip(fRoot.get(), lock.get());
  EXPECT_TRUE(a->isLocked());
  EXPECT_FALSE(b->isLocked());
  lock->_redoIt();
  // The command keeps just the objects it changes. If a were in this list, undoing the lock would
  // unlock it too.
  ASSERT_EQ(lock->objects().size(), 1u);
  EXPECT_EQ(lock->objects()[0].get(), b);
  // With both objects locked there is nothing more to lock, so the same selection is now refused.
  EXPECT_FALSE(MILockToTimelineCommand::supportsSelection(selection.get()));

  // a is moved as a single object after locking: its locked time stays 2 s.
  auto single = VostObjCPtr<MIMoveCommand>::Adopt(new MIMoveCommand(a));
  single->setOffset({kOneSecond, 0});
  ASSERT_EQ(single->_doIt(), kMICommandDone);
  // The object now stands at 3 s while its recorded time is 2 s. The two have to differ, or the
  // check after the undo could not tell a restored time from one read anew from the position.
  ASSERT_EQ(AbsStart(a), 3 * kOneSecond);
  auto unlock = VostObjCPtr<MIUnlockToTimelineCommand>::Adopt(new MIUnlockToTimelineCommand(Select({a}).get()));
  ExpectUndoRoundTrip(fRoot.get(), unlock.get());
  EXPECT_TRUE(a->isLocked());
  EXPECT_EQ(a->lockedToTime(), 2 * kOneSecond);
  MIObject* never = Leaf("never", fRoot.get(), 0, 300);
  EXPECT_FALSE(MIUnlockToTimelineCommand::supportsSelection(Select({never}).get()));
}

// A move into another container gives the modified flags back to both chains of containers,
// whichever of the object and the new parent the move was given first, and when the object
// was given again after the new parent.
TEST_F(MoveCommandsTest, UndoOfAMoveIntoAnotherContainerGivesBothChainsTheirModifiedFlagsBack) {
  const struct Case {
    const char* what;
    bool parentFirst;
    bool objectAgain;
  } cases[] = {
      {"object, then new parent", false, false},
      {"new parent, then object", true, false},
      {"object, new parent, then another object", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case adds fresh groups beside those of the case before, as the root is not cleared
    // between them.
    MIObject* g1 = AddGroup("g1", fRoot.get(), 0, 0, 20 * kOneSecond);
    g1->setHeight(400);
    MIObject* g2 = AddGroup("g2", fRoot.get(), 0, 500, 20 * kOneSecond);
    g2->setHeight(400);
    MIObject* inner = AddGroup("inner", g2, 0, 30, 10 * kOneSecond);
    inner->setHeight(200);
    MIObject* leaf = Leaf("leaf", g1, 0, 30);
    // A sibling in the new parent's own container: its flags read as the new parent's.
    MIObject* beside = Leaf("beside", inner, 3000, 30);
    const std::vector<MIObject*> containers{fRoot.get(), g1, g2, inner};
    // One flag starts as true, so an undo that simply cleared the flags would fail on g2. They are
    // set once the tree is complete, so building it cannot disturb them.
    const std::vector<bool> before{false, false, true, false};
    for (size_t i = 0; i < containers.size(); ++i)
      containers[i]->setContentHasBeenModifiedSinceLastFreezeOperation(before[i]);
    // Created without an object, which lets the cases give the object and the new parent in either
    // order.
    auto move = VostObjCPtr<MISingleMoveCommand>::Adopt(new MISingleMoveCommand());
    if (c.parentFirst)
      move->setNewParent(inner);
    // In the third case the command first gets beside, then the new parent, then leaf. Flags noted
    // for beside must not be taken for those of leaf, whose old chain runs through g1.
    move->setObject(c.objectAgain ? beside : leaf);
    if (!c.parentFirst)
      move->setNewParent(inner);
    if (c.objectAgain)
      move->setObject(leaf);
    move->setNewOrigin(1000, 60);
    ASSERT_EQ(move->_doIt(), kMICommandDone);
    ASSERT_EQ(leaf->parentObject(), inner);
    // g2 was already set before the move, so the root and inner are the ones that show the move
    // marking the new chain.
    for (const MIObject* o : {fRoot.get(), g2, inner})
      EXPECT_TRUE(o->hasBeenModified());
    move->_undoIt();
    EXPECT_EQ(leaf->parentObject(), g1);
    for (size_t i = 0; i < containers.size(); ++i)
      EXPECT_EQ(containers[i]->hasBeenModified(), before[i]) << containers[i]->WSObject()->GetName();
  }
}

}  // namespace

// --- many objects moved within their parents at once (a nudge)

namespace {

// The stacking order of both trees: the interface's, then the engine's.
std::string InterfaceOrder(const MIObject* object) {
  // Writes a name followed by its children in brackets, from the bottom of the stack to the top,
  // recursively: a group g1 holding b and then a reads "g1[b a]". An object without children is
  // just its name, with no empty brackets.
  std::string out = object->WSObject()->GetName();
  if (object->getChildren().empty())
    return out;
  out += "[";
  for (const VostObjCPtr<MIObject>& child : object->getChildren())
    out += (out.back() == '[' ? "" : " ") + InterfaceOrder(child.get());
  return out + "]";
}

// The same notation for the engine's lists, so that the two orders of one tree can be compared by
// eye in a failure message.
std::string EngineOrder(const TVostWSObj* object) {
  std::string out = object->GetName();
  if (object->GetChildrenCount() == 0)
    return out;
  out += "[";
  for (long i = 0; i < object->GetChildrenCount(); ++i)
    out += (out.back() == '[' ? "" : " ") + EngineOrder(object->GetChild(i));
  return out + "]";
}

// The order without the root's name.
std::string Stacks(const std::string& order) { return order.substr(order.find('[')); }

// The bytes catch differences in whatever the record holds, the text says in a readable way which
// list is out of order.
struct TreeState {
  std::vector<uint8_t> bytes;
  std::string orders;
};

TreeState StateOf(const MIObject* root) {
  return {mi_test::InterfaceTreeBytes(root), InterfaceOrder(root) + " / " + EngineOrder(root->WSObject())};
}

// Offsets from where the object stands, not target positions; MovesFor turns them into targets.
struct Step {
  MIObject* object;
  VostTime byTime;
  MIVPos byVPos;
  MIObject* into = nullptr;  // another parent, or null to stay
};

// One move per step, made as a nudge makes them.
std::vector<MIObjectMove> MovesFor(const std::vector<Step>& steps) {
  // Targets are worked out here from the present positions, before a single move has run. The list
  // therefore has to be built anew while the tree is in its starting state, and two steps for the
  // same object would not add up.
  std::vector<MIObjectMove> moves;
  for (const Step& step : steps)
    moves.emplace_back(step.object, step.into, step.object->getHorizontalPos() + step.byTime,
                       step.object->getVerticalPos() + step.byVPos);
  return moves;
}

}  // namespace

// Moves done, undone and redone together leave the children lists, the engine's
// lists and the saved tree as the same moves made one after another: the moved objects
// go to the top of their parents' stacks in the order of the moves, their containers
// with them, and the undo puts every list back.
TEST_F(MoveCommandsTest, MovesDoneTogetherLeaveTheTreesAsMovesOneAfterAnother) {
  const struct Case {
    const char* what;
    std::string afterMoves;
    // Builds the objects of the case under the root and returns its steps. It is called inside the
    // loop, so the objects of a later case do not exist yet while an earlier one runs.
    std::function<std::vector<Step>()> build;
  } cases[] = {
      {"clips on one track, moved in another order", "[c e d b a]",
       [this] {
         MIObject* a = Leaf("a", fRoot.get(), 0, 0);
         MIObject* b = Leaf("b", fRoot.get(), 2000, 0);
         Leaf("c", fRoot.get(), 4000, 0);
         MIObject* d = Leaf("d", fRoot.get(), 6000, 0);
         Leaf("e", fRoot.get(), 8000, 0);
         // From [a b c d e], d goes to the top, then b, then a, which leaves c and e at the
         // bottom.
         return std::vector<Step>{{d, 500, 0}, {b, 500, 0}, {a, 500, 0}};
       }},
      {"clips on several tracks", "[a1 b2 a2 b1]",
       [this] {
         MIObject* a1 = Leaf("a1", fRoot.get(), 0, 0);
         MIObject* a2 = Leaf("a2", fRoot.get(), 0, 100);
         MIObject* b1 = Leaf("b1", fRoot.get(), 3000, 0);
         MIObject* b2 = Leaf("b2", fRoot.get(), 3000, 100);
         (void)a1;
         // [a1 a2 b1 b2] becomes [a1 b1 b2 a2] and then [a1 b2 a2 b1]: the whole root is one
         // stack, whatever the vertical position.
         return std::vector<Step>{{a2, 1000, 0}, {b1, -1000, 0}};
       }},
      {"clips in nested containers and beside them", "[x y g1[p g2[r q] o]]",
       [this] {
         // The root starts as [g1[o g2[q r] p] x y], so both containers begin below objects they
         // later have to rise above.
         MIObject* g1 = AddGroup("g1", fRoot.get(), kOneSecond, 100, 20 * kOneSecond);
         g1->setHeight(600);
         MIObject* o = Leaf("o", g1, 0, 30);
         MIObject* g2 = AddGroup("g2", g1, kOneSecond, 200, 10 * kOneSecond);
         g2->setHeight(300);
         MIObject* p = Leaf("p", g1, 3000, 30);
         MIObject* q = Leaf("q", g2, 0, 30);
         MIObject* r = Leaf("r", g2, 2000, 30);
         MIObject* x = Leaf("x", fRoot.get(), 0, 0);
         MIObject* y = Leaf("y", fRoot.get(), 5000, 0);
         (void)p, (void)r;
         // q lifts g2 and g1; o lifts g1 again after y moved.
         return std::vector<Step>{{q, 1000, 0}, {y, 1000, 0}, {o, 1000, 0}};
       }},
      {"a container and a clip inside it", "[b a g[c]]",
       [this] {
         MIObject* a = Leaf("a", fRoot.get(), 0, 0);
         MIObject* g = AddGroup("g", fRoot.get(), kOneSecond, 100, 10 * kOneSecond);
         g->setHeight(300);
         MIObject* c = Leaf("c", g, 0, 30);
         Leaf("b", fRoot.get(), 0, 500);
         // From [a g[c] b], g rises, then a. Moving c lifts g once more, although g has had its
         // own move already, so g ends above a.
         return std::vector<Step>{{g, 1000, 0}, {a, 1000, 0}, {c, 1000, 0}};
       }},
      {"overlapping clips that change order", "[c b a d]",
       [this] {
         MIObject* a = Leaf("a", fRoot.get(), 0, 0, 4000);
         MIObject* b = Leaf("b", fRoot.get(), 1000, 0, 4000);
         MIObject* c = Leaf("c", fRoot.get(), 2000, 0, 4000);
         MIObject* d = Leaf("d", fRoot.get(), 3000, 0, 4000);
         // Each object goes to the top in turn, so the final stack is simply the order of the
         // steps. All four overlap on one track, where the stacking order counts.
         return std::vector<Step>{{c, 1500, 0}, {b, 2500, 0}, {a, 3500, 0}, {d, -500, 0}};
       }},
      {"one move into another container: one after another", "[a g[c] b]",
       [this] {
         MIObject* a = Leaf("a", fRoot.get(), 0, 0);
         MIObject* g = AddGroup("g", fRoot.get(), kOneSecond, 100, 10 * kOneSecond);
         g->setHeight(300);
         MIObject* b = Leaf("b", fRoot.get(), 0, 500);
         MIObject* c = Leaf("c", fRoot.get(), 0, 700);
         // From [a g b c], c leaves the root for g and lifts it: [b a g[c]]. Then b goes to the
         // top. The last member of the second step is what makes it a change of parent.
         return std::vector<Step>{{a, 1000, 0}, {c, 0, -600, g}, {b, 1000, 0}};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Step> steps = c.build();
    const TreeState before = StateOf(fRoot.get());

    // One after another, as the moves ran before they could run together.
    std::vector<MIObjectMove> alone = MovesFor(steps);
    for (MIObjectMove& move : alone)
      move.doIt();
    const TreeState done = StateOf(fRoot.get());
    EXPECT_EQ(Stacks(InterfaceOrder(fRoot.get())), c.afterMoves);
    // Undone from last to first, since each move recorded its old place after the moves before it
    // had run.
    for (auto it = alone.rbegin(); it != alone.rend(); ++it)
      it->undoIt();
    // Asserted and not just expected: the second way has to start from the same tree, or comparing
    // it with the first would mean nothing.
    ASSERT_EQ(StateOf(fRoot.get()).orders, before.orders);
    ASSERT_TRUE(StateOf(fRoot.get()).bytes == before.bytes);

    // Together; the last undo goes one move at a time, as a move that failed part way is
    // rolled back, with the places each move recorded at its turn.
    MIStackingOrders orders;
    std::vector<MIObjectMove> together = MovesFor(steps);
    ASSERT_EQ(MIObjectMove::DoAll(together, &orders), kMICommandDone);
    // The first round checks the tree after DoAll, undoes the moves together and redoes them. The
    // second checks the tree after RedoAll and undoes them singly. Either way the tree must be
    // back at its starting state.
    for (const char* round : {"done", "redone"}) {
      SCOPED_TRACE(round);
      TreeState now = StateOf(fRoot.get());
      EXPECT_EQ(now.orders, done.orders);
      EXPECT_TRUE(now.bytes == done.bytes) << mi_test::FirstDifference(now.bytes, done.bytes);
      // round is a plain character pointer; wrapping the literal in a string compares the text and
      // not the addresses.
      if (round == std::string("done")) {
        MIObjectMove::UndoAll(together, &orders);
      } else {
        for (auto it = together.rbegin(); it != together.rend(); ++it)
          it->undoIt();
      }
      now = StateOf(fRoot.get());
      EXPECT_EQ(now.orders, before.orders);
      EXPECT_TRUE(now.bytes == before.bytes) << mi_test::FirstDifference(now.bytes, before.bytes);
      // Only the first round goes on to redo. The second one leaves the tree undone for the
      // clean-up below.
      if (round == std::string("done"))
        MIObjectMove::RedoAll(together, &orders);
    }
    // The next case starts from an empty root. The engine objects a deletion keeps for its
    // undo stay behind (tools/lsan.supp names this test).
    for (const VostObjCPtr<MIObject>& child : std::vector<VostObjCPtr<MIObject>>(fRoot->getChildren()))
      child->deleteSelfAndChildren();
  }
}

// A nudge of clips in two containers raises them and their containers, and its undo and
// redo go through the same lists.
TEST_F(MoveCommandsTest, ANudgeOfClipsInTwoContainersRaisesThemAndUndoGivesBackTheOrder) {
  MIObject* g1 = AddGroup("g1", fRoot.get(), 0, 0, 20 * kOneSecond);
  g1->setHeight(400);
  MIObject* a = Leaf("a", g1, 0, 30);
  Leaf("b", g1, 2000, 30);
  MIObject* g2 = AddGroup("g2", fRoot.get(), 0, 500, 20 * kOneSecond);
  g2->setHeight(400);
  MIObject* c = Leaf("c", g2, 0, 30);
  Leaf("d", g2, 2000, 30);
  Leaf("e", fRoot.get(), 0, 1000);
  auto move = VostObjCPtr<MIMoveCommand>::Adopt(new MIMoveCommand(Select({a, c}).get()));
  // Moving a puts it above b and lifts g1 to the top of the root; moving c does the same for g2.
  // From [g1[a b] g2[c d] e] this gives [e g1[b a] g2[d c]].
  move->setOffset({kOneSecond, 0});
  ExpectUndoRoundTrip(fRoot.get(), move.get());
  move->_redoIt();
  EXPECT_EQ(Stacks(InterfaceOrder(fRoot.get())), "[e g1[b a] g2[d c]]");
  // The engine's lists keep their old order: a move within the same parent restacks the
  // interface's lists alone.
  EXPECT_EQ(Stacks(EngineOrder(fRoot->WSObject())), "[g1[a b] g2[c d] e]");
}

// The undo gives each container above a moved object the modified flag it had before, however
// deep the object lies: past 64 levels too, where a move keeps the flags beyond its word.
TEST_F(MoveCommandsTest, UndoGivesEachContainerAboveAMovedObjectItsModifiedFlagBack) {
  // The depths lie on both sides of 64. The root is one more container above the leaf, so depth 63
  // gives 64 flags to keep and depth 64 gives 65.
  for (const size_t depth : {1, 2, 63, 64, 65, 70}) {
    std::vector<MIObject*> chain{fRoot.get()};
    for (size_t i = 0; i < depth; ++i) {
      MIObject* group = AddGroup("group", chain.back(), 0, 0, 20 * kOneSecond);
      group->setHeight(400);
      chain.push_back(group);
    }
    MIObject* leaf = Leaf("leaf", chain.back(), 0, 30);
    // Levels count from the innermost container outwards. The pattern repeats every 3 levels,
    // which does not divide 64: level 64 is true where level 0 is false, so flags that wrapped
    // around after 64 would be noticed.
    const auto before = [](size_t level) { return level % 3 == 1; };
    // chain runs from the root inwards, hence the reversed index: with three containers, the root
    // is level 2 and the innermost group level 0.
    for (size_t i = 0; i < chain.size(); ++i)
      chain[i]->setContentHasBeenModifiedSinceLastFreezeOperation(before(chain.size() - 1 - i));
    auto move = VostObjCPtr<MIMoveCommand>::Adopt(new MIMoveCommand(Select({leaf}).get()));
    move->setOffset({kOneSecond, 0});
    ASSERT_EQ(move->_doIt(), kMICommandDone);
    // The move has to set the whole chain first, otherwise the check after the undo could pass
    // without anything having been restored.
    for (const MIObject* o : chain)
      EXPECT_TRUE(o->hasBeenModified()) << depth;
    move->_undoIt();
    for (size_t i = 0; i < chain.size(); ++i)
      EXPECT_EQ(chain[i]->hasBeenModified(), before(chain.size() - 1 - i)) << depth << " levels, level " << i;
  }
}

// A move of many objects is recorded as it always was, one single move for each object in a
// list, in the state of the move: written done, undone and redone, it reads back to a move
// in that state whose moves say, object by object, where each was and where it went.
TEST_F(MoveCommandsTest, AMoveOfManyObjectsReadsBackWithEachObjectsPlacesInEveryState) {
  MIObject* a = Leaf("a", fRoot.get(), 0, 0);
  Leaf("b", fRoot.get(), 2000, 0);
  MIObject* g = AddGroup("g", fRoot.get(), kOneSecond, 100, 10 * kOneSecond);
  g->setHeight(300);
  MIObject* c = Leaf("c", g, 3000, 30);
  auto move = VostObjCPtr<MIMoveCommand>::Adopt(new MIMoveCommand(Select({a, c}).get()));
  // a goes from 0, 0 to 500, 20. c is placed relative to g, so it goes from 3000, 30 to 3500, 50.
  move->setOffset({500, 20});
  ASSERT_EQ(move->_doIt(), kMICommandDone);
  // The records read back hold other objects than the tree's, so pointers cannot be compared;
  // names stand in for them, with "none" for a null parent.
  const auto nameOf = [](const MIObject* object) {
    return object != nullptr ? std::string(object->WSObject()->GetName()) : std::string("none");
  };
  const auto placeText = [&nameOf](const MIObjectMove::Place& place) {
    return nameOf(place.parent.get()) + " " + std::to_string(place.x) + " " + std::to_string(place.y);
  };
  const auto movesText = [&nameOf, &placeText](const MIMoveCommand& command) {
    std::string out;
    for (const MIObjectMove& m : command.moves())
      out += nameOf(m.object()) + ": " + placeText(m.oldPlace()) + " -> " + placeText(m.newPlace()) + "; ";
    return out;
  };
  ASSERT_EQ(movesText(*move), "a: TopLevelContainer 0 0 -> TopLevelContainer 500 20; c: g 3000 30 -> g 3500 50; ");
  // The three states follow one another on the same command, so the order of this list matters:
  // undone needs done before it, and redone needs undone.
  for (const char* state : {"done", "undone", "redone"}) {
    SCOPED_TRACE(state);
    if (state == std::string("undone"))
      move->_undoIt();
    else if (state == std::string("redone"))
      move->_redoIt();
    const std::vector<uint8_t> bytes = mi_test::InterfaceTreeBytes(move.get());
    ASSERT_FALSE(bytes.empty());
    // Taken before the reading, so that the objects made by the two reads are the difference to
    // look for afterwards.
    const mi_test::LiveCounts beforeReading;
    std::string reason;
    VostObjCPtr<VostObjCArchivable> read = ReadCommandRecord(bytes, &reason);
    // A failed read and a record of another class both end as null here; reason then goes into the
    // message.
    auto* back = dynamic_cast<MIMoveCommand*>(read.get());
    ASSERT_NE(back, nullptr) << reason;
    EXPECT_EQ(back->state(), move->state());
    EXPECT_EQ(movesText(*back), movesText(*move));
    // Written again, the move read back says the same.
    VostObjCPtr<VostObjCArchivable> again = ReadCommandRecord(mi_test::InterfaceTreeBytes(back), &reason);
    auto* backAgain = dynamic_cast<MIMoveCommand*>(again.get());
    ASSERT_NE(backAgain, nullptr) << reason;
    EXPECT_EQ(backAgain->state(), move->state());
    EXPECT_EQ(movesText(*backAgain), movesText(*move));
    // What was read goes with the records read. A record read on its own holds engine trees
    // no document owns (a document's records name its own): they go here, after the records.
    std::set<TVostWSObj*> engineTrees;
    // The engine trees are reached through the moves, so they have to be collected while both
    // commands are still alive.
    for (const MIMoveCommand* command : {back, backAgain})
      for (const MIObjectMove& m : command->moves())
        for (const MIObject* object : {m.object(), m.oldPlace().parent.get(), m.newPlace().parent.get()}) {
          TVostWSObj* root = object != nullptr ? object->WSObject() : nullptr;
          // Climbs to the top of each tree. Several objects can share one, and the set keeps it
          // once, so that it is not deleted twice.
          while (root != nullptr && root->GetParent() != nullptr)
            root = root->GetParent();
          if (root != nullptr)
            engineTrees.insert(root);
        }
    read.reset();
    again.reset();
    // Compared once both records are gone and before the engine trees are deleted.
    EXPECT_EQ(mi_test::LiveCounts(), beforeReading);
    for (TVostWSObj* tree : engineTrees)
      delete tree;
  }
}
