/*
 * Implements what workspace objects with a picture have in common: their link to the document's
 * working movie, their trims, the span of their visible video and the transitions between their
 * children. Spans are found by walking down the children, and the trims, transitions and time
 * rounding build on those answers. Changes to muting or to the place in the tree take the object
 * out of the working movie first and put it back afterwards, so the movie is always told about the
 * state it knows. Mementos and archives keep the working-movie link and the trims along with the
 * base object's part.
 */
#include "Source/Vost/TVideoObject.h"

#include "Source/Vost/VostPictureSource.h"

#include "Source/Vost/TVideoXFadeEffect.h"
#include "Source/Vost/VostEffectDesc.h"

#include <algorithm>

#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/TVideoObjectMemento.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"

// The link to the working movie is set after Init, which clears it. Without a document it stays
// null, and the bracket methods then do nothing.
TVideoObject::TVideoObject(const char* name, TVostDoc* doc) : TVostWSObj(name, doc, nullptr) {
  Init();
  fMasterMovie = doc == nullptr ? nullptr : doc->GetMasterMovie();
  InvalidateCachedTimeInfo();
}

TVideoObject::TVideoObject(const char* name) : TVostWSObj(name) { Init(); }

// The workspace object is complete once its part is read, so a damaged video part must
// leave it forgetting the objects the read made: the handler deletes those.
TVideoObject::TVideoObject(VostArchiveHandler* handler) : TVostWSObj(handler) {
  // Gives each field a value before the read, which matters for older archives that end before the
  // trims.
  Init();
  try {
    ReadVideoFields(handler);
  } catch (...) {
    ForgetArchivedObjects();
    throw;
  }
}

// Reads the fields in the order WriteToArchive writes them; the two must change together.
void TVideoObject::ReadVideoFields(VostArchiveHandler* handler) {
  fMasterMovie = ReadMasterMovie(handler);
  fIsMutedForSolo = handler->ReadBool();
  fRefCount = static_cast<int32_t>(handler->ReadSInt32());
  // Archives before this version hold no trims, so reading on would take bytes of the next record.
  // The trims keep the 0 from Init.
  if (handler->GetFileVer() < kVostTrimsArchiveVersion)
    return;
  fStartTrim = handler->ReadVostTime();
  fEndTrim = handler->ReadVostTime();
}

TVostMasterMovie* TVideoObject::ReadMasterMovie(VostArchiveHandler* handler) {
  VostArchivable* object = handler->ReadCPPObject();
  auto* movie = dynamic_cast<TVostMasterMovie*>(object);
  // A null record is allowed and means no working movie; only an object of another type fails the
  // read.
  if (object != nullptr && movie == nullptr)
    handler->FailRead("a video object's working movie is not a working movie");
  return movie;
}

// The document remembers effects for pairs of objects. This object must leave those pairs, or a
// later search could compare against a pointer to a destroyed object.
TVideoObject::~TVideoObject() {
  if (TVostDoc* doc = GetDoc())
    doc->RemoveFromOldTransitionsDesc(this);
}

void TVideoObject::Init() {
  fMasterMovie = nullptr;
  fHasBeenEdited = false;
  fIsMutedForSolo = false;
  fRefCount = 0;
  fStartTrim = 0;
  fEndTrim = 0;
  fEffectiveDuration = 0;
  fBeginOffset = 0;
  fEndOffset = 0;
  InvalidateCachedTimeInfo();
}

bool TVideoObject::WriteToArchive(VostArchiveHandler* handler) const {
  return TVostWSObj::WriteToArchive(handler) && handler->WriteCPPObject(fMasterMovie) &&
         handler->WriteBool(fIsMutedForSolo) && handler->WriteSInt32(fRefCount) &&
         handler->WriteVostTime(fStartTrim) && handler->WriteVostTime(fEndTrim);
}

// Only drops the pointer and does not touch the movie, which may be deleted by the handler.
void TVideoObject::ForgetArchivedObjects() {
  fMasterMovie = nullptr;
  TVostWSObj::ForgetArchivedObjects();
}

// ---- mementos ----

