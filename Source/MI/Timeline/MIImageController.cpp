/*
 * Loads pictures and cursors from the built-in Qt resource and composes from them the title-bar
 * pieces, indicators and checkerboards that the timeline draws. A name is turned into a resource
 * path, read as an image and, for a cursor, joined with the hot spot stored in the picture's text.
 * loadImages() runs the steps in a fixed order, because the composed pieces are made from the bar
 * pictures, the inner shadows and the colours. The composing helpers place everything in y-up
 * coordinates and flip it to Qt's y-down rows as they draw.
 */
#include "Source/MI/Timeline/MIImageController.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QString>

#include <memory>
#include <string>

// The generated resource of the art generator, linked from this static library.
static void InitArtResource() {
  // Q_INIT_RESOURCE registers the resource explicitly, since a linker may drop the automatic
  // registration of a static library. The macro cannot be used inside a namespace, so this
  // function stands outside the anonymous one. The static makes later calls cost nothing.
  static const bool done = [] {
    Q_INIT_RESOURCE(MIArt);
    return true;
  }();
  (void)done;
}

namespace {

// Drops a final ".png" before adding it back, so "move" and "move.png" give the same path. A name
// that is only ".png" is too short to be stripped.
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
  // The hot spot is a text entry of the picture, written "x,y": "4,7" gives QPoint(4, 7). A null
  // image has no text, so an unknown name ends at the comma test below.
  const QString text = image.text(QStringLiteral("HotSpot"));
  const qsizetype comma = text.indexOf(u',');
  // Refuses a missing comma (-1) as well as one at the very start (0), where x would be empty.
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
  // A picture that exists but carries no readable hot spot also gives the arrow.
  if (image.isNull() || !hot)
    return QCursor(Qt::ArrowCursor);
  return QCursor(QPixmap::fromImage(image), hot->x(), hot->y());
}

void MIImageController::loadImages() {
// Expands over the same list that declares the fields in the header, so each declared picture is
// loaded. The width and height of an entry are not used here.
#define MI_ART_LOAD(field, name, w, h) field = imageNamed(name);
  MI_ART_BUNDLE_IMAGES(MI_ART_LOAD)
#undef MI_ART_LOAD
  setHandCursors(true);
  setLocatorIcons(false);
  // The colours must be set before the next call, which fills the title-bar pieces and the text
  // checkerboards with them.
  setRepresentationColor();
  createRepresentationPartialImages();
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
    // The arrow set has no diagonal pictures, so the two lower corners share the plain left and
    // right arrows.
    fResizeDownLeftCursor = cursorNamed("leftarrow");
    fResizeDownRightCursor = cursorNamed("rightarrow");
  }
  // These cursors are the same in both sets and are simply loaded again at each switch.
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

// A null image measures 0 by 0, so a shadow picture that is absent adds nothing to the extent on
// its side.
MIShadowExtent MIImageController::shadowExtent() const {
  return {static_cast<double>(fClipExternalShadowLeft.width()), static_cast<double>(fClipExternalShadowRight.width()),
          static_cast<double>(fClipExternalShadowBottomCenter.height())};
}

// The first call must come after the QGuiApplication exists, because loading makes pixmaps and
// cursors. The store is never deleted, so no destructor of its cursors runs after the application
// object has gone.
MIImageController& MIMainImageController() {
  // Lives until the program ends, as every reader expects.
  static MIImageController* const controller = [] {
    auto* c = new MIImageController;
    c->loadImages();
    return c;
  }();
  return *controller;
}

QColor MINegativeOfColor(const QColor& color) {
  return QColor::fromRgbF(1.0f - color.redF(), 1.0f - color.greenF(), 1.0f - color.blueF(), color.alphaF());
}

