// The shared progress window as long jobs drive it through the progress reporter: real
// widgets on the offscreen platform, a real click on Cancel.
#include "Source/MI/Shell/MIModalRun.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "App/QtWidgetTestSupport.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzException.h"
#include "Zz/ZzUserCommandLog.h"
#include "support/TestFolder.h"

namespace {

class MIModalRunTest : public QtWidgetTest {
protected:
  void SetUp() override {
    fPrevious = MIProgressBarDlgManager::SetPresenter(&fRun);
    ZzSetUserCommandsLogFileName(fFolder.File("log.txt").c_str());
  }
  void TearDown() override {
    ZzSetUserCommandsLogFileName(nullptr);
    MIProgressBarDlgManager::SetPresenter(fPrevious);
  }

  std::string LogText() const {
    std::ifstream in(fFolder.File("log.txt"));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // A document-like window that has the keyboard before a job starts.
  std::unique_ptr<QWidget> ShowMainWindow() {
    auto main = std::make_unique<QWidget>();
    main->setWindowTitle(QStringLiteral("Song"));
    main->resize(300, 200);
    main->show();
    main->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(main.get()));
    return main;
  }

  // A click as the window system delivers it, so that modality applies.
  static void Click(QWidget* widget) {
    QWidget* top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, widget->rect().center()));
  }

  TestFolder fFolder{"modalrun"};
  MIModalRun fRun;
  MIProgressBarDlgPresenter* fPrevious = nullptr;
};

// The whole progress composes from the sub-tasks, and the bar shows whole percentages.
TEST_F(MIModalRunTest, TheBarShowsTheWholeProgressOfNestedSubTasks) {
  struct Case {
    const char* what;
    bool nested;
    int bar;
  } const cases[] = {
      {"second of four parts, half done: 0.375", false, 38},
      {"first half of the second of four parts, half done: 0.3125", true, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      MIProgressBarDlgManager job("Saving Document", false);
      job.SetNbSubTasks(4);
      job.EnterSubTask();
      job.LeaveSubTask();
      job.EnterSubTask();
      if (c.nested) {
        job.SetNbSubTasks(2);
        job.EnterSubTask();
      }
      job.Update(0.5f);
      EXPECT_EQ(fRun.progressBar()->value(), c.bar);
      EXPECT_EQ(fRun.progressBar()->minimum(), 0);
      EXPECT_EQ(fRun.progressBar()->maximum(), 100);
      QWidget* window = fRun.window();
      EXPECT_TRUE(window->isVisible());
      EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
      EXPECT_EQ(QApplication::activeModalWidget(), window);
      EXPECT_EQ(window->windowTitle(), QStringLiteral("Saving Document"));
      EXPECT_EQ(fRun.titleLabel()->text(), QStringLiteral("Saving Document"));
      EXPECT_TRUE(fRun.cancelButton()->isEnabled());
      EXPECT_EQ(fRun.sessionCount(), 1);
    }
    EXPECT_FALSE(fRun.window()->isVisible());
    EXPECT_EQ(fRun.sessionCount(), 0);
  }
}

