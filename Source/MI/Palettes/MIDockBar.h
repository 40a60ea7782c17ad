#pragma once
// The dock bar: a view that holds small interface items in rows and sizes itself to them.
// An item can be dragged from one bar to another; an item dragged out of a bar that lies in
// a main window, and dropped nowhere, becomes a floating panel of its own with a new bar.
// A bar in a panel of its own closes the panel when its last item leaves. Main thread only.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

#include "Source/MI/Model/MIDockLayout.h"

class MIDockBar;

// The drag's data type: it carries no data, the source widget is the item.
inline constexpr char kDockableItemBoardType[] = "application/x-diviriz-dockable-item";

// The base view of everything a dock bar holds. Its left edge draws a grip to drag it by.
class MIDockableItem : public QWidget {
public:
  // A fixed item of 100 x 120 unless said otherwise.
  explicit MIDockableItem(QWidget* parent = nullptr, bool stretchable = false, QSizeF minSize = QSizeF(100, 120));

  bool isStretchable() const { return fIsStretchable; }
  void setStretchable(bool stretchable) { fIsStretchable = stretchable; }
  QSizeF minSize() const { return fMinSize; }
  void setMinSize(QSizeF size) { fMinSize = size; }
  // The bar holding the item, or null.
  MIDockBar* dockBar() const;

  // The end of a drag of this item at a global point (Qt y-down): dropped nowhere, outside
  // the item and out of a bar in a main window, the item moves into a new panel there.
  // Returns the new panel, or null.
  QWidget* draggedImageEndedAt(QPoint globalEnd, bool deposited);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  bool fIsStretchable = false;
  QSizeF fMinSize;
};

class MIDockBar : public QWidget {
public:
  // A bar lying in a main window: it never closes its window.
  explicit MIDockBar(QWidget* parent = nullptr);
  ~MIDockBar() override;

  bool isInMainView() const { return fIsInMainView; }
  void setIsInMainView(bool inMainView) { fIsInMainView = inMainView; }
  bool isMinimized() const { return fIsMinimized; }
  void minimize() { fIsMinimized = true; }
  void expand() {}
  // The bar holds no item.
  bool isEmpty() const;

  // Puts the item at that place of that row (a row index past the rows makes a new row
  // there), lays the bar out again and returns the item's new origin.
  QPoint insertDockableItem(MIDockableItem* item, size_t row, size_t position);
  // Takes the item out of the bar (it is left without a parent). An emptied bar in a panel
  // of its own closes the panel.
  void removeDockableItem(MIDockableItem* item);
  // Where the item would go when dropped at p (bar coordinates).
  MIDockDropLocation findAppropriateLocationForItem(const MIDockableItem* item, QPointF p) const;
  // Lays the rows out and sizes the bar (and, outside a main window, the panel around it).
  QRect rearrangeItems();

  const std::vector<std::vector<MIDockableItem*>>& rows() const { return fRows; }
  // Moves a dragged item here, at the place p (bar coordinates) chooses.
  void dropItem(MIDockableItem* item, QPointF p);

protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  static MIDockableItem* draggedItem(const QDropEvent* event);

  bool fIsInMainView = true;
  bool fIsMinimized = false;
  bool fArranging = false;
  std::vector<std::vector<MIDockableItem*>> fRows;
};

// A floating tool panel whose content is a new dock bar (not in a main view): the content
// is `rect` grown by 16 in width and height, the frame's bottom-left corner goes to
// `origin` (y-up screen coordinates), the panel is deleted when closed and comes to the
// front. Returns the panel; its bar is `PaletteDockBar(panel)`.
QWidget* CreatePalette(NSPoint origin, NSRect rect, const QString& title);
MIDockBar* PaletteDockBar(QWidget* panel);

// A window with a bar that counts as a main window's, holding three plain items (one of
// them stretchable): their items can be dragged between bars and out into panels. Shown,
// raised and returned; one at a time.
QWidget* MIShowDockBarWindow();
