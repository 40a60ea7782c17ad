// Low-level insert and delete, delete, delete container, cut and crop, each through the undo
// round trip: undo gives back the archive bytes from before, redo those after doing, and
// nothing is left alive or freed twice.

#include "Source/MI/_Commands/MIDeleteCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "MIEditTestSupport.h"
#include "Source/MI/_Commands/MIClipboardCommands.h"
#include "Source/MI/_Commands/MIDuplicateCommands.h"
#include "Source/MI/_Commands/MISplitCommands.h"
#include "Source/MI/_Commands/MILowLevelEditCommands.h"

using namespace mi_test;

namespace {

// A container that says when it is destroyed.
class WatchedGroup : public TVostContainer {
public:
  WatchedGroup(const char* name, TVostDoc* doc) : TVostContainer(name, doc) {}
  // Counts engine objects as they are destroyed, while MIObject::LiveCount counts the interface
  // objects that wrap them, so a test can check both sides of a release.
  ~WatchedGroup() override { ++sDestroyed; }
  // Shared by the whole test process and never reset here: a test that reads it must set it to 0
  // before building its tree.
  static inline int sDestroyed = 0;
};

class MIDeleteCommandsTest : public EditTree {
protected:
  // "first", then "outer" holding "beside" and the container "group" (holding "a" and "b"),
  // in the root: the group.
  MIObject* AddFirstAndNestedGroup() {
    // The group sits one level down, with "beside" below it in "outer", so its index there is 1
    // and not 0. An undo that put it back at the bottom of the stack, or straight into the root,
    // would show.
    AddAudio("first", fRoot.get(), 0, 500);
    MIObject* outer = AddGroup("outer", fRoot.get(), 500, 100, 9000);
    AddAudio("beside", outer, 0, 300);
    MIObject* group = AddGroup("group", outer, 1000, 200, 8000);
    AddAudio("a", group, 500, 10);
    AddAudio("b", group, 2000, 60);
    return group;
  }
};

// The child is picked before its ancestor, so the command has to drop the duplicate whatever the
// order of the selection. The subtree is group, a and b, hence three sub-commands.
TEST_F(MIDeleteCommandsTest, AnObjectSelectedWithItsAncestorIsDeletedOnceAndComesBack) {
  MIObject* group = AddGroup("group", fRoot.get(), 1000, 100, 8000);
  MIObject* a = AddAudio("a", group, 0, 10);
  MIObject* b = AddAudio("b", group, 2000, 70);
  const LiveCounts before;
  {
    auto command = VostObjCPtr<MIDeleteCommand>::Adopt(new MIDeleteCommand(Objects({a, group}).get()));
    // One low-level delete per object of the group's subtree: the child is not deleted twice.
    EXPECT_EQ(command->getNbSubCommands(), 3);
    EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), command.get()), kMICommandDone);
    // The round trip leaves the command undone, so it can be redone here. The undo that follows
    // must come before the end of the scope: releasing a command that is still done frees its
    // objects, and group, a and b are read below.
    command->_redoIt();
    EXPECT_FALSE(group->isInHierarchy());
    EXPECT_EQ(fRoot->indexOfChild(group), -1);
    command->_undoIt();
  }
  EXPECT_EQ(fRoot->indexOfChild(group), 0);
  ASSERT_EQ(group->getChildren().size(), 2u);
  EXPECT_EQ(group->getChildren()[0].get(), a);
  EXPECT_EQ(group->getChildren()[1].get(), b);
  // StartOf answers in absolute time: b was added at 2000 inside a group that starts at 1000.
  EXPECT_EQ(StartOf(b), 3000);
  EXPECT_EQ(LiveCounts(), before);
}

// Deletes of many objects and their undo, done at once or one object at a time, on
//   root ─┬─ a0, g1 ─┬─ c10, c11, n12 ─┬─ d0, d1, d2    , a2, g3 ─┬─ c30, c31   , a4, a5,
//         │          └─ c13            (n12's children)          └─           g6 ── c60, a7
struct DeleteManyCase {
  // Becomes the last part of the test's name, so it must be unique among the cases and hold only
  // characters GoogleTest accepts there, hence no spaces.
  const char* name;
  // Names of objects in the fixture's tree, in the order in which they enter the selection. An
  // unknown name makes fByName.at throw.
  std::vector<const char*> picked;
};

// GoogleTest finds this by argument-dependent lookup and prints the case by its name instead of
// dumping the bytes of the struct.
void PrintTo(const DeleteManyCase& c, std::ostream* os) { *os << c.name; }

