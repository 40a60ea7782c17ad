// The document window as a real widget: placed by its controller, its frame kept in y-up
// screen coordinates, moves and modifier keys forwarded.

#include "Source/MI/Timeline/MITimelineWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "App/QtWidgetTestSupport.h"
#include "MIWindowTestSupport.h"
#include "Source/MI/Model/MIWindowRules.h"

using namespace mi_test;

namespace {

using MITimelineWindowTest = QtWidgetTest;

// The expected frame is worked out from the visible frame the window itself reports, so the test
// does not depend on the size of the screen it runs on.
TEST_F(MITimelineWindowTest, TheWindowIsPlacedOnItsScreenAndReportsMoves) {
  DocumentEngine engine;
  WindowDocument document;
  RecordingDocumentSide side;
  MIMainViewController controller(document.fModel.get(), &side);
  MITimelineWindow* window = controller.makeWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(controller.window(), window);
  const NSRect expected = MIMainWindowInitialFrame(window->screenVisibleFrame());
  const NSRect frame = window->windowFrame();
  EXPECT_NEAR(frame.width, expected.width, 1.0);
  EXPECT_NEAR(frame.height, expected.height, 1.0);
  EXPECT_NEAR(frame.x, expected.x, 1.0);
  // In y-up coordinates y is the lower edge, so y plus height is the top edge. The tolerance of
  // one leaves room for rounding between float frames and whole widget pixels.
  EXPECT_NEAR(frame.y + frame.height, expected.y + expected.height, 1.0);

  window->show();
  // Emptied after the show, so that whatever is recorded from here on comes from the move and not
  // from placing or showing the window.
  side.fSettings.clear();
  window->move(window->pos() + QPoint(30, 20));
  QCoreApplication::processEvents();
  ASSERT_FALSE(side.fSettings.empty());
  EXPECT_EQ(side.fSettings.back().first, "windowFrame");

  // The controller writes through the window.
  document.doc()->Seek(4800);
  // The bar must arrive as the exact time, 4800, not as a time rounded to a pixel column.
  controller.updatePlayBar();
  EXPECT_EQ(window->playBarPosition(), 4800);
}

TEST_F(MITimelineWindowTest, YUpConversionsRoundTrip) {
  const QRect r(100, 50, 400, 300);
  EXPECT_EQ(MIScreenRectFromYUp(MIScreenRectToYUp(r)), r);
  // QRect::bottom() is top + height - 1, so one is added to get the real lower edge of the virtual
  // desktop.
  const int bottom = QGuiApplication::primaryScreen()->virtualGeometry().bottom() + 1;
  // The rectangle's lower edge is at 50 + 300 = 350 counted downwards, so its y-up origin is the
  // distance from there to the desktop's lower edge.
  EXPECT_FLOAT_EQ(MIScreenRectToYUp(r).y, static_cast<float>(bottom - 350));
}

// The modifier watch is static and shared between tests, so it is reset at both ends; a Shift
// state left over would change the counts. The press of A carries Shift and its release carries
// none, which makes two changes and so two resets. Caps Lock adds nothing to the count.
TEST_F(MITimelineWindowTest, ShiftRebuildsCursorZonesCapsLockDoesNot) {
  MIModifierWatch::reset();
  MIMainViewController controller(nullptr);
  MITimelineWindow* window = controller.makeWindow();
  QTest::keyPress(window, Qt::Key_CapsLock);
  QTest::keyRelease(window, Qt::Key_CapsLock);
  EXPECT_EQ(window->cursorZoneResets(), 0);
  QTest::keyPress(window, Qt::Key_A, Qt::ShiftModifier);
  QTest::keyRelease(window, Qt::Key_A, Qt::NoModifier);
  EXPECT_EQ(window->cursorZoneResets(), 2);
  MIModifierWatch::reset();
}

}  // namespace

#include <QSlider>

#include "Source/MI/Shell/MITransportActions.h"
#include "Source/MI/Timeline/MIMainScrollView.h"
#include "Source/MI/Timeline/MIObjectRep.h"
#include "Source/MI/Timeline/MIRuler.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"

namespace {

// The controller with its real window: the canvas shows the document and follows the
// controller's zoom, locators and play bar; the canvas's changes come back to it.
class MITimelineWindowCanvasTest : public QtWidgetTest {
protected:
  // The clips cover 48000 to 144000 and 240000 to 288000, the numbers the locator test relies on.
  // Events are processed at the end so that the resize and the show have taken effect before a
  // test reads the view's geometry.
  MITimelineWindowCanvasTest() {
    fA = fDocument.AddClip(fDocument.fTLC, 48000, 96000);
    fB = fDocument.AddClip(fDocument.fTLC, 240000, 48000, 100);
    fWindow = fController.makeWindow();
    fController.setTLC(fDocument.fTLC);
    fWindow->resize(900, 500);
    fWindow->show();
    QCoreApplication::processEvents();
  }
  MITopLevelContainerRep* View() const { return fWindow->topLevelContainerView(); }
  // The cast is unchecked: it holds only while the controller's player is an MIEnginePlayer.
  MEWSObjAudioPlayer* Player() { return static_cast<MIEnginePlayer&>(fController.player()).player(); }

