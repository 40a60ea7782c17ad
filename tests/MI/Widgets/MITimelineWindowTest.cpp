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

TEST_F(MITimelineWindowTest, TheWindowIsPlacedOnItsScreenAndReportsMoves) {
  EngineForWidgets engine;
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
  EXPECT_NEAR(frame.y + frame.height, expected.y + expected.height, 1.0);

  window->show();
  side.fSettings.clear();
  window->move(window->pos() + QPoint(30, 20));
  QCoreApplication::processEvents();
  ASSERT_FALSE(side.fSettings.empty());
  EXPECT_EQ(side.fSettings.back().first, "windowFrame");

  // The controller writes through the window.
  document.doc()->Seek(4800);
  controller.updatePlayBar();
  EXPECT_EQ(window->playBarPosition(), 4800);
}

TEST_F(MITimelineWindowTest, YUpConversionsRoundTrip) {
  const QRect r(100, 50, 400, 300);
  EXPECT_EQ(MIScreenRectFromYUp(MIScreenRectToYUp(r)), r);
  const int bottom = QGuiApplication::primaryScreen()->virtualGeometry().bottom() + 1;
  EXPECT_FLOAT_EQ(MIScreenRectToYUp(r).y, static_cast<float>(bottom - 350));
}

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