// Builds the tree drawn above once per test and keeps each object by name, so a case can be
// written as a plain list of names. The outlines turn the interface tree and the engine tree into
// text that can be compared directly.
class MIDeleteManyTest : public EditTree, public ::testing::WithParamInterface<DeleteManyCase> {
protected:
  // Children stack in the order they are added, so the order of these calls is what makes the tree
  // match the drawing. Both the expected outlines and the starts given to the objects depend on
  // it.
  MIDeleteManyTest() {
    Clip("a0", fRoot.get());
    MIObject* g1 = Group("g1", fRoot.get());
    Clip("c10", g1);
    Clip("c11", g1);
    MIObject* n12 = Group("n12", g1);
    for (const char* name : {"d0", "d1", "d2"})
      Clip(name, n12);
    Clip("c13", g1);
    Clip("a2", fRoot.get());
    MIObject* g3 = Group("g3", fRoot.get());
    Clip("c30", g3);
    Clip("c31", g3);
    Clip("a4", fRoot.get());
    Clip("a5", fRoot.get());
    // The inner call runs first, so g6 is already in the map when c60 takes its start: 15 objects
    // come before g6, giving it 1500, and c60 gets 1600 within it.
    Clip("c60", Group("g6", fRoot.get()));
    Clip("a7", fRoot.get());
  }

  MIObject* Group(const char* name, MIObject* parent) {
    // The right side of the assignment is evaluated before fByName[name] adds its entry, so the
    // size is the number of objects made so far: a0 starts at 0, g1 at 100, c10 at 200. Each
    // object thus has its own start, and one that returns to the wrong place changes the bytes.
    // Names must be unique, since a repeated one would replace the earlier entry.
    return fByName[name] = AddGroup(name, parent, 100 * static_cast<VostTime>(fByName.size()), 10, 20000);
  }
  void Clip(const char* name, MIObject* parent) {
    fByName[name] = AddAudio(name, parent, 100 * static_cast<VostTime>(fByName.size()), 10, 100);
  }

  // The tree by names, children in stacking order, as the interface lists it and as the
  // engine does, leaving out the objects named in `without`.
  static std::string Outline(const MIObject* object, const std::vector<std::string>& without = {}) {
    // Depth first: g3 gives "g3(c30 c31)", and a container with nothing to list gives its bare
    // name, as a clip does. An object named in `without` is skipped before the recursion, so its
    // whole subtree goes with it.
    std::string text = NameOf(object);
    std::string children;
    for (const VostObjCPtr<MIObject>& child : object->getChildren())
      if (std::find(without.begin(), without.end(), NameOf(child.get())) == without.end())
        children += (children.empty() ? "" : " ") + Outline(child.get(), without);
    return children.empty() ? text : text + "(" + children + ")";
  }
  static std::string EngineOutline(const TVostWSObj* object) {
    // Has the same format as Outline, so the two strings are equal only when both trees hold the
    // same names in the same nesting and order. It takes no list of names to leave out, because it
    // is compared with text that is already filtered.
    std::string text = object->GetName();
    std::string children;
    for (long i = 0; i < object->GetChildrenCount(); ++i)
      children += (children.empty() ? "" : " ") + EngineOutline(object->GetChild(i));
    return children.empty() ? text : text + "(" + children + ")";
  }

  VostObjCPtr<MIDeleteCommand> DeleteOfPicked() {
    // The selection is released when this returns, while the command goes on being used by the
    // caller. Each call makes a fresh command over the same objects, which works as long as the
    // earlier one was undone before its release.
    auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
    for (const char* name : GetParam().picked)
      selection->addObject(fByName.at(name), 1);
    return VostObjCPtr<MIDeleteCommand>::Adopt(new MIDeleteCommand(selection.get()));
  }

  std::vector<MIDeleteLowLevelCommand*> SubCommands(const MIDeleteCommand* command) {
    // The pointers are borrowed from the command, which must outlive the vector. They come in the
    // order in which the command holds its sub-commands, and the callers rely on that order for
    // undoing backwards.
    std::vector<MIDeleteLowLevelCommand*> subs;
    for (long i = 0; i < command->getNbSubCommands(); ++i)
      subs.push_back(dynamic_cast<MIDeleteLowLevelCommand*>(command->subCommand(i)));
    return subs;
  }

  std::map<std::string, MIObject*> fByName;
};

