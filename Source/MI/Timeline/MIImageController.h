#pragma once
// The one store of the pictures and cursors the timeline and its palettes draw with. The
// pictures are the application's own, drawn by the art generator at build time into a Qt
// resource under their names (MIArtNames.h); cursor pictures carry their hot spot. A name
// the resource does not hold gives a null image, and whoever draws with it draws nothing.
// GUI thread only.

#include <QColor>
#include <QCursor>
#include <QImage>
#include <QPoint>

#include <array>

#include <optional>
#include <string_view>

#include "Source/MI/Model/MIRepGeometry.h"
#include "Source/MI/Timeline/MIArtNames.h"

// The kinds of object that have colours and title bars of their own, and their states:
// Bright normal, Dim muted, Negative selected in a selection of objects.
enum class MIRepKind : int { AudioClip, VideoClip, TextClip, MidiClip, Processor, Group };
inline constexpr int kMINbRepKinds = 6;
enum class MIRepState : int { Bright, Dim, Negative };
inline constexpr int kMINbRepStates = 3;

// The three pieces of a composed title bar, each kMITitleBarPieceHeight high: the caps are
// drawn once at the ends, the one-pixel centre stretched between them.
struct MITitleBarPieces {
  QImage left;
  QImage center;
  QImage right;
};
inline constexpr int kMITitleBarPieceHeight = 10;

// The colour whose red, green and blue are 1 minus those of `color`; alpha stays.
QColor MINegativeOfColor(const QColor& color);

class MIImageController {
public:
  MIImageController() = default;
  MIImageController(const MIImageController&) = delete;
  MIImageController& operator=(const MIImageController&) = delete;

  // Loads every picture into its field, then the hand cursors and the locator icons in use
  // (the "locat…" set).
  void loadImages();
  bool isLoaded() const { return fLoaded; }

  // The picture of a resource name (with or without ".png"); null for an unknown name.
  static QImage imageNamed(std::string_view name);
  // The hot spot a cursor picture carries; none for a picture that is not a cursor.
  static std::optional<QPoint> hotSpotNamed(std::string_view name);
  // A cursor from a cursor picture and its hot spot; the arrow cursor for an unknown name.
  static QCursor cursorNamed(std::string_view name);

  // With true the hand pictures, with false the arrows (the closed hands then stay as
  // they were: that set names none).
  void setHandCursors(bool hands);
  // With true the triangles, with false the "locat…" icons.
  void setLocatorIcons(bool triangles);
  // The on button, whatever the index.
  const QImage& getVAOPicture(int) const { return fContainerButtonOn; }
  // The widths of the drop shadow's side pieces, for the frame with its shadow.
  MIShadowExtent shadowExtent() const;

  // --- object colours and composed title bars (made by loadImages)
  // The three colours of each kind.
  void setRepresentationColor();
  // The title-bar pieces of every kind and state, then the indicators and the text-clip
  // patterns. Needs the colours and the bar and inner-shadow pictures.
  void createRepresentationPartialImages();
  // One state's pieces: the bar pictures over the colour, the inner shadows just under the
  // bar. A missing picture leaves the plain colour where it would be.
  static void createImages(QImage* left, QImage* center, QImage* right, const QImage& leftBar, const QImage& centerBar,
                           const QImage& rightBar, const QColor& color, const QImage& leftShadow,
                           const QImage& centerShadow, const QImage& rightShadow);
  const QColor& representationColor(MIRepKind kind, MIRepState state) const {
    return fRepresentationColors[static_cast<int>(kind)][static_cast<int>(state)];
  }
  const MITitleBarPieces& titleBar(MIRepKind kind, MIRepState state) const {
    return fTitleBars[static_cast<int>(kind)][static_cast<int>(state)];
  }

  QImage fTextClipCheckboard;
  QImage fTextClipCheckboardNegative;
  QImage fTrimIndicatorRight;
  QImage fTrimIndicatorLeft;
  QImage fNonTrimIndicatorRight;
  QImage fNonTrimIndicatorLeft;
  QImage fResizeIndicatorDownRight;
  QImage fResizeIndicatorDownLeft;
  QImage fResizeIndicatorUpRight;
  QImage fResizeIndicatorUpLeft;

#define MI_ART_FIELD(field, name, w, h) QImage field;
  MI_ART_BUNDLE_IMAGES(MI_ART_FIELD)
#undef MI_ART_FIELD

  QImage fRulerPlayLocator;
  QImage fRulerLeftLocator;
  QImage fRulerRightLocator;
  QImage fRulerGenericLocator;

  QCursor fResizeUpCursor;
  QCursor fResizeDownCursor;
  QCursor fResizeLeftCursor;
  QCursor fResizeRightCursor;
  QCursor fMoveOpenCursor;
  QCursor fMoveCloseCursor;
  QCursor fMoveCloseCopyCursor;
  QCursor fResizeDownLeftCursor;
  QCursor fResizeDownRightCursor;
  QCursor fTimeStretchLeftCursor;
  QCursor fTimeStretchRightCursor;
  QCursor fTrimLeftCursor;
  QCursor fTrimRightCursor;
  QCursor fCarretCursor;
  QCursor fLeftCarretCursor;
  QCursor fRightCarretCursor;
  QCursor fLeftRightCarretCursor;

private:
  bool fLoaded = false;
  std::array<std::array<QColor, kMINbRepStates>, kMINbRepKinds> fRepresentationColors;
  std::array<std::array<MITitleBarPieces, kMINbRepStates>, kMINbRepKinds> fTitleBars;
};

// The application's image store, made and loaded on first use.
MIImageController& MIMainImageController();
