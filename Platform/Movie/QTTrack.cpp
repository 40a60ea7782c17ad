/*
 * Keeps a track as edits laid end to end, so an edit's start is not stored but is the sum of the
 * durations before it. Operations inside the list cut it at their boundaries with SplitAt, then
 * insert, erase or retime whole edits. Edit durations count in the movie's time scale, media times
 * in the media's own, and GetMediaTimeAt maps the first to the second. InsertMedia fails until the
 * track has its media.
 */
#include "Platform/Movie/QTTrack.h"

#include "Platform/BigEndian.h"
#include "Platform/Movie/QTMovie.h"

#include <algorithm>
#include <cmath>

QTTrack::QTTrack(QTMovie& movie, uint32_t id, double width, double height, double volume)
    : fMovie(movie), fID(id), fWidth(width), fHeight(height), fVolume(volume)
{
}

void QTTrack::SetDimensions(double width, double height)
{
  fWidth = width;
  fHeight = height;
}

QTMedia* QTTrack::NewMedia(QTFourCC type, QTTimeScale timeScale)
{
  if (!fMedia)
    fMedia = std::make_unique<QTMedia>(type, timeScale);
  return fMedia.get();
}

// Only sound and text are told by media type. Any other media makes an effect track once there are
// 'ssrc' references or input map entries, and a video track until then.
QTTrackKind QTTrack::GetKind() const
{
  if (!fMedia)
    return QTTrackKind::None;
  if (fMedia->GetType() == kQTSoundMediaType)
    return QTTrackKind::Sound;
  if (fMedia->GetType() == kQTTextMediaType)
    return QTTrackKind::Text;
  if (!GetReferences(kQTSourceReference).empty() || !fInputMap.empty())
    return QTTrackKind::Effect;
  return QTTrackKind::Video;
}

bool QTTrack::IsVisual() const
{
  const QTTrackKind kind = GetKind();
  return kind == QTTrackKind::Video || kind == QTTrackKind::Text || kind == QTTrackKind::Effect;
}

QTTimeValue QTTrack::GetDuration() const
{
  QTTimeValue total = 0;
  for (const QTEdit& edit : fEdits)
    total += edit.duration;
  return total;
}

// The answer equals the list's size when `time` is at or past the end, so it fits insert and erase
// but need not name an edit. Negative times have to be turned away by the caller.
size_t QTTrack::SplitAt(QTTimeValue time)
{
  QTTimeValue position = 0;
  for (size_t i = 0; i < fEdits.size(); ++i) {
    if (position == time)
      return i;
    const QTEdit edit = fEdits[i];
    if (time < position + edit.duration) {
      const QTTimeValue head = time - position;
      QTEdit first = edit;
      QTEdit second = edit;
      first.duration = head;
      second.duration = edit.duration - head;
      if (!edit.IsEmpty()) {
        // An edit {10, 100, 50} cut at 4 becomes {4, 100, 20} and {6, 120, 30}. The tail takes
        // what the truncating division leaves, so no media time is lost or shown twice.
        first.mediaDuration = int64_t(__int128(edit.mediaDuration) * head / edit.duration);
        second.mediaTime = edit.mediaTime + first.mediaDuration;
        second.mediaDuration = edit.mediaDuration - first.mediaDuration;
      }
      fEdits[i] = first;
      fEdits.insert(fEdits.begin() + ptrdiff_t(i) + 1, second);
      return i + 1;
    }
    position += edit.duration;
  }
  if (time > position)
    fEdits.push_back(QTEdit{time - position, -1, 0});
  return fEdits.size();
}

void QTTrack::RemoveZeroEdits()
{
  std::erase_if(fEdits, [](const QTEdit& edit) { return edit.duration <= 0; });
}

QTStatus QTTrack::InsertEmptySegment(QTTimeValue start, QTTimeValue duration)
{
  if (start < 0 || duration < 0)
    return kQTParamErr;
  if (duration == 0)
    return kQTNoErr;
  const size_t at = SplitAt(start);
  fEdits.insert(fEdits.begin() + ptrdiff_t(at), QTEdit{duration, -1, 0});
  return kQTNoErr;
}

QTStatus QTTrack::DeleteSegment(QTTimeValue start, QTTimeValue duration)
{
  if (start < 0 || duration < 0)
    return kQTParamErr;
  const QTTimeValue total = GetDuration();
  if (start >= total || duration == 0)
    return kQTNoErr;
  const QTTimeValue end = std::min(total, start + duration);
  // The start is split first because that split can add an edit and shift the later indexes;
  // splitting at the end afterwards leaves `first` valid.
  const size_t first = SplitAt(start);
  const size_t last = SplitAt(end);
  fEdits.erase(fEdits.begin() + ptrdiff_t(first), fEdits.begin() + ptrdiff_t(last));
  return kQTNoErr;
}

