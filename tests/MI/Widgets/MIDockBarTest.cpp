// Dock bars on real widgets (offscreen): a panel's bar sizes the panel to its items, an
// emptied panel closes while a main window's bar stays, a drop moves an item between bars,
// and an item dragged out of a main window's bar becomes a panel of its own.

#include <QApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include "App/QtWidgetTestSupport.h"
#include "Source/MI/Palettes/MIDockBar.h"
#include "Source/MI/Palettes/MIScreenGeometry.h"

namespace {

class MIDockBarTest : public QtWidgetTest {
protected:
  // A main window's bar, 400 wide.
  MIDockBar* MainBar() {
    fMain = std::make_unique<QWidget>();
    fMain->resize(400, 300);
    auto* bar = new MIDockBar(fMain.get());
    bar->setGeometry(0, 0, 400, 100);
    fMain->show();
    return bar;
  }
  std::unique_ptr<QWidget> fMain;
};

TEST_F(MIDockBarTest, CreatePaletteGrowsTheContentBy16AndPutsAPanelBarInsideInFront) {
  QPointer<QWidget> panel = CreatePalette({100, 100}, {0, 0, 200, 100}, QStringLiteral("Tools"));
  ASSERT_NE(panel, nullptr);
  MIDockBar* bar = PaletteDockBar(panel);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(panel->windowTitle(), QStringLiteral("Tools"));
  EXPECT_EQ(panel->size(), QSize(216, 116));
  EXPECT_EQ(bar->geometry(), QRect(0, 0, 216, 116));
  EXPECT_FALSE(bar->isInMainView());
  EXPECT_TRUE(bar->isEmpty());
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(panel->windowFlags().testFlag(Qt::Tool));
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), panel.data());
  const NSRect frame = MIScreenGeometry::windowFrame(*panel);
  EXPECT_EQ(frame.x, 100.0f);
  EXPECT_EQ(frame.y, 100.0f);
  delete panel.data();
}

TEST_F(MIDockBarTest, APanelBarFitsTwoItemsIn174AndClosesThePanelWhenTheLastLeaves) {
  QPointer<QWidget> panel = CreatePalette({0, 0}, {0, 0, 300, 100}, QStringLiteral("Tools"));
  MIDockBar* bar = PaletteDockBar(panel);
  auto* wide = new MIDockableItem(nullptr, false, QSizeF(100, 120));
  auto* narrow = new MIDockableItem(nullptr, false, QSizeF(50, 120));
  bar->insertDockableItem(wide, 0, 0);
  const QPoint origin = bar->insertDockableItem(narrow, 0, 1);
  EXPECT_EQ(origin, QPoint(116, 8));
  EXPECT_EQ(wide->geometry(), QRect(8, 8, 100, 120));
  EXPECT_EQ(bar->size(), QSize(174, 136));
  EXPECT_EQ(panel->size(), QSize(174, 136));
  // A row index past the rows makes a new row below.
  auto* third = new MIDockableItem(nullptr, false, QSizeF(60, 40));
  bar->insertDockableItem(third, 5, 0);
  EXPECT_EQ(bar->rows().size(), 2u);
  EXPECT_EQ(third->geometry(), QRect(8, 8 + 120 + 8, 60, 40));

  std::unique_ptr<MIDockableItem> a(wide), b(narrow), c(third);
  bar->removeDockableItem(wide);
  bar->removeDockableItem(third);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(bar->size(), QSize(66, 136));
  bar->removeDockableItem(narrow);
  EXPECT_EQ(narrow->parentWidget(), nullptr);
  EXPECT_FALSE(panel != nullptr && panel->isVisible());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(panel, nullptr);
}

TEST_F(MIDockBarTest, TheMainWindowsBarStaysWhenItsLastItemLeavesAndKeepsItsWidth) {
  MIDockBar* bar = MainBar();
  auto* item = new MIDockableItem;
  bar->insertDockableItem(item, 0, 0);
  EXPECT_EQ(bar->width(), 400);
  EXPECT_EQ(item->size(), QSize(100, 120));
  std::unique_ptr<MIDockableItem> owned(item);
  bar->removeDockableItem(item);
  EXPECT_TRUE(bar->isEmpty());
  EXPECT_TRUE(fMain->isVisible());
  EXPECT_EQ(bar->parentWidget(), fMain.get());
}

