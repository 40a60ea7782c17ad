#include "Source/MI/Palettes/MILevelMeterView.h"

#include <QPainter>
#include <QResizeEvent>

#include "Source/MI/Model/MIMixerRules.h"

MIVUMeterView::MIVUMeterView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  fIsVertical = width() < height();
  makeCacheImages();
}

void MIVUMeterView::setLevel(float v) {
  if (v == fValue) return;
  fValue = v;
  update();
}

bool MIVUMeterView::setLevelAndDisplay(float v) {
  if (v == fValue) return false;
  fValue = v;
  // The window repaints every meter that changed in one pass once the clock's tick is over;
  // a meter scrolled out of view is clipped away there, at no cost to the tick.
  if (isVisible()) update();
  return true;
}

void MIVUMeterView::setEnabled(bool enabled) {
  fIsEnabled = enabled;
  update();
}

QColor MIVUMeterView::disabledColor() { return QColor::fromRgbF(0.390625f, 0.3984375f, 0.42578125f, 1.0f); }

QColor MIVUMeterView::segmentColor(int segment) {
  if (segment < mi_mixer::kMeterGreenSegments) return QColor::fromRgbF(0.0f, 167.0f / 255.0f, 24.0f / 255.0f);
  if (segment < mi_mixer::kMeterGreenSegments + mi_mixer::kMeterAmberSegments)
    return QColor::fromRgbF(254.0f / 255.0f, 179.0f / 255.0f, 0.0f);
  return QColor::fromRgbF(1.0f, 0.0f, 0.0f);
}

void MIVUMeterView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fIsVertical = width() < height();
  makeCacheImages();
  update();
}

// The images are drawn y-down; a vertical meter's first segment is at the bottom.
void MIVUMeterView::makeCacheImages() {
  const int w = std::max(1, width());
  const int h = std::max(1, height());
  fBlackImage = QImage(w, h, QImage::Format_RGB32);
  fBlackImage.fill(Qt::black);
  {
    QPainter p(&fBlackImage);
    p.setPen(QColor(Qt::lightGray));
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(0, 0, 0, h - 1);
  }
  fColorImage = fBlackImage.copy();
  QPainter p(&fColorImage);
  const double length = fIsVertical ? h : w;
  const double pitch = (length - 3.0) / mi_mixer::kMeterSegments;
  if (pitch <= 2.0) return;
  for (int s = 0; s < mi_mixer::kMeterSegments; ++s) {
    QRectF segment;
    if (fIsVertical) {
      const double y = 2.0 + s * pitch;  // from the bottom edge
      segment = QRectF(2.0, h - y - (pitch - 2.0), w - 4.0, pitch - 2.0);
    } else {
      segment = QRectF(2.0 + s * pitch, 2.0, pitch - 2.0, h - 4.0);
    }
    p.fillRect(segment, segmentColor(s));
  }
}

void MIVUMeterView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect b = rect();
  if (!fIsEnabled) {
    p.fillRect(b, disabledColor());
    return;
  }
  const auto split = mi_mixer::MeterSplitForLevel(fValue, fIsVertical ? b.height() : b.width());
  const int lit = static_cast<int>(split.litLength);
  QRect litRect, restRect;
  if (fIsVertical) {
    litRect = QRect(0, b.height() - lit, b.width(), lit);
    restRect = QRect(0, 0, b.width(), b.height() - lit);
  } else {
    litRect = QRect(0, 0, lit, b.height());
    restRect = QRect(lit, 0, b.width() - lit, b.height());
  }
  // Both images are opaque: a plain copy.
  if (!restRect.isEmpty()) p.drawImage(restRect, fBlackImage, restRect);
  if (!litRect.isEmpty()) p.drawImage(litRect, fColorImage, litRect);
}
