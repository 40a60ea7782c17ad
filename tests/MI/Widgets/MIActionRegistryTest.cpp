// The application's menu items: made once with ids and tags, disabled until handled, found
// by tag three menu levels deep, shared by every menu bar.
#include "Source/MI/Shell/MIActionRegistry.h"

#include <QAction>
#include <QDialog>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "App/QtWidgetTestSupport.h"
#include "Zz/ZzException.h"
#include "support/MIPortFakes.h"

namespace {

using MIActionRegistryTest = QtWidgetTest;

TEST_F(MIActionRegistryTest, EveryItemHasOneStableIdATagAndStartsDisabled) {
  MIActionRegistry registry;
  std::set<QString> ids;
  for (QAction* item : registry.actions()) {
    SCOPED_TRACE(item->objectName().toStdString());
    EXPECT_FALSE(item->objectName().isEmpty());
    EXPECT_TRUE(ids.insert(item->objectName()).second);
    bool isInt = false;
    const int tag = item->data().toInt(&isInt);
    EXPECT_TRUE(isInt);
    EXPECT_NE(tag, kMIRemovedAtStartUpTag);
    EXPECT_EQ(registry.action(item->objectName()), item);
    if (item->menu() == nullptr) {
      EXPECT_FALSE(item->isEnabled());
    }
  }

  // The file and edit items, each in its menu, with their shortcuts.
  struct Expected {
    const char* menu;
    const char* id;
    QKeySequence shortcut;
  } const expected[] = {
      {MIActionId::kFileMenu, MIActionId::kNewDocument, QKeySequence::New},
      {MIActionId::kFileMenu, MIActionId::kOpen, QKeySequence::Open},
      {MIActionId::kFileMenu, MIActionId::kSave, QKeySequence::Save},
      {MIActionId::kFileMenu, MIActionId::kSaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
      {MIActionId::kFileMenu, MIActionId::kSaveTo, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S)},
      {MIActionId::kFileMenu, MIActionId::kRevert, QKeySequence()},
      {MIActionId::kFileMenu, MIActionId::kClose, QKeySequence::Close},
      {MIActionId::kFileMenu, MIActionId::kQuit, QKeySequence(Qt::CTRL | Qt::Key_Q)},
      {MIActionId::kEditMenu, MIActionId::kUndo, QKeySequence::Undo},
      {MIActionId::kEditMenu, MIActionId::kRedo, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
      {MIActionId::kEditMenu, MIActionId::kDelete, QKeySequence(Qt::Key_Backspace)},
      {MIActionId::kEditMenu, MIActionId::kDeleteContainer, QKeySequence(Qt::CTRL | Qt::Key_Backspace)},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.id);
    QAction* item = registry.action(e.id);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(registry.menu(e.menu), nullptr);
    EXPECT_TRUE(registry.menu(e.menu)->actions().contains(item));
    EXPECT_EQ(item->shortcut(), e.shortcut);
    EXPECT_EQ(item->shortcutContext(), Qt::ApplicationShortcut);
  }
  EXPECT_EQ(registry.action("no.such.item"), nullptr);
}

TEST_F(MIActionRegistryTest, TheMenuBarHoldsTheTaggedItemsAndNotTheRemovedOne) {
  MIActionRegistry registry;
  QMainWindow first;
  QMainWindow second;
  registry.fillMenuBar(*first.menuBar());
  registry.fillMenuBar(*second.menuBar());
  for (const QMainWindow* window : {&first, &second}) {
    const QMenuBar& bar = *window->menuBar();
    EXPECT_EQ(MIActionRegistry::searchForMenuItemWithTag(bar, kMINewDocumentTag), registry.action(MIActionId::kNewDocument));
    EXPECT_EQ(MIActionRegistry::searchForMenuItemWithTag(bar, kMIStartingPointTag),
              registry.action(MIActionId::kStartingPoint));
    EXPECT_EQ(MIActionRegistry::searchForMenuItemWithTag(bar, kMIDeleteTag), registry.action(MIActionId::kDelete));
    EXPECT_EQ(MIActionRegistry::searchForMenuItemWithTag(bar, kMIDeleteContainerTag),
              registry.action(MIActionId::kDeleteContainer));
    EXPECT_EQ(MIActionRegistry::searchForMenuItemWithTag(bar, kMIRemovedAtStartUpTag), nullptr);
    // The contextual Edit menu is in no bar.
    EXPECT_EQ(MIActionRegistry::searchForMenuItemWithTag(bar, kMIShowInfoTag), nullptr);
  }
  EXPECT_TRUE(registry.localEditMenu()->actions().contains(registry.action(MIActionId::kShowInfo)));
  EXPECT_NE(registry.menu(MIActionId::kProcessorMenu), nullptr);
  EXPECT_NE(registry.menu(MIActionId::kVirtualOutputMenu2), nullptr);
}

TEST_F(MIActionRegistryTest, SearchByTagGoesThreeLevelsDeepInMenuOrder) {
  QMenuBar bar;
  auto tagged = [](QMenu* menu, const char* title, int tag) {
    QAction* item = menu->addAction(title);
    item->setData(tag);
    return item;
  };
  QMenu* first = bar.addMenu("First");
  QMenu* second = bar.addMenu("Second");
  QAction* barItem = bar.addAction("Bar item");
  barItem->setData(5);
  QMenu* level2 = first->addMenu("Level 2");
  QMenu* level3 = level2->addMenu("Level 3");
  QAction* deepSeven = tagged(level2, "seven deep", 7);
  QAction* shallowSeven = tagged(second, "seven shallow", 7);
  tagged(level3, "eight too deep", 8);
  QAction* shallowFive = tagged(first, "five", 5);

  EXPECT_EQ(MIActionRegistry::searchForMenuItemWithTag(bar, 5), barItem);
  // The first menu with its submenus is searched before the second menu.
  EXPECT_EQ(MIActionRegistry::searchForMenuItemWithTag(bar, 7), deepSeven);
  EXPECT_EQ(MIActionRegistry::searchForMenuItemWithTag(bar, 8), nullptr);
  EXPECT_NE(shallowSeven, nullptr);
  EXPECT_NE(shallowFive, nullptr);
}

TEST_F(MIActionRegistryTest, AHandledItemRunsItsHandlerOnceAndContainsItsException) {
  mi_test::AlertRecorder alerts;
  MIActionRegistry registry;
  QAction* save = registry.action(MIActionId::kSave);
  int runs = 0;
  bool canSave = true;
  registry.setHandler(MIActionId::kSave, [&] { ++runs; }, [&] { return canSave; });
  EXPECT_TRUE(save->isEnabled());
  save->trigger();
  EXPECT_EQ(runs, 1);

  canSave = false;
  registry.validate();
  EXPECT_FALSE(save->isEnabled());
  canSave = true;
  emit registry.menu(MIActionId::kFileMenu)->aboutToShow();
  EXPECT_TRUE(save->isEnabled());

  registry.setHandler(MIActionId::kSave, [] { throw new ZzGenericException("Disk full", "Save.cpp", 4); });
  save->trigger();
  ASSERT_EQ(alerts.fMessages.size(), 1u);
  EXPECT_EQ(alerts.fMessages[0], "Exception raised in Save.cpp at line 4 : Disk full");

  registry.setHandler(MIActionId::kSave, {});
  EXPECT_FALSE(save->isEnabled());
  save->trigger();
  EXPECT_EQ(runs, 1);
}

// An edit asks for validation several times while it runs (the document edited, its times,
// its selection): the checks run once, when the item's work ends, except for a window the
// work opens in an event loop of its own, which sees the items as they are.
TEST_F(MIActionRegistryTest, AnItemsWorkValidatesOnceAtItsEndAndItsModalWindowsAtOnce) {
  MIActionRegistry registry;
  QAction* save = registry.action(MIActionId::kSave);
  QAction* close = registry.action(MIActionId::kClose);
  int checks = 0;
  bool canClose = true;
  registry.setHandler(MIActionId::kClose, [] {}, [&] {
    ++checks;
    return canClose;
  });
  bool closeEnabledInDialog = true;
  int checksInDialog = 0;
  registry.setHandler(MIActionId::kSave, [&] {
    canClose = false;
    for (int i = 0; i < 3; ++i) registry.validate();
    EXPECT_TRUE(close->isEnabled()) << "validated before the work ended";
    QDialog dialog;
    WhenModalShows<QDialog>([&](QDialog& shown) {
      const int before = checks;
      registry.validate();
      checksInDialog = checks - before;
      closeEnabledInDialog = close->isEnabled();
      shown.reject();
    });
    dialog.exec();
    canClose = true;
    registry.validate();
    canClose = false;
  });

  const int before = checks;
  save->trigger();
  EXPECT_EQ(checksInDialog, 1);
  EXPECT_FALSE(closeEnabledInDialog);
  // The validations asked for by the work itself ran as one pass, after it.
  EXPECT_EQ(checks - before, 2);
  EXPECT_FALSE(close->isEnabled());

  // A menu about to show is validated even while an item's work runs (a progress window
  // that lets events through).
  registry.setHandler(MIActionId::kSave, [&] {
    canClose = true;
    emit registry.menu(MIActionId::kFileMenu)->aboutToShow();
    EXPECT_TRUE(close->isEnabled());
    canClose = false;
  });
  save->trigger();
  EXPECT_FALSE(close->isEnabled());
}

TEST_F(MIActionRegistryTest, CtrlQRunsTheQuitItemFromAnyWindow) {
  MIActionRegistry registry;
  QMainWindow window;
  registry.fillMenuBar(*window.menuBar());
  int quits = 0;
  registry.setHandler(MIActionId::kQuit, [&] { ++quits; });
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(quits, 1);

  QWidget palette(nullptr, Qt::Tool);
  palette.show();
  palette.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&palette));
  QTest::keyClick(&palette, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(quits, 2);
}

