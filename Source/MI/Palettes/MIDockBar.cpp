/*
 * Lets small widgets be dragged between rows of bars and out into floating panels. A left press on
 * an item starts a Qt drag; the bar under the drop takes the item out of its old bar, picks a row
 * and position and inserts it, while a drag that nobody accepts may open a panel. Inserting, and
 * removing unless the panel closes, end in rearrangeItems(), which sizes the items, the bar and
 * its panel. Qt parents own the items; fRows holds plain pointers that must be kept in step with
 * the parentage.
 */
#include "Source/MI/Palettes/MIDockBar.h"

#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

#include "Source/MI/Palettes/MIScreenGeometry.h"

namespace {

// The floating panel around a bar: the bar fills it.
class MIDockPanel final : public QWidget {
public:
  MIDockPanel() : QWidget(nullptr, Qt::Tool) { setAttribute(Qt::WA_DeleteOnClose, true); }

  // Null until CreatePalette() sets it, after the panel's first resize.
  MIDockBar* bar = nullptr;

protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // The size test ends the circle in which the bar resizes its panel and the panel resizes the
    // bar.
    if (bar != nullptr && bar->size() != size()) bar->resize(size());
  }
};

QSize Rounded(float width, float height) {
  return {static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height))};
}

} // namespace

// ---- MIDockableItem

MIDockableItem::MIDockableItem(QWidget* parent, bool stretchable, QSizeF minSize)
    : QWidget(parent), fIsStretchable(stretchable), fMinSize(minSize) {
  resize(minSize.toSize());
}

// The answer comes from the parent widget, so setParent() alone changes it.
MIDockBar* MIDockableItem::dockBar() const { return dynamic_cast<MIDockBar*>(parentWidget()); }

void MIDockableItem::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QPen(Qt::black, 0));
  painter.drawLine(QPointF(5.5, 1), QPointF(5.5, height() - 1));
  painter.setPen(QPen(Qt::gray, 0));
  painter.drawLine(QPointF(3.5, 1), QPointF(3.5, height() - 1));
}

void MIDockableItem::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  // exec() below runs an event loop until the drop, and the item can be deleted meanwhile; this
  // guard then reads null.
  QPointer<MIDockableItem> self(this);
  auto* drag = new QDrag(this);
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kDockableItemBoardType), QByteArray());
  drag->setMimeData(data);
  // The drag image: the item as it looks now, faded.
  QPixmap image = grab();
  if (!image.isNull()) {
    QPixmap faded(image.size());
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(0.6);
    painter.drawPixmap(0, 0, image);
    painter.end();
    drag->setPixmap(faded);
    drag->setHotSpot(event->position().toPoint());
  }
  const Qt::DropAction action = drag->exec(Qt::MoveAction);
  if (self == nullptr) return;
  // Cursor minus grab point is the image's top-left corner: released at (500, 300) after a press
  // at (5, 60), it is (495, 240).
  draggedImageEndedAt(QCursor::pos() - event->position().toPoint(), action != Qt::IgnoreAction);
}

QWidget* MIDockableItem::draggedImageEndedAt(QPoint globalEnd, bool deposited) {
  if (deposited) return nullptr;
  MIDockBar* bar = dockBar();
  if (bar == nullptr || !bar->isInMainView()) return nullptr;
  // A click without movement gives the local point (0, 0), which is inside, so it opens no panel.
  if (rect().contains(mapFromGlobal(globalEnd))) return nullptr;
  const QRect bounds = rect();
  // The panel is placed by its frame's bottom-left corner.
  const NSRect end = MIScreenGeometry::toYUp(QRect(globalEnd, bounds.size() + QSize(16, 16)));
  QWidget* panel = CreatePalette({end.x, end.y}, {0.0f, 0.0f, static_cast<float>(bounds.width()),
                                                  static_cast<float>(bounds.height())},
                                 QStringLiteral("RadarView"));
  MIDockBar* target = PaletteDockBar(panel);
  // Removal comes before insertion because it clears the parent, which the new bar then sets to
  // itself.
  bar->removeDockableItem(this);
  target->insertDockableItem(this, 0, 0);
  target->setMinimumSize(bounds.size());
  // The content's top-left corner where the image was left, whatever the frame around it.
  panel->setGeometry(QRect(globalEnd, panel->size()));
  panel->raise();
  panel->update();
  return panel;
}

// ---- MIDockBar

MIDockBar::MIDockBar(QWidget* parent) : QWidget(parent) {
  setAcceptDrops(true);
  setObjectName(QStringLiteral("MIDockBar"));
}

