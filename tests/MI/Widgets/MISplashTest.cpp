// The splash and the about box on the offscreen platform: the splash stays until it has
// been up two seconds on its clock (a fake one here) without sleeping, and the about box
// closes on the first left press or key press, which reaches nothing else.
#include "Source/MI/Shell/MISplash.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "App/QtWidgetTestSupport.h"

namespace {

using MISplashTest = QtWidgetTest;

TEST_F(MISplashTest, TheSplashIsABorderlessPictureShowingTheVersion) {
  int64_t now = 0;
  QPointer<MISplash> splash = MISplash::splash([&now] { return now; });
  ASSERT_TRUE(splash);
  QWidget* window = splash->window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  auto* view = dynamic_cast<MISplashView*>(window);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->version()->text(), "v. 1.5");
  EXPECT_TRUE(view->name()->text().isEmpty());
  EXPECT_TRUE(view->company()->text().isEmpty());
  EXPECT_TRUE(view->text()->text().isEmpty());
  // The box's frame, with y counted from the top of the picture.
  EXPECT_EQ(view->box()->geometry(), QRect(288, MISplashView::kHeight - 256 - 62, 280, 62));
  now = 2500;
  splash->applicationWillFinishLaunching();
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(splash);
}

TEST_F(MISplashTest, LaunchingThatEndsEarlyKeepsTheSplashForTheRestOfTwoSecondsWithoutSleeping) {
  int64_t now = 1000;
  QPointer<MISplash> splash = MISplash::splash([&now] { return now; });
  now = 1600;
  splash->applicationWillFinishLaunching();
  // Returned at once, still up, going in the remaining 1400 ms.
  ASSERT_TRUE(splash);
  EXPECT_EQ(splash->pendingCloseMs(), 1400);
  EXPECT_TRUE(splash->window()->isVisible());
  QApplication::processEvents();
  EXPECT_TRUE(splash);
  delete splash.data();
  EXPECT_EQ(MISplash::current(), nullptr);
}

// An alert of launching (a document of the command line that cannot be opened) is not left
// under the splash: the splash goes as the alert comes up; windows that are not modal leave
// it standing.
TEST_F(MISplashTest, AModalAlertShownWhileLaunchingTakesTheSplashsPlace) {
  int64_t now = 0;
  QPointer<MISplash> splash = MISplash::splash([&now] { return now; });
  ASSERT_TRUE(splash);
  QWidget palette;
  palette.show();
  EXPECT_TRUE(splash->window()->isVisible());

  QMessageBox alert(QMessageBox::Warning, QStringLiteral("Can't open"), QStringLiteral("No such document."));
  alert.setWindowModality(Qt::ApplicationModal);
  QPointer<QWidget> window = splash->window();
  alert.show();
  EXPECT_TRUE(!window || !window->isVisible());
  alert.hide();
  // Launching ends after the alert: nothing comes back up.
  if (splash) splash->applicationWillFinishLaunching();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(splash);
  EXPECT_EQ(MISplash::current(), nullptr);
}

TEST_F(MISplashTest, TheAboutBoxClosesOnAKeyThatReachesNothingElse) {
  QLineEdit field;
  field.show();
  field.activateWindow();
  field.setFocus();
  QWidget* shown = nullptr;
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == "About") shown = w;
    QTest::keyClick(&field, Qt::Key_A);
  });
  MISplash::aboutbox();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(field.text().isEmpty());
}

TEST_F(MISplashTest, TheAboutBoxIgnoresMovesAndRightClicksAndClosesOnALeftPressItConsumes) {
  QPushButton button(QStringLiteral("Elsewhere"));
  button.resize(120, 40);
  button.show();
  int pressed = 0;
  QObject::connect(&button, &QPushButton::pressed, [&] { ++pressed; });
  bool stillUpAfterMoves = false;
  QTimer::singleShot(0, [&] {
    QTest::mouseMove(&button, QPoint(10, 10));
    QTest::mousePress(&button, Qt::RightButton, {}, QPoint(10, 10));
    QTest::mouseRelease(&button, Qt::RightButton, {}, QPoint(10, 10));
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == "About") stillUpAfterMoves = true;
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
  });
  MISplash::aboutbox();
  EXPECT_TRUE(stillUpAfterMoves);
  EXPECT_EQ(pressed, 0);
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible() && w->windowTitle() == "About");
}

}  // namespace
