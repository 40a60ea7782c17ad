/*
 * Sets up which handles and buttons a container shows, and paints its body: the base fill first,
 * then a resize mark in each corner.
 */
#include "Source/MI/Timeline/MIContainerRep.h"

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Timeline/MITimelinePainter.h"

MIContainerRep::MIContainerRep(const MIPixelRect& frame, MITopLevelContainerRep* view, MIRepKind kind)
    : MIKindedRep(frame, view, kind) {
  fHasTopBottomHandles = true;
  fHasLeftRightHandles = true;
  fHasCollapseButton = false;
  fHasPropertiesButton = false;
  fHasOnOffButton = false;
}

void MIContainerRep::drawBaseBodyRect(MITimelinePainter& painter, const MIPixelRect& body, const MIPixelRect& clip) {
  // The fill must come first: SourceAtop paints only where the destination is already covered, so
  // marks on an empty body would not show.
  MIObjectRep::drawBaseBodyRect(painter, body, clip);
  const MIObject* object = representedObject();
  if (object != nullptr && object->isCollapsed())
    return;
  // A pixel column and row stay between each corner mark and the right and top edges.
  const MIImageController& images = MIMainImageController();
  // The marks are 10 pixels wide: with maxX() at 100 the right ones start at 89 and cover columns
  // 89 to 98.
  const double right = body.maxX() - 11.0;
  const double top = body.maxY() - 11.0;
  painter.drawImageClipped(images.fResizeIndicatorDownLeft, {body.x, body.y}, clip, QPainter::CompositionMode_SourceAtop);
  painter.drawImageClipped(images.fResizeIndicatorDownRight, {right, body.y}, clip, QPainter::CompositionMode_SourceAtop);
  painter.drawImageClipped(images.fResizeIndicatorUpLeft, {body.x, top}, clip, QPainter::CompositionMode_SourceAtop);
  painter.drawImageClipped(images.fResizeIndicatorUpRight, {right, top}, clip, QPainter::CompositionMode_SourceAtop);
}
