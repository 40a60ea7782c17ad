/*
 * Keeps the ordered list of selected (object, view) pairs, with a hash index over it, and
 * announces changes through the notification center. The array, the index, the stale flag and the
 * gap count form one state: edits change them together, and readers go through objArray() or
 * memberIndex(), which first bring them up to date. Adding, removing, clearing and changing kind
 * or bounds all end in post(), which notifies at once or queues the selection while a PostsHeld is
 * alive. Questions about time, audio and video go to each member's timeline object under its
 * document's read lock.
 */
#include "Source/MI/Model/MIWSSelection.h"

#include <algorithm>
#include <atomic>

#include "Source/MI/Model/MINotificationCenter.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostWSObj.h"
#include "Zz/ZzException.h"
#include "Zz/ZzLocker.h"

namespace {

// Atomic, so a count can be read without a lock; relaxed order is enough because no other data is
// published through it.
std::atomic<long> gLiveSelections{0};

// Runs `read` under the read lock of the object's document, or without a lock when the object
// belongs to no document. The result is made before the guard is released, so `read` should return
// a value, not a reference into the object.
template <class F>
auto ReadWS(const TVostWSObj* object, F read) {
  TVostDoc* doc = object->GetDoc();
  if (doc == nullptr)
    return read(*object);
  ZzReadLockGuard<TVostDoc> guard(*doc);
  return read(*object);
}

// An object with no timeline object counts as starting at 0, and AbsoluteEnd() likewise gives 0,
// so it takes part in comparisons as an empty span at the origin.
VostTime AbsoluteStart(const MIObject* object) {
  const TVostWSObj* ws = object->WSObject();
  return ws == nullptr ? 0 : ReadWS(ws, [](const TVostWSObj& o) { return o.GetAbsoluteStartTime(); });
}

VostTime AbsoluteEnd(const MIObject* object) {
  const TVostWSObj* ws = object->WSObject();
  // Start and duration are read under one lock, so a writer cannot move the object between the two
  // and produce an end that never existed.
  return ws == nullptr ? 0
                       : ReadWS(ws, [](const TVostWSObj& o) { return o.GetAbsoluteStartTime() + o.GetDuration(); });
}

bool ContainsAudio(const MIObject* object) {
  const TVostWSObj* ws = object->WSObject();
  return ws != nullptr && ReadWS(ws, [](const TVostWSObj& o) { return o.ContainsAudio(false); });
}

bool ContainsVideo(const MIObject* object, bool includeHidden, bool keyed) {
  const TVostWSObj* ws = object->WSObject();
  return ws != nullptr &&
         ReadWS(ws, [includeHidden, keyed](const TVostWSObj& o) { return o.ContainsVideo(includeHidden, keyed); });
}

bool IsOfType(const MISelectionEntry& e, int32_t type) { return e.object->getType() == type; }

}  // namespace

MIRepPort* MISelectionEntry::representation() const {
  // A gap in the array has no object and so yields null here, which lets clear() walk the array
  // without closing gaps first.
  return object ? object->findRepresentationInView(viewId) : nullptr;
}

MIWSSelection::MIWSSelection() { gLiveSelections.fetch_add(1, std::memory_order_relaxed); }

MIWSSelection::~MIWSSelection() { gLiveSelections.fetch_sub(1, std::memory_order_relaxed); }

long MIWSSelection::LiveCount() { return gLiveSelections.load(std::memory_order_relaxed); }

// Copies through the other's accessors, so gaps are closed and the bounds come out in order:
// bounds set as 50 and 20 are copied as 20 and 50. The copy does not notify and touches no
// representation.
VostObjCPtr<MIWSSelection> MIWSSelection::initWithExistingSelection(const MIWSSelection& other) {
  auto copy = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
  copy->fType = other.fType;
  copy->fObjectArray = other.objArray();
  // The new selection's index is empty but not marked stale; without this mark, containsObject()
  // would find none of the copied members.
  copy->reindex();
  copy->fStartTime = other.startTime();
  copy->fEndxTime = other.endxTime();
  return copy;
}