TEST_P(MIDeleteManyTest, EveryObjectLeavesAndComesBackToItsOwnPlace) {
  const std::vector<std::string> picked(GetParam().picked.begin(), GetParam().picked.end());
  const std::string before = Outline(fRoot.get());
  // The two trees must agree before anything is deleted; otherwise the later comparisons of the
  // engine with the interface would say nothing about the command.
  ASSERT_EQ(EngineOutline(fRoot->WSObject()), before);
  const LiveCounts live;
  {
    auto command = DeleteOfPicked();
    ASSERT_EQ(command->_doIt(), kMICommandDone);
    // Read after the delete but with the picked names filtered out. The unfiltered outline on the
    // next line can equal it only if none of the picked objects is still listed.
    const std::string after = Outline(fRoot.get(), picked);
    EXPECT_EQ(Outline(fRoot.get()), after);
    EXPECT_EQ(EngineOutline(fRoot->WSObject()), after);
    for (const std::string& name : picked) {
      EXPECT_FALSE(fByName.at(name)->isInHierarchy()) << name;
      // Also holds for an object picked along with its container: in NestedContainers, d1 is
      // detached from n12 as n12 is from g1. The engine objects can still be read here because the
      // command that is done keeps them alive.
      EXPECT_EQ(fByName.at(name)->WSObject()->GetParent(), nullptr) << name;
    }
    command->_undoIt();
    EXPECT_EQ(Outline(fRoot.get()), before);
    EXPECT_EQ(EngineOutline(fRoot->WSObject()), before);
  }
  {
    // A second command over the restored tree, this time compared by archive bytes, which cover
    // more than the names and order in the outlines. It also shows that releasing the first
    // command after its undo left the objects usable.
    auto command = DeleteOfPicked();
    EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), command.get()), kMICommandDone);
  }
  // Taken once both commands are gone, so an object that either of them leaked or freed by mistake
  // changes the counts.
  EXPECT_EQ(LiveCounts(), live);
}

// The places each object keeps are those of deletes one at a time: the deletes done at once
// are undone one at a time, and deletes done one at a time are undone at once.
TEST_P(MIDeleteManyTest, DeletesAtOnceAndOneAtATimeUndoEachOther) {
  // Three states are compared through two snapshots: `before` must return after each kind of undo,
  // and `done` must come out the same whether the deletes ran together or singly.
  const std::vector<uint8_t> before = InterfaceTreeBytes(fRoot.get());
  auto command = DeleteOfPicked();
  const std::vector<MIDeleteLowLevelCommand*> subs = SubCommands(command.get());
  ASSERT_EQ(command->_doIt(), kMICommandDone);
  const std::vector<uint8_t> done = InterfaceTreeBytes(fRoot.get());
  // Backwards, because each delete remembers its place among the siblings left when its turn came.
  // If a0 and then g1 go, both leave from index 0; putting g1 back first and a0 second restores
  // a0, g1, while the other order would swap them.
  for (auto it = subs.rbegin(); it != subs.rend(); ++it)
    (*it)->_undoIt();
  EXPECT_TRUE(InterfaceTreeBytes(fRoot.get()) == before) << "undone one at a time";

  // The same sub-commands are done again, now forwards, so each finds the tree as it was at its
  // turn in the joint delete and the places they record must agree with it.
  for (MIDeleteLowLevelCommand* sub : subs)
    ASSERT_EQ(sub->_doIt(), kMICommandDone);
  EXPECT_TRUE(InterfaceTreeBytes(fRoot.get()) == done) << "done one at a time";
  // Takes the sub-commands in the order they were done, not reversed as in the loop above. It also
  // leaves all of them undone, so that releasing the command at the end of the test frees none of
  // the tree's objects.
  ASSERT_TRUE(MIDeleteLowLevelCommand::undoManyAtOnce(subs));
  EXPECT_TRUE(InterfaceTreeBytes(fRoot.get()) == before) << "undone at once";
  for (const auto& [name, object] : fByName)
    EXPECT_TRUE(object->isInHierarchy()) << name;
}

// Everything names only the root's children; what they hold leaves with them, so the root ends up
// empty. NestedContainers mixes containers with their own children (n12 with d1, g3 with c31), and
// the last case picks siblings in an order other than their stacking, which must not change where
// they return.
INSTANTIATE_TEST_SUITE_P(
    Picks, MIDeleteManyTest,
    ::testing::Values(DeleteManyCase{"Everything", {"a0", "g1", "a2", "g3", "a4", "a5", "g6", "a7"}},
                      DeleteManyCase{"EveryOther", {"a0", "a2", "a4", "g6"}},
                      DeleteManyCase{"NestedContainers", {"n12", "d1", "g3", "c31", "c10"}},
                      DeleteManyCase{"FirstAndLastChildren", {"a0", "a7", "c10", "c13", "d2"}},
                      DeleteManyCase{"ObjectsOfSeveralParents", {"c11", "d0", "c30", "c60", "a5"}},
                      DeleteManyCase{"PickedAgainstTheStackingOrder", {"a7", "c13", "a0", "d2", "g3", "c10", "d0"}}),
    [](const ::testing::TestParamInfo<DeleteManyCase>& info) { return std::string(info.param.name); });

