/*
 * Follows a drag of selected timeline objects and turns its release into a move or copy command.
 * start records the press and a first rectangle; each moved constrains the pointer, picks the
 * destination, snaps the picture's rectangle and stores the snapping shift. stop takes the offset
 * from currentOffset, which adds that shift to the pointer's travel, so the command depends on
 * what the last moved left behind. draw and alternateDraw paint from the same fields, and a change
 * to those needs repaint requests for both the old and the new area.
 */
#include "Source/MI/_Trackers/MIMoveSelectionTracker.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Source/MI/Model/MIModifierFlags.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MISelectionLog.h"
#include "Source/MI/Model/MITrackerMath.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Timeline/MIImageController.h"
#include "Source/MI/Timeline/MIObjectRep.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "Source/MI/Timeline/MITimelinePainter.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/MI/_Commands/MIClipCreationCommands.h"
#include "Source/MI/_Commands/MIMoveCommands.h"
#include "Source/MI/_Trackers/MITrackers.h"
#include "Zz/ZzUserCommandLog.h"

namespace {

// Rectangles that merely touch count as disjoint: spans 0..10 and 10..20 give x and maxX of 10,
// and the default rectangle is returned instead of a zero or negative size.
MIPixelRect Intersection(const MIPixelRect& a, const MIPixelRect& b) {
  const double x = std::max(a.x, b.x);
  const double y = std::max(a.y, b.y);
  const double maxX = std::min(a.maxX(), b.maxX());
  const double maxY = std::min(a.maxY(), b.maxY());
  if (maxX <= x || maxY <= y)
    return {};
  return {x, y, maxX - x, maxY - y};
}

}  // namespace

MIPixelRect MIMoveSelectionTracker::selectionUnion() const {
  MIPixelRect u;
  // The default rectangle stands for "nothing yet", so the first frame is taken as it is and not
  // joined with the default one.
  for (MIObjectRep* rep : MISelectedRepresentations(fInView))
    u = u == MIPixelRect{} ? rep->getTLCFrame() : MIUnionPixelRect(u, rep->getTLCFrame());
  return u;
}

void MIMoveSelectionTracker::start(MIPixelPoint p, uint32_t) {
  fStarted = true;
  fTmpDest = {};
  fDisplayMoveFeedback = true;
  fLastPoint = p;
  if (MIObjectRep* rep = fInView->hitTestForMIObject(p)) {
    const MIPixelRect frame = rep->getTLCFrame();
    fOriginOffset = {frame.x - p.x, frame.y - p.y};
    fLastRect = frame;
  } else {
    fLastRect = {p.x, p.y, 0.0, 0.0};
  }
  const MIRect model = fInView->pixelRectToMIRect(fLastRect);
  fStartTime = MIMinX(model);
  fEndTime = MIMaxX(model);
  // One locked object is enough to lock the whole drag, since the selection moves by a single
  // offset.
  for (MIObjectRep* rep : MISelectedRepresentations(fInView))
    if (const MIObject* object = rep->representedObject(); object != nullptr && object->isLocked())
      fHorizontalLock = true;
  fInView->viewport()->setCursor(MIMainImageController().fMoveCloseCursor);
  if (MITimelineHost* host = fInView->host()) {
    host->setTimePaletteFeedback(6, this);
    host->reloadTimePalette();
  }
}

// Besides returning the picture, this sets fImageOriginOffset and the size in fLastRect, which
// moved reads right after the call.
QImage MIMoveSelectionTracker::createImageOfSelection() {
  ++fImageBuilds;
  MIPixelRect u = selectionUnion();
  const MIPixelRect v = fInView->visiblePixelRect();
  const MIPixelRect e{v.x - v.width, v.y - v.height, 3 * v.width, 3 * v.height};
  // Clips only a selection that reaches the limit in width or height; a smaller one is drawn whole
  // wherever it lies. With a visible area at x 1000 and 800 wide, the limit runs from 200 to 2600.
  if (!(e.width > u.width && e.height > u.height))
    u = Intersection(u, e);
  // Measured from the press, so the picture keeps its place under the pointer: a press at x 120 on
  // a union at 100 gives -20, and a pointer at 150 puts the picture at 130.
  fImageOriginOffset = {u.x - fStartPoint.x, u.y - fStartPoint.y};
  fLastRect.width = u.width;
  fLastRect.height = u.height;
  // At least one pixel each way, because a QImage without size is null and moved would take it as
  // not built and build it again on each move.
  const int w = std::max(1, static_cast<int>(std::ceil(u.width)));
  const int h = std::max(1, static_cast<int>(std::ceil(u.height)));
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  if (u.isEmpty())
    return image;
  QPainter qp(&image);
  MITimelinePainter painter(qp, {u.x, u.y}, h);
  // The previous value is put back afterwards, not false, so an enclosing drawing to an image
  // keeps its flag.
  const bool was = gCurrentlyDrawingToImage;
  gCurrentlyDrawingToImage = true;
  for (MIObjectRep* rep : MISelectedRepresentations(fInView)) {
    const MIPixelRect frame = rep->getTLCFrame();
    fInView->drawObjectTree(painter, rep, {frame.x, frame.y}, u);
  }
  gCurrentlyDrawingToImage = was;
  return image;
}

