/*
 * Turns a drag on an object's edge or corner into a new model frame, gives feedback while the drag
 * runs and hands the host a command at release. start() keeps a weak reference to the object under
 * the pointer, and later events store fLastPos and fLastModifiers, from which calculateNewFrame()
 * derives the frame. The order matters: old feedback has to be invalidated before those two fields
 * change, because its position is computed from them. The trim clamps the derived frame to the
 * clip's limits, while the time stretch gives it to the representation as a temporary frame that
 * restore() must undo.
 */
#include "Source/MI/_Trackers/MIResizeObjectTracker.h"

#include <QPainter>

#include <algorithm>

#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MISelectionLog.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Shell/MIDocumentAlerts.h"
#include "Source/MI/Timeline/MIAudioClipRep.h"
#include "Source/MI/Timeline/MIClipRep.h"
#include "Source/MI/Timeline/MIImageController.h"
#include "Source/MI/Timeline/MIObjectRep.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "Source/MI/Timeline/MITimelinePainter.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/MI/_Commands/MIFreezeRender.h"
#include "Source/MI/_Commands/MIMacroCommand.h"
#include "Source/MI/_Commands/MIMoveCommands.h"
#include "Source/MI/_Commands/MIProcessingFamily.h"
#include "Source/MI/_Commands/MIResizeCommands.h"
#include "Source/MI/_Trackers/MITrackers.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostWSObj.h"
#include "Zz/ZzUserCommandLog.h"

namespace {

// Centres one dotted line on the left edge of r and one on the right: a guide 4 pixels wide for an
// edge at x = 100 is drawn from 98. SourceAtop paints only where the target already has pixels,
// and the save and restore pair keeps that mode from leaking into later drawing.
void DrawGuides(MITimelinePainter& painter, const MIPixelRect& r) {
  const QImage& guide = MIMainImageController().fRulerDottedLine;
  const double half = 0.5 * guide.width();
  QPainter& qp = painter.qpainter();
  qp.save();
  qp.setCompositionMode(QPainter::CompositionMode_SourceAtop);
  painter.drawImage({r.x - half, 0.0}, guide);
  painter.drawImage({r.maxX() - half, 0.0}, guide);
  qp.restore();
}

}  // namespace

// ---- resize

MIObjectRep* MIResizeObjectTracker::resizedObject() const {
  // The representation is looked up anew on each call, so no pointer to it is kept across events;
  // callers have to expect null.
  const MIObject* object = fResizedObject.get();
  return object != nullptr ? fInView->representationOf(object) : nullptr;
}

void MIResizeObjectTracker::start(MIPixelPoint p, uint32_t modifiers) {
  fStarted = true;
  fLastPos = p;
  fLastModifiers = modifiers;
  if (MIObjectRep* rep = fInView->hitTestForMIObject(p)) {
    if (MIObject* object = rep->representedObject())
      fResizedObject = object->weak();
    const QColor c = rep->backgroundColor().toRgb();
    // The inverted background makes the outline stand out: a channel of 0.2 becomes 0.8, and white
    // becomes black.
    fFrameColor = QColor::fromRgbF(1.0f - c.redF(), 1.0f - c.greenF(), 1.0f - c.blueF(), 1.0f);
  }
  fRedrawRect = {};
  if (MITimelineHost* host = fInView->host()) {
    host->setTimePaletteFeedback(6, this);
    host->reloadTimePalette();
  }
}