TEST_F(MIDeleteCommandsTest, ATimeSliceAcrossNestedContainersShortensAndPullsEarlier) {
  MIObject* outer = AddGroup("outer", fRoot.get(), 0, 100, 10000);
  MIObject* inner = AddGroup("inner", outer, 1000, 10, 6000);
  MIObject* cut = AddAudio("cut", inner, 500, 10, 3000);   // 1500 .. 4500
  MIObject* after = AddAudio("after", inner, 4000, 70, 1000);  // 5000 .. 6000
  MIObject* outside = AddAudio("outside", fRoot.get(), 20000, 0, 1000);
  // The bounds are two times, not a start and a length, and here the later one comes first: the
  // slice covers 2000 to 3000. Only outer is selected, yet the cut reaches through inner to the
  // clips.
  auto selection = Slice(3000, 2000, {outer});
  ASSERT_TRUE(MIDeleteCommand::supportsSelection(selection.get()));
  auto command = VostObjCPtr<MIDeleteCommand>::Adopt(new MIDeleteCommand(selection.get()));
  EXPECT_EQ(command->commandName(), "Delete");
  ASSERT_EQ(command->_doIt(), kMICommandDone);
  // The slice lies within the clip's 1500 .. 4500, so the clip loses 1000 of its 3000 and keeps
  // its start. What follows inside the containers moves 1000 earlier (5000 to 4000), and each
  // container shortens by the same 1000. The clip outside the selected container does not move.
  EXPECT_EQ(DurationOf(cut), 2000);
  EXPECT_EQ(StartOf(cut), 1500);
  EXPECT_EQ(StartOf(after), 4000);
  EXPECT_EQ(DurationOf(inner), 5000);
  EXPECT_EQ(DurationOf(outer), 9000);
  EXPECT_EQ(StartOf(outside), 20000);
  command->_undoIt();
  EXPECT_EQ(DurationOf(cut), 3000);
  EXPECT_EQ(StartOf(after), 5000);

  // The first command is already undone, so the tree is back as it was and the same selection can
  // feed a new command for the comparison by bytes.
  auto again = VostObjCPtr<MIDeleteCommand>::Adopt(new MIDeleteCommand(selection.get()));
  ExpectUndoRoundTrip(fRoot.get(), again.get());
}

TEST_F(MIDeleteCommandsTest, UndoOfAnInsertIntoAContainerPutsItsChildrenBack) {
  MIObject* group = AddGroup("group", fRoot.get(), 0, 100, 10000);
  MIObject* early = AddAudio("early", group, 1000, 10);
  MIObject* late = AddAudio("late", group, 5000, 70);
  // Belongs to no parent, so neither the tree nor the fixture will destroy its engine object; the
  // test does that itself at the end.
  auto inserted = VostObjCPtr<MIObject>::Adopt(new MIObject(new TVostContainer("gap", &fDoc)));
  inserted->WSObject()->_SetLength(2000);
  {
    auto command = VostObjCPtr<MIInsertLowLevelCommand>::Adopt(
        new MIInsertLowLevelCommand(nullptr, inserted.get(), 3000, group));
    ASSERT_EQ(command->_doIt(), kMICommandDone);
    // The 2000 long gap goes in at 3000 and so ends at 5000. The group grows from 10000 to 12000,
    // late moves from 5000 to 7000, and early, which starts before the insertion point, stays.
    EXPECT_EQ(command->endOfInsertedObject(), 5000);
    EXPECT_EQ(DurationOf(group), 12000);
    EXPECT_EQ(StartOf(early), 1000);
    EXPECT_EQ(StartOf(late), 7000);
    command->_undoIt();
    EXPECT_EQ(StartOf(late), 5000);
    EXPECT_EQ(DurationOf(group), 10000);
  }
  // The same object can be inserted again because the undo above took it out of the group.
  auto command = VostObjCPtr<MIInsertLowLevelCommand>::Adopt(
      new MIInsertLowLevelCommand(nullptr, inserted.get(), 3000, group));
  ExpectUndoRoundTrip(fRoot.get(), command.get());
  // The order matters: the command was made with the inserted object, so it is released before
  // that object is destroyed. The round trip ended undone, which is why the object is detached at
  // this point.
  command.reset();
  MIDestroyDetachedObject(inserted.get());
}

TEST_F(MIDeleteCommandsTest, AnInsertIntoAnAudioClipAndItsUndo) {
  MIObject* clip = AddAudio("clip", fRoot.get(), 1000, 0, 3000);
  MIObject* source = AddAudio("source", fRoot.get(), 8000, 100, 500);
  // Here the parent is a clip and not a container: 500 inserted at 2000 into 1000 .. 4000
  // lengthens the clip itself to 3500, and the inserted part ends at 2500.
  auto command = VostObjCPtr<MIInsertLowLevelCommand>::Adopt(new MIInsertLowLevelCommand(nullptr, source, 2000, clip));
  ExpectUndoRoundTrip(fRoot.get(), command.get());
  EXPECT_EQ(DurationOf(clip), 3000);
  command->_redoIt();
  EXPECT_EQ(DurationOf(clip), 3500);
  EXPECT_EQ(command->endOfInsertedObject(), 2500);
}

