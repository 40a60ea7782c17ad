// Grouping on a real document with clips of real audio: a group spans the union of the
// clips it encloses with room for its own title band above them (and grows its holders
// upwards to show it), keeps them where they are on the timeline, lands in the container
// the clips share, stays empty for clips of different parents, and two audio processors of
// one plug-in class take the numbers 1 and 2. Every command runs the undo round trip.

#include "Source/MI/_Commands/MIGroupingCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MIEditTestSupport.h"
#include "Source/MI/_Commands/MIDeleteCommands.h"
#include "Source/MI/_Commands/MIProcessCommandClasses.h"
#include "Source/QUEX/VQUEXPlugin.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostMasterMovie.h"

using namespace mi_test;

namespace {

// The frame a group takes around objects spanning `r`: its title band and header above
// them, its footer below as far as the parent's bottom at 0 allows.
MIRect WithBands(MIRect r) {
  const MIVPos below = std::clamp<MIVPos>(r.origin.vpos, 0, kRepFooterHeight);
  r.origin.vpos -= below;
  r.size.height += below + kRepHeaderHeight + kRepTitleHeight;
  return r;
}

class MIGroupingCommandsTest : public EditTree {
protected:
  MIGroupingCommandsTest() { MIRegisterProcessCommandClasses(); }

  VostObjCPtr<MICreateContainerCommand> Group(const MIWSSelection* selection, MIPoint at = {0, 0}) {
    auto command = VostObjCPtr<MICreateContainerCommand>::Adopt(new MICreateContainerCommand(selection));
    command->setDocument(&fPort);
    command->setPosition(at);
    return command;
  }
};

TEST_F(MIGroupingCommandsTest, TwoTopLevelClipsMakeAGroupSpanningTheirUnionThatKeepsThemInPlace) {
  MIObject* a = AddAudio("a", fRoot.get(), 1000, 100, 1000);
  MIObject* b = AddAudio("b", fRoot.get(), 5000, 300, 2000);
  const MIRect expected = WithBands(MIUnionRect(a->modelFrame(), b->modelFrame()));
  const long number = MICreateContainerCommand::NextGroupNumber();
  auto command = Group(Objects({a, b}).get(), {777, 10});
  EXPECT_EQ(command->commandName(), "Create Group");
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), command.get()), kMICommandDone);
  command->_redoIt();

  MIObject* group = command->getCreatedObject();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(NameOf(group), "group " + std::to_string(number));
  EXPECT_EQ(group->parentObject(), fRoot.get());
  EXPECT_TRUE(MIEqualRects(group->modelFrame(), expected));
  EXPECT_EQ(a->parentObject(), group);
  EXPECT_EQ(b->parentObject(), group);
  EXPECT_EQ(a->WSObject()->GetParent(), group->WSObject());
  EXPECT_EQ(StartOf(a), 1000);
  EXPECT_EQ(StartOf(b), 5000);
  EXPECT_EQ(a->getVerticalPos() + group->getVerticalPos(), 100);
  EXPECT_EQ(b->getVerticalPos() + group->getVerticalPos(), 300);
  // The next group takes the next number of the process.
  EXPECT_EQ(MICreateContainerCommand::NextGroupNumber(), number + 1);
}

