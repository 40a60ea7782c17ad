#include "Source/MI/Timeline/MITimelinePainter.h"

#include <QPen>

void MITimelinePainter::strokeRect(const MIPixelRect& r, const QColor& color) {
  if (r.width <= 0.0 || r.height <= 0.0)
    return;
  const QRectF d = toDevice(r);
  // Filled edges rather than a stroked path: they land on whole pixels at any position.
  fPainter.fillRect(QRectF(d.left(), d.top(), d.width(), 1.0), color);
  fPainter.fillRect(QRectF(d.left(), d.bottom() - 1.0, d.width(), 1.0), color);
  fPainter.fillRect(QRectF(d.left(), d.top(), 1.0, d.height()), color);
  fPainter.fillRect(QRectF(d.right() - 1.0, d.top(), 1.0, d.height()), color);
}

void MITimelinePainter::drawLine(const MIPixelPoint& a, const MIPixelPoint& b, const QColor& color, double width) {
  QPen pen(color);
  pen.setWidthF(width);
  pen.setCapStyle(Qt::FlatCap);
  fPainter.save();
  fPainter.setPen(pen);
  fPainter.drawLine(toDevice(a), toDevice(b));
  fPainter.restore();
}

void MITimelinePainter::drawImage(const MIPixelPoint& p, const QImage& image) {
  if (image.isNull())
    return;
  const QPointF bottomLeft = toDevice(p);
  fPainter.drawImage(QPointF(bottomLeft.x(), bottomLeft.y() - image.height()), image);
}

void MITimelinePainter::drawText(const MIPixelPoint& p, const QString& text, const QColor& color) {
  fPainter.save();
  fPainter.setPen(color);
  fPainter.drawText(toDevice(p), text);
  fPainter.restore();
}
