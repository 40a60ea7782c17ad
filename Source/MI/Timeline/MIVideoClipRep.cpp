// The video clip's strip of thumbnails. Each drawing asks for at most one missing picture,
// the first of the part being drawn; the request comes due through the main-thread bridge,
// is mapped to its source here and decoded on the thumbnail worker, and its delivery redraws
// the clip, whose next drawing asks for the next missing one. A picture that cannot be made
// leaves its slot grey and is not asked for again until the clip changes.

#include <QPainter>

#include "Source/MI/Model/MIModifierFlags.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Model/MIRepPress.h"
#include "Source/MI/Model/MIThumbnailStrip.h"
#include "Source/MI/Timeline/MIClipRep.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "Source/MI/Timeline/MITimelinePainter.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/Vost/TVideoObject.h"
#include "Source/Vost/TVostDoc.h"

namespace {

MIVideoClipRep::SourceMapper& Mapper() {
  static MIVideoClipRep::SourceMapper mapper;
  return mapper;
}

// A slot whose picture could not be made.
const QColor kFailedThumbnail(128, 128, 128);

}  // namespace

void MIVideoClipRep::setSourceMapper(SourceMapper mapper) { Mapper() = std::move(mapper); }

MIVideoClipRep::MIVideoClipRep(const MIPixelRect& frame, MITopLevelContainerRep* view)
    : MIClipRep(frame, view, MIRepKind::VideoClip) {}

MIVideoClipRep::~MIVideoClipRep() {
  // The service may have gone first (the application's end); it then holds nothing of ours.
  if (fClientId != 0 && MIThumbnailService::isAlive(fService))
    fService->removeClient(fClientId);
}

MIThumbnailService* MIVideoClipRep::service() const {
  MIThumbnailService* s = MIThumbnailService::current();
  return s != nullptr && s == fService ? s : nullptr;
}

void MIVideoClipRep::ensureRegistered() {
  MIThumbnailService* s = MIThumbnailService::current();
  if (s == fService && fClientId != 0)
    return;
  // Another service than the one registered with: the old one forgets this representation.
  if (fClientId != 0 && MIThumbnailService::isAlive(fService))
    fService->removeClient(fClientId);
  fService = s;
  fClientId = s != nullptr ? s->addClient(this) : 0;
  fRequestPosted = false;
  fInFlight = false;
}

const void* MIVideoClipRep::documentKey() const {
  const MIObject* object = representedObject();
  return object != nullptr ? static_cast<const void*>(object->divirizDoc()) : nullptr;
}

VostTime MIVideoClipRep::clipDuration() const {
  const MIObject* object = representedObject();
  return object != nullptr ? object->getLength() : 0;
}

VostTime MIVideoClipRep::videoFrameDuration() const {
  const MIObject* object = representedObject();
  const TVostWSObj* ws = object != nullptr ? object->WSObject() : nullptr;
  const TVostDoc* doc = ws != nullptr ? ws->GetDoc() : nullptr;
  return doc != nullptr ? doc->GetVideoFrameVostDuration() : 0;
}

bool MIVideoClipRep::slotFailed(int64_t slot) const {
  return slot >= 0 && slot < static_cast<int64_t>(fSlotFailed.size()) && fSlotFailed[static_cast<size_t>(slot)] != 0;
}

// ---- slots

void MIVideoClipRep::deleteThumbnailsArray() {
  if (fSlotFailed.empty())
    return;
  fSlotFailed.clear();
  fSlotFailed.shrink_to_fit();
  ++fGeneration;
  if (MIThumbnailService* s = service())
    s->dropImagesOf(fClientId);
}

void MIVideoClipRep::invalidate() {
  fHasGeneratedCurrentViewCompletely = false;
  MIClipRep::invalidate();
  deleteThumbnailsArray();
  invalidateCachedImage();
}

void MIVideoClipRep::recreateFrame() {
  fHasGeneratedCurrentViewCompletely = false;
  invalidateCachedImage();
  MIClipRep::recreateFrame();
}

void MIVideoClipRep::invalidateCachedImage() { dropBodyPicture(); }