QTStatus QTTrack::ScaleSegment(QTTimeValue start, QTTimeValue oldDuration, QTTimeValue newDuration)
{
  if (start < 0 || oldDuration <= 0 || newDuration < 0)
    return kQTParamErr;
  if (start + oldDuration > GetDuration())
    return kQTInvalidDurationErr;
  const size_t first = SplitAt(start);
  const size_t last = SplitAt(start + oldDuration);
  QTTimeValue before = 0;
  QTTimeValue placed = 0;
  for (size_t i = first; i < last; ++i) {
    before += fEdits[i].duration;
    // Rounding the running total instead of each edit makes the pieces add up to exactly
    // newDuration: three edits of 1 scaled from 3 to 4 end at 1, 3 and 4, so they last 1, 2 and 1.
    const QTTimeValue mapped = QTRescale(before, newDuration, oldDuration);
    fEdits[i].duration = mapped - placed;
    placed = mapped;
  }
  RemoveZeroEdits();
  return kQTNoErr;
}

QTStatus QTTrack::InsertMedia(QTTimeValue trackStart, QTTimeValue mediaTime, QTTimeValue mediaDuration, double rate)
{
  if (!fMedia)
    return kQTInvalidMediaErr;
  // Written as a negation so that a NaN rate is refused too.
  if (trackStart < 0 || mediaTime < 0 || mediaDuration <= 0 || !(rate > 0.0))
    return kQTParamErr;
  if (mediaTime + mediaDuration > fMedia->GetDuration())
    return kQTInvalidDurationErr;
  const double movieUnits = double(mediaDuration) * fMovie.GetTimeScale() / fMedia->GetTimeScale() / rate;
  // With both scales at 600, 300 media units at rate 2.0 last 150 movie units. The minimum of 1
  // keeps very short media from becoming a zero-length edit, which GetMediaTimeAt would pass over.
  const QTTimeValue duration = std::max<QTTimeValue>(1, QTTimeValue(std::llround(movieUnits)));
  const size_t at = SplitAt(trackStart);
  fEdits.insert(fEdits.begin() + ptrdiff_t(at), QTEdit{duration, mediaTime, mediaDuration});
  return kQTNoErr;
}

QTStatus QTTrack::InsertSegmentFrom(const QTTrack& source, QTTimeValue sourceIn, QTTimeValue sourceDuration,
                                    QTTimeValue destIn)
{
  if (sourceIn < 0 || sourceDuration < 0 || destIn < 0)
    return kQTParamErr;
  const QTMedia* from = source.GetMedia();
  if (!from)
    return kQTInvalidMediaErr;
  if (!fMedia)
    NewMedia(from->GetType(), fMovie.GetTimeScale());
  if (fMedia->GetType() != from->GetType())
    return kQTInvalidMediaErr;
  if (sourceDuration == 0)
    return kQTNoErr;

  // The cuts are made in a scratch copy, so `source` keeps its edits even when it is this very
  // track. A range past the source's end is padded there and arrives as an empty edit.
  QTTrack piece(source.GetMovie(), 0, 0, 0, 0);
  piece.fEdits = source.fEdits;
  const size_t first = piece.SplitAt(sourceIn);
  const size_t last = piece.SplitAt(sourceIn + sourceDuration);
  const QTTimeScale fromScale = source.GetMovie().GetTimeScale();
  const QTTimeScale toScale = fMovie.GetTimeScale();

  std::vector<QTEdit> inserted;
  QTTimeValue before = 0;
  QTTimeValue placed = 0;
  for (size_t i = first; i < last; ++i) {
    QTEdit edit = piece.fEdits[i];
    before += edit.duration;
    // As in ScaleSegment, the running total is rounded, so rounding errors do not pile up over
    // many edits.
    const QTTimeValue mapped = QTRescale(before, toScale, fromScale);
    QTEdit copy{mapped - placed, -1, 0};
    placed = mapped;
    if (!edit.IsEmpty() && from == fMedia.get()) {
      copy.mediaTime = edit.mediaTime;
      copy.mediaDuration = edit.mediaDuration;
    } else if (!edit.IsEmpty()) {
      const QTTimeValue here = fMedia->CopySamplesFrom(*from, edit.mediaTime, edit.mediaDuration);
      // When the copy answers a negative time the edit stays empty, holding its place so that
      // later edits keep their timing.
      if (here >= 0) {
        copy.mediaTime = here;
        copy.mediaDuration = std::max<QTTimeValue>(
            1, QTRescale(edit.mediaDuration, fMedia->GetTimeScale(), from->GetTimeScale()));
      }
    }
    if (copy.duration > 0)
      inserted.push_back(copy);
  }
  const size_t at = SplitAt(destIn);
  fEdits.insert(fEdits.begin() + ptrdiff_t(at), inserted.begin(), inserted.end());
  return kQTNoErr;
}

