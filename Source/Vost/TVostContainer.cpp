/*
 * Answers for a node of the workspace tree by asking its children about video, sound and coverage,
 * and edits the node's own start and length when time is inserted, copied or deleted. Slice times
 * are absolute while the stored start counts from the parent, so the slicing code converts through
 * the parent's absolute start. Of the three slicing methods only InsertSlice repositions children;
 * GetSliceCopy returns a copy without any. A position change is bracketed by PosWillChange and
 * PosHasChanged.
 */
#include "Source/Vost/TVostContainer.h"

#include <algorithm>

#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/VostTimeRange.h"

TVostContainer::TVostContainer(const char* name, TVostDoc* doc) : TVideoObject(name, doc) {}

TVostContainer::TVostContainer(const char* name) : TVideoObject(name) {}

TVostContainer::TVostContainer(VostArchiveHandler* handler) : TVideoObject(handler) {}

VostWSObjType TVostContainer::GetType() const {
  return GetRealTimePlugin() != nullptr ? VostWSObjType::kAudioProcessor : VostWSObjType::kContainer;
}

bool TVostContainer::IsVideoObject() const { return GetVideoChildrenCount() != 0; }

bool TVostContainer::ContainsVideoDuring(VostTime start, VostTime end, bool includeHidden,
                                         bool includeKeyed) const {
  for (long i = 0; i < GetChildrenCount(); ++i) {
    if (GetChild(i)->ContainsVideoDuring(start, end, includeHidden, includeKeyed))
      return true;
  }
  return false;
}

bool TVostContainer::ContainsAudioDuring(VostTime start, VostTime end, bool includeMuted) const {
  for (long i = 0; i < GetChildrenCount(); ++i) {
    if (GetChild(i)->ContainsAudioDuring(start, end, includeMuted))
      return true;
  }
  return false;
}

bool TVostContainer::ContainsVideoAtTime(VostTime time) const {
  for (long i = 0; i < GetChildrenCount(); ++i) {
    const TVideoObject* child = CountingVideoChild(GetChild(i), true);
    if (child != nullptr && child->ContainsVideoAtTime(time))
      return true;
  }
  return false;
}

// The first non-empty list of a child becomes the result; every range of each later list
// is merged into it one by one.
VostTimeRange* TVostContainer::GetVideoCoverage() const {
  VostTimeRange* result = nullptr;
  for (long i = 0; i < GetChildrenCount(); ++i) {
    VostTimeRange* list = GetChild(i)->GetVideoCoverage();
    if (result == nullptr) {
      result = list;
      continue;
    }
    while (list != nullptr) {
      VostTimeRange* next = list->fNext;
      // Cut loose before merging, since AddOneRangeToList takes a single range; next already keeps
      // hold of the rest.
      list->fNext = nullptr;
      result = VostTimeRange::AddOneRangeToList(result, list);
      list = next;
    }
  }
  return result;
}

VostTime TVostContainer::GetDuration() const { return TVostWSObj::GetDuration(); }

void TVostContainer::SetMuted(bool muted) {
  TVostWSObj::SetMuted(muted);
  for (long i = 0; i < GetChildrenCount(); ++i)
    GetChild(i)->SetMuted(muted);
}

void TVostContainer::SetPos(const TVostWSObjPos& pos) {
  if (!ContainsVideo(true, true)) {
    _SetPos(pos);
    return;
  }
  TVideoObject::SetPos(pos);
}

void TVostContainer::Move() {
  // Comparing absolute starts makes a move of the parent count too; a second call for the same
  // place does nothing.
  if (GetAbsoluteStartTime() == fOldStartTime)
    return;
  for (long i = 0; i < GetChildrenCount(); ++i) {
    TVostWSObj* child = GetChild(i);
    // Transitions are passed over, while a nested container with video children passes the move
    // further down.
    if (child->IsVideoObject() && child->GetType() != VostWSObjType::kTransition)
      child->Move();
  }
  fOldStartTime = GetAbsoluteStartTime();
}

// Runs while the old position still holds. PosHasChanged makes the same test, so whatever leaves
// the working movie here is put back there.
void TVostContainer::PosWillChange() {
  if (ContainsVideo(true, true))
    RemoveFromMasterMovie();
}

void TVostContainer::PosHasChanged() {
  if (ContainsVideo(true, true))
    AddToMasterMovie();
}

void TVostContainer::Dump(int) const {}

// ---- slicing ----

