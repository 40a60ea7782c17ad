// The splash and the about box on the offscreen platform: the splash stays two seconds from
// the end of launching, without sleeping, centred on the screen of the menu bar, and the
// about box closes on the first left press or key press, which reaches nothing else.
#include "Source/MI/Shell/MISplash.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "App/QtWidgetTestSupport.h"
#include "Source/MI/Shell/MIToolkit.h"

namespace {

using MISplashTest = QtWidgetTest;

TEST_F(MISplashTest, TheSplashIsABorderlessPictureShowingTheVersion) {
  QPointer<MISplash> splash = MISplash::splash();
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
  // Centred on the screen of the menu bar, or the primary screen when none has one.
  QScreen* screen = MIMenubarScreen() != nullptr ? MIMenubarScreen() : QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_LE((window->frameGeometry().center() - screen->geometry().center()).manhattanLength(), 1);
  delete splash.data();
}

// However long launching took, the splash stays two seconds from its end, counted on a
// timer: the call returns at once and events keep flowing.
TEST_F(MISplashTest, TheSplashStaysTwoSecondsFromTheEndOfLaunchingWithoutSleeping) {
  QPointer<MISplash> splash = MISplash::splash();
  // Launching takes a while.
  QTest::qWait(300);
  splash->applicationWillFinishLaunching();
  ASSERT_TRUE(splash);
  EXPECT_EQ(splash->pendingCloseMs(), 2000);
  EXPECT_TRUE(splash->window()->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !splash || !splash->window() || !splash->window()->isVisible(); }, 10000));
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(splash);
  EXPECT_EQ(MISplash::current(), nullptr);
}

// An alert of launching (a document of the command line that cannot be opened) is not left
// under the splash: the splash goes as the alert comes up; windows that are not modal leave
// it standing.
TEST_F(MISplashTest, AModalAlertShownWhileLaunchingTakesTheSplashsPlace) {
  QPointer<MISplash> splash = MISplash::splash();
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