QTStatus QTTrack::SetOffset(QTTimeValue offset)
{
  if (offset < 0)
    return kQTParamErr;
  // An empty first edit counts as the old offset however it came about, so a new offset replaces
  // it instead of adding to it.
  const QTTimeValue current = GetOffset();
  if (current > 0)
    fEdits.erase(fEdits.begin());
  if (offset > 0)
    fEdits.insert(fEdits.begin(), QTEdit{offset, -1, 0});
  return kQTNoErr;
}

QTTimeValue QTTrack::GetOffset() const
{
  if (fEdits.empty() || !fEdits.front().IsEmpty())
    return 0;
  return fEdits.front().duration;
}

bool QTTrack::GetMediaTimeAt(QTTimeValue movieTime, QTTimeValue& mediaTime, double* exactMediaTime) const
{
  if (movieTime < 0)
    return false;
  QTTimeValue position = 0;
  for (const QTEdit& edit : fEdits) {
    if (movieTime < position + edit.duration) {
      if (edit.IsEmpty())
        return false;
      const QTTimeValue into = movieTime - position;
      // Four units into the edit {10, 100, 50} show media time 100 + 4 · 50 / 10 = 120. A
      // zero-length edit cannot reach this division, since no time falls inside it.
      mediaTime = edit.mediaTime + int64_t(__int128(into) * edit.mediaDuration / edit.duration);
      if (exactMediaTime)
        *exactMediaTime = double(edit.mediaTime) + double(into) * double(edit.mediaDuration) / double(edit.duration);
      return true;
    }
    position += edit.duration;
  }
  return false;
}

QTStatus QTTrack::SetInputMap(QTAtomContainer map)
{
  constexpr QTAtomType kInput = 0x696E;
  constexpr QTAtomType kInputType = 0x7479;
  const auto fourCC = [map](QTAtom atom, QTFourCC& out) {
    int32_t size = 0;
    const uint8_t* data = nullptr;
    if (!atom || QTGetAtomDataPtr(map, atom, &size, &data) != kQTAtomNoErr || size != 4)
      return false;
    out = LoadBE32(data);
    return true;
  };
  if (!map)
    return kQTParamErr;
  std::vector<QTInputMapEntry> entries;
  const int16_t count = QTCountChildrenOfType(map, kParentAtomIsContainer, kInput);
  for (int16_t i = 1; i <= count; ++i) {
    QTAtomID id = 0;
    const QTAtom input = QTFindChildByIndex(map, kParentAtomIsContainer, kInput, i, &id);
    QTInputMapEntry entry;
    if (id < 1 || !fourCC(QTFindChildByIndex(map, input, kInputType, 1, nullptr), entry.dataType) ||
        !fourCC(QTFindChildByIndex(map, input, QTMakeFourCC("dtst"), 1, nullptr), entry.sourceName))
      return kQTParamErr;
    entry.referenceIndex = uint32_t(id);
    entries.push_back(entry);
  }
  // A map without inputs also gets here and clears the stored one.
  fInputMap = std::move(entries);
  return kQTNoErr;
}

uint32_t QTTrack::AddReference(QTFourCC type, uint32_t trackID)
{
  auto& list = fReferences[type];
  list.push_back(trackID);
  return uint32_t(list.size());
}

std::vector<uint32_t> QTTrack::GetReferences(QTFourCC type) const
{
  const auto found = fReferences.find(type);
  return found == fReferences.end() ? std::vector<uint32_t>{} : found->second;
}

void QTTrack::SetReferences(QTFourCC type, std::vector<uint32_t> ids)
{
  // An empty list is stored as no entry at all; SameAs would otherwise tell it apart from a type
  // that never had references.
  if (ids.empty())
    fReferences.erase(type);
  else
    fReferences[type] = std::move(ids);
}

bool QTTrack::SameAs(const QTTrack& other) const
{
  // Media are compared by content and the owning movie not at all, so equal tracks of two movies
  // match.
  const bool sameMedia = (!fMedia && !other.fMedia) || (fMedia && other.fMedia && *fMedia == *other.fMedia);
  return fID == other.fID && fLayer == other.fLayer && fEnabled == other.fEnabled && fMatrix == other.fMatrix &&
         fWidth == other.fWidth && fHeight == other.fHeight && fVolume == other.fVolume && sameMedia &&
         fEdits == other.fEdits && fReferences == other.fReferences && fInputMap == other.fInputMap;
}