TEST_F(MIDeleteCommandsTest, AnInsertThatOverflowsTheParentEnlargesItAndUndoShrinksItBack) {
  MIObject* group = AddGroup("group", fRoot.get(), 0, 100, 3000);
  group->setHeight(200);
  MIObject* clip = AddAudio("clip", group, 1000, 10, 1500);  // ends at 2500 of 3000
  MIObject* source = AddAudio("source", fRoot.get(), 9000, 400, 1000);
  // Inserting 1000 makes the clip 2500 long, so it ends at 3500, which is 500 past the end of its
  // group.
  auto command = VostObjCPtr<MIInsertLowLevelCommand>::Adopt(new MIInsertLowLevelCommand(nullptr, source, 1200, clip));
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), command.get()), kMICommandDone);
  EXPECT_EQ(DurationOf(group), 3000);
  command->_redoIt();
  EXPECT_EQ(DurationOf(clip), 2500);
  // Only a lower bound: the group must reach the clip's new end but may grow further. The undo is
  // held to the exact old length of 3000.
  EXPECT_GE(DurationOf(group), 3500);
  EXPECT_EQ(StartOf(group), 0);
  command->_undoIt();
  EXPECT_EQ(DurationOf(group), 3000);
}

TEST_F(MIDeleteCommandsTest, DeleteContainerKeepsTheChildrensTimesAndDropsItsTransition) {
  MIObject* first = AddAudio("first", fRoot.get(), 0, 500);
  MIObject* group = AddGroup("group", fRoot.get(), 1000, 200, 8000);
  MIObject* a = AddAudio("a", group, 500, 10);
  // The stand-in transition has no archive record: this case is checked without bytes.
  MIObject* transition = Add<TransitionLeaf>("transition", group, 1000, 40, 200);
  MIObject* b = AddAudio("b", group, 2000, 60);
  auto selection = Objects({group});
  ASSERT_TRUE(MIDeleteContainerCommand::supportsSelection(selection.get()));
  EXPECT_FALSE(MIDeleteContainerCommand::supportsSelection(Objects({group, a}).get()));
  // A selection that is not supported gives a null command instead of one that fails later, so
  // callers test the pointer before running it.
  EXPECT_EQ(MIDeleteContainerCommand::withSelection(Objects({a}).get()).get(), nullptr);
  const LiveCounts before;
  auto command = MIDeleteContainerCommand::withSelection(selection.get());
  ASSERT_TRUE(command);
  ASSERT_EQ(command->_doIt(), kMICommandDone);
  EXPECT_FALSE(group->isInHierarchy());
  EXPECT_EQ(a->parentObject(), fRoot.get());
  EXPECT_EQ(b->parentObject(), fRoot.get());
  EXPECT_EQ(a->WSObject()->GetParent(), &fRootWS);
  // Starts and vertical positions are absolute and must not change when the parent does: a is at
  // 1000 + 500 and 200 + 10, b at 1000 + 2000 and 200 + 60.
  EXPECT_EQ(StartOf(a), 1500);
  EXPECT_EQ(StartOf(b), 3000);
  EXPECT_EQ(a->getAbsoluteVerticalPos(), 210);
  EXPECT_EQ(b->getAbsoluteVerticalPos(), 260);
  // The transition keeps its parent in both trees and leaves the hierarchy along with the group.
  EXPECT_EQ(transition->parentObject(), group);
  EXPECT_EQ(transition->WSObject()->GetParent(), group->WSObject());
  command->_undoIt();
  ASSERT_EQ(group->getChildren().size(), 3u);
  EXPECT_EQ(group->getChildren()[0].get(), a);
  EXPECT_EQ(group->getChildren()[1].get(), transition);
  EXPECT_EQ(group->getChildren()[2].get(), b);
  EXPECT_EQ(group->WSObject()->GetChild(0), a->WSObject());
  EXPECT_EQ(group->WSObject()->GetChild(2), b->WSObject());
  EXPECT_EQ(StartOf(b), 3000);
  EXPECT_EQ(fRoot->indexOfChild(first), 0);
  EXPECT_EQ(fRoot->indexOfChild(group), 1);
  // The command holds the references it took, so the counts can match only after it is released.
  command.reset();
  EXPECT_EQ(LiveCounts(), before);
}

TEST_F(MIDeleteCommandsTest, DeleteContainerRoundTrip) {
  MIObject* group = AddFirstAndNestedGroup();
  AddAudio("last", fRoot.get(), 0, 900);
  ExpectUndoRoundTrip(fRoot.get(), VostObjCPtr<MIDeleteContainerCommand>::Adopt(new MIDeleteContainerCommand(group)).get());
}