namespace {

// The selections that changed while posts are held, each once, kept alive until they post.
struct HeldSelectionPosts {
  // How many PostsHeld objects are alive; at 0, post() notifies directly.
  int depth = 0;
  std::vector<VostObjCPtr<MIWSSelection>> pending;
};

HeldSelectionPosts& HeldPosts() {
  // One state shared by all selections and holders, made on first use. It has no lock of its own.
  static HeldSelectionPosts held;
  return held;
}

}  // namespace

MIWSSelection::PostsHeld::PostsHeld() { ++HeldPosts().depth; }

MIWSSelection::PostsHeld::~PostsHeld() {
  HeldSelectionPosts& held = HeldPosts();
  // An inner holder ends without posting; the queue waits for the outermost one.
  if (--held.depth > 0)
    return;
  // An observer may change a selection again: that change posts at once.
  const std::vector<VostObjCPtr<MIWSSelection>> pending = std::move(held.pending);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly before observers
  // run and the next holding starts from nothing.
  held.pending.clear();
  for (const VostObjCPtr<MIWSSelection>& selection : pending)
    MINotificationCenter::Default().post(ZOVSelectionChangedNotification, selection.get());
}

void MIWSSelection::post() {
  HeldSelectionPosts& held = HeldPosts();
  if (held.depth == 0) {
    MINotificationCenter::Default().post(ZOVSelectionChangedNotification, this);
    return;
  }
  // Few selections change in one edit: a look along the list is enough.
  for (const VostObjCPtr<MIWSSelection>& selection : held.pending)
    if (selection.get() == this)
      return;
  // Retained, so a selection released by its owner before the hold ends still exists when its
  // notification goes out.
  held.pending.push_back(VostObjCPtr<MIWSSelection>::Retain(this));
}

// Gives the index from member to array place, rebuilding it only when stale. While it is fresh,
// the places count gaps too, so a removal in the middle does not shift the others.
std::unordered_map<MIWSSelection::Key, size_t, MIWSSelection::KeyHash>& MIWSSelection::memberIndex() const {
  if (!fSlotsStale)
    return fSlots;
  // Gaps are closed whenever the index goes stale, so the array's places are the members'.
  fSlots.clear();
  fSlots.reserve(fObjectArray.size());
  for (size_t i = 0; i < fObjectArray.size(); ++i)
    fSlots.emplace(KeyOf(fObjectArray[i]), i);
  fSlotsStale = false;
  return fSlots;
}

// Erasing gaps moves later members down, so the index is marked stale in the same step. It is
// const because the members and their order stay the same; only the storage changes.
void MIWSSelection::closeGaps() const {
  if (fGaps == 0)
    return;
  std::erase_if(fObjectArray, [](const MISelectionEntry& e) { return !e.object; });
  fGaps = 0;
  reindex();
}

long MIWSSelection::indexOfObject(const MISelectionEntry& entry) const {
  if (!containsObject(entry))
    return -1;
  // Closing gaps must come before the lookup: with A, B, C and A removed, B is stored at place 1,
  // but its index among members is 0. The close makes the index stale, so memberIndex() rebuilds
  // it with the final places.
  closeGaps();
  return static_cast<long>(memberIndex().at(KeyOf(entry)));
}

void MIWSSelection::addObject(MIObject* object, int32_t viewId) {
  if (object == nullptr)
    return;
  // The entry holds its own reference, which then moves into the array.
  MISelectionEntry entry{VostObjCPtr<MIObject>::Retain(object), viewId};
  // Refusing a pair that is already present keeps keys unique, so each has one place in the index.
  // The same object in another view is a different pair and is accepted.
  if (containsObject(entry))
    return;
  if (MIRepPort* rep = entry.representation()) {
    rep->setSelected(true);
    rep->setNeedsDisplay();
  }
  // Must run before the push: the array's size is then the place the entry will take, and the
  // entry still holds the object its key is read from.
  memberIndex().emplace(KeyOf(entry), fObjectArray.size());
  fObjectArray.push_back(std::move(entry));
  post();
}

