// Which menu items are enabled and how they are titled: the application's rows with and
// without a document, a main window or content, the toggles' rules, the selection-driven
// titles (Mute or Un-Mute, Solo or Un-Solo, Render Clip) and the pairs that keep their last
// title when neither meaning applies.

#include "Source/MI/_Commands/MIMenuValidation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MIEditTestSupport.h"
#include "Source/MI/_Commands/MIMuteCommands.h"

using namespace mi_test;

namespace {

// Every action the application's validation decides, and a sample of the selection rows.
const std::vector<std::string> kActions = {
    "nudgeRight:", "nudgeLeft:", "nudgeSelectionRight:", "nudgeSelectionLeft:", "setLocatorsFromSelection:",
    "find:", "findAgain:", "selectAll:", "exportClip:",
    "exportRawAudio:", "createProcessor:", "toggleLoop:", "followPlaybar:", "showAboutPanel:", "showPreferences:",
    "selectVAO:", "createNewContainer:", "viewControls:", "showGeneralGridVerticalLines:",
    "showGeneralGridHorizontalLines:", "showObjectGridVerticalLines:", "showObjectGridHorizontalLines:",
    "snapToGeneralGrid:", "snapToObjectsGrid:", "chain:", "stack:", "alignLeft:", "alignRight:", "cut:", "mute:",
    "solo:", "renderClip:", "insertSilence:", "createVideoClip:", "clear:", "unfreezeSelection:"};

bool Validate(const std::string& action, const MIMenuValidationContext& context, std::string title = "x") {
  MIMenuItem item{action, std::move(title), 0};
  return MIValidateMenuItem(item, context);
}

TEST(MIMenuValidationRules, WithNoDocumentOnlyAboutPreferencesAndFollowPlaybarAreEnabled) {
  MIMenuValidationContext none;
  none.documentWindowInFront = true;  // neither a main window nor a main view controller
  for (const std::string& action : kActions) {
    SCOPED_TRACE(action);
    const bool expected = action == "showAboutPanel:" || action == "showPreferences:" || action == "followPlaybar:";
    EXPECT_EQ(Validate(action, none), expected);
  }
}

TEST(MIMenuValidationRules, ContentFrontWindowAndPalettes) {
  MIMenuValidationContext empty;
  empty.hasDocument = true;
  empty.hasMainViewController = true;
  empty.documentWindowInFront = true;
  for (const char* action : {"find:", "findAgain:", "selectAll:", "exportClip:", "exportRawAudio:"}) {
    EXPECT_FALSE(Validate(action, empty)) << action;
    MIMenuValidationContext full = empty;
    full.hasContent = true;
    EXPECT_TRUE(Validate(action, full)) << action;
  }
  EXPECT_TRUE(Validate("createProcessor:", empty));
  EXPECT_TRUE(Validate("toggleLoop:", empty));

  MIMenuValidationContext palette = empty;
  palette.hasContent = true;
  palette.documentWindowInFront = false;
  palette.isLooping = true;
  EXPECT_FALSE(Validate("createProcessor:", palette));
  EXPECT_FALSE(Validate("followPlaybar:", palette));
  MIMenuItem loop{"toggleLoop:", "Loop", kMIMenuItemOff};
  EXPECT_FALSE(MIValidateMenuItem(loop, palette));
  EXPECT_EQ(loop.state, kMIMenuItemOn);  // the loop state still shows
}

TEST(MIMenuValidationRules, SnapStatesAndToggles) {
  struct Case {
    uint32_t mask;
    int general;
    int objects;
  };
  for (const Case& c : {Case{22, kMIMenuItemOff, kMIMenuItemOn}, Case{30, kMIMenuItemMixed, kMIMenuItemOn},
                        Case{31, kMIMenuItemOn, kMIMenuItemOn}, Case{20, kMIMenuItemOff, kMIMenuItemMixed}}) {
    SCOPED_TRACE(c.mask);
    MIMenuValidationContext context;
    context.hasDocument = true;
    context.snapOptionsMask = c.mask;
    MIMenuItem general{"snapToGeneralGrid:", "Snap", 0};
    MIMenuItem objects{"snapToObjectsGrid:", "Snap", 0};
    EXPECT_TRUE(MIValidateMenuItem(general, context));
    EXPECT_TRUE(MIValidateMenuItem(objects, context));
    EXPECT_EQ(general.state, c.general);
    EXPECT_EQ(objects.state, c.objects);
  }
  EXPECT_EQ(MIToggleSnapBits(22, kMISnapGeneralGridBits), 31u);
  EXPECT_EQ(MIToggleSnapBits(31, kMISnapGeneralGridBits), 22u);
  EXPECT_EQ(MIToggleSnapBits(22, kMISnapObjectsGridBits), 4u);
  EXPECT_EQ(MIToggleSnapBits(4, kMISnapObjectsGridBits), 22u);
  EXPECT_EQ(MIToggleGridBit(MIToggleGridBit(5, 1), 1), 5u);
  EXPECT_STREQ(MIMuteKeyForTitle("Mute"), "mute");
  EXPECT_STREQ(MIMuteKeyForTitle("Un-Mute"), "unmute");
  EXPECT_STREQ(MIMuteKeyForTitle("mute"), "unmute");
}

TEST(MIMenuValidationRules, GridTitlesFollowTheMaskAndStayWithoutADocument) {
  MIMenuValidationContext context;
  context.hasDocument = true;
  context.gridShowMask = 4;
  MIMenuItem vertical{"showObjectGridVerticalLines:", "Show Vertical Lines", 0};
  EXPECT_TRUE(MIValidateMenuItem(vertical, context));
  EXPECT_EQ(vertical.title, "Hide Vertical Lines");
  context.hasDocument = false;
  context.gridShowMask = 0;
  EXPECT_FALSE(MIValidateMenuItem(vertical, context));
  EXPECT_EQ(vertical.title, "Hide Vertical Lines");
}

TEST(MIMenuValidationRules, VirtualOutputAndProcessorTags) {
  struct Case {
    int tag;
    int32_t index;
    bool stereo;
  };
  for (const Case& c : {Case{1, 0, true}, Case{3, 1, true}, Case{63, 31, true}, Case{1001, 0, false},
                        Case{1064, 63, false}}) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(MIRoutingForVirtualOutputTag(c.tag), (MEVAORouting{c.index, c.stereo}));
  }
  EXPECT_EQ(MIProcessorSetOfTag(203), 2);
  EXPECT_EQ(MIProcessorIndexOfTag(203), 3);
  EXPECT_EQ(MIProcessorSetOfTag(7), 0);
  EXPECT_EQ(MIProcessorIndexOfTag(7), 7);
}

