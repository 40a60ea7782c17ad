/*
 * Follows the pointer along the ruler and applies its snapped time at once to the player and view,
 * or to the document's marker list, according to the locator type. setLocatorType has to come
 * before start, which works out from it whether a marker is new and then runs the first move
 * itself. For markers the live list is a preview: stop notes its state, puts the list back and
 * then lets the release decide which command to run. stop and cancel both set fFinished, after
 * which later events are ignored.
 */
#include "Source/MI/_Trackers/MIMoveLocatorTracker.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MIModifierFlags.h"
#include "Source/MI/Model/MIPlayerPort.h"
#include "Source/MI/Palettes/MIOverviewController.h"
#include "Source/MI/Palettes/MITimePaletteController.h"
#include "Source/MI/Timeline/MIImageController.h"
#include "Source/MI/Timeline/MIRuler.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "Source/MI/Timeline/MITimelinePainter.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/MI/_Commands/MIMarkerCommands.h"
#include "Zz/ZzUserCommandLog.h"

namespace {

// Null when the view has no host, so callers must expect a null model; the same goes for Player
// below.
MIDocumentModel* Model(const MITopLevelContainerRep* view) {
  return view->host() != nullptr ? view->host()->documentModel() : nullptr;
}

MIPlayerPort* Player(const MITopLevelContainerRep* view) {
  return view->host() != nullptr ? view->host()->player() : nullptr;
}

}  // namespace

MIMoveLocatorTracker::MIMoveLocatorTracker(MIRuler* ruler, MITopLevelContainerRep* view, MIPixelPoint p,
                                           uint32_t modifiers)
    : MIMouseTracker(view, p, modifiers), fRuler(ruler) {}

void MIMoveLocatorTracker::setLocatorType(MILocatorType type, long index) {
  fType = type;
  // From here on -1 means that no marker of this drag is in the list. An index past the end is
  // turned into -1 as well: index 5 in a list of 3 markers is handled like a new marker.
  fMarkerIndex = type == MILocatorType::kMarker ? index : -1;
  const MIDocumentModel* model = Model(fInView);
  if (type == MILocatorType::kMarker && index >= 0) {
    if (model != nullptr && index < model->getMarkerCount())
      fInitialMarkerTime = model->getMarker(index);
    else
      fMarkerIndex = -1;
  }
}

MIRulerBand MIMoveLocatorTracker::bandOf(MIPixelPoint p) const {
  if (fRuler == nullptr)
    return MIRulerBand::kOutside;
  // The lower band is tested first, so a point lying in both rectangles counts as lower.
  if (MIPixelRectContains(fRuler->rulerBottomRect(), p))
    return MIRulerBand::kLower;
  if (MIPixelRectContains(fRuler->rulerTopRect(), p))
    return MIRulerBand::kUpper;
  return MIRulerBand::kOutside;
}

void MIMoveLocatorTracker::createMarker(VostTime t) {
  if (MIDocumentModel* model = Model(fInView))
    fMarkerIndex = model->addMarkerAtTime(t);
}

void MIMoveLocatorTracker::removeMarker() {
  MIDocumentModel* model = Model(fInView);
  if (model != nullptr && fMarkerIndex >= 0 && fMarkerIndex < model->getMarkerCount())
    model->removeMarker(fMarkerIndex);
  // Reset even if nothing was removed, because the move and the release read a negative index as
  // "not in the list".
  fMarkerIndex = -1;
}

void MIMoveLocatorTracker::restoreMarkers() {
  if (fType != MILocatorType::kMarker)
    return;
  MIDocumentModel* model = Model(fInView);
  if (model == nullptr)
    return;
  // Three cases: a marker created by this drag is taken out, a grabbed one still in the list
  // returns to its old time, and one removed on the way is added again. A marker grabbed at time
  // 100 and now at 250 goes back to 100.
  if (fShouldCreateMarker) {
    removeMarker();
  } else if (fMarkerIndex >= 0 && fMarkerIndex < model->getMarkerCount()) {
    model->moveMarker(fMarkerIndex, fInitialMarkerTime);
  } else {
    // Taken out in the upper band: it comes back where it was.
    createMarker(fInitialMarkerTime);
  }
}

void MIMoveLocatorTracker::start(MIPixelPoint p, uint32_t modifiers) {
  fStarted = true;
  fLastPos = p;
  // Must be settled before the first move: that move may create the marker and set the index, and
  // -1 would then no longer tell a new marker from a grabbed one.
  fShouldCreateMarker = fType == MILocatorType::kMarker && fMarkerIndex == -1;
  if (MITimelineHost* host = fInView->host())
    host->setTimePaletteFeedback(6, this);
  moved(p, modifiers);
}

