#pragma once
// Drawing in timeline pixels (y up, double precision) onto a widget whose device pixels go
// down. The painter works relative to the visible origin, so that a document billions of
// pixels wide never reaches Qt's own single-precision or int coordinates. Text and images
// are placed by their bottom-left corner in timeline terms and drawn upright.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>

#include "Source/MI/Model/MITimelineScale.h"

class MITimelinePainter {
public:
  // `origin` is the timeline point at the bottom-left corner of the device area, which is
  // `deviceHeight` pixels high.
  MITimelinePainter(QPainter& painter, MIPixelPoint origin, double deviceHeight)
      : fPainter(painter), fOrigin(origin), fDeviceHeight(deviceHeight) {}

  QPainter& qpainter() { return fPainter; }
  // The device area in timeline pixels.
  MIPixelRect bounds() const;
  // `r` cut to the device area grown by `margin` pixels: what is worth handing to Qt, whose
  // own coordinates do not reach the far parts of a long timeline.
  MIPixelRect clampToBounds(const MIPixelRect& r, double margin = 8.0) const;
  MIPixelPoint origin() const { return fOrigin; }
  double deviceHeight() const { return fDeviceHeight; }

  // Timeline → device and back.
  QPointF toDevice(const MIPixelPoint& p) const { return {p.x - fOrigin.x, fDeviceHeight - (p.y - fOrigin.y)}; }
  QRectF toDevice(const MIPixelRect& r) const {
    return {r.x - fOrigin.x, fDeviceHeight - (r.maxY() - fOrigin.y), r.width, r.height};
  }
  MIPixelPoint fromDevice(const QPointF& d) const { return {d.x() + fOrigin.x, fDeviceHeight - d.y() + fOrigin.y}; }
  MIPixelRect fromDevice(const QRectF& d) const {
    return {d.x() + fOrigin.x, fDeviceHeight - d.bottom() + fOrigin.y, d.width(), d.height()};
  }

  void fillRect(const MIPixelRect& r, const QColor& color);
  // A one-pixel outline just inside the rectangle.
  void strokeRect(const MIPixelRect& r, const QColor& color);
  void drawLine(const MIPixelPoint& a, const MIPixelPoint& b, const QColor& color, double width = 1.0);
  // The image with its bottom-left corner at `p`.
  void drawImage(const MIPixelPoint& p, const QImage& image);
  // The text with its baseline's left end at `p`.
  void drawText(const MIPixelPoint& p, const QString& text, const QColor& color);
  // The part `source` of the image (in the image's own pixels, y down as Qt counts them;
  // the whole image when null) stretched into `target`, upright.
  void drawImageInRect(const MIPixelRect& target, const QImage& image, const QRectF& source = QRectF(),
                 QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver);
  // The part of `image`, placed with its bottom-left corner at `at`, that lies in `clip` (a
  // zero clip keeps it whole).
  void drawImageClipped(const QImage& image, MIPixelPoint at, const MIPixelRect& clip,
                        QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver);
  // Limits drawing to `r` (intersected with what is already allowed) until the next
  // restore(); save() first.
  void clipTo(const MIPixelRect& r) { fPainter.setClipRect(toDevice(r), Qt::IntersectClip); }
  void save() { fPainter.save(); }
  void restore() { fPainter.restore(); }

private:
  QPainter& fPainter;
  MIPixelPoint fOrigin;
  double fDeviceHeight;
};