class MIMenuValidationTest : public EditTree {
protected:
  MIMenuValidationContext Context(std::initializer_list<MIObject*> objects) {
    fSelection = Objects(objects);
    MIMenuValidationContext context;
    context.hasDocument = context.hasContent = context.hasMainViewController = context.documentWindowInFront = true;
    context.selection = fSelection.get();
    return context;
  }
  VostObjCPtr<MIWSSelection> fSelection;
};

TEST_F(MIMenuValidationTest, MuteAndSoloFollowTheSelection) {
  MIObject* a = AddAudio("A", fRoot.get(), 0, 0);
  MIObject* b = AddAudio("B", fRoot.get(), 2000, 0);
  fRoot->createRepresentationsRecursively(&fView);
  MIMenuItem mute{"mute:", "Mute", 0};
  EXPECT_TRUE(MIValidateMenuItem(mute, Context({a})));
  EXPECT_EQ(mute.title, "Mute");
  auto command = VostObjCPtr<MIMuteCommand>::Adopt(new MIMuteCommand(fSelection.get()));
  ASSERT_EQ(command->_doIt(), kMICommandDone);
  EXPECT_TRUE(MIValidateMenuItem(mute, Context({a})));
  EXPECT_EQ(mute.title, "Un-Mute");
  // Nothing selected: neither meaning applies, the item reads "Mute" and is disabled.
  EXPECT_FALSE(MIValidateMenuItem(mute, Context({})));
  EXPECT_EQ(mute.title, "Mute");

  // Un-Solo exactly when the selected object is the solo object; the solo command takes one
  // object, so a wider selection disables the item, titled "Solo".
  fDoc.SetAudioSoloObject(b->WSObject());
  MIMenuItem solo{"solo:", "Solo", 0};
  EXPECT_TRUE(MIValidateMenuItem(solo, Context({b})));
  EXPECT_EQ(solo.title, "Un-Solo");
  EXPECT_TRUE(MIValidateMenuItem(solo, Context({a})));
  EXPECT_EQ(solo.title, "Solo");
  solo.title = "Un-Solo";
  EXPECT_FALSE(MIValidateMenuItem(solo, Context({b, a})));
  EXPECT_EQ(solo.title, "Solo");
  fDoc.SetAudioSoloObject(nullptr);
}

TEST_F(MIMenuValidationTest, PairsKeepTheirLastTitleAndRenderReadsRenderClip) {
  MIObject* a = AddAudio("A", fRoot.get(), 0, 0);
  fRoot->createRepresentationsRecursively(&fView);
  MIMenuItem silence{"silence:", "Change to Silence", 0};
  MIMenuItem creation{"pictFromMovieView:", "Create Still Clip from Frame", 0};
  MIMenuItem render{"renderClip:", "Un-Render Clip", 0};
  // Nothing selected: no meaning of either pair applies; each keeps its title and action,
  // and the render item reads "Render Clip".
  const MIMenuValidationContext none = Context({});
  EXPECT_FALSE(MIValidateMenuItem(silence, none));
  EXPECT_EQ(silence.title, "Change to Silence");
  EXPECT_EQ(silence.action, "silence:");
  EXPECT_FALSE(MIValidateMenuItem(creation, none));
  EXPECT_EQ(creation.title, "Create Still Clip from Frame");
  EXPECT_EQ(creation.action, "pictFromMovieView:");
  EXPECT_FALSE(MIValidateMenuItem(render, none));
  EXPECT_EQ(render.title, "Render Clip");
  // A time slice over an audio clip: the item takes the meaning that applies, its title
  // and action together.
  fSelection = Slice(100, 500, {a});
  MIMenuValidationContext slice = none;
  slice.selection = fSelection.get();
  ASSERT_TRUE(MIValidateMenuItem(silence, slice));
  EXPECT_EQ(silence.action == "insertSilence:" ? "Insert Silence\u2026" : "Change to Silence", silence.title);
  const MIMenuValidationContext context = Context({a});
  // Arrangement items need two selected elements.
  EXPECT_FALSE(MIValidateMenuItem(silence = {"chain:", "Chain", 0}, context));
  MIObject* b = AddAudio("B", fRoot.get(), 2000, 0);
  b->createRepresentationsRecursively(&fView);
  EXPECT_TRUE(MIValidateMenuItem(silence = {"chain:", "Chain", 0}, Context({a, b})));
  // An item no row knows is enabled.
  EXPECT_TRUE(MIValidateMenuItem(silence = {"unfreezeSelection:", "Unfreeze", 0}, Context({a})));
}

}  // namespace