// An object of a stacking order the command took may be gone by its undo (the update of
// transitions replaces the transitions it finds): the undo puts the others back in their
// order and passes over it without reading it.
TEST_F(MIDeleteCommandsTest, AnObjectGoneBeforeTheUndoOfDeleteContainerIsPassedOver) {
  // The group's parent is "outer", while the object that disappears is a child of the root: the
  // undo must cope with a gap in a stack other than the one the group goes back to.
  MIObject* group = AddFirstAndNestedGroup();
  MIObject* outer = group->parentObject();
  MIObject* gone = AddAudio("gone", fRoot.get(), 0, 700);
  AddAudio("last", fRoot.get(), 0, 900);
  const long objects = MIObject::LiveCount();
  auto command = VostObjCPtr<MIDeleteContainerCommand>::Adopt(new MIDeleteContainerCommand(group));
  ASSERT_EQ(command->_doIt(), kMICommandDone);
  // The temporary command is released at the end of this statement while still done, which frees
  // the object. The next line confirms that exactly one object went, so those held by the
  // container delete are still alive.
  ASSERT_EQ(MIDeleteCommand::withObject(gone)->_doIt(), kMICommandDone);
  ASSERT_EQ(MIObject::LiveCount(), objects - 1);
  command->_undoIt();
  std::vector<std::string> names;
  for (const VostObjCPtr<MIObject>& child : fRoot->getChildren())
    names.push_back(NameOf(child.get()));
  EXPECT_EQ(names, (std::vector<std::string>{"first", "outer", "last"}));
  ASSERT_EQ(group->parentObject(), outer);
  // "beside" is at 0, so the group must return above it.
  EXPECT_EQ(outer->indexOfChild(group), 1);
  ASSERT_EQ(group->getChildren().size(), 2u);
  EXPECT_EQ(NameOf(group->getChildren()[0].get()), "a");
  EXPECT_EQ(NameOf(group->getChildren()[1].get()), "b");
}

TEST_F(MIDeleteCommandsTest, ThreeContainersAtOnceUndoTheLastFirst) {
  MIObject* g1 = AddGroup("g1", fRoot.get(), 0, 0, 2000);
  MIObject* g2 = AddGroup("g2", fRoot.get(), 3000, 200, 2000);
  MIObject* g3 = AddGroup("g3", g2, 100, 10, 500);
  AddAudio("in1", g1, 100, 10);
  MIObject* in3 = AddAudio("in3", g3, 50, 5);
  // g3 lies inside g2 and both are removed, so in3 climbs two levels. Undoing the last first
  // brings g2 back before g3 needs it as a parent.
  auto command = MIDeleteContainerCommand::withSelection(Objects({g1, g2, g3}).get());
  ASSERT_TRUE(command);
  ExpectUndoRoundTrip(fRoot.get(), command.get());
  command->_redoIt();
  EXPECT_EQ(in3->parentObject(), fRoot.get());
  // The offsets of all the containers passed add up: 3000 + 100 + 50 in time and 200 + 10 + 5
  // vertically.
  EXPECT_EQ(StartOf(in3), 3150);
  EXPECT_EQ(in3->getAbsoluteVerticalPos(), 215);
  command->_undoIt();
  EXPECT_EQ(in3->parentObject(), g3);
}

TEST_F(MIDeleteCommandsTest, AFailedNestedContainerDeleteUndoesTheDoneOnes) {
  MIObject* g1 = AddGroup("g1", fRoot.get(), 0, 0, 2000);
  MIObject* g2 = AddGroup("g2", fRoot.get(), 3000, 200, 2000);
  MIObject* g3 = AddGroup("g3", fRoot.get(), 6000, 400, 2000);
  AddAudio("in1", g1, 100, 10);
  AddAudio("in2", g2, 100, 10);
  AddAudio("in3", g3, 100, 10);
  auto command = MIDeleteContainerCommand::withSelection(Objects({g1, g2, g3}).get());
  ASSERT_TRUE(command);
  // The third container is gone before the command runs: its nested delete fails.
  g3->setOuttaHierarchy();
  // Taken after g3 is marked as out, so it shows the tree as the command finds it. By the time the
  // third delete fails, g1 and g2 are already taken apart, and the command must restore both
  // before it reports the failure.
  const std::vector<uint8_t> before = InterfaceTreeBytes(fRoot.get());
  EXPECT_EQ(command->_doIt(), kMICommandFailed);
  EXPECT_TRUE(InterfaceTreeBytes(fRoot.get()) == before);
  EXPECT_TRUE(g1->isInHierarchy());
  EXPECT_TRUE(g2->isInHierarchy());
  EXPECT_EQ(g2->getChildren().size(), 1u);
  // Takes back the mark set above, so that g3 is not left flagged as out of the hierarchy when the
  // fixture is torn down.
  g3->putBackInHierarchy();
}