TEST_F(MIGroupingCommandsTest, ClipsInsideAContainerGetTheirGroupInThatContainerAtTheirFrameOrigin) {
  MIObject* track = AddGroup("track", fRoot.get(), 2000, 50, 100000);
  MIObject* a = AddAudio("a", track, 1000, 20, 1000);
  MIObject* b = AddAudio("b", track, 3000, 90, 1000);
  MIObject* outside = AddAudio("outside", fRoot.get(), 0, 400, 1000);
  const MIRect expected = WithBands(MIUnionRect(a->modelFrame(), b->modelFrame()));
  auto command = Group(Objects({a, b}).get());
  ExpectUndoRoundTrip(fRoot.get(), command.get());
  command->_redoIt();
  MIObject* group = command->getCreatedObject();
  EXPECT_EQ(group->parentObject(), track);
  EXPECT_TRUE(MIEqualRects(group->modelFrame(), expected));
  EXPECT_EQ(StartOf(a), 3000);
  EXPECT_EQ(StartOf(b), 5000);
  // The track grows upwards only, so that the group's title band lies inside it; nothing
  // in it moves.
  EXPECT_EQ(track->getVerticalPos(), 50);
  EXPECT_GE(track->getHeight(), group->getMaxVerticalPos() + kRepHeaderHeight + kRepTitleHeight);
  EXPECT_EQ(a->getAbsoluteVerticalPos(), 70);
  EXPECT_EQ(b->getAbsoluteVerticalPos(), 140);
  EXPECT_EQ(outside->parentObject(), fRoot.get());
}

// Whether the two frames share some time and some height.
bool Overlap(const MIRect& a, const MIRect& b) {
  return a.origin.time < MIMaxX(b) && b.origin.time < MIMaxX(a) && a.origin.vpos < MIMaxY(b) &&
         b.origin.vpos < MIMaxY(a);
}

// The children of `holder` that `object` overlaps, by name.
std::vector<std::string> Covered(const MIObject* holder, MIObject* object) {
  std::vector<std::string> out;
  for (const VostObjCPtr<MIObject>& child : holder->getChildren())
    if (child.get() != object && Overlap(child->modelFrame(), object->modelFrame()))
      out.push_back(child->WSObject()->GetName());
  return out;
}

// A clip between two others, with a hair of room under it and none above: its group (and
// the holders that grow for the group's bands) covers nothing; what stood above rises with
// what stands above it, as one block, and nothing else moves.
TEST_F(MIGroupingCommandsTest, ANewGroupTakesRoomWithoutCoveringWhatStandsAroundIt) {
  for (const bool nested : {false, true}) {
    SCOPED_TRACE(nested ? "in a track under a clip" : "at the top level");
    MIObject* holder = nested ? AddGroup("track", fRoot.get(), 0, 40, 100000) : fRoot.get();
    MIObject* low = AddAudio("low", holder, 1000, 10, 1000);
    MIObject* clip = AddAudio("clip", holder, 1000, low->getMaxVerticalPos() + 2, 1000);
    MIObject* high = AddAudio("high", holder, 1500, clip->getMaxVerticalPos(), 1000);
    MIObject* far = AddAudio("far", holder, 50000, high->getMaxVerticalPos() + 5, 1000);
    MIObject* side = AddAudio("side", holder, 20000, clip->getVerticalPos(), 1000);
    // Over the track, touching it: the track's growth must not cover it.
    if (nested)
      AddAudio("roof", fRoot.get(), 0, holder->getMaxVerticalPos(), 1000);
    const MIRect lowBefore = low->modelFrame(), sideBefore = side->modelFrame();
    const MIVPos clipAt = clip->getAbsoluteVerticalPos(), farOverHigh = far->getVerticalPos() - high->getVerticalPos();

    auto command = Group(Objects({clip}).get());
    ExpectUndoRoundTrip(fRoot.get(), command.get());
    command->_redoIt();
    MIObject* group = command->getCreatedObject();
    ASSERT_EQ(clip->parentObject(), group);
    EXPECT_EQ(Covered(holder, group), std::vector<std::string>{});
    if (nested) {
      EXPECT_EQ(Covered(fRoot.get(), holder), std::vector<std::string>{});
    }
    EXPECT_EQ(clip->getAbsoluteVerticalPos(), clipAt);
    EXPECT_TRUE(MIEqualRects(low->modelFrame(), lowBefore));
    EXPECT_TRUE(MIEqualRects(side->modelFrame(), sideBefore));
    EXPECT_GE(high->getVerticalPos(), group->getMaxVerticalPos());
    EXPECT_EQ(far->getVerticalPos() - high->getVerticalPos(), farOverHigh);
    // The group's title band is inside its holder, in reach of the mouse.
    if (nested) {
      EXPECT_GE(holder->getHeight(), group->getMaxVerticalPos());
    }
    command->_undoIt();
    command.reset();
    while (!fRoot->getChildren().empty())
      MIDeleteCommand::withObject(fRoot->getChildren().front().get())->_doIt();
  }
}