// Fills the table from literal colours. Rows are found by the numeric value of MIRepKind, so the
// two must keep the same order; a kind added without a row here would get zeros, that is, black.
void MIImageController::setRepresentationColor() {
  struct Pair {
    float bright[3];
    float dim[3];
  };
  // Audio, video, text, MIDI, processor, group.
  static constexpr Pair kColours[kMINbRepKinds] = {
      {{0.827f, 0.914f, 0.973f}, {0.913f, 0.937f, 0.984f}}, {{0.796f, 0.835f, 0.929f}, {0.914f, 0.929f, 0.973f}},
      {{0.839f, 0.839f, 0.839f}, {0.839f, 0.839f, 0.839f}}, {{0.977f, 0.886f, 0.706f}, {0.988f, 0.945f, 0.855f}},
      {{1.0f, 0.851f, 0.757f}, {1.0f, 0.925f, 0.878f}},     {{0.788f, 0.843f, 0.835f}, {0.894f, 0.922f, 0.918f}},
  };
  for (int k = 0; k < kMINbRepKinds; ++k) {
    const Pair& c = kColours[k];
    const QColor bright = QColor::fromRgbF(c.bright[0], c.bright[1], c.bright[2], 1.0f);
    fRepresentationColors[k][static_cast<int>(MIRepState::Bright)] = bright;
    fRepresentationColors[k][static_cast<int>(MIRepState::Dim)] = QColor::fromRgbF(c.dim[0], c.dim[1], c.dim[2], 1.0f);
    // Negative has no column of its own: it follows from Bright. The processor's (1.0, 0.851,
    // 0.757) becomes about (0, 0.149, 0.243).
    fRepresentationColors[k][static_cast<int>(MIRepState::Negative)] = MINegativeOfColor(bright);
  }
}

namespace {

// Pictures are placed in y-up coordinates of a piece `pieceHeight` high.
double TopOf(double yUp, double height, double pieceHeight) { return pieceHeight - (yUp + height); }

// Source mode replaces the pixels below, alpha included: where the bar picture is transparent, the
// piece's colour is removed and the piece becomes transparent too. In a piece 10 high, a picture 4
// high at yUp 6 lands on row 10 - (6 + 4) = 0, the top.
void CopyAt(QPainter& p, const QImage& image, double x, double yUp, double pieceHeight) {
  if (image.isNull())
    return;
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(QPointF(x, TopOf(yUp, image.height(), pieceHeight)), image);
}

// SourceAtop keeps the alpha of the piece, so a shadow darkens what is there but never fills the
// transparent parts a bar picture has left.
void AtopAt(QPainter& p, const QImage& image, double x, double yUp, double pieceHeight) {
  if (image.isNull())
    return;
  p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
  p.drawImage(QPointF(x, TopOf(yUp, image.height(), pieceHeight)), image);
}

// The one-pixel strip at x 0 of `image` stretched over [x, x + width), unscaled vertically.
void AtopStrip(QPainter& p, const QImage& image, double x, double width, double yUp, double pieceHeight) {
  // The width is negative when a corner shadow is wider than its piece; the strip is then left
  // out.
  if (image.isNull() || !(width > 0.0))
    return;
  p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
  p.drawImage(QRectF(x, TopOf(yUp, image.height(), pieceHeight), width, image.height()), image,
              QRectF(0, 0, 1, image.height()));
}

QImage NewPiece(int width, const QColor& color) {
  // At least one pixel wide, because a QPainter cannot open on a null image.
  QImage piece(std::max(width, 1), kMITitleBarPieceHeight, QImage::Format_ARGB32_Premultiplied);
  piece.fill(color);
  return piece;
}

// A 10 by 10 picture of filled triangles, the points in y-up coordinates.
QImage Indicator(std::initializer_list<std::pair<QColor, std::array<QPointF, 3>>> triangles) {
  QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setPen(Qt::NoPen);
  // Triangles are painted in list order, so a smaller white one listed after a grey one leaves a
  // grey rim around it.
  for (const auto& [color, points] : triangles) {
    QPolygonF polygon;
    for (const QPointF& q : points)
      polygon << QPointF(q.x(), 10.0 - q.y());
    p.setBrush(color);
    p.drawPolygon(polygon);
  }
  return image;
}

// A 20 by 20 two-by-two checkerboard, the rectangles in y-up coordinates.
QImage Checkerboard(const QColor& first, std::initializer_list<QRectF> firstRects, const QColor& second,
                    std::initializer_list<QRectF> secondRects) {
  QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  // Flips a rectangle by its upper edge: y 10 with height 11 gives row 20 - 10 - 11 = -1, and the
  // painter clips the row that falls outside the image.
  auto fill = [&](const QRectF& r, const QColor& c) { p.fillRect(QRectF(r.x(), 20.0 - r.y() - r.height(), r.width(), r.height()), c); };
  for (const QRectF& r : firstRects)
    fill(r, first);
  // Painted second, so this colour wins wherever the rectangles overlap.
  for (const QRectF& r : secondRects)
    fill(r, second);
  return image;
}

}  // namespace

