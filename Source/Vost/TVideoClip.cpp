/*
 * Keeps a clip's trimmed and pre-trim chunk lists in step while the clip is moved, trimmed,
 * stretched, cut, spliced, archived and restored. Constructors and archive reading fill the lists;
 * queries answer from the trimmed one, and setting a trim derives it afresh from the pre-trim one.
 * An edit follows a fixed order: RemoveFromMasterMovie while the lists still hold the old state,
 * then the change to the lists, then _SetLength from the trimmed duration, then AddToMasterMovie.
 * Stretching, trimming and slicing first round their times to the document's video frames. Slices
 * and mementos get lists of their own, so later edits of the clip do not reach them.
 */
#include "Source/Vost/TVideoClip.h"

#include "Source/Vost/VostPictureSource.h"

#include <algorithm>

#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"

namespace {

// A clip without media has null lists, and null stays null here.
std::unique_ptr<TVideoChunkList> CopyOf(const std::unique_ptr<TVideoChunkList>& list) {
  return list ? std::unique_ptr<TVideoChunkList>(list->GetCopy()) : nullptr;
}

// The list is read into a local one and handed over only when complete, so a read that throws
// leaves `list` as it was.
void ReadList(VostArchiveHandler* handler, std::unique_ptr<TVideoChunkList>& list) {
  auto read = std::make_unique<TVideoChunkList>();
  read->ReadFromArchive(handler);
  list = std::move(read);
}

// A null list is written as an empty one because ReadList expects a list in the archive. A clip
// without media therefore comes back with empty lists, not null ones.
void WriteList(VostArchiveHandler* handler, const std::unique_ptr<TVideoChunkList>& list) {
  (list ? *list : TVideoChunkList()).WriteToArchive(handler);
}

void ReadOldExtraTimes(VostArchiveHandler* handler) {
  // Version 0x10023 itself still carries the two times and 0x10024 does not. They are read only to
  // move the archive on to whatever follows them.
  if (handler->GetFileVer() > kVostVideoClipExtraTimesVersion)
    return;
  handler->ReadVostTime();
  handler->ReadVostTime();
}

// Keeps the times sorted ascending without duplicates; answers where the value is.
long InsertSortedFrom(ZzArray<VostTime>& times, VostTime value, long from) {
  // The scan never looks back, so `from` must not lie past the value's place. With times 0, 40, 80
  // and from 0, the value 60 goes in at index 2, while 40 is found at index 1 and not inserted
  // again.
  long i = std::max<long>(from, 0);
  while (i < times.CountItems() && times[i] < value)
    ++i;
  if (i < times.CountItems() && times[i] == value)
    return i;
  times.InsertItem(value, i);
  return i;
}

}  // namespace

// ---- construction ----

TVideoClip::TVideoClip(const char* name, TVostDoc* doc) : TVideoObject(name, doc) {
  Init();
  _SetLength(0);
}

TVideoClip::TVideoClip(const TVideoClip* source, TVostDoc* doc, const TVostWSObjPos& pos)
    : TVideoObject(source->GetName(), doc) {
  fTrimmedChunkList = CopyOf(source->fTrimmedChunkList);
  fPreTrimChunkList = CopyOf(source->fPreTrimChunkList);
  fStartTrim = source->fStartTrim;
  fEndTrim = source->fEndTrim;
  TVostWSObjPos rounded = pos;
  rounded.fStartTime = Rounded(pos.fStartTime);
  // The position is stored without notification, so the copied lists still stand at the source's
  // times until Move shifts them.
  __SetPos(rounded);
  _SetLength(GetDuration());
  if (doc && doc->GetVideoSoloObject())
    SetMutedForSolo(true);
}

TVideoClip::TVideoClip(const char* name, TVostDoc* doc, VostChunkFile* file, VostTime length,
                       TVostWSObjPos& pos)
    : TVideoObject(name, doc) {
  BuildLists(file, length, pos);
}

