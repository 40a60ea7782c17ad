/*
 * Turns mouse drags in the overview into scrolling, zooming, selecting, moving and locator changes
 * in the timeline shown there. MIMakeOverviewTracker picks the tracker for a press; its owner then
 * calls start, mouseMoved for each move, and stop or cancel at the end. Points arrive in overview
 * pixels and are converted with the overview's ratios, so the navigating trackers refresh those
 * before using them. The timeline view, its host, the player and the selection are looked up again
 * in the calls that need them, and a null one skips the work that depends on it.
 */
#include "Source/MI/_Trackers/MIOverviewTrackers.h"

#include <QPainter>
#include <QPalette>

#include <algorithm>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPlayerPort.h"
#include "Source/MI/Model/MIRubberBand.h"
#include "Source/MI/Model/MISelectionLog.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Timeline/MISelectionTracker.h"
#include "Source/MI/Timeline/MIObjectRep.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "Source/MI/Timeline/MITimelinePainter.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/MI/_Commands/MIMoveCommands.h"
#include "Zz/ZzUserCommandLog.h"

namespace {

MITimelineHost* Host(MITopLevelContainerRep* view) { return view != nullptr ? view->host() : nullptr; }

MIPlayerPort* Player(MITopLevelContainerRep* view) {
  MITimelineHost* host = Host(view);
  return host != nullptr ? host->player() : nullptr;
}

// Applies the zoom levels a search chose; true when either changed.
bool ApplyZoom(MITopLevelContainerRep* view, const MIOverviewZoomChoice& choice) {
  // Both axes are tried, as neither assignment short-circuits the other. The result is what the
  // setters report, so asking for a different level is not enough to count as a change.
  bool changed = false;
  if (choice.vIndex != view->vZoomIndex())
    changed |= view->setVZoom(choice.vIndex);
  if (choice.hIndex != view->hZoomIndex())
    changed |= view->setHZoom(choice.hIndex);
  return changed;
}

}  // namespace

// --- base

MIOverviewTracker::MIOverviewTracker(MIOverviewPort* view, MIPixelPoint start, uint32_t modifiers)
    : fInView(view), fStartPoint(start), fModifiers(modifiers) {}

MIOverviewTracker::~MIOverviewTracker() = default;

// Only asks for a repaint. A tracker that must give something back when the release never comes,
// as the locator tracker does, overrides this and calls it last.
void MIOverviewTracker::cancel() { fInView->setNeedsDisplay(); }

void MIOverviewTracker::mouseMoved(MIPixelPoint p, uint32_t modifiers) {
  // Once set, the flag stays set, so a drag that returns to the press point still counts as moved.
  // The move is handed on in either case.
  if (!(p == fStartPoint))
    fHasMoved = true;
  moved(p, modifiers);
}

MITopLevelContainerRep* MIOverviewTracker::timeline() const { return fInView->timelineView(); }

// Collects the input for the two zoom searches. Without a timeline its fields keep their defaults,
// so callers check timeline() before using a search result.
MIOverviewZoomState MIOverviewTracker::zoomState() const {
  MIOverviewZoomState s;
  s.overviewVisible = fInView->getVisibleRect();
  s.ratios = fInView->getRatios();
  if (MITopLevelContainerRep* view = timeline()) {
    s.timelineVisible = view->visiblePixelRect();
    s.hIndex = view->hZoomIndex();
    s.vIndex = view->vZoomIndex();
  }
  return s;
}

// --- move the visible rectangle

void MIMoveVisibleRectTracker::start(MIPixelPoint p, uint32_t modifiers) {
  // The ratios must be current before moved converts the point. The press itself goes through
  // moved, so a click without a drag already scrolls.
  fInView->refreshRatios();
  moved(p, modifiers);
}

void MIMoveVisibleRectTracker::moved(MIPixelPoint p, uint32_t) {
  MITopLevelContainerRep* view = timeline();
  if (view == nullptr)
    return;
  const MIPixelPoint q = MIOverviewToTimeline(p, fInView->getRatios());
  const MIPixelRect visible = view->visiblePixelRect();
  // Half the visible size is taken off to centre the point: for a visible area of 800 by 600 and a
  // point at (1000, 700), the timeline scrolls to (600, 400).
  view->scrollPoint({q.x - visible.width / 2.0, q.y - visible.height / 2.0});
  fInView->setNeedsDisplay();
}

// --- resize the visible rectangle

void MIResizeVisibleRectTracker::start(MIPixelPoint p, uint32_t modifiers) {
  const MIPixelRect v = fInView->getVisibleRect();
  fInView->refreshRatios();
  moved(p, modifiers);
  fTopLeft = {v.x, v.maxY()};
}