// Under STROVANE_LOG_MENUS a script driving the application reads from its log when an
// item began and returned (a modal window it opens shows between the two), which windows
// were shown and hidden, and when each key it sent has been handled.
class MIActionRegistryScriptLogTest : public QtWidgetTest {
 protected:
  void SetUp() override {
    qputenv("STROVANE_LOG_MENUS", "1");
    testing::internal::CaptureStderr();
  }
  void TearDown() override {
    if (!fTaken) Output();
    qunsetenv("STROVANE_LOG_MENUS");
  }
  // The lines logged since the test began; ends the capture.
  std::string Output() {
    std::fflush(stderr);
    fTaken = true;
    return testing::internal::GetCapturedStderr();
  }

 private:
  bool fTaken = false;
};

// The position of each text in the output, in order; npos where one is missing or out of order.
std::vector<size_t> PositionsInOrder(const std::string& output, const std::vector<std::string>& texts) {
  std::vector<size_t> at;
  size_t from = 0;
  for (const std::string& text : texts) {
    const size_t found = output.find(text, from);
    at.push_back(found);
    if (found == std::string::npos) break;
    from = found + text.size();
  }
  return at;
}

TEST_F(MIActionRegistryScriptLogTest, AnItemsModalWindowShowsBetweenItsBeginningAndItsReturn) {
  MIActionRegistry registry;
  registry.setHandler(MIActionId::kSave, [] {
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("askAgain"));
    dialog.setWindowTitle(QStringLiteral("Save Where"));
    WhenModalShows<QDialog>([](QDialog& shown) { shown.reject(); });
    dialog.exec();
  });
  QMenu popup;
  popup.addAction(QStringLiteral("Nothing"));
  popup.popup(QPoint(10, 10));
  popup.hide();
  registry.action(MIActionId::kSave)->trigger();

  const std::string output = Output();
  const std::vector<std::string> order = {"action file.save begins\n",
                                          "window shown QDialog \"askAgain\" \"Save Where\"\n",
                                          "window hidden QDialog \"askAgain\" \"Save Where\"\n",
                                          "action file.save returned\n"};
  const std::vector<size_t> at = PositionsInOrder(output, order);
  ASSERT_EQ(at.size(), order.size()) << output;
  EXPECT_NE(at.back(), std::string::npos) << output;
  // A menu is no window of its own to the script: it logs its items instead.
  EXPECT_EQ(output.find("QMenu"), std::string::npos) << output;
}