void MIVideoClipRep::refreshCachedBodyImage(bool force) {
  if (!fHasGeneratedCurrentViewCompletely)
    return;
  fImageDrawMissedThumbnail = false;
  MIClipRep::refreshCachedBodyImage(force);
  // Pictures scrolled out of view may still be missing: such a body is drawn directly, where
  // its missing pictures are asked for, rather than kept with placeholders in it.
  if (fImageDrawMissedThumbnail) {
    dropBodyPicture();
    fHasGeneratedCurrentViewCompletely = false;
  }
}

int64_t MIVideoClipRep::IsThumbnailAvailableForTime(VostTime clipTime) {
  if (fSlotFailed.empty())
    return -1;
  const int64_t slot = MIThumbnailSlotOf(clipTime, videoFrameDuration(), fNbThumbnailsInClip);
  MIThumbnailService* s = service();
  return s != nullptr && s->find(fClientId, slot) != nullptr ? slot : -1;
}

// ---- drawing

void MIVideoClipRep::drawTrimIndicators(MITimelinePainter& painter, const MIPixelRect& body, const MIPixelRect& clip) {
  const MIImageController& images = MIMainImageController();
  const MIObject* object = representedObject();
  const TVostWSObj* ws = object != nullptr ? object->WSObject() : nullptr;
  const bool startTrim = ws != nullptr && ws->GetStartTrim() != 0;
  const bool endTrim = ws != nullptr && ws->GetEndTrim() != 0;
  painter.drawImageClipped(startTrim ? images.fTrimIndicatorLeft : images.fNonTrimIndicatorLeft, {body.x, body.y}, clip,
                           QPainter::CompositionMode_SourceAtop);
  painter.drawImageClipped(endTrim ? images.fTrimIndicatorRight : images.fNonTrimIndicatorRight,
                           {body.maxX() - 10.0, body.y}, clip, QPainter::CompositionMode_SourceAtop);
}

void MIVideoClipRep::drawBaseBodyRect(MITimelinePainter& painter, const MIPixelRect& body, const MIPixelRect& clip) {
  MIClipRep::drawBaseBodyRect(painter, body, clip);
  if (!(clip.width > 0.1) || !(clip.height > 0.1))
    return;
  const MIObject* object = representedObject();
  fVideoObject = object != nullptr ? dynamic_cast<TVideoObject*>(object->WSObject()) : nullptr;
  const VostTime duration = clipDuration();
  const VostTime frame = videoFrameDuration();
  const std::optional<MIThumbnailStrip> strip = MIThumbnailStripLayout(body, clip);
  if (!strip) {
    // Too low for a picture: the body and the trim marks only.
    drawTrimIndicators(painter, body, clip);
    return;
  }
  ensureRegistered();
  MIThumbnailService* s = service();
  if (fSlotFailed.empty())
    fSlotFailed.assign(static_cast<size_t>(fNbThumbnailsInClip = MIThumbnailSlotCount(duration, frame)), 0);

  const bool intoImage = gCurrentlyDrawingToImage;
  bool incomplete = false;
  VostTime lastTime = 0;
  for (int64_t i = strip->first; i <= strip->last; ++i) {
    const MIPixelRect thumb = MIThumbnailRect(*strip, body, i);
    const int64_t slot = MIThumbnailSlotOf(MIThumbnailClipTime(*strip, body, i, duration), frame, fNbThumbnailsInClip);
    const VostTime t = frame > 0 ? slot * frame : 0;
    lastTime = t;
    const MIPixelRect visible = MIRepIntersection(thumb, clip);
    if (visible.isEmpty())
      continue;
    if (const QImage* image = s != nullptr ? s->find(fClientId, slot) : nullptr) {
      const MIPixelRect from = MIThumbnailSourceRect(thumb, visible);
      painter.drawImageInRect(visible, *image, QRectF(from.x, from.y, from.width, from.height),
                              QPainter::CompositionMode_Source);
      continue;
    }
    if (slotFailed(slot)) {
      painter.fillRect(visible, kFailedThumbnail);
      continue;
    }
    if (intoImage) {
      fImageDrawMissedThumbnail = true;
      continue;
    }
    if (!incomplete) {
      fThumbRequest.fThumbTime = t;
      fThumbRequest.fNeedsRedraw = true;
      fThumbRequest.fThumbRect = {thumb.x, clip.y, clip.width, clip.height};
      incomplete = true;
      painter.fillRect(visible, Qt::black);
    }
  }
  if (intoImage) {
    drawTrimIndicators(painter, body, clip);
    return;
  }
  const void* document = documentKey();
  if (s != nullptr && incomplete)
    s->noteIncomplete(document, fClientId);
  const MITimelineHost* host = fTLCRep != nullptr ? fTLCRep->host() : nullptr;
  const bool waitForPlayback =
      host != nullptr && host->isDocumentPlaying() && !MIPreferences::isGenerateThumbnailsWhenPlayingDoc();
  if (!waitForPlayback) {
    if (incomplete) {
      if (s != nullptr && !fRequestPosted && !fInFlight) {
        fRequestPosted = true;
        s->postRequestDue(fClientId);
      }
      fCurrentTimeForInAdvanceCaching = 0;
      fCurrentStepForInAdvanceCaching = 0;
    } else {
      if (s != nullptr)
        s->noteComplete(document, fClientId);
      fEndTimeOfCurrentView = lastTime;
      fThumbDurationOfCurrentView = MIThumbnailStepDuration(*strip, body, duration);
      fStartTimeOfCurrentView = fEndTimeOfCurrentView - (strip->last - strip->first) * fThumbDurationOfCurrentView;
      fHasGeneratedCurrentViewCompletely = true;
      if (cachedBodyImage().isNull())
        refreshCachedBodyImage(true);
    }
  }
  drawTrimIndicators(painter, body, clip);
}