MIObject* MIMoveSelectionTracker::getDestinationForLocation(MIPixelPoint p) const {
  MIObjectRep* hit = fInView->hitTestForMIObject(p);
  MIObject* tlc = fInView->representedObject();
  if (hit == nullptr)
    return tlc;
  std::vector<MIObject*> selected;
  for (MIObjectRep* rep : MISelectedRepresentations(fInView))
    selected.push_back(rep->representedObject());
  return MIMoveDestination(hit->representedObject(), selected, tlc);
}

MIRepPort* MIMoveSelectionTracker::destination() const {
  MIObject* dest = fTmpDest.get();
  return dest != nullptr ? fInView->representationOf(dest) : nullptr;
}

void MIMoveSelectionTracker::destinationNeedsDisplay() const {
  if (!fDisplayMoveFeedback)
    return;
  if (auto* rep = static_cast<MIObjectRep*>(destination()))
    fInView->setNeedsDisplayInPixelRect(MIGrownPixelRect(rep->getTLCFrame(), 2.0));
}

void MIMoveSelectionTracker::moved(MIPixelPoint p, uint32_t modifiers) {
  // Built by the first move and then kept, so a plain click never pays for the picture.
  if (fDragImage.isNull())
    fDragImage = createImageOfSelection();
  p = MIConstrainMovePoint(p, fStartPoint, (modifiers & kMIShiftKeyMask) != 0, fHorizontalLock);
  fLastPoint = p;
  // Runs before fTmpDest changes and again after it, so that the outline of the container just
  // left is erased as well as the new one drawn.
  destinationNeedsDisplay();
  const MIPixelRect unsnapped{p.x + fImageOriginOffset.x, p.y + fImageOriginOffset.y, fLastRect.width,
                              fLastRect.height};
  MIObject* dest = getDestinationForLocation(p);
  // The top-level container is stored as an empty reference; destination then outlines nothing,
  // and stop turns null back into the top level.
  fTmpDest = dest != nullptr && dest != fInView->representedObject() ? dest->weak() : MIWeakRef<MIObject>();
  // The shift is kept in frames and positions so that the command's offset is exact.
  const MIRect model = fInView->pixelRectToMIRect(unsnapped);
  const MIRect snapped = fInView->snapper().snapRectByShifting(model, modifiers);
  // Only the shift of the origin is used, never the snapped size: an origin at frame 1010 snapped
  // to 1000 stores -10, and the picture moves by the pixels of -10 frames.
  fSnapTimeShift = snapped.origin.time - model.origin.time;
  fSnapVPosShift = snapped.origin.vpos - model.origin.vpos;
  const MIPixelRect n{unsnapped.x + fInView->doubleTimeToPixel(static_cast<double>(fSnapTimeShift)),
                      unsnapped.y + fInView->vposToPixel(fSnapVPosShift), unsnapped.width, unsnapped.height};
  MIRulerGuidesNeedDisplay(fInView, fLastRect);
  fInView->setNeedsDisplayInPixelRect(MIGrownPixelRect(fLastRect.isEmpty() ? n : MIUnionPixelRect(fLastRect, n), 2.0));
  fLastRect = n;
  // Affects the feedback alone. The next move starts again from the pointer, and currentOffset
  // clamps the real offset by itself.
  if (fLastRect.x < 0.0)
    fLastRect.x = 0.0;
  MIRulerGuidesNeedDisplay(fInView, fLastRect);
  destinationNeedsDisplay();
  const MIRect shown = fInView->pixelRectToMIRect(fLastRect);
  fStartTime = MIMinX(shown);
  fEndTime = MIMaxX(shown);
  fInView->viewport()->setCursor((modifiers & kMIAlternateKeyMask) != 0 ? MIMainImageController().fMoveCloseCopyCursor
                                                                        : MIMainImageController().fMoveCloseCursor);
  if (MITimelineHost* host = fInView->host())
    host->reloadTimePalette();
}

