// The application's menu items: made once with ids and tags, disabled until handled, found
// by tag three menu levels deep, shared by every menu bar.
#include "Source/MI/Shell/MIActionRegistry.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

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

} // namespace
