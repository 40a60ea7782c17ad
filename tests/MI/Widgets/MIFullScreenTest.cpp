// Full screen on real widgets (offscreen): entering shows the viewer's picture fitted and
// centred on the chosen screen with the stored magnification at 1.0, leaving (by any key)
// brings the magnification back; Cancel changes nothing; without a movie the item is off;
// the cursor hides on the window's clock; one screen skips the dialog; the screen map
// answers Tab and clicks.

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QProcessEnvironment>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "App/QtWidgetTestSupport.h"
#include "Source/MI/Document/MIDocumentSettings.h"
#include "Source/MI/Palettes/MIFullScreenVideoWindow.h"
#include "Source/MI/Palettes/MIMovieView.h"
#include "Source/MI/Palettes/MIPaletteController.h"
#include "Source/MI/Palettes/MIViewerController.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIUserDefaults.h"
#include "support/TestFolder.h"

namespace {

// This test program run again with ARGS in ENVIRONMENT: its exit status and
// everything it printed. Started by posix_spawn rather than QProcess, whose clone()
// ThreadSanitizer's runtime cannot follow in the child.
struct ChildRun {
  // Stays false when the pipe, the spawn or the wait fails, and when a signal ends the child, so a
  // caller needs only this one check.
  bool exitedWithZero = false;
  std::string output;
};
// The output is read to its end before the child is waited for. The other way round, a child that
// prints more than the pipe can hold would block on its write while the parent waits for its exit.
ChildRun RunThisProgramAgain(const std::vector<std::string>& args, const QProcessEnvironment& environment) {
  // Owns the strings that envp points into. It is filled completely before the first pointer is
  // taken, because a vector that grows moves its strings and would leave earlier pointers
  // dangling.
  std::vector<std::string> env;
  for (const QString& each : environment.toStringList())
    env.push_back(each.toStdString());
  const std::string path = QCoreApplication::applicationFilePath().toStdString();
  // The program's own path goes first, as argv[0] by convention; the caller's arguments follow it.
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& each : args)
    argv.push_back(const_cast<char*>(each.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& each : env)
    envp.push_back(each.data());
  envp.push_back(nullptr);

  ChildRun run;
  int pipe[2];
  // Close-on-exec keeps the two pipe descriptors themselves out of the child. The copies made by
  // dup2 do not carry the flag, so the child's stdout and stderr stay open.
  if (pipe2(pipe, O_CLOEXEC) != 0)
    return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
  // Both streams share one pipe, so test failures and other messages land in a single output.
  posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end has to go before the reading starts: while any writer is open, read
  // never reports the end and the loop below would wait forever.
  close(pipe[1]);
  char block[4096];
  // Zero from read means that the last writer has closed. An interrupted read is tried again,
  // another error ends the loop, and after a failed spawn nothing is read at all.
  for (ssize_t n; spawned == 0 && (n = read(pipe[0], block, sizeof block)) != 0;) {
    if (n > 0)
      run.output.append(block, static_cast<size_t>(n));
    else if (errno != EINTR)
      break;
  }
  close(pipe[0]);
  int status = 0;
  if (spawned == 0 && waitpid(pid, &status, 0) == pid)
    run.exitedWithZero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

class MIFullScreenTest : public QtWidgetTest {
protected:
  MIFullScreenTest() {
    // The callbacks capture the fixture and read its members when called, so a test changes what
    // the viewer sees just by assigning to fDocument, fCodec or fPicked.
    fController = std::make_unique<MIPaletteController>(fDefaults, &fActions, [this] { return fDocument != nullptr; });
    MIViewerHost host;
    host.currentDocument = [this] { return fDocument; };
    host.settings = [this]() -> MIDocumentSettings* { return fDocument != nullptr ? &fSettings : nullptr; };
    host.workingCodecType = [this] { return fCodec; };
    host.currentPicture = [] { return QTImage(720, 540, QTPixel{10, 20, 30, 255}); };
    fViewer = fController->addPalette<MIViewerController>(host);
    // Stands in for the dialog in the tests: the viewer gets fPicked at once, and a null fPicked
    // plays the part of Cancel.
    fViewer->setScreenPicker([this] { return fPicked; });
  }

  QAction* FullScreenItem() {
    // The item's enabled and checked states are brought up to date first, so tests call this again
    // after each change instead of trusting states read earlier.
    fActions.validate();
    return fActions.action(QString::fromLatin1(MIActionId::kViewerFullScreen));
  }

  // The order of the members matters: fDefaults takes its path from fFolder and fDocument points
  // into fDocumentObject. Destruction runs backwards, so fController goes before the defaults and
  // actions it was given.
  TestFolder fFolder{"fullscreen"};
  MIUserDefaults fDefaults{QString::fromStdString(fFolder.File("defaults.conf"))};
  MIActionRegistry fActions;
  std::unique_ptr<QObject> fDocumentObject = std::make_unique<QObject>();
  QObject* fDocument = fDocumentObject.get();
  MIDocumentSettings fSettings;
  // The tests use 1 for a document with a movie and -1 for one without.
  int fCodec = 1;
  QScreen* fPicked = QGuiApplication::primaryScreen();
  std::unique_ptr<MIPaletteController> fController;
  MIViewerController* fViewer = nullptr;
};

TEST_F(MIFullScreenTest, EnteringFitsThePictureStoresOneAndAnyKeyLeavesRestoringTheMagnification) {
  fViewer->currentDocumentChanged(fDocument);
  // The later checks rest on this start value: 0.5 differs from the 1.0 stored in full screen, so
  // a missing restore would show.
  ASSERT_EQ(fSettings.real(kMISettingViewerMagnification), 0.5);
  QAction* item = FullScreenItem();
  ASSERT_TRUE(item->isEnabled());
  EXPECT_FALSE(item->isChecked());
  item->trigger();
  ASSERT_TRUE(fViewer->isFullScreen());
  EXPECT_TRUE(FullScreenItem()->isChecked());
  EXPECT_EQ(fSettings.real(kMISettingViewerMagnification), 1.0);
  EXPECT_EQ(fViewer->magnification(), 1.0f);

  const QRect screen = fPicked->geometry();
  // 720 by 540 repeats the size of the picture that the fixture's host hands out; the two have to
  // change together.
  const NSRect fitted = MIFullScreenPictureRect(720, 540, static_cast<float>(screen.width()),
                                                static_cast<float>(screen.height()));
  MIMovieView* picture = fViewer->fullScreenMovieView();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->geometry(), QRect(static_cast<int>(fitted.x), static_cast<int>(fitted.y),
                                       static_cast<int>(fitted.width), static_cast<int>(fitted.height)));
  EXPECT_TRUE(picture->hasPicture());
  // The picture has moved rather than been doubled: the viewer's own view is empty until full
  // screen ends.
  EXPECT_FALSE(fViewer->movieView()->hasPicture());
  EXPECT_EQ(fViewer->fullScreenWindow()->geometry(), screen);

  QTest::keyClick(fViewer->fullScreenWindow(), Qt::Key_A);
  EXPECT_FALSE(fViewer->isFullScreen());
  EXPECT_EQ(fSettings.real(kMISettingViewerMagnification), 0.5);
  // The full-screen view is gone from here on, so the pointer taken above must not be used again.
  EXPECT_EQ(fViewer->fullScreenMovieView(), nullptr);
  EXPECT_TRUE(fViewer->movieView()->hasPicture());
}

TEST_F(MIFullScreenTest, CancelChangesNothingAndAMagnificationItemLeavesFullScreen) {
  fViewer->currentDocumentChanged(fDocument);
  fPicked = nullptr;
  fViewer->setFullScreen(true);
  EXPECT_FALSE(fViewer->isFullScreen());
  EXPECT_EQ(fSettings.real(kMISettingViewerMagnification), 0.5);
  EXPECT_TRUE(fViewer->movieView()->hasPicture());

  fPicked = QGuiApplication::primaryScreen();
  fViewer->setFullScreen(true);
  ASSERT_TRUE(fViewer->isFullScreen());
  // Choosing a magnification ends full screen too, but the chosen 2.0 is what stays stored, not
  // the 0.5 from before entering.
  fViewer->viewBackstage2x();
  EXPECT_FALSE(fViewer->isFullScreen());
  EXPECT_EQ(fSettings.real(kMISettingViewerMagnification), 2.0);
}

TEST_F(MIFullScreenTest, WithoutAMovieTheItemIsDisabledAndNothingHappens) {
  // No document.
  fDocument = nullptr;
  EXPECT_FALSE(FullScreenItem()->isEnabled());
  // A document without a movie.
  fDocument = fDocumentObject.get();
  fCodec = -1;
  fViewer->currentDocumentChanged(fDocument);
  EXPECT_FALSE(FullScreenItem()->isEnabled());
  // Calls the viewer directly, past the disabled item: the refusal must hold there as well.
  fViewer->setFullScreen(true);
  EXPECT_FALSE(fViewer->isFullScreen());
  // The viewer closed: no movie view.
  fCodec = 1;
  fViewer->currentDocumentChanged(fDocument);
  EXPECT_TRUE(FullScreenItem()->isEnabled());
  fViewer->window()->close();
  EXPECT_FALSE(FullScreenItem()->isEnabled());
}

TEST_F(MIFullScreenTest, TheCursorHidesAtOnceAndAgainFiveSecondsAfterTheLastMotion) {
  // The window reads this variable through the clock set below, so the test moves time by
  // assignment and never waits.
  double now = 50.0;
  MIFullScreenVideoWindow window;
  window.setClock([&now] { return now; });
  window.makeKeyAndOrderFront(QGuiApplication::primaryScreen());
  EXPECT_EQ(window.cursor().shape(), Qt::BlankCursor);
  now = 51.0;
  window.mouseMovedTo({100, 100});
  EXPECT_NE(window.cursor().shape(), Qt::BlankCursor);
  now = 55.5;
  window.hideCursor();  // the timer's firing before the motion's 5 s are up
  EXPECT_NE(window.cursor().shape(), Qt::BlankCursor);
  now = 56.0;
  // The motion came at 51.0, so 55.5 is only 4.5 s later and the cursor stays, while 56.0 is
  // exactly 5 s later and already counts as up.
  window.hideCursor();
  EXPECT_EQ(window.cursor().shape(), Qt::BlankCursor);
  window.orderOut();
  EXPECT_FALSE(window.isVisible());
  EXPECT_NE(window.cursor().shape(), Qt::BlankCursor);
}

TEST_F(MIFullScreenTest, TheMenuBarStripLetsTheMenusOverThePictureAndBackDown) {
  MIFullScreenVideoWindow window;
  window.makeKeyAndOrderFront(QGuiApplication::primaryScreen());
  window.mouseMovedTo({100, 5});
  EXPECT_TRUE(window.isAtTopLevel());  // no strip tracked on this screen yet
  window.showMenuBarUnderMouse(true);
  window.mouseMovedTo({100, 5});
  EXPECT_FALSE(window.isAtTopLevel());
  window.mouseMovedTo({100, 300});
  EXPECT_TRUE(window.isAtTopLevel());
  // Goes back into the strip first, so that the window is down when tracking ends and the next
  // check shows that ending it raises the window.
  window.mouseMovedTo({100, 5});
  window.showMenuBarUnderMouse(false);
  EXPECT_TRUE(window.isAtTopLevel());
  EXPECT_FALSE(window.tracksMenuBarStrip());
  window.orderOut();
}

TEST_F(MIFullScreenTest, OneScreenSkipsTheDialogAndTheMapAnswersTabAndClicks) {
  // Asked only with one screen, since with more the picker would open its modal dialog and nobody
  // here would answer it.
  if (QGuiApplication::screens().size() == 1) {
    EXPECT_EQ(MIPickScreenController::sharedPickScreenController().pickScreen(), QGuiApplication::primaryScreen());
    EXPECT_EQ(MIPickScreenController::sharedPickScreenController().window()->isVisible(), false);
  }

  // The tops are level and the second screen is 1024 - 768 = 256 shorter, which makes the gap
  // below it that the last click aims at.
  MIScreensView view({{0, 0, 1280, 1024}, {1280, 0, 1024, 768}}, 0);
  view.resize(461, 300);
  view.show();
  EXPECT_EQ(view.map().selected(), 0u);
  QTest::keyClick(&view, Qt::Key_Tab);
  EXPECT_EQ(view.map().selected(), 1u);
  // Tab wraps from the last screen to the first.
  QTest::keyClick(&view, Qt::Key_Tab);
  EXPECT_EQ(view.map().selected(), 0u);
  const NSRect second = view.map().mappedFrame(1);
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(static_cast<int>(second.x + 20), static_cast<int>(second.y + 20)));
  EXPECT_EQ(view.map().selected(), 1u);
  // The gap below the smaller screen keeps the choice.
  QTest::mouseClick(&view, Qt::LeftButton, {},
                    QPoint(static_cast<int>(second.x + 20), static_cast<int>(second.y + second.height + 10)));
  EXPECT_EQ(view.map().selected(), 1u);
  // A map of given frames has no platform screens behind it.
  EXPECT_EQ(view.getSelectedScreen(), nullptr);
}