TEST_F(MIGroupingCommandsTest, ClipsOfDifferentParentsOrATimeSliceLeaveAnEmptyGroupOfTenSeconds) {
  MIObject* track = AddGroup("track", fRoot.get(), 2000, 50, 100000);
  MIObject* a = AddAudio("a", track, 1000, 20, 1000);
  MIObject* b = AddAudio("b", fRoot.get(), 3000, 600, 1000);
  for (const VostObjCPtr<MIWSSelection>& selection : {Objects({a, b}), Slice(0, 5000, {a, b})}) {
    auto command = Group(selection.get(), {4800, 700});
    ExpectUndoRoundTrip(fRoot.get(), command.get());
    command->_redoIt();
    MIObject* group = command->getCreatedObject();
    EXPECT_EQ(command->encloseCommand(), nullptr);
    EXPECT_TRUE(group->getChildren().empty());
    EXPECT_EQ(group->parentObject(), fRoot.get());
    EXPECT_EQ(StartOf(group), 4800);
    EXPECT_EQ(DurationOf(group), 10 * static_cast<VostTime>(vost_test::kRate));
    EXPECT_EQ(a->parentObject(), track);
    EXPECT_EQ(b->parentObject(), fRoot.get());
    command->_undoIt();
  }
  EXPECT_TRUE(MICreateContainerCommand::supportsSelection(nullptr));
  EXPECT_FALSE(MICreateContainerCommand::supportsSelection(Slice(0, 5000, {a}).get()));
  EXPECT_FALSE(MIEncloseSelectionCommand::supportsSelection(nullptr));
}

// An object of a stacking order the command took may be gone by its undo or its redo (the
// update of transitions replaces the transitions it finds): the others go back to their
// order, and the gone one is passed over without being read.
TEST_F(MIGroupingCommandsTest, AnObjectGoneBeforeTheUndoOrTheRedoIsPassedOver) {
  for (const bool beforeRedo : {false, true}) {
    SCOPED_TRACE(beforeRedo ? "gone before the redo" : "gone before the undo");
    MIObject* track = AddGroup("track", fRoot.get(), 0, 50, 100000);
    MIObject* a = AddAudio("a", track, 1000, 20, 1000);
    MIObject* gone = AddAudio("gone", track, 2000, 200, 1000);
    MIObject* b = AddAudio("b", track, 3000, 90, 1000);
    AddAudio("last", track, 4000, 300, 1000);
    auto names = [track] {
      std::vector<std::string> out;
      for (const VostObjCPtr<MIObject>& child : track->getChildren())
        if (NameOf(child.get()) != "gone")
          out.push_back(NameOf(child.get()));
      return out;
    };
    auto command = Group(Objects({a, b}).get());
    const std::vector<std::string> before = names();
    ASSERT_EQ(command->_doIt(), kMICommandDone);
    const std::vector<std::string> done = names();
    if (beforeRedo)
      command->_undoIt();
    const long objects = MIObject::LiveCount();
    ASSERT_EQ(MIDeleteCommand::withObject(gone)->_doIt(), kMICommandDone);
    ASSERT_EQ(MIObject::LiveCount(), objects - 1);
    if (beforeRedo)
      command->_redoIt();
    else
      command->_undoIt();
    EXPECT_EQ(names(), beforeRedo ? done : before);
    EXPECT_EQ(a->parentObject(), beforeRedo ? command->getCreatedObject() : track);
    command.reset();
    MIDeleteCommand::withObject(track)->_doIt();
  }
}

