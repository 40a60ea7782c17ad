// The windows of the timeline geometry functions, as real widgets on the offscreen platform.
#include "Source/MI/Shell/MIGeometryWindows.h"

#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

#include "App/QtWidgetTestSupport.h"

namespace {

using MIGeometryWindowsTest = QtWidgetTest;

// The place and the title handed in change nothing: the caller places, titles and shows.
TEST_F(MIGeometryWindowsTest, ANewClipSheetIsAnEmptyHiddenUntitledUnplacedResizableWindow) {
  // An untouched dialog supplies the position to compare with, so the test does not assume what
  // Qt's default is.
  const QDialog plain;
  // The second case is negative, fractional and titled, so an origin or title that was used after
  // all would show.
  struct Case {
    NSPoint origin;
    QString title;
  } const cases[] = {
      {NSPoint{0, 0}, QString()},
      {NSPoint{-50.5f, 1200}, QStringLiteral("New Clip")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    // The caller owns the window; it has no parent that would delete it.
    const std::unique_ptr<QDialog> window = CreateNewClipSheetWindow(c.origin, c.title);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_FALSE(window->isVisible());
    // Deferred: no native window before it is shown.
    EXPECT_FALSE(window->testAttribute(Qt::WA_WState_Created));
    EXPECT_TRUE(window->windowTitle().isEmpty());
    EXPECT_EQ(window->pos(), plain.pos());
    EXPECT_EQ(window->size(), QSize(400, 400));
    EXPECT_TRUE(window->children().isEmpty());
    EXPECT_EQ(window->windowModality(), Qt::WindowModal);
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes would fix the window's size, so a difference means it can be
    // resized.
    EXPECT_NE(window->minimumSize(), window->maximumSize());
  }
}

TEST_F(MIGeometryWindowsTest, ANewClipSheetOpensWithAContentOf400By400AndResizes) {
  const std::unique_ptr<QDialog> window = CreateNewClipSheetWindow(NSPoint{10, 10}, QStringLiteral("ignored"));
  window->show();
  // The sizes are read only once the window is really on the screen, since showing it may still
  // change them.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->geometry().size(), QSize(400, 400));
  // The contents start at 0, 0 and fill the window, so no margin is taken from the 400 by 400.
  EXPECT_EQ(window->contentsRect(), QRect(0, 0, 400, 400));
  EXPECT_TRUE(window->windowTitle().isEmpty());
  // One side grows and the other shrinks, so neither is held at 400.
  window->resize(640, 300);
  EXPECT_EQ(window->size(), QSize(640, 300));
  window->close();
  EXPECT_FALSE(window->isVisible());
}

}  // namespace