// Starts from the model frame and the whole distance since the press, not from the previous
// event's frame, so rounding and snapping do not pile up during a drag. The trackers leave the
// model frame alone until their command runs, which keeps that base steady. A lost object gives an
// empty frame.
MIRect MIResizeObjectTracker::calculateNewFrame(bool absolute, uint32_t modifiers) const {
  MIObject* object = fResizedObject.get();
  if (object == nullptr)
    return {};
  const MIRect start = object->absoluteModelFrame();
  const MISnapper& snapper = fInView->snapper();
  const MISnapTimeFn snapTime = [&](VostTime t) { return snapper.snapTime(t, nullptr, modifiers); };
  const MISnapVPosFn snapVPos = [&](MIVPos v) { return snapper.snapVPos(v, nullptr, modifiers); };
  const VostTime dt = fInView->pixelToVostTime(fLastPos.x - fStartPoint.x);
  const MIVPos dv = fInView->pixelToMIVPos(fLastPos.y - fStartPoint.y);
  // At least one pixel's worth of time, and the title band's height.
  const VostTime minDuration = std::max<VostTime>(1, fInView->pixelToVostTime(1.0));
  const MIObjectRep* rep = resizedObject();
  const MIVPos minHeight = rep != nullptr ? std::max<MIVPos>(1, fInView->pixelToMIVPos(rep->titleHeight())) : 1;
  // A subclass that returns false passes 0 for both minimums and applies its own limits
  // afterwards: the trim through MITrimFrame(), the stretch through the verdict in its stop().
  MIRect frame = keepsPositiveSize() ? MIResizeFrame(start, fEdges, dt, dv, snapTime, snapVPos, minDuration, minHeight)
                                     : MIResizeFrame(start, fEdges, dt, dv, snapTime, snapVPos, 0, 0);
  if (!absolute)
    if (const MIObject* parent = object->parentObject())
      frame = parent->convertRectFromTLCCoords(frame);
  return frame;
}

// Depends on fLastPos and fLastModifiers, so the same call gives the old rectangle before they are
// updated and the new one after.
MIPixelRect MIResizeObjectTracker::feedbackRect() const {
  return fInView->MIRectToPixelRect(calculateNewFrame(true, fLastModifiers));
}

void MIResizeObjectTracker::moved(MIPixelPoint p, uint32_t modifiers) {
  // Has to come before fLastPos changes, while feedbackRect() still gives the outline on screen;
  // the 2 pixel margin leaves room for the stroke around it.
  fInView->setNeedsDisplayInPixelRect(MIGrownPixelRect(feedbackRect(), 2.0));
  fLastPos = p;
  fLastModifiers = modifiers;
  MIRulerGuidesNeedDisplay(fInView, fRedrawRect);
  const MIRect frame = calculateNewFrame(true, modifiers);
  fRedrawRect = fInView->MIRectToPixelRect(frame);
  fStartTime = MIMinX(frame);
  fEndTime = MIMaxX(frame);
  fInView->setNeedsDisplayInPixelRect(MIGrownPixelRect(fRedrawRect, 2.0));
  MIRulerGuidesNeedDisplay(fInView, fRedrawRect);
  if (MITimelineHost* host = fInView->host())
    host->reloadTimePalette();
}

void MIResizeObjectTracker::stop(MIPixelPoint p, uint32_t modifiers) {
  fInView->setNeedsDisplayInPixelRect(MIGrownPixelRect(feedbackRect(), 2.0));
  MIRulerGuidesNeedDisplay(fInView, fRedrawRect);
  fLastPos = p;
  fLastModifiers = modifiers;
  MIObject* object = fResizedObject.get();
  MITimelineHost* host = fInView->host();
  if (object == nullptr || host == nullptr)
    return;
  // The union keeps the content inside: with content from 10 to 50 and a drag giving 20 to 60, the
  // frame becomes 10 to 60.
  const MIRect frame = MIUnionRect(calculateNewFrame(false, modifiers), object->minimalRectToFitContent());
  // Brought into the parent's coordinates like the new frame, since comparing an absolute frame
  // with a relative one could report a change where there is none.
  MIRect before = object->absoluteModelFrame();
  if (const MIObject* parent = object->parentObject())
    before = parent->convertRectFromTLCCoords(before);
  // A click on a handle, or a drag back to where it began, changes nothing.
  if (!MIResizeChangesFrame(fHasMoved, before, frame))
    return;
  auto command = VostObjCPtr<MIResizeCommand>::Adopt(new MIResizeCommand(fInView->selection()));
  LogUserCommand("Resize");
  PrintObject(object);
  command->setObject(object, frame);
  host->runCommand(command.get());
}

void MIResizeObjectTracker::cancel() {
  if (fStarted)
    fInView->setNeedsDisplayInPixelRect(MIGrownPixelRect(feedbackRect(), 2.0));
}