MIDockBar::~MIDockBar() = default;

bool MIDockBar::isEmpty() const {
  // This looks at child widgets, not at fRows: an item erased from the rows but still parented
  // here keeps the bar non-empty.
  for (const QObject* child : children())
    if (child->isWidgetType()) return false;
  return true;
}

// The item must not be in this bar's rows already, or it would be listed twice; dropItem() and
// draggedImageEndedAt() take it out first.
QPoint MIDockBar::insertDockableItem(MIDockableItem* item, size_t row, size_t position) {
  if (item == nullptr) return {};
  item->setParent(this);
  const QSizeF size = item->minSize();
  int x = static_cast<int>(kMIDockPlacementSpacing);
  if (position > 0 && row < fRows.size() && !fRows[row].empty()) {
    const MIDockableItem* before = fRows[row][std::min(position, fRows[row].size()) - 1];
    x = before->geometry().right() + 1 + static_cast<int>(kMIDockPlacementSpacing);
  }
  // This place is provisional, since rearrangeItems() below sets the geometry of every item in the
  // rows.
  item->setGeometry(QRect(QPoint(x, item->y()), size.toSize()));
  // Any row past the end becomes one new last row: with two rows, row 7 is stored as row 2.
  if (row >= fRows.size()) {
    row = fRows.size();
    fRows.emplace_back();
  }
  std::vector<MIDockableItem*>& items = fRows[row];
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(std::min(position, items.size())), item);
  // setParent() hides a widget, so it has to be shown again.
  item->show();
  rearrangeItems();
  return item->pos();
}

void MIDockBar::removeDockableItem(MIDockableItem* item) {
  if (item == nullptr) return;
  // The parent is cleared before isEmpty() is asked, since that looks at the children; otherwise
  // the last item would keep its panel open.
  if (item->parentWidget() == this) {
    item->hide();
    item->setParent(nullptr);
  }
  for (std::vector<MIDockableItem*>& row : fRows) std::erase(row, item);
  if (!fIsInMainView && isEmpty()) {
    // Closing the panel deletes it together with this bar, so there is nothing left to arrange.
    if (QWidget* w = window(); w != this) w->close();
    return;
  }
  rearrangeItems();
}

MIDockDropLocation MIDockBar::findAppropriateLocationForItem(const MIDockableItem* item, QPointF p) const {
  std::vector<std::vector<MIDockPlacedItem>> rows;
  for (const std::vector<MIDockableItem*>& row : fRows) {
    std::vector<MIDockPlacedItem>& placed = rows.emplace_back();
    for (const MIDockableItem* i : row) {
      const QRect g = i->geometry();
      placed.push_back({{static_cast<float>(g.x()), static_cast<float>(g.y()), static_cast<float>(g.width()),
                         static_cast<float>(g.height())},
                        static_cast<float>(i->minSize().width())});
    }
  }
  const float minWidth = item != nullptr ? static_cast<float>(item->minSize().width()) : 0.0f;
  return MIDockDropLocationFor(rows, minWidth, static_cast<float>(width()),
                               {static_cast<float>(p.x()), static_cast<float>(p.y())});
}

QRect MIDockBar::rearrangeItems() {
  // Empty rows go before the sizes are collected, so that layout.frames and fRows share their
  // indexes. Row numbers found earlier may no longer fit afterwards.
  std::erase_if(fRows, [](const std::vector<MIDockableItem*>& row) { return row.empty(); });
  std::vector<std::vector<MIDockItemSize>> sizes;
  for (const std::vector<MIDockableItem*>& row : fRows) {
    std::vector<MIDockItemSize>& out = sizes.emplace_back();
    for (const MIDockableItem* item : row)
      out.push_back({static_cast<float>(item->minSize().width()), static_cast<float>(item->minSize().height()),
                     item->isStretchable()});
  }
  const MIDockLayoutResult layout = MIDockLayoutRows(sizes, static_cast<float>(width()), fIsInMainView);
  for (size_t r = 0; r < fRows.size(); ++r)
    for (size_t i = 0; i < fRows[r].size(); ++i) {
      const NSRect& f = layout.frames[r][i];
      fRows[r][i]->setGeometry(QRect(QPoint(static_cast<int>(f.x), static_cast<int>(f.y)), Rounded(f.width, f.height)));
    }
  // Resizing the bar can call resizeEvent(), which would start another arrangement without this
  // flag.
  fArranging = true;
  const QSize barSize = Rounded(layout.barWidth, layout.barHeight);
  if (fIsInMainView) {
    setGeometry(QRect(QPoint(0, y()), barSize));
  } else {
    resize(barSize);
    if (QWidget* w = window(); w != this) w->resize(barSize);
  }
  fArranging = false;
  if (QWidget* w = window()) w->update();
  return geometry();
}

void MIDockBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A wider or narrower bar shares a new spare width among the stretchable items.
  if (fArranging) return;
  bool stretchable = false;
  for (const auto& row : fRows)
    for (const MIDockableItem* item : row) stretchable = stretchable || item->isStretchable();
  if (stretchable) rearrangeItems();
}

MIDockableItem* MIDockBar::draggedItem(const QDropEvent* event) {
  if (!event->mimeData()->hasFormat(QString::fromLatin1(kDockableItemBoardType))) return nullptr;
  if ((event->possibleActions() & Qt::MoveAction) == 0) return nullptr;
  // source() is null for a drag from another application, and the cast then gives null too.
  return dynamic_cast<MIDockableItem*>(event->source());
}

void MIDockBar::dragEnterEvent(QDragEnterEvent* event) {
  if (draggedItem(event) == nullptr) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::MoveAction);
  event->accept();
}

void MIDockBar::dragMoveEvent(QDragMoveEvent* event) {
  if (draggedItem(event) == nullptr) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::MoveAction);
  event->accept();
}

void MIDockBar::dropEvent(QDropEvent* event) {
  MIDockableItem* item = draggedItem(event);
  if (item == nullptr) {
    event->ignore();
    return;
  }
  dropItem(item, event->position());
  event->setDropAction(Qt::MoveAction);
  event->accept();
}

void MIDockBar::dropItem(MIDockableItem* item, QPointF p) {
  MIDockBar* from = item->dockBar();
  if (from == this) {
    // Moved within the bar: the bar must not close its panel on the way, even when the
    // item is its only one.
    for (std::vector<MIDockableItem*>& row : fRows) std::erase(row, item);
  } else if (from != nullptr) {
    from->removeDockableItem(item);
  }
  // A row emptied by the erase above stays in fRows until insertDockableItem() rearranges, so the
  // row index found here still fits.
  const MIDockDropLocation location = findAppropriateLocationForItem(item, p);
  insertDockableItem(item, location.row, location.position);
}

// ---- the panel

QWidget* CreatePalette(NSPoint origin, NSRect rect, const QString& title) {
  auto* panel = new MIDockPanel;
  panel->setWindowTitle(title);
  const QSize content = Rounded(rect.width + 16.0f, rect.height + 16.0f);
  panel->resize(content);
  auto* bar = new MIDockBar(panel);
  bar->setIsInMainView(false);
  bar->setGeometry(QRect(QPoint(0, 0), content));
  panel->bar = bar;
  // Placed once shown, when the frame around the content is known.
  panel->show();
  const NSRect frame = MIScreenGeometry::windowFrame(*panel);
  // Width and height are those of the frame just read, so only the position changes.
  MIScreenGeometry::setWindowFrame(*panel, {origin.x, origin.y, frame.width, frame.height});
  panel->raise();
  panel->activateWindow();
  bar->update();
  return panel;
}

MIDockBar* PaletteDockBar(QWidget* panel) {
  // Null for a widget that CreatePalette() did not make.
  auto* dock = dynamic_cast<MIDockPanel*>(panel);
  return dock != nullptr ? dock->bar : nullptr;
}

QWidget* MIShowDockBarWindow() {
  // The window deletes itself on closing, which clears this pointer, so the next call builds a new
  // one.
  static QPointer<QWidget> shown;
  if (shown == nullptr) {
    auto* window = new QWidget(nullptr, Qt::Tool);
    window->setAttribute(Qt::WA_DeleteOnClose, true);
    window->setObjectName(QStringLiteral("MIDockBarWindow"));
    window->setWindowTitle(QStringLiteral("Dock Bar"));
    window->resize(420, 160);
    auto* bar = new MIDockBar(window);
    bar->setGeometry(0, 0, 420, 160);
    bar->insertDockableItem(new MIDockableItem(nullptr, false, QSizeF(100, 120)), 0, 0);
    bar->insertDockableItem(new MIDockableItem(nullptr, false, QSizeF(50, 120)), 0, 1);
    bar->insertDockableItem(new MIDockableItem(nullptr, true, QSizeF(80, 120)), 0, 2);
    // A bar in a main view does not resize the window around it, so the window is fitted here once
    // the items have sized the bar.
    window->resize(bar->size());
    shown = window;
  }
  shown->show();
  shown->raise();
  shown->activateWindow();
  return shown;
}