void TVideoClip::BuildLists(VostChunkFile* file, VostTime length, TVostWSObjPos& pos) {
  pos.fStartTime = Rounded(pos.fStartTime);
  const VostTime start = pos.fStartTime;
  // With frames of 40 units, a start of 90 becomes 80; a length of 105 would end at 185, which
  // rounds to 200, so the chunk is stretched from 105 to 120 units.
  const VostTime end = Rounded(start + length);
  const TVideoChunk chunk(file, 0, length);
  fTrimmedChunkList = std::make_unique<TVideoChunkList>();
  fTrimmedChunkList->Init(&chunk, 1, start);
  fTrimmedChunkList->TimeStretch(start, start + length, end);
  // Copied after the stretch, so that both lists cover the same whole frames.
  fPreTrimChunkList.reset(fTrimmedChunkList->GetCopy());
  _SetLength(fTrimmedChunkList->GetDuration());
}

TVideoClip::TVideoClip(VostArchiveHandler* handler) : TVideoObject(handler) {
  try {
    ReadLists(handler);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the lists read so far
    // are given up here. During construction the virtual call resolves to this class's version.
    ForgetArchivedObjects();
    throw;
  }
}

// The order, trimmed list before pre-trim list, must match WriteToArchive. The length is taken
// from the trimmed list once it is read.
void TVideoClip::ReadLists(VostArchiveHandler* handler) {
  ReadList(handler, fTrimmedChunkList);
  ReadList(handler, fPreTrimChunkList);
  ReadOldExtraTimes(handler);
  _SetLength(fTrimmedChunkList->GetDuration());
}

void VostForgetChunkLists(std::unique_ptr<TVideoChunkList>& a, std::unique_ptr<TVideoChunkList>& b) {
  for (auto* list : {&a, &b}) {
    // A list must forget its files while it still exists, hence before the reset. A list the
    // failed read never reached is null and is passed over.
    if (*list)
      (*list)->ForgetFiles();
    list->reset();
  }
}

void TVideoClip::ForgetArchivedObjects() {
  VostForgetChunkLists(fTrimmedChunkList, fPreTrimChunkList);
  TVideoObject::ForgetArchivedObjects();
}

void TVideoClipMemento::ForgetArchivedObjects() {
  VostForgetChunkLists(fTrimmedChunkList, fPreTrimChunkList);
  TVideoObjectMemento::ForgetArchivedObjects();
}

TVideoClip::~TVideoClip() {
  // Explicit resets destroy the trimmed list first; left to themselves, the members would go in
  // reverse order of declaration, the pre-trim list first.
  fTrimmedChunkList.reset();
  fPreTrimChunkList.reset();
}

bool TVideoClip::WriteToArchive(VostArchiveHandler* handler) const {
  if (!TVideoObject::WriteToArchive(handler))
    return false;
  WriteList(handler, fTrimmedChunkList);
  WriteList(handler, fPreTrimChunkList);
  // WriteList answers nothing, so a failure in either list shows only in the handler's state.
  return !handler->HasWriteFailed();
}

// ---- helpers ----

VostTime TVideoClip::Rounded(VostTime time) const {
  // Without a document there is no frame grid, and the time comes back unchanged.
  if (const TVostDoc* doc = GetDoc())
    doc->RoundVostTimeToNearestVideoFrame(time);
  return time;
}

VostTime TVideoClip::FrameDuration() const {
  return GetDoc() ? GetDoc()->GetVideoFrameVostDuration() : 0;
}

// Needs a pre-trim list and a caller that has taken the clip out of the working movie. A pre-trim
// list from 1000 to 2000 with trims of 200 and 300 gives the slice from 1200 to 1700, a length of
// 500.
void TVideoClip::RebuildTrimmedList() {
  const VostTime start = fPreTrimChunkList->GetStartTime();
  const VostTime end = fPreTrimChunkList->GetEndTime();
  fTrimmedChunkList.reset(fPreTrimChunkList->GetSliceCopy(start + fStartTrim, end - fEndTrim));
  _SetLength(fTrimmedChunkList->GetDuration());
}

// ---- queries ----

VostTime TVideoClip::GetAbsoluteStartTimeOfVideoClip(bool includeHidden) const {
  // Undefined means either no media or a hidden clip not asked for, so code that wants the extent
  // whatever the visibility passes true.
  if ((!includeHidden && !IsVisible()) || !fTrimmedChunkList)
    return kVostUndefinedTime;
  return fTrimmedChunkList->GetStartTime();
}