// Builds the three pieces the same way: colour, then bar at the top, then shadow directly below
// it. With H at 10, a bar 6 high and a shadow 3 high, the bar takes rows 0 to 5 and the shadow
// starts at row 10 - (1 + 3) = 6. The bar must precede the shadows, since its Source mode would
// wipe them out where they meet.
void MIImageController::createImages(QImage* left, QImage* center, QImage* right, const QImage& leftBar,
                                     const QImage& centerBar, const QImage& rightBar, const QColor& color,
                                     const QImage& leftShadow, const QImage& centerShadow, const QImage& rightShadow) {
  const double H = kMITitleBarPieceHeight;
  const double lbh = leftBar.height(), cbh = centerBar.height(), rbh = rightBar.height();
  const double csh = centerShadow.height();
  {
    *left = NewPiece(leftBar.isNull() ? 1 : leftBar.width(), color);
    // Opened only after the new image is assigned, as the painter works on that image; the block
    // ends the painter before the next piece begins.
    QPainter p(left);
    CopyAt(p, leftBar, 0, H - lbh, H);
    AtopAt(p, leftShadow, 0, H - cbh - csh, H);
    // Carries the centre shadow on from the corner shadow to the edge of the cap: a cap 8 wide
    // with a corner 3 wide gets a strip 5 wide at x 3.
    AtopStrip(p, centerShadow, leftShadow.width(), left->width() - leftShadow.width(), H - lbh - csh, H);
  }
  {
    *center = NewPiece(1, color);
    QPainter p(center);
    CopyAt(p, centerBar, 0, H - cbh, H);
    AtopAt(p, centerShadow, 0, H - cbh - csh, H);
  }
  {
    *right = NewPiece(rightBar.isNull() ? 1 : rightBar.width(), color);
    QPainter p(right);
    CopyAt(p, rightBar, 0, H - rbh, H);
    // On the right the strip comes first and stops where the corner shadow begins, so the two do
    // not darken the same pixels twice.
    AtopStrip(p, centerShadow, 0, right->width() - rightShadow.width(), H - rbh - rightShadow.height(), H);
    AtopAt(p, rightShadow, right->width() - rightShadow.width(), H - rbh - rightShadow.height(), H);
  }
}