// ---- presses

std::optional<MIRepPressAnswer> MIVideoClipRep::earlyPressAnswer(MIPixelPoint local, uint32_t modifiers) const {
  const MIObject* object = representedObject();
  const TVostWSObj* ws = object != nullptr ? object->WSObject() : nullptr;
  if (ws == nullptr)
    return std::nullopt;
  // A video clip's ends answer as an audio clip's do.
  return MIAudioClipEndPress(pressInput(local, (modifiers & kMIAlternateKeyMask) != 0), ws->GetAbsoluteStartTime(),
                             ws->GetDuration());
}

// ---- requests

void MIVideoClipRep::thumbnailRequestDue() {
  fRequestPosted = false;
  generateThumbnails();
}

void MIVideoClipRep::generateThumbnails() {
  MIThumbnailService* s = service();
  if (s == nullptr || fInFlight || fSlotFailed.empty())
    return;
  const int64_t slot = MIThumbnailSlotOf(fThumbRequest.fThumbTime, videoFrameDuration(), fNbThumbnailsInClip);
  if (s->find(fClientId, slot) != nullptr || slotFailed(slot)) {
    redrawRequested();
    return;
  }
  VostPictureSource source;
  bool located = false;
  if (Mapper())
    located = Mapper()(*this, fThumbRequest.fThumbTime, source);
  else if (fVideoObject != nullptr && representedObject() != nullptr &&
           representedObject()->WSObject() == static_cast<TVostWSObj*>(fVideoObject))
    located = VostGetPictureSource(*fVideoObject, fThumbRequest.fThumbTime, source);
  if (!located) {
    // Nothing to decode there: the slot stays grey and the next missing one is asked for.
    fSlotFailed[static_cast<size_t>(slot)] = 1;
    redrawRequested();
    return;
  }
  fInFlight = true;
  s->submit(fClientId, slot, fGeneration, source, kMIThumbnailWidth, kMIThumbnailHeight);
}

void MIVideoClipRep::thumbnailDelivered(int64_t slot, uint64_t generation, const QImage& image) {
  fInFlight = false;
  if (generation == fGeneration && slot >= 0 && slot < static_cast<int64_t>(fSlotFailed.size())) {
    if (image.isNull())
      fSlotFailed[static_cast<size_t>(slot)] = 1;
    else if (MIThumbnailService* s = service())
      s->insert(fClientId, slot, image);
  }
  redrawRequested();
}

void MIVideoClipRep::thumbnailGenerationRestarted() { setNeedsDisplay(); }

void MIVideoClipRep::redrawRequested() {
  if (!fThumbRequest.fNeedsRedraw || fTLCRep == nullptr)
    return;
  // The clip may have moved or scrolled since: its whole body in the view, which the paint
  // pass clips to what is visible.
  fTLCRep->setNeedsDisplayInPixelRect(convertRectToTLCCoords(rectForZone(kMIZoneBody)));
}