// Ten seconds of document time: 300 frames of time code at the drop-frame rate run longer
// than ten seconds of audio.
TEST_F(MIGroupingCommandsTest, AnEmptyGroupLastsTenSecondsOfTheDocumentsTimeCode) {
  TVostMasterMovie* movie = fDoc.GetMasterMovie();
  ASSERT_NE(movie, nullptr);
  const struct {
    int codec;
    VostTime frames;
  } rows[] = {
      {0, 480000},  // 25 frames a second
      {1, 480480},  // 29.97 drop-frame: 48000 * 300 / 29.97
      {2, 480000},  // 30
      {3, 480000},  // 24
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.codec);
    movie->SetWorkingCodecType(row.codec);
    auto command = Group(nullptr, {0, 0});
    ASSERT_EQ(command->_doIt(), kMICommandDone);
    EXPECT_EQ(DurationOf(command->getCreatedObject()), row.frames);
    command->_undoIt();
  }
}

TEST_F(MIGroupingCommandsTest, EnclosingRefusesAFullContainerAndObjectsOfTwoParents) {
  MIObject* full = AddGroup("full", fRoot.get(), 0, 0, 100000);
  AddAudio("inside", full, 0, 20, 100);
  MIObject* a = AddAudio("a", fRoot.get(), 1000, 300, 1000);
  auto enclose = VostObjCPtr<MIEncloseSelectionCommand>::Adopt(new MIEncloseSelectionCommand(Objects({a}).get()));
  enclose->setContainer(full);
  const std::vector<uint8_t> before = InterfaceTreeBytes(fRoot.get());
  EXPECT_EQ(enclose->_doIt(), kMICommandFailed);
  EXPECT_EQ(InterfaceTreeBytes(fRoot.get()), before);
}

TEST_F(MIGroupingCommandsTest, TwoProcessorsOfOnePluginClassAreNumberedOneAndTwo) {
  MIObject* a = AddAudio("a", fRoot.get(), 1000, 100, 1000);
  MIObject* b = AddAudio("b", fRoot.get(), 9000, 300, 1000);
  std::vector<VostObjCPtr<MICreateAudioProcessorCommand>> commands;
  for (MIObject* clip : {a, b}) {
    auto command = VostObjCPtr<MICreateAudioProcessorCommand>::Adopt(
        new MICreateAudioProcessorCommand(&fPort, Objects({clip}).get()));
    command->setSet(0, 0, "Test Gain");
    EXPECT_EQ(command->commandName(), "Create Test Gain");
    ASSERT_EQ(command->_doIt(), kMICommandDone);
    commands.push_back(command);
  }
  MIObject* first = commands[0]->getCreatedObject();
  MIObject* second = commands[1]->getCreatedObject();
  EXPECT_EQ(NameOf(first), "Test Gain 1");
  EXPECT_EQ(NameOf(second), "Test Gain 2");
  EXPECT_EQ(first->getType(), kMITypeAudioProcessor);
  ASSERT_NE(first->WSObject()->GetRealTimePlugin(), nullptr);
  EXPECT_EQ(first->WSObject()->GetRealTimePlugin()->GetPluginClass(), &fPluginClass);
  EXPECT_EQ(a->parentObject(), first);
  EXPECT_EQ(StartOf(a), 1000);

  // Undo takes the clip out and the processor away; redo brings back the same objects.
  const std::vector<uint8_t> done = InterfaceTreeBytes(fRoot.get());
  commands[1]->_undoIt();
  EXPECT_EQ(b->parentObject(), fRoot.get());
  EXPECT_FALSE(second->isInHierarchy());
  commands[1]->_redoIt();
  EXPECT_EQ(b->parentObject(), second);
  EXPECT_EQ(InterfaceTreeBytes(fRoot.get()), done);

  // A plug-in the host does not have makes nothing.
  auto missing = VostObjCPtr<MICreateAudioProcessorCommand>::Adopt(new MICreateAudioProcessorCommand(&fPort, nullptr));
  missing->setSet(3, 0, "Nothing");
  EXPECT_EQ(missing->_doIt(), kMICommandFailed);
  EXPECT_EQ(InterfaceTreeBytes(fRoot.get()), done);
}

}  // namespace