VostTime TVostContainer::InsertSlice(VostTime at, const TVostWSObj* source, MIProgressBarDlgManager*) {
  const VostTime inserted = source->GetDuration();
  _SetLength(GetDuration() + inserted);
  for (long i = 0; i < GetChildrenCount(); ++i) {
    TVostWSObj* child = GetChild(i);
    // A child starting exactly at the insertion point stays. Inserting 50 at 100 leaves a child at
    // 100 alone and moves one at 120 to 170.
    if (child->GetAbsoluteStartTime() <= at)
      continue;
    TVostWSObjPos pos = child->GetPos();
    pos.fStartTime += inserted;
    child->_SetPos(pos);
  }
  fHasBeenEdited = true;
  return at + inserted;
}

TVostWSObj* TVostContainer::GetSliceCopy(VostTime start, VostTime end, const char* name,
                                         MIProgressBarDlgManager*) const {
  (void)name;
  const VostTime absolute = GetAbsoluteStartTime();
  const VostTime absoluteEnd = VostAddTimes(absolute, GetDuration());
  // Stays 0 when the slice begins inside the container; otherwise it becomes the gap in front. For
  // a container at 100, a slice from 40 gives 60 with the parent at 0, but 30 with the parent at
  // 70.
  VostTime copyStart = 0;
  if (VostIsOpenStart(start)) {
    copyStart = GetStartTime();
  } else if (start < absolute) {
    const VostTime parentStart = GetParent() == nullptr ? 0 : GetParent()->GetAbsoluteStartTime();
    copyStart = parentStart <= start ? absolute - start : absolute - parentStart;
  }
  const VostTime from = VostIsOpenStart(start) ? absolute : std::max(start, absolute);
  const VostTime to = end == kVostUndefinedTime ? absoluteEnd : std::min(end, absoluteEnd);
  // A slice that ends before the container begins (or starts after it ends) holds nothing
  // of it.
  if (from >= to)
    return nullptr;
  auto* copy = new TVostContainer(GetName(), GetDoc());
  copy->SetMuted(IsMutedFlag());
  copy->__SetPos(TVostWSObjPos{nullptr, GetPos().fInput, copyStart, GetPos().fVerticalPos});
  copy->_SetLength(to - from);
  // The copy has no parent and its start is relative to the slice, so the absolute time it covers
  // is recorded separately.
  copy->_SetCachedAbsoluteStartTime(from);
  copy->SetVAORouting(GetVAORouting());
  copy->CopyAudioPluginFrom(this);
  return copy;
}

// A slice that covers the whole container changes nothing and answers true; one that
// begins before it moves its start; the overlap shortens it. A slice wholly after the
// container leaves it as it is.
bool TVostContainer::DeleteSlice(VostTime start, VostTime end, MIProgressBarDlgManager*) {
  const VostTime absolute = GetAbsoluteStartTime();
  const VostTime duration = GetDuration();
  const VostTime absoluteEnd = VostAddTimes(absolute, duration);
  const VostTime s = VostIsOpenStart(start) ? absolute : start;
  const VostTime e = VostIsOpenEnd(end) ? absoluteEnd : end;
  const VostTime lo = std::max(s, absolute);
  const VostTime hi = std::min(e, absoluteEnd);
  if (s <= absolute && e >= absoluteEnd)
    return true;
  if (s < absolute) {
    TVostWSObj* parent = GetParent();
    const VostTime parentStart = parent == nullptr ? 0 : parent->GetAbsoluteStartTime();
    VostTime startTime = GetStartTime();
    // If the slice reaches into the container, the rest starts where the slice began, but not
    // before the parent. With the parent at 0, deleting [50, 150) from [100, 200) leaves start 50
    // and length 50. A slice wholly in front only pulls the start back: [20, 50) turns 100 into
    // 70.
    if (hi > absolute)
      startTime = parentStart <= s ? s - parentStart : 0;
    else if (parentStart <= s)
      startTime -= hi - s;
    else if (hi > parentStart)
      startTime -= hi - parentStart;
    SetStartTimeLocked(startTime);
    if (parent != nullptr)
      parent->_NotifyChildPosHasChanged();
    InvalidateCachedTimeInfo();
  }
  // A slice in front has only moved the start, and one behind gives hi <= lo; neither shortens the
  // container.
  if (hi <= absolute || hi <= lo)
    return false;
  _SetLength(duration - (hi - lo));
  return false;
}