TVostWSObjMemento* TVideoObject::GetMemento() const {
  auto* memento = new TVideoObjectMemento;
  _FillMemento(memento);
  return memento;
}

// Saves the state an undo has to bring back. The use count is left out, since it belongs to the
// working movie, and a memento of another type gets the base part only.
void TVideoObject::_FillMemento(TVostWSObjMemento* memento) const {
  TVostWSObj::_FillMemento(memento);
  auto* video = dynamic_cast<TVideoObjectMemento*>(memento);
  if (video == nullptr)
    return;
  video->fMasterMovie = fMasterMovie;
  video->fIsMutedForSolo = fIsMutedForSolo;
  video->fStartTrim = fStartTrim;
  video->fEndTrim = fEndTrim;
}

void TVideoObject::SetMemento(TVostWSObjMemento* memento) {
  auto* video = dynamic_cast<TVideoObjectMemento*>(memento);
  // The link and the trims go in before the base restores its part, so anything that runs from
  // there already sees the restored values.
  if (video != nullptr) {
    fMasterMovie = video->fMasterMovie;
    fStartTrim = video->fStartTrim;
    fEndTrim = video->fEndTrim;
  }
  TVostWSObj::SetMemento(memento);
  fHasBeenEdited = true;
  if (video != nullptr)
    SetMutedForSolo(video->fIsMutedForSolo);
}

// ---- the working-movie bracket ----

void TVideoObject::RemoveFromMasterMovie() {
  if (fMasterMovie != nullptr)
    fMasterMovie->RemoveSubMovie(this);
}

void TVideoObject::AddToMasterMovie() {
  if (fMasterMovie != nullptr)
    fMasterMovie->AddSubMovie(this);
}

// The object leaves the working movie while it still has its old state, and comes back only when
// it is unmuted. Unmuting an object that was not muted therefore takes it out and adds it again.
void TVideoObject::SetMuted(bool muted) {
  RemoveFromMasterMovie();
  TVostWSObj::SetMuted(muted);
  if (!muted)
    AddToMasterMovie();
}

// The removal comes first, while the object still has its parent and its place in time.
void TVideoObject::SetOuttaHierarchy() {
  if (ContainsVideo(false, true))
    RemoveFromMasterMovie();
  TVostWSObj::SetOuttaHierarchy();
}

// The reverse order of SetOuttaHierarchy: the object needs its parent again before the working
// movie can lay it out.
void TVideoObject::SetBackInHierarchyAt(TVostWSObj* parent, long index) {
  TVostWSObj::SetBackInHierarchyAt(parent, index);
  if (ContainsVideo(false, true))
    AddToMasterMovie();
}

// The document rounds its argument in place, so the by-value parameter serves as the copy. Without
// a document there is no frame rate, and the time comes back unchanged.
VostTime TVideoObject::RoundedToVideoFrame(VostTime time) const {
  if (const TVostDoc* doc = GetDoc())
    doc->RoundVostTimeToNearestVideoFrame(time);
  return time;
}

// Only the start time is rounded; the other parts of the position pass through. _SetPos takes a
// position as it is, so callers that need frame boundaries should come through here.
void TVideoObject::SetPos(const TVostWSObjPos& pos) {
  TVostWSObjPos rounded = pos;
  rounded.fStartTime = RoundedToVideoFrame(pos.fStartTime);
  _SetPos(rounded);
}

// The video span is cached apart from the base's times, so both have to be dropped together.
void TVideoObject::InvalidateCachedTimeInfo() {
  TVostWSObj::InvalidateCachedTimeInfo();
  fCachedAbsoluteStartTimeOfVideoClip = kVostUndefinedTime;
  fCachedAbsoluteEndTimeOfVideoClip = kVostUndefinedTime;
}

// ---- visible video ----

bool TVideoObject::IsVisible() const {
  // The order of the tests decides: an object outside the tree is never visible, solo wins over
  // mute, and only then do the object's own mute and the mute caused by another object's solo
  // count.
  if (GetParent() == nullptr)
    return false;
  if (IsInSolo())
    return true;
  if (IsMuted())
    return false;
  return !fIsMutedForSolo;
}