// Drops the member by emptying its entry instead of shifting the array, then unmarks its
// representation and posts.
void MIWSSelection::removeObject(MIObject* object, int32_t viewId) {
  // This reference keeps the object alive after the array lets go of its own, since the
  // representation is looked up through it below.
  const MISelectionEntry entry{VostObjCPtr<MIObject>::Retain(object), viewId};
  const auto slot = memberIndex().find(KeyOf(entry));
  if (slot != fSlots.end()) {
    // Copied out first, because erasing the slot invalidates the iterator.
    const size_t index = slot->second;
    fSlots.erase(slot);
    // The last entry can go at once, as no other place changes. Elsewhere a gap is left: removing
    // B from A, B, C keeps C at place 2, so the index stays valid.
    if (index + 1 == fObjectArray.size()) {
      fObjectArray.pop_back();
    } else {
      fObjectArray[index].object.reset();
      ++fGaps;
    }
  }
  if (MIRepPort* rep = entry.representation()) {
    rep->setSelected(false);
    rep->setNeedsDisplay();
  }
  post();
}

void MIWSSelection::clear() {
  // The array may still hold gaps when no member is left: removing A and then B from A, B leaves
  // one gap. They are dropped here without a notification, since the content does not change.
  if (count() == 0) {
    fObjectArray.clear();
    fGaps = 0;
    return;
  }
  for (const MISelectionEntry& e : fObjectArray)
    if (MIRepPort* rep = e.representation()) {
      rep->setSelected(false);
      rep->setNeedsDisplay();
    }
  fObjectArray.clear();
  fSlots.clear();
  fSlotsStale = false;
  fGaps = 0;
  post();
}

// Switching kind drops all members but leaves the bounds as they were; setting the kind it already
// has does nothing, and posts nothing.
void MIWSSelection::setTimeSliceType() {
  if (fType == kTimeSliceType)
    return;
  fObjectArray.clear();
  fSlots.clear();
  fSlotsStale = false;
  fGaps = 0;
  fType = kTimeSliceType;
  post();
}

void MIWSSelection::setObjectsType() {
  if (fType == kObjectsType)
    return;
  fObjectArray.clear();
  fSlots.clear();
  fSlotsStale = false;
  fGaps = 0;
  fType = kObjectsType;
  post();
}

// Stores the bound as given, even past the other one; startTime() and endxTime() put the two in
// order when read. It posts even if the value is the same.
void MIWSSelection::setStartTime(VostTime t) {
  fStartTime = t;
  post();
}

void MIWSSelection::setEndxTime(VostTime t) {
  fEndxTime = t;
  post();
}

// Rounds both bounds to video frames, using the document of the first member. Nothing happens for
// an objects selection, without video, or when that member has no document.
void MIWSSelection::adjustSelectionTimesToVideo() {
  if (fType != kTimeSliceType || !containsVideo(true, true))
    return;
  // containsVideo() was true, so there is at least one member and front() is valid.
  const TVostWSObj* ws = objArray().front().object->WSObject();
  const TVostDoc* doc = ws != nullptr ? ws->GetDoc() : nullptr;
  if (doc == nullptr)
    return;
  VostTime start = fStartTime;
  VostTime end = fEndxTime;
  doc->RoundVostTimeToNearestVideoFrame(start);
  doc->RoundVostTimeToNearestVideoFrame(end);
  // Each setter posts, so this makes two notifications unless the caller holds a PostsHeld.
  setStartTime(start);
  setEndxTime(end);
}

// Distance between the two bounds whatever their order, and for either kind; length() instead
// measures the members of an objects selection.
VostTime MIWSSelection::duration() const {
  const VostTime d = fEndxTime - fStartTime;
  return d < 0 ? -d : d;
}

VostTime MIWSSelection::length() const {
  if (fType == kTimeSliceType)
    return endxTime() - startTime();
  const MIObject* left = getLeftMostObject();
  const MIObject* right = getRightMostObject();
  if (left == nullptr || right == nullptr)
    return 0;
  // Members at 10–30 and 20–50 give 50 − 10 = 40; empty time between members counts too.
  return AbsoluteEnd(right) - AbsoluteStart(left);
}

