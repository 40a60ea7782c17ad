/*
 * Draws an audio clip's body from a kept waveform picture and makes a new one when the old no
 * longer serves. drawBaseBodyRect works out which frames a redraw touches, and updateCachedImage
 * has the build planned and fills the bitmap from the clip's preview under the document's read
 * lock. The matching part of the picture is then copied, with trim marks and edges on top. A
 * change of colours, selection or audio drops the picture, so the next draw plans afresh.
 */
#include "Source/MI/Timeline/MIAudioClipRep.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Timeline/MITimelinePainter.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"
#include "Zz/ZzLocker.h"

namespace {

// The clamp comes first because converting a float outside the byte's range is undefined. The
// product is cut, not rounded: 0.5 gives 127.
uint8_t Byte(float component) { return static_cast<uint8_t>(std::clamp(component, 0.0f, 1.0f) * 255.0f); }

}  // namespace

void MIAudioClipDataChanged(MIObject* topLevelContainer, const MEAudioClip* clip) {
  if (topLevelContainer == nullptr || clip == nullptr)
    return;
  if (MIObject* object = topLevelContainer->findObjectRecursively(clip)) {
    // Asking for a redraw alone could copy the old waveform again, since updateCachedImage
    // compares colours and coverage but not the audio itself.
    object->invalidateRepresentationsCachedImages();
    object->setRepresentationsNeedDisplay();
  }
}

MIAudioClipRep::MIAudioClipRep(const MIPixelRect& frame, MITopLevelContainerRep* view)
    : MIClipRep(frame, view, MIRepKind::AudioClip) {
  fHasTopBottomHandles = false;
  fHasLeftRightHandles = false;
  fHasCollapseButton = false;
  fHasPropertiesButton = false;
  fHasOnOffButton = false;
}

void MIAudioClipRep::setSelected(bool selected) {
  // The waveform's colour depends on the selection. The test needs the old fSelected, so it comes
  // before the base call.
  if (selected != fSelected)
    invalidateCachedImage();
  MIClipRep::setSelected(selected);
}

void MIAudioClipRep::invalidateCachedImage() { fWaveform.reset(); }

void MIAudioClipRep::freePicturesOutOfView() {
  MIClipRep::freePicturesOutOfView();
  invalidateCachedImage();
}

MEAudioClipData* MIAudioClipRep::clipData() const {
  const MIObject* object = representedObject();
  const auto* clip = object != nullptr ? dynamic_cast<const MEAudioClip*>(object->WSObject()) : nullptr;
  return clip != nullptr ? clip->GetClipData() : nullptr;
}

MIWaveformPixel MIAudioClipRep::waveformPixel() const {
  return isSelectedInObjectSelection() ? MIMakeWaveformPixel(255, 255, 255) : MIMakeWaveformPixel(0, 0, 0);
}

MIWaveformPixel MIAudioClipRep::backgroundPixel() const {
  return MIMakeWaveformPixel(Byte(fBackgroundColor.redF()), Byte(fBackgroundColor.greenF()),
                             Byte(fBackgroundColor.blueF()));
}

void MIAudioClipRep::updateCachedImage(VostTime from, VostTime to, double width, double height) {
  if (fStopImageUpdates)
    return;
  const MIWaveformPixel waveform = waveformPixel();
  const MIWaveformPixel background = backgroundPixel();
  // The colours are baked into the bitmap. Dropping it here also empties cachedCoverage, so the
  // plan below cannot settle for the old picture.
  if (fWaveform && (waveform != fWaveform->waveform || background != fWaveform->background))
    invalidateCachedImage();
  const std::optional<MIWaveformBuild> build = MIPlanWaveformImage(from, to, width, height, cachedCoverage());
  if (!build)
    return;
  // Beyond 65536 columns the old picture goes as well, which leaves the plain body.
  if (build->columns <= 0 || build->columns > kMaxColumns) {
    invalidateCachedImage();
    return;
  }
  const int columns = static_cast<int>(build->columns);
  QImage image(columns, build->rows, QImage::Format_RGBA8888);
  // If the bitmap cannot be allocated, the previous picture stays in use.
  if (image.isNull())
    return;
  const MIWaveformBitmap bitmap{image.bits(), columns, build->rows, image.bytesPerLine()};

  MEAudioClipData* data = clipData();
  TVostDoc* doc = nullptr;
  if (const MIObject* object = representedObject(); object != nullptr && object->WSObject() != nullptr)
    doc = object->WSObject()->GetDoc();
  std::vector<MEAudioClipDataPreviewPoint> points;
  int channels = 1;
  {
    // The optional takes the lock only when there is a document and still releases it at the end
    // of this block, before the bitmap is drawn from the copied points.
    std::optional<ZzReadLockGuard<TVostDoc>> guard;
    if (doc != nullptr)
      guard.emplace(*doc);
    // Without an overview yet the body stays plain: computing one here would stall the
    // interface on a long clip.
    const bool overview =
        data != nullptr && data->GetMainPreview() != nullptr && data->GetMainPreviewNbBins() == data->GetPreviewNbBins();
    if (overview) {
      channels = data->GetNbChannels() == 2 ? 2 : 1;
      // Points are interleaved by channel, with room for one column more than is requested. For
      // 100 columns and 2 channels that is 202 points: the request covers 0 to 199, and the loop
      // below repeats 198 and 199 as 200 and 201.
      points.resize(static_cast<size_t>(columns + 1) * static_cast<size_t>(channels));
      data->FillPreviewPointArray(points.data(), static_cast<long>(columns) * channels,
                                  static_cast<long>(build->framesPerColumn), columns,
                                  static_cast<long>(build->firstColumn),
                                  static_cast<long>(build->firstColumn + columns - 1), kMEMainThread);
      for (int k = 0; k < channels; ++k)
        points[static_cast<size_t>(columns * channels + k)] = points[static_cast<size_t>((columns - 1) * channels + k)];
    }
  }
  MIDrawWaveformBitmap(bitmap, channels, points.empty() ? nullptr : points.data(), waveform, background);
  if (!fWaveform)
    fWaveform = std::make_unique<Waveform>();
  fWaveform->image = std::move(image);
  // A plain picture is recorded as covering the range asked for, a waveform as covering the range
  // its plan gives.
  if (points.empty())
    fWaveform->coverage = MIWaveformCoverage{from, to, static_cast<double>(columns), height};
  else
    fWaveform->coverage = MIWaveformCoverage{build->start, build->endx, static_cast<double>(columns), height};
  fWaveform->waveform = waveform;
  fWaveform->background = background;
  ++fBuilds;
  notePictureMade();
}

