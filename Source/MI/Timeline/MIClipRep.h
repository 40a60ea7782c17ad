#pragma once
// The representations of clips: the base of every clip kind, with the colours and title bar
// of its kind; the video clip with its strip of thumbnails (MIThumbnailService), the text
// clip with its text. The audio clip draws its waveform (MIAudioClipRep).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Source/MI/Model/MIKindRules.h"
#include "Source/MI/Timeline/MIImageController.h"
#include "Source/MI/Timeline/MIObjectRep.h"
#include "Source/MI/Timeline/MIThumbnailService.h"

class TVideoObject;

class MIClipRep : public MIKindedRep {
public:
  MIClipRep(const MIPixelRect& frame, MITopLevelContainerRep* view, MIRepKind kind) : MIKindedRep(frame, view, kind) {}
  // The body starts a slice selection at the press, or at the far edge of a slice holding
  // the clip when pressed within 5 pixels of one of its edges; the title band answers 0.
  MIRepPressAnswer bodyPressAnswer(MIPixelPoint local, uint32_t modifiers) const override;
  // Besides the title bar's hand: carets over the body and its end strips, and the
  // two-way caret at the edges of a slice that holds the clip (none over a text clip).
  std::optional<QCursor> hoverCursor(MIPixelPoint local) const override;
};

// The pending request of a strip: the clip time to make, and whether to redraw after.
struct MIThumbnailRequest {
  VostTime fThumbTime = 0;
  bool fNeedsRedraw = false;
  MIPixelRect fThumbRect;
};

class MIVideoClipRep : public MIClipRep, public MIThumbnailClient {
public:
  // Where the picture of a clip time comes from; the engine's mapping unless a test sets one.
  using SourceMapper = std::function<bool(const MIVideoClipRep& rep, VostTime clipTime, VostPictureSource& source)>;

  MIVideoClipRep(const MIPixelRect& frame, MITopLevelContainerRep* view);
  ~MIVideoClipRep() override;

  bool isAudioOrVideoClipRep() const override { return true; }
  // The lower corners trim an end (with Option, time-stretch it); the end strips above them
  // start a slice at the clip's end or start. Tested before the base rules.
  std::optional<MIRepPressAnswer> earlyPressAnswer(MIPixelPoint local, uint32_t modifiers) const override;
  void invalidate() override;
  void recreateFrame() override;
  void invalidateCachedImage() override;
  // Only a complete strip is kept as the body picture.
  void refreshCachedBodyImage(bool force) override;
  void drawBaseBodyRect(MITimelinePainter& painter, const MIPixelRect& body, const MIPixelRect& clip) override;

  // --- thumbnails
  // The slot showing a clip time, or -1 while it holds no picture.
  int64_t IsThumbnailAvailableForTime(VostTime clipTime);
  // Makes the requested thumbnail: maps it here, has the worker decode it, redraws on delivery.
  void generateThumbnails();
  void deleteThumbnailsArray();
  int64_t nbThumbnailsInClip() const { return fNbThumbnailsInClip; }
  bool hasThumbnailsArray() const { return !fSlotFailed.empty(); }
  bool slotFailed(int64_t slot) const;
  const MIThumbnailRequest& thumbRequest() const { return fThumbRequest; }
  bool hasGeneratedCurrentViewCompletely() const { return fHasGeneratedCurrentViewCompletely; }
  VostTime startTimeOfCurrentView() const { return fStartTimeOfCurrentView; }
  VostTime endTimeOfCurrentView() const { return fEndTimeOfCurrentView; }
  VostTime thumbDurationOfCurrentView() const { return fThumbDurationOfCurrentView; }
  // A request is posted or its picture is being made.
  bool thumbnailInProgress() const { return fRequestPosted || fInFlight; }
  uint64_t thumbnailClientId() const { return fClientId; }
  // The clip's length in frames and one video frame's.
  VostTime clipDuration() const;
  VostTime videoFrameDuration() const;
  static void setSourceMapper(SourceMapper mapper);

  // --- MIThumbnailClient
  void thumbnailRequestDue() override;
  void thumbnailDelivered(int64_t slot, uint64_t generation, const QImage& image) override;
  void thumbnailGenerationRestarted() override;

private:
  MIThumbnailService* service() const;
  void ensureRegistered();
  const void* documentKey() const;
  void redrawRequested();
  void drawTrimIndicators(MITimelinePainter& painter, const MIPixelRect& body, const MIPixelRect& clip);

  // Per slot: the picture could not be made (asked no more until invalidated).
  std::vector<uint8_t> fSlotFailed;
  int64_t fNbThumbnailsInClip = 0;
  TVideoObject* fVideoObject = nullptr;
  VostTime fStartTimeOfCurrentView = 0;
  VostTime fEndTimeOfCurrentView = 0;
  VostTime fThumbDurationOfCurrentView = 0;
  VostTime fCurrentTimeForInAdvanceCaching = 0;
  int32_t fCurrentStepForInAdvanceCaching = 0;
  bool fHasGeneratedCurrentViewCompletely = false;
  MIThumbnailRequest fThumbRequest;
  MIThumbnailService* fService = nullptr;
  uint64_t fClientId = 0;
  // Bumped whenever the slots are dropped, so that a late picture is not kept.
  uint64_t fGeneration = 1;
  bool fRequestPosted = false;
  bool fInFlight = false;
  // A drawing into the body picture met a missing thumbnail: that picture is not kept.
  bool fImageDrawMissedThumbnail = false;
};

class MITextClipRep : public MIClipRep {
public:
  MITextClipRep(const MIPixelRect& frame, MITopLevelContainerRep* view);

  // The lower corners trim an end, or with Option time-stretch it.
  std::optional<MIRepPressAnswer> earlyPressAnswer(MIPixelPoint local, uint32_t modifiers) const override;
  // A text clip's body starts no tracker, but the press is handled: the selection the press
  // made stands. Left to the view, its rubber band would drop the clip it just picked.
  MIRepPressAnswer bodyPressAnswer(MIPixelPoint, uint32_t) const override {
    MIRepPressAnswer handled;
    handled.answer = 1;
    return handled;
  }
  void setSelected(bool selected) override;
  // The text body is drawn every time, never kept as a picture.
  void refreshCachedBodyImage(bool) override {}
  void drawBaseBodyRect(MITimelinePainter& painter, const MIPixelRect& body, const MIPixelRect& clip) override;
  bool doubleClick(MIPixelPoint local, uint32_t modifiers) override;
  void recreateWorkingAttributedString();

  // The text the body shows, built from fLastString; none until the first drawing.
  const std::optional<MIWorkingText>& workingText() const { return fStringRep; }
  long workingTextBuilds() const { return fBuilds; }

private:
  std::optional<MIWorkingText> fStringRep;
  std::optional<VostStyledText> fLastString;
  long fBuilds = 0;
};

// A MIDI clip keeps its Bright look in every state.
class MIMidiClipRep : public MIClipRep {
public:
  MIMidiClipRep(const MIPixelRect& frame, MITopLevelContainerRep* view);
  void setImagesAndColor() override {}
};