void MIResizeVisibleRectTracker::moved(MIPixelPoint p, uint32_t) {
  // Only the point is kept while dragging; the zoom stays as it is until stop, and draw runs the
  // search again for each repaint.
  fLastPoint = p;
  fInView->setNeedsDisplay();
}

MIOverviewZoomChoice MIResizeVisibleRectTracker::findBestSnappedRect() const {
  return MIOverviewResizeSearch(zoomState(), fLastPoint);
}

// Shows the result of the same search that stop applies, so the red rectangle is the one a release
// at this point would choose.
void MIResizeVisibleRectTracker::draw(MITimelinePainter& painter) {
  if (timeline() != nullptr)
    painter.strokeRect(findBestSnappedRect().rect, Qt::red);
}

void MIResizeVisibleRectTracker::stop(MIPixelPoint p, uint32_t) {
  fLastPoint = p;
  MITopLevelContainerRep* view = timeline();
  if (view == nullptr)
    return;
  // The visible area and the scale are read before the zoom changes them; afterwards the old
  // top-left document point could no longer be worked out.
  const MIPixelRect visible = view->visiblePixelRect();
  const MITimelineScale before = view->scale();
  const MIOverviewZoomChoice choice = findBestSnappedRect();
  // With the zoom unchanged the corner is already in place, so no scroll is made.
  if (ApplyZoom(view, choice))
    view->scrollPoint(MIScrollPointKeepingTopLeft(visible, before, view->scale()));
  fInView->setNeedsDisplay();
}

// --- draw a new visible rectangle

void MICreateNewVisibleRectTracker::start(MIPixelPoint p, uint32_t modifiers) {
  fInView->refreshRatios();
  moved(p, modifiers);
}

void MICreateNewVisibleRectTracker::moved(MIPixelPoint p, uint32_t) {
  fLastPoint = p;
  fInView->setNeedsDisplay();
}

MIOverviewZoomChoice MICreateNewVisibleRectTracker::findBestSnappedRect() const {
  // The press and the last pointer position are opposite ends of the new frame, whichever way the
  // drag went.
  return MIOverviewNewFrameSearch(zoomState(), fStartPoint, fLastPoint);
}

void MICreateNewVisibleRectTracker::draw(MITimelinePainter& painter) {
  if (timeline() != nullptr)
    painter.strokeRect(findBestSnappedRect().rect, Qt::red);
}

void MICreateNewVisibleRectTracker::stop(MIPixelPoint p, uint32_t) {
  fLastPoint = p;
  MITopLevelContainerRep* view = timeline();
  if (view == nullptr)
    return;
  const MIOverviewZoomChoice choice = findBestSnappedRect();
  // The result is ignored on purpose, unlike in the resize tracker: a frame drawn elsewhere needs
  // the scroll even when the zoom stays the same.
  ApplyZoom(view, choice);
  // The ratios change with the zoom: the rectangle converts with the new ones.
  fInView->refreshRatios();
  const MIPixelRect target = MIOverviewRectToTimeline(choice.rect, fInView->getRatios());
  view->scrollPoint({target.x, target.y});
  fInView->setNeedsDisplay();
}

// --- rubber band

void MIOverviewSelectionTracker::start(MIPixelPoint, uint32_t) {
  MITimelineHost* host = Host(timeline());
  if (host == nullptr)
    return;
  // Clearing at the press makes the band replace the selection; from here on, moved only keeps the
  // selection in step with the band.
  host->clearSelection();
  host->selectionSetObjectsType();
  host->setTimePaletteFeedback(5);
  host->reloadTimePalette();
}