// One filter for all the span walks, so that start, end and GranulateTime agree on which children
// are video. Transitions are left out because they only cover time that the clips they join
// already fill.
const TVideoObject* TVideoObject::CountingVideoChild(const TVostWSObj* child, bool includeHidden) {
  if (!child->IsVideoObject() || child->GetType() == VostWSObjType::kTransition)
    return nullptr;
  const auto* video = dynamic_cast<const TVideoObject*>(child);
  if (video == nullptr || (!includeHidden && !video->IsVisible()))
    return nullptr;
  return video;
}

// The earliest start among the counting children, asked recursively: children starting at 300 and
// 120 give 120. Without children the answer is 0, so an object with video of its own needs an
// override. With children of which none counts, the answer is kVostLatestTime, which callers must
// test for before calculating with it.
VostTime TVideoObject::GetAbsoluteStartTimeOfVideoClip(bool includeHidden) const {
  if (GetChildrenCount() == 0)
    return 0;
  VostTime start = kVostLatestTime;
  for (long i = 0; i < GetChildrenCount(); ++i) {
    if (const TVideoObject* child = CountingVideoChild(GetChild(i), includeHidden))
      start = std::min(start, child->GetAbsoluteStartTimeOfVideoClip(includeHidden));
  }
  return start;
}

// The mirror of the start: the latest end, 0 without children, and kVostEarliestTime when no child
// counts. In that last case the end lies before the start, so the difference of the two is no
// duration.
VostTime TVideoObject::GetAbsoluteEndxTimeOfVideoClip(bool includeHidden) const {
  if (GetChildrenCount() == 0)
    return 0;
  VostTime end = kVostEarliestTime;
  for (long i = 0; i < GetChildrenCount(); ++i) {
    if (const TVideoObject* child = CountingVideoChild(GetChild(i), includeHidden))
      end = std::max(end, child->GetAbsoluteEndxTimeOfVideoClip(includeHidden));
  }
  return end;
}

// Limits the time to this object's span, then lets the first child with video there refine it; a
// time in a gap between children comes back as it is. For a span of 1000 to 5000, 6000 gives 5000
// and 200 gives 1000. Hidden children are consulted too.
VostTime TVideoObject::GranulateTime(VostTime time) const {
  const VostTime start = GetAbsoluteStartTime();
  const VostTime end = start + GetDuration();
  if (time >= end)
    return end;
  if (time <= start)
    return start;
  for (long i = 0; i < GetChildrenCount(); ++i) {
    const TVideoObject* child = CountingVideoChild(GetChild(i), true);
    if (child != nullptr && child->ContainsVideoAtTime(time))
      return child->GranulateTime(time);
  }
  return time;
}

// Adds no times itself, it only passes the call down; the entries come from overrides in the
// objects that show something.
void TVideoObject::AddListOfStartAndEndTimeOfVideoClip(VostTime start, VostTime end,
                                                       ZzArray<VostTime>& times,
                                                       bool includeHidden) const {
  // Keyed text is no video object (nor is a container of nothing else), yet the working
  // movie's chunks are cut at its edges too: every child that shows something counts.
  for (long i = 0; i < GetChildrenCount(); ++i) {
    const auto* child = dynamic_cast<const TVideoObject*>(GetChild(i));
    if (child == nullptr || child->GetType() == VostWSObjType::kTransition || (!includeHidden && !child->IsVisible()))
      continue;
    // Children that show nothing in the span are skipped, so their edges cause no cuts.
    if (child->ContainsVideoDuring(start, end, includeHidden, true))
      child->AddListOfStartAndEndTimeOfVideoClip(start, end, times, includeHidden);
  }
}

void TVideoObject::RoundTimingInfo() { (void)GetAbsoluteStartTimeOfVideoClip(false); }

void TVideoObject::TimeStretch(VostTime, VostTime, VostTime) {}

void TVideoObject::Dump(int) const {}

// The thread check runs even though there is no picture here, so a call from the wrong thread is
// noticed whatever the type of the object.
QTImage TVideoObject::GetPict(VostTime) const {
  VostCheckGetPictThread();
  return {};
}

