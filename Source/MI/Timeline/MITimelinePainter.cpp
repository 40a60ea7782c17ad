/*
 * Draws timeline shapes, whose y grows upwards, through a QPainter whose y grows downwards. Each
 * drawing call converts with toDevice(), which subtracts the visible origin before Qt sees a
 * number, so far positions arrive small. Filled rectangles are first cut to the device area, and
 * image pieces all pass through drawImageInRect(), which rounds their edges to whole pixels. Pen
 * and composition mode are put back after use, so one call leaves no setting behind for the next.
 */
#include "Source/MI/Timeline/MITimelinePainter.h"

#include <QPaintDevice>
#include <QPen>

#include <algorithm>
#include <cmath>

#include "Source/MI/Model/MIRepGeometry.h"

// The top edge stays at the origin plus fDeviceHeight, and the bottom follows the real device. A
// device 320 pixels high with fDeviceHeight 300 gives bounds that start 20 below the origin.
// Without a device the result is empty.
MIPixelRect MITimelinePainter::bounds() const {
  const QPaintDevice* device = fPainter.device();
  const double w = device != nullptr ? device->width() : 0.0;
  return {fOrigin.x, fOrigin.y + fDeviceHeight - (device != nullptr ? device->height() : 0.0), w,
          device != nullptr ? static_cast<double>(device->height()) : 0.0};
}

MIPixelRect MITimelinePainter::clampToBounds(const MIPixelRect& r, double margin) const {
  const MIPixelRect b = bounds();
  const double x0 = std::max(r.x, b.x - margin);
  const double y0 = std::max(r.y, b.y - margin);
  const double x1 = std::min(r.maxX(), b.maxX() + margin);
  const double y1 = std::min(r.maxY(), b.maxY() + margin);
  // Written as negated comparisons so that a NaN edge, for which every comparison is false, also
  // ends in the empty rectangle.
  if (!(x0 < x1) || !(y0 < y1))
    return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

void MITimelinePainter::fillRect(const MIPixelRect& r, const QColor& color) {
  const MIPixelRect c = clampToBounds(r);
  if (c.isEmpty())
    return;
  fPainter.fillRect(toDevice(c), color);
}

void MITimelinePainter::strokeRect(const MIPixelRect& r, const QColor& color) {
  if (r.width <= 0.0 || r.height <= 0.0)
    return;
  const QRectF d = toDevice(r);
  // Filled edges rather than a stroked path: they land on whole pixels at any position.
  fPainter.fillRect(QRectF(d.left(), d.top(), d.width(), 1.0), color);
  // QRectF's bottom is top plus height, so one pixel less keeps the strip inside: top 10 and
  // height 20 fill 29 to 30.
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

void MITimelinePainter::drawImageInRect(const MIPixelRect& target, const QImage& image, const QRectF& source,
                                  QPainter::CompositionMode mode) {
  if (image.isNull() || target.isEmpty())
    return;
  // A default QRectF stands for the whole image; a source with only one side zero is not null and
  // draws nothing.
  const QRectF from = source.isNull() ? QRectF(image.rect()) : source;
  if (from.isEmpty())
    return;
  // Whole device pixels: pictures that meet (title-bar pieces, strips of a waveform) share
  // their edge instead of leaving a seam at a fractional position.
  const QRectF d = toDevice(target);
  // Edges are rounded, not the width: a piece ending at 20.6 and its neighbour starting there both
  // use 21. A target from 10.1 to 10.4 collapses to nothing and is skipped.
  const QRectF snapped(QPointF(std::round(d.left()), std::round(d.top())),
                       QPointF(std::round(d.right()), std::round(d.bottom())));
  if (snapped.isEmpty())
    return;
  const QPainter::CompositionMode old = fPainter.compositionMode();
  fPainter.setCompositionMode(mode);
  fPainter.drawImage(snapped, image, from);
  fPainter.setCompositionMode(old);
}

void MITimelinePainter::drawImageClipped(const QImage& image, MIPixelPoint at, const MIPixelRect& clip,
                                         QPainter::CompositionMode mode) {
  if (image.isNull())
    return;
  const MIPixelRect whole{at.x, at.y, static_cast<double>(image.width()), static_cast<double>(image.height())};
  const MIPixelRect part = clip == MIPixelRect{} ? whole : MIRepIntersection(whole, clip);
  if (part.isEmpty())
    return;
  // The source counts from the image's top row. An image 20 high placed at y 100 and cut to 100 to
  // 110 reads from row 10, its lower half.
  const QRectF source(part.x - at.x, whole.maxY() - part.maxY(), part.width, part.height);
  drawImageInRect(part, image, source, mode);
}