void MIOverviewSelectionTracker::moved(MIPixelPoint p, uint32_t) {
  // Built from the press point each time and not grown from the last band, so it can shrink and
  // release objects it had caught.
  fCurrentSelectionRect = MIRectWithPoints(fStartPoint, p);
  fInView->setNeedsDisplay();
  MITopLevelContainerRep* view = timeline();
  MITimelineHost* host = Host(view);
  MIObject* tlc = view != nullptr ? view->representedObject() : nullptr;
  if (host == nullptr || tlc == nullptr)
    return;
  // The band is converted once into timeline pixels, the space in which getTLCFrame gives the
  // frames it is tested against.
  const MIPixelRect band = MIOverviewRectToTimeline(fCurrentSelectionRect, fInView->getRatios());
  // Only the top level's children are candidates.
  std::vector<MIRepPort*> caught;
  for (const VostObjCPtr<MIObject>& child : tlc->getChildren()) {
    MIObjectRep* rep = view->representationOf(child.get());
    if (rep != nullptr && MIRubberBandCatches(band, rep->getTLCFrame()))
      caught.push_back(rep);
  }
  // Brings the selection in line with the band by differences. If A and B are selected and the
  // band catches B and C, A is removed, B is left alone and C is added.
  if (const MIWSSelection* selection = host->selection()) {
    // Loops over a copy, because removing an entry changes the host's array and would invalidate
    // the iteration.
    for (const MISelectionEntry& entry : std::vector<MISelectionEntry>(selection->objArray())) {
      MIRepPort* rep = entry.representation();
      if (rep != nullptr && std::find(caught.begin(), caught.end(), rep) == caught.end())
        host->removeObjectFromSelection(rep);
    }
  }
  for (MIRepPort* rep : caught) {
    // Fetched again for each object, so the test sees the additions made earlier in this loop.
    const MIWSSelection* selection = host->selection();
    const bool selected = selection != nullptr && std::any_of(selection->objArray().begin(), selection->objArray().end(),
                                                              [rep](const MISelectionEntry& e) {
                                                                return e.representation() == rep;
                                                              });
    if (!selected)
      host->addObjectToSelection(rep);
  }
  host->reloadTimePalette();
}

void MIOverviewSelectionTracker::stop(MIPixelPoint, uint32_t) { fInView->setNeedsDisplay(); }

void MIOverviewSelectionTracker::draw(MITimelinePainter& painter) { MIDrawSelectionBand(painter, fCurrentSelectionRect); }

// --- move the selection

QImage MIOverviewMoveSelectionTracker::createImage() {
  // Works in two passes: the first collects the converted frames and their colours and finds the
  // bounds, the second draws. The image cannot be created before the bounds are known.
  MITopLevelContainerRep* view = timeline();
  MITimelineHost* host = Host(view);
  const MIWSSelection* selection = host != nullptr ? host->selection() : nullptr;
  if (selection == nullptr)
    return {};
  const MIOverviewRatios ratios = fInView->getRatios();
  std::vector<std::pair<MIPixelRect, QColor>> boxes;
  MIPixelRect bounds;
  for (const MISelectionEntry& entry : selection->objArray()) {
    auto* rep = dynamic_cast<MIObjectRep*>(entry.representation());
    if (rep == nullptr)
      continue;
    const MIPixelRect frame = MIOverviewRectFromTimeline(rep->getTLCFrame(), ratios);
    // An empty list marks the first frame, which is taken as it is; joining it with the default
    // rectangle would stretch the bounds.
    bounds = boxes.empty() ? frame : MIUnionPixelRect(bounds, frame);
    boxes.emplace_back(frame, rep->backgroundColor());
  }
  // The distance from the press to the picture's corner, which moved adds to the pointer so that
  // the miniature does not jump when the drag begins.
  fImageOriginOffset = {bounds.x - fStartPoint.x, bounds.y - fStartPoint.y};
  // Rounded up so that a fraction of a pixel is not cut off, and at least 1 so that the image is
  // not null even when no entry gave a box.
  const int width = std::max(1, static_cast<int>(std::ceil(bounds.width)));
  const int height = std::max(1, static_cast<int>(std::ceil(bounds.height)));
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter qp(&image);
  MITimelinePainter painter(qp, {bounds.x, bounds.y}, height);
  for (const auto& [frame, color] : boxes) {
    painter.fillRect(frame, color);
    painter.strokeRect(frame, Qt::black);
  }
  return image;
}

// The picture shows the selection as it was at the press. It stays hidden until the first move,
// because draw also waits for a rectangle that is not empty.
void MIOverviewMoveSelectionTracker::start(MIPixelPoint, uint32_t) { fDragImage = createImage(); }

void MIOverviewMoveSelectionTracker::moved(MIPixelPoint p, uint32_t) {
  // Takes the image's rounded size, not that of the bounds, so that drawing into this rectangle
  // does not scale the picture.
  fLastRect = {p.x + fImageOriginOffset.x, p.y + fImageOriginOffset.y, static_cast<double>(fDragImage.width()),
               static_cast<double>(fDragImage.height())};
  fInView->setNeedsDisplay();
}

void MIOverviewMoveSelectionTracker::draw(MITimelinePainter& painter) {
  if (fDragImage.isNull() || fLastRect.isEmpty())
    return;
  QPainter& qp = painter.qpainter();
  qp.save();
  qp.setOpacity(0.5);
  painter.drawImageInRect(fLastRect, fDragImage);
  qp.restore();
}

