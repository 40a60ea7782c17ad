/*
 * Converts pointer positions in timeline pixels into a time slice of one clip, or into a time and
 * value for one knot of a curve. The slice tracker sets both ends at the press and moves the end
 * afterwards. The knot tracker does nothing until setSpline has given it a curve and a knot; it
 * then edits the spline in place on each move and paints it over the automation area, and the
 * representation's cached curve image is refreshed at the release.
 */
#include "Source/MI/_Trackers/MIAutomationTrackers.h"

#include "Source/MI/Model/MIAutomationKnotRules.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Timeline/MIObjectRep.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "Source/MI/Timeline/MITimelinePainter.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/cSpline.h"

// --- frame selector

MIAudioClipFrameSelectorTracker::MIAudioClipFrameSelectorTracker(MIObjectRep* rep, MITopLevelContainerRep* view,
                                                                 MIPixelPoint start, uint32_t modifiers)
    : MIMouseTracker(view, start, modifiers), fObjRep(rep) {}

void MIAudioClipFrameSelectorTracker::start(MIPixelPoint p, uint32_t) {
  const VostTime t = fInView->pixelToVostTime(p.x);
  fInView->clearSelection();
  fInView->selectionSetTimeSliceType();
  if (fObjRep != nullptr)
    fInView->addObjectToSelection(fObjRep);
  // Both ends get the same time, so the slice has no length until a move sets its end.
  fInView->setSelectionStartTime(t);
  fInView->setSelectionEndxTime(t);
  if (fObjRep != nullptr)
    fInView->setNeedsDisplayInPixelRect(fObjRep->getTLCFrame());
}

void MIAudioClipFrameSelectorTracker::moved(MIPixelPoint p, uint32_t) {
  fInView->setSelectionEndxTime(fInView->pixelToVostTime(p.x));
  if (fObjRep != nullptr)
    fInView->setNeedsDisplayInPixelRect(fObjRep->getTLCFrame());
}

// --- automation knot

void MIMoveAutomationKnotTracker::setSpline(cSpline* spline, cSplineKnot* knot, MIObjectRep* obj,
                                            const MIPixelRect& boundRect) {
  fTheSpline = spline;
  fTheKnot = knot;
  fInObj = obj;
  fBoundRect = boundRect;
  const MIObject* object = obj != nullptr ? obj->representedObject() : nullptr;
  const TVostWSObj* ws = object != nullptr ? object->WSObject() : nullptr;
  // Read once here: the value does not follow the object if it moves later, and it is 0 without an
  // object.
  fObjMinX = ws != nullptr ? ws->GetAbsoluteStartTime() : 0;
}

void MIMoveAutomationKnotTracker::moved(MIPixelPoint p, uint32_t) {
  if (fTheSpline == nullptr || fTheKnot == nullptr)
    return;
  // Only the pointer's position counts, not the distance dragged, so a knot grabbed off its centre
  // jumps to the pointer on the first move.
  const MIKnotPlacement placement = MIKnotPlacementAt(p, fBoundRect, fInView->scale());
  fTheSpline->changeKnotValues(fTheKnot, placement.time, placement.value);
  if (fInObj != nullptr)
    fInObj->setNeedsDisplay();
  if (MITimelineHost* host = fInView->host())
    host->positionsChanged();
}

void MIMoveAutomationKnotTracker::stop(MIPixelPoint, uint32_t) {
  if (fInObj != nullptr)
    fInObj->refreshCachedAutomationImage(false);
}

void MIMoveAutomationKnotTracker::draw(MITimelinePainter& painter, const MIPixelRect&) {
  if (fTheSpline == nullptr)
    return;
  const MITimelineScale& scale = fInView->scale();
  painter.fillRect(fBoundRect, Qt::blue);
  for (const MICurveSegment& segment : MIAutomationCurveSegments(*fTheSpline, fBoundRect, scale))
    painter.drawLine(segment.from, segment.to, Qt::yellow);
  for (const cSplineKnot* knot = fTheSpline->firstKnot(); knot != nullptr; knot = knot->nextKnot())
    painter.fillRect(MIAutomationKnotSquare(*knot, fBoundRect, scale), Qt::white);
  // The dragged knot already has a white square from the loop, so the red one must be painted last
  // to cover it.
  if (fTheKnot != nullptr)
    painter.fillRect(MIAutomationKnotSquare(*fTheKnot, fBoundRect, scale), Qt::red);
}
