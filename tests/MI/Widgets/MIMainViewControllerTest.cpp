// The document window's controller against a stand-in window: placement and the saved
// frame, the play bar and locators read from the engine, the selection, the locators set
// from it, nudges, resizing and the modifier keys.

#include "Source/MI/Timeline/MIMainViewController.h"

#include <gtest/gtest.h>

#include <fstream>

#include "MIWindowTestSupport.h"
#include "Source/MI/Document/MIDocumentSettings.h"
#include "Source/MI/Model/MIWindowRules.h"
#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"
#include "support/TestFolder.h"
#include "Zz/ZzUserCommandLog.h"

using namespace mi_test;

namespace {

// Runs MIMainViewController against an engine document and a fake window that records what it is
// told. The fixture joins the three: the window shows the document's timeline view, and the
// controller gets the window and the top-level container. Tests change the engine through Player()
// or the document, call the controller, then read the outcome from fWindow, fSide or the engine.
// Locator values go both ways, so the engine's copy and the window's copy are compared separately.
// Selection state also lives in two places, the controller's list and a flag on each object's
// view, which have to agree.
class MIMainViewControllerTest : public vost_test::EngineFixture {
protected:
  MIMainViewControllerTest() {
    fWindow.fTimeline = &fDocument.fView;
    fController.setWindow(&fWindow);
    fController.setTLC(fDocument.fTLC);
  }

  // The controller hands out its player as an interface, and the unchecked cast holds because this
  // fixture's controller plays through MIEnginePlayer. Tests use the engine's own player to set
  // locators behind the controller's back.
  MEWSObjAudioPlayer* Player() { return static_cast<MIEnginePlayer&>(fController.player()).player(); }