void MIResizeObjectTracker::draw(MITimelinePainter& painter, const MIPixelRect&) {
  if (fResizedObject.get() != nullptr)
    painter.strokeRect(feedbackRect(), fFrameColor);
}

// Neither subclass overrides this, so their guides also follow feedbackRect() and not the clamped
// or temporary frame; their guide invalidation has to use the same rectangle.
void MIResizeObjectTracker::alternateDraw(MITimelinePainter& painter, const MIPixelRect&) {
  if (fResizedObject.get() != nullptr)
    DrawGuides(painter, feedbackRect());
}

// ---- trim

MITrimClip MITrimTracker::ReadClip(const MIObject* object) {
  const TVostWSObj* ws = object != nullptr ? object->WSObject() : nullptr;
  if (ws == nullptr)
    return {};
  return {ws->GetAbsoluteStartTime(), ws->GetDuration(), ws->GetStartTrim(), ws->GetEndTrim()};
}

void MITrimTracker::start(MIPixelPoint p, uint32_t modifiers) {
  MIResizeObjectTracker::start(p, modifiers);
  const MIObjectRep* rep = resizedObject();
  fTrimmable = rep != nullptr &&
               (dynamic_cast<const MIAudioClipRep*>(rep) != nullptr ||
                dynamic_cast<const MIVideoClipRep*>(rep) != nullptr || dynamic_cast<const MITextClipRep*>(rep) != nullptr);
  if (!fTrimmable)
    return;
  // The clip at the press bounds the feedback for the whole drag; stop() reads it again before
  // computing the trims.
  fClip = ReadClip(resizedModelObject());
  const MIImageController& images = MIMainImageController();
  fInView->viewport()->setCursor(fEdges.horizontal == 0 ? images.fTrimLeftCursor : images.fTrimRightCursor);
}

void MITrimTracker::moved(MIPixelPoint p, uint32_t modifiers) {
  if (!fTrimmable)
    return;
  if (!fRedrawRect.isEmpty())
    fInView->setNeedsDisplayInPixelRect(MIGrownPixelRect(fRedrawRect, 2.0));
  // The ruler's guides follow the pointer, past the trim's limits too: they are taken away
  // where they were drawn, not where the outline stops.
  MIRulerGuidesNeedDisplay(fInView, feedbackRect());
  fLastPos = p;
  fLastModifiers = modifiers;
  // Keeps the clamped frame for stop(), which ignores the release position and works from the last
  // frame stored here.
  fCurrentModelFrame = MITrimFrame(calculateNewFrame(true, modifiers), fEdges.horizontal, fClip);
  fRedrawRect = fInView->MIRectToPixelRect(fCurrentModelFrame);
  fStartTime = MIMinX(fCurrentModelFrame);
  fEndTime = MIMaxX(fCurrentModelFrame);
  fInView->setNeedsDisplayInPixelRect(MIGrownPixelRect(fRedrawRect, 2.0));
  MIRulerGuidesNeedDisplay(fInView, feedbackRect());
  if (MITimelineHost* host = fInView->host())
    host->reloadTimePalette();
}

void MITrimTracker::stop(MIPixelPoint, uint32_t) {
  fInView->viewport()->unsetCursor();
  if (!fTrimmable)
    return;
  fInView->setNeedsDisplayInPixelRect(MIGrownPixelRect(fRedrawRect, 2.0));
  MIRulerGuidesNeedDisplay(fInView, feedbackRect());
  MIObject* object = resizedModelObject();
  MITimelineHost* host = fInView->host();
  if (object == nullptr || host == nullptr)
    return;
  // The clip as it is now, with the frame the drag gave.
  const MITrimClip now = ReadClip(object);
  // Clamped again against the current clip, which may differ from the one read at the press.
  // Without movement the current trims are passed through, because fCurrentModelFrame may then
  // hold no frame at all.
  const MITrims trims = fHasMoved ? MITrimsFor(now, MITrimFrame(fCurrentModelFrame, fEdges.horizontal, now))
                                  : MITrims{now.startTrim, now.endTrim};
  LogUserCommand(MITrimLogLine(trims.start, trims.end).c_str());
  PrintObject(object);
  if (!MITrimChanges(fHasMoved, now, trims))
    return;
  auto command = VostObjCPtr<MITrimCommand>::Adopt(new MITrimCommand(object));
  command->setStartTrim(trims.start);
  command->setEndTrim(trims.end);
  if (command->displaySetupDialog())
    host->runCommand(command.get());
}

