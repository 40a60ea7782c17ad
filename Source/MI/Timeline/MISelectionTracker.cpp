/*
 * Runs a rubber-band selection in the timeline. The start saves the selection and picks a mode
 * from the modifier keys; each move then works out the chosen objects from the band and the
 * original members, and sends the host only the differences. Stopping keeps the result, while
 * cancelling rebuilds the saved selection. The start has to come before any move, since the mode
 * and the original members are set there.
 */
#include "Source/MI/Timeline/MISelectionTracker.h"

#include <QApplication>
#include <QPalette>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Timeline/MIImageController.h"
#include "Source/MI/Timeline/MIObjectRep.h"
#include "Source/MI/Timeline/MIRuler.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "Source/MI/Timeline/MITimelinePainter.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"

MISelectionTracker::Saved MISelectionTracker::Save(const MIWSSelection* selection) {
  Saved saved;
  if (selection != nullptr) {
    saved.type = selection->type();
    saved.start = selection->startTime();
    saved.endx = selection->endxTime();
    saved.entries = selection->objArray();
  }
  return saved;
}

void MISelectionTracker::start(MIPixelPoint, uint32_t modifiers) {
  MITimelineHost* host = fInView != nullptr ? fInView->host() : nullptr;
  if (host == nullptr)
    return;
  // Saved before the clearing below, because cancel rebuilds the selection from it.
  fBeforeStart = Save(host->selection());
  fStarted = true;
  if ((modifiers & kMITrackerModifierMask) == 0) {
    host->clearSelection();
    host->selectionSetObjectsType();
    fSelectionMode = MIRubberBandMode::kReplace;
  } else {
    // Command decides even when held with another modifier; any other modifier in the mask
    // extends.
    fSelectionMode = (modifiers & kMICommandKeyMask) != 0 ? MIRubberBandMode::kToggle : MIRubberBandMode::kExtend;
  }
  // Read after the clearing above, so replace mode does not count the old members as original.
  // Entries of other views are left out.
  fOriginalSelection.clear();
  if (const MIWSSelection* selection = host->selection())
    for (const MISelectionEntry& entry : selection->objArray())
      if (entry.viewId == fInView->viewId())
        fOriginalSelection.insert(entry.object.get());
  host->setTimePaletteFeedback(5);
  host->reloadTimePalette();
}

void MISelectionTracker::moved(MIPixelPoint p, uint32_t) {
  if (fInView == nullptr)
    return;
  // Spans the two points whichever way the mouse was dragged.
  const MIPixelRect n = MIRectWithPoints(fStartPoint, p);
  const MIPixelRect o = fCurrentSelectionRect;
  MIPixelRect vRect;
  MIPixelRect hRect;
  MIRubberBandRedrawStrips(o, n, &vRect, &hRect);
  fCurrentSelectionRect = n;
  // The ruler shows the band's sides through alternateDraw, so it has to repaint as they move.
  if (MIRuler* ruler = fInView->ruler())
    ruler->update();
  // Grown by 2 pixels so that the band's edge is redrawn with the strip.
  fInView->setNeedsDisplayInPixelRect(MIGrownPixelRect(hRect, 2.0));
  fInView->setNeedsDisplayInPixelRect(MIGrownPixelRect(vRect, 2.0));

  MITimelineHost* host = fInView->host();
  if (host == nullptr)
    return;
  // Only the children of the object pressed on are candidates.
  MIObject* parent = nullptr;
  if (MIObjectRep* hit = fInView->hitTestForMIObject(fStartPoint))
    parent = hit->representedObject();
  if (parent == nullptr)
    parent = fInView->representedObject();
  if (parent == nullptr)
    return;
  std::vector<MIObjectRep*> chosen;
  std::unordered_set<const MIObject*> chosenObjects;
  for (const VostObjCPtr<MIObject>& child : parent->getChildren()) {
    MIObjectRep* rep = fInView->representationOf(child.get());
    if (rep == nullptr)
      continue;
    // Decided from the original membership, not from the previous move, so a child the band has
    // withdrawn from gets back the answer it had before being caught.
    const bool caught = MIRubberBandCatches(n, rep->getTLCFrame());
    const bool was = fOriginalSelection.count(child.get()) != 0;
    if (MIRubberBandSelects(fSelectionMode, caught, was)) {
      chosen.push_back(rep);
      chosenObjects.insert(child.get());
    }
  }
  // Every member outside the new set goes, those of other levels included.
  std::unordered_set<const MIObject*> present;
  if (const MIWSSelection* selection = host->selection()) {
    // A copy, because removing objects below changes the selection while this loop walks its
    // entries.
    const std::vector<MISelectionEntry> entries = selection->objArray();
    for (const MISelectionEntry& entry : entries) {
      if (entry.viewId != fInView->viewId())
        continue;
      if (chosenObjects.count(entry.object.get()) == 0) {
        if (MIObjectRep* rep = fInView->representationOf(entry.object.get()))
          host->removeObjectFromSelection(rep);
      } else {
        present.insert(entry.object.get());
      }
    }
  }
  // Members that stay are not added again: with A and B chosen and B and C selected, C was removed
  // above, B is left alone and A is added here.
  for (MIObjectRep* rep : chosen)
    if (present.count(rep->representedObject()) == 0)
      host->addObjectToSelection(rep);
  host->reloadTimePalette();
}

