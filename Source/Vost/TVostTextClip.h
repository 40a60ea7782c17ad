#pragma once
// The video object that shows styled text (a title) over a span of the timeline: still or
// scrolling across the picture, on a solid background or keyed over the video below it.
// Whenever its text or settings change the text is rendered, one text sample per video
// frame, into the working movie's text master track; the working movie copies the clip's
// span from there into its own tracks.

#include <cstdint>
#include <string>

#include "Source/Vost/Archive/VostCocoaValues.h"
#include "Source/Vost/TVideoObject.h"
#include "Source/Vost/TVideoObjectMemento.h"

class QTTrack;
struct QTTextSample;

// Archives above these versions hold a text clip's vertical alignment and media start.
inline constexpr unsigned long kVostTextAlignmentArchiveVersion = 0x10026;
inline constexpr unsigned long kVostTextMediaStartArchiveVersion = 0x1002E;

enum class VostTextScrolling : int32_t { kStill = 0, kDown = 1, kUp = 2, kLeftToRight = 3, kRightToLeft = 4 };

// What a text clip shows, as one value.
struct TextParams {
  int32_t scrolling = 0;
  bool keyed = false;
  VostObjCPtr<VostObjCColor> color;
  VostTime duration = 0;
  int16_t textJustify = 0;
  int16_t verticalTextAlignment = 0;
  VostObjCPtr<VostObjCData> rtfData;
  VostObjCPtr<VostObjCString> text;
  VostObjCPtr<VostObjCAttributedString> attributedText;
};

class TVostTextClip : public TVideoObject {
public:
  // Name and document, no text: for slice copies.
  TVostTextClip(const char* name, TVostDoc* doc);
  TVostTextClip(const TVostTextClip* source, TVostDoc* doc, TVostWSObjPos& pos);
  TVostTextClip(const char* name, TVostDoc* doc, const TVostWSObjPos& pos, TextParams& params);
  // A still, keyed, centred title at the bottom on white, of the default title duration.
  TVostTextClip(const std::string& text, const char* name, TVostDoc* doc, const TVostWSObjPos& pos,
                double defaultDurationSeconds = 5.0);
  TVostTextClip(const VostStyledText& text, const char* name, TVostDoc* doc, const TVostWSObjPos& pos,
                double defaultDurationSeconds = 5.0);
  explicit TVostTextClip(VostArchiveHandler* handler);
  ~TVostTextClip() override;

  bool WriteToArchive(VostArchiveHandler* handler) const override;
  void ForgetArchivedObjects() override;

  TVostWSObj* GetSliceCopy(VostTime from, VostTime to, const char* name,
                           MIProgressBarDlgManager* progress) const override;
  VostTime InsertSlice(VostTime at, const TVostWSObj* slice, MIProgressBarDlgManager* progress) override;
  bool DeleteSlice(VostTime from, VostTime to, MIProgressBarDlgManager* progress) override;
  TVostWSObjMemento* GetMemento() const override;
  void SetMemento(TVostWSObjMemento* memento) override;
  void _FillMemento(TVostWSObjMemento* memento) const override;

  VostWSObjType GetType() const override { return VostWSObjType::kTextClip; }
  // A keyed text does not count as a video object.
  bool IsVideoObject() const override { return !fKeyed; }
  bool ContainsVideoDuring(VostTime from, VostTime to, bool includeHidden, bool includeKeyed) const override;
  VostTime GetDuration() const override { return fDuration - fStartTrim - fEndTrim; }
  void SetStartTrim(VostTime trim) override;
  void SetEndTrim(VostTime trim) override;
  void Move() override { RoundTimingInfo(); }
  void PosWillChange() override { RemoveFromMasterMovie(); }
  void PosHasChanged() override { AddToMasterMovie(); }
  void RoundTimingInfo() override;
  void TimeStretch(VostTime from, VostTime to, VostTime newEnd) override;
  bool ContainsVideoAtTime(VostTime time) const override;
  void AddListOfStartAndEndTimeOfVideoClip(VostTime from, VostTime to, ZzArray<VostTime>& times,
                                           bool includeHidden) const override;
  VostTime GetAbsoluteStartTimeOfVideoClip(bool includeHidden) const override;
  VostTime GetAbsoluteEndxTimeOfVideoClip(bool includeHidden) const override;

  // Replaces the text and every setting, and renders them.
  void SetTextSpecs(const TextParams& params);
  TextParams GetTextSpecs() const;
  // The styled text (or one made from the plain text); empty when there is neither.
  bool GetStyledText(VostStyledText& out) const;
  bool IsKeyed() const { return fKeyed; }
  const VostRGBAColor* GetBackgroundColor() const { return fBackgroundColor ? &fBackgroundColor->color() : nullptr; }
  VostTime GetFullDuration() const { return fDuration; }
  int64_t GetMediaStartTime() const { return fMediaStartTime; }
  // Points the clip at samples already in the text master track (a reopened movie's).
  void SetMediaStartTime(int64_t mediaStartTime) {
    fMediaStartTime = mediaStartTime;
    fTitlePending = false;
  }
  // Whether the clip's text waits to be rendered into the present text master track (its
  // rendering was cancelled, or never reached): the movie shows nothing for it meanwhile.
  bool IsTitlePending() const { return fTitlePending; }
  void MarkTitlePending() { fTitlePending = true; }

  // Renders the text into the text master track; answers the number of samples added. A
  // long scrolling text shows its progress, and can be cancelled, unless told otherwise.
  long InsertMediaIntoMasterMovieMediaTrack(bool showProgress = true);
  // Copies the clip's text over [from, to) (absolute times) into a track; answers the
  // movie duration copied (below 1: nothing).
  int64_t CopyMediaIntoTrack(QTTrack& track, VostTime from, VostTime to) const;

  // The name a text gives a clip: its first non-empty line, cut to 57 bytes and "..."
  // when longer than 60 bytes.
  static std::string NameFromText(const std::string& text);
  // The background of a keyed text: the text colour one hundredth of red away.
  static VostRGBAColor KeyedBackgroundFor(const VostRGBAColor& textColor);

private:
  void ReadTextFields(VostArchiveHandler* handler);
  VostTime Rounded(VostTime time) const;
  void MoveStartBy(VostTime delta);
  QTTextSample SampleTemplate() const;

  int64_t fMediaStartTime = 0;
  bool fTitlePending = false;
  int32_t fScrolling = 0;
  bool fKeyed = false;
  VostObjCPtr<VostObjCColor> fBackgroundColor;
  VostTime fDuration = 0;
  int16_t fTextJustify = 0;
  int16_t fVerticalTextAlignment = 0;
  VostObjCPtr<VostObjCData> fRTFData;
  VostObjCPtr<VostObjCString> fText;
  VostObjCPtr<VostObjCAttributedString> fAttributedText;
};

class TVostTextClipMemento : public TVideoObjectMemento {
public:
  TVostTextClipMemento() = default;
  explicit TVostTextClipMemento(VostArchiveHandler* handler);
  bool WriteToArchive(VostArchiveHandler* handler) const override;

  TextParams fParams;
  int64_t fMediaStartTime = 0;
};