void MITrimTracker::cancel() {
  fInView->viewport()->unsetCursor();
  if (!fTrimmable)
    return;
  MIRulerGuidesNeedDisplay(fInView, feedbackRect());
  if (!fRedrawRect.isEmpty())
    fInView->setNeedsDisplayInPixelRect(MIGrownPixelRect(fRedrawRect, 2.0));
  fTrimmable = false;
}

void MITrimTracker::draw(MITimelinePainter& painter, const MIPixelRect&) {
  // fRedrawRect is filled by moved(), so nothing is drawn before the pointer has moved; it holds
  // the clamped outline, unlike the base's feedbackRect().
  if (fTrimmable && fHasMoved)
    painter.strokeRect(fRedrawRect, QColor::fromRgbF(0, 0, 0, 1));
}

// ---- time stretch

void MITimeStretchTracker::start(MIPixelPoint p, uint32_t modifiers) {
  MIResizeObjectTracker::start(p, modifiers);
  MIObjectRep* rep = resizedObject();
  fStretchable = true;
  if (dynamic_cast<MIAudioClipRep*>(rep) != nullptr)
    fKind = MIStretchClipKind::kAudio;
  else if (dynamic_cast<MIVideoClipRep*>(rep) != nullptr)
    fKind = MIStretchClipKind::kVideo;
  else if (dynamic_cast<MITextClipRep*>(rep) != nullptr)
    fKind = MIStretchClipKind::kText;
  else
    fStretchable = false;
  if (!fStretchable)
    return;
  if (auto* audio = dynamic_cast<MIAudioClipRep*>(rep)) {
    // One picture of the whole clip, squeezed or stretched for the whole drag.
    const MIPixelRect frame = rep->pixelFrame();
    // The width asked for is capped at 800 pixels: a clip 2000 pixels wide gets 800, one of 300
    // keeps 300.
    if (const MIObject* object = rep->representedObject())
      audio->updateCachedImage(0, const_cast<MIObject*>(object)->getLength(), std::min(frame.width, 800.0),
                               frame.height);
    // Has to be paired with restore(), which turns the updates on again; otherwise the waveform
    // would stay at this one picture.
    audio->setEnableCachedImageUpdates(false);
  }
  const MIImageController& images = MIMainImageController();
  fInView->viewport()->setCursor(fEdges.horizontal == 0 ? images.fTimeStretchLeftCursor
                                                        : images.fTimeStretchRightCursor);
}

void MITimeStretchTracker::moved(MIPixelPoint p, uint32_t modifiers) {
  MIObjectRep* rep = resizedObject();
  if (!fStretchable || rep == nullptr)
    return;
  // The ruler's guides are drawn at the frame the pointer gives, also when its width is
  // negative (the representation then has none): they are taken away where they were.
  MIRulerGuidesNeedDisplay(fInView, feedbackRect());
  fLastPos = p;
  fLastModifiers = modifiers;
  const MIRect relative = calculateNewFrame(false, modifiers);
  MIPixelRect v = fInView->MIRectToPixelRect(relative);
  fStartTime = MIMinX(relative);
  fEndTime = MIMaxX(relative);
  // Dragging past the opposite edge makes the width negative: -15 becomes 0 for the
  // representation, while the frame that stop() judges keeps its sign.
  v.width = std::max(v.width, 0.0);
  fInView->setNeedsDisplayInPixelRect(MIGrownPixelRect(rep->getTLCFrame(), 2.0));
  rep->setTempFrameWithoutRegeneratingImages(v);
  fInView->setNeedsDisplayInPixelRect(MIGrownPixelRect(rep->getTLCFrame(), 2.0));
  fRedrawRect = rep->getTLCFrame();
  MIRulerGuidesNeedDisplay(fInView, feedbackRect());
  if (MITimelineHost* host = fInView->host())
    host->reloadTimePalette();
}

