// Mute, un-mute, solo, All On and the DJ switch on a real document: mute records hold each
// object's own flag in pre-order and are restored parents first, so a solo elsewhere never
// turns into a mute of its own after undo; the DJ switch judges each parent right after the
// move that may overflow it.

#include "Source/MI/_Commands/MIMuteCommands.h"

#include <vector>

#include "MIEditTestSupport.h"
#include "Source/MI/_Commands/MIMixerCommands.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Zz/ZzException.h"

using namespace mi_test;

namespace {

class MIMuteCommandsTest : public EditTree {
protected:
  MIMuteCommandsTest() { MIRegisterMixerCommandClasses(); }

  static bool Own(const MIObject* o) { return o->WSObject()->IsMutedFlag(); }
  static void SetOwn(MIObject* o, bool muted) { o->WSObject()->SetMuted(muted); }
};

// A mute command whose record lost its last flag, as a damaged record would.
class DamagedMute : public MIMuteCommand {
public:
  using MIMuteCommand::MIMuteCommand;
  void LoseLastFlag() { fObjectsStatusBeforeCommand.pop_back(); }
};

TEST_F(MIMuteCommandsTest, AllOnWithAnAudioSoloThenUndoLeavesTheOtherClipsOwnFlagsAlone) {
  MIObject* a = AddAudio("A", fRoot.get(), 0, 0);
  MIObject* b = AddAudio("B", fRoot.get(), 2000, 100);
  MIObject* c = AddAudio("C", fRoot.get(), 4000, 200);
  SetOwn(b, true);
  fDoc.SetAudioSoloObject(a->WSObject());
  // The solo silences the others without being their own mute.
  ASSERT_TRUE(c->isMuted());
  ASSERT_FALSE(Own(c));

  ASSERT_TRUE(MIAllOnCommand::supportsDocument(&fPort));
  auto command = VostObjCPtr<MIAllOnCommand>::Adopt(new MIAllOnCommand(nullptr, &fPort));
  EXPECT_EQ(command->commandName(), "All On");
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), command.get()), kMICommandDone);
  EXPECT_FALSE(Own(a));
  EXPECT_TRUE(Own(b));
  EXPECT_FALSE(Own(c));
  EXPECT_EQ(fDoc.GetAudioSoloObject(), a->WSObject());

  command->_redoIt();
  for (const MIObject* o : {a, b, c}) {
    EXPECT_FALSE(Own(o));
    EXPECT_FALSE(o->isMuted());
  }
  EXPECT_EQ(fDoc.GetAudioSoloObject(), nullptr);
  EXPECT_EQ(fDoc.GetVideoSoloObject(), nullptr);
}

TEST_F(MIMuteCommandsTest, MuteRecordsOwnFlagsInPreOrderAndUndoRestoresThemParentsFirst) {
  MIObject* g = AddGroup("G", fRoot.get(), 0, 0, 20000);
  MIObject* x = AddAudio("x", g, 0, 10);
  MIObject* y = AddAudio("y", g, 1000, 80);
  MIObject* h = AddGroup("H", g, 2000, 150, 5000);
  MIObject* z = AddAudio("z", h, 0, 10);
  SetOwn(x, true);
  SetOwn(h, true);  // a container's mute sets its subtree ...
  SetOwn(z, false);  // ... and a child may be unmuted inside it
  std::vector<long> record;
  GetMutedStatusBeforeCommand(g, &record);
  EXPECT_EQ(record, (std::vector<long>{0, 1, 0, 1, 0}));

  // An object lying in the solo cannot be muted.
  fDoc.SetAudioSoloObject(g->WSObject());
  EXPECT_FALSE(MIMuteCommand::supportsSelection(Objects({x}).get()));
  // Muting the container that holds the solo clears the solo; the child selected with its
  // container counts once, through the container.
  fDoc.SetAudioSoloObject(z->WSObject());
  auto selection = Objects({g, x});
  ASSERT_TRUE(MIMuteCommand::supportsSelection(selection.get()));
  auto command = VostObjCPtr<MIMuteCommand>::Adopt(new MIMuteCommand(selection.get()));
  ASSERT_EQ(command->objects().size(), 1u);
  EXPECT_TRUE(command->hasModifiedAudioHierarchy());
  EXPECT_TRUE(command->causedNeedOfOverviewUpdate());
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), command.get()), kMICommandDone);
  EXPECT_EQ(fDoc.GetAudioSoloObject(), z->WSObject());
  std::vector<long> after;
  GetMutedStatusBeforeCommand(g, &after);
  EXPECT_EQ(after, record);

  command->_redoIt();
  for (const MIObject* o : {g, x, y, h, z})
    EXPECT_TRUE(Own(o));
  EXPECT_EQ(fDoc.GetAudioSoloObject(), nullptr);
  EXPECT_GE(fApp.fRedraws, 3);

  // Un-mute is offered for the muted container, and its undo mutes it all again.
  ASSERT_TRUE(MIUnMuteCommand::supportsSelection(Objects({g}).get()));
  EXPECT_FALSE(MIMuteCommand::supportsSelection(Objects({g}).get()));
  auto unmute = VostObjCPtr<MIUnMuteCommand>::Adopt(new MIUnMuteCommand(Objects({g}).get()));
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), unmute.get()), kMICommandDone);
  EXPECT_TRUE(Own(z));
}