void MIOverviewMoveSelectionTracker::stop(MIPixelPoint p, uint32_t) {
  fInView->setNeedsDisplay();
  MITopLevelContainerRep* view = timeline();
  MITimelineHost* host = Host(view);
  const MIWSSelection* selection = host != nullptr ? host->selection() : nullptr;
  if (selection == nullptr || selection->count() == 0)
    return;
  const MIOverviewRatios ratios = fInView->getRatios();
  // The total travel since the press, brought to timeline pixels: with a horizontal ratio of 0.05,
  // a drag of 10 overview pixels is 200 there.
  const MIPixelPoint delta{(p.x - fStartPoint.x) / ratios.h, (p.y - fStartPoint.y) / ratios.v};
  // A distance is converted here as if it were a point, which holds only while pixel 0 maps to
  // time 0 and position 0. The zero test below depends on that too.
  const MIPoint offset = view->pixelPointToMIPoint(delta);
  // A click without a move would still pull nested objects out to the top level and add
  // an undo step: nothing happens instead.
  if (offset == MIPoint{})
    return;
  auto move = VostObjCPtr<MIMoveCommand>::Adopt(new MIMoveCommand(selection));
  LogUserCommandF("Move (through overview), offset = %lld", static_cast<long long>(offset.time));
  PrintSelection(selection);
  LogUserCommand("-New Parent = tlc");
  move->setOffset(offset);
  move->setNewParent(view->representedObject());
  host->runCommand(move.get());
  host->reloadTimePalette();
  // Must follow the command, so that the miniature is rebuilt from the objects in their new
  // places.
  fInView->modelChanged();
}

// --- play bar and locators

void MIOverviewMoveLocatorTracker::setLocator(MIOverviewLocator type) {
  fType = type;
  // The time is recorded before any move, as cancel has nothing else to go back to. It matters for
  // the left and right locators only.
  if (MITopLevelContainerRep* view = timeline())
    fOriginalTime = type == MIOverviewLocator::kLeft ? view->getLeftLocatorTime() : view->getRightLocatorTime();
  if (type == MIOverviewLocator::kPlayBar)
    if (MIPlayerPort* player = Player(timeline()))
      player->setPositionAdvance(false);
}

void MIOverviewMoveLocatorTracker::cancel() {
  MITopLevelContainerRep* view = timeline();
  MIPlayerPort* player = Player(view);
  // A locator is put back in the player as well as in the view, since moved has changed both. The
  // play bar stays where it was dragged and only its advance resumes.
  switch (fType) {
    case MIOverviewLocator::kPlayBar:
      if (player != nullptr)
        player->setPositionAdvance(true);
      break;
    case MIOverviewLocator::kLeft:
    case MIOverviewLocator::kRight: {
      const bool left = fType == MIOverviewLocator::kLeft;
      if (player != nullptr) {
        player->lockWrite();
        left ? player->setLeftLocator(fOriginalTime) : player->setRightLocator(fOriginalTime);
        player->unlockWrite();
      }
      if (view != nullptr) {
        left ? view->setLeftLocatorPosition(fOriginalTime) : view->setRightLocatorPosition(fOriginalTime);
        if (MITimelineHost* host = Host(view))
          host->positionsChanged();
      }
      break;
    }
    case MIOverviewLocator::kNone:
      break;
  }
  // After this a late stop or a second cancel finds no locator and changes nothing more.
  fType = MIOverviewLocator::kNone;
  MIOverviewTracker::cancel();
}

void MIOverviewMoveLocatorTracker::start(MIPixelPoint p, uint32_t) { fLastPos = p; }

void MIOverviewMoveLocatorTracker::moved(MIPixelPoint p, uint32_t) {
  MITopLevelContainerRep* view = timeline();
  if (view == nullptr)
    return;
  const MIPixelRect bounds = fInView->overviewBounds();
  // Keeps the drag inside the overview: with bounds from 0 to 300, a pointer at 340 counts as 300
  // and one at -5 as 0. At a ratio of 0.1, x 300 is timeline pixel 3000.
  fLastPos = {std::max(std::min(p.x, bounds.maxX()), bounds.x), p.y};
  const VostTime t = view->pixelToVostTime(fLastPos.x / fInView->getRatios().h);
  MIPlayerPort* player = Player(view);
  // The view is updated even without a player. Locator writes to the player sit between lockWrite
  // and unlockWrite, which have to stay paired.
  switch (fType) {
    case MIOverviewLocator::kPlayBar:
      if (player != nullptr) {
        player->preroll(t);
        player->seek(t);
      }
      view->setCurrentPlayBarPosition(t);
      break;
    case MIOverviewLocator::kLeft:
      if (player != nullptr) {
        player->lockWrite();
        player->setLeftLocator(t);
        player->unlockWrite();
      }
      view->setLeftLocatorPosition(t);
      break;
    case MIOverviewLocator::kRight:
      if (player != nullptr) {
        player->lockWrite();
        player->setRightLocator(t);
        player->unlockWrite();
      }
      view->setRightLocatorPosition(t);
      break;
    case MIOverviewLocator::kNone:
      break;
  }
  fInView->setNeedsDisplay();
  if (MITimelineHost* host = Host(view))
    host->positionsChanged();
}