const TVideoChunk* TVideoObject::GetChunkAtClipTime(VostTime, VostTime&) const { return nullptr; }

// ---- trims ----

namespace {

// True for the answers of the span methods that mean "no child counts", which must not enter the
// trim arithmetic.
bool IsSpanBound(VostTime time) { return time == kVostLatestTime || time == kVostEarliestTime; }

}  // namespace

// Each pass sets the trim and then looks at the duration it leaves. If nothing is left, the next
// pass tries one frame less, so with a frame of 1920 a trim of 5000 goes on to 3080, 1160 and 0.
// It ends at 0 at the latest, and after one pass when there is no document to give a frame length.
void TVideoObject::SetStartTrim(VostTime trim) {
  const VostTime frame = GetDoc() == nullptr ? 0 : GetDoc()->GetVideoFrameVostDuration();
  for (;;) {
    const VostTime a = GetAbsoluteStartTimeOfVideoClip(false);
    // With no visible video there is no start to align, so the trim is stored as asked.
    if (IsSpanBound(a)) {
      fStartTrim = trim;
      return;
    }
    // The current start already includes the old trim, so taking that off gives the untrimmed
    // start. Untrimmed at 500 with a trim of 3000, the video would start at 3500; with frames of
    // 1920 that rounds to 3840, and the stored trim becomes 3340.
    const VostTime t = RoundedToVideoFrame(a - fStartTrim + trim);
    const VostTime a2 = GetAbsoluteStartTimeOfVideoClip(false);
    fStartTrim = t - (a2 - fStartTrim);
    if (GetDuration() > 0 || trim <= 0 || frame <= 0)
      return;
    trim = std::max<VostTime>(0, trim - frame);
  }
}

// Works as SetStartTrim does, with the signs turned round because an end trim moves the end to an
// earlier time.
void TVideoObject::SetEndTrim(VostTime trim) {
  const VostTime frame = GetDoc() == nullptr ? 0 : GetDoc()->GetVideoFrameVostDuration();
  for (;;) {
    const VostTime a = GetAbsoluteEndxTimeOfVideoClip(false);
    if (IsSpanBound(a)) {
      fEndTrim = trim;
      return;
    }
    // Adding the old trim gives the untrimmed end. From 10000 with a trim of 1000 the end would be
    // 9000; with frames of 1920 that rounds to 9600, and the stored trim becomes 400.
    const VostTime t = RoundedToVideoFrame(a + fEndTrim - trim);
    const VostTime a2 = GetAbsoluteEndxTimeOfVideoClip(false);
    fEndTrim = (a2 + fEndTrim) - t;
    if (GetDuration() > 0 || trim <= 0 || frame <= 0)
      return;
    trim = std::max<VostTime>(0, trim - frame);
  }
}

// ---- transitions between children ----

TVideoXFadeEffect* TVideoObject::FindTransitionBetweenChildren(const TVideoObject* a, const TVideoObject* b) const {
  for (long i = 0; i < GetChildrenCount(); ++i) {
    auto* transition = dynamic_cast<TVideoXFadeEffect*>(GetChild(i));
    if (transition == nullptr)
      continue;
    const TVideoObject* first = transition->GetFirstObject();
    const TVideoObject* second = transition->GetSecondObject();
    if ((first == a && second == b) || (first == b && second == a))
      return transition;
  }
  return nullptr;
}

namespace {

// How two overlapping objects meet: kind 0 when a leads into b, 1 when b leads into a, 2 when one
// lies inside the other. The span is their common time, and from and to are the progress at its
// two ends.
struct TransitionLayout {
  int kind;
  VostTime start, end;
  float from, to;
};

// The two must overlap, or the end comes before the start. With a at 0 to 100, b at 60 to 160
// gives kind 0 over 60 to 100, progress 0 to 1, and b at 20 to 50 gives kind 2 over 20 to 50, held
// at 0.5. With a at 60 to 160 and b at 0 to 100 it is kind 1, progress 1 to 0. Equal spans count
// as kind 2.
TransitionLayout LayoutOf(VostTime aStart, VostTime aEnd, VostTime bStart, VostTime bEnd) {
  if (bStart > aStart)
    return aEnd > bEnd ? TransitionLayout{2, bStart, bEnd, 0.5f, 0.5f} : TransitionLayout{0, bStart, aEnd, 0.0f, 1.0f};
  return aEnd > bEnd ? TransitionLayout{1, aStart, bEnd, 1.0f, 0.0f} : TransitionLayout{2, aStart, aEnd, 0.5f, 0.5f};
}

}  // namespace