// Converts the pointer's travel since the press and adds the snapping shift: travel worth 96
// frames with a shift of 4 gives 104 - 4 + 4 = 104 only if the travel were 100, so here it gives
// 100. The clamp works on the earliest start, and one offset serves the whole selection, which
// keeps the spacing between objects.
MIPoint MIMoveSelectionTracker::currentOffset() const {
  VostTime dt = fInView->pixelToVostTime(fLastPoint.x - fStartPoint.x) + fSnapTimeShift;
  const MIVPos dv = fInView->pixelToMIVPos(fLastPoint.y - fStartPoint.y) + fSnapVPosShift;
  bool any = false;
  VostTime earliest = 0;
  for (MIObjectRep* rep : MISelectedRepresentations(fInView))
    if (MIObject* object = rep->representedObject()) {
      const VostTime start = object->absoluteModelFrame().origin.time;
      // The flag marks the first object because 0 is a valid start: for starts of 300 and 200, a
      // minimum begun at 0 would give 0 and not 200.
      earliest = any ? std::min(earliest, start) : start;
      any = true;
    }
  if (any)
    dt = MIClampMoveOffset(dt, earliest);
  return {dt, dv};
}

void MIMoveSelectionTracker::stop(MIPixelPoint, uint32_t modifiers) {
  fInView->viewport()->setCursor(MIMainImageController().fMoveOpenCursor);
  fInView->setNeedsDisplayInPixelRect(MIGrownPixelRect(fLastRect, 2.0));
  MIRulerGuidesNeedDisplay(fInView, fLastRect);
  destinationNeedsDisplay();
  MITimelineHost* host = fInView->host();
  const MIWSSelection* selection = fInView->selection();
  if (!fHasMoved) {
    // A click: the stacking order alone changes.
    for (MIObjectRep* rep : MISelectedRepresentations(fInView))
      if (MIObject* object = rep->representedObject())
        if (MIObject* parent = object->parentObject()) {
          parent->moveChildToTopOfStack(object);
          parent->setRepresentationsNeedDisplay();
        }
    fInView->setNeedsDisplay();
    return;
  }
  if (host == nullptr || selection == nullptr)
    return;
  MIObject* dest = fTmpDest.get();
  MIObject* newParent = dest != nullptr ? dest : fInView->representedObject();
  const MIPoint offset = currentOffset();
  const bool copy = (modifiers & kMIAlternateKeyMask) != 0;
  VostObjCPtr<MICommand> command;
  if (copy) {
    // The copy command takes the vertical offset with the opposite sign: a vpos of 3 is passed
    // here as -3, but to setOffset as 3.
    command = VostObjCPtr<MICommand>::Adopt(
        new MICreateClipFromSelectionCommand(selection, newParent, MIPoint{offset.time, -offset.vpos}));
  } else {
    auto move = VostObjCPtr<MIMoveCommand>::Adopt(new MIMoveCommand(selection));
    move->setOffset(offset);
    move->setNewParent(newParent);
    // Retain adds a reference of its own, so the command outlives the local pointer that goes away
    // at the end of this block.
    command = VostObjCPtr<MICommand>::Retain(move.get());
  }
  // Logged before the dialog and the command, so the log shows the selection as it was at the
  // release, even if the dialog then stops the command.
  LogUserCommand(MIMoveLogLine(copy, offset.time).c_str());
  PrintSelection(selection);
  LogUserCommand("-NewParent = ");
  PrintObject(newParent);
  if (command->displaySetupDialog())
    host->runCommand(command.get());
  host->reloadTimePalette();
}

void MIMoveSelectionTracker::cancel() {
  if (!fStarted)
    return;
  fInView->viewport()->unsetCursor();
  fInView->setNeedsDisplayInPixelRect(MIGrownPixelRect(fLastRect, 2.0));
  MIRulerGuidesNeedDisplay(fInView, fLastRect);
  destinationNeedsDisplay();
}

void MIMoveSelectionTracker::draw(MITimelinePainter& painter, const MIPixelRect&) {
  if (fDisplayMoveFeedback)
    if (auto* rep = static_cast<MIObjectRep*>(destination()))
      painter.strokeRect(rep->getTLCFrame(), QColor::fromRgbF(1, 0, 0, 1));
  if (fDragImage.isNull() || !fHasMoved)
    return;
  QPainter& qp = painter.qpainter();
  qp.save();
  qp.setOpacity(0.5);
  painter.drawImage({std::max(fLastRect.x, 0.0), fLastRect.y}, fDragImage);
  qp.restore();
}

void MIMoveSelectionTracker::alternateDraw(MITimelinePainter& painter, const MIPixelRect&) {
  if (!fHasMoved)
    return;
  const QImage& guide = MIMainImageController().fRulerDottedLine;
  // Centres each guide on its edge: a guide 4 wide for a picture at x 100 and 50 wide is drawn at
  // 98 and 148.
  const double half = 0.5 * guide.width();
  QPainter& qp = painter.qpainter();
  qp.save();
  // With SourceAtop the guides show only where something has already been painted, so they must be
  // drawn after the background.
  qp.setCompositionMode(QPainter::CompositionMode_SourceAtop);
  painter.drawImage({fLastRect.x - half, 0.0}, guide);
  painter.drawImage({fLastRect.x + fLastRect.width - half, 0.0}, guide);
  qp.restore();
}
