// The application object on the offscreen platform: key commands with their focus rules
// against real widgets, their precedence over menu shortcuts, Undo and Redo routing, the
// quit protocol and the last-resort catch.
#include "Source/MI/Shell/MIShellApplication.h"

#include <QDeadlineTimer>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Source/MI/Model/MIRunUserAction.h"
#include "Zz/ZzException.h"
#include "support/MIPortFakes.h"

namespace {

// What the routed actions were asked, in order.
struct RouteLog {
  std::vector<std::string> calls;
  bool hasDocument = true;
  bool allowQuit = true;

  void install(MIActionRoutes& routes) {
    routes.startPlaying = [this] { calls.push_back("play"); };
    routes.stopPlaying = [this] { calls.push_back("stop"); };
    routes.deleteSelection = [this] { calls.push_back("delete"); };
    routes.nudgeSelection = [this](uint32_t key, uint32_t flags) {
      calls.push_back("nudge " + std::to_string(key) + " " + std::to_string(flags));
    };
    routes.undoDocument = [this] {
      calls.push_back("undo");
      return hasDocument;
    };
    routes.redoDocument = [this] {
      calls.push_back("redo");
      return hasDocument;
    };
    routes.hasCurrentDocument = [this] { return hasDocument; };
    routes.closeAllDocumentsForQuit = [this] {
      calls.push_back("close documents");
      return allowQuit;
    };
    routes.setShouldDisplayStartingPoint = [this](bool show) {
      calls.push_back(show ? "starting point on" : "starting point off");
    };
  }
};

std::string Nudge(char16_t key, uint32_t flags) {
  return "nudge " + std::to_string(key) + " " + std::to_string(flags);
}

class MIShellApplicationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "MIWidgetsTests";
    static char* argv[] = {name, nullptr};
    sApp = std::make_unique<MIShellApplication>(argc, argv);
  }
  static void TearDownTestSuite() { sApp.reset(); }

  void SetUp() override {
    fLog.install(sApp->routes());
    sApp->registerApplicationKeyCommands(this);
    // A timeline window: a focusable view that is no text field, and a text field.
    fWindow = std::make_unique<QMainWindow>();
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    fTimeline = new QWidget;
    fTimeline->setFocusPolicy(Qt::StrongFocus);
    fField = new QLineEdit;
    layout->addWidget(fTimeline);
    layout->addWidget(fField);
    fWindow->setCentralWidget(central);
    // Made before the window shows, so that it shows with it and its shortcuts are live.
    fWindow->menuBar();
    fWindow->show();
    ShowActive(fWindow.get());
  }

  void TearDown() override {
    fWindow.reset();
    sApp->unregisterKeyCommandsForTarget(this);
    sApp->routes() = MIActionRoutes{};
  }

  static void ShowActive(QWidget* window) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  }

  // The focus moves at once in a window the application already treats as active; a window
  // just activated again (after a modal window) may take a moment on a loaded machine.
  static void Focus(QWidget* widget) {
    QDeadlineTimer deadline(10000);
    widget->setFocus(Qt::OtherFocusReason);
    while (QApplication::focusWidget() != widget && !deadline.hasExpired()) {
      QTest::qWait(10);
      widget->setFocus(Qt::OtherFocusReason);
    }
    ASSERT_EQ(QApplication::focusWidget(), widget);
  }

  static inline std::unique_ptr<MIShellApplication> sApp;
  RouteLog fLog;
  std::unique_ptr<QMainWindow> fWindow;
  QWidget* fTimeline = nullptr;
  QLineEdit* fField = nullptr;
};