void MIAudioClipRep::drawBaseBodyRect(MITimelinePainter& painter, const MIPixelRect& body, const MIPixelRect& clip) {
  if (clip.width <= 0 || clip.height <= 0)
    return;
  if (fStopImageUpdates)
    return;
  // The body's colour under the picture: a clip whose picture is missing, or does not
  // reach this far, shows a plain body rather than what lay beneath it.
  painter.fillRect(clip, fBackgroundColor);
  const MIObject* object = representedObject();
  const VostTime duration = object != nullptr ? object->getLength() : 0;
  if (const std::optional<MIWaveformRange> range =
          MIWaveformRedrawRange(duration, body.x, body.width, clip.x, clip.width)) {
    // The height is the whole body's, not the redrawn part's, so partial redraws share one
    // picture.
    updateCachedImage(range->from, range->to, range->width, body.height);
    // Fetched only now, because the update above may have replaced or dropped the picture.
    const Waveform* picture = fWaveform.get();
    if (picture != nullptr && !picture->image.isNull() && picture->coverage.width > 0 &&
        picture->coverage.endx > picture->coverage.start) {
      const MIWaveformCoverage& coverage = picture->coverage;
      const MIPixelRect source = MIWaveformSourceRect(coverage, range->from, range->to, clip.y - body.y, clip.height);
      // Picture units to bitmap pixels: a picture lower than 16 rows is squeezed.
      const double sy = picture->image.height() / coverage.height;
      // Only the part of the source that lies inside the picture, and its share of the target.
      const double x0 = std::max(source.x, 0.0);
      const double x1 = std::min(source.maxX(), coverage.width);
      if (x1 > x0 && source.width > 0) {
        // For a clip 100 wide over a source 50 wide, the scale is 2. If the source starts at -10,
        // x0 is 0 and the target begins 20 to the right of the clip's edge; the strip before it
        // keeps the plain fill.
        const double scale = clip.width / source.width;
        const MIPixelRect target{clip.x + (x0 - source.x) * scale, clip.y, (x1 - x0) * scale, clip.height};
        // The source counts y from the bottom, while image rows count from the top. With a
        // coverage height of 8 and 16 rows, sy is 2, and a source from y 2 to 6 starts at row (8 -
        // 6) * 2 = 4 and takes 8 rows.
        const QRectF from(x0, (coverage.height - source.maxY()) * sy, x1 - x0, source.height * sy);
        painter.drawImageInRect(target, picture->image, from, QPainter::CompositionMode_Source);
      }
    }
  }

  const MIImageController& images = MIMainImageController();
  const TVostWSObj* ws = object != nullptr ? object->WSObject() : nullptr;
  const bool startTrim = ws != nullptr && ws->GetStartTrim() != 0;
  const bool endTrim = ws != nullptr && ws->GetEndTrim() != 0;
  painter.drawImageClipped(startTrim ? images.fTrimIndicatorLeft : images.fNonTrimIndicatorLeft, {body.x, body.y}, clip,
                           QPainter::CompositionMode_SourceAtop);
  painter.drawImageClipped(endTrim ? images.fTrimIndicatorRight : images.fNonTrimIndicatorRight,
                           {body.maxX() - 10.0, body.y}, clip, QPainter::CompositionMode_SourceAtop);
  const float grey = isSelectedInObjectSelection() ? 0.8f : 0.2f;
  const QColor edge = QColor::fromRgbF(grey, grey, grey, 0.5f);
  for (const MIPixelRect& line : {MIPixelRect{body.x, body.y, 1.0, body.height},
                                  MIPixelRect{body.maxX() - 1.0, body.y, 1.0, body.height}}) {
    // The edge colour is half transparent, so painting outside the redrawn part would blend it a
    // second time over pixels that already have it.
    const MIPixelRect part = MIRepIntersection(line, clip);
    if (!part.isEmpty())
      painter.fillRect(part, edge);
  }
}
