/*
 * Paints a transition as one flat block and turns mouse input on it into selection changes or a
 * command. Each draw takes the colour from the current selection before filling, so no selected
 * state is kept here. Clicks are decided by MITransitionClickAnswer and carried out by the host
 * that the view supplies.
 */
#include "Source/MI/Timeline/MITransitionRep.h"

#include "Source/MI/Model/MIKindRules.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Timeline/MIImageController.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "Source/MI/Timeline/MITimelinePainter.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"

MIVideoTransitionRep::MIVideoTransitionRep(const MIPixelRect& frame, MITopLevelContainerRep* view)
    : MIObjectRep(frame, view) {
  fHasTopBottomHandles = false;
  fHasLeftRightHandles = false;
  fHasCollapseButton = false;
  fHasPropertiesButton = false;
  fHasOnOffButton = false;
  setBackgroundColor(transitionColor());
}

void MIVideoTransitionRep::setImagesAndColor() {
  setBackgroundColor(isSelectedInObjectSelection() ? MINegativeOfColor(transitionColor()) : transitionColor());
}

void MIVideoTransitionRep::draw(MITimelinePainter& painter, MIPixelPoint origin, const MIPixelRect& dirtyIn) {
  const MIPixelRect object{origin.x, origin.y, fFrame.width, fFrame.height};
  // A default rectangle means the whole object: origin (100, 20) with a 50 by 10 frame gives (100,
  // 20, 50, 10).
  const MIPixelRect dirty = dirtyIn == MIPixelRect{} ? object : dirtyIn;
  // Must precede the fill, which reads fBackgroundColor.
  setImagesAndColor();
  drawBaseBodyRect(painter, object, dirty);
  fIsInvalid = false;
}

void MIVideoTransitionRep::drawBaseBodyRect(MITimelinePainter& painter, const MIPixelRect& body, const MIPixelRect& clip) {
  // The colour is half transparent, so filling outside the clip could blend it twice over pixels
  // already painted.
  const MIPixelRect part = MIRepIntersection(body, clip);
  if (!part.isEmpty())
    painter.fillRect(part, fBackgroundColor);
}

uint32_t MIVideoTransitionRep::zonesAtPoint(MIPixelPoint local) const {
  const MIPixelRect bounds{0.0, 0.0, fFrame.width, fFrame.height};
  return MIPixelRectContains(bounds, local) ? (1u << kMIZoneBody) : 0u;
}

int32_t MIVideoTransitionRep::handleMoreMouseTracking(MIPixelPoint, uint32_t modifiers, int32_t) {
  // Comes before the early return, so it happens even without a host.
  invalidateTheMouseTracker();
  MITimelineHost* host = fTLCRep != nullptr ? fTLCRep->host() : nullptr;
  if (host == nullptr)
    return 0;
  const MIWSSelection* selection = host->selection();
  // A missing selection counts as an object selection in which this transition is not selected.
  const bool objects = selection == nullptr || selection->type() == MIWSSelection::kObjectsType;
  bool selected = false;
  if (selection != nullptr && objects && representedObject() != nullptr) {
    MISelectionEntry entry;
    entry.object = VostObjCPtr<MIObject>::Retain(representedObject());
    entry.viewId = fTLCRep->viewId();
    selected = selection->containsObject(entry);
  }
  const MITransitionClick click = MITransitionClickAnswer(objects, selected, modifiers);
  switch (click.change) {
    case MITransitionClickChange::ReplaceWithSelf:
      // Clearing must come first, or it would remove the transition just added.
      host->clearSelection();
      host->addObjectToSelection(this);
      break;
    case MITransitionClickChange::Add:
      host->addObjectToSelection(this);
      break;
    case MITransitionClickChange::Remove:
      host->removeObjectFromSelection(this);
      break;
    case MITransitionClickChange::None:
      break;
  }
  return click.answer;
}

bool MIVideoTransitionRep::doubleClick(MIPixelPoint, uint32_t) {
  if (fTLCRep != nullptr && fTLCRep->host() != nullptr)
    fTLCRep->host()->executeCommand("configureTransition");
  // True even when there was no host to run the command.
  return true;
}