// Needs two screens: with one, the test runs itself again in a child process on the
// offscreen platform given a configuration with two screens.
TEST_F(MIFullScreenTest, WithTwoScreensTheDialogPicksTheTabbedScreenAndCancelPicksNone) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.size() < 2) {
    // The variable marks the child. If the child still sees one screen, it fails here instead of
    // starting another child, and so on without end.
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("STROVANE_TWO_SCREEN_CHILD")) << "the two-screen platform shows one screen";
    TestFolder folder;
    const QString config = QString::fromStdString(folder.File("screens.json"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"screens":[)"
               R"({"name":"Left","x":0,"y":0,"width":1280,"height":1024,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},)"
               R"({"name":"Right","x":1280,"y":0,"width":1024,"height":768,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    // Closed before the child starts, so that the whole configuration is on disk when it reads it.
    file.close();
    const testing::TestInfo* self = testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt chooses its platform when the application object is made, so a second screen needs a new
    // process.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    env.insert(QStringLiteral("STROVANE_TWO_SCREEN_CHILD"), QStringLiteral("1"));
    const ChildRun child = RunThisProgramAgain(
        {std::string("--gtest_filter=") + self->test_suite_name() + "." + self->name()}, env);
    EXPECT_TRUE(child.exitedWithZero) << child.output;
    // A zero exit alone proves little, as a filter that matches no test can also end with zero;
    // this line shows that the one test ran and passed.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
    return;
  }
  MIPickScreenController& picker = MIPickScreenController::sharedPickScreenController();
  // The picker is shared by the whole process and may hold an earlier choice, so the start is
  // read, not assumed.
  const size_t start = picker.screensView()->map().selected();
  // Set up before pickScreen, which does not return until the dialog has been answered.
  WhenModalShows<QDialog>([](QDialog& dialog) {
    QTest::keyClick(dialog.findChild<MIScreensView*>(), Qt::Key_Tab);
    dialog.findChild<QPushButton*>(QStringLiteral("ok"))->click();
  });
  QScreen* chosen = picker.pickScreen();
  // With two screens and a start of 1 this gives (1 + 1) % 2 = 0, the same wrap as Tab makes.
  const size_t next = (start + 1) % static_cast<size_t>(screens.size());
  EXPECT_EQ(chosen, screens[static_cast<qsizetype>(next)]);
  EXPECT_FALSE(picker.window()->isVisible());
  WhenModalShows<QDialog>([](QDialog& dialog) { dialog.findChild<QPushButton*>(QStringLiteral("cancel"))->click(); });
  EXPECT_EQ(picker.pickScreen(), nullptr);

  // Full screen on the second screen covers that screen.
  fViewer->setScreenPicker({});
  fViewer->currentDocumentChanged(fDocument);
  WhenModalShows<QDialog>([](QDialog& dialog) {
    auto* view = dialog.findChild<MIScreensView*>();
    // Clicks the middle of the second frame rather than pressing Tab, so the result does not
    // depend on which screen was selected before.
    const NSRect r = view->map().mappedFrame(1);
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(static_cast<int>(r.x + r.width / 2), static_cast<int>(r.y + r.height / 2)));
    dialog.findChild<QPushButton*>(QStringLiteral("ok"))->click();
  });
  fViewer->setFullScreen(true);
  ASSERT_TRUE(fViewer->isFullScreen());
  EXPECT_EQ(fViewer->fullScreenWindow()->geometry(), screens[1]->geometry());
  fViewer->setFullScreen(false);
}

} // namespace