void MISelectionTracker::stop(MIPixelPoint, uint32_t) {
  if (fInView != nullptr)
    fInView->setNeedsDisplayInPixelRect(MIGrownPixelRect(fCurrentSelectionRect, 2.0));
  // From here on cancel leaves the selection as the last move made it.
  fStarted = false;
}

void MISelectionTracker::cancel() {
  if (fInView == nullptr)
    return;
  // Uses the old band, so it must come before the band is emptied, or nothing would be marked for
  // erasing.
  fInView->setNeedsDisplayInPixelRect(MIGrownPixelRect(fCurrentSelectionRect, 2.0));
  fCurrentSelectionRect = {};
  MITimelineHost* host = fInView->host();
  if (host == nullptr || !fStarted)
    return;
  fStarted = false;
  host->clearSelection();
  // The type is set before its contents: a time slice gets its start and end back, anything else
  // becomes an object selection.
  if (fBeforeStart.type == MIWSSelection::kTimeSliceType) {
    host->selectionSetTimeSliceType();
    host->setSelectionStartTime(fBeforeStart.start);
    host->setSelectionEndxTime(fBeforeStart.endx);
  } else {
    host->selectionSetObjectsType();
  }
  for (const MISelectionEntry& entry : fBeforeStart.entries)
    if (entry.viewId == fInView->viewId())
      if (MIObjectRep* rep = fInView->representationOf(entry.object.get()))
        host->addObjectToSelection(rep);
  host->reloadTimePalette();
}

void MIDrawSelectionBand(MITimelinePainter& painter, const MIPixelRect& band) {
  if (band.isEmpty())
    return;
  QColor fill = QApplication::palette().color(QPalette::Highlight);
  fill.setAlphaF(0.7f);
  painter.fillRect(band, fill);
  // Inset by one pixel on each side, so a band 100 wide has an outline 98 wide. Alpha 178 of 255
  // is about the fill's 0.7.
  painter.strokeRect({band.x + 1.0, band.y + 1.0, band.width - 2.0, band.height - 2.0}, QColor(255, 255, 255, 178));
}

void MISelectionTracker::draw(MITimelinePainter& painter, const MIPixelRect&) { MIDrawSelectionBand(painter, fCurrentSelectionRect); }

// Called from the ruler's paint to draw a dotted line at each side of the band, centred on the
// edge.
void MISelectionTracker::alternateDraw(MITimelinePainter& painter, const MIPixelRect&) {
  if (fCurrentSelectionRect.isEmpty())
    return;
  const QImage& guide = MIMainImageController().fRulerDottedLine;
  const double half = 0.5 * guide.width();
  QPainter& qp = painter.qpainter();
  // The ruler goes on using this painter for its own tracker, so the composition mode must not
  // outlive these two images.
  qp.save();
  qp.setCompositionMode(QPainter::CompositionMode_SourceAtop);
  painter.drawImage({fCurrentSelectionRect.x - half, 0.0}, guide);
  painter.drawImage({fCurrentSelectionRect.maxX() - half, 0.0}, guide);
  qp.restore();
}
