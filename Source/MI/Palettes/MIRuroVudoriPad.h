#pragma once
// The two-dimensional pad at the foot of the generic effect editor: a blue field with a
// logo and a cursor that the user drags with the mouse or a pen. The cursor's place gives
// two source values from 0 to 1 (horizontal, vertical; vertical 0 at the bottom), and the
// pressure of the last click or drag a third. After every move the pad calls its action,
// which applies the sources to the parameters linked to them.

#include <QImage>
#include <QWidget>

#include <functional>

#include "Source/MI/Model/MIRuroVudoriRules.h"

class QTabletEvent;

class QUEXRuroVudoriSubview : public QWidget {
 public:
  explicit QUEXRuroVudoriSubview(QWidget* parent = nullptr);

  void loadCursorImage();
  void setAction(std::function<void()> action) { fAction = std::move(action); }

  float getX() const;
  float getY() const;
  float getZ() const { return fPressure; }
  void setX(float x);
  void setY(float y);
  void setZ(float z) { fPressure = z; }
  // The cursor picture's rectangle in the widget's (y-down) coordinates.
  QRect getCursorRect() const;
  QSize cursorSize() const { return fCursorImage.size(); }
  // A click or drag at p (y-up pad coordinates) with a pressure from 0 to 1.
  void mouseClickOrDrag(QPointF p, float pressure);

  // The colours of the field.
  static QColor backgroundColor();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void tabletEvent(QTabletEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  mi_rv::PadGeometry padGeometry() const;
  QPointF toPad(QPointF widgetPoint) const;

  QImage fCursorImage;
  // Lower-left corner of the cursor, y upwards from the pad's bottom edge.
  QPointF fCursorPos{0.0, 0.0};
  // Kept as sources so that a resize keeps the cursor's relative place.
  float fPressure = 0.0f;
  std::function<void()> fAction;
};