VostTime TVideoClip::GetAbsoluteEndxTimeOfVideoClip(bool includeHidden) const {
  if ((!includeHidden && !IsVisible()) || !fTrimmedChunkList)
    return kVostUndefinedTime;
  return fTrimmedChunkList->GetEndTime();
}

bool TVideoClip::ContainsVideoAtTime(VostTime time) const {
  return fTrimmedChunkList && fTrimmedChunkList->GetChunkAtTime(time) != nullptr;
}

bool TVideoClip::ContainsVideoDuring(VostTime start, VostTime end, bool includeHidden, bool) const {
  if (!fTrimmedChunkList || GetParent() == nullptr)
    return false;
  if (!includeHidden && !IsVisible())
    return false;
  const VostTime s = fTrimmedChunkList->GetStartTime();
  const VostTime e = fTrimmedChunkList->GetEndTime();
  const bool noStart = start == kVostUndefinedTime;
  const bool noEnd = end == kVostUndefinedTime;
  if (noStart && noEnd)
    return true;
  if (noStart)
    return end > s;
  if (noEnd)
    return e > start;
  // Ranges that only touch the clip do not count: for a clip from 100 to 200, both 0 to 100 and
  // 200 to 300 give false.
  return start <= s ? end > s : e > start;
}

const TVideoChunk* TVideoClip::GetChunkAtClipTime(VostTime time, VostTime& timeInChunk) const {
  if (!fTrimmedChunkList)
    return nullptr;
  // The clip-relative time is made absolute before rounding, because the frame grid belongs to the
  // document and not to the clip. When no chunk is found, timeInChunk is left untouched.
  const VostTime a = Rounded(fTrimmedChunkList->GetStartTime() + time);
  const TVideoChunk* chunk = fTrimmedChunkList->GetChunkAtTime(a);
  if (chunk)
    timeInChunk = a - fTrimmedChunkList->GetStartTimeOfChunk(chunk);
  return chunk;
}

QTImage TVideoClip::GetPict(VostTime time) const {
  VostCheckGetPictThread();
  VostTime timeInChunk = 0;
  const TVideoChunk* chunk = GetChunkAtClipTime(time, timeInChunk);
  return chunk ? chunk->GetPict(timeInChunk) : QTImage();
}

VostTime TVideoClip::GranulateTime(VostTime time) const {
  // Times at or beyond an edge give the exact edge, without rounding. For a clip from 80 to 200
  // with frames of 40, 70 gives 80, 130 gives 120 and 250 gives 200.
  const VostTime e = GetAbsoluteEndxTimeOfVideoClip(true);
  if (time >= e)
    return e;
  const VostTime s = GetAbsoluteStartTimeOfVideoClip(true);
  if (time <= s)
    return s;
  return Rounded(time);
}

void TVideoClip::AddListOfStartAndEndTimeOfVideoClip(VostTime start, VostTime end,
                                                     ZzArray<VostTime>& times,
                                                     bool includeHidden) const {
  const VostTime s = GetAbsoluteStartTimeOfVideoClip(includeHidden);
  const VostTime e = GetAbsoluteEndxTimeOfVideoClip(includeHidden);
  // Both edges are undefined under the same condition, so testing one is enough.
  if (s == kVostUndefinedTime)
    return;
  long from = 0;
  // Both bounds are inclusive. The end is never before the start, so its search can begin at the
  // index where the start was put.
  if (start <= s && s <= end)
    from = InsertSortedFrom(times, s, 0);
  if (start <= e && e <= end)
    InsertSortedFrom(times, e, from);
}

// ---- position ----

void TVideoClip::PosWillChange() { RemoveFromMasterMovie(); }

// Closes the bracket PosWillChange opened: the clip left the working movie before its position
// changed and returns at the new one.
void TVideoClip::PosHasChanged() { AddToMasterMovie(); }

void TVideoClip::Move() {
  if (!fTrimmedChunkList)
    return;
  const VostTime p = GetAbsoluteStartTime();
  fTrimmedChunkList->Move(p);
  // The pre-trim list starts earlier by the start trim, so that its start plus the trim meets the
  // clip's start: at 500 with a trim of 80 it goes to 420.
  fPreTrimChunkList->Move(p - GetStartTrim());
  _SetLength(fTrimmedChunkList->GetDuration());
}

// ---- trims ----

