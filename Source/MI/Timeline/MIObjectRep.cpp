#include "Source/MI/Timeline/MIObjectRep.h"

#include "Source/MI/Timeline/MIImageController.h"
#include "Source/MI/Timeline/MIMouseTracker.h"
#include "Source/MI/Timeline/MITimelinePainter.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"

bool gEnableCursorRectsUpdate = true;

MIObjectRep::MIObjectRep(const MIPixelRect& frame, MITopLevelContainerRep* view) : fFrame(frame) {
  setTopLevelContainerRep(view);
}

MIObjectRep::~MIObjectRep() = default;

MITimelinePort* MIObjectRep::timeline() const { return fTLCRep; }

void MIObjectRep::setTopLevelContainerRep(MITopLevelContainerRep* view) {
  if (view != nullptr)
    fTLCRep = view;
}

void MIObjectRep::recreateFrame() {
  fIsBeingTimeStretched = false;
  MIObject* object = representedObject();
  if (object == nullptr || fTLCRep == nullptr)
    return;
  setFrame(fTLCRep->scale().rectToPixels(object->modelFrame()));
  refreshCachedTitleStringImage();
}

void MIObjectRep::invalidate() {
  fIsInvalid = true;
  recreateFrame();
  setNeedsDisplay();
}

void MIObjectRep::setNeedsDisplay() {
  if (fTLCRep == nullptr)
    return;
  const MIPixelRect tlc = getTLCFrame();
  const MIPixelRect s = frameIncludingShadow();
  fTLCRep->setNeedsDisplayInPixelRect({tlc.x + (s.x - fFrame.x), tlc.y + (s.y - fFrame.y), s.width, s.height});
}

void MIObjectRep::setSelected(bool selected) {
  if (fSelected == selected)
    return;
  fSelected = selected;
  setNeedsDisplay();
}

void MIObjectRep::setFrame(const MIPixelRect& frame) {
  if (frame == fFrame)
    return;
  if (frame.width != fFrame.width || frame.height != fFrame.height)
    setFrameSize(frame.width, frame.height);
  if (frame.x != fFrame.x || frame.y != fFrame.y)
    setFrameOrigin({frame.x, frame.y});
}

void MIObjectRep::setFrameOrigin(const MIPixelPoint& origin) {
  if (origin.x == fFrame.x && origin.y == fFrame.y)
    return;
  fFrame.x = origin.x;
  fFrame.y = origin.y;
  frameChanged();
}

void MIObjectRep::setFrameSize(double width, double height) {
  fIsBeingTimeStretched = false;
  if (width == fFrame.width && height == fFrame.height)
    return;
  fFrame.width = width;
  fFrame.height = height;
  frameChanged();
  refreshCachedTitleImage(false);
  refreshCachedAutomationImage(false);
  refreshCachedBodyImage(false);
}

void MIObjectRep::frameChanged() {
  if (fTLCRep == nullptr)
    return;
  if (gEnableCursorRectsUpdate)
    fTLCRep->invalidateCursorRects();
  refreshTrackingRect();
  if (fSelected)
    fTLCRep->notifySelectedFrameChanged();
}

void MIObjectRep::setTempFrameWithoutRegeneratingImages(const MIPixelRect& frame) {
  fIsBeingTimeStretched = true;
  fFrame = frame;
}

double MIObjectRep::titleHeight() const {
  const MIObject* object = representedObject();
  if (object == nullptr || fTLCRep == nullptr)
    return 0.0;
  return fTLCRep->scale().vposToPixel(object->getTitleHeight());
}

MIPixelRect MIObjectRep::frameIncludingShadow() const {
  const MIObject* object = representedObject();
  const MIObject* parent = object != nullptr ? object->parentObject() : nullptr;
  const bool parentIsTLC = parent != nullptr && parent->isTLC();
  const bool shadows = fTLCRep != nullptr && fTLCRep->shadowsAroundObjects();
  MIShadowExtent extent;
  if (shadows && parentIsTLC)
    extent = MIMainImageController().shadowExtent();
  return MIRepFrameIncludingShadow(fFrame, shadows, parentIsTLC, extent);
}

MIPixelRect MIObjectRep::getTLCFrame() const { return convertRectToTLCCoords({0.0, 0.0, fFrame.width, fFrame.height}); }

MIPixelRect MIObjectRep::minimalRectToFitContent() const {
  MIObject* object = representedObject();
  if (object == nullptr || fTLCRep == nullptr)
    return {};
  return fTLCRep->scale().rectToPixels(object->minimalRectToFitContent());
}

MIPixelPoint MIObjectRep::convertPointToTLCCoords(MIPixelPoint p) const {
  const MIObject* top = fTLCRep != nullptr ? fTLCRep->representedObject() : nullptr;
  for (const MIObject* object = representedObject(); object != nullptr && object != top;
       object = object->parentObject()) {
    const MIRepPort* rep = fTLCRep != nullptr ? object->findRepresentationInTLC(fTLCRep) : nullptr;
    if (rep == nullptr)
      break;
    const MIPixelRect& f = static_cast<const MIObjectRep*>(rep)->pixelFrame();
    p.x += f.x;
    p.y += f.y;
  }
  return p;
}

MIPixelPoint MIObjectRep::convertPointFromTLCCoords(MIPixelPoint p) const {
  const MIPixelPoint offset = convertPointToTLCCoords({0.0, 0.0});
  return {p.x - offset.x, p.y - offset.y};
}

MIPixelRect MIObjectRep::convertRectToTLCCoords(const MIPixelRect& r) const {
  const MIPixelPoint o = convertPointToTLCCoords({r.x, r.y});
  return {o.x, o.y, r.width, r.height};
}

MIPixelRect MIObjectRep::convertRectFromTLCCoords(const MIPixelRect& r) const {
  const MIPixelPoint o = convertPointFromTLCCoords({r.x, r.y});
  return {o.x, o.y, r.width, r.height};
}

void MIObjectRep::draw(MITimelinePainter& painter, MIPixelPoint origin) {
  const MIPixelRect frame{origin.x, origin.y, fFrame.width, fFrame.height};
  const QColor outline = fSelected ? QColor(0, 0, 200) : QColor(60, 60, 60);
  const double t = titleHeight();
  if (t > 0.0 && t < frame.height)
    painter.fillRect(MIRepTitleRect(frame, t), QColor(200, 200, 200));
  painter.strokeRect(frame, outline);
  fIsInvalid = false;
}