// Cancel pressed between two reports: the next report logs "Cancelled", closes the window,
// gives the keyboard back to the window that had it, and throws; the clicks meant for the
// window underneath were blocked meanwhile.
TEST_F(MIModalRunTest, ARealCancelClickMakesTheNextReportThrowAndGivesTheKeyboardBack) {
  const std::unique_ptr<QWidget> main = ShowMainWindow();
  auto* underneath = new QPushButton(QStringLiteral("Edit"), main.get());
  underneath->show();
  int underneathClicks = 0;
  QObject::connect(underneath, &QPushButton::clicked, [&] { ++underneathClicks; });

  MIProgressBarDlgManager job("Copying", false);
  job.Update(0.25f);
  ASSERT_TRUE(fRun.window()->isVisible());
  EXPECT_EQ(fRun.progressBar()->value(), 25);
  Click(underneath);
  job.Update(0.5f);
  EXPECT_EQ(underneathClicks, 0);

  Click(fRun.cancelButton());
  EXPECT_EQ(LogText().find("Cancelled"), std::string::npos);
  bool cancelled = false;
  try {
    job.Update(0.75f);
  } catch (ZzExceptionCancel* e) {
    cancelled = true;
    EXPECT_EQ(e->ErrorMessage(), nullptr);
    delete e;
  } catch (ZzException* e) {
    delete e;
  }
  EXPECT_TRUE(cancelled);
  EXPECT_NE(LogText().find(" : Cancelled\n"), std::string::npos);
  EXPECT_FALSE(fRun.window()->isVisible());
  EXPECT_EQ(fRun.sessionCount(), 0);
  EXPECT_TRUE(job.IsDeleted());
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == main.get(); }, 2000))
      << "the active window is " << QApplication::activeWindow();
  // The window underneath takes clicks again.
  Click(underneath);
  EXPECT_EQ(underneathClicks, 1);
}

// A job that may not be cancelled shows a disabled Cancel, ignores the window's close box,
// and its reports return normally.
TEST_F(MIModalRunTest, AJobWithoutCancelCannotBeStoppedFromTheWindow) {
  MIProgressBarDlgManager job("Undo Move", true);
  job.Update(0.1f);
  EXPECT_FALSE(fRun.cancelButton()->isEnabled());
  Click(fRun.cancelButton());
  EXPECT_FALSE(fRun.window()->close());
  EXPECT_NO_THROW(job.Update(0.9f));
  EXPECT_TRUE(fRun.window()->isVisible());
  EXPECT_EQ(fRun.progressBar()->value(), 90);
}

// The progress window shows over the middle of the document's window, not at the screen's
// corner: centred on the window given as its anchor, else on the window that was active.
TEST_F(MIModalRunTest, TheWindowShowsCentredOnTheDocumentWindow) {
  QWidget document;
  document.setGeometry(200, 150, 900, 700);
  document.show();
  QWidget other;
  other.setGeometry(20, 20, 100, 100);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  for (bool anchored : {true, false}) {
    SCOPED_TRACE(anchored ? "anchored" : "active window");
    fRun.setAnchorWindow([&]() -> QWidget* { return anchored ? &document : nullptr; });
    QWidget* centre = anchored ? &document : &other;
    {
      MIProgressBarDlgManager job("Exporting project", true);
      job.Update(0.5f);
      const QPoint offset = fRun.window()->frameGeometry().center() - centre->frameGeometry().center();
      // Centred as it first showed: a title set afterwards may widen it by a few pixels.
      EXPECT_LE(offset.manhattanLength(), 16) << offset.x() << ", " << offset.y();
      job.Delete();
    }
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  }
  fRun.setAnchorWindow({});
}

// Closing the window from the window manager is Cancel when Cancel is enabled.
TEST_F(MIModalRunTest, TheCloseBoxCancelsAJobThatMayBeCancelled) {
  MIProgressBarDlgManager job("Exporting Audio", false);
  job.Update(0.1f);
  EXPECT_FALSE(fRun.window()->close());
  bool cancelled = false;
  try {
    job.Update(0.2f);
  } catch (ZzExceptionCancel* e) {
    cancelled = true;
    delete e;
  }
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(fRun.window()->isVisible());
}

// A session stopped by someone else answers that code: the report throws a plain exception
// and the window stays until the reporter is destroyed.
TEST_F(MIModalRunTest, AStopWithAnotherCodeThrowsAPlainExceptionAndKeepsTheWindow) {
  {
    MIProgressBarDlgManager job("Preparing Export", false);
    job.Update(0.3f);
    fRun.stopModalWithCode(7);
    bool plain = false;
    try {
      job.Update(0.4f);
    } catch (ZzExceptionCancel* e) {
      delete e;
    } catch (ZzException* e) {
      plain = true;
      delete e;
    }
    EXPECT_TRUE(plain);
    EXPECT_TRUE(fRun.window()->isVisible());
    EXPECT_EQ(LogText().find("Cancelled"), std::string::npos);
  }
  EXPECT_FALSE(fRun.window()->isVisible());
  EXPECT_EQ(fRun.sessionCount(), 0);
}