// While the clip would show nothing the trim is taken one video frame shorter; the loop
// ends at a trim of 0 even when the media is empty.
void TVideoClip::SetTrimLoop(VostTime trim, bool start) {
  if (!fPreTrimChunkList)
    return;
  RemoveFromMasterMovie();
  const VostTime frame = FrameDuration();
  trim = std::max<VostTime>(trim, 0);
  for (;;) {
    if (start) {
      const VostTime listStart = fPreTrimChunkList->GetStartTime();
      // The edge is rounded, not the trim, so the cut falls on a document frame. With frames of
      // 40, a list starting at 100 and a trim of 50 put the edge at 150, rounded to 160, and the
      // stored trim becomes 60.
      fStartTrim = Rounded(listStart + trim) - listStart;
    } else {
      const VostTime listEnd = fPreTrimChunkList->GetEndTime();
      fEndTrim = listEnd - Rounded(listEnd - trim);
    }
    RebuildTrimmedList();
    // Without a document the frame is 0 and the trim could not shrink, so the loop must end here.
    if (fTrimmedChunkList->GetDuration() > 0 || trim <= 0 || frame <= 0)
      break;
    trim = std::max<VostTime>(trim - frame, 0);
  }
  AddToMasterMovie();
}

void TVideoClip::SetStartTrim(VostTime trim) { SetTrimLoop(trim, true); }

void TVideoClip::SetEndTrim(VostTime trim) { SetTrimLoop(trim, false); }

// ---- stretching ----

void TVideoClip::TimeStretch(VostTime from, VostTime to, VostTime newTo) {
  if (!fTrimmedChunkList)
    return;
  const VostTime s = GetAbsoluteStartTimeOfVideoClip(true);
  const VostTime e = GetAbsoluteEndxTimeOfVideoClip(true);
  if (from == kVostUndefinedTime || from < s)
    from = s;
  if (to == kVostUndefinedTime || to > e)
    to = e;
  // Unlike from and to, newTo has no default; an undefined one, or one before the clip, changes
  // nothing.
  if (newTo == kVostUndefinedTime || newTo < s)
    return;
  from = Rounded(from);
  to = Rounded(to);
  newTo = Rounded(newTo);
  // Tested after rounding, since distinct times can fall on one frame: nothing would be left to
  // stretch, or the span would shrink to nothing.
  if (from == to || from == newTo)
    return;
  RemoveFromMasterMovie();
  // Both lists use the same absolute times, so they take the same three values; stretching one
  // alone would break the relation the trims describe.
  fPreTrimChunkList->TimeStretch(from, to, newTo);
  fTrimmedChunkList->TimeStretch(from, to, newTo);
  _SetLength(fTrimmedChunkList->GetDuration());
  AddToMasterMovie();
}

// ---- slicing ----

TVostWSObj* TVideoClip::GetSliceCopy(VostTime from, VostTime to, const char*,
                                     MIProgressBarDlgManager*) const {
  // A clip out of the tree (a clipboard's copy) is copied as well: only the stretch asked
  // for and the clip's own one count, which the bounds below compare.
  if (!fTrimmedChunkList)
    return nullptr;
  const VostTime s = GetAbsoluteStartTimeOfVideoClip(true);
  const VostTime e = GetAbsoluteEndxTimeOfVideoClip(true);
  VostTime copyStart = 0;
  // The copy's start counts from the start of the range, or from the parent's start if that is
  // later. With the parent at 100 and the clip at 300, a from of 200 gives 100, a from of 50 gives
  // 200, and a from inside the clip gives 0.
  if (VostIsOpenStart(from)) {
    copyStart = GetStartTime();
  } else if (s > from) {
    const VostTime parentStart = GetParent() ? GetParent()->GetAbsoluteStartTime() : 0;
    copyStart = parentStart <= from ? s - from : s - parentStart;
  }
  from = Rounded(VostIsOpenStart(from) ? s : std::max(from, s));
  to = Rounded(VostIsOpenEnd(to) ? e : std::min(to, e));
  if (from >= to)
    return nullptr;
  const bool whole = from == s && to == e;

  auto* copy = new TVideoClip(GetName(), GetDoc());
  TVostWSObjPos pos = GetPos();
  pos.fStartTime = copyStart;
  pos.fParent = nullptr;
  copy->__SetPos(pos);
  // The qualified call bypasses any override and goes straight to the base version of SetMuted.
  copy->TVostWSObj::SetMuted(IsMutedFlag());
  copy->fMasterMovie = fMasterMovie;
  copy->fTrimmedChunkList.reset(fTrimmedChunkList->GetSliceCopy(from, to));
  // A whole copy keeps the trimmed-off media and its trims, so it can still be untrimmed; a
  // partial one carries only the media between its bounds.
  if (whole) {
    copy->fPreTrimChunkList = CopyOf(fPreTrimChunkList);
    copy->fStartTrim = fStartTrim;
    copy->fEndTrim = fEndTrim;
    copy->_SetCachedAbsoluteStartTime(GetAbsoluteStartTime());
  } else {
    copy->fPreTrimChunkList.reset(fPreTrimChunkList->GetSliceCopy(from, to));
    copy->_SetCachedAbsoluteStartTime(from);
  }
  copy->_SetLength(copy->fTrimmedChunkList->GetDuration());
  return copy;
}