MIObject* MIWSSelection::getLeftMostObject() const {
  MIObject* best = nullptr;
  VostTime bestStart = 0;
  for (const MISelectionEntry& e : objArray()) {
    const VostTime start = AbsoluteStart(e.object.get());
    // The null test takes the first member whatever its start, so the initial 0 is never compared.
    // The strict comparison gives a tie to the member added first.
    if (best == nullptr || start < bestStart) {
      best = e.object.get();
      bestStart = start;
    }
  }
  return best;
}

MIObject* MIWSSelection::getRightMostObject() const {
  MIObject* best = nullptr;
  VostTime bestEnd = 0;
  for (const MISelectionEntry& e : objArray()) {
    const VostTime end = AbsoluteEnd(e.object.get());
    if (best == nullptr || end > bestEnd) {
      best = e.object.get();
      bestEnd = end;
    }
  }
  return best;
}

bool MIWSSelection::containsVideo(bool includeHidden, bool transparentTextClip) const {
  // Whichever objArray() call runs first closes the gaps and the other then changes nothing, so
  // both iterators belong to the same array. The queries below rely on this too.
  return std::any_of(objArray().begin(), objArray().end(), [&](const MISelectionEntry& e) {
    return ContainsVideo(e.object.get(), includeHidden, transparentTextClip);
  });
}

bool MIWSSelection::containsAudio() const {
  return std::any_of(objArray().begin(), objArray().end(),
                     [](const MISelectionEntry& e) { return ContainsAudio(e.object.get()); });
}

bool MIWSSelection::containsOnlyAudio() const {
  return std::none_of(objArray().begin(), objArray().end(),
                      [](const MISelectionEntry& e) { return ContainsVideo(e.object.get(), false, true); });
}

bool MIWSSelection::containsVideoTransitions() const {
  return std::any_of(objArray().begin(), objArray().end(),
                     [](const MISelectionEntry& e) { return IsOfType(e, kMITypeTransition); });
}

bool MIWSSelection::containsOnlyVideoTransitions() const {
  // all_of holds for an empty range, so the emptiness test is what makes an empty selection answer
  // false.
  return !objArray().empty() && std::all_of(objArray().begin(), objArray().end(), [](const MISelectionEntry& e) {
    return IsOfType(e, kMITypeTransition);
  });
}

bool MIWSSelection::containsTextClips() const {
  return std::any_of(objArray().begin(), objArray().end(),
                     [](const MISelectionEntry& e) { return IsOfType(e, kMITypeTextClip); });
}

bool MIWSSelection::containsOnlyTextClips() const {
  return std::all_of(objArray().begin(), objArray().end(),
                     [](const MISelectionEntry& e) { return IsOfType(e, kMITypeTextClip); });
}

// True when the members with audio share one parent and do not overlap in time. Members under
// another selected member are left out first, since their time lies within an ancestor's.
bool MIWSSelection::audioMembersAreMadeOfNonOverlappingSiblings() const {
  std::vector<MISelectionEntry> members = putRepsThatContainAudioInArrayAndRemoveDescendants();
  if (members.empty())
    ZzThrowGeneric(
        "Sorry you are not allowed to call this with an empty selection (audioMembersAreMadeOfNonOverlappingSiblings)");
  if (members.size() == 1)
    return true;
  // WSObject() needs no null test here: ContainsAudio() let through only members that have one.
  const TVostWSObj* parent = members.front().object->WSObject()->GetParent();
  for (const MISelectionEntry& e : members)
    if (e.object->WSObject()->GetParent() != parent)
      return false;
  std::stable_sort(members.begin(), members.end(), [](const MISelectionEntry& a, const MISelectionEntry& b) {
    return AbsoluteStart(a.object.get()) < AbsoluteStart(b.object.get());
  });
  // After sorting by start, comparing neighbours is enough: if each ends by the next one's start,
  // no later one can reach back. Spans 0–10 and 10–20 only touch and pass; 0–12 and 10–20 fail.
  for (size_t i = 1; i < members.size(); ++i)
    if (AbsoluteEnd(members[i - 1].object.get()) > AbsoluteStart(members[i].object.get()))
      return false;
  return true;
}

