/*
 * Holds one picture and stretches it over the whole widget, or over an image of the same size in
 * render(), with black standing in for no picture.
 */
#include "Source/MI/Palettes/MIMovieView.h"

#include <QPainter>

MIMovieView::MIMovieView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("fMovieView"));
  // Qt no longer clears the background, so each path through paintEvent() has to cover the full
  // rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void MIMovieView::setPicture(const QTImage& picture) {
  fPicture = picture;
  // The image shares the picture's pixels, which fPicture keeps alive.
  fImage = picture.IsNull() ? QImage()
                            : QImage(picture.Data(), picture.Width(), picture.Height(),
                                     static_cast<qsizetype>(picture.Stride()), QImage::Format_RGBA8888);
  update();
}

void MIMovieView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (fImage.isNull()) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  // The picture fills the rectangle whatever its proportions; nothing here keeps the aspect ratio.
  painter.drawImage(rect(), fImage);
}

QImage MIMovieView::render() {
  QImage out(size(), QImage::Format_RGB32);
  QPainter painter(&out);
  if (fImage.isNull()) {
    painter.fillRect(out.rect(), Qt::black);
  } else {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(out.rect(), fImage);
  }
  return out;
}
