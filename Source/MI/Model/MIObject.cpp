/*
 * Keeps the interface's tree of objects in step with the engine's workspace tree, and both with
 * what the timelines draw. An object holds a counted reference to its engine object, retains its
 * children in stacking order (last is topmost) and names its parent weakly. Engine values are read
 * under the document's read lock through one helper, while structural edits change the interface
 * list and the engine list, then refresh the representations and the snap database. Objects can
 * leave the tree and return to remembered places, singly or many at once; the batch versions work
 * out the places a one-by-one sequence would have given, then edit each list in a single pass.
 */
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIWSSelection.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "Source/MI/Model/MIPlaceCounter.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/_ME/MEVAORouting.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzLocker.h"

std::atomic<long> MIObject::sLiveCount{0};

namespace {

// Holds the document's interface lock for a scope; nothing without a document.
class InterfaceWriteLock {
public:
  explicit InterfaceWriteLock(MIDocumentPort* doc) : fDoc(doc) {
    if (fDoc != nullptr)
      fDoc->lockWrite();
  }
  ~InterfaceWriteLock() {
    if (fDoc != nullptr)
      fDoc->unlockWrite();
  }
  // A copy would release the same lock a second time at the end of its scope.
  InterfaceWriteLock(const InterfaceWriteLock&) = delete;
  InterfaceWriteLock& operator=(const InterfaceWriteLock&) = delete;

private:
  MIDocumentPort* fDoc;
};

// Holds the engine document's write lock for a scope; nothing without a document.
class MIEngineListLock {
public:
  explicit MIEngineListLock(TVostDoc* doc) : fDoc(doc) {
    if (fDoc != nullptr)
      fDoc->LockWrite();
  }
  ~MIEngineListLock() {
    if (fDoc != nullptr)
      fDoc->UnlockWrite();
  }
  MIEngineListLock(const MIEngineListLock&) = delete;
  MIEngineListLock& operator=(const MIEngineListLock&) = delete;

private:
  TVostDoc* fDoc;
};

// One edit of a list among edits made in turn: the list (null: none), its size before
// any of the edits, and the place of the edit (-1: none, or at the end for an insertion).
struct MIListEdit {
  // Serves as an identity key while places are computed; MIInsertionsByList casts it back to the
  // list's real type.
  const void* list = nullptr;
  // The same for all edits of one list, however many come before this one: the functions below
  // account for the earlier edits themselves.
  long listSize = 0;
  long place = -1;
};

// Removals made in turn, each given with its place before any of them: the place each
// has at its own turn, once those before it are gone (-1 for none).
std::vector<long> MIPlacesOfRemovalsInTurn(const std::vector<MIListEdit>& edits) {
  // For a list of five with removals at 1, 3 and 0, the results are 1, 2 and 0: the second has one
  // earlier removal below it, the third has none. The places given must be distinct, since one
  // child can be removed just once.
  std::unordered_map<const void*, MIPlaceCounter> counters;
  std::vector<long> places(edits.size(), -1);
  for (size_t i = 0; i < edits.size(); ++i) {
    const MIListEdit& edit = edits[i];
    if (edit.list == nullptr || edit.place < 0)
      continue;
    // The counter is made from the first edit met for a list, and later edits of that list reuse
    // it; lists do not influence each other.
    MIPlaceCounter& removed = counters.try_emplace(edit.list, edit.listSize).first->second;
    places[i] = edit.place - removed.markedBefore(edit.place);
    removed.mark(edit.place);
  }
  return places;
}

// Insertions made in turn, each given with its place at its own turn (outside the list
// as it is then: at its end): the place each has in the list they leave (-1 for none).
// The last one stands where it was put; each one before it takes, among the places the
// later ones leave free, the one of its rank.
std::vector<long> MIPlacesOfInsertionsInTurn(const std::vector<MIListEdit>& edits) {
  // Take a list A B, then X inserted at 1 and Y at 0. One by one this gives A X B, then Y A X B.
  // Here the ranks are 1 and 0; going backwards, Y takes place 0 and X takes the free place of
  // rank 1 among 1, 2 and 3, which is 2.
  std::unordered_map<const void*, long> inserted;
  std::vector<long> ranks(edits.size(), -1);
  for (size_t i = 0; i < edits.size(); ++i) {
    const MIListEdit& edit = edits[i];
    if (edit.list == nullptr)
      continue;
    // The post-increment gives the size just before this insertion and counts it for the next. In
    // a list of two, the second insertion sees a size of 3, so a place of -1 or 7 becomes 3, the
    // end.
    const long sizeThen = edit.listSize + inserted[edit.list]++;
    ranks[i] = edit.place < 0 || edit.place > sizeThen ? sizeThen : edit.place;
  }
  std::unordered_map<const void*, MIPlaceCounter> counters;
  std::vector<long> places(edits.size(), -1);
  // Backwards, because a later insertion shifts the earlier ones and is not shifted by them. The
  // decrement sits in the condition since the index is unsigned and could not go below zero.
  for (size_t i = edits.size(); i-- > 0;) {
    const MIListEdit& edit = edits[i];
    if (edit.list == nullptr)
      continue;
    // By now the count holds the list's total of insertions, so the counter spans the finished
    // list: two children and two insertions make four places.
    MIPlaceCounter& taken = counters.try_emplace(edit.list, edit.listSize + inserted[edit.list]).first->second;
    places[i] = taken.unmarkedAt(ranks[i]);
    taken.mark(places[i]);
  }
  return places;
}

// The insertions of edits made in turn (MIPlacesOfInsertionsInTurn), by list: each with the
// place it takes and the child, `childAt(i)` for edit i. Each list's insertions are listed at
// their number from the start: grown by doubling, a list of a hundred thousand would take
// several times its size in new memory.
template <class List, class Child, class ChildAt>
std::unordered_map<List*, std::vector<std::pair<long, Child*>>> MIInsertionsByList(const std::vector<MIListEdit>& edits,
                                                                                    ChildAt childAt) {
  // List must be the very type whose pointers were stored in the edits, because they come back
  // from void pointers by a plain cast. The edits must all be passed together: a place in the
  // finished list depends on the later insertions too.
  const std::vector<long> places = MIPlacesOfInsertionsInTurn(edits);
  std::unordered_map<const void*, size_t> counts;
  for (const MIListEdit& edit : edits)
    if (edit.list != nullptr)
      ++counts[edit.list];
  std::unordered_map<List*, std::vector<std::pair<long, Child*>>> byList;
  for (const auto& [list, count] : counts)
    byList[static_cast<List*>(const_cast<void*>(list))].reserve(count);
  for (size_t i = 0; i < edits.size(); ++i)
    if (edits[i].list != nullptr)
      byList[static_cast<List*>(const_cast<void*>(edits[i].list))].emplace_back(places[i], childAt(i));
  return byList;
}

// Whether no object is listed twice: a sorted copy of the addresses answers without a
// hash table of one node per object (a delete of 100,000 objects).
bool MIObjectsAreDistinct(const std::vector<MIObject*>& objects) {
  std::vector<const MIObject*> sorted(objects.begin(), objects.end());
  std::sort(sorted.begin(), sorted.end());
  // Two null entries count as a repeat as well. That costs the callers no more than the use of
  // their set, as they skip nulls themselves.
  return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

// The low edges belong to the rectangle and the high ones do not, so a point on the border of two
// adjoining frames hits one of them. With x 10 and width 5, 10 is inside and 15 is outside.
bool IsPointInHalfOpenRect(NSPoint p, const NSRect& r) {
  return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

}  // namespace

// Needs an engine object: callers test fWSObject first. The result is returned by value, so
// nothing read under the lock is referred to after it, provided the callable does not return a
// pointer into the object. The definition has to stand above its users, because its return type is
// deduced from the body.
template <class F>
auto MIObject::ReadWS(F read) const {
  TVostDoc* doc = fWSObject->GetDoc();
  if (doc == nullptr)
    return read(*fWSObject);
  ZzReadLockGuard<TVostDoc> guard(*doc);
  return read(*fWSObject);
}

// The count is a plain tally that orders no other memory, so relaxed increments are enough; the
// destructor takes its one off at the end.
MIObject::MIObject() { sLiveCount.fetch_add(1, std::memory_order_relaxed); }

MIObject::MIObject(TVostWSObj* object) : MIObject() { setVostWSObject(object); }

MIObject::~MIObject() {
  // Set before anything is released: letting go of the partner below may run the partner's
  // destructor, which reads this flag to see that this object is already on its way out.
  fIsBeingDealloced = true;
  // A source and its rendered object hold each other: the one going away lets go first.
  if (fFrozenObject && !fFrozenObject->fIsBeingDealloced)
    fFrozenObject.reset();
  if (fFreezeSource && !fFreezeSource->fIsBeingDealloced)
    fFreezeSource.reset();
  if (fDivirizDoc != nullptr)
    fDivirizDoc->deleteFromSnapDB(this);
  {
    // The list of representations is emptied under the document's interface lock; the block ends
    // the lock before the children are touched.
    InterfaceWriteLock lock(fDivirizDoc);
    fRepresentations.clear();
  }
  // A child may outlive this object when somebody else retains it, so it must not go on naming
  // this one as its parent. A child that names another parent by now is left alone.
  for (const VostObjCPtr<MIObject>& child : fChildren)
    if (child->fParentObject.get() == this)
      child->fParentObject.reset();
  fChildren.clear();
  if (fWSObject != nullptr)
    fWSObject->ReleaseMIObjectRef();
  sLiveCount.fetch_sub(1, std::memory_order_relaxed);
}

void MIObject::refreshSnapDB() {
  if (fDivirizDoc != nullptr)
    fDivirizDoc->refreshSnapDB(this);
}

void MIObject::setVostWSObject(TVostWSObj* object) {
  if (fWSObject != nullptr)
    fWSObject->ReleaseMIObjectRef();
  fWSObject = object;
  // The remembered type belonged to the former engine object; without this reset getType would go
  // on answering with it.
  fFixedType.store(kMITypeUnknown, std::memory_order_relaxed);
  if (fWSObject == nullptr)
    return;
  fWSObject->AddMIObjectRef();
  // Kinds not listed keep the height they have; getHeight replaces a zero with a default when it
  // is first asked.
  switch (getType()) {
    case kMITypeUnknown:
    case kMITypeGroup:
    case kMITypeAudioProcessor:
      fHeight = kDefaultGroupRepresentationHeight;
      break;
    case kMITypeAudioClip:
    case kMITypeVideoClip:
    case kMITypeTextClip:
      fHeight = kDefaultClipRepresentationHeight;
      break;
    default:
      break;
  }
}

// With a document, identity decides: an object of the top-level type that is not this document's
// own container answers false. The type decides when there is no document to ask.
bool MIObject::isTLC() const {
  return fDivirizDoc != nullptr ? fDivirizDoc->topLevelContainer() == this : getType() == kMITypeTLC;
}

// An object without an engine object has the unknown type and therefore counts as a container.
bool MIObject::isContainer() const {
  switch (getType()) {
    case kMITypeUnknown:
    case kMITypeGroup:
    case kMITypeAudioProcessor:
    case kMITypeTLC:
    case kMITypeVideoEffect:
      return true;
    default:
      return false;
  }
}

int32_t MIObject::getType() const {
  if (fWSObject == nullptr)
    return kMITypeUnknown;
  // Asked for every selected object by every menu item's check: the kinds whose type never
  // changes are answered without the document's lock, from this object once read.
  const int32_t fixed = fFixedType.load(std::memory_order_relaxed);
  // The unknown type doubles as the mark for a type not read yet. Threads that arrive here
  // together store the same value for the same engine object, so relaxed access is enough.
  if (fixed != kMITypeUnknown)
    return fixed;
  if (fWSObject->HasFixedType()) {
    const int32_t type = static_cast<int32_t>(fWSObject->GetType());
    fFixedType.store(type, std::memory_order_relaxed);
    return type;
  }
  // A kind whose type can change is read afresh under the lock at each call and is not remembered.
  return ReadWS([](const TVostWSObj& o) { return static_cast<int32_t>(o.GetType()); });
}

VostTime MIObject::getLength() const {
  if (fWSObject == nullptr)
    return 0;
  return ReadWS([](const TVostWSObj& o) { return o.GetDuration(); });
}

VostTime MIObject::getHorizontalPos() const {
  if (fWSObject == nullptr)
    return 0;
  return ReadWS([](const TVostWSObj& o) { return o.GetStartTime(); });
}

bool MIObject::isMuted() const {
  if (fWSObject == nullptr)
    return false;
  return ReadWS([](const TVostWSObj& o) { return o.IsMuted(); });
}

std::string MIObject::title() const {
  if (fWSObject == nullptr)
    return "<UNKNOWN>";
  // Name, parent, type and routing are read in one pass under a single lock, so the title cannot
  // mix states from before and after an edit. The text is a copy and may leave the lock.
  return ReadWS([](const TVostWSObj& o) {
    std::string text = o.GetName();
    if (text.empty())
      text = "<UNKNOWN>";
    const TVostWSObj* parent = o.GetParent();
    const VostWSObjType type = o.GetType();
    const bool routed = type == VostWSObjType::kAudioClip || type == VostWSObjType::kContainer ||
                        type == VostWSObjType::kAudioProcessor || type == VostWSObjType::kVideoEffect;
    if (parent == nullptr || parent->GetType() != VostWSObjType::kTopLevelContainer || !routed)
      return text;
    // The suffix counts from one. With index 1, a stereo routing gives ",3-4" and a mono one ",2",
    // because a stereo index stands for a pair of channels.
    const MEVAORouting& routing = o.GetVAORouting();
    // Two 64-bit numbers of up to 20 characters, the comma, the dash and the terminator come to 43
    // characters, which fits.
    char suffix[48];
    const int64_t index = routing.index;
    if (routing.bStereo)
      std::snprintf(suffix, sizeof suffix, ",%" PRId64 "-%" PRId64, 2 * index + 1, 2 * index + 2);
    else
      std::snprintf(suffix, sizeof suffix, ",%" PRId64, index + 1);
    return text + suffix;
  });
}

std::string MIObject::description() const {
  // modelFrame is not const, since getHeight may fill in a default height on the way.
  MIObject* self = const_cast<MIObject*>(this);
  std::string children;
  for (const VostObjCPtr<MIObject>& child : fChildren) {
    char line[64];
    std::snprintf(line, sizeof line, "  %p(", static_cast<const void*>(child.get()));
    // The title is appended to the string outside the fixed buffer, so a long one is not cut off.
    children += line + child->title() + ")\n";
  }
  const MIRect frame = self->modelFrame();
  char head[160];
  std::snprintf(head, sizeof head, "\nMIObject:%p (TVostWSObject:%p)\nIn Document:%p ParentObject:%p\nChildren:\n{\n",
                static_cast<const void*>(this), static_cast<const void*>(fWSObject),
                static_cast<const void*>(fDivirizDoc), static_cast<const void*>(parentObject()));
  char tail[160];
  std::snprintf(tail, sizeof tail, "}\nFrame Origin: {%f,%f} Size:{%f, %f}\n", static_cast<double>(frame.origin.time),
                static_cast<double>(frame.origin.vpos), static_cast<double>(frame.size.duration),
                static_cast<double>(frame.size.height));
  return "\nTitle:" + title() + head + children + tail;
}

// --- representations

void MIObject::addRepresentation(MIRepPort* rep) {
  // A null is let through quietly because createRepresentationInView passes on whatever the view
  // gave it. The list keeps plain pointers and does not own the representations.
  if (rep == nullptr)
    return;
  rep->setRepresentedObject(this);
  fRepresentations.push_back(rep);
}

void MIObject::removeRepresentation(MIRepPort* rep) {
  if (rep == nullptr)
    return;
  std::erase(fRepresentations, rep);
}

MIRepPort* MIObject::createRepresentationInView(MITimelinePort* view) {
  if (view == nullptr)
    return nullptr;
  const int32_t type = getType();
  MIRepPort* rep = nullptr;
  // Depends on the numeric order of the type constants: kinds above the text clip, and the
  // top-level container, get no representation and the result is null. Check this test when a kind
  // is added.
  if (type != kMITypeTLC && type <= kMITypeTextClip) {
    rep = view->createRepresentation(this, view->MIRectToNSRect(modelFrame()));
    addRepresentation(rep);
  }
  refreshSnapDB();
  return rep;
}

MIRepPort* MIObject::createRepresentationsRecursively(MITimelinePort* view) {
  MIRepPort* rep = createRepresentationInView(view);
  // The parent's representation is made before the children's, whose frames are relative to it.
  // The walk goes over a retaining copy, so a change to the child list meanwhile does not disturb
  // it. Children are visited even when this object itself got no representation.
  for (const VostObjCPtr<MIObject>& child : std::vector<VostObjCPtr<MIObject>>(fChildren))
    child->createRepresentationsRecursively(view);
  return rep;
}

// Makes representations for this object alone, one call per timeline; the children are covered by
// createRepresentationsRecursively.
void MIObject::createAllRepresentations() {
  if (fDivirizDoc == nullptr)
    return;
  for (MITimelinePort* view : fDivirizDoc->timelines())
    createRepresentationInView(view);
}

// The first match wins, so the answer is well defined as long as an object has one representation
// per view.
MIRepPort* MIObject::findRepresentationInTLC(const MITimelinePort* view) const {
  for (MIRepPort* rep : fRepresentations)
    if (rep->timeline() == view)
      return rep;
  return nullptr;
}

MIRepPort* MIObject::findRepresentationInView(int32_t viewId) const {
  for (MIRepPort* rep : fRepresentations)
    if (rep->timeline() != nullptr && rep->timeline()->viewId() == viewId)
      return rep;
  return nullptr;
}

void MIObject::recreateFrame() {
  for (MIRepPort* rep : fRepresentations) {
    // The frame comes first, so that the tracking rectangle is refreshed against the new one.
    rep->recreateFrame();
    rep->refreshTrackingRect();
  }
}

void MIObject::recursivelyRecreateFrame() {
  recreateFrame();
  for (const VostObjCPtr<MIObject>& child : fChildren)
    child->recursivelyRecreateFrame();
}

void MIObject::refreshTrackingRect() {
  for (MIRepPort* rep : fRepresentations)
    rep->refreshTrackingRect();
}

// Goes through recreateFrame, so the whole subtree gets new frames along with new tracking
// rectangles. The moves below use it to carry a changed position down to the descendants.
void MIObject::recursivelyRefreshTrackingRect() {
  recreateFrame();
  for (const VostObjCPtr<MIObject>& child : fChildren)
    child->recursivelyRefreshTrackingRect();
}

void MIObject::invalidateRep() {
  for (MIRepPort* rep : fRepresentations)
    rep->invalidate();
  for (const VostObjCPtr<MIObject>& child : fChildren)
    child->invalidateRep();
  refreshSnapDB();
}

void MIObject::invalidateRepresentationsCachedImages() {
  for (MIRepPort* rep : fRepresentations)
    rep->invalidateCachedImage();
}

void MIObject::setRepresentationsNeedDisplay() {
  for (MIRepPort* rep : fRepresentations)
    rep->setNeedsDisplay();
}

void MIObject::setTitlesNeedDisplay() {
  for (MIRepPort* rep : fRepresentations) {
    MITimelinePort* view = rep->timeline();
    if (view == nullptr)
      continue;
    const NSRect frame = rep->frame();
    // The title is a band along the high edge of the frame. For a frame at y 20 with height 100
    // and a band of 15 pixels, it starts at 105 and ends at 120.
    const float t = view->MIVPosToPixel(kRepTitleHeight);
    // The frame is in the parent representation's coordinates: up to the view's through
    // the frames of the representations above (the top-level container has none).
    NSRect title{frame.x, frame.y + frame.height - t, frame.width, t};
    for (const MIObject* above = parentObject(); above != nullptr && !above->isTLC(); above = above->parentObject()) {
      // Without a representation of an ancestor in this view the climb stops, and the band is
      // marked with the offsets added so far.
      const MIRepPort* aboveRep = above->findRepresentationInTLC(view);
      if (aboveRep == nullptr)
        break;
      title.x += aboveRep->frame().x;
      title.y += aboveRep->frame().y;
    }
    view->setNeedsDisplayInRect(title);
  }
  for (const VostObjCPtr<MIObject>& child : fChildren)
    child->setTitlesNeedDisplay();
}

void MIObject::refreshCachedTitleStringImageInReps() {
  if (isTLC())
    return;
  for (MIRepPort* rep : fRepresentations)
    rep->refreshCachedTitleStringImage();
}

void MIObject::addToSelections() {
  for (MIRepPort* rep : fRepresentations)
    if (MITimelinePort* view = rep->timeline())
      view->addObjectToSelection(rep);
}

void MIObject::setSelectionsFromTime(VostTime from, VostTime to) {
  for (MIRepPort* rep : fRepresentations) {
    MITimelinePort* view = rep->timeline();
    if (view == nullptr)
      continue;
    // Clearing comes first, so that the view is left with this object as its selection; the range
    // is set once the object is in it.
    view->clearSelection();
    view->selectionSetTimeSliceType();
    view->addObjectToSelection(rep);
    view->setSelectionStartTime(from);
    view->setSelectionEndxTime(to);
  }
}

// The point is in the coordinates of the parent's representation and is converted to this one's
// before the children are asked. The result is the deepest representation hit, this object's own
// when no child is hit, or null when the point is outside or the object is not shown in the view.
MIRepPort* MIObject::hitTest(NSPoint p, const MITimelinePort* view) const {
  MIRepPort* rep = findRepresentationInTLC(view);
  if (rep == nullptr || !IsPointInHalfOpenRect(p, rep->frame()))
    return nullptr;
  const NSPoint local = rep->convertPointFromParent(p);
  // A collapsed object answers for its children, so they cannot be hit.
  if (isCollapsed())
    return rep;
  MIRepPort* transitionHit = nullptr;
  // From the end of the list, the top of the stack, downwards. The first ordinary child hit wins
  // at once, while a transition is merely remembered: it is returned if no other child lies under
  // the point, even one stacked lower.
  for (auto it = fChildren.rbegin(); it != fChildren.rend(); ++it) {
    const MIObject* child = it->get();
    if (child->getType() == kMITypeTransition) {
      if (transitionHit == nullptr)
        transitionHit = child->hitTest(local, view);
      continue;
    }
    if (MIRepPort* hit = child->hitTest(local, view))
      return hit;
  }
  return transitionHit != nullptr ? transitionHit : rep;
}

bool MIObject::deleteSelfAndChildren() {
  // Keeps the receiver alive although the parent lets go of it below.
  const VostObjCPtr<MIObject> keep = VostObjCPtr<MIObject>::Retain(this);
  // Each child takes itself out of fChildren while it is deleted, so the loop needs a copy. The
  // children go first, while this object is still in place as their parent.
  for (const VostObjCPtr<MIObject>& child : std::vector<VostObjCPtr<MIObject>>(fChildren))
    child->deleteSelfAndChildren();
  for (MIRepPort* rep : std::vector<MIRepPort*>(fRepresentations)) {
    InterfaceWriteLock lock(fDivirizDoc);
    removeRepresentation(rep);
  }
  MIObject* parent = parentObject();
  if (parent != nullptr) {
    InterfaceWriteLock lock(fDivirizDoc);
    parent->removeChild(this);
  }
  if (parent != nullptr && parent->fWSObject != nullptr && fWSObject != nullptr) {
    // Fetched once, before the removal, so that the document unlocked is the one that was locked,
    // whatever GetDoc would answer once the object has left the tree.
    TVostDoc* doc = fWSObject->GetDoc();
    if (doc != nullptr)
      doc->LockWrite();
    parent->fWSObject->_RemoveChild(fWSObject);
    if (doc != nullptr)
      doc->UnlockWrite();
  }
  if (fDivirizDoc != nullptr)
    fDivirizDoc->deleteFromSnapDB(this);
  return true;
}

// --- hierarchy

void MIObject::setParentObject(MIObject* parent) {
  // Changes the child's side alone; the parent's list is edited by the callers. The reference is
  // weak because the parent retains its children, and a strong one would keep both alive for good.
  fParentObject = parent != nullptr ? parent->weak() : MIWeakRef<MIObject>();
  refreshSnapDB();
}

long MIObject::indexOfChild(const MIObject* child) const {
  // The place the child last had is tried first. The child is read: a caller asks only
  // about a live object (a command keeps the children of a stacking order weakly).
  if (child == nullptr || child->fIndexInParentHint == kNotInAList)
    return -1;
  // The hint is checked against the list, so a stale one costs a search but gives no wrong answer.
  // The mark kNotInAList is trusted without a search: code that takes a child out may set it, and
  // code that lists a child must replace it, or the child would be reported missing.
  const long hint = child->fIndexInParentHint;
  if (hint >= 0 && hint < static_cast<long>(fChildren.size()) && fChildren[static_cast<size_t>(hint)].get() == child)
    return hint;
  // From the top of the stack down, where the children just moved or added stand; the
  // children passed learn their places.
  for (size_t i = fChildren.size(); i-- > 0;) {
    fChildren[i]->fIndexInParentHint = static_cast<long>(i);
    if (fChildren[i].get() == child)
      return static_cast<long>(i);
  }
  return -1;
}

// Used after edits of many children at once. It can be const because the hints are a cache kept in
// the children, and the list itself stays as it is.
void MIObject::renumberChildrenFrom(size_t from) const {
  for (size_t i = from; i < fChildren.size(); ++i)
    fChildren[i]->fIndexInParentHint = static_cast<long>(i);
}

void MIObject::addChild(MIObject* child) {
  // A child lists its parent, so only a child that names this object can be listed here
  // already: the others are appended without a search (a move in a large container).
  if (child == nullptr || (child->parentObject() == this && indexOfChild(child) >= 0))
    return;
  // The child goes on top of the stack. It has room for one place hint and one parent, so a caller
  // moving it from elsewhere takes it out of the old list first.
  fChildren.push_back(VostObjCPtr<MIObject>::Retain(child));
  child->fIndexInParentHint = static_cast<long>(fChildren.size()) - 1;
  child->setParentObject(this);
}

void MIObject::removeChild(MIObject* child) {
  const long index = indexOfChild(child);
  if (index < 0)
    return;
  // Written before the erase, which may give up the last reference to the child. The siblings
  // above now have hints one too high, which indexOfChild corrects when asked. The child's parent
  // reference is left to the caller.
  child->fIndexInParentHint = kNotInAList;
  fChildren.erase(fChildren.begin() + index);
}

void MIObject::moveChildToTopOfStack(MIObject* child) {
  const long index = indexOfChild(child);
  if (index < 0)
    return;
  // The extra reference keeps the child alive between the erase and the insertion.
  VostObjCPtr<MIObject> keep = fChildren[static_cast<size_t>(index)];
  fChildren.erase(fChildren.begin() + index);
  fChildren.push_back(std::move(keep));
  child->fIndexInParentHint = static_cast<long>(fChildren.size()) - 1;
}

// An object does not count as its own descendant, since the climb starts at the parent.
bool MIObject::isDescendantOf(const MIObject* other) const {
  for (const MIObject* p = parentObject(); p != nullptr; p = p->parentObject())
    if (p == other)
      return true;
  return false;
}

// Parents come before their children, and siblings in stacking order from the bottom. The pointers
// are not retained.
void MIObject::putAllFamilyInFlatArrayIncludingSelf(std::vector<MIObject*>* out) {
  out->push_back(this);
  for (const VostObjCPtr<MIObject>& child : fChildren)
    child->putAllFamilyInFlatArrayIncludingSelf(out);
}

MIObject* MIObject::findObjectRecursively(const TVostWSObj* object) {
  if (fWSObject == object)
    return this;
  for (const VostObjCPtr<MIObject>& child : fChildren)
    if (MIObject* found = child->findObjectRecursively(object))
      return found;
  return nullptr;
}

namespace {

std::vector<MIObject*> SortedByVPos(std::vector<MIObject*> objects) {
  // The stable sort leaves children of equal vertical position in their stacking order, lowest
  // first.
  std::stable_sort(objects.begin(), objects.end(),
                   [](const MIObject* a, const MIObject* b) { return a->getVerticalPos() < b->getVerticalPos(); });
  return objects;
}

}  // namespace

std::vector<MIObject*> MIObject::getVideoChildren() const {
  std::vector<MIObject*> out;
  for (const VostObjCPtr<MIObject>& child : fChildren)
    if (child->getType() == kMITypeVideoClip)
      out.push_back(child.get());
  return SortedByVPos(std::move(out));
}

std::vector<MIObject*> MIObject::getAudioChildren() const {
  std::vector<MIObject*> out;
  for (const VostObjCPtr<MIObject>& child : fChildren)
    if (child->getType() == kMITypeAudioClip)
      out.push_back(child.get());
  return SortedByVPos(std::move(out));
}

std::vector<MIObject*> MIObject::getVideoChildrenAtTime(VostTime t) const {
  std::vector<MIObject*> out;
  // The type test also protects the read after it: an object without an engine object has the
  // unknown type, so a video clip is certain to have one. The period asked about starts and ends
  // at t.
  for (const VostObjCPtr<MIObject>& child : fChildren)
    if (child->getType() == kMITypeVideoClip &&
        child->ReadWS([t](const TVostWSObj& o) { return o.ContainsVideoDuring(t, t, true, false); }))
      out.push_back(child.get());
  return SortedByVPos(std::move(out));
}

std::vector<MIObject*> MIObject::getAudioChildrenAtTime(VostTime t) const {
  std::vector<MIObject*> out;
  for (const VostObjCPtr<MIObject>& child : fChildren)
    if (child->getType() == kMITypeAudioClip &&
        child->ReadWS([t](const TVostWSObj& o) { return o.ContainsAudioDuring(t, t, true); }))
      out.push_back(child.get());
  return SortedByVPos(std::move(out));
}

void MIObject::moveToObject(MIObject* parent, VostTime t, MIVPos v) {
  if (parent == nullptr)
    return;
  const VostObjCPtr<MIObject> keep = VostObjCPtr<MIObject>::Retain(this);
  if (MIObject* old = parentObject()) {
    // The object leaves its old list before addChild, which would otherwise return early for the
    // same parent. Taken out and added again, it ends on top of the stack even when the parent
    // does not change.
    old->removeChild(this);
    fParentObject.reset();
  }
  parent->addChild(this);
  settleIn(parent, t, v);
  // The object is already on top within its parent. Raising each ancestor within its own parent as
  // well brings the whole branch to the front, where hitTest looks first.
  for (MIObject* o = parent; o->parentObject() != nullptr; o = o->parentObject())
    o->parentObject()->moveChildToTopOfStack(o);
  refreshSnapDB();
}

void MIObject::settleIn(MIObject* parent, VostTime t, MIVPos v) {
  // Inside the top-level container neither coordinate may be negative; inside other parents
  // negative values are kept.
  if (parent->isTLC()) {
    t = std::max<VostTime>(t, 0);
    v = std::max<MIVPos>(v, 0);
  }
  // The workspace position, vertical position included, is set by the move below, which
  // lays the object out again once.
  fVerticalPos = v;
  if (fWSObject != nullptr)
    fWSObject->SetPos(TVostWSObjPos{parent->fWSObject, 0, t, v});
  recreateFrame();
  recursivelyRefreshTrackingRect();
}

// Keeps the object's place in the stacking order, unlike moveToObject, and raises no ancestor. An
// object without a parent is left unchanged.
void MIObject::moveWithinParent(VostTime t, MIVPos v) {
  MIObject* parent = parentObject();
  if (parent == nullptr)
    return;
  const VostObjCPtr<MIObject> keep = VostObjCPtr<MIObject>::Retain(this);
  setParentObject(parent);
  settleIn(parent, t, v);
  refreshSnapDB();
}

// Puts the position back exactly as given: there is no clamping to zero as in settleIn, and the
// input is passed on instead of 0.
void MIObject::moveBackWithinParent(VostTime t, MIVPos v, long input) {
  MIObject* parent = parentObject();
  if (parent == nullptr)
    return;
  const VostObjCPtr<MIObject> keep = VostObjCPtr<MIObject>::Retain(this);
  setParentObject(parent);
  fVerticalPos = v;
  if (fWSObject != nullptr)
    fWSObject->SetPosAtIndex(TVostWSObjPos{parent->fWSObject, static_cast<int32_t>(input), t, v}, -1);
  recreateFrame();
  recursivelyRefreshTrackingRect();
  refreshSnapDB();
}

// Replaces the list as a whole without touching parent references, so the order has to hold the
// same children as before. The former list is released when the parameter goes out of scope.
void MIObject::setChildrenOrder(std::vector<VostObjCPtr<MIObject>> order) {
  fChildren.swap(order);
  renumberChildrenFrom(0);
}

void MIObject::moveToObjectAtIndex(MIObject* parent, VostTime t, MIVPos v, long input, long index, long wsIndex) {
  if (parent == nullptr)
    return;
  const VostObjCPtr<MIObject> keep = VostObjCPtr<MIObject>::Retain(this);
  if (MIObject* old = parentObject()) {
    old->removeChild(this);
    fParentObject.reset();
  }
  parent->addChild(this);
  // A negative index leaves the object on top, where addChild put it. The interface index and the
  // engine index are separate, since the two lists may be ordered differently.
  if (index >= 0)
    parent->moveChildToIndex(this, index);
  fVerticalPos = v;
  if (fWSObject != nullptr)
    fWSObject->SetPosAtIndex(TVostWSObjPos{parent->fWSObject, static_cast<int32_t>(input), t, v}, wsIndex);
  recreateFrame();
  recursivelyRefreshTrackingRect();
  refreshSnapDB();
}

void MIObject::moveChildToIndex(MIObject* child, long index) {
  const long from = indexOfChild(child);
  if (from < 0)
    return;
  VostObjCPtr<MIObject> keep = fChildren[static_cast<size_t>(from)];
  fChildren.erase(fChildren.begin() + from);
  // The index counts in the list without the child. In A B C D, moving A to 2 gives B C A D; an
  // index of 9 is cut to 3, the end.
  const long to = std::clamp<long>(index, 0, static_cast<long>(fChildren.size()));
  fChildren.insert(fChildren.begin() + to, std::move(keep));
  child->fIndexInParentHint = to;
}

// An object already out is left alone, so a second call cannot overwrite the remembered places.
// Both places are read while the object still stands in the list concerned: the interface index
// before removeChild, the engine index before finishLeavingHierarchy.
void MIObject::setOuttaHierarchy() {
  if (fOutOfHierarchy)
    return;
  leaveRepresentations();
  MIObject* parent = parentObject();
  const long index = parent != nullptr ? parent->indexOfChild(this) : -1;
  const VostObjCPtr<MIObject> keep = VostObjCPtr<MIObject>::Retain(this);
  if (parent != nullptr)
    parent->removeChild(this);
  // The engine does not remember the place; the object puts it back there itself.
  const TVostWSObj* wsParent = fWSObject != nullptr ? fWSObject->GetParent() : nullptr;
  finishLeavingHierarchy(parent, index, wsParent != nullptr ? wsParent->_GetIndexOfChild(fWSObject) : -1);
}

// Each representation leaves the list before its view destroys it: taking it out of the
// selection looks the object's representations up again.
void MIObject::leaveRepresentations() {
  // The loop runs over a copy because removeRepresentation edits the list.
  for (MIRepPort* rep : std::vector<MIRepPort*>(fRepresentations)) {
    removeRepresentation(rep);
    if (MITimelinePort* view = rep->timeline())
      view->removeRepresentation(rep);
  }
  fRepresentations.clear();
}

// The object is out of its parent's interface list already; the engine object leaves the
// tree here (out of its parent's list already, or taken out now).
void MIObject::finishLeavingHierarchy(MIObject* parent, long index, long wsIndex) {
  // The old parent is remembered weakly: if it is destroyed while this object is out,
  // putBackInHierarchy finds no parent to return to. The current parent is cleared here, after the
  // callers have used it.
  fOldParentObject = parent != nullptr ? parent->weak() : MIWeakRef<MIObject>();
  fOldIndexInParent = index;
  fOutOfHierarchy = true;
  fParentObject.reset();
  if (fWSObject != nullptr) {
    fOldWSIndexInParent = wsIndex;
    fWSObject->SetOuttaHierarchy();
  }
  refreshSnapDB();
  if (fDivirizDoc != nullptr)
    fDivirizDoc->noteSetOuttaHierarchy(this, true);
}

void MIObject::putBackInHierarchy() {
  // Transitions are not brought back by this route and stay marked as out.
  if (!fOutOfHierarchy || getType() == kMITypeTransition)
    return;
  MIObject* parent = fOldParentObject.get();
  fOldParentObject.reset();
  fOutOfHierarchy = false;
  // When the old parent is gone, the object is no longer marked as out but stays without a parent
  // and gets no representations.
  if (parent == nullptr)
    return;
  // The parent may have lost children meanwhile: a remembered place of 5 with three children left
  // becomes 3, the end. A place of -1 stays negative and leads to addChild below.
  const long index = std::min<long>(fOldIndexInParent, static_cast<long>(parent->fChildren.size()));
  if (fWSObject != nullptr && parent->fWSObject != nullptr)
    fWSObject->SetBackInHierarchyAt(parent->fWSObject, fOldWSIndexInParent);
  fOldWSIndexInParent = -1;
  if (index >= 0 && parent->indexOfChild(this) < 0) {
    parent->fChildren.insert(parent->fChildren.begin() + index, VostObjCPtr<MIObject>::Retain(this));
    fIndexInParentHint = index;
    setParentObject(parent);
  } else {
    parent->addChild(this);
  }
  fOldIndexInParent = -1;
  finishComingBack(parent);
}

// The object is in its parent's interface list again; its representations come back.
void MIObject::finishComingBack(MIObject* parent) {
  // The top-level container has no representation of its own: its children are drawn in
  // every timeline of the document.
  if (parent->isTLC() && fDivirizDoc != nullptr) {
    for (MITimelinePort* view : fDivirizDoc->timelines())
      createRepresentationsRecursively(view);
  } else {
    // The object appears in the timelines where its parent is shown. A copy is walked, because
    // creating representations runs view code that could alter the parent's list.
    for (MIRepPort* rep : std::vector<MIRepPort*>(parent->fRepresentations))
      createRepresentationsRecursively(rep->timeline());
  }
  refreshSnapDB();
  if (fDivirizDoc != nullptr)
    fDivirizDoc->noteSetOuttaHierarchy(this, false);
}

// --- many objects out of the hierarchy and back

void MIObject::removeChildrenAt(std::vector<long> places) {
  // The places are those before any removal, distinct and within the list; a repeated one would
  // stop the later ones from being matched. Taking 3 and 1 out of A B C D E moves C to place 1 and
  // E to 2, cuts the list to three and renumbers from 1.
  if (places.empty())
    return;
  std::sort(places.begin(), places.end());
  size_t next = 0;
  size_t write = static_cast<size_t>(places.front());
  for (size_t read = write; read < fChildren.size(); ++read) {
    if (next < places.size() && static_cast<size_t>(places[next]) == read) {
      fChildren[read]->fIndexInParentHint = kNotInAList;
      ++next;
      continue;
    }
    if (write != read)
      fChildren[write] = std::move(fChildren[read]);
    ++write;
  }
  fChildren.resize(write);
  renumberChildrenFrom(static_cast<size_t>(places.front()));
}

// The places are those in the finished list, as MIInsertionsByList gives them, distinct and below
// the new size, so that each old child finds its gap. Y at 0 and X at 2 put into A B give Y A X B.
// Parent references are set later by the caller.
void MIObject::insertChildrenAt(std::vector<std::pair<long, MIObject*>> placed) {
  if (placed.empty())
    return;
  std::sort(placed.begin(), placed.end());
  const size_t total = fChildren.size() + placed.size();
  std::vector<VostObjCPtr<MIObject>> merged;
  merged.reserve(total);
  size_t next = 0;
  size_t read = 0;
  for (size_t place = 0; place < total; ++place) {
    if (next < placed.size() && static_cast<size_t>(placed[next].first) == place)
      merged.push_back(VostObjCPtr<MIObject>::Retain(placed[next++].second));
    else
      merged.push_back(std::move(fChildren[read++]));
  }
  fChildren.swap(merged);
  renumberChildrenFrom(static_cast<size_t>(placed.front().first));
}

// Leaves the objects with the places that setOuttaHierarchy would have recorded for them in the
// given order. It works in stages: representations go, places are read from the untouched lists,
// the lists are edited, and then the objects are marked as out. Nulls, repeats and objects already
// out are skipped.
void MIObject::setManyOuttaHierarchy(const std::vector<MIObject*>& objects) {
  // The objects are told apart by a set only when one is listed twice.
  const bool distinct = MIObjectsAreDistinct(objects);
  std::vector<VostObjCPtr<MIObject>> leaving;
  leaving.reserve(objects.size());
  std::unordered_set<const MIObject*> seen;
  for (MIObject* object : objects)
    if (object != nullptr && !object->fOutOfHierarchy && (distinct || seen.insert(object).second))
      leaving.push_back(VostObjCPtr<MIObject>::Retain(object));
  // The selections the objects leave announce it once, after all have left.
  MIWSSelection::PostsHeld posts;
  for (const VostObjCPtr<MIObject>& object : leaving)
    object->leaveRepresentations();

  // Each object's places before any removal, and then at its own turn.
  std::vector<MIObject*> parents;
  std::vector<MIListEdit> listEdits;
  std::vector<MIListEdit> wsListEdits;
  parents.reserve(leaving.size());
  listEdits.reserve(leaving.size());
  wsListEdits.reserve(leaving.size());
  // Nothing is removed until this loop is done, since the sizes and places must describe the lists
  // as they were before the first removal.
  for (const VostObjCPtr<MIObject>& object : leaving) {
    MIObject* parent = object->parentObject();
    parents.push_back(parent);
    listEdits.push_back(parent == nullptr ? MIListEdit{}
                                          : MIListEdit{parent, static_cast<long>(parent->fChildren.size()),
                                                       parent->indexOfChild(object.get())});
    TVostWSObj* ws = object->fWSObject;
    const TVostWSObj* wsParent = ws != nullptr ? ws->GetParent() : nullptr;
    wsListEdits.push_back(wsParent == nullptr
                              ? MIListEdit{}
                              : MIListEdit{wsParent, wsParent->GetChildrenCount(), wsParent->_GetIndexOfChild(ws)});
  }
  const std::vector<long> places = MIPlacesOfRemovalsInTurn(listEdits);
  const std::vector<long> wsPlaces = MIPlacesOfRemovalsInTurn(wsListEdits);

  // One pass over each parent's interface list, and over its engine list under one lock.
  std::unordered_map<MIObject*, std::vector<long>> removed;
  std::unordered_map<TVostWSObj*, std::vector<TVostWSObj*>> wsRemoved;
  for (size_t i = 0; i < leaving.size(); ++i) {
    if (listEdits[i].place >= 0)
      removed[parents[i]].push_back(listEdits[i].place);
    // The engine parent is asked for while the objects are still in their engine lists; the
    // removals start after this loop.
    if (wsListEdits[i].place >= 0)
      wsRemoved[leaving[i]->fWSObject->GetParent()].push_back(leaving[i]->fWSObject);
  }
  for (auto& [parent, parentPlaces] : removed)
    parent->removeChildrenAt(std::move(parentPlaces));
  for (const auto& [wsParent, children] : wsRemoved) {
    MIEngineListLock lock(wsParent->GetDoc());
    wsParent->_RemoveChildren(children);
  }

  // The places kept are those at each object's own turn. With B and C leaving A B C D in that
  // order, both remember 1; coming back as C and then B they restore A B C D, so the return must
  // run in the reverse order.
  for (size_t i = 0; i < leaving.size(); ++i)
    leaving[i]->finishLeavingHierarchy(parents[i], places[i], wsPlaces[i]);
}

// Each remembered place is meant for the moment the object's own turn comes, so the order of the
// objects matters: the reverse of the order of leaving restores the lists. Transitions, nulls,
// repeats and objects not out are skipped.
void MIObject::putManyBackInHierarchy(const std::vector<MIObject*>& objects) {
  const bool distinct = MIObjectsAreDistinct(objects);
  std::vector<VostObjCPtr<MIObject>> coming;
  coming.reserve(objects.size());
  std::unordered_set<const MIObject*> seen;
  for (MIObject* object : objects)
    if (object != nullptr && object->fOutOfHierarchy && object->getType() != kMITypeTransition &&
        (distinct || seen.insert(object).second))
      coming.push_back(VostObjCPtr<MIObject>::Retain(object));

  // One pass fits objects out of their old parents' lists, which the engine takes back;
  // anything else comes back one object at a time.
  for (const VostObjCPtr<MIObject>& object : coming) {
    const MIObject* parent = object->fOldParentObject.get();
    const TVostWSObj* ws = object->fWSObject;
    const TVostWSObj* wsParent = parent != nullptr ? parent->fWSObject : nullptr;
    if (parent == nullptr)
      continue;
    // The single pass assumes that the object is absent from both lists and that its engine parent
    // does not lie beneath it, which would close a loop in the tree. One exception sends the whole
    // batch through the one-by-one route, before anything has been changed.
    if (parent->indexOfChild(object.get()) >= 0 ||
        (ws != nullptr && wsParent != nullptr && (wsParent->_GetIndexOfChild(ws) >= 0 || wsParent->IsDescendantOf(ws)))) {
      for (const VostObjCPtr<MIObject>& each : coming)
        each->putBackInHierarchy();
      return;
    }
  }

  std::vector<MIObject*> parents;
  parents.reserve(coming.size());
  // The old parents are copied out first because the marks are cleared here. A null entry stands
  // for a parent that has gone; its object is passed over in the steps below and stays without a
  // parent.
  for (const VostObjCPtr<MIObject>& object : coming) {
    parents.push_back(object->fOldParentObject.get());
    object->fOldParentObject.reset();
    object->fOutOfHierarchy = false;
  }
  // The interface's lists, then the engine's, each edited in one pass. Each side's
  // bookkeeping is let go of before the next side's is made: what a hundred thousand objects
  // need at once stays small enough for the allocator to reuse from one edit to the next.
  {
    std::vector<MIListEdit> edits;
    edits.reserve(coming.size());
    for (size_t i = 0; i < coming.size(); ++i) {
      MIObject* parent = parents[i];
      // The size is the one before any insertion, and the remembered index applies at the object's
      // own turn; one out of range means the end.
      edits.push_back(parent == nullptr ? MIListEdit{}
                                        : MIListEdit{parent, static_cast<long>(parent->fChildren.size()),
                                                     coming[i]->fOldIndexInParent});
    }
    auto inserted = MIInsertionsByList<MIObject, MIObject>(edits, [&coming](size_t i) { return coming[i].get(); });
    edits = {};
    for (auto& [parent, placed] : inserted)
      parent->insertChildrenAt(std::move(placed));
  }
  std::vector<bool> wsListed(coming.size(), false);
  {
    std::vector<MIListEdit> edits;
    edits.reserve(coming.size());
    for (size_t i = 0; i < coming.size(); ++i) {
      TVostWSObj* wsParent = parents[i] != nullptr && coming[i]->fWSObject != nullptr ? parents[i]->fWSObject : nullptr;
      edits.push_back(wsParent == nullptr
                          ? MIListEdit{}
                          : MIListEdit{wsParent, wsParent->GetChildrenCount(), coming[i]->fOldWSIndexInParent});
      // Notes which engine objects get a place in a list, as the edits are gone by the time the
      // last loop needs to know.
      wsListed[i] = wsParent != nullptr;
    }
    auto inserted =
        MIInsertionsByList<TVostWSObj, TVostWSObj>(edits, [&coming](size_t i) { return coming[i]->fWSObject; });
    edits = {};
    for (const auto& [wsParent, placed] : inserted) {
      MIEngineListLock lock(wsParent->GetDoc());
      wsParent->_InsertChildrenAt(placed);
    }
  }

  // Runs after both lists are complete, so that representations are created from a finished tree.
  // The remembered engine index is cleared only after it has been handed to the engine.
  for (size_t i = 0; i < coming.size(); ++i) {
    MIObject* parent = parents[i];
    if (parent == nullptr)
      continue;
    MIObject* object = coming[i].get();
    object->setParentObject(parent);
    object->fOldIndexInParent = -1;
    if (wsListed[i])
      object->fWSObject->SetBackInHierarchyAt(parent->fWSObject, object->fOldWSIndexInParent);
    object->fOldWSIndexInParent = -1;
    object->finishComingBack(parent);
  }
}

void MIObject::setLocked(bool locked) {
  // Locking a locked object again must not replace the time remembered at the first locking.
  // Unlocking sets that time back to 0.
  if (locked == fClipIsLocked)
    return;
  fClipIsLocked = locked;
  fLockedToTime =
      locked && fWSObject != nullptr ? ReadWS([](const TVostWSObj& o) { return o.GetAbsoluteStartTime(); }) : 0;
  refreshCachedTitleStringImageInReps();
}

void MIObject::setMuted(bool muted) {
  // Compares with the object's own flag and not with isMuted, which asks the engine a different
  // question.
  if (fWSObject == nullptr || fWSObject->IsMutedFlag() == muted)
    return;
  fWSObject->SetMuted(muted);
  for (MIRepPort* rep : fRepresentations) {
    rep->refreshLook();
    rep->refreshCachedTitleStringImage();
  }
}

// This and markParentModified call each other up to the root, so the object and its ancestors are
// marked; markParentModified on its own leaves the object itself out.
void MIObject::markModified() {
  fContentHasBeenModifiedSinceLastFreezeOperation = true;
  markParentModified();
}

void MIObject::markParentModified() {
  if (MIObject* parent = parentObject())
    parent->markModified();
}

// The first flag is this object's, the next its parent's, and so on to the root. resetModifiedFlag
// reads them in the same order, so the object should have the same ancestors at both times; if the
// lengths differ, the surplus is ignored.
std::vector<bool> MIObject::getCurrentModifiedParentsFlag() const {
  std::vector<bool> flags;
  flags.reserve(32);
  for (const MIObject* o = this; o != nullptr; o = o->parentObject())
    flags.push_back(o->fContentHasBeenModifiedSinceLastFreezeOperation);
  return flags;
}

void MIObject::resetModifiedFlag(const std::vector<bool>& flags) {
  size_t i = 0;
  for (MIObject* o = this; o != nullptr && i < flags.size(); o = o->parentObject(), ++i)
    o->fContentHasBeenModifiedSinceLastFreezeOperation = flags[i];
}

namespace {

std::string TemporaryFolder() {
  MIAppServices* app = MIAppServices::Get();
  return app != nullptr ? app->tempDirectory() : std::string();
}

}  // namespace

MIObject* MIObject::copyInClipBoard(MIObject* parentCopy) {
  if (fWSObject == nullptr || parentCopy == nullptr)
    return nullptr;
  MIProgressBarDlgManager progress("Copying", false);
  // The folder's string is a temporary that lives until the end of this statement, so its
  // characters are valid for the duration of the call.
  TVostWSObj* copyWS = fWSObject->GetCopy(TemporaryFolder().c_str(), &progress);
  if (copyWS == nullptr)
    return nullptr;
  auto copy = VostObjCPtr<MIObject>::Adopt(new MIObject(copyWS));
  copy->setVerticalPos(getVerticalPos());
  copy->setHeight(getHeight());
  copy->copyCollapseStateFrom(*this);
  // The parent copy retains the new object, which is why the plain pointer returned stays valid
  // after the local reference ends.
  parentCopy->addChild(copy.get());
  if (dynamic_cast<const TVostContainer*>(copyWS) != nullptr) {
    // Children are copied one by one under the new container. One whose engine copy fails is left
    // out with its descendants, and the others still follow.
    for (const VostObjCPtr<MIObject>& child : std::vector<VostObjCPtr<MIObject>>(fChildren))
      child->copyInClipBoard(copy.get());
  }
  return copy.get();
}

MIObject* MIObject::sliceCopyInClipBoard(MIObject* parentCopy, VostTime from, VostTime to) {
  if (fWSObject == nullptr || parentCopy == nullptr)
    return nullptr;
  MIProgressBarDlgManager progress("Copying the object", false);
  TVostWSObj* copyWS = fWSObject->GetSliceCopy(from, to, TemporaryFolder().c_str(), &progress);
  if (copyWS == nullptr)
    return nullptr;
  auto copy = VostObjCPtr<MIObject>::Adopt(new MIObject(copyWS));
  copy->setVerticalPos(getVerticalPos());
  copy->setHeight(getHeight());
  copy->copyCollapseStateFrom(*this);
  parentCopy->addChild(copy.get());
  if (dynamic_cast<const TVostContainer*>(copyWS) != nullptr) {
    // The same range is handed down unchanged to the children. A child for which the engine
    // returns no slice is left out, along with what is below it.
    for (const VostObjCPtr<MIObject>& child : std::vector<VostObjCPtr<MIObject>>(fChildren))
      child->sliceCopyInClipBoard(copy.get(), from, to);
  }
  return copy.get();
}

// The climb starts with the object itself, so an object that has a freeze source of its own
// answers true as well.
bool MIObject::hasParentFrozenObject() const {
  for (const MIObject* o = this; o != nullptr; o = o->parentObject())
    if (o->fFreezeSource)
      return true;
  return false;
}

// --- vertical position, height and frames

void MIObject::setVerticalPos(MIVPos v) {
  fVerticalPos = v;
  if (fWSObject != nullptr && fWSObject->GetPos().fVerticalPos != v) {
    // Overlapping video is stacked, and joined by transitions, in the order of vertical
    // positions: an object of the tree is laid out again in the working movie at its new
    // place, as a move does, so that the layout is what the tree gives when it is read.
    const bool inTree = fWSObject->GetParent() != nullptr;
    // The tree test is made once and used twice, so the announcement before the change is matched
    // by the one after it.
    if (inTree)
      fWSObject->PosWillChange();
    fWSObject->SetVerticalPos(v);
    if (inTree)
      fWSObject->PosHasChanged();
  }
  refreshSnapDB();
}

// Vertical positions are relative to the parent, so the sum runs up to the root: 5 inside 20
// inside 100 gives 125.
MIVPos MIObject::getAbsoluteVerticalPos() const {
  MIVPos v = fVerticalPos;
  for (const MIObject* p = parentObject(); p != nullptr; p = p->parentObject())
    v += p->fVerticalPos;
  return v;
}

MIVPos MIObject::getHeight() {
  // Zero means that no height has been set yet. The default is stored at the first request, which
  // is why this method is not const.
  if (fHeight == 0)
    fHeight = getType() == kMITypeTransition ? 1 : kDefaultGroupRepresentationHeight;
  return fHeight;
}

void MIObject::setHeight(MIVPos h) {
  fHeight = h;
  refreshSnapDB();
}

MIRect MIObject::modelFrame() { return MIMakeRect(getHorizontalPos(), getVerticalPos(), getLength(), getHeight()); }

// The start comes from the engine's absolute time and the vertical position from the interface
// tree, whereas modelFrame gives both relative to the parent.
MIRect MIObject::absoluteModelFrame() {
  const VostTime start =
      fWSObject != nullptr ? ReadWS([](const TVostWSObj& o) { return o.GetAbsoluteStartTime(); }) : 0;
  return MIMakeRect(start, getAbsoluteVerticalPos(), getLength(), getHeight());
}

// Takes a point relative to this object. With the object at time 1000 and vertical position 20,
// the point (50, 5) becomes (1050, 25); convertPointFromTLCCoords subtracts the same origin again.
MIPoint MIObject::convertPointToTLCCoords(MIPoint p) const {
  const VostTime start =
      fWSObject != nullptr ? ReadWS([](const TVostWSObj& o) { return o.GetAbsoluteStartTime(); }) : 0;
  return {p.time + start, p.vpos + getAbsoluteVerticalPos()};
}

MIPoint MIObject::convertPointFromTLCCoords(MIPoint p) const {
  const VostTime start =
      fWSObject != nullptr ? ReadWS([](const TVostWSObj& o) { return o.GetAbsoluteStartTime(); }) : 0;
  return {p.time - start, p.vpos - getAbsoluteVerticalPos()};
}

MIRect MIObject::convertRectToTLCCoords(MIRect r) const {
  // A change of coordinates is a plain shift, so the size stays as it is.
  r.origin = convertPointToTLCCoords(r.origin);
  return r;
}

MIRect MIObject::convertRectFromTLCCoords(MIRect r) const {
  r.origin = convertPointFromTLCCoords(r.origin);
  return r;
}

void MIObject::setModelFrame(const MIRect& r) {
  if (fWSObject == nullptr)
    return;
  // Starting from the current position keeps its parent and input; the start and the vertical
  // position are replaced below.
  TVostWSObjPos pos = ReadWS([](const TVostWSObj& o) { return o.GetPos(); });
  MIRect frame = r;
  if (isTLC()) {
    frame.origin.vpos = std::max<MIVPos>(frame.origin.vpos, 0);
    frame.origin.time = std::max<VostTime>(frame.origin.time, 0);
  }
  pos.fStartTime = MIMinX(frame);
  {
    // The lock covers the interface's own fields and is released before the engine object is
    // changed.
    InterfaceWriteLock lock(fDivirizDoc);
    // The workspace object takes its vertical position with the rest of its position below.
    fVerticalPos = MIMinY(frame);
    setHeight(MIHeight(frame));
  }
  pos.fVerticalPos = getVerticalPos();
  fWSObject->SetPos(pos);
  fWSObject->_SetLength(MIWidth(frame));
  refreshSnapDB();
  // Last, because the frame is built from the start and length that the engine object has just
  // been given.
  recreateFrame();
}

MIRect MIObject::minimalRectToFitContent() {
  if (fChildren.empty())
    return MIZeroRect;
  const bool tlc = isTLC();
  // The top-level container starts from its minimal size, so its content can enlarge the result
  // but not shrink it below that.
  MIRect acc = tlc ? MIMakeRect(0, 0, kTLCMinimalDuration, kTLCMinimalHeight) : MIZeroRect;
  {
    // One read lock for all the children instead of two per child.
    TVostDoc* doc = fWSObject != nullptr ? fWSObject->GetDoc() : nullptr;
    if (doc != nullptr)
      doc->LockRead();
    for (const VostObjCPtr<MIObject>& child : fChildren) {
      const TVostWSObj* ws = child->fWSObject;
      const MIRect frame = MIMakeRect(ws != nullptr ? ws->GetStartTime() : 0, child->fVerticalPos,
                                      ws != nullptr ? ws->GetDuration() : 0, child->getHeight());
      // The zero rectangle means nothing gathered yet. Joining it with the first frame would
      // stretch the result to the origin.
      acc = MIEqualRects(acc, MIZeroRect) ? frame : MIUnionRect(acc, frame);
    }
    if (doc != nullptr)
      doc->UnlockRead();
  }
  if (!tlc) {
    // Room for the decorations: the footer lies below the content, the header and title above.
    // Were they 2, 3 and 4 high, content from 10 to 30 would give an origin of 8 and a height of
    // 29.
    acc.size.height += kRepFooterHeight + kRepHeaderHeight;
    acc.origin.vpos -= kRepFooterHeight;
    acc.size.height += getTitleHeight();
  }
  // So far the rectangle is in this object's own coordinates; adding its position turns it into
  // the parent's.
  if (parentObject() != nullptr) {
    acc.origin.time += getHorizontalPos();
    acc.origin.vpos += getVerticalPos();
  }
  if (tlc) {
    // Leaves five percent of room beyond the content, with the fraction cut off: a duration of
    // 1010 becomes 1060.
    acc.size.duration = static_cast<VostTime>(static_cast<double>(acc.size.duration) * 1.05);
    acc.size.height = static_cast<MIVPos>(static_cast<double>(acc.size.height) * 1.05);
  }
  return acc;
}

void MIObject::setCollapsed(bool collapsed) {
  // Besides saving work, this keeps a second collapse from storing the title height as the height
  // to return to.
  if (collapsed == isCollapsed())
    return;
  fIsCollapsed = collapsed;
  if (collapsed) {
    fOldHeight = fHeight;
    // Moves the object so that its high edge stays put. At 20 with height 100 and a title of 15,
    // it collapses to 105 with height 15, ending at 120 both times; expanding subtracts the same
    // 85 and returns it to 20.
    setVerticalPos(fVerticalPos + (fHeight - getTitleHeight()));
    setHeight(getTitleHeight());
  } else {
    setVerticalPos(fVerticalPos - (fOldHeight - getTitleHeight()));
    setHeight(fOldHeight);
  }
}