TEST_F(MIMuteCommandsTest, AShortMuteRecordFailsTheUndoBeforeTouchingAnyFlag) {
  MIObject* g = AddGroup("G", fRoot.get(), 0, 0, 20000);
  AddAudio("x", g, 0, 10);
  MIObject* y = AddAudio("y", g, 1000, 80);
  SetOwn(y, true);
  auto command = VostObjCPtr<DamagedMute>::Adopt(new DamagedMute(Objects({g}).get()));
  ASSERT_EQ(command->_doIt(), kMICommandDone);
  command->LoseLastFlag();
  const std::vector<uint8_t> muted = InterfaceTreeBytes(fRoot.get());
  try {
    command->_undoIt();
    ADD_FAILURE() << "a short record was read past its end";
  } catch (ZzException* e) {
    EXPECT_NE(std::string(e->ErrorMessage()).find("mute record"), std::string::npos);
    delete e;
  }
  EXPECT_TRUE(InterfaceTreeBytes(fRoot.get()) == muted);
  EXPECT_EQ(command->state(), MICommand::kStateDone);
}

TEST_F(MIMuteCommandsTest, SoloTogglesTheDocumentsSoloAndUndoPutsThePreviousBack) {
  MIObject* a = AddAudio("A", fRoot.get(), 0, 0);
  MIObject* b = AddAudio("B", fRoot.get(), 2000, 100);
  fDoc.SetAudioSoloObject(b->WSObject());
  ASSERT_TRUE(MISoloCommand::supportsSelection(Objects({a}).get()));
  EXPECT_FALSE(MISoloCommand::supportsSelection(Objects({a, b}).get()));
  auto solo = VostObjCPtr<MISoloCommand>::Adopt(new MISoloCommand(Objects({a}).get()));
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), solo.get()), kMICommandDone);
  EXPECT_EQ(fDoc.GetAudioSoloObject(), b->WSObject());
  solo->_redoIt();
  EXPECT_EQ(fDoc.GetAudioSoloObject(), a->WSObject());
  EXPECT_EQ(fDoc.GetVideoSoloObject(), nullptr);  // a sound clip holds no video

  // A second solo on the soloed object takes the solo away.
  auto again = MISoloCommand::withObject(a);
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), again.get()), kMICommandDone);
  again->_redoIt();
  EXPECT_EQ(fDoc.GetAudioSoloObject(), nullptr);
}