// An inner job reuses the window with its own session: it retitles it and starts the bar at
// 0; a Cancel then reaches the inner job only, and the outer one reports on.
TEST_F(MIModalRunTest, AnInnerJobRunsItsOwnSessionOnTheSameWindow) {
  MIProgressBarDlgManager outer("Opening project", false);
  outer.Update(0.6f);
  EXPECT_EQ(fRun.progressBar()->value(), 60);
  {
    MIProgressBarDlgManager inner("Computing preview...", false);
    inner.Update(0.1f);
    EXPECT_EQ(fRun.sessionCount(), 2);
    EXPECT_EQ(fRun.window()->windowTitle(), QStringLiteral("Computing preview..."));
    EXPECT_EQ(fRun.progressBar()->value(), 10);
    Click(fRun.cancelButton());
    bool cancelled = false;
    try {
      inner.Update(0.2f);
    } catch (ZzExceptionCancel* e) {
      cancelled = true;
      delete e;
    }
    EXPECT_TRUE(cancelled);
  }
  EXPECT_EQ(fRun.sessionCount(), 1);
  EXPECT_NO_THROW(outer.Update(0.7f));
  EXPECT_EQ(fRun.progressBar()->value(), 70);
}

// A window system that gives the keyboard to `fNext` as soon as the window watched is hidden
// (the window next in its stack), before the application can say where it should go.
class KeyboardToNextWhenHidden : public QObject {
public:
  explicit KeyboardToNextWhenHidden(QWidget* next) : fNext(next) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Hide) {
      fNext->activateWindow();
      QApplication::processEvents();
      fHandedOver = QApplication::activeWindow() == fNext;
    }
    return false;
  }
  QWidget* fNext;
  bool fHandedOver = false;
};

// A job that begins while no window has the keyboard (the alert that had it was just answered)
// gives the keyboard to its document window when its progress window goes, even where the
// window system hands it first to another window of the application, a palette: the
// document's shortcuts work at once, with no click first.
TEST_F(MIModalRunTest, TheKeyboardGoesBackToTheDocumentRatherThanToAPalette) {
  const std::unique_ptr<QWidget> main = ShowMainWindow();
  QWidget palette(main.get(), Qt::Tool);
  palette.setWindowTitle(QStringLiteral("Mixer"));
  palette.setGeometry(20, 20, 120, 90);
  palette.show();
  QWidget alert;
  alert.show();
  alert.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&alert));
  alert.hide();
  fRun.setAnchorWindow([&]() -> QWidget* { return main.get(); });
  KeyboardToNextWhenHidden windowSystem(&palette);
  fRun.window()->installEventFilter(&windowSystem);
  {
    MIProgressBarDlgManager job("Normalizing", false);
    job.Update(0.5f);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == fRun.window(); }, 2000));
  }
  fRun.window()->removeEventFilter(&windowSystem);
  EXPECT_FALSE(fRun.window()->isVisible());
  EXPECT_TRUE(windowSystem.fHandedOver);
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == main.get(); }, 2000))
      << "the active window is " << (QApplication::activeWindow() == &palette ? "the palette" : "another");
  fRun.setAnchorWindow({});
}

// A window that was active when the job began and was destroyed during it is never touched
// again when the job ends.
TEST_F(MIModalRunTest, AFormerlyActiveWindowDestroyedDuringTheJobIsLeftAlone) {
  std::unique_ptr<QWidget> main = ShowMainWindow();
  MIProgressBarDlgManager job("Creating Text Clip...", false);
  job.Update(0.5f);
  main.reset();
  job.Delete();
  EXPECT_FALSE(fRun.window()->isVisible());
  EXPECT_EQ(fRun.sessionCount(), 0);
}

}  // namespace
