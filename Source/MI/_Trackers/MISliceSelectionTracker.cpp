/*
 * Keeps the host's selection and the movie in step with a drag across one object. setObjectRep()
 * has to come first, since the other steps work on the object it stores; setTrackerStartTime() may
 * then fix the origin, in which case start() leaves the selection alone. moved() shifts the end of
 * the slice, and both stop() and cancel() pass through restoreMovie(), which undoes the cursor and
 * movie changes made by start().
 */
#include "Source/MI/_Trackers/MISliceSelectionTracker.h"

#include <algorithm>

#include "Source/MI/Model/MIModifierFlags.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPlayerPort.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Timeline/MIImageController.h"
#include "Source/MI/Timeline/MIObjectRep.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/Vost/TVostWSObj.h"

MIObjectRep* MISliceSelectionTracker::objectRep() const {
  if (const MIObject* object = fObject.get())
    return fInView->representationOf(object);
  return nullptr;
}

VostTime MISliceSelectionTracker::granulate(VostTime t) const {
  const MIObject* object = fObject.get();
  const TVostWSObj* ws = object != nullptr ? object->WSObject() : nullptr;
  return ws != nullptr ? ws->GranulateTime(t) : t;
}

void MISliceSelectionTracker::setObjectRep(MIObjectRep* rep) {
  MIObject* object = rep != nullptr ? rep->representedObject() : nullptr;
  fObject = object != nullptr ? object->weak() : MIWeakRef<MIObject>();
}

// With no host or representation fOriginAlreadySet stays false, and setting up the selection is
// left to start().
void MISliceSelectionTracker::setTrackerStartTime(VostTime t) {
  MIMouseTracker::setTrackerStartTime(t);
  MITimelineHost* host = fInView->host();
  MIObjectRep* rep = objectRep();
  if (host == nullptr || rep == nullptr)
    return;
  fOriginAlreadySet = true;
  host->clearSelection();
  host->selectionSetTimeSliceType();
  host->addObjectToSelection(rep);
  host->setSelectionStartTime(t);
  host->setSelectionEndxTime(t);
}

void MISliceSelectionTracker::start(MIPixelPoint p, uint32_t modifiers) {
  MITimelineHost* host = fInView->host();
  MIObjectRep* rep = objectRep();
  MIObject* object = fObject.get();
  // Returning here leaves fStarted false, which turns moved(), stop() and cancel() into no-ops.
  if (host == nullptr || rep == nullptr || object == nullptr)
    return;
  fStarted = true;
  const VostTime t0 = granulate(fInView->pixelToVostTime(fStartPoint.x));
  if (!fOriginAlreadySet) {
    const MIWSSelection* selection = host->selection();
    MISelectionEntry entry;
    entry.object = VostObjCPtr<MIObject>::Retain(object);
    entry.viewId = fInView->viewId();
    // Shift moves just the end of a time slice that already holds this object in this view: a
    // slice from 100 to 200 pressed at 300 becomes 100 to 300. In the other cases a new slice
    // begins at t0.
    const bool extend = selection != nullptr && selection->type() == MIWSSelection::kTimeSliceType &&
                        selection->containsObject(entry) && (modifiers & kMIShiftKeyMask) != 0;
    if (extend) {
      host->setSelectionEndxTime(fInView->pixelToVostTime(p.x));
    } else {
      host->clearSelection();
      host->selectionSetTimeSliceType();
      host->addObjectToSelection(rep);
      host->setSelectionStartTime(t0);
      host->setSelectionEndxTime(fInView->pixelToVostTime(p.x));
    }
    fOriginAlreadySet = true;
  }
  rep->setNeedsDisplay();
  if (MIObject* parent = object->parentObject()) {
    parent->moveChildToTopOfStack(object);
    parent->setRepresentationsNeedDisplay();
  }
  if (MIPlayerPort* player = host->player()) {
    // Following is switched off before the time is set, so the play position does not pull the
    // movie away from the slice while the drag runs.
    player->setMovieFollowsPlayPosition(false);
    player->setMovieTime(t0);
  }
  fInView->viewport()->setCursor(MIMainImageController().fLeftRightCarretCursor);
  host->setTimePaletteFeedback(5);
  host->reloadTimePalette();
}

void MISliceSelectionTracker::moved(MIPixelPoint p, uint32_t modifiers) {
  if (!fHasMoved || !fStarted)
    return;
  MITimelineHost* host = fInView->host();
  MIObject* object = fObject.get();
  const TVostWSObj* ws = object != nullptr ? object->WSObject() : nullptr;
  if (host == nullptr || ws == nullptr)
    return;
  VostTime t = fInView->snapper().snapTime(fInView->pixelToVostTime(p.x), nullptr, modifiers);
  t = granulate(t);
  const VostTime start = ws->GetAbsoluteStartTime();
  // Clamping comes last because snapping or granulating could push the time outside the object.
  // For a start of 1000 and a duration of 500, 1700 becomes 1500 and 800 becomes 1000. The result
  // may lie before the slice's start and is passed on without swapping the two.
  t = std::max(std::min(t, start + ws->GetDuration()), start);
  host->setSelectionEndxTime(t);
  if (MIObjectRep* rep = objectRep())
    rep->setNeedsDisplay();
  if (MIPlayerPort* player = host->player())
    player->setMovieTime(t);
  host->reloadTimePalette();
}

void MISliceSelectionTracker::restoreMovie() {
  fInView->viewport()->unsetCursor();
  MITimelineHost* host = fInView->host();
  if (host == nullptr)
    return;
  if (MIPlayerPort* player = host->player()) {
    player->setMovieFollowsPlayPosition(true);
    player->setMovieTime(player->playPos());
  }
}

void MISliceSelectionTracker::stop(MIPixelPoint, uint32_t) {
  if (!fStarted)
    return;
  fStarted = false;
  if (MIObject* object = fObject.get())
    if (MIObject* parent = object->parentObject()) {
      parent->moveChildToTopOfStack(object);
      parent->setRepresentationsNeedDisplay();
    }
  restoreMovie();
}

void MISliceSelectionTracker::cancel() {
  if (!fStarted)
    return;
  fStarted = false;
  // The selection stays as the drag left it; just the movie and the cursor go back.
  restoreMovie();
}
