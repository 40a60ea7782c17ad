#pragma once
// The drawable of one interface object in one timeline view. It is not a widget: the view
// owns it, asks for its frame and has it draw into the view's painting. The frame is in
// the parent representation's coordinates (for a child of the top-level container, in the
// view's own), in double-precision timeline pixels, and follows the object's model frame
// through the view's scale.

#include <QColor>
#include <QCursor>
#include <QImage>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include <memory>
#include <optional>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIRepGeometry.h"
#include "Source/MI/Model/MIRepPress.h"
#include "Source/MI/Model/MIWeakRef.h"

class MIMouseTracker;
class MITimelinePainter;
class MITopLevelContainerRep;
struct MIPressOutcome;
struct MITitleBarPieces;
enum class MIRepKind : int;

// While false, frame changes leave the window's cursor zones alone.
extern bool gEnableCursorRectsUpdate;
// While set, no object title is drawn or made.
extern bool gNoObjectTitlesAtAll;
// Set while a representation draws into one of its cached pictures: titles do not scroll.
extern bool gCurrentlyDrawingToImage;
// Objects larger than this keep no cached pictures (see cacheImagesIfSizeSmallerThan); a
// title picture is made only up to this width, a body picture only below 10,000 pixels.
// Pictures are made only for objects in view and dropped when they leave it.
inline constexpr double kCacheingMinWidth = 1500.0;
inline constexpr double kCacheingMinHeight = 512.0;
inline constexpr double kCacheingMaxBodyWidth = 10000.0;
// The title bar at the top of the title band, in vertical positions.
inline constexpr MIVPos kRepTitleBarHeight = 11;
// The muted hatch ends: in the body and in the title band under the bar.
inline constexpr double kMIMutedBodyTickLength = 5.0;
inline constexpr double kMIMutedTitleTickLength = 3.0;

class MIObjectRep : public MIRepPort {
public:
  MIObjectRep(const MIPixelRect& frame, MITopLevelContainerRep* view);
  ~MIObjectRep() override;
  MIObjectRep(const MIObjectRep&) = delete;
  MIObjectRep& operator=(const MIObjectRep&) = delete;

  // --- MIRepPort
  void setRepresentedObject(MIObject* object) override { fRepresentedObject = object ? object->weak() : MIWeakRef<MIObject>(); }
  MIObject* representedObject() const override { return fRepresentedObject.get(); }
  MITimelinePort* timeline() const override;
  void recreateFrame() override;
  void refreshTrackingRect() override {}
  void invalidate() override;
  void invalidateCachedImage() override {}
  void refreshCachedTitleStringImage() override;
  void setNeedsDisplay() override;
  void refreshLook() override;
  void setSelected(bool selected) override;
  NSRect frame() const override { return MIToNSRect(fFrame); }
  NSPoint convertPointFromParent(NSPoint p) const override {
    return {static_cast<float>(p.x - fFrame.x), static_cast<float>(p.y - fFrame.y)};
  }

  MITopLevelContainerRep* getTopLevelContainerRep() const { return fTLCRep; }
  // A null view is ignored.
  void setTopLevelContainerRep(MITopLevelContainerRep* view);
  bool isSelected() const { return fSelected; }
  bool isInvalid() const { return fIsInvalid; }
  bool isBeingTimeStretched() const { return fIsBeingTimeStretched; }
  const QColor& backgroundColor() const { return fBackgroundColor; }
  void setBackgroundColor(const QColor& color) { fBackgroundColor = color; }

  // --- frame
  const MIPixelRect& pixelFrame() const { return fFrame; }
  // Size first, then origin; each part that changes is stored and announced on its own.
  void setFrame(const MIPixelRect& frame);
  void setFrameOrigin(const MIPixelPoint& origin);
  void setFrameSize(double width, double height);
  // A temporary frame for live feedback: stored as it is, nothing rebuilt or announced.
  void setTempFrameWithoutRegeneratingImages(const MIPixelRect& frame);
  void resetFrameWithHZoom(double factor) { setFrame(MIRepFrameWithHZoom(fFrame, factor)); }
  void resetFrameWithVZoom(double factor) { setFrame(MIRepFrameWithVZoom(fFrame, factor)); }