void MIMoveLocatorTracker::moved(MIPixelPoint p, uint32_t modifiers) {
  if (!fStarted || fFinished)
    return;
  fLastPos = p;
  if (fRuler != nullptr) {
    const MIPixelRect bounds = fRuler->visibleRulerRect();
    // Keeps x within the visible ruler: with edges at 100 and 900, a pointer at 950 gives 900 and
    // one at 40 gives 100. The y is left alone, and the band test below uses the unclamped point.
    fLastPos.x = std::max(std::min(fLastPos.x, bounds.maxX()), bounds.x);
  }
  const double previousX = fLastSnappedX;
  // The snapped time itself, not the time of its pixel: exact at every zoom.
  const VostTime t = fInView->snapper().snapTime(fInView->pixelToVostTime(fLastPos.x), nullptr, modifiers,
                                                 MILocatorAvoidIndex(fType));
  fLastSnappedX = fInView->vostTimeToPixel(t);
  fMainTime = t;
  MIPlayerPort* player = Player(fInView);
  MITimelineHost* host = fInView->host();
  switch (fType) {
    case MILocatorType::kPlayBar:
      if (player != nullptr) {
        // Holding the Alternate key turns the advance off while dragging; stop and cancel turn it
        // on again.
        player->setPositionAdvance((modifiers & kMIAlternateKeyMask) == 0);
        player->seek(t);
      }
      fInView->setCurrentPlayBarPosition(t);
      break;
    case MILocatorType::kLeft:
      if (player != nullptr) {
        player->lockWrite();
        player->setLeftLocator(t);
        player->unlockWrite();
      }
      fInView->setLeftLocatorPosition(t);
      break;
    case MILocatorType::kRight:
      if (player != nullptr) {
        player->lockWrite();
        player->setRightLocator(t);
        player->unlockWrite();
      }
      fInView->setRightLocatorPosition(t);
      break;
    case MILocatorType::kMarker: {
      const MIPixelRect visible = fInView->visiblePixelRect();
      // Repaints the strip between the old and new positions, half a pixel wider on each side:
      // from 200 to 230 it starts at 199.5 and is 31 wide.
      fInView->setNeedsDisplayInPixelRect({std::min(previousX, fLastSnappedX) - 0.5, visible.y,
                                           std::abs(fLastSnappedX - previousX) + 1.0, visible.height});
      const MIRulerBand band = bandOf(p);
      // The marker enters the list in the lower band and leaves it in the upper one, as often as
      // the pointer crosses. Outside both bands its state stays as it was, so a live marker goes
      // on following the pointer.
      if (fMarkerIndex < 0 && band == MIRulerBand::kLower) {
        fShouldDrawGhost = false;
        createMarker(t);
      } else if (fMarkerIndex >= 0 && band == MIRulerBand::kUpper) {
        fShouldDrawGhost = true;
        removeMarker();
      }
      // Covers a new marker pressed in the upper band, where there was nothing to remove but the
      // ghost is still wanted.
      if (fMarkerIndex < 0 && band == MIRulerBand::kUpper)
        fShouldDrawGhost = true;
      if (fMarkerIndex >= 0)
        if (MIDocumentModel* model = Model(fInView))
          model->moveMarker(fMarkerIndex, t);
      if (host != nullptr)
        host->markersChanged();
      break;
    }
    case MILocatorType::kNone:
      break;
  }
  if (fRuler != nullptr)
    fRuler->update();
  if (host != nullptr)
    host->positionsChanged();
}