// A window whose key presses leave work for later, as a timeline's do.
class ScriptLogKeyWindow : public QMainWindow {
 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const QString key = QKeySequence(event->keyCombination()).toString(QKeySequence::PortableText);
    QTimer::singleShot(0, this, [key] { std::fprintf(stderr, "posted by the press of %s\n", qPrintable(key)); });
  }
};

TEST_F(MIActionRegistryScriptLogTest, EachKeyIsLoggedOnceAfterWhatItsPressLeftToDo) {
  MIActionRegistry registry;
  ScriptLogKeyWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
  QTest::keyClick(window.windowHandle(), Qt::Key_S, Qt::ControlModifier);
  QTest::keyPress(window.windowHandle(), Qt::Key_Shift);
  QTest::keyRelease(window.windowHandle(), Qt::Key_Shift);
  QCoreApplication::processEvents();

  const std::string output = Output();
  const std::vector<size_t> at = PositionsInOrder(
      output, {"posted by the press of Esc\n", "key done Esc\n", "posted by the press of Ctrl+S\n", "key done S\n"});
  ASSERT_EQ(at.size(), 4u) << output;
  EXPECT_NE(at.back(), std::string::npos) << output;
  // Once each, however many widgets the key climbed through; a modifier alone is no key.
  EXPECT_EQ(output.find("key done Esc", at[1] + 1), std::string::npos) << output;
  EXPECT_EQ(output.find("key done Shift"), std::string::npos) << output;
  EXPECT_NE(output.find("window shown QMainWindow"), std::string::npos) << output;
}

} // namespace
