#pragma once
// The one store of the pictures and cursors the timeline and its palettes draw with. The
// pictures are the application's own, drawn by the art generator at build time into a Qt
// resource under their names (MIArtNames.h); cursor pictures carry their hot spot. A name
// the resource does not hold gives a null image, and whoever draws with it draws nothing.
// GUI thread only.

#include <QCursor>
#include <QImage>
#include <QPoint>

#include <optional>
#include <string_view>

#include "Source/MI/Model/MIRepGeometry.h"
#include "Source/MI/Timeline/MIArtNames.h"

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
};

// The application's image store, made and loaded on first use.
MIImageController& MIMainImageController();