// Needs the colours and the loaded pictures; run earlier, it would compose pieces without bars.
// The results are copies, so a later change of colour shows in them only after another call.
void MIImageController::createRepresentationPartialImages() {
  struct Bars {
    const QImage* on[3];
    const QImage* off[3];
  };
  // Rows follow the order of MIRepKind, like the colours, and each triple is left, centre, right.
  // The table holds pointers to the fields, so no picture is copied.
  const Bars bars[kMINbRepKinds] = {
      {{&fAudioClipBarOnLeft, &fAudioClipBarOnCenter, &fAudioClipBarOnRight},
       {&fAudioClipBarOffLeft, &fAudioClipBarOffCenter, &fAudioClipBarOffRight}},
      {{&fVideoClipBarOnLeft, &fVideoClipBarOnCenter, &fVideoClipBarOnRight},
       {&fVideoClipBarOffLeft, &fVideoClipBarOffCenter, &fVideoClipBarOffRight}},
      {{&fTextClipBarOnLeft, &fTextClipBarOnCenter, &fTextClipBarOnRight},
       {&fTextClipBarOffLeft, &fTextClipBarOffCenter, &fTextClipBarOffRight}},
      {{&fMidiClipBarOnLeft, &fMidiClipBarOnCenter, &fMidiClipBarOnRight},
       {&fMidiClipBarOffLeft, &fMidiClipBarOffCenter, &fMidiClipBarOffRight}},
      {{&fContainerProcessorBarOnLeft, &fContainerProcessorBarOnCenter, &fContainerProcessorBarOnRight},
       {&fContainerProcessorBarOffLeft, &fContainerProcessorBarOffCenter, &fContainerProcessorBarOffRight}},
      {{&fContainerGroupBarOnLeft, &fContainerGroupBarOnCenter, &fContainerGroupBarOnRight},
       {&fContainerGroupBarOffLeft, &fContainerGroupBarOffCenter, &fContainerGroupBarOffRight}},
  };
  for (int k = 0; k < kMINbRepKinds; ++k)
    for (int s = 0; s < kMINbRepStates; ++s) {
      // The negative bar pictures are not used: Negative shows the On pictures over the
      // negative colour.
      const QImage* const* set = s == static_cast<int>(MIRepState::Dim) ? bars[k].off : bars[k].on;
      MITitleBarPieces& pieces = fTitleBars[k][s];
      createImages(&pieces.left, &pieces.center, &pieces.right, *set[0], *set[1], *set[2], fRepresentationColors[k][s],
                   fClipInternalShadowLeft, fClipInternalShadowCenter, fClipInternalShadowRight);
    }

  const QColor red(255, 0, 0), grey(128, 128, 128), white(255, 255, 255);
  // The points (0, 2), (0, 10) and (8, 6) flip to rows 8, 0 and 4: a triangle pointing right, with
  // the two lowest rows left transparent.
  fTrimIndicatorRight = Indicator({{red, {QPointF(0, 2), QPointF(0, 10), QPointF(8, 6)}}});
  fTrimIndicatorLeft = Indicator({{red, {QPointF(10, 2), QPointF(10, 10), QPointF(2, 6)}}});
  fNonTrimIndicatorRight = Indicator({{grey, {QPointF(0, 2), QPointF(0, 10), QPointF(8, 6)}}});
  fNonTrimIndicatorLeft = Indicator({{grey, {QPointF(10, 2), QPointF(10, 10), QPointF(2, 6)}}});
  fResizeIndicatorDownRight = Indicator({{grey, {QPointF(2, 2), QPointF(10, 10), QPointF(10, 2)}},
                                         {white, {QPointF(4, 3), QPointF(9, 8), QPointF(9, 3)}}});
  fResizeIndicatorDownLeft = Indicator({{grey, {QPointF(2, 2), QPointF(2, 10), QPointF(10, 2)}},
                                        {white, {QPointF(3, 3), QPointF(3, 8), QPointF(8, 3)}}});
  fResizeIndicatorUpRight = Indicator({{grey, {QPointF(2, 10), QPointF(10, 10), QPointF(10, 2)}},
                                       {white, {QPointF(4, 9), QPointF(9, 9), QPointF(9, 4)}}});
  fResizeIndicatorUpLeft = Indicator({{grey, {QPointF(2, 2), QPointF(2, 10), QPointF(10, 10)}},
                                      {white, {QPointF(3, 4), QPointF(3, 9), QPointF(9, 9)}}});

  // The second colour of the checkerboard is the text clip's own Bright colour.
  const QColor text = representationColor(MIRepKind::TextClip, MIRepState::Bright);
  // The 11-pixel rectangles of the second colour reach one pixel into the upper right white
  // square, which shrinks to 9 by 9, while the lower left one stays 10 by 10.
  fTextClipCheckboard = Checkerboard(Qt::white, {QRectF(0, 0, 10, 10), QRectF(10, 10, 11, 11)}, text,
                                     {QRectF(0, 10, 11, 11), QRectF(10, 0, 11, 11)});
  fTextClipCheckboardNegative = Checkerboard(Qt::black, {QRectF(0, 0, 10, 10), QRectF(10, 10, 11, 11)},
                                             MINegativeOfColor(text), {QRectF(0, 10, 10, 11), QRectF(10, 0, 11, 10)});
}