  double titleHeight() const;
  MIPixelRect getBodyRect() const { return MIRepBodyRect(fFrame, titleHeight()); }
  MIPixelRect getTitleRect() const { return MIRepTitleRect(fFrame, titleHeight()); }
  // The frame with the drop shadow of a top-level object around it (see MIImageController).
  MIPixelRect frameIncludingShadow() const;
  // The frame in the view's coordinates.
  MIPixelRect getTLCFrame() const;
  MIPixelRect minimalRectToFitContent() const;

  // --- coordinates
  MIPixelPoint convertPointFromParentCoords(MIPixelPoint p) const { return {p.x - fFrame.x, p.y - fFrame.y}; }
  MIPixelPoint convertPointToParentCoords(MIPixelPoint p) const { return {p.x + fFrame.x, p.y + fFrame.y}; }
  MIPixelPoint convertPointToTLCCoords(MIPixelPoint p) const;
  MIPixelPoint convertPointFromTLCCoords(MIPixelPoint p) const;
  MIPixelRect convertRectToTLCCoords(const MIPixelRect& r) const;
  MIPixelRect convertRectFromTLCCoords(const MIPixelRect& r) const;

  // --- look
  // Chooses the background colour and the title-bar pieces from the kind and the state
  // (see MIKindedRep); the base keeps what it has.
  virtual void setImagesAndColor() {}
  // Selected while the view's selection is a set of objects (Negative colours, white
  // waveform, dark outline); a view without a selection counts as a set of objects.
  bool isSelectedInObjectSelection() const;
  // The view's selection is a time slice that holds this object.
  bool isInTimeSliceSelection() const;
  bool isMuted() const;
  // The object is the document's audio or video solo.
  bool isSolo() const;
  const QImage* leftTitleImage() const { return fLeftTitleImage; }
  const QImage* centerTitleImage() const { return fCenterTitleImage; }
  const QImage* rightTitleImage() const { return fRightTitleImage; }
  double titleBarHeight() const;

  // --- zones (see MIRepZone): in the object's own coordinates, or moved to `origin`.
  MIRepZoneShape zoneShape() const;
  MIPixelRect rectForZone(int zone) const { return rectForZone(zone, {0.0, 0.0}); }
  MIPixelRect rectForZone(int zone, MIPixelPoint origin) const;
  // The first zone of `order` holding the point (own coordinates), or -1.
  int zoneAt(MIPixelPoint local, const std::vector<int>& order) const;
  // What the press rules of clips and containers (MIRepPress.h) need about a press at
  // `local` (own coordinates): the zones, the title bar's picture height, the view origin
  // and the time slice holding this object, if any.
  MIRepPressInput pressInput(MIPixelPoint local, bool option) const;
  // Audio and video clips keep their bottom corners for trimming (zones 16 and 17 stop
  // above them).
  virtual bool isAudioOrVideoClipRep() const { return false; }

  // --- drawing, all in the view's timeline pixels
  // The whole object (body, title, slice band, muted and solo marks) with its frame's
  // origin at `origin`; a zero `dirty` means the whole object. Nothing when the object does
  // not meet `dirty`. Children and the slice overlay are the view's to draw after it.
  virtual void draw(MITimelinePainter& painter, MIPixelPoint origin, const MIPixelRect& dirty = {});
  // The body: filled with the background colour, outlined left, right and below.
  virtual void drawBaseBodyRect(MITimelinePainter& painter, const MIPixelRect& body, const MIPixelRect& clip);
  // The title band (bar pieces, buttons, title text) with its lower-left corner at `p`; a
  // zero `clip` means no clipping.
  void drawTitleToPoint(MITimelinePainter& painter, MIPixelPoint p, const MIPixelRect& clip);
  // The title string picture inside the title text rectangle `r` (scrolling with the
  // visible part when moving titles are on).
  void drawScrollingTitleWithTitleRect(MITimelinePainter& painter, const MIPixelRect& r);
  // The part of the object a time slice covers, for the rows of `r` (view coordinates).
  void computeSliceSelectionRect(const MIPixelRect& r);
  // Paints that part half-transparent blue, over the children (the view calls it after
  // them); nothing unless the selection is a time slice holding this object.
  void drawSliceSelection(MITimelinePainter& painter);
  const MIPixelRect& sliceSelectionRect() const { return fSliceSelectionRect; }
  // Grey ticks 8 pixels apart along the border of `r`, `length` long (drawn where `clip`
  // allows).
  void drawMutedStateInRect(MITimelinePainter& painter, const MIPixelRect& r, double length, const MIPixelRect& clip);
  // The green frame of the solo object: 3 pixels round the title band under the bar, 5
  // round the body.
  void drawSoloStateInRect(MITimelinePainter& painter, const MIPixelRect& r);
  // The nine drop-shadow pieces round the frame at `origin`, clipped to `clip`.
  void drawShadowClippedTo(MITimelinePainter& painter, const MIPixelRect& clip, MIPixelPoint origin);
  // Paints the zones for inspection.
  void drawZonesWithOrigin(MITimelinePainter& painter, MIPixelPoint origin);
  // The title text picture (the lock first when locked), made when the title is first
  // drawn and rebuilt only when the title, the lock, the selection or the title band's
  // height changed; counted for tests. The refresh of the port keeps a picture that exists
  // current and makes none.
  const QImage& cachedTitleStringImage() const { return fPictures ? fPictures->titleString : NoPicture(); }
  long titleStringImageBuilds() const { return fTitleStringImageBuilds; }