// The key table of the application against the focus: what ran, and what the field holds.
TEST_F(MIShellApplicationTest, KeyTableFollowsTheFocusRules) {
  struct Case {
    const char* name;
    bool inField;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::vector<std::string> calls;
    QString fieldAfter;  // the field starts with "ab", the cursor at its end
  } const cases[] = {
      {"space in the timeline", false, Qt::Key_Space, Qt::NoModifier, {"play"}, "ab"},
      {"space in a text field", true, Qt::Key_Space, Qt::NoModifier, {}, "ab "},
      {"shift-space in the timeline", false, Qt::Key_Space, Qt::ShiftModifier, {}, "ab"},
      {"return in the timeline", false, Qt::Key_Return, Qt::NoModifier, {"stop"}, "ab"},
      {"keypad enter in the timeline", false, Qt::Key_Enter, Qt::KeypadModifier, {"stop"}, "ab"},
      {"backspace in the timeline", false, Qt::Key_Backspace, Qt::NoModifier, {"delete"}, "ab"},
      {"delete in the timeline", false, Qt::Key_Delete, Qt::NoModifier, {"delete"}, "ab"},
      {"backspace in a text field", true, Qt::Key_Backspace, Qt::NoModifier, {}, "a"},
      {"alt-left in a text field", true, Qt::Key_Left, Qt::AltModifier,
       {Nudge(kMILeftArrowCharacter, kMIOptionKeyMask)}, "ab"},
      {"alt-shift-right", false, Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier,
       {Nudge(kMIRightArrowCharacter, kMIOptionKeyMask | kMIShiftKeyMask)}, "ab"},
      {"alt-meta-left", false, Qt::Key_Left, Qt::AltModifier | Qt::MetaModifier,
       {Nudge(kMILeftArrowCharacter, kMIOptionKeyMask | kMIControlKeyMask)}, "ab"},
      {"alt-ctrl-left matches no nudge", false, Qt::Key_Left, Qt::AltModifier | Qt::ControlModifier, {}, "ab"},
      {"plain left", false, Qt::Key_Left, Qt::NoModifier, {}, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fLog.calls.clear();
    fField->setText("ab");
    Focus(c.inField ? static_cast<QWidget*>(fField) : fTimeline);
    QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
    EXPECT_EQ(fLog.calls, c.calls);
    EXPECT_EQ(fField->text(), c.fieldAfter);
  }
}

TEST_F(MIShellApplicationTest, ReturnPressesTheDefaultButtonOfTheKeyWindow) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* button = new QPushButton("OK");
  auto* other = new QWidget;
  other->setFocusPolicy(Qt::StrongFocus);
  layout->addWidget(button);
  layout->addWidget(other);
  int pressed = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++pressed; });
  ShowActive(&window);
  Focus(other);

  QTest::keyClick(other, Qt::Key_Return);
  EXPECT_EQ(fLog.calls, std::vector<std::string>{"stop"});  // no default button yet

  fLog.calls.clear();
  button->setDefault(true);
  // A window that is not a dialog does not press its default button itself; the point is
  // that the key command leaves Return to it.
  QTest::keyClick(other, Qt::Key_Return);
  EXPECT_TRUE(fLog.calls.empty());

  QDialog dialog;
  auto* dialogLayout = new QVBoxLayout(&dialog);
  auto* ok = new QPushButton("OK");
  ok->setDefault(true);
  dialogLayout->addWidget(ok);
  dialog.setModal(false);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  ShowActive(&dialog);
  QTest::keyClick(&dialog, Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(fLog.calls.empty());
  EXPECT_EQ(pressed, 0);
}

TEST_F(MIShellApplicationTest, TheEarlierOfTwoEntriesForOneKeyRunsAndRemovalFollowsTheTarget) {
  int first = 0;
  int second = 0;
  const int otherTarget = 0;
  QString seenKey;
  uint32_t seenFlags = 99;
  sApp->registerKeyCommand("k", kMICommandKeyMask | kMIShiftKeyMask, &otherTarget, [&](const QString& key, uint32_t f) {
    ++first;
    seenKey = key;
    seenFlags = f;
  });
  sApp->registerKeyCommand("k", kMICommandKeyMask | kMIShiftKeyMask, this, [&](const QString&, uint32_t) { ++second; });
  Focus(fTimeline);

  // Characters compare exactly ("K" holds no "k"); Caps Lock and the keypad flag do not
  // take part in the flags.
  EXPECT_FALSE(sApp->doKeyCommand("K", kMICommandKeyMask | kMIShiftKeyMask));
  EXPECT_TRUE(sApp->doKeyCommand("xk", kMICommandKeyMask | kMIShiftKeyMask | 0x10000 | 0x200000));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(seenKey, "k");
  EXPECT_EQ(seenFlags, kMICommandKeyMask | kMIShiftKeyMask);

  sApp->unregisterKeyCommandsForTarget(&otherTarget);
  EXPECT_TRUE(sApp->doKeyCommand("k", kMICommandKeyMask | kMIShiftKeyMask));
  EXPECT_EQ(second, 1);
  sApp->unregisterKeyCommand("k", kMICommandKeyMask | kMIShiftKeyMask, this);
  EXPECT_FALSE(sApp->doKeyCommand("k", kMICommandKeyMask | kMIShiftKeyMask));
}