// The video side: Solo on a video clip makes it the video solo and no audio solo, undo gives
// the previous video solo back and a second Solo takes it away; muting the container that
// holds the video solo clears it, and undo puts it back.
TEST_F(MIMuteCommandsTest, SoloAndMuteOnTheVideoSideAndTheirUndo) {
  MIObject* g = AddGroup("G", fRoot.get(), 0, 0, 20000);
  MIObject* v = Add<vost_test::VideoLeaf>("v", g, 0, 10);
  MIObject* w = Add<vost_test::VideoLeaf>("w", fRoot.get(), 30000, 300);
  fDoc.SetVideoSoloObject(w->WSObject());
  const auto expectSolos = [&](const MIObject* video, const char* when) {
    EXPECT_EQ(fDoc.GetVideoSoloObject(), video != nullptr ? video->WSObject() : nullptr) << when;
    EXPECT_EQ(fDoc.GetAudioSoloObject(), nullptr) << when;
  };

  ASSERT_TRUE(MISoloCommand::supportsSelection(Objects({v}).get()));
  auto solo = VostObjCPtr<MISoloCommand>::Adopt(new MISoloCommand(Objects({v}).get()));
  ASSERT_EQ(solo->_doIt(), kMICommandDone);
  expectSolos(v, "solo");
  solo->_undoIt();
  expectSolos(w, "solo undone");
  solo->_redoIt();
  expectSolos(v, "solo redone");

  ASSERT_TRUE(MIMuteCommand::supportsSelection(Objects({g}).get()));
  auto mute = VostObjCPtr<MIMuteCommand>::Adopt(new MIMuteCommand(Objects({g}).get()));
  ASSERT_EQ(mute->_doIt(), kMICommandDone);
  expectSolos(nullptr, "container muted");
  EXPECT_TRUE(Own(g));
  mute->_undoIt();
  expectSolos(v, "mute undone");
  EXPECT_FALSE(Own(g));

  auto again = MISoloCommand::withObject(v);
  ASSERT_EQ(again->_doIt(), kMICommandDone);
  expectSolos(nullptr, "second solo");
  again->_undoIt();
  expectSolos(v, "second solo undone");
}

class MIDJSwitchTest : public MIMuteCommandsTest {
protected:
  static constexpr VostTime kL = 10 * vost_test::kRate;
  static constexpr VostTime kR = 30 * vost_test::kRate;

  MIDJSwitchTest() {
    fDoc.GetDocPlayer()->GetPlayer(0)->SetLLocator(kL);
    fDoc.GetDocPlayer()->GetPlayer(0)->SetRLocator(kR);
  }
};

TEST_F(MIDJSwitchTest, ObjectsAtTheLocatorsSwapPlacesAndOthersStay) {
  MIObject* atL = AddAudio("atL", fRoot.get(), kL, 0);
  MIObject* atR = AddAudio("atR", fRoot.get(), kR, 100);
  MIObject* off = AddAudio("off", fRoot.get(), kL + vost_test::kRate, 200);
  auto command = VostObjCPtr<MIDJSwitchCommand>::Adopt(new MIDJSwitchCommand(Objects({atL, atR, off}).get()));
  ASSERT_TRUE(command->displaySetupDialog());
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), command.get()), kMICommandDone);
  EXPECT_EQ(StartOf(atL), kL);
  EXPECT_EQ(StartOf(atR), kR);
  command->_redoIt();
  EXPECT_EQ(StartOf(atL), kR);
  EXPECT_EQ(StartOf(atR), kL);
  EXPECT_EQ(StartOf(off), kL + vost_test::kRate);
  EXPECT_EQ(atL->getVerticalPos(), 0);
  EXPECT_EQ(command->moveCount(), 2);

  auto none = VostObjCPtr<MIDJSwitchCommand>::Adopt(new MIDJSwitchCommand(Objects({off}).get()));
  EXPECT_FALSE(none->displaySetupDialog()) << "no object at a locator: dropped as cancelled";
}

TEST_F(MIDJSwitchTest, AParentThatNoLongerHoldsItsContentAfterAMoveIsEnlarged) {
  // The container holds its child before the switch; only after the move does it overflow.
  MIObject* g = AddGroup("G", fRoot.get(), 0, 0, 20 * vost_test::kRate);
  g->setHeight(400);
  MIObject* x = AddAudio("x", g, kL, 40);
  ASSERT_TRUE(MIContainsRect(g->modelFrame(), g->minimalRectToFitContent()));
  auto command = VostObjCPtr<MIDJSwitchCommand>::Adopt(new MIDJSwitchCommand(Objects({x}).get()));
  ASSERT_TRUE(command->displaySetupDialog());
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), command.get()), kMICommandDone);
  EXPECT_EQ(DurationOf(g), 20 * vost_test::kRate);
  command->_redoIt();
  EXPECT_EQ(command->enlargeCount(), 1);
  EXPECT_EQ(StartOf(x), kR);
  EXPECT_GE(StartOf(g) + DurationOf(g), StartOf(x) + DurationOf(x));
  EXPECT_TRUE(MIContainsRect(g->modelFrame(), g->minimalRectToFitContent()));
}

}  // namespace