TEST_F(MIDockBarTest, AStretchableItemTakesTheRowsSpareWidth) {
  MIDockBar* bar = MainBar();
  auto* fixed = new MIDockableItem(nullptr, false, QSizeF(100, 50));
  auto* stretch = new MIDockableItem(nullptr, true, QSizeF(50, 50));
  bar->insertDockableItem(fixed, 0, 0);
  bar->insertDockableItem(stretch, 0, 1);
  // 400 - (8 + 108 + 58) = 226 extra.
  EXPECT_EQ(stretch->geometry(), QRect(116, 8, 276, 50));
  bar->resize(500, bar->height());
  EXPECT_EQ(stretch->width(), 376);
}

TEST_F(MIDockBarTest, ADropMovesTheItemBetweenBarsByTheHalvesOfTheItemUnderIt) {
  MIDockBar* main = MainBar();
  auto* a = new MIDockableItem(nullptr, false, QSizeF(100, 120));
  auto* b = new MIDockableItem(nullptr, false, QSizeF(100, 120));
  main->insertDockableItem(a, 0, 0);
  main->insertDockableItem(b, 0, 1);
  QPointer<QWidget> panel = CreatePalette({0, 0}, {0, 0, 300, 100}, QStringLiteral("Tools"));
  MIDockBar* other = PaletteDockBar(panel);
  auto* c = new MIDockableItem(nullptr, false, QSizeF(50, 120));
  other->insertDockableItem(c, 0, 0);
  other->resize(400, other->height());

  // Dropped on the right half of a (x 8 to 108): after it, before b.
  main->dropItem(c, QPointF(80, 50));
  EXPECT_EQ(main->rows()[0], (std::vector<MIDockableItem*>{a, c, b}));
  EXPECT_EQ(c->dockBar(), main);
  EXPECT_EQ(c->geometry(), QRect(116, 8, 50, 120));
  // The panel it left is empty and closes.
  EXPECT_FALSE(panel != nullptr && panel->isVisible());
  // Back onto the left half of a: first in the row.
  main->dropItem(c, QPointF(20, 50));
  EXPECT_EQ(main->rows()[0], (std::vector<MIDockableItem*>{c, a, b}));
}

TEST_F(MIDockBarTest, AnItemDraggedOutOfTheMainBarAndDroppedNowhereBecomesAPanel) {
  MIDockBar* main = MainBar();
  auto* item = new MIDockableItem(nullptr, false, QSizeF(120, 80));
  main->insertDockableItem(item, 0, 0);
  const QPoint inside = item->mapToGlobal(QPoint(10, 10));
  // Dropped on a bar, or back on itself: nothing happens.
  EXPECT_EQ(item->draggedImageEndedAt(inside + QPoint(500, 300), true), nullptr);
  EXPECT_EQ(item->draggedImageEndedAt(inside, false), nullptr);
  EXPECT_EQ(item->dockBar(), main);

  QPointer<QWidget> panel = item->draggedImageEndedAt(inside + QPoint(500, 300), false);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->windowTitle(), QStringLiteral("RadarView"));
  MIDockBar* bar = PaletteDockBar(panel);
  EXPECT_EQ(item->dockBar(), bar);
  EXPECT_TRUE(main->isEmpty());
  EXPECT_EQ(bar->minimumSize(), QSize(120, 80));
  // The panel's content starts where the item was left.
  EXPECT_EQ(panel->geometry().topLeft(), inside + QPoint(500, 300));
  // Out of a panel's bar it does not happen again.
  EXPECT_EQ(item->draggedImageEndedAt(inside + QPoint(900, 300), false), nullptr);
  delete panel.data();
}

TEST_F(MIDockBarTest, ThePanelsOnlyItemDroppedBackOnItsOwnBarKeepsThePanel) {
  QPointer<QWidget> panel = CreatePalette({0, 0}, {0, 0, 300, 100}, QStringLiteral("Tools"));
  MIDockBar* bar = PaletteDockBar(panel);
  auto* item = new MIDockableItem;
  bar->insertDockableItem(item, 0, 0);
  bar->dropItem(item, QPointF(90, 50));
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(item->dockBar(), bar);
  EXPECT_EQ(bar->rows().size(), 1u);
  delete panel.data();
}

} // namespace