template <class Keep>
MIWSSelection* MIWSSelection::Filter(Keep keep) {
  // Gaps go first, because `keep` reads the object's type and a gap has no object. It also makes
  // the size comparison below count only dropped members.
  closeGaps();
  const size_t before = fObjectArray.size();
  std::erase_if(fObjectArray, [&](const MISelectionEntry& e) { return !keep(e); });
  if (fObjectArray.size() != before)
    reindex();
  return this;
}

MIWSSelection* MIWSSelection::discardVideoTransitions() {
  return Filter([](const MISelectionEntry& e) { return !IsOfType(e, kMITypeTransition); });
}

MIWSSelection* MIWSSelection::keepOnlyVideoTransitions() {
  return Filter([](const MISelectionEntry& e) { return IsOfType(e, kMITypeTransition); });
}

MIWSSelection* MIWSSelection::discardTextClips() {
  return Filter([](const MISelectionEntry& e) { return !IsOfType(e, kMITypeTextClip); });
}

MIWSSelection* MIWSSelection::discardVideoClips() {
  return Filter([](const MISelectionEntry& e) { return !IsOfType(e, kMITypeVideoClip); });
}

std::vector<MISelectionEntry> MIWSSelection::putRepsInArrayAndRemoveDescendants() const {
  const std::vector<MISelectionEntry>& members = objArray();
  // Any member, in any view, hides what is under it: one walk up from each member. The
  // members are looked up in a sorted copy, without a hash table of one node per member.
  std::vector<const MIObject*> selected;
  // Plain pointers suffice, as the selection's own references keep the objects alive during the
  // walk.
  selected.reserve(members.size());
  for (const MISelectionEntry& e : members)
    selected.push_back(e.object.get());
  std::sort(selected.begin(), selected.end());
  std::vector<MISelectionEntry> out;
  out.reserve(members.size());
  for (const MISelectionEntry& e : members) {
    bool underAnother = false;
    // The walk goes past unselected ancestors up to the root, so a selected grandparent hides a
    // member even if the parent is not selected. An object selected in two views is kept twice, as
    // it is not its own ancestor.
    for (const MIObject* p = e.object->parentObject(); p != nullptr && !underAnother; p = p->parentObject())
      underAnother = p != e.object.get() && std::binary_search(selected.begin(), selected.end(), p);
    if (!underAnother)
      out.push_back(e);
  }
  return out;
}

std::vector<MISelectionEntry> MIWSSelection::putRepsThatContainAudioInArrayAndRemoveDescendants() const {
  std::vector<MISelectionEntry> out = putRepsInArrayAndRemoveDescendants();
  // Filtered after descendants are removed, so a member hidden by a selected ancestor does not
  // come back for having audio.
  std::erase_if(out, [](const MISelectionEntry& e) { return !ContainsAudio(e.object.get()); });
  return out;
}

VostObjCArchivable* MIWSSelection::initFromArchive(VostArchiveHandler* handler) {
  if (VostObjCArchivable::initFromArchive(handler) == nullptr)
    return nullptr;
  // The fields must be read in the order writeToArchive() writes them: kind, start, end. Members
  // are not archived, so a restored selection is empty.
  fType = static_cast<int32_t>(handler->ReadSInt32());
  fStartTime = handler->ReadVostTime();
  fEndxTime = handler->ReadVostTime();
  fObjectArray.clear();
  fSlots.clear();
  fSlotsStale = false;
  fGaps = 0;
  // Failure is checked once, after all reads; on failure the fields have already been overwritten
  // and null is returned.
  return handler->HasReadFailed() ? nullptr : this;
}

// Stops at the first write that fails. The bounds are written as stored, not in order, so a
// reversed pair survives the round trip.
bool MIWSSelection::writeToArchive(VostArchiveHandler* handler) const {
  const long type = fType;
  return VostObjCArchivable::writeToArchive(handler) && handler->WriteSInt32(type) &&
         handler->WriteVostTime(fStartTime) && handler->WriteVostTime(fEndxTime);
}