  // --- cached pictures: the title band, the automation strip and the body drawn once and
  // copied afterwards. Without `force`, only a picture that exists is rebuilt (an object out
  // of view holds none, so a change of look or size there makes nothing).
  virtual void refreshCachedTitleImage(bool force);
  virtual void refreshCachedAutomationImage(bool force);
  virtual void refreshCachedBodyImage(bool force);
  // Drops the body, automation and title pictures (not during a time-stretch drag).
  void freeCachedImages();
  // For this object and its whole subtree: keep pictures only for objects that meet
  // `visible` and fit within `maxSize` (zero values mean no limit), free the others'.
  void cacheImagesIfSizeSmallerThan(MIPixelSize maxSize, const MIPixelRect& visible);
  // The same for this object alone (the view walks only the objects in view).
  void cacheOwnImagesIfSizeSmallerThan(MIPixelSize maxSize, const MIPixelRect& visible);
  // The object left the view: every picture it holds goes, the title text's and those of
  // its kind too; each is made again when next needed.
  virtual void freePicturesOutOfView();
  // The bytes of the pictures the representation holds now.
  virtual size_t heldPictureBytes() const;
  const QImage& cachedTitleImage() const { return fPictures ? fPictures->title : NoPicture(); }
  const QImage& cachedBodyImage() const { return fPictures ? fPictures->body : NoPicture(); }
  const QImage& cachedAutomationImage() const { return fPictures ? fPictures->automation : NoPicture(); }
  // Whether the representation keeps the state of its pictures (from the first picture it
  // makes until it leaves the view).
  bool holdsPictureState() const { return fPictures != nullptr; }
  // How many pictures the representation holds now (title text, title band, body,
  // automation, and those of its kind).
  virtual int heldPictureCount() const;

  // --- mouse (point `local` in the representation's own coordinates)
  // A double click; true when handled (the press then goes no further).
  virtual bool doubleClick(MIPixelPoint /*local*/, uint32_t /*modifiers*/) { return false; }
  // A press the view hit-tested here: 0 leaves it to the view's rubber band, 1 handled it,
  // 2 prepared a tracker to take with takeTheMouseTracker().
  virtual int32_t handleMoreMouseTracking(MIPixelPoint local, uint32_t modifiers, int32_t eventType);
  MIMouseTracker* getTheMouseTracker(MIPixelPoint /*local*/) const { return fTemporaryTracker.get(); }
  // Hands the prepared tracker over; the representation keeps none.
  std::unique_ptr<MIMouseTracker> takeTheMouseTracker();
  void invalidateTheMouseTracker();
  void setTemporaryTracker(std::unique_ptr<MIMouseTracker> tracker);
  // The zones holding the point, one bit per zone.
  virtual uint32_t zonesAtPoint(MIPixelPoint local) const;
  // The cursor the mouse shows hovering at a point of the representation (its own
  // coordinates), none for the view's arrow: the open hand over the title bar.
  virtual std::optional<QCursor> hoverCursor(MIPixelPoint local) const;
  virtual void showProperties() {}