TEST_F(MIDeleteCommandsTest, ReleasingADoneDeleteFreesTheObjectsReleasingAnUndoneOneDoesNot) {
  WatchedGroup::sDestroyed = 0;
  MIObject* group = Add<WatchedGroup>("group", fRoot.get(), 0, 0, 5000);
  Add<WatchedGroup>("inner", group, 0, 0, 1000);
  const long objects = MIObject::LiveCount();
  {
    auto command = MIDeleteCommand::withObject(group);
    ASSERT_EQ(command->_doIt(), kMICommandDone);
    // An undone command no longer owns what it deleted: its release must leave the engine objects,
    // the interface objects and the group's place as they were.
    command->_undoIt();
  }
  EXPECT_EQ(WatchedGroup::sDestroyed, 0);
  EXPECT_EQ(MIObject::LiveCount(), objects);
  EXPECT_EQ(fRoot->indexOfChild(group), 0);
  {
    auto command = MIDeleteCommand::withObject(group);
    ASSERT_EQ(command->_doIt(), kMICommandDone);
  }
  // Still done when released, so the command is the last owner and frees the group and its child,
  // two objects on each side. From here on `group` dangles and must not be read.
  EXPECT_EQ(WatchedGroup::sDestroyed, 2);
  EXPECT_TRUE(fPort.fOuttaHierarchy.empty());
  EXPECT_EQ(MIObject::LiveCount(), objects - 2);
  EXPECT_EQ(fRootWS.GetChildrenCount(), 0);
}

TEST_F(MIDeleteCommandsTest, WithTheObjectGridShownTheTimelinesAreRedrawn) {
  MIObject* clip = AddAudio("clip", fRoot.get(), 0, 0);
  struct Case {
    int32_t mask;
    bool redraws;
  } const cases[] = {{0, false}, {1 | 2, false}, {4, true}, {8, true}, {4 | 8 | 1, true}};
  // Either of the bits 4 and 8 brings a redraw, while 1 and 2 do not. With 4 and 8 both set there
  // is still one redraw per step, not two. Each case ends with an undo, so the same clip serves
  // the next one.
  for (const Case& c : cases) {
    fApp.fGridShowMask = c.mask;
    fApp.fRedraws = 0;
    auto command = MIDeleteCommand::withObject(clip);
    ASSERT_EQ(command->_doIt(), kMICommandDone);
    command->_undoIt();
    command->_redoIt();
    command->_undoIt();
    // One redraw after each of the four steps, or none.
    EXPECT_EQ(fApp.fRedraws, c.redraws ? 4 : 0) << "mask " << c.mask;
  }
}

TEST_F(MIDeleteCommandsTest, DeletingTheSoloObjectClearsTheSoloAndUndoRestoresIt) {
  MIObject* clip = AddAudio("clip", fRoot.get(), 0, 0);
  fDoc.SetAudioSoloObject(clip->WSObject());
  auto command = MIDeleteCommand::withObject(clip);
  ASSERT_EQ(command->_doIt(), kMICommandDone);
  EXPECT_FALSE(clip->WSObject()->IsTheAudioSolo());
  command->_undoIt();
  EXPECT_TRUE(clip->WSObject()->IsTheAudioSolo());
  // Clears the solo so that the document does not go on pointing at the clip while the fixture is
  // torn down.
  fDoc.SetAudioSoloObject(nullptr);
}

TEST_F(MIDeleteCommandsTest, TheTopLevelContainerSelectedLosesWhatItHoldsAndStays) {
  MIObject* group = AddGroup("group", fRoot.get(), 0, 0, 5000);
  AddAudio("inner", group, 0, 0);
  AddAudio("clip", fRoot.get(), 100, 200);
  auto command = VostObjCPtr<MIDeleteCommand>::Adopt(new MIDeleteCommand(Objects({fRoot.get()}).get()));
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), command.get()), kMICommandDone);
  // Selecting the root stands for selecting its contents: the root cannot be removed, so it ends
  // up empty but still in the hierarchy. The undo brings back its two direct children, with
  // "inner" inside its group.
  command->_redoIt();
  EXPECT_TRUE(fRoot->isInHierarchy());
  EXPECT_TRUE(fRoot->getChildren().empty());
  command->_undoIt();
  EXPECT_EQ(fRoot->getChildren().size(), 2u);
  // A low-level delete of the root itself changes nothing.
  auto low = VostObjCPtr<MIDeleteLowLevelCommand>::Adopt(
      new MIDeleteLowLevelCommand(fRoot.get(), kVostUndefinedTime, kVostUndefinedTime));
  EXPECT_EQ(low->_doIt(), kMICommandFailed);
  EXPECT_TRUE(fRoot->isInHierarchy());
}