TVideoXFadeEffect* TVideoObject::GetTransitionFor(TVideoObject* a, TVideoObject* b) {
  if (TVideoXFadeEffect* found = FindTransitionBetweenChildren(a, b))
    return found;
  // The unique pointer gives up the transition here, since from _AddChild on it belongs to the
  // tree.
  TVideoXFadeEffect* transition = MakeTransitionFor(a, b, false).release();
  _AddChild(transition);
  return transition;
}

std::unique_ptr<TVideoXFadeEffect> TVideoObject::MakeTransitionFor(TVideoObject* a, TVideoObject* b,
                                                                   bool includeHidden) {
  const TransitionLayout layout = LayoutOf(
      a->GetAbsoluteStartTimeOfVideoClip(includeHidden), a->GetAbsoluteEndxTimeOfVideoClip(includeHidden),
      b->GetAbsoluteStartTimeOfVideoClip(includeHidden), b->GetAbsoluteEndxTimeOfVideoClip(includeHidden));
  TVostDoc* doc = GetDoc();
  // The document keeps the effects of transitions that have gone, so a pair that overlaps again
  // gets its former effect back.
  TVideoXFadeEffectDesc* remembered = doc == nullptr ? nullptr : doc->FindEffectDescInOldTransitions(a, b);
  std::unique_ptr<TVideoXFadeEffect> transition;
  if (remembered == nullptr) {
    transition = std::make_unique<TVideoXFadeEffect>(doc, layout.kind, layout.from, layout.to);
  } else if (remembered->fKeepParameters) {
    transition = std::make_unique<TVideoXFadeEffect>(doc, layout.kind, remembered->fDesc, -1.0f, -1.0f, true);
  } else if (remembered->fKind == layout.kind) {
    // The overlap has the same kind as before, so the progress stored in the remembered
    // description still fits and is used again.
    float from = 0.0f;
    float to = 0.0f;
    GetFromAndToParamOfTransition(remembered->fDesc, from, to);
    transition = std::make_unique<TVideoXFadeEffect>(doc, layout.kind, remembered->fDesc, from, to, false);
  } else {
    // The pair now meets in another way, so the effect is kept but its progress comes from the new
    // layout. A pair remembered as kind 0 and now of kind 1 runs from 1 to 0.
    transition =
        std::make_unique<TVideoXFadeEffect>(doc, layout.kind, remembered->fDesc, layout.from, layout.to, false);
  }
  transition->SetJoinedObjects(a, b);
  // Placed in this object's time, not yet one of its children.
  transition->__SetPos(TVostWSObjPos{this, 0, layout.start - GetAbsoluteStartTime(), 0});
  transition->_SetLength(layout.end - layout.start);
  return transition;
}

// Goes through the whole tree below this object. The index moves on only when a child stays,
// because a removal brings the next child into the same place.
long TVideoObject::RemoveUnusedTransitions() {
  long removed = 0;
  for (long i = 0; i < GetChildrenCount();) {
    TVostWSObj* child = GetChild(i);
    auto* transition = dynamic_cast<TVideoXFadeEffect*>(child);
    if (transition && !transition->IsStillUseful()) {
      // Asked before LeaveTree, which may change the link to the document. With a document the
      // transition is kept there; without one nobody else would free it.
      const bool owned = transition->GetDoc() != nullptr;
      transition->LeaveTree();
      if (!owned)
        delete transition;
      ++removed;
      continue;
    }
    // Transitions that stay are not searched themselves, only the other video objects.
    if (auto* video = dynamic_cast<TVideoObject*>(child); video && !transition)
      removed += video->RemoveUnusedTransitions();
    ++i;
  }
  return removed;
}