  // --- press rules by kind. A press runs handlePress: earlyPressAnswer first, then
  // handleMoreMouseTracking (selection, menu, buttons, handles, move), then, when that
  // answered 0, bodyPressAnswer. A kind overrides the step it changes, or handlePress whole.
  virtual int32_t handlePress(MIPixelPoint local, uint32_t modifiers, int32_t eventType);
  // Zones a kind tests before anything else (an audio clip's ends and bottom corners);
  // nullopt hands the press on.
  virtual std::optional<MIRepPressAnswer> earlyPressAnswer(MIPixelPoint /*local*/, uint32_t /*modifiers*/) const {
    return std::nullopt;
  }
  // What the body starts once the base rules left the press (a clip's slice selection, a
  // container's with Option); the default answers 0.
  virtual MIRepPressAnswer bodyPressAnswer(MIPixelPoint /*local*/, uint32_t /*modifiers*/) const { return {}; }
  // Makes the tracker an answer names and keeps it to be taken; the answer as the view reads it.
  int32_t prepareTracker(const MIRepPressAnswer& answer);
  void toggleOnOff() {}
  const MIPressOutcome* lastPressOutcome() const { return fLastPressOutcome.get(); }

protected:
  friend class MITopLevelContainerRep;

  // The steps shared by an origin or a size that changed.
  void frameChanged();
  // Tells the view that this representation holds a picture it has just made.
  void notePictureMade();
  // Makes the title text picture, or rebuilds it when what it shows changed.
  void updateTitleStringImage();
  void setTitleImages(const MITitleBarPieces& pieces);

  // The cached pictures and what they were drawn from. Only objects in view make pictures,
  // so this is made with the first one and let go when the object leaves the view: a
  // representation never in view holds none of it.
  struct Pictures {
    QImage titleString;
    QImage title;
    QImage body;
    QImage automation;
    // The look the body picture was drawn with: another look rebuilds it.
    QColor bodyColour;
    bool bodySelectedLook = false;
    MIPixelRect lastTitleImageRect;
    // What the title text picture shows.
    std::string lastTitle;
    bool hasLastTitle = false;
    bool lastLockedStatus = false;
    bool lastSelectedStatus = false;
    QColor lastTitleBackground;
    double lastTitleBandHeight = 0.0;
  };
  // The pictures' state, made when first needed.
  Pictures& pictures();
  static const QImage& NoPicture();
  void dropBodyPicture();
  void dropAutomationPicture();

  QColor fBackgroundColor = Qt::yellow;
  MIWeakRef<MIObject> fRepresentedObject;
  MITopLevelContainerRep* fTLCRep = nullptr;
  MIPixelRect fFrame;
  bool fHasTopBottomHandles = false;
  bool fHasLeftRightHandles = false;
  bool fHasCollapseButton = false;
  bool fHasPropertiesButton = false;
  bool fHasOnOffButton = false;
  bool fSelected = false;
  bool fIsInvalid = true;
  bool fIsBeingTimeStretched = false;
  // Where the view that owns the representation keeps it (see MITopLevelContainerRep).
  uint32_t fViewSlot = UINT32_MAX;
  const QImage* fLeftTitleImage = nullptr;
  const QImage* fCenterTitleImage = nullptr;
  const QImage* fRightTitleImage = nullptr;
  MIPixelRect fSliceSelectionRect;
  std::unique_ptr<Pictures> fPictures;
  long fTitleStringImageBuilds = 0;
  std::unique_ptr<MIMouseTracker> fTemporaryTracker;
  std::shared_ptr<MIPressOutcome> fLastPressOutcome;
};

// A press on a representation: rep->handlePress (see the press rules by kind above).
int32_t MIHandleRepresentationPress(MIObjectRep* rep, MIPixelPoint local, uint32_t modifiers, int32_t eventType);

// A representation that takes its colours and title bars from one kind: Negative when
// selected in a selection of objects, else Dim when muted, else Bright.
class MIKindedRep : public MIObjectRep {
public:
  MIKindedRep(const MIPixelRect& frame, MITopLevelContainerRep* view, MIRepKind kind);
  MIRepKind kind() const { return fKind; }
  void setImagesAndColor() override;

protected:
  MIRepKind fKind;
};