bool TVideoClip::DeleteSlice(VostTime from, VostTime to, MIProgressBarDlgManager*) {
  if (!fTrimmedChunkList)
    return false;
  const VostTime s = GetAbsoluteStartTimeOfVideoClip(true);
  const VostTime e = GetAbsoluteEndxTimeOfVideoClip(true);
  if (VostIsOpenStart(from))
    from = s;
  if (VostIsOpenEnd(to))
    to = e;
  // `from` keeps the caller's value, because the new start time below is worked out from where the
  // range really began; f is the one clamped to the clip.
  VostTime f = Rounded(from);
  to = Rounded(to);
  const bool startCut = f <= s;
  const bool endCut = to >= e;
  if (startCut)
    f = s;
  if (endCut)
    to = e;
  fHasBeenEdited = true;
  // True tells the caller that the range covers the whole visible clip; the lists and the working
  // movie are left as they are.
  if (startCut && endCut)
    return true;

  RemoveFromMasterMovie();
  fTrimmedChunkList->DeleteSlice(f, to - f);
  if (f < e && endCut) {
    // The media hidden behind the end trim goes too. For a clip ending at 200 with an end trim of
    // 50, a cut from 160 takes 40 units off the trimmed list and 90 off the pre-trim list.
    fPreTrimChunkList->DeleteSlice(f, to - f + fEndTrim);
    fEndTrim = 0;
  } else if (startCut && to > s) {
    // The mirror case: with the clip at 100, a start trim of 30 and a cut up to 140, the pre-trim
    // list loses 70 to 140.
    fPreTrimChunkList->DeleteSlice(f - fStartTrim, to - f + fStartTrim);
    fStartTrim = 0;
  } else {
    fPreTrimChunkList->DeleteSlice(f, to - f);
  }
  _SetLength(fTrimmedChunkList->GetDuration());
  InvalidateCachedTimeInfo();
  if (!startCut) {
    AddToMasterMovie();
    return false;
  }

  // The range began at or before the visible video: the clip starts where the range did,
  // or, when the range lies wholly before the video, moves earlier by the part of the
  // range that lies inside its parent.
  const VostTime p = GetParent() ? GetParent()->GetAbsoluteStartTime() : 0;
  // With the parent at 50 and the clip at 100, the start time is 50. A range from 80 into the clip
  // makes it 30, and one from 20 into the clip makes it 0. Ranges wholly before the clip move it
  // back: 60 to 80 gives 30, and 20 to 80 gives 20.
  VostTime startTime = GetStartTime();
  if (to > s)
    startTime = p > from ? 0 : from - p;
  else if (p <= from)
    startTime -= to - from;
  else if (to > p)
    startTime -= to - p;
  SetStartTimeLocked(startTime);
  if (GetParent())
    GetParent()->_NotifyChildPosHasChanged();
  // Move reads the absolute start, so it must follow the new start time, and it must precede
  // AddToMasterMovie so that the clip returns with its lists in place.
  Move();
  AddToMasterMovie();
  return false;
}

