#include "Source/MI/Timeline/MIImageController.h"

#include <QFile>
#include <QPixmap>
#include <QString>

#include <memory>
#include <string>

// The generated resource of the art generator, linked from this static library.
static void InitArtResource() {
  static const bool done = [] {
    Q_INIT_RESOURCE(MIArt);
    return true;
  }();
  (void)done;
}

namespace {

QString ResourcePath(std::string_view name) {
  std::string_view base = name;
  if (base.size() > 4 && base.substr(base.size() - 4) == ".png")
    base.remove_suffix(4);
  return QString::fromLatin1(kMIArtResourcePrefix) + QString::fromUtf8(base.data(), static_cast<qsizetype>(base.size())) +
         QStringLiteral(".png");
}

}  // namespace

QImage MIImageController::imageNamed(std::string_view name) {
  InitArtResource();
  // Names are plain file names inside the store, never paths.
  if (name.empty() || name.find('/') != std::string_view::npos)
    return {};
  const QString path = ResourcePath(name);
  if (!QFile::exists(path))
    return {};
  return QImage(path);
}

std::optional<QPoint> MIImageController::hotSpotNamed(std::string_view name) {
  const QImage image = imageNamed(name);
  const QString text = image.text(QStringLiteral("HotSpot"));
  const qsizetype comma = text.indexOf(u',');
  if (comma <= 0)
    return std::nullopt;
  bool okX = false;
  bool okY = false;
  const int x = text.left(comma).toInt(&okX);
  const int y = text.mid(comma + 1).toInt(&okY);
  if (!okX || !okY)
    return std::nullopt;
  return QPoint(x, y);
}

QCursor MIImageController::cursorNamed(std::string_view name) {
  const QImage image = imageNamed(name);
  const std::optional<QPoint> hot = hotSpotNamed(name);
  if (image.isNull() || !hot)
    return QCursor(Qt::ArrowCursor);
  return QCursor(QPixmap::fromImage(image), hot->x(), hot->y());
}

void MIImageController::loadImages() {
#define MI_ART_LOAD(field, name, w, h) field = imageNamed(name);
  MI_ART_BUNDLE_IMAGES(MI_ART_LOAD)
#undef MI_ART_LOAD
  setHandCursors(true);
  setLocatorIcons(false);
  fLoaded = true;
}

void MIImageController::setHandCursors(bool hands) {
  if (hands) {
    fResizeUpCursor = cursorNamed("curhndpointdown");
    fResizeDownCursor = cursorNamed("curhndpointup");
    fResizeLeftCursor = cursorNamed("curhndpointright");
    fResizeRightCursor = cursorNamed("curhndpointleft");
    fMoveOpenCursor = cursorNamed("curhndopen");
    fMoveCloseCursor = cursorNamed("curhndclosed");
    fMoveCloseCopyCursor = cursorNamed("curhndclosedplus");
    fResizeDownLeftCursor = cursorNamed("curhndpointrightup");
    fResizeDownRightCursor = cursorNamed("curhndpointleftup");
  } else {
    fResizeUpCursor = cursorNamed("uparrow");
    fResizeDownCursor = cursorNamed("downarrow");
    fResizeLeftCursor = cursorNamed("leftarrow");
    fResizeRightCursor = cursorNamed("rightarrow");
    fMoveOpenCursor = cursorNamed("move");
    fResizeDownLeftCursor = cursorNamed("leftarrow");
    fResizeDownRightCursor = cursorNamed("rightarrow");
  }
  fTimeStretchLeftCursor = cursorNamed("cursorstretchleft");
  fTimeStretchRightCursor = cursorNamed("cursorstretchright");
  fTrimLeftCursor = cursorNamed("cursortrimleft");
  fTrimRightCursor = cursorNamed("cursortrimright");
  fCarretCursor = cursorNamed("cursorcarret");
  fLeftCarretCursor = cursorNamed("cursorleftcarret");
  fRightCarretCursor = cursorNamed("cursorrightcarret");
  fLeftRightCarretCursor = cursorNamed("cursorextendcarret");
}

void MIImageController::setLocatorIcons(bool triangles) {
  fRulerPlayLocator = imageNamed(triangles ? "triangle_bleu" : "locatplay");
  fRulerLeftLocator = imageNamed(triangles ? "triangle_vert" : "locatstart");
  fRulerRightLocator = imageNamed(triangles ? "triangle_rouge" : "locatend");
  fRulerGenericLocator = imageNamed(triangles ? "triangle_noir" : "locatmarker");
}

MIShadowExtent MIImageController::shadowExtent() const {
  return {static_cast<double>(fClipExternalShadowLeft.width()), static_cast<double>(fClipExternalShadowRight.width()),
          static_cast<double>(fClipExternalShadowBottomCenter.height())};
}

MIImageController& MIMainImageController() {
  // Lives until the program ends, as every reader expects.
  static MIImageController* const controller = [] {
    auto* c = new MIImageController;
    c->loadImages();
    return c;
  }();
  return *controller;
}
