/*
 * Turns mouse and pen input on a blue field into a cursor position and a pressure, and paints both
 * field and cursor. Each press or drag is flipped to y-up coordinates by toPad and ends in
 * mouseClickOrDrag, which stores the state, repaints and runs the action. Only the cursor's pixel
 * position is stored; getX and getY work out the source values from it when asked. The cursor
 * picture's size is part of that geometry, so loadCursorImage has to run before positions are set.
 */
#include "Source/MI/Palettes/MIRuroVudoriPad.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTabletEvent>

#include <algorithm>

#include "Source/MI/Timeline/MIImageController.h"

namespace {

// The cursor: a white ring with a dark centre, drawn here rather than loaded.
QImage DrawCursor() {
  // A new QImage holds undefined pixels, hence the transparent fill. The ring spans 1.5 to 15.5
  // and its 2-pixel pen adds 1 on either side, so it reaches from 0.5 to 16.5 and stays inside the
  // 17 pixels.
  QImage image(17, 17, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 2.0));
  p.setBrush(QColor(20, 20, 60, 200));
  p.drawEllipse(QRectF(1.5, 1.5, 14.0, 14.0));
  p.setPen(QPen(Qt::white, 1.0));
  p.drawLine(QPointF(8.5, 4.0), QPointF(8.5, 13.0));
  p.drawLine(QPointF(4.0, 8.5), QPointF(13.0, 8.5));
  return image;
}

}  // namespace

QUEXRuroVudoriSubview::QUEXRuroVudoriSubview(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ruroVudoriPad"));
  // Qt no longer erases the background, so paintEvent must cover the whole exposed rectangle
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_TabletTracking, false);
}

QColor QUEXRuroVudoriSubview::backgroundColor() { return QColor(0, 80, 200); }

void QUEXRuroVudoriSubview::loadCursorImage() { fCursorImage = DrawCursor(); }

mi_rv::PadGeometry QUEXRuroVudoriSubview::padGeometry() const {
  return {double(width()), double(height()), double(fCursorImage.width()), double(fCursorImage.height())};
}

float QUEXRuroVudoriSubview::getX() const { return float(mi_rv::SourceX(fCursorPos.x(), padGeometry())); }
float QUEXRuroVudoriSubview::getY() const { return float(mi_rv::SourceY(fCursorPos.y(), padGeometry())); }

// Only x of the result is used, so the 0.0 given for the other source has no effect. The action is
// not called: placing the cursor from code does not apply the sources again.
void QUEXRuroVudoriSubview::setX(float x) {
  fCursorPos.setX(mi_rv::CursorOriginForSources(x, 0.0, padGeometry()).x);
  update();
}

void QUEXRuroVudoriSubview::setY(float y) {
  fCursorPos.setY(mi_rv::CursorOriginForSources(0.0, y, padGeometry()).y);
  update();
}

QRect QUEXRuroVudoriSubview::getCursorRect() const {
  const int w = fCursorImage.width();
  const int h = fCursorImage.height();
  // Flips the lower-left, y-up position to a top-left, y-down one: with a pad 100 high, a cursor
  // 17 high and y = 0, the top is 100 - 0 - 17 = 83.
  return QRect(int(std::lround(fCursorPos.x())), height() - int(std::lround(fCursorPos.y())) - h, w, h);
}

QPointF QUEXRuroVudoriSubview::toPad(QPointF widgetPoint) const {
  return {widgetPoint.x(), double(height()) - widgetPoint.y()};
}

void QUEXRuroVudoriSubview::mouseClickOrDrag(QPointF p, float pressure) {
  const QRect before = getCursorRect();
  const auto origin = mi_rv::CursorOriginForClick({p.x(), p.y()}, padGeometry());
  fCursorPos = QPointF(origin.x, origin.y);
  fPressure = std::clamp(pressure, 0.0f, 1.0f);
  // Covers the old and the new place, so that the cursor leaves no trace where it was.
  update(before.united(getCursorRect()));
  // Runs last, because the action may read the new position and pressure back from the pad.
  if (fAction) fAction();
}

void QUEXRuroVudoriSubview::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // A mouse has no pressure of its own: a press counts as full pressure.
  mouseClickOrDrag(toPad(event->position()), event->points().isEmpty() ? 1.0f : float(event->point(0).pressure()));
}

void QUEXRuroVudoriSubview::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  mouseClickOrDrag(toPad(event->position()), event->points().isEmpty() ? 1.0f : float(event->point(0).pressure()));
}

void QUEXRuroVudoriSubview::tabletEvent(QTabletEvent* event) {
  const bool press = event->type() == QEvent::TabletPress;
  // Pen moves without contact carry no left button and fall through to ignore. Accepting a press
  // or drag keeps Qt from sending the same stroke again as mouse events.
  const bool drag = event->type() == QEvent::TabletMove && (event->buttons() & Qt::LeftButton);
  if (press || drag) {
    mouseClickOrDrag(toPad(event->position()), float(event->pressure()));
    event->accept();
    return;
  }
  event->ignore();
}

void QUEXRuroVudoriSubview::resizeEvent(QResizeEvent* event) {
  // Keep the cursor inside when the pad shrinks.
  const auto g = padGeometry();
  // The inner max keeps the upper bound from falling below 0 on a pad smaller than the cursor,
  // which std::clamp does not allow. A pad 100 wide with a cursor 17 wide permits x from 0 to 83.
  fCursorPos.setX(std::clamp(fCursorPos.x(), 0.0, std::max(0.0, g.width - g.cursorWidth)));
  fCursorPos.setY(std::clamp(fCursorPos.y(), 0.0, std::max(0.0, g.height - g.cursorHeight)));
  QWidget::resizeEvent(event);
}

void QUEXRuroVudoriSubview::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.fillRect(event->rect(), backgroundColor());
  const QImage logo = MIImageController::imageNamed("Vexlorin");
  if (!logo.isNull() && logo.width() > 0) {
    // Leaves 5 pixels on each side and keeps the picture's proportions along the bottom edge: a
    // pad 210 wide shows a 400 x 100 logo at 200 x 50.
    const double insetWidth = std::max(0, width() - 10);
    const double logoHeight = insetWidth * logo.height() / logo.width();
    const QRectF logoRect(5.0, height() - logoHeight, insetWidth, logoHeight);
    if (event->rect().intersects(logoRect.toAlignedRect())) {
      p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
      p.drawImage(logoRect, logo);
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
  }
  const QRect cursor = getCursorRect();
  if (event->rect().intersects(cursor) && !fCursorImage.isNull()) p.drawImage(cursor.topLeft(), fCursorImage);
}