VostTime TVideoClip::InsertSlice(VostTime at, const TVostWSObj* slice, MIProgressBarDlgManager*) {
  const auto* clip = dynamic_cast<const TVideoClip*>(slice);
  if (!clip || !clip->fTrimmedChunkList || !fTrimmedChunkList)
    return kVostUndefinedTime;
  // The end of a clip is exclusive, so at - 1 is what admits an insertion right at the end: for a
  // clip from 100 to 200, 200 is not contained but 199 is.
  if (!ContainsVideoAtTime(at) && !ContainsVideoAtTime(at - 1))
    return kVostUndefinedTime;
  at = Rounded(at);
  RemoveFromMasterMovie();
  // The edges of the visible clip only: a hidden (muted) clip keeps its trims, and the
  // media trimmed away around it stays.
  if (at == GetAbsoluteStartTimeOfVideoClip(false)) {
    // Inserting at the visible start gives up the media trimmed off before it. A pre-trim list
    // from 70 with an insertion at 100 loses 30 units, is set to start at 100, and the trim
    // becomes 0.
    const VostTime d = at - fPreTrimChunkList->GetStartTime();
    if (d > 0)
      fPreTrimChunkList->DeleteSlice(fPreTrimChunkList->GetStartTime(), d);
    fPreTrimChunkList->SetStartTime(at);
    fStartTrim = 0;
  } else if (at == GetAbsoluteEndxTimeOfVideoClip(false)) {
    fPreTrimChunkList->DeleteSlice(at, fEndTrim);
    fEndTrim = 0;
  }
  // Only the visible part of the inserted clip goes in, at the same time in both lists; what its
  // own trims hide stays behind.
  fPreTrimChunkList->InsertChunkList(*clip->fTrimmedChunkList, at);
  fTrimmedChunkList->InsertChunkList(*clip->fTrimmedChunkList, at);
  _SetLength(fTrimmedChunkList->GetDuration());
  InvalidateCachedTimeInfo();
  AddToMasterMovie();
  fHasBeenEdited = true;
  // Answers the time just after the inserted media.
  return at + clip->fTrimmedChunkList->GetDuration();
}

// ---- mementos ----

TVostWSObjMemento* TVideoClip::GetMemento() const {
  auto* memento = new TVideoClipMemento;
  _FillMemento(memento);
  return memento;
}

void TVideoClip::_FillMemento(TVostWSObjMemento* memento) const {
  TVideoObject::_FillMemento(memento);
  auto* clip = dynamic_cast<TVideoClipMemento*>(memento);
  // A memento of another type gets the base part only.
  if (!clip)
    return;
  clip->fTrimmedChunkList = CopyOf(fTrimmedChunkList);
  clip->fPreTrimChunkList = CopyOf(fPreTrimChunkList);
}

void TVideoClip::SetMemento(TVostWSObjMemento* memento) {
  auto* clip = dynamic_cast<TVideoClipMemento*>(memento);
  RemoveFromMasterMovie();
  // Both lists or neither: with one missing the clip keeps its present lists, since a mixed pair
  // would not match. The memento is copied from, not emptied, so it can be applied again.
  if (clip && clip->fTrimmedChunkList && clip->fPreTrimChunkList) {
    fTrimmedChunkList = CopyOf(clip->fTrimmedChunkList);
    fPreTrimChunkList = CopyOf(clip->fPreTrimChunkList);
  }
  TVideoObject::SetMemento(memento);
  // Comes after the base class has restored its state, so that the length follows the lists now
  // held.
  _SetLength(fTrimmedChunkList ? fTrimmedChunkList->GetDuration() : 0);
}

TVideoClipMemento::TVideoClipMemento(VostArchiveHandler* handler) : TVideoObjectMemento(handler) {
  try {
    // Same layout as a clip's own lists, and it must change together with WriteToArchive below.
    ReadList(handler, fTrimmedChunkList);
    ReadList(handler, fPreTrimChunkList);
    ReadOldExtraTimes(handler);
  } catch (...) {
    ForgetArchivedObjects();
    throw;
  }
}

bool TVideoClipMemento::WriteToArchive(VostArchiveHandler* handler) const {
  if (!TVideoObjectMemento::WriteToArchive(handler))
    return false;
  WriteList(handler, fTrimmedChunkList);
  WriteList(handler, fPreTrimChunkList);
  return !handler->HasWriteFailed();
}
