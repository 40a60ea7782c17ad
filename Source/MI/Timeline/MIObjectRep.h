#pragma once
// The drawable of one interface object in one timeline view. It is not a widget: the view
// owns it, asks for its frame and has it draw into the view's painting. The frame is in
// the parent representation's coordinates (for a child of the top-level container, in the
// view's own), in double-precision timeline pixels, and follows the object's model frame
// through the view's scale.

#include <QColor>

#include <memory>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIRepGeometry.h"
#include "Source/MI/Model/MIWeakRef.h"

class MIMouseTracker;
class MITimelinePainter;
class MITopLevelContainerRep;
struct MIPressOutcome;

// While false, frame changes leave the window's cursor zones alone.
extern bool gEnableCursorRectsUpdate;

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
  void refreshCachedTitleStringImage() override {}
  void setNeedsDisplay() override;
  void refreshLook() override { setNeedsDisplay(); }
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

  // Draws the object with its frame's origin at `origin` in the view's coordinates. Until
  // objects have their own pictures, a frame draws as an outline with its title band.
  virtual void draw(MITimelinePainter& painter, MIPixelPoint origin);

  // Cached pictures to rebuild after a size change (nothing to rebuild yet).
  virtual void refreshCachedTitleImage(bool /*immediately*/) {}
  virtual void refreshCachedAutomationImage(bool /*immediately*/) {}
  virtual void refreshCachedBodyImage(bool /*immediately*/) {}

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
  // The zones holding the point, one bit per zone.
  virtual uint32_t zonesAtPoint(MIPixelPoint local) const;
  virtual void showProperties() {}
  void toggleOnOff() {}
  const MIPressOutcome* lastPressOutcome() const { return fLastPressOutcome.get(); }

protected:
  // The steps shared by an origin or a size that changed.
  void frameChanged();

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
  std::unique_ptr<MIMouseTracker> fTemporaryTracker;
  std::shared_ptr<MIPressOutcome> fLastPressOutcome;
};
