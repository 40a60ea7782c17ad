// Collapse, expand and rename through the undo round trip: only the objects that need the
// change get a sub-command, an expanded object that overflows its parent enlarges it once
// and undo shrinks it back, and a name is cut to the engine's length on a character.

#include "Source/MI/_Commands/MICollapseCommands.h"

#include <string>

#include "MIEditTestSupport.h"
#include "Source/MI/_Commands/MIMixerCommands.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"

using namespace mi_test;

namespace {

class MICollapseCommandsTest : public EditTree {
protected:
  MICollapseCommandsTest() {
    MIRegisterMixerCommandClasses();
    // A top-level container that holds its content: expanding at top level enlarges nothing.
    fRootWS._SetLength(20'000'000);
    fRoot->setHeight(2000);
  }
};

TEST_F(MICollapseCommandsTest, CollapsingOnlyTouchesTheObjectsNotYetCollapsed) {
  MIObject* a = AddAudio("A", fRoot.get(), 0, 0);
  MIObject* b = AddAudio("B", fRoot.get(), 2000, 100);
  MIObject* c = AddAudio("C", fRoot.get(), 4000, 200);
  b->setCollapsed(true);
  const MIVPos heightA = a->getHeight();
  auto selection = Objects({a, b, c});
  ASSERT_TRUE(MICollapseCommand::supportsSelection(selection.get()));
  ASSERT_TRUE(MIExpandCommand::supportsSelection(selection.get()));
  auto command = VostObjCPtr<MICollapseCommand>::Adopt(new MICollapseCommand(selection.get()));
  EXPECT_EQ(command->commandName(), "Collapse");
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), command.get()), kMICommandDone);
  EXPECT_EQ(command->getNbSubCommands(), 2);
  EXPECT_FALSE(a->isCollapsed());
  EXPECT_EQ(a->getHeight(), heightA);
  EXPECT_TRUE(b->isCollapsed());
  command->_redoIt();
  for (MIObject* o : {a, b, c})
    EXPECT_TRUE(o->isCollapsed());
  EXPECT_FALSE(MICollapseCommand::supportsSelection(selection.get()));
}

TEST_F(MICollapseCommandsTest, ExpandingAClipThatOverflowsItsContainerEnlargesItOnceAndUndoShrinksIt) {
  MIObject* g = AddGroup("G", fRoot.get(), 0, 0, 5000);
  // Collapsed, the clip keeps its top edge and sits at the container's footer; expanded, it
  // reaches below the container.
  MIObject* clip = AddAudio("clip", g, 0, kRepFooterHeight - (kDefaultClipRepresentationHeight - kRepTitleHeight));
  clip->setHeight(kDefaultClipRepresentationHeight);
  clip->setCollapsed(true);
  ASSERT_EQ(clip->getVerticalPos(), kRepFooterHeight);
  const MIRect frameBefore = g->modelFrame();
  ASSERT_TRUE(MIContainsRect(frameBefore, g->minimalRectToFitContent()));

  auto command = VostObjCPtr<MIExpandCommand>::Adopt(new MIExpandCommand(Objects({clip}).get()));
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), command.get()), kMICommandDone);
  EXPECT_TRUE(clip->isCollapsed());
  EXPECT_TRUE(MIEqualRects(g->modelFrame(), frameBefore));
  command->_redoIt();
  EXPECT_FALSE(clip->isCollapsed());
  auto* single = dynamic_cast<MISingleExpandCommand*>(command->subCommand(0));
  ASSERT_NE(single, nullptr);
  EXPECT_TRUE(single->enlargedParent());
  // The container grew downwards by what the expanded clip reaches below it.
  EXPECT_EQ(MIHeight(g->modelFrame()), MIHeight(frameBefore) + (kDefaultClipRepresentationHeight - kRepTitleHeight));
  EXPECT_EQ(MIMinY(g->modelFrame()), MIMinY(frameBefore) - (kDefaultClipRepresentationHeight - kRepTitleHeight));

  const MIRect enlarged = g->modelFrame();

  // Undoing a collapse whose clip then overflows the container enlarges it, the first time
  // by judging it and afterwards by redoing the same enlargement.
  g->setModelFrame(frameBefore);
  auto collapse = VostObjCPtr<MICollapseCommand>::Adopt(new MICollapseCommand(Objects({clip}).get()));
  ASSERT_EQ(collapse->_doIt(), kMICommandDone);
  collapse->_undoIt();
  EXPECT_FALSE(clip->isCollapsed());
  EXPECT_TRUE(MIEqualRects(g->modelFrame(), enlarged));
  collapse->_redoIt();
  EXPECT_TRUE(clip->isCollapsed());
  EXPECT_TRUE(MIEqualRects(g->modelFrame(), frameBefore));
  collapse->_undoIt();
  EXPECT_TRUE(MIEqualRects(g->modelFrame(), enlarged));
}

TEST_F(MICollapseCommandsTest, RenameCutsALongUTF8NameOnACharacterAndUndoGivesTheOldNameBack) {
  MIObject* a = AddAudio("Vocals", fRoot.get(), 0, 0);
  MIObject* b = AddAudio("B", fRoot.get(), 2000, 100);
  EXPECT_FALSE(MIRenameCommand::supportsSelection(Objects({a, b}).get()));
  ASSERT_TRUE(MIRenameCommand::supportsSelection(Objects({a}).get()));

  std::string longName;
  while (longName.size() < 300)
    longName += "\xC3\xA9";  // é: two bytes, so 63 bytes would split one
  fUi.fRenameAnswer = longName;
  auto command = VostObjCPtr<MIRenameCommand>::Adopt(new MIRenameCommand(Objects({a}).get()));
  ASSERT_TRUE(command->displaySetupDialog());
  ASSERT_EQ(fUi.fRenameShown.size(), 1u);
  EXPECT_EQ(fUi.fRenameShown[0], "Vocals");
  EXPECT_EQ(command->oldName(), "Vocals");
  EXPECT_EQ(ExpectUndoRoundTrip(fRoot.get(), command.get()), kMICommandDone);
  EXPECT_EQ(NameOf(a), "Vocals");
  command->_redoIt();
  const std::string name = NameOf(a);
  EXPECT_LE(name.size(), 63u);
  EXPECT_EQ(name.size(), 62u);
  EXPECT_EQ(name, VostArchiveHandler::CutUTF8(longName, 63));
  EXPECT_EQ(name, longName.substr(0, 62));

  // The same text again is still a change that can be undone; Cancel drops the command.
  auto same = MIRenameCommand::withObject(b);
  same->setBaseName("B");
  EXPECT_EQ(same->_doIt(), kMICommandDone);
  EXPECT_TRUE(same->canUndoIt());
  fUi.fRenameAnswer.reset();
  auto cancelled = VostObjCPtr<MIRenameCommand>::Adopt(new MIRenameCommand(Objects({b}).get()));
  EXPECT_FALSE(cancelled->displaySetupDialog());
}

}  // namespace
