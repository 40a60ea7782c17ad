#pragma once
// The view that shows a document's working movie: the engine's picture at a time, scaled to
// the view (no controller bar). It keeps the last picture it was given (sharing its
// pixels) and paints it on the GUI thread; with no picture it is black.

#include <QImage>
#include <QWidget>

#include "Platform/Movie/QTImage.h"

class MIMovieView final : public QWidget {
public:
  explicit MIMovieView(QWidget* parent = nullptr);

  // The picture to show; a null picture shows black.
  void setPicture(const QTImage& picture);
  bool hasPicture() const { return !fImage.isNull(); }
  const QImage& image() const { return fImage; }
  // The pixels as they would be painted at the view's size (for tests and benchmarks).
  QImage render();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QTImage fPicture;
  QImage fImage;
};