void MITimeStretchTracker::restore() {
  MIObjectRep* rep = resizedObject();
  fInView->viewport()->unsetCursor();
  if (rep == nullptr)
    return;
  fInView->setNeedsDisplayInPixelRect(MIGrownPixelRect(rep->getTLCFrame(), 2.0));
  rep->recreateFrame();
  rep->setNeedsDisplay();
  if (auto* audio = dynamic_cast<MIAudioClipRep*>(rep)) {
    // Updates go on before the cached images are invalidated, so the redraw that follows can build
    // a fresh waveform.
    audio->setEnableCachedImageUpdates(true);
    if (MIObject* object = rep->representedObject()) {
      object->invalidateRepresentationsCachedImages();
      object->setRepresentationsNeedDisplay();
    }
  }
}

void MITimeStretchTracker::cancel() {
  if (!fStarted || !fStretchable)
    return;
  MIRulerGuidesNeedDisplay(fInView, feedbackRect());
  restore();
}

void MITimeStretchTracker::stop(MIPixelPoint p, uint32_t modifiers) {
  if (!fStretchable)
    return;
  MIRulerGuidesNeedDisplay(fInView, feedbackRect());
  fLastPos = p;
  fLastModifiers = modifiers;
  MIRulerGuidesNeedDisplay(fInView, feedbackRect());
  MIObject* object = resizedModelObject();
  MITimelineHost* host = fInView->host();
  const TVostWSObj* ws = object != nullptr ? object->WSObject() : nullptr;
  if (ws == nullptr || host == nullptr) {
    restore();
    return;
  }
  const MIRect r = calculateNewFrame(false, modifiers);
  const VostTime d1 = r.size.duration;
  const VostTime d0 = ws->GetDuration();
  // Starts as the exact length and is rounded in place, so without a document the verdict sees
  // both lengths as equal.
  VostTime rounded = d1;
  const MIDocumentModel* model = host->documentModel();
  if (model != nullptr && model->vostDocument() != nullptr)
    model->vostDocument()->RoundVostTimeToNearestVideoFrame(rounded);
  fVerdict = MIDecideStretch(fKind, d1, d0, rounded);
  bool render = false;
  switch (*fVerdict) {
    case MIStretchVerdict::kRefuseEmpty:
      MIRunDocumentAlert("Error", kMIStretchEmptyMessage, "OK");
      restore();
      return;
    case MIStretchVerdict::kRefuseUnderOneFrame:
      MIRunDocumentAlert("Error", kMIStretchUnderOneFrameMessage, "OK");
      restore();
      return;
    case MIStretchVerdict::kUnchanged:
      restore();
      return;
    case MIStretchVerdict::kAskRender:
      switch (MIRunDocumentAlert("", kMIStretchRenderMessage, "Render", "Don't Render", "Cancel")) {
        case ZzAlertAnswer::kDefault:
          render = true;
          break;
        case ZzAlertAnswer::kAlternate:
          break;
        // Cancel, like any answer other than the two above, gives up the stretch as a whole.
        default:
          restore();
          return;
      }
      break;
    case MIStretchVerdict::kStretch:
      break;
  }
  LogUserCommand(MIStretchLogLine(d1).c_str());
  PrintObject(object);
  // One command for the undo stack: the stretch (offline processing for audio, the video
  // stretch for video and text), the move to the start the dragged edge gave, and with
  // "Render" the stretched clip rendered into new media.
  auto stretch = VostObjCPtr<MITimeStretchCommand>::Adopt(new MITimeStretchCommand(object, d1));
  auto move = VostObjCPtr<MISingleMoveCommand>::Adopt(new MISingleMoveCommand());
  move->setObject(object);
  // Dragging the left edge changes the start as well as the length; the stretch command is given
  // just the length d1, so the origin travels in a move command of its own.
  move->setNewOrigin(r.origin);
  stretch->addCommand(move.get());
  if (render) {
    auto freeze = VostObjCPtr<MIFreezeLowLevelCommand>::Adopt(new MIFreezeLowLevelCommand(object));
    stretch->addCommand(freeze.get());
  }
  if (stretch->displaySetupDialog())
    host->runCommand(stretch.get());
  // Runs after the command so that recreateFrame() reads the changed model; if the dialog was
  // refused, the same call brings back the old frame.
  restore();
}