TEST_F(MIDeleteCommandsTest, SelectionsTheRemovalCommandsRefuse) {
  MIObject* clip = AddAudio("clip", fRoot.get(), 0, 0);
  MIObject* transition = Add<TransitionLeaf>("transition", fRoot.get(), 0, 0, 100);
  auto onlyTransitions = Objects({transition});
  EXPECT_FALSE(MIDeleteCommand::supportsSelection(onlyTransitions.get()));
  EXPECT_FALSE(MICutCommand::supportsSelection(onlyTransitions.get()));
  // Transitions cannot be removed or copied on their own, and adding a time slice does not make
  // such a selection acceptable.
  EXPECT_FALSE(MICropCommand::supportsSelection(Slice(0, 10, {transition}).get()));
  EXPECT_FALSE(MICopyCommand::supportsSelection(onlyTransitions.get()));
  EXPECT_FALSE(MIDuplicateManyCommand::supportsSelection(onlyTransitions.get()));
  EXPECT_FALSE(MISplitCommand::supportsSelection(onlyTransitions.get()));
  // A slice without objects: delete takes it (and removes nothing), cut does not.
  EXPECT_TRUE(MIDeleteCommand::supportsSelection(Slice(0, 10, {}).get()));
  EXPECT_FALSE(MICutCommand::supportsSelection(Slice(0, 10, {}).get()));
  // Crop needs both objects and a slice with some length: a selection without a slice is refused,
  // and so is one whose two bounds are equal.
  EXPECT_FALSE(MICropCommand::supportsSelection(Objects({clip}).get()));
  EXPECT_FALSE(MICropCommand::supportsSelection(Slice(10, 10, {clip}).get()));
  EXPECT_TRUE(MICropCommand::supportsSelection(Slice(10, 20, {clip}).get()));
}

TEST_F(MIDeleteCommandsTest, CropKeepsTheSliceOfAClipStartingWhereTheSliceStarts) {
  MIObject* clip = AddAudio("clip", fRoot.get(), 1000, 40, 4000);  // 1000 .. 5000
  auto command = VostObjCPtr<MICropCommand>::Adopt(new MICropCommand(Slice(2000, 3500, {clip}).get()));
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), command.get()), kMICommandDone);
  command->_redoIt();
  // What is kept is the overlap of 1000 .. 5000 with 2000 .. 3500, and it stays at its own time
  // instead of moving back to the clip's old start.
  EXPECT_EQ(StartOf(clip), 2000);
  EXPECT_EQ(DurationOf(clip), 1500);
  EXPECT_EQ(clip->getVerticalPos(), 40);
}

// The kept part is placed by a move, as any object put somewhere: on top of its stack, its
// containers on top of theirs, on input 0. Undo puts every stack back as it was.
TEST_F(MIDeleteCommandsTest, CropLiftsTheKeptPartAndItsContainersToTheTopOfTheirStacks) {
  MIObject* group = AddGroup("group", fRoot.get(), 0, 100, 10000);
  MIObject* clip = AddAudio("clip", group, 1000, 10, 4000);  // 1000 .. 5000
  MIObject* above = AddAudio("above", group, 0, 10, 8000);
  MIObject* other = AddGroup("other", fRoot.get(), 0, 100, 10000);
  // This is a copy, so the changed input reaches the object only through SetPos. Input 1 is set so
  // that the crop's move to input 0 can be seen, and its undo as well.
  TVostWSObjPos pos = clip->WSObject()->GetPos();
  pos.fInput = 1;
  clip->WSObject()->SetPos(pos);
  auto command = VostObjCPtr<MICropCommand>::Adopt(new MICropCommand(Slice(2000, 3500, {clip}).get()));
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), command.get()), kMICommandDone);
  // After the undo, clip is below above and group below other, as they were added. The redo below
  // swaps both pairs, so clip and group each go from index 0 to 1.
  EXPECT_EQ(group->indexOfChild(clip), 0);
  EXPECT_EQ(fRoot->indexOfChild(group), 0);
  EXPECT_EQ(clip->WSObject()->GetPos().fInput, 1);
  command->_redoIt();
  EXPECT_EQ(group->indexOfChild(clip), 1);
  EXPECT_EQ(group->indexOfChild(above), 0);
  EXPECT_EQ(fRoot->indexOfChild(group), 1);
  EXPECT_EQ(fRoot->indexOfChild(other), 0);
  EXPECT_EQ(clip->WSObject()->GetPos().fInput, 0);
  EXPECT_EQ(StartOf(clip), 2000);
  EXPECT_EQ(DurationOf(clip), 1500);
}

TEST_F(MIDeleteCommandsTest, CutCopiesIntoTheClipboardAndUndoLeavesTheClipboard) {
  MIObject* clip = AddAudio("clip", fRoot.get(), 1000, 40, 4000);
  auto command = VostObjCPtr<MICutCommand>::Adopt(new MICutCommand(Objects({clip}).get()));
  ExpectUndoRoundTrip(fRoot.get(), command.get());
  // The round trip does the cut and redoes it, yet the clipboard holds a single object. That
  // object is a copy: the original is back in the tree at the same time, and undoing the cut does
  // not empty the clipboard.
  ASSERT_EQ(fClipboard->getChildren().size(), 1u);
  EXPECT_EQ(NameOf(fClipboard->getChildren()[0].get()), "clip");
  EXPECT_EQ(fClipboard->getChildren()[0]->getVerticalPos(), 40);
  EXPECT_TRUE(clip->isInHierarchy());
}

}  // namespace