  WindowDocument fDocument;
  FakeWindow fWindow;
  RecordingDocumentSide fSide;
  // Declared last, so it is destroyed first, while the document, window and recorder it points to
  // still exist.
  MIMainViewController fController{fDocument.fModel.get(), &fSide};
};

TEST_F(MIMainViewControllerTest, ANewWindowIsPlacedByTheScreenAndItsFrameIsSaved) {
  EXPECT_EQ(fController.hZoomIndex(), 44u);
  EXPECT_EQ(fController.vZoomIndex(), 2u);
  EXPECT_EQ(fController.gridFlags(), 5u);
  fController.placeWindow();
  EXPECT_NEAR(fWindow.fFrame.width, 822.857, 0.001);
  EXPECT_NEAR(fWindow.fFrame.height, 617.143, 0.001);
  EXPECT_FLOAT_EQ(fWindow.fFrame.x, 4.0f);
  // The frame's y is its bottom edge, so the placement is checked by its top: 996 less the height
  // of 617.143 puts y at about 378.857.
  EXPECT_FLOAT_EQ(fWindow.fFrame.y + fWindow.fFrame.height, 996.0f);
  fController.windowDidMove();
  fController.windowDidResize();
  // A move and a resize each save the frame once, without waiting for the window to close.
  ASSERT_EQ(fSide.fSettings.size(), 2u);
  EXPECT_EQ(fSide.fSettings[0].first, "windowFrame");
  EXPECT_NEAR(MIRectFromString(fSide.fSettings[0].second)->width, fWindow.fFrame.width, 0.001);
  // A number can be well formed and still be refused: 1e300 lies on no screen, and a frame of zero
  // width could not be seen.
  EXPECT_FALSE(fController.restoreWindowFrame("{{1e300, 5}, {800, 600}}"));
  EXPECT_FALSE(fController.restoreWindowFrame("{{4, 5}, {0, 600}}"));
}

TEST_F(MIMainViewControllerTest, ASavedFrameIsPutBackOnlyWhenAScreenShowsIt) {
  fController.placeWindow();
  const NSRect placed = fWindow.fFrame;
  // Three grounds for refusal: a place beyond the screen, a coordinate that is no number, and text
  // that is no rectangle. The return value tells the caller, and the window must not have moved.
  EXPECT_FALSE(fController.restoreWindowFrame("{{5000, 300}, {800, 600}}"));
  EXPECT_FALSE(fController.restoreWindowFrame("{{nan, 300}, {800, 600}}"));
  EXPECT_FALSE(fController.restoreWindowFrame("window"));
  EXPECT_EQ(fWindow.fFrame, placed);
  EXPECT_TRUE(fController.restoreWindowFrame("{{100, 200}, {800, 600}}"));
  EXPECT_EQ(fWindow.fFrame, (NSRect{100, 200, 800, 600}));
}

TEST_F(MIMainViewControllerTest, ZoomIndexesFromOutsideAreClamped) {
  // 82 and 4 are the highest indexes taken as they are.
  fController.setZoomIndexes(82, 4);
  EXPECT_EQ(fController.hZoomIndex(), 82u);
  EXPECT_EQ(fController.vZoomIndex(), 4u);
  // One past the end falls back to the values of a new window, 44 and 2, not to the nearest legal
  // ones. 0xFFFFFFFF is what -1 becomes when stored unsigned.
  fController.setZoomIndexes(83, 0xFFFFFFFF);
  EXPECT_EQ(fController.hZoomIndex(), 44u);
  EXPECT_EQ(fController.vZoomIndex(), 2u);
}

TEST_F(MIMainViewControllerTest, PlayBarAndLocatorsFollowThePlayer) {
  fDocument.doc()->Seek(96000);
  // The locators are set on the engine only. The window learns of them when the controller is
  // asked to update, which reads the engine again.
  Player()->SetLLocator(1000);
  Player()->SetRLocator(9000);
  fController.updatePlayBar();
  fController.updateLocators();
  EXPECT_EQ(fWindow.fPlayBar, 96000);
  EXPECT_EQ(fWindow.fLeft, 1000);
  EXPECT_EQ(fWindow.fRight, 9000);
}

TEST_F(MIMainViewControllerTest, LocatorsFromTheSelectionMarkTheDocumentEdited) {
  MIObject* a = fDocument.AddClip(fDocument.fTLC, 2000, 2000);
  MIObject* b = fDocument.AddClip(fDocument.fTLC, 500, 1000, 100);
  // With nothing selected the span covers all objects: the clips run 2000 to 4000 and 500 to 1500,
  // so the earliest start is 500 and the latest end 4000.
  fController.setLocatorsFromSelection();
  EXPECT_EQ(Player()->GetLLocator(), 500);
  EXPECT_EQ(Player()->GetRLocator(), 4000);
  EXPECT_EQ(fWindow.fLeft, 500);
  EXPECT_EQ(fWindow.fRight, 4000);
  EXPECT_EQ(fSide.fChanges, 1);
  EXPECT_EQ(fWindow.fRulerRedraws, 1);
  EXPECT_EQ(fSide.fPaletteReloads, 1);

  EXPECT_TRUE(fController.addObjectToSelection(fDocument.Rep(a)));
  fController.setLocatorsFromSelection();
  EXPECT_EQ(Player()->GetLLocator(), 2000);
  EXPECT_EQ(Player()->GetRLocator(), 4000);

  fController.selectionSetTimeSliceType();
  fController.addObjectToSelection(fDocument.Rep(b));
  // A time slice supplies its own two times, so the added clip's 500 to 1500 plays no part in the
  // locators.
  fController.setSelectionStartTime(44100);
  fController.setSelectionEndxTime(88200);
  fController.setLocatorsFromSelection();
  EXPECT_EQ(Player()->GetLLocator(), 44100);
  EXPECT_EQ(Player()->GetRLocator(), 88200);
  EXPECT_EQ(fSide.fChanges, 3);
}

TEST_F(MIMainViewControllerTest, AnEmptyDocumentGivesTheWholeTopLevelContainer) {
  // There are no clips to measure, so the container's own span is the answer and the locators
  // still get a valid range.
  fController.setLocatorsFromSelection();
  EXPECT_EQ(Player()->GetLLocator(), 0);
  EXPECT_EQ(Player()->GetRLocator(), 13'230'000);
}

TEST_F(MIMainViewControllerTest, SelectionMembershipAndMarks) {
  MIObject* a = fDocument.AddClip(fDocument.fTLC, 0, 1000);
  EXPECT_FALSE(fController.addObjectToSelection(nullptr));
  EXPECT_FALSE(fController.removeObjectFromSelection(nullptr));
  EXPECT_TRUE(fController.addObjectToSelection(fDocument.Rep(a)));
  // Adding a member again succeeds but must not list it twice, or one removal would leave a copy
  // behind.
  EXPECT_TRUE(fController.addObjectToSelection(fDocument.Rep(a)));
  EXPECT_EQ(fController.selection()->count(), 1);
  EXPECT_TRUE(fDocument.Rep(a)->fSelected);
  EXPECT_TRUE(fController.isObjectInSelection(fDocument.Rep(a)));
  EXPECT_TRUE(fController.removeObjectFromSelection(fDocument.Rep(a)));
  EXPECT_FALSE(fDocument.Rep(a)->fSelected);
  EXPECT_EQ(fController.selection()->count(), 0);
}

TEST_F(MIMainViewControllerTest, SelectAllTakesExactlyTheTopLevelObjects) {
  MIObject* group = fDocument.AddGroup(fDocument.fTLC, 0, 10000);
  MIObject* inner = fDocument.AddClip(group, 100, 1000);
  MIObject* clip = fDocument.AddClip(fDocument.fTLC, 20000, 1000, 200);
  // The group's child is selected first to show that selecting all replaces the selection: the
  // child loses its mark, and only its group is listed.
  fController.addObjectToSelection(fDocument.Rep(inner));
  fController.selectAll();
  ASSERT_EQ(fController.selection()->count(), 2);
  EXPECT_EQ(fController.selection()->objectAtIndex(0).object.get(), group);
  EXPECT_EQ(fController.selection()->objectAtIndex(1).object.get(), clip);
  EXPECT_FALSE(fDocument.Rep(inner)->fSelected);
  EXPECT_TRUE(fDocument.Rep(group)->fSelected);
  EXPECT_EQ(fWindow.fTimelineRedraws, 1);

  // An empty time slice stays as it is.
  fController.selectionSetTimeSliceType();
  fController.setSelectionStartTime(10);
  fController.setSelectionEndxTime(20);
  fController.selectAll();
  EXPECT_EQ(fController.selection()->startTime(), 10);
  EXPECT_EQ(fController.selection()->endxTime(), 20);
  // A slice with a member takes the member's span.
  fController.addObjectToSelection(fDocument.Rep(clip));
  // The clip starts at 20000 and lasts 1000, so the slice becomes 20000 to 21000 in place of 10 to
  // 20.
  fController.selectAll();
  EXPECT_EQ(fController.selection()->startTime(), 20000);
  EXPECT_EQ(fController.selection()->endxTime(), 21000);
}

TEST_F(MIMainViewControllerTest, NudgesMoveObjectsByOneOrTenFramesAndLogThem) {
  TestFolder folder("mi-nudge");
  ZzSetUserCommandsLogFileName(folder.File("log").c_str());
  MIObject* a = fDocument.AddClip(fDocument.fTLC, 48000, 1000);
  const VostTime frame = fDocument.doc()->GetVideoFrameVostDuration();
  // A frame length of zero would make both expected offsets equal and hide a wrong sign or factor.
  ASSERT_GT(frame, 0);
  fController.addObjectToSelection(fDocument.Rep(a));
  fController.nudgeSelection(kMIRightArrowKey, kMIAlternateKeyMask);
  fController.nudgeSelection(kMILeftArrowKey, kMIAlternateKeyMask | kMIShiftKeyMask);
  // A key that is neither arrow is ignored even with the right modifier, so two nudges are
  // recorded, not three.
  fController.nudgeSelection(0xF700, kMIAlternateKeyMask);
  EXPECT_EQ(fSide.fNudges, (std::vector<VostTime>{frame, -10 * frame}));
  EXPECT_EQ(fSide.fNudgedCount, 1);

  fController.selectionSetTimeSliceType();
  fController.nudgeSelection(kMIRightArrowKey, kMIAlternateKeyMask);
  EXPECT_EQ(fSide.fNudges.size(), 2u);
  // The log's name is shared state, so it is taken back before the file is read and before the
  // folder goes.
  ZzSetUserCommandsLogFileName(nullptr);

  std::ifstream in(folder.File("log"));
  std::vector<std::string> nudgeLines;
  // The text up to and including the first " : " is cut off, so that only the command's own words
  // are compared.
  for (std::string line; std::getline(in, line);)
    if (line.find("Nudge") != std::string::npos)
      nudgeLines.push_back(line.substr(line.find(" : ") + 3));
  EXPECT_EQ(nudgeLines, (std::vector<std::string>{"Nudge (offset = " + std::to_string(frame) + ")",
                                                  "Nudge (offset = " + std::to_string(-10 * frame) + ")"}));
}

TEST_F(MIMainViewControllerTest, ResizingKeepsTheTopAndModifiersRebuildCursors) {
  fWindow.fVisible = {0, 3000, 800, 500};
  fController.windowWillResize(600, 500);
  fController.windowWillResize(600, 700);
  ASSERT_EQ(fWindow.fScrolledTo.size(), 2u);
  // The visible part starts at 3000 and its top must stay put. Going from 600 to 500 high moves
  // the origin up by 100 to 3100, and growing to 700 moves it down to 2900.
  EXPECT_EQ(fWindow.fScrolledTo[0], (NSPoint{0, 3100}));
  EXPECT_EQ(fWindow.fScrolledTo[1], (NSPoint{0, 2900}));

  // The watch keeps its state outside the controller, so keys left over from another test are
  // cleared first.
  MIModifierWatch::reset();
  fController.flagsChanged(kMIAlphaShiftKeyMask);
  EXPECT_EQ(fWindow.fCursorResets, 0);
  fController.flagsChanged(kMIShiftKeyMask);
  // Releasing Shift counts as a change just as pressing it does, which makes two resets. Caps Lock
  // alone made none.
  fController.flagsChanged(0);
  EXPECT_EQ(fWindow.fCursorResets, 2);
}

TEST_F(MIMainViewControllerTest, GridFlagsRedrawOnlyWhenBitEightChanges) {
  // The flags start at 5. Setting 0x100 redraws, going from 5 to 7 beside it does not, and
  // clearing it redraws again. The other bits are stored all the same.
  fController.setGridFlags(5 | 0x100);
  fController.setGridFlags(7 | 0x100);
  fController.setGridFlags(7);
  EXPECT_EQ(fWindow.fTimelineRedraws, 2);
  EXPECT_EQ(fController.gridFlags(), 7u);
}

}  // namespace

namespace {

TEST_F(MIMainViewControllerTest, TheObsoleteRecorderCommandOnlyWarns) {
  // The recorder has to exist before the command runs in order to catch its message.
  AlertRecorder alerts;
  fController.debugAudioRecorder();
  EXPECT_EQ(alerts.fMessages, (std::vector<std::string>{"This command is obsolete. Use the Record panel instead."}));
  EXPECT_TRUE(fController.ignoreArrowKeys());
  EXPECT_EQ(fController.mainDockBar(), nullptr);
}

}  // namespace
