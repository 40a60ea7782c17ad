#pragma once
// The representation of an audio clip: its body is a waveform picture, computed once per
// picture column from the clip's overview on the GUI thread and kept, so that redraws copy
// it. The picture is rebuilt only when a finer one is needed, the redraw goes past what it
// covers, or the body's height changes; at two pixels a frame or more none is built and the
// last one is drawn stretched. Trim marks sit in the body's bottom corners.

#include <QImage>

#include <memory>
#include <optional>

#include "Source/MI/Model/MIWaveform.h"
#include "Source/MI/Timeline/MIClipRep.h"

class MEAudioClip;
class MEAudioClipData;
class MIObject;

// The audio of `clip` changed (the clip-data notification, 1975): its waveform pictures in
// every view are dropped and its representations redrawn. Nothing for a clip that is not
// under `topLevelContainer`.
void MIAudioClipDataChanged(MIObject* topLevelContainer, const MEAudioClip* clip);

class MIAudioClipRep : public MIClipRep {
public:
  MIAudioClipRep(const MIPixelRect& frame, MITopLevelContainerRep* view);

  bool isAudioOrVideoClipRep() const override { return true; }
  // The bottom corners trim (with Option, time-stretch) an end; the end strips start a
  // slice at the clip's absolute end or start. Tested before the base rules.
  std::optional<MIRepPressAnswer> earlyPressAnswer(MIPixelPoint local, uint32_t modifiers) const override;
  void setSelected(bool selected) override;
  void invalidateCachedImage() override;
  // The audio clip keeps no body picture of the base kind.
  void refreshCachedBodyImage(bool) override {}
  void drawBaseBodyRect(MITimelinePainter& painter, const MIPixelRect& body, const MIPixelRect& clip) override;

  // Makes the picture cover frames [from, to) of the clip at `width` × `height` pixels,
  // unless the present one serves (see MIPlanWaveformImage) or updates are stopped.
  void updateCachedImage(VostTime from, VostTime to, double width, double height);
  void setEnableCachedImageUpdates(bool enable) { fStopImageUpdates = !enable; }
  bool cachedImageUpdatesEnabled() const { return !fStopImageUpdates; }

  // The picture (bytes R, G, B, A; its rows are the bitmap's, 16 at least) and what it
  // covers; none before the first draw.
  const QImage& cachedImage() const { return fWaveform ? fWaveform->image : NoPicture(); }
  std::optional<MIWaveformCoverage> cachedCoverage() const {
    return fWaveform ? std::optional<MIWaveformCoverage>(fWaveform->coverage) : std::nullopt;
  }
  long cachedImageBuilds() const { return fBuilds; }
  int heldPictureCount() const override { return MIClipRep::heldPictureCount() + (cachedImage().isNull() ? 0 : 1); }
  size_t heldPictureBytes() const override {
    return MIClipRep::heldPictureBytes() + static_cast<size_t>(cachedImage().sizeInBytes());
  }
  // The waveform picture goes with the others.
  void freePicturesOutOfView() override;

  // Pictures wider than this many columns are not built: the body is drawn plain.
  static constexpr int64_t kMaxColumns = 1 << 16;

private:
  MEAudioClipData* clipData() const;
  MIWaveformPixel waveformPixel() const;
  MIWaveformPixel backgroundPixel() const;

  // The picture, what it covers and the colours it was made with (a change of look drops
  // it); made only for a clip drawn, so that a clip never in view holds none of it.
  struct Waveform {
    QImage image;
    MIWaveformCoverage coverage;
    MIWaveformPixel waveform = 0;
    MIWaveformPixel background = 0;
  };
  std::unique_ptr<Waveform> fWaveform;
  bool fStopImageUpdates = false;
  long fBuilds = 0;
};
