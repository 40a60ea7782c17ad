/*
 * Looks up the container under the pointer at the press and on each move, and keeps just a weak
 * reference to it. The representation is found again from that reference whenever a redraw, the
 * outline or the drop needs it, so no representation pointer is held between events.
 */
#include "Source/MI/_Trackers/MIDragThingsFromOutsideTracker.h"

#include <QColor>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Timeline/MIObjectRep.h"
#include "Source/MI/Timeline/MITimelinePainter.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"

MIObject* MIDragThingsFromOutsideTracker::containerAt(MIPixelPoint p) const {
  MIObjectRep* hit = fInView->hitTestForMIObject(p);
  MIObject* object = hit != nullptr ? hit->representedObject() : nullptr;
  if (object == nullptr)
    return nullptr;
  // One level up from anything that holds no objects.
  if (!object->isContainer())
    object = object->parentObject();
  // The top-level container counts as no destination, and so does a container without a
  // representation in this view, since there would be nothing to outline.
  if (object == nullptr || object == fInView->representedObject() || fInView->representationOf(object) == nullptr)
    return nullptr;
  return object;
}

MIObjectRep* MIDragThingsFromOutsideTracker::destinationRep() const { return fInView->representationOf(fTmpDest.get()); }

MIRepPort* MIDragThingsFromOutsideTracker::destination() const { return destinationRep(); }

void MIDragThingsFromOutsideTracker::redrawDestination() const {
  if (MIObjectRep* rep = destinationRep())
    rep->setNeedsDisplay();
}

void MIDragThingsFromOutsideTracker::start(MIPixelPoint p, uint32_t /*modifiers*/) {
  fTmpDest.reset();
  fLastPoint = p;
  if (MIObject* container = containerAt(p))
    fTmpDest = container->weak();
}

void MIDragThingsFromOutsideTracker::moved(MIPixelPoint p, uint32_t /*modifiers*/) {
  fLastPoint = p;
  // Asked for before and after the change: the first call wipes the outline of the old container,
  // the second shows that of the new one.
  redrawDestination();
  fTmpDest.reset();
  if (MIObject* container = containerAt(p))
    fTmpDest = container->weak();
  redrawDestination();
}

void MIDragThingsFromOutsideTracker::stop(MIPixelPoint /*p*/, uint32_t /*modifiers*/) { redrawDestination(); }

void MIDragThingsFromOutsideTracker::draw(MITimelinePainter& painter, const MIPixelRect& /*dirty*/) {
  if (MIObjectRep* rep = destinationRep())
    painter.strokeRect(rep->getTLCFrame(), QColor(255, 0, 0));
}