// Return chooses the highlighted item of a pop-up list and closes it; its press then reaches
// the closed list, where it must not run the key table's Return (stop, back to the start).
TEST_F(MIShellApplicationTest, TheKeyThatClosesAPopUpListRunsNoKeyCommand) {
  auto* combo = new QComboBox;
  combo->addItems({"Saved Views", "New Position 1"});
  fWindow->centralWidget()->layout()->addWidget(combo);
  int chosen = -1;
  QObject::connect(combo, &QComboBox::activated, [&](int index) { chosen = index; });
  Focus(fTimeline);
  combo->showPopup();
  QWidget* popup = QApplication::activePopupWidget();
  ASSERT_NE(popup, nullptr);
  QTest::keyClick(popup->focusWidget() != nullptr ? popup->focusWidget() : popup, Qt::Key_Down);
  QTest::keyClick(popup->focusWidget() != nullptr ? popup->focusWidget() : popup, Qt::Key_Return);
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_TRUE(fLog.calls.empty());
  // The next Return in the timeline is the timeline's again.
  Focus(fTimeline);
  QTest::keyClick(fTimeline, Qt::Key_Return);
  EXPECT_EQ(fLog.calls, std::vector<std::string>{"stop"});
}

TEST_F(MIShellApplicationTest, KeyCommandsComeBeforeMenuShortcutsButNotWhileAModalWindowRuns) {
  QAction menuNudge("Nudge");
  menuNudge.setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
  menuNudge.setShortcutContext(Qt::ApplicationShortcut);
  QMenu* menu = fWindow->menuBar()->addMenu("Edit");
  menu->addAction(&menuNudge);
  int menuRuns = 0;
  QObject::connect(&menuNudge, &QAction::triggered, [&] { ++menuRuns; });
  Focus(fTimeline);

  QTest::keyClick(fTimeline, Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(fLog.calls, std::vector<std::string>{Nudge(kMILeftArrowCharacter, kMIOptionKeyMask)});
  EXPECT_EQ(menuRuns, 0);

  fLog.calls.clear();
  QDialog modal(fWindow.get());
  auto* field = new QLineEdit(&modal);
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&modal));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Left, Qt::AltModifier);
    QTest::keyClick(field, Qt::Key_Space);
    modal.accept();
  });
  modal.exec();
  EXPECT_TRUE(fLog.calls.empty());
  EXPECT_EQ(field->text(), " ");
}