  // The order of the members matters. The controller takes pointers to the document's model and to
  // the recording side, so both are built before it and destroyed after it; the engine outlives
  // them all.
  DocumentEngine fEngine;
  WindowDocument fDocument;
  RecordingDocumentSide fSide;
  MIMainViewController fController{fDocument.fModel.get(), &fSide};
  MITimelineWindow* fWindow = nullptr;
  MIObject* fA = nullptr;
  MIObject* fB = nullptr;
};

// Follows the zoom in both directions: indexes set on the controller must reach the view and the
// sliders, and a step made on the view must reach the controller and the settings.
TEST_F(MITimelineWindowCanvasTest, TheCanvasShowsTheDocumentAtTheControllersZoom) {
  EXPECT_EQ(fController.timeline(), View());
  EXPECT_EQ(View()->representedObject(), fDocument.fTLC);
  EXPECT_NE(View()->representationOf(fA), nullptr);
  EXPECT_NE(View()->representationOf(fB), nullptr);
  EXPECT_EQ(View()->hZoomIndex(), 44u);
  EXPECT_EQ(View()->vZoomIndex(), 2u);
  EXPECT_EQ(fWindow->mainScrollView()->fHZoomSlider->value(), 44);
  EXPECT_EQ(fWindow->mainScrollView()->fVZoomSlider->value(), 2);

  fController.setZoomIndexes(50, 3);
  EXPECT_EQ(View()->hZoomIndex(), 50u);
  EXPECT_EQ(View()->vZoomIndex(), 3u);
  EXPECT_EQ(fWindow->mainScrollView()->fHZoomSlider->value(), 50);
  // Both indexes are out of range. They go back to the defaults 44 and 2 instead of being clamped
  // to the nearest end or left at 50 and 3.
  fController.setZoomIndexes(500, -1);
  EXPECT_EQ(View()->hZoomIndex(), 44u);
  EXPECT_EQ(View()->vZoomIndex(), 2u);

  // A zoom step of the view comes back to the controller and the settings.
  fSide.fSettings.clear();
  ASSERT_TRUE(View()->setHZoom(46));
  EXPECT_EQ(fController.hZoomIndex(), 46u);
  ASSERT_FALSE(fSide.fSettings.empty());
  // The settings are recorded as pairs of strings, so the index arrives as the text 46; it must be
  // the first entry written after the clear.
  EXPECT_EQ(fSide.fSettings.front(), (std::pair<std::string, std::string>{"hZoomIndex", "46"}));
}

TEST_F(MITimelineWindowCanvasTest, LocatorsAndThePlayBarReachTheCanvas) {
  fController.addObjectToSelection(View()->representationOf(fA));
  fController.addObjectToSelection(View()->representationOf(fB));
  EXPECT_TRUE(View()->representationOf(fA)->isSelected());
  // The locators take the outer edges of the whole selection: the start of the first clip, 48000,
  // and the end of the second, 240000 + 48000 = 288000. The gap between the clips plays no part.
  fController.setLocatorsFromSelection();
  EXPECT_EQ(View()->getLeftLocatorTime(), 48000);
  EXPECT_EQ(View()->getRightLocatorTime(), 288000);
  EXPECT_EQ(fWindow->leftLocatorPosition(), 48000);

  MITransportActions actions;
  // The tick does nothing while the application is inactive, so the test answers for it and does
  // not depend on which window has the focus.
  actions.isActive = [] { return true; };
  actions.setCurrentController(&fController);
  actions.transport().goToRightLocator();
  EXPECT_EQ(View()->getCurrentPlayBarTime(), 288000);
  // The player has to be playing before the tick, because a tick on a stopped player leaves the
  // bar alone.
  Player()->Play();
  fDocument.doc()->Seek(96000);
  actions.transport().playBarTimerTicked();
  EXPECT_EQ(View()->getCurrentPlayBarTime(), 96000);
  Player()->Stop();
  auto guides = fController.selectionGuides();
  ASSERT_TRUE(guides.has_value());
  // The guides are in pixels while the locators are times, so they are compared through the view's
  // own conversion at its current zoom.
  EXPECT_DOUBLE_EQ(guides->first, View()->vostTimeToPixel(48000));
  EXPECT_DOUBLE_EQ(guides->second, View()->vostTimeToPixel(288000));
}

// The view keeps no separate selection: its calls change the controller's, whose entries hold the
// model object, and clearing it also resets the selected state of the representation.
TEST_F(MITimelineWindowCanvasTest, TheCanvasSelectsThroughTheController) {
  View()->addObjectToSelection(View()->representationOf(fB));
  ASSERT_EQ(fController.selection()->count(), 1);
  EXPECT_EQ(fController.selection()->objectAtIndex(0).object.get(), fB);
  View()->clearSelection();
  EXPECT_EQ(fController.selection()->count(), 0);
  EXPECT_FALSE(View()->representationOf(fB)->isSelected());
}

}  // namespace

namespace {

// With y growing upwards, keeping the top edge means raising the origin by the 100 pixels of lost
// height. If the origin were corrected twice for one resize, maxY would end up 100 too high, which
// the first check catches.
TEST_F(MITimelineWindowCanvasTest, ResizingKeepsTheTopOfTheVisibleTimelineOnce) {
  const MIPixelRect before = View()->visiblePixelRect();
  fWindow->resize(fWindow->width(), fWindow->height() - 100);
  QCoreApplication::processEvents();
  const MIPixelRect after = View()->visiblePixelRect();
  EXPECT_DOUBLE_EQ(after.maxY(), before.maxY());
  EXPECT_DOUBLE_EQ(after.height, before.height - 100);
}

}  // namespace