void MIOverviewMoveLocatorTracker::stop(MIPixelPoint, uint32_t) {
  MITopLevelContainerRep* view = timeline();
  // The last move has already set the position, so the release point is not used. A locator drag
  // marks the document edited; a play bar drag only lets the position advance again.
  if (fType == MIOverviewLocator::kPlayBar) {
    if (MIPlayerPort* player = Player(view))
      player->setPositionAdvance(true);
  } else if (fType != MIOverviewLocator::kNone) {
    if (MITimelineHost* host = Host(view))
      host->documentEdited();
  }
}

// --- drags from outside

MIObject* MIDragThingsFromOutsideInOverviewTracker::DestinationAt(MIPixelPoint p) const {
  // A container under the pointer is the answer itself; any other object answers with its parent,
  // unless that is the top level. So a clip inside container A gives A, and a clip lying directly
  // on the top level gives null.
  MITopLevelContainerRep* view = timeline();
  if (view == nullptr)
    return nullptr;
  MIObjectRep* hit = view->hitTestForMIObject(MIOverviewToTimeline(p, fInView->getRatios()));
  MIObject* object = hit != nullptr ? hit->representedObject() : nullptr;
  if (object == nullptr)
    return nullptr;
  if (object->isContainer())
    return object;
  MIObject* parent = object->parentObject();
  return parent != nullptr && parent != view->representedObject() ? parent : nullptr;
}

void MIDragThingsFromOutsideInOverviewTracker::start(MIPixelPoint p, uint32_t) {
  fLastPoint = p;
  MIObject* dest = DestinationAt(p);
  // Held weakly because the drag does not own the object. A point over no container clears the
  // previous destination.
  fTmpDest = dest != nullptr ? dest->weak() : MIWeakRef<MIObject>();
}

void MIDragThingsFromOutsideInOverviewTracker::moved(MIPixelPoint p, uint32_t) {
  fLastPoint = p;
  MIObject* dest = DestinationAt(p);
  fTmpDest = dest != nullptr ? dest->weak() : MIWeakRef<MIObject>();
}

// Does not carry out the drop itself; it only has the miniature rebuilt.
void MIDragThingsFromOutsideInOverviewTracker::stop(MIPixelPoint, uint32_t) { fInView->modelChanged(); }

// --- the press

std::unique_ptr<MIOverviewTracker> MIMakeOverviewTracker(const MIOverviewPress& press, MIOverviewPort* view,
                                                         MIPixelPoint p) {
  switch (press.kind) {
    case MIOverviewTrackerKind::kMoveVisibleRect:
      return std::make_unique<MIMoveVisibleRectTracker>(view, p, press.modifiers);
    case MIOverviewTrackerKind::kResizeVisibleRect: {
      auto tracker = std::make_unique<MIResizeVisibleRectTracker>(view, p, press.modifiers);
      tracker->setEdge(6);
      return tracker;
    }
    case MIOverviewTrackerKind::kCreateNewVisibleRect:
      return std::make_unique<MICreateNewVisibleRectTracker>(view, p, press.modifiers);
    case MIOverviewTrackerKind::kSelection:
      return std::make_unique<MIOverviewSelectionTracker>(view, p, press.modifiers);
    case MIOverviewTrackerKind::kMoveSelection:
      return std::make_unique<MIOverviewMoveSelectionTracker>(view, p, press.modifiers);
    case MIOverviewTrackerKind::kMoveLocator: {
      auto tracker = std::make_unique<MIOverviewMoveLocatorTracker>(view, p, press.modifiers);
      // Done before the tracker is handed out, so the original time is recorded, or the play
      // position held, before start runs.
      tracker->setLocator(press.locator);
      return tracker;
    }
    // No tracker is made here for a drag from outside, although that class reports this same kind;
    // whoever follows such a drag creates it directly.
    case MIOverviewTrackerKind::kNone:
      break;
  }
  return nullptr;
}