// A key that reaches the window below a modal window fires none of that window's menu
// shortcuts, in every context a shortcut can have, even before the modal window has become
// the active one (a window manager slow to move the focus, a key typed as an alert shows).
TEST_F(MIShellApplicationTest, NoShortcutOfAWindowBelowAModalWindowFires) {
  for (const Qt::ShortcutContext context : {Qt::WindowShortcut, Qt::ApplicationShortcut}) {
    SCOPED_TRACE(context == Qt::WindowShortcut ? "window shortcut" : "application shortcut");
    QAction quit("Quit");
    quit.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit.setShortcutContext(context);
    QMenu* menu = fWindow->menuBar()->addMenu("File");
    menu->addAction(&quit);
    int runs = 0;
    QObject::connect(&quit, &QAction::triggered, [&] { ++runs; });
    Focus(fTimeline);
    QTest::keyClick(fWindow->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_EQ(runs, 1) << "the shortcut does not fire with no modal window";

    QDialog modal(fWindow.get());
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    // Into the blocked window, before and after the modal window has the keyboard.
    QTest::keyClick(fWindow->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(fTimeline, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&modal));
    QTest::keyClick(fWindow->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(fTimeline, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(runs, 1) << "a shortcut of the window below the modal window fired";
    modal.hide();
    fWindow->menuBar()->clear();
    ShowActive(fWindow.get());
  }
}

TEST_F(MIShellApplicationTest, ArrowShortcutsOfMenusReachOnlyWindowsThatGiveUpTheirArrows) {
  QAction step("Step");
  step.setShortcut(QKeySequence(Qt::Key_Right));
  step.setShortcutContext(Qt::ApplicationShortcut);
  fWindow->menuBar()->addMenu("Move")->addAction(&step);
  int steps = 0;
  QObject::connect(&step, &QAction::triggered, [&] { ++steps; });

  fField->setText("ab");
  fField->setCursorPosition(0);
  Focus(fField);
  QTest::keyClick(fField, Qt::Key_Right);
  EXPECT_EQ(steps, 0);
  EXPECT_EQ(fField->cursorPosition(), 1);

  fWindow->setProperty(kMIIgnoreArrowKeysProperty, true);
  Focus(fTimeline);
  QTest::keyClick(fTimeline, Qt::Key_Right);
  EXPECT_EQ(steps, 1);
}

TEST_F(MIShellApplicationTest, UndoFromAPaletteGoesToTheDocumentAndADialogFieldUndoesItsTyping) {
  QAction undo("Undo");
  undo.setShortcut(QKeySequence::Undo);
  undo.setShortcutContext(Qt::ApplicationShortcut);
  fWindow->menuBar()->addMenu("Edit")->addAction(&undo);
  QObject::connect(&undo, &QAction::triggered, [] { MIShellApplication::instance()->sendUndo(); });

  // A palette: its field has typing to undo, but Undo is the document's.
  QWidget palette(nullptr, Qt::Tool);
  palette.setProperty(kMIIgnoresUndoRedoActionsProperty, true);
  auto* paletteField = new QLineEdit(&palette);
  ShowActive(&palette);
  Focus(paletteField);
  QTest::keyClicks(paletteField, "12");
  QTest::keyClick(paletteField, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(fLog.calls, std::vector<std::string>{"undo"});
  EXPECT_EQ(paletteField->text(), "12");

  // The timeline window has no field in focus: the document.
  fLog.calls.clear();
  ShowActive(fWindow.get());
  Focus(fTimeline);
  QTest::keyClick(fTimeline, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(fLog.calls, std::vector<std::string>{"undo"});

  // A field of an ordinary window keeps its own undo, by key and by menu alike.
  fLog.calls.clear();
  Focus(fField);
  QTest::keyClicks(fField, "xy");
  QTest::keyClick(fField, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(fLog.calls.empty());
  EXPECT_EQ(fField->text(), "");
  sApp->sendRedo();
  EXPECT_EQ(fField->text(), "xy");
  EXPECT_TRUE(fLog.calls.empty());
}

TEST_F(MIShellApplicationTest, CancellingAQuitBringsTheStartingPointBack) {
  fLog.allowQuit = false;
  EXPECT_FALSE(sApp->terminate());
  EXPECT_EQ(fLog.calls,
            (std::vector<std::string>{"starting point off", "close documents", "starting point on"}));

  fLog.calls.clear();
  fLog.allowQuit = true;
  bool quitSeen = false;
  QTimer::singleShot(0, [&] { EXPECT_TRUE(sApp->terminate()); });
  QTimer fallback;
  fallback.setSingleShot(true);
  QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(7); });
  fallback.start(5000);
  quitSeen = QCoreApplication::exec() == 0;
  EXPECT_TRUE(quitSeen);
  EXPECT_EQ(fLog.calls, (std::vector<std::string>{"starting point off", "close documents"}));
}

TEST_F(MIShellApplicationTest, TheMainViewControllerFollowsTheFrontTimelineWindow) {
  QObject controller;
  EXPECT_EQ(sApp->mainViewController(), nullptr);
  fWindow->setProperty(kMIMainViewControllerProperty, QVariant::fromValue<QObject*>(&controller));
  EXPECT_EQ(sApp->mainViewController(), &controller);
  // Another window in front keeps the answer.
  QDialog other;
  ShowActive(&other);
  EXPECT_EQ(sApp->mainViewController(), &controller);
  sApp->resetMainViewController();
  EXPECT_EQ(sApp->mainViewController(), nullptr);
}

// An object whose event handler throws what it is told to.
class Thrower : public QObject {
 public:
  std::function<void()> action;
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) action();
    return QObject::event(e);
  }
};

TEST_F(MIShellApplicationTest, AnExceptionThatReachesTheApplicationIsShownAndStopsThere) {
  mi_test::AlertRecorder alerts;
  Thrower thrower;
  struct Case {
    const char* name;
    std::function<void()> action;
    std::string shown;  // the start of the alert, empty for none
  } const cases[] = {
      {"foundation", [] { throw new ZzGenericException("Disk on fire", "Clip.cpp", 12); },
       "Exception raised in Clip.cpp at line 12 : Disk on fire"},
      {"cancel", [] { throw new ZzExceptionCancel("Clip.cpp", 13); }, ""},
      {"standard", [] { throw std::runtime_error("bad cast"); }, "Exception raised in "},
      {"anything", [] { throw 42; }, "Exception raised in "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    alerts.fMessages.clear();
    thrower.action = c.action;
    QEvent event(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &event));
    if (c.shown.empty()) {
      EXPECT_TRUE(alerts.fMessages.empty());
      continue;
    }
    ASSERT_EQ(alerts.fMessages.size(), 1u);
    EXPECT_EQ(alerts.fMessages[0].rfind(c.shown, 0), 0u) << alerts.fMessages[0];
  }
}

TEST_F(MIShellApplicationTest, AUserActionStopsItsOwnExceptionAndNamesWhereItRan) {
  mi_test::AlertRecorder alerts;
  EXPECT_TRUE(MIRunUserAction([] {}));
  EXPECT_FALSE(MIRunUserAction([] { throw new ZzExceptionCancel("a.cpp", 1); }));
  EXPECT_TRUE(alerts.fMessages.empty());
  EXPECT_FALSE(MIRunUserAction([] { throw std::logic_error("broken rule"); }));
  ASSERT_EQ(alerts.fMessages.size(), 1u);
  const std::string& text = alerts.fMessages[0];
  EXPECT_EQ(text.rfind("Exception raised in ", 0), 0u);
  EXPECT_NE(text.find("MIShellApplicationTest.cpp at line "), std::string::npos) << text;
  EXPECT_NE(text.find(" : broken rule"), std::string::npos) << text;
  // A key command whose handler throws is contained the same way.
  sApp->registerKeyCommand("q", 0, this, [](const QString&, uint32_t) { throw new ZzGenericException("no", "k.cpp", 2); });
  Focus(fTimeline);
  QTest::keyClick(fTimeline, Qt::Key_Q);
  ASSERT_EQ(alerts.fMessages.size(), 2u);
  EXPECT_EQ(alerts.fMessages[1], "Exception raised in k.cpp at line 2 : no");
}

TEST(MIKeyCharactersTest, KeysAndModifiersTranslateToTheTableCharactersAndFlags) {
  EXPECT_EQ(MIModifierFlags(Qt::ControlModifier), kMICommandKeyMask);
  EXPECT_EQ(MIModifierFlags(Qt::AltModifier), kMIOptionKeyMask);
  EXPECT_EQ(MIModifierFlags(Qt::MetaModifier), kMIControlKeyMask);
  EXPECT_EQ(MIModifierFlags(Qt::ShiftModifier | Qt::KeypadModifier), kMIShiftKeyMask);
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    QString characters;
  } const cases[] = {
      {Qt::Key_Space, Qt::ShiftModifier, " ", " "},
      {Qt::Key_Enter, Qt::KeypadModifier, "\r", "\r"},
      {Qt::Key_Backspace, Qt::NoModifier, "\b", QString(QChar(0x7F))},
      {Qt::Key_Left, Qt::AltModifier, "", QString(QChar(0xF702))},
      {Qt::Key_F1, Qt::NoModifier, "", QString(QChar(0xF704))},
      {Qt::Key_A, Qt::ControlModifier, "\x01", "a"},
      {Qt::Key_A, Qt::ShiftModifier, "A", "A"},
      {Qt::Key_Exclam, Qt::ShiftModifier, "!", "!"},
      {Qt::Key_Shift, Qt::ShiftModifier, "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MICharactersIgnoringModifiers(c.key, c.modifiers, c.text), c.characters) << c.key;
}

} // namespace
