/*
 * Renders a title into text samples, one for each video frame and one more, on a master text
 * track, and keeps the clip's times on frame boundaries. New text goes through SetTextSpecs, which
 * settles duration, key colour and name and then renders; the start of the samples is kept in
 * fMediaStartTime. CopyMediaIntoTrack later copies a visible span from there. fDuration is the
 * untrimmed length, so a change of trims needs no new rendering. Edits take the clip out of the
 * master movie before they touch its times and put it back afterwards. Reading an archive and undo
 * set the fields directly and rely on the stored sample start.
 */
#include "Source/Vost/TVostTextClip.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Platform/Movie/QTMedia.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTTextSample.h"
#include "Platform/Movie/QTTrack.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/VostRTFReader.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzException.h"

namespace {

// Measuring width for text that scrolls sideways: the largest signed 16-bit value, in place of the
// picture width at which other text wraps.
constexpr int32_t kUnwrappedBoxRight = 32767;
// Scrolling titles longer than this (in audio frames) render with a progress window.
constexpr VostTime kVostTextProgressThreshold = 300000;

// A slice bound may be left open in two ways, as the undefined time or as the extreme time of its
// side; both mean the clip's own edge.
bool IsOpenStart(VostTime t) { return t == kVostUndefinedTime || t == kVostEarliestTime; }
bool IsOpenEnd(VostTime t) { return t == kVostUndefinedTime || t == kVostLatestTime; }

bool Scrolls(int32_t mode) { return mode != static_cast<int32_t>(VostTextScrolling::kStill); }
bool ScrollsSideways(int32_t mode) {
  return mode == static_cast<int32_t>(VostTextScrolling::kLeftToRight) ||
         mode == static_cast<int32_t>(VostTextScrolling::kRightToLeft);
}

template <class T>
VostObjCPtr<T> ReadRetained(VostArchiveHandler* handler, const char* className) {
  // The cast is unchecked, so className has to name the archive class that T represents.
  return VostObjCPtr<T>::Retain(static_cast<T*>(handler->ReadObjCObject(className)));
}

// The bytes of one UTF-8 sequence starting with `lead`.
size_t SequenceLength(unsigned char lead) {
  // Only the lead byte is looked at. A stray continuation byte (0x80 to 0xBF) counts as a sequence
  // of one, so a caller stepping through damaged text still moves forward.
  if (lead >= 0xF0)
    return 4;
  if (lead >= 0xE0)
    return 3;
  return lead >= 0xC0 ? 2 : 1;
}

// Cuts a UTF-8 text into pieces of the given UTF-16 lengths; what the runs leave over
// takes the last run's style.
std::vector<QTTextRun> RunsOf(const VostStyledText& styled) {
  std::vector<QTTextRun> runs;
  const std::string& text = styled.text;
  size_t at = 0;
  const auto style = [](const VostTextRun& run) {
    QTTextRun out;
    VostFontFace face = VostFontFaceFromName(run.fontName);
    out.fontName = std::move(face.family);
    out.bold = face.bold;
    out.italic = face.italic;
    out.size = run.fontSize;
    // Rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. Values outside 0 to 1 are clamped
    // first, since the cast cannot hold them.
    const auto channel = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    out.colour = QTPixel{channel(run.color.red), channel(run.color.green), channel(run.color.blue),
                         channel(run.color.alpha)};
    return out;
  };
  for (const VostTextRun& run : styled.runs) {
    QTTextRun out = style(run);
    int32_t units = 0;
    const size_t begin = at;
    while (at < text.size() && units < run.length) {
      const size_t len = SequenceLength(static_cast<unsigned char>(text[at]));
      // Run lengths count UTF-16 units, and a four-byte UTF-8 sequence is a surrogate pair there,
      // hence two units. A run that ends between the halves of a pair takes the whole character,
      // because the length is tested before the character is added.
      units += len == 4 ? 2 : 1;
      // A sequence cut off at the end of the text would carry the position past it; the limit
      // keeps the substr calls in range.
      at = std::min(text.size(), at + len);
    }
    out.text = text.substr(begin, at - begin);
    runs.push_back(std::move(out));
  }
  if (at < text.size()) {
    QTTextRun rest = styled.runs.empty() ? QTTextRun{} : style(styled.runs.back());
    rest.text = text.substr(at);
    runs.push_back(std::move(rest));
  }
  return runs;
}

bool HasText(const VostObjCPtr<VostObjCString>& s) { return s && !s->text().empty(); }
bool HasText(const VostObjCPtr<VostObjCAttributedString>& s) { return s && !s->styledText().text.empty(); }

// The styled text of RTF data; empty when there is none.
VostStyledText StyledTextOf(const VostObjCPtr<VostObjCData>& rtf) {
  if (!rtf) return {};
  const std::vector<uint8_t>& bytes = rtf->bytes();
  return VostReadRTF(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The order of these items is the archive format, shared by clips and their mementos. ReadParams
// has to take them in the same order; the alignment comes last and is read by its callers, because
// older clip records do not have it.
void WriteParams(VostArchiveHandler* handler, const TextParams& p) {
  handler->WriteSInt32(p.scrolling);
  handler->WriteBool(p.keyed);
  handler->WriteObjCObject(p.color.get());
  handler->WriteVostTime(p.duration);
  handler->WriteSInt32(p.textJustify);
  handler->WriteObjCObject(p.rtfData.get());
  handler->WriteObjCObject(p.text.get());
  handler->WriteObjCObject(p.attributedText.get());
  handler->WriteSInt32(p.verticalTextAlignment);
}

// Items 1 to 8 of the record; the caller reads the rest.
void ReadParams(VostArchiveHandler* handler, TextParams& p) {
  p.scrolling = static_cast<int32_t>(handler->ReadSInt32());
  p.keyed = handler->ReadBool();
  p.color = ReadRetained<VostObjCColor>(handler, "NSColor");
  p.duration = handler->ReadVostTime();
  p.textJustify = static_cast<int16_t>(handler->ReadSInt32());
  p.rtfData = ReadRetained<VostObjCData>(handler, "NSData");
  p.text = ReadRetained<VostObjCString>(handler, "NSString");
  p.attributedText = ReadRetained<VostObjCAttributedString>(handler, "NSAttributedString");
}

}  // namespace

// ---- construction ----

TVostTextClip::TVostTextClip(const char* name, TVostDoc* doc) : TVideoObject(name, doc) {}

TVostTextClip::TVostTextClip(const TVostTextClip* source, TVostDoc* doc, TVostWSObjPos& pos)
    : TVideoObject(source->GetName(), doc) {
  // The specs go first: SetTextSpecs clears the trims when the duration changes, so trims copied
  // before it could be lost.
  SetTextSpecs(source->GetTextSpecs());
  fStartTrim = source->fStartTrim;
  fEndTrim = source->fEndTrim;
  _SetPos(pos);
}

TVostTextClip::TVostTextClip(const char* name, TVostDoc* doc, const TVostWSObjPos& pos, TextParams& params)
    : TVideoObject(name, doc) {
  SetTextSpecs(params);
  _SetPos(pos);
}

namespace {

TextParams DefaultTitle(TVostDoc* doc, double seconds) {
  TextParams p;
  p.keyed = true;
  p.color = VostObjCPtr<VostObjCColor>::Adopt(new VostObjCColor(VostRGBAColor{1, 1, 1, 1}));
  // Without a document the rate is 0 and the title gets duration 0, for which nothing is rendered.
  // Otherwise the half added before the cut rounds to the nearest audio frame: 5 seconds at 44100
  // give 220500.
  const float rate = doc ? static_cast<float>(doc->GetAudioFrameRate()) : 0.0f;
  p.duration = static_cast<VostTime>(static_cast<float>(seconds) * rate + 0.5f);
  p.textJustify = 1;
  // The value 2 puts the text at the bottom of the picture, see the box computed in
  // InsertMediaIntoMasterMovieMediaTrack. The white background set above does not last, since
  // SetTextSpecs derives a new one for keyed text.
  p.verticalTextAlignment = 2;
  return p;
}

}  // namespace

TVostTextClip::TVostTextClip(const std::string& text, const char* name, TVostDoc* doc, const TVostWSObjPos& pos,
                             double defaultDurationSeconds)
    : TVideoObject(name, doc) {
  TextParams p = DefaultTitle(doc, defaultDurationSeconds);
  p.text = VostObjCPtr<VostObjCString>::Adopt(new VostObjCString(text));
  SetTextSpecs(p);
  _SetPos(pos);
}

TVostTextClip::TVostTextClip(const VostStyledText& text, const char* name, TVostDoc* doc,
                             const TVostWSObjPos& pos, double defaultDurationSeconds)
    : TVideoObject(name, doc) {
  TextParams p = DefaultTitle(doc, defaultDurationSeconds);
  p.attributedText = VostObjCPtr<VostObjCAttributedString>::Adopt(new VostObjCAttributedString(text));
  SetTextSpecs(p);
  _SetPos(pos);
}

TVostTextClip::TVostTextClip(VostArchiveHandler* handler) : TVideoObject(handler) {
  // A read that fails half way drops the archived objects held by this class and its base before
  // the error goes on to the caller.
  try {
    ReadTextFields(handler);
  } catch (...) {
    ForgetArchivedObjects();
    throw;
  }
}

void TVostTextClip::ReadTextFields(VostArchiveHandler* handler) {
  // The record is read into a local first, so an error in ReadParams leaves the text fields
  // untouched. They are then set directly, because SetTextSpecs would round the duration, could
  // clear the trims and would render the text.
  TextParams p;
  ReadParams(handler, p);
  const unsigned long version = handler->GetFileVer();
  // Both later items depend on the file version, and an older file must not be asked for them or
  // the reader would run into the next record. They default to 0.
  p.verticalTextAlignment =
      version > kVostTextAlignmentArchiveVersion ? static_cast<int16_t>(handler->ReadSInt32()) : 0;
  fMediaStartTime = version > kVostTextMediaStartArchiveVersion ? handler->ReadSInt32() : 0;
  fScrolling = p.scrolling;
  fKeyed = p.keyed;
  fBackgroundColor = p.color;
  fDuration = p.duration;
  fTextJustify = p.textJustify;
  fVerticalTextAlignment = p.verticalTextAlignment;
  fRTFData = p.rtfData;
  fText = p.text;
  fAttributedText = p.attributedText;
  // With the negative values ruled out first, the subtraction cannot overflow, as a sum of two
  // large trims could. Duration 100 with trims 60 and 50 is refused, since 60 > 50; trims 60 and
  // 40 pass and leave a visible length of 0.
  if (fDuration < 0 || fStartTrim < 0 || fEndTrim < 0 || fStartTrim > fDuration - fEndTrim)
    handler->FailRead("a text clip whose trims do not fit its duration");
  _SetLength(GetDuration());
}

TVostTextClip::~TVostTextClip() = default;

void TVostTextClip::ForgetArchivedObjects() {
  fBackgroundColor.reset();
  fRTFData.reset();
  fText.reset();
  fAttributedText.reset();
  TVideoObject::ForgetArchivedObjects();
}

bool TVostTextClip::WriteToArchive(VostArchiveHandler* handler) const {
  // The base part comes first, as the archive constructor reads it first. The result is the base's
  // answer alone.
  bool ok = TVideoObject::WriteToArchive(handler);
  WriteParams(handler, GetTextSpecs());
  handler->WriteSInt32(static_cast<long>(fMediaStartTime));
  return ok;
}

// ---- text ----

TextParams TVostTextClip::GetTextSpecs() const {
  TextParams p;
  p.scrolling = fScrolling;
  p.keyed = fKeyed;
  p.color = fBackgroundColor;
  p.duration = fDuration;
  p.textJustify = fTextJustify;
  p.verticalTextAlignment = fVerticalTextAlignment;
  p.rtfData = fRTFData;
  p.text = fText;
  p.attributedText = fAttributedText;
  return p;
}

bool TVostTextClip::GetStyledText(VostStyledText& out) const {
  // Styled text wins over plain text, and plain text comes back without runs. RTF data is not
  // consulted here, and on false the output is left as it was.
  if (HasText(fAttributedText)) {
    out = fAttributedText->styledText();
    return true;
  }
  if (HasText(fText)) {
    out = VostStyledText{fText->text(), {}};
    return true;
  }
  return false;
}

VostRGBAColor TVostTextClip::KeyedBackgroundFor(const VostRGBAColor& textColor) {
  VostRGBAColor background = textColor;
  // The key colour has to differ from the text colour, or the letters would match the background.
  // Red moves by 0.01, downwards near the top so that it stays within 1: red 1.0 becomes 0.99,
  // which SampleTemplate turns into 253 while the text keeps 255.
  background.red = textColor.red >= 0.99f ? textColor.red - 0.01f : textColor.red + 0.01f;
  return background;
}

std::string TVostTextClip::NameFromText(const std::string& text) {
  // Only line feeds are skipped, so a first line of blanks still gives the name. A text of nothing
  // but line feeds gives an empty name.
  size_t begin = text.find_first_not_of('\n');
  if (begin == std::string::npos)
    return std::string();
  const size_t end = text.find('\n', begin);
  std::string line = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  constexpr size_t kLongest = 60;
  constexpr size_t kKept = 57;
  if (line.size() <= kLongest)
    return line;
  // Lengths are in bytes: 57 kept bytes and three dots make 60. If the byte at the cut is a
  // continuation byte, the cut lies inside a character and moves back to its lead byte; a two-byte
  // character at 56 and 57 is dropped whole.
  size_t cut = kKept;
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
    --cut;
  return line.substr(0, cut) + "...";
}

void TVostTextClip::SetTextSpecs(const TextParams& params) {
  fScrolling = params.scrolling;
  fKeyed = params.keyed;
  fBackgroundColor = params.color;
  // Trims were measured against the old length, so a new duration clears them. An unchanged one
  // keeps them, and a mere change of wording or colour does not undo a trim.
  const VostTime d = Rounded(params.duration);
  if (d != fDuration) {
    fDuration = d;
    fStartTrim = 0;
    fEndTrim = 0;
  }
  // A visible clip has its end put on a video frame, with the trims added back because fDuration
  // is untrimmed. With frames of 1600 units and no trims, a start at 100 and a duration of 1600
  // end at 1700; the end goes to 1600, leaving 1500. RoundTimingInfo then deals with the start. A
  // hidden clip has no end time here and skips this.
  const VostTime e = GetAbsoluteEndxTimeOfVideoClip(false);
  if (e != kVostUndefinedTime)
    fDuration = Rounded(e) - GetAbsoluteStartTimeOfVideoClip(false) + fStartTrim + fEndTrim;
  RoundTimingInfo();
  fRTFData = params.rtfData;
  fText = params.text;
  fTextJustify = params.textJustify;
  fVerticalTextAlignment = params.verticalTextAlignment;
  fAttributedText = params.attributedText;
  // Text given as RTF only is shown, coloured and named from its styled text.
  if (!HasText(fAttributedText)) {
    if (VostStyledText styled = StyledTextOf(fRTFData); !styled.text.empty())
      fAttributedText = VostObjCPtr<VostObjCAttributedString>::Adopt(new VostObjCAttributedString(std::move(styled)));
  }
  // For keyed text the background passed in is replaced by one derived from the colour of the
  // first run. This comes after the RTF conversion, so that colours given only in the RTF count as
  // well.
  if (fKeyed) {
    VostRGBAColor textColor;
    if (HasText(fAttributedText) && !fAttributedText->styledText().runs.empty())
      textColor = fAttributedText->styledText().runs.front().color;
    fBackgroundColor = VostObjCPtr<VostObjCColor>::Adopt(new VostObjCColor(KeyedBackgroundFor(textColor)));
  }
  // Only a clip without a name is named from its text; a later change of the text leaves an
  // existing name alone.
  if (GetName()[0] == '\0') {
    std::string source = HasText(fText) ? fText->text() : (HasText(fAttributedText) ? fAttributedText->styledText().text : "");
    const std::string name = NameFromText(source);
    if (!name.empty())
      SetNameCopy(name.c_str());
  }
  // Rendering comes last, as it reads the duration, alignment, colours and text set above. Each
  // call adds new samples to the media and leaves the earlier ones there.
  _SetLength(GetDuration());
  InsertMediaIntoMasterMovieMediaTrack();
}

// ---- rendering ----

QTTextSample TVostTextClip::SampleTemplate() const {
  QTTextSample sample;
  VostStyledText styled;
  // An archived clip may hold its text as RTF only.
  if (!GetStyledText(styled))
    styled = StyledTextOf(fRTFData);
  if (!styled.text.empty())
    sample.runs = RunsOf(styled);
  // A clip without a colour gets white. The alpha of the clip's colour is ignored, and the
  // background is written as opaque.
  const VostRGBAColor bg = fBackgroundColor ? fBackgroundColor->color() : VostRGBAColor{1, 1, 1, 1};
  const auto channel = [](float v) {
    // Goes through 16 bits and keeps the high byte, so it cuts where RunsOf rounds: 0.5 gives
    // 32767 and then 127, not 128.
    const auto wide = static_cast<uint16_t>(std::clamp(v, 0.0f, 1.0f) * 65535.0f);
    return static_cast<uint8_t>(wide >> 8);
  };
  sample.background = QTPixel{channel(bg.red), channel(bg.green), channel(bg.blue), 255};
  sample.displayFlags = kQTTextShrinkToFit | (fKeyed ? kQTTextKeyed : 0u);
  // Text that scrolls sideways ignores the clip's justification and is not wrapped; its box is
  // made exactly as wide as the measured line.
  sample.justification = ScrollsSideways(fScrolling) ? int16_t{-2} : fTextJustify;
  sample.wrap = !ScrollsSideways(fScrolling);
  return sample;
}

long TVostTextClip::InsertMediaIntoMasterMovieMediaTrack(bool showProgress) {
  TVostMasterMovie* movie = GetMasterMovie();
  if (movie == nullptr || GetDoc() == nullptr)
    return 0;
  // The whole untrimmed duration is rendered. That is why trims can later be changed or opened
  // again without new samples.
  const int64_t len = movie->TimeValueFromVostTime(fDuration);
  QTTrack* track = len > 0 ? movie->GetMasterTrackForText() : nullptr;
  // Nothing to render is nothing left to render.
  if (track == nullptr) {
    fTitlePending = false;
    return 0;
  }
  QTMedia* media = track->GetMedia();
  const int32_t W = movie->GetWidth();
  const int32_t H = movie->GetHeight();
  QTTextSample sample = SampleTemplate();
  sample.box = QTTextBox{0, 0, H, W};
  int textHeight = 0;
  int lineWidth = 0;
  QTTextRenderer::Measure(sample, ScrollsSideways(fScrolling) ? kUnwrappedBoxRight : W, textHeight, lineWidth);
  // Text scrolling up or down gets its top anew for each sample, so the vertical alignment counts
  // only for still and sideways text. In a picture 480 high, text 100 high gets the box 190 to 290
  // for alignment 1 and 380 to 480 for 2; other values keep the full height.
  if (!Scrolls(fScrolling) || ScrollsSideways(fScrolling)) {
    if (fVerticalTextAlignment == 1) {
      sample.box.top = H / 2 - textHeight / 2;
      sample.box.bottom = sample.box.top + textHeight;
    } else if (fVerticalTextAlignment == 2) {
      sample.box.top = H - textHeight;
    }
  }
  const float rate = static_cast<float>(GetDoc()->GetAudioFrameRate());
  const double frames = static_cast<double>(static_cast<float>(fDuration) / rate * movie->GetFPS());
  // Rounds to the nearest frame with halves going down: 60.2 gives 60 and 2.5 gives 2.
  const long n = static_cast<long>(std::ceil(frames - 0.5));
  // A text shorter than half a frame still takes one step, so that the steps stay finite.
  const float steps = static_cast<float>(std::max<long>(n, 1));
  // To pass from wholly outside one edge to wholly outside the other, the text travels the
  // picture's size plus its own, spread over the steps.
  const float vStep = static_cast<float>(static_cast<int16_t>(H + textHeight)) / steps;
  const float hStep = static_cast<float>(static_cast<int16_t>(W + lineWidth)) / steps;
  // The loop below counts down, so modes 1 and 3 start from the full distance and subtract, while
  // the others add to 0. With height 480, text 120 and n = 60 a step is 10: mode 1 runs from top
  // 600 - 600 - 120 = -120 to 480, and the opposite mode from 480 to -120.
  const long base = (fScrolling == 1 || fScrolling == 3) ? n : 0;
  const auto vBase = static_cast<int16_t>(static_cast<float>(base) * vStep);
  const auto hBase = static_cast<int16_t>(static_cast<float>(base) * hStep);
  // The first text rendered adds the sample description; later texts find it in the media and
  // share it.
  if (media->GetSampleDescriptions().empty())
    media->AddSampleDescription({kQTTextMediaType, media->AddDataRef("")});
  const int32_t frameDuration = movie->GetFrameDuration();
  // Until the samples are all in the track, the old start names nothing of this text.
  fTitlePending = true;
  // A long scrolling title shows its progress and can be cancelled; the samples added so
  // far then stay in the media.
  std::unique_ptr<MIProgressBarDlgManager> progress;
  if (showProgress && Scrolls(fScrolling) && len > movie->TimeValueFromVostTime(kVostTextProgressThreshold)) {
    progress = std::make_unique<MIProgressBarDlgManager>("Creating Text Clip...", false);
    progress->DisplayDlg();
  }
  // Runs n + 1 times, so the samples still cover the duration when n was rounded down: 2.5 frames
  // give n = 2 and three samples. Still text repeats the same sample for each frame.
  for (long i = std::max<long>(n, 0); i >= 0; --i) {
    if (progress)
      progress->Update(static_cast<float>(n - i) / steps);
    const auto v = static_cast<int16_t>(static_cast<float>(i) * vStep);
    const auto h = static_cast<int16_t>(static_cast<float>(i) * hStep);
    switch (static_cast<VostTextScrolling>(fScrolling)) {
      case VostTextScrolling::kDown:
      case VostTextScrolling::kUp:
        sample.box.top = (fScrolling == 1 ? vBase - v : vBase + v) - textHeight;
        sample.box.bottom = sample.box.top + textHeight;
        break;
      case VostTextScrolling::kLeftToRight:
      case VostTextScrolling::kRightToLeft:
        sample.box.left = (fScrolling == 3 ? hBase - h : hBase + h) - lineWidth;
        sample.box.right = sample.box.left + lineWidth;
        break;
      default:
        break;
    }
    // The time returned for the first sample is the start of the whole text; the following samples
    // are appended behind it.
    const QTTimeValue at = media->AddMediaSample(sample.Encode(), frameDuration, 1);
    if (i == std::max<long>(n, 0))
      fMediaStartTime = at;
  }
  // Samples are placed on the track at the same time they have in the media, so that
  // fMediaStartTime is valid for both. If the track ends earlier, an empty segment first fills the
  // gap.
  const QTTimeValue trackEnd = track->GetDuration();
  if (trackEnd < fMediaStartTime)
    ThrowOnOSStatus(track->InsertEmptySegment(trackEnd, fMediaStartTime - trackEnd));
  // Only the clip's length goes into the track, not the surplus of the last sample. If this
  // throws, fTitlePending stays set and CopyMediaIntoTrack treats the text as not rendered.
  ThrowOnOSStatus(track->InsertMedia(fMediaStartTime, fMediaStartTime, len, 1.0));
  fTitlePending = false;
  return std::max<long>(n, 0) + 1;
}

int64_t TVostTextClip::CopyMediaIntoTrack(QTTrack& track, VostTime from, VostTime to) const {
  TVostMasterMovie* movie = GetMasterMovie();
  if (movie == nullptr)
    return 0;
  // Both bounds are absolute document times, and the result is the length copied in movie time
  // units. A span too short for one unit writes nothing, and an empty span put in for unrendered
  // text gives 0.
  const int64_t len = movie->TimeValueFromVostTime(to - from);
  if (len < 1)
    return len;
  const int64_t dst = movie->TimeValueFromVostTime(from);
  // The start trim is added because the samples begin at the untrimmed start. For a clip at 1000
  // with a start trim of 200, a span from 1500 begins 700 into the samples. The clip must be
  // visible, as a hidden one has no start time here.
  const int64_t offset =
      movie->TimeValueFromVostTime(from + fStartTrim - GetAbsoluteStartTimeOfVideoClip(false));
  QTTrack* master = movie->GetMasterTrackForText();
  // Samples never rendered (a text longer than the whole movie, or one whose rendering
  // is still to come) leave the span empty.
  if (fTitlePending || fMediaStartTime + offset < 0 || fMediaStartTime + offset + len > master->GetDuration()) {
    ThrowOnOSStatus(track.InsertEmptySegment(dst, len));
    return 0;
  }
  ThrowOnOSStatus(track.InsertSegmentFrom(*master, fMediaStartTime + offset, len, dst));
  return len;
}

// ---- timing ----

void TVostTextClip::MoveStartBy(VostTime delta) {
  TVostWSObjPos pos = GetPos();
  pos.fStartTime += delta;
  __SetPos(pos);
}

VostTime TVostTextClip::Rounded(VostTime time) const {
  // A clip without a document has no frame rate to round to and keeps the time as given.
  if (const TVostDoc* doc = GetDoc())
    doc->RoundVostTimeToNearestVideoFrame(time);
  return time;
}

VostTime TVostTextClip::GetAbsoluteStartTimeOfVideoClip(bool includeHidden) const {
  if (!includeHidden && !IsVisible())
    return kVostUndefinedTime;
  return GetAbsoluteStartTime();
}

VostTime TVostTextClip::GetAbsoluteEndxTimeOfVideoClip(bool includeHidden) const {
  if (!includeHidden && !IsVisible())
    return kVostUndefinedTime;
  return GetAbsoluteStartTime() + GetDuration();
}

bool TVostTextClip::ContainsVideoAtTime(VostTime time) const {
  if (!IsVisible() || time == kVostUndefinedTime)
    return false;
  // Both edges count here, unlike in ContainsVideoDuring: a clip from 100 to 200 contains the time
  // 200, but has nothing during 200 to 300.
  return GetAbsoluteStartTimeOfVideoClip(false) <= time && time <= GetAbsoluteEndxTimeOfVideoClip(false);
}

bool TVostTextClip::ContainsVideoDuring(VostTime from, VostTime to, bool includeHidden, bool includeKeyed) const {
  if (GetParent() == nullptr || (fKeyed && !includeKeyed) || (!includeHidden && !IsVisible()))
    return false;
  const VostTime start = GetAbsoluteStartTimeOfVideoClip(includeKeyed);
  const VostTime end = GetAbsoluteEndxTimeOfVideoClip(includeKeyed);
  const bool noFrom = from == kVostUndefinedTime;
  const bool noTo = to == kVostUndefinedTime;
  if (noFrom && noTo)
    return true;
  if (noFrom)
    return start < to;
  if (noTo)
    return from < end;
  // Tests half-open ranges for overlap, so touching is not enough. For a clip from 100 to 200, the
  // range 50 to 100 fails on 100 < 100 and 50 to 150 passes.
  return from <= start ? start < to : from < end;
}

void TVostTextClip::AddListOfStartAndEndTimeOfVideoClip(VostTime from, VostTime to, ZzArray<VostTime>& times,
                                                        bool includeHidden) const {
  for (const VostTime t :
       {GetAbsoluteStartTimeOfVideoClip(includeHidden), GetAbsoluteEndxTimeOfVideoClip(includeHidden)}) {
    if (t < from || t > to)
      continue;
    // The list has to be in ascending order on entry and stays so, without duplicates: a clip from
    // 100 to 300 turns 0, 300 into 0, 100, 300.
    long i = 0;
    while (i < times.CountItems() && times[i] < t)
      ++i;
    if (i < times.CountItems() && times[i] == t)
      continue;
    times.InsertItem(t, i);
  }
}

void TVostTextClip::RoundTimingInfo() {
  const VostTime s = GetAbsoluteStartTimeOfVideoClip(false);
  if (s == kVostUndefinedTime)
    return;
  // The start is moved first, as the new duration is counted from the rounded start. With frames
  // of 1600 units, start 3200, end 7900 and trims 200 and 300, the end goes to 8000 and fDuration
  // becomes 4800 + 500 = 5300.
  const VostTime s2 = Rounded(s);
  if (s2 != s)
    MoveStartBy(s2 - s);
  const VostTime e = GetAbsoluteEndxTimeOfVideoClip(false);
  const VostTime e2 = Rounded(e);
  if (e2 != e)
    fDuration = (e2 - s2) + fStartTrim + fEndTrim;
  InvalidateCachedTimeInfo();
  _SetLength(GetDuration());
}

void TVostTextClip::SetStartTrim(VostTime trim) {
  // The clip leaves the master movie while its times still describe the span it occupies there,
  // and returns with the new ones. The samples are kept, since CopyMediaIntoTrack allows for the
  // start trim.
  RemoveFromMasterMovie();
  TVideoObject::SetStartTrim(trim);
  RoundTimingInfo();
  _SetLength(GetDuration());
  AddToMasterMovie();
}

void TVostTextClip::SetEndTrim(VostTime trim) {
  RemoveFromMasterMovie();
  TVideoObject::SetEndTrim(trim);
  RoundTimingInfo();
  _SetLength(GetDuration());
  AddToMasterMovie();
}

// The range [from, to) (absolute times, held within the clip; unset bounds select all of
// it) is stretched to end at newEnd, and what followed it keeps its length after it. The
// text is rendered again over the whole new length: a scrolling text crosses the picture
// in it.
void TVostTextClip::TimeStretch(VostTime from, VostTime to, VostTime newEnd) {
  const VostTime s = GetAbsoluteStartTimeOfVideoClip(true);
  const VostTime e = GetAbsoluteEndxTimeOfVideoClip(true);
  if (from == kVostUndefinedTime || from < s)
    from = s;
  if (to == kVostUndefinedTime || to > e)
    to = e;
  if (newEnd == kVostUndefinedTime)
    return;
  from = Rounded(from);
  to = Rounded(to);
  newEnd = Rounded(newEnd);
  // An empty range, or a new end at or before its start, changes nothing.
  if (to <= from || newEnd <= from)
    return;
  RemoveFromMasterMovie();
  // The visible length becomes the full one, so the trims go to 0. A clip from 0 to 4800 whose
  // range 1600 to 3200 is stretched to 4800 gets 4800 + 1600 = 6400, and its last 1600 keep their
  // length.
  fDuration = (e - s) + (newEnd - to);
  // The base versions are called by name because this class's own setters would take the clip out
  // of the movie and put it back each time.
  TVideoObject::SetStartTrim(0);
  TVideoObject::SetEndTrim(0);
  RoundTimingInfo();
  _SetLength(GetDuration());
  InsertMediaIntoMasterMovieMediaTrack();
  AddToMasterMovie();
}

// ---- editing ----

TVostWSObj* TVostTextClip::GetSliceCopy(VostTime from, VostTime to, const char*, MIProgressBarDlgManager*) const {
  const VostTime s = GetAbsoluteStartTimeOfVideoClip(true);
  const VostTime e = GetAbsoluteEndxTimeOfVideoClip(true);
  const VostTime parentStart = GetParent() ? GetParent()->GetAbsoluteStartTime() : 0;
  // The copy's start counts from the start of the slice, or from the parent's start if that is
  // later. With the parent at 0 and a slice from 1600, a clip at 4800 gets 3200; a clip already
  // running at that point gets 0.
  VostTime start = 0;
  if (IsOpenStart(from))
    start = GetStartTime();
  else if (s > from)
    start = s - std::max(from, parentStart);
  VostTime a = std::max(IsOpenStart(from) ? s : from, s);
  VostTime b = std::min(IsOpenEnd(to) ? e : to, e);
  a = Rounded(a);
  b = Rounded(b);
  // A clip out of the tree (a clipboard's copy) is copied as well: only the stretch asked
  // for and the clip's own one count.
  if (a >= b)
    return nullptr;
  const bool whole = a == s && b == e;
  auto* copy = new TVostTextClip(GetName(), GetDoc());
  // This renders the text for the copy and may clear trims, so the trims and the cut duration are
  // set after it.
  copy->SetTextSpecs(GetTextSpecs());
  copy->TVostWSObj::SetMuted(IsMutedFlag());
  TVostWSObjPos pos = GetPos();
  pos.fStartTime = start;
  // The copy belongs to no parent, so the absolute time it was cut from is stored by hand below.
  // The caller receives the new object.
  pos.fParent = nullptr;
  copy->__SetPos(pos);
  copy->_SetCachedAbsoluteStartTime(a);
  if (whole) {
    copy->fStartTrim = fStartTrim;
    copy->fEndTrim = fEndTrim;
  } else {
    copy->fStartTrim = 0;
    copy->fEndTrim = 0;
    // A partial copy has just the length cut out and nothing trimmed away that could be opened
    // again.
    copy->fDuration = b - a;
  }
  copy->_SetLength(copy->GetDuration());
  return copy;
}

// A text clip takes in no material, so the inserted length is 0.
VostTime TVostTextClip::InsertSlice(VostTime, const TVostWSObj*, MIProgressBarDlgManager*) { return 0; }

bool TVostTextClip::DeleteSlice(VostTime from, VostTime to, MIProgressBarDlgManager*) {
  const VostTime s = GetAbsoluteStartTimeOfVideoClip(true);
  const VostTime e = GetAbsoluteEndxTimeOfVideoClip(true);
  if (IsOpenStart(from))
    from = s;
  if (IsOpenEnd(to))
    to = e;
  VostTime a = Rounded(from);
  VostTime b = Rounded(to);
  const bool coversStart = a <= s;
  const bool coversEnd = b >= e;
  if (coversStart)
    a = s;
  if (coversEnd)
    b = e;
  fHasBeenEdited = true;
  // True means that the slice covers the whole clip; its times and its place in the movie are then
  // left unchanged.
  if (coversStart && coversEnd)
    return true;
  RemoveFromMasterMovie();
  // An edge inside the slice takes its trimmed material with it; a slice in the middle keeps both
  // trims. For a clip from 3200 to 8000 with duration 5300 and trims 200 and 300, deleting 6400 to
  // 9600 leaves 5300 - 300 - 1600 = 3400, of which 3200 are visible.
  if (a < e && e <= b) {
    fDuration -= fEndTrim;
    fEndTrim = 0;
  }
  if (a <= s && s < b) {
    fDuration -= fStartTrim;
    fStartTrim = 0;
  }
  if (b > s && e > a)
    fDuration -= b - a;
  InvalidateCachedTimeInfo();
  if (a == from) {
    RoundTimingInfo();
    _SetLength(GetDuration());
    AddToMasterMovie();
    return false;
  }
  const VostTime p = GetParent() ? GetParent()->GetAbsoluteStartTime() : 0;
  // What remains of a clip cut at its front moves to the start of the slice, but not before the
  // parent's start: deleting 1600 to 4800 from a clip at 3200 puts the rest at 1600. A slice
  // wholly before the clip pulls it forward by the slice's length, counting only what lies after
  // the parent's start.
  if (b > s)
    MoveStartBy((p > from ? 0 : from - p) - GetStartTime());
  else if (p <= from)
    MoveStartBy(from - b);
  else if (b > p)
    MoveStartBy(p - b);
  if (GetParent())
    GetParent()->_NotifyChildPosHasChanged();
  RoundTimingInfo();
  _SetLength(GetDuration());
  AddToMasterMovie();
  return false;
}

// ---- undo ----

TVostWSObjMemento* TVostTextClip::GetMemento() const {
  auto* memento = new TVostTextClipMemento();
  _FillMemento(memento);
  return memento;
}

void TVostTextClip::_FillMemento(TVostWSObjMemento* memento) const {
  TVideoObject::_FillMemento(memento);
  // A memento of another type receives the base fields only.
  if (auto* text = dynamic_cast<TVostTextClipMemento*>(memento)) {
    text->fParams = GetTextSpecs();
    // Keeping the sample start lets undo return to samples rendered earlier, which are still in
    // the media.
    text->fMediaStartTime = fMediaStartTime;
  }
}

void TVostTextClip::SetMemento(TVostWSObjMemento* memento) {
  // Taken out while the fields still describe the present span. They are then set directly, as
  // SetTextSpecs would round them and render new samples in place of the remembered ones.
  RemoveFromMasterMovie();
  if (auto* text = dynamic_cast<TVostTextClipMemento*>(memento)) {
    const TextParams& p = text->fParams;
    fScrolling = p.scrolling;
    fKeyed = p.keyed;
    fDuration = p.duration;
    fTextJustify = p.textJustify;
    fVerticalTextAlignment = p.verticalTextAlignment;
    fMediaStartTime = text->fMediaStartTime;
    fBackgroundColor = p.color;
    fRTFData = p.rtfData;
    fText = p.text;
    fAttributedText = p.attributedText;
  }
  TVideoObject::SetMemento(memento);
  // The length is worked out last, once the fields of this class and of the base are both
  // restored.
  _SetLength(GetDuration());
}

TVostTextClipMemento::TVostTextClipMemento(VostArchiveHandler* handler) : TVideoObjectMemento(handler) {
  ReadParams(handler, fParams);
  // Follows the order in which WriteToArchive below writes the record; only the sample start
  // depends on the file version and defaults to 0.
  fParams.verticalTextAlignment = static_cast<int16_t>(handler->ReadSInt32());
  fMediaStartTime = handler->GetFileVer() > kVostTextMediaStartArchiveVersion ? handler->ReadSInt32() : 0;
}

bool TVostTextClipMemento::WriteToArchive(VostArchiveHandler* handler) const {
  const bool ok = TVideoObjectMemento::WriteToArchive(handler);
  WriteParams(handler, fParams);
  handler->WriteSInt32(static_cast<long>(fMediaStartTime));
  return ok;
}