void MIMoveLocatorTracker::stop(MIPixelPoint p, uint32_t) {
  if (!fStarted || fFinished)
    return;
  fFinished = true;
  // The release uses the snapped time of the last move; its own point serves only to find the
  // band.
  const VostTime t = fMainTime;
  MITimelineHost* host = fInView->host();
  MIPlayerPort* player = Player(fInView);
  switch (fType) {
    case MILocatorType::kPlayBar:
      if (player != nullptr) {
        player->setPositionAdvance(true);
        player->seek(t);
        player->preroll(t);
      }
      fInView->setCurrentPlayBarPosition(t);
      break;
    case MILocatorType::kLeft:
    // The moves have already set the locator in the player and the view, so no position is written
    // here.
    case MILocatorType::kRight:
      if (host != nullptr)
        host->documentEdited();
      break;
    case MILocatorType::kMarker: {
      // Has to be read before the list is restored, since restoring changes the index: a created
      // marker drops to -1, and a removed one gets an index again.
      const bool live = fMarkerIndex >= 0;
      // The commands are given times, not the live index, so the marker must be back at its
      // initial time before one of them runs.
      restoreMarkers();
      const MIMarkerRelease release =
          MIDecideMarkerRelease(fShouldCreateMarker, bandOf(p), live, fInitialMarkerTime, t);
      MIDocumentModel* model = Model(fInView);
      VostObjCPtr<MICommand> command;
      switch (release.kind) {
        case MIMarkerRelease::kCreate:
          command = VostObjCPtr<MICommand>::Adopt(MICreateDeleteMarkerCommand::makeCreate(model, release.to));
          break;
        case MIMarkerRelease::kMove:
          command = VostObjCPtr<MICommand>::Adopt(new MIMoveMarkerCommand(model, release.from, release.to));
          break;
        case MIMarkerRelease::kDelete:
          command = VostObjCPtr<MICommand>::Adopt(new MICreateDeleteMarkerCommand(model, release.from));
          break;
        case MIMarkerRelease::kNothing:
          break;
      }
      // Stays empty when the release changes nothing, and then no log line is written and no
      // command runs.
      if (command && host != nullptr && model != nullptr) {
        LogUserCommand(MIMarkerLogLine(release).c_str());
        host->runCommand(command.get());
      }
      // Told even without a command, because restoring may already have changed the list.
      if (host != nullptr)
        host->markersChanged();
      fShouldDrawGhost = false;
      break;
    }
    case MILocatorType::kNone:
      break;
  }
  if (fRuler != nullptr)
    fRuler->update();
  if (host != nullptr)
    host->positionsChanged();
  if (MIOverviewController* overview = MIOverviewController::sharedOverviewController())
    overview->setViewNeedsDisplay();
}

void MIMoveLocatorTracker::cancel() {
  if (!fStarted || fFinished)
    return;
  fFinished = true;
  if (fType == MILocatorType::kPlayBar)
    if (MIPlayerPort* player = Player(fInView))
      player->setPositionAdvance(true);
  // Does nothing for the other locator types, which it leaves at their last dragged position.
  restoreMarkers();
  fShouldDrawGhost = false;
  if (MITimelineHost* host = fInView->host())
    host->markersChanged();
  if (fRuler != nullptr)
    fRuler->update();
}

void MIMoveLocatorTracker::draw(MITimelinePainter& painter, const MIPixelRect&) {
  if (fRuler == nullptr || fFinished)
    return;
  const QImage& marker = MIMainImageController().fRulerGenericLocator;
  QPainter& qp = painter.qpainter();
  // This image sits at the pointer's clamped position, while the label and the ghost below use the
  // snapped x.
  if (fType == MILocatorType::kMarker && fLastPos.y > 20.0 && !marker.isNull()) {
    qp.save();
    // SourceAtop paints only where the target already has content and keeps its alpha; save and
    // restore stop the mode from affecting the label.
    qp.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.drawImage({fLastPos.x - 0.5 * marker.width(), fLastPos.y - 0.5 * marker.height()}, marker);
    qp.restore();
  }
  // The time palette shows the time while it is open: no label, no ghost.
  if (const MITimePaletteController* palette = MITimePaletteController::sharedTimePaletteController();
      palette != nullptr && palette->isVisible())
    return;
  const MITime time = fRuler->timeFormat().makeTime(static_cast<double>(fMainTime));
  const QString text = QString::fromStdString(fRuler->timeFormat().musical ? time.getBPMString() : time.getSMPTEString());
  const QFontMetricsF metrics(qp.font());
  const double h = metrics.height();
  // The label starts 10 pixels right of the snapped x, is centred on y 22 and leaves 5 pixels on
  // each side of the text. With x at 200 and a text 60 wide and 16 high, the box runs from 210 to
  // 280 and from 14 to 30.
  const MIPixelRect box{fLastSnappedX + 10.0, 22.0 - 0.5 * h, metrics.horizontalAdvance(text) + 10.0, h};
  painter.fillRect(box, Qt::cyan);
  painter.strokeRect(box, Qt::black);
  painter.drawText({box.x + 5.0, box.y}, text, Qt::black);
  // The ghost stands in for a marker that is not in the list, so a live index rules it out.
  if (fType == MILocatorType::kMarker && fMarkerIndex < 0 && fShouldDrawGhost && !marker.isNull()) {
    qp.save();
    qp.setOpacity(0.5);
    painter.drawImage({fLastSnappedX - 0.5 * marker.width(), fLastPos.y - 0.5 * marker.height()}, marker);
    qp.restore();
  }
}
