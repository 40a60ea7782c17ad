#include "Source/MI/Model/MIObject.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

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
  InterfaceWriteLock(const InterfaceWriteLock&) = delete;
  InterfaceWriteLock& operator=(const InterfaceWriteLock&) = delete;

private:
  MIDocumentPort* fDoc;
};

bool IsPointInHalfOpenRect(NSPoint p, const NSRect& r) {
  return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

}  // namespace

template <class F>
auto MIObject::ReadWS(F read) const {
  TVostDoc* doc = fWSObject->GetDoc();
  if (doc == nullptr)
    return read(*fWSObject);
  ZzReadLockGuard<TVostDoc> guard(*doc);
  return read(*fWSObject);
}

MIObject::MIObject() { sLiveCount.fetch_add(1, std::memory_order_relaxed); }

MIObject::MIObject(TVostWSObj* object) : MIObject() { setVostWSObject(object); }

MIObject::~MIObject() {
  fIsBeingDealloced = true;
  // A source and its rendered object hold each other: the one going away lets go first.
  if (fFrozenObject && !fFrozenObject->fIsBeingDealloced)
    fFrozenObject.reset();
  if (fFreezeSource && !fFreezeSource->fIsBeingDealloced)
    fFreezeSource.reset();
  if (fDivirizDoc != nullptr)
    fDivirizDoc->deleteFromSnapDB(this);
  {
    InterfaceWriteLock lock(fDivirizDoc);
    fRepresentations.clear();
  }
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
  if (fWSObject == nullptr)
    return;
  fWSObject->AddMIObjectRef();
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

bool MIObject::isTLC() const {
  return fDivirizDoc != nullptr ? fDivirizDoc->topLevelContainer() == this : getType() == kMITypeTLC;
}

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
    const MEVAORouting& routing = o.GetVAORouting();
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
  MIObject* self = const_cast<MIObject*>(this);
  std::string children;
  for (const VostObjCPtr<MIObject>& child : fChildren) {
    char line[64];
    std::snprintf(line, sizeof line, "  %p(", static_cast<const void*>(child.get()));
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
  if (type != kMITypeTLC && type <= kMITypeTextClip) {
    rep = view->createRepresentation(this, view->MIRectToNSRect(modelFrame()));
    addRepresentation(rep);
  }
  refreshSnapDB();
  return rep;
}

MIRepPort* MIObject::createRepresentationsRecursively(MITimelinePort* view) {
  MIRepPort* rep = createRepresentationInView(view);
  for (const VostObjCPtr<MIObject>& child : std::vector<VostObjCPtr<MIObject>>(fChildren))
    child->createRepresentationsRecursively(view);
  return rep;
}

void MIObject::createAllRepresentations() {
  if (fDivirizDoc == nullptr)
    return;
  for (MITimelinePort* view : fDivirizDoc->timelines())
    createRepresentationInView(view);
}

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
    const float t = view->MIVPosToPixel(kRepTitleHeight);
    // The frame is in the parent representation's coordinates: up to the view's through
    // the frames of the representations above (the top-level container has none).
    NSRect title{frame.x, frame.y + frame.height - t, frame.width, t};
    for (const MIObject* above = parentObject(); above != nullptr && !above->isTLC(); above = above->parentObject()) {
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
    view->clearSelection();
    view->selectionSetTimeSliceType();
    view->addObjectToSelection(rep);
    view->setSelectionStartTime(from);
    view->setSelectionEndxTime(to);
  }
}

MIRepPort* MIObject::hitTest(NSPoint p, const MITimelinePort* view) const {
  MIRepPort* rep = findRepresentationInTLC(view);
  if (rep == nullptr || !IsPointInHalfOpenRect(p, rep->frame()))
    return nullptr;
  const NSPoint local = rep->convertPointFromParent(p);
  if (isCollapsed())
    return rep;
  MIRepPort* transitionHit = nullptr;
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
  fParentObject = parent != nullptr ? parent->weak() : MIWeakRef<MIObject>();
  refreshSnapDB();
}

long MIObject::indexOfChild(const MIObject* child) const {
  // From the top of the stack down: the children just moved or added stand there.
  for (size_t i = fChildren.size(); i-- > 0;)
    if (fChildren[i].get() == child)
      return static_cast<long>(i);
  return -1;
}

void MIObject::addChild(MIObject* child) {
  // A child lists its parent, so only a child that names this object can be listed here
  // already: the others are appended without a search (a move in a large container).
  if (child == nullptr || (child->parentObject() == this && indexOfChild(child) >= 0))
    return;
  fChildren.push_back(VostObjCPtr<MIObject>::Retain(child));
  child->setParentObject(this);
}

void MIObject::removeChild(MIObject* child) {
  const long index = indexOfChild(child);
  if (index >= 0)
    fChildren.erase(fChildren.begin() + index);
}

void MIObject::moveChildToTopOfStack(MIObject* child) {
  const long index = indexOfChild(child);
  if (index < 0)
    return;
  VostObjCPtr<MIObject> keep = fChildren[static_cast<size_t>(index)];
  fChildren.erase(fChildren.begin() + index);
  fChildren.push_back(std::move(keep));
}

bool MIObject::isDescendantOf(const MIObject* other) const {
  for (const MIObject* p = parentObject(); p != nullptr; p = p->parentObject())
    if (p == other)
      return true;
  return false;
}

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
    old->removeChild(this);
    fParentObject.reset();
  }
  parent->addChild(this);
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
  for (MIObject* o = parent; o->parentObject() != nullptr; o = o->parentObject())
    o->parentObject()->moveChildToTopOfStack(o);
  refreshSnapDB();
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
  const long to = std::clamp<long>(index, 0, static_cast<long>(fChildren.size()));
  fChildren.insert(fChildren.begin() + to, std::move(keep));
}

void MIObject::setOuttaHierarchy() {
  if (fOutOfHierarchy)
    return;
  // Each representation leaves the list before its view destroys it: taking it out of the
  // selection looks the object's representations up again.
  for (MIRepPort* rep : std::vector<MIRepPort*>(fRepresentations)) {
    removeRepresentation(rep);
    if (MITimelinePort* view = rep->timeline())
      view->removeRepresentation(rep);
  }
  fRepresentations.clear();
  MIObject* parent = parentObject();
  fOldParentObject = parent != nullptr ? parent->weak() : MIWeakRef<MIObject>();
  fOldIndexInParent = parent != nullptr ? parent->indexOfChild(this) : -1;
  fOutOfHierarchy = true;
  const VostObjCPtr<MIObject> keep = VostObjCPtr<MIObject>::Retain(this);
  if (parent != nullptr)
    parent->removeChild(this);
  fParentObject.reset();
  if (fWSObject != nullptr) {
    // The engine does not remember the place; the object puts it back there itself.
    const TVostWSObj* wsParent = fWSObject->GetParent();
    fOldWSIndexInParent = wsParent != nullptr ? wsParent->_GetIndexOfChild(fWSObject) : -1;
    fWSObject->SetOuttaHierarchy();
  }
  refreshSnapDB();
  if (fDivirizDoc != nullptr)
    fDivirizDoc->noteSetOuttaHierarchy(this, true);
}

void MIObject::putBackInHierarchy() {
  if (!fOutOfHierarchy || getType() == kMITypeTransition)
    return;
  MIObject* parent = fOldParentObject.get();
  fOldParentObject.reset();
  fOutOfHierarchy = false;
  if (parent == nullptr)
    return;
  const long index = std::min<long>(fOldIndexInParent, static_cast<long>(parent->fChildren.size()));
  if (fWSObject != nullptr && parent->fWSObject != nullptr)
    fWSObject->SetBackInHierarchyAt(parent->fWSObject, fOldWSIndexInParent);
  fOldWSIndexInParent = -1;
  if (index >= 0 && parent->indexOfChild(this) < 0) {
    parent->fChildren.insert(parent->fChildren.begin() + index, VostObjCPtr<MIObject>::Retain(this));
    setParentObject(parent);
  } else {
    parent->addChild(this);
  }
  fOldIndexInParent = -1;
  // The top-level container has no representation of its own: its children are drawn in
  // every timeline of the document.
  if (parent->isTLC() && fDivirizDoc != nullptr) {
    for (MITimelinePort* view : fDivirizDoc->timelines())
      createRepresentationsRecursively(view);
  } else {
    for (MIRepPort* rep : std::vector<MIRepPort*>(parent->fRepresentations))
      createRepresentationsRecursively(rep->timeline());
  }
  refreshSnapDB();
  if (fDivirizDoc != nullptr)
    fDivirizDoc->noteSetOuttaHierarchy(this, false);
}

void MIObject::setLocked(bool locked) {
  if (locked == fClipIsLocked)
    return;
  fClipIsLocked = locked;
  fLockedToTime =
      locked && fWSObject != nullptr ? ReadWS([](const TVostWSObj& o) { return o.GetAbsoluteStartTime(); }) : 0;
  refreshCachedTitleStringImageInReps();
}

void MIObject::setMuted(bool muted) {
  if (fWSObject == nullptr || fWSObject->IsMutedFlag() == muted)
    return;
  fWSObject->SetMuted(muted);
  for (MIRepPort* rep : fRepresentations) {
    rep->refreshLook();
    rep->refreshCachedTitleStringImage();
  }
}

void MIObject::markModified() {
  fContentHasBeenModifiedSinceLastFreezeOperation = true;
  markParentModified();
}

void MIObject::markParentModified() {
  if (MIObject* parent = parentObject())
    parent->markModified();
}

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
  TVostWSObj* copyWS = fWSObject->GetCopy(TemporaryFolder().c_str(), &progress);
  if (copyWS == nullptr)
    return nullptr;
  auto copy = VostObjCPtr<MIObject>::Adopt(new MIObject(copyWS));
  copy->setVerticalPos(getVerticalPos());
  copy->setHeight(getHeight());
  copy->copyCollapseStateFrom(*this);
  parentCopy->addChild(copy.get());
  if (dynamic_cast<const TVostContainer*>(copyWS) != nullptr) {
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
    for (const VostObjCPtr<MIObject>& child : std::vector<VostObjCPtr<MIObject>>(fChildren))
      child->sliceCopyInClipBoard(copy.get(), from, to);
  }
  return copy.get();
}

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
    if (inTree)
      fWSObject->PosWillChange();
    fWSObject->SetVerticalPos(v);
    if (inTree)
      fWSObject->PosHasChanged();
  }
  refreshSnapDB();
}

MIVPos MIObject::getAbsoluteVerticalPos() const {
  MIVPos v = fVerticalPos;
  for (const MIObject* p = parentObject(); p != nullptr; p = p->parentObject())
    v += p->fVerticalPos;
  return v;
}

MIVPos MIObject::getHeight() {
  if (fHeight == 0)
    fHeight = getType() == kMITypeTransition ? 1 : kDefaultGroupRepresentationHeight;
  return fHeight;
}

void MIObject::setHeight(MIVPos h) {
  fHeight = h;
  refreshSnapDB();
}

MIRect MIObject::modelFrame() { return MIMakeRect(getHorizontalPos(), getVerticalPos(), getLength(), getHeight()); }

MIRect MIObject::absoluteModelFrame() {
  const VostTime start =
      fWSObject != nullptr ? ReadWS([](const TVostWSObj& o) { return o.GetAbsoluteStartTime(); }) : 0;
  return MIMakeRect(start, getAbsoluteVerticalPos(), getLength(), getHeight());
}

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
  TVostWSObjPos pos = ReadWS([](const TVostWSObj& o) { return o.GetPos(); });
  MIRect frame = r;
  if (isTLC()) {
    frame.origin.vpos = std::max<MIVPos>(frame.origin.vpos, 0);
    frame.origin.time = std::max<VostTime>(frame.origin.time, 0);
  }
  pos.fStartTime = MIMinX(frame);
  {
    InterfaceWriteLock lock(fDivirizDoc);
    // The workspace object takes its vertical position with the rest of its position below.
    fVerticalPos = MIMinY(frame);
    setHeight(MIHeight(frame));
  }
  pos.fVerticalPos = getVerticalPos();
  fWSObject->SetPos(pos);
  fWSObject->_SetLength(MIWidth(frame));
  refreshSnapDB();
  recreateFrame();
}

MIRect MIObject::minimalRectToFitContent() {
  if (fChildren.empty())
    return MIZeroRect;
  const bool tlc = isTLC();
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
      acc = MIEqualRects(acc, MIZeroRect) ? frame : MIUnionRect(acc, frame);
    }
    if (doc != nullptr)
      doc->UnlockRead();
  }
  if (!tlc) {
    acc.size.height += kRepFooterHeight + kRepHeaderHeight;
    acc.origin.vpos -= kRepFooterHeight;
    acc.size.height += getTitleHeight();
  }
  if (parentObject() != nullptr) {
    acc.origin.time += getHorizontalPos();
    acc.origin.vpos += getVerticalPos();
  }
  if (tlc) {
    acc.size.duration = static_cast<VostTime>(static_cast<double>(acc.size.duration) * 1.05);
    acc.size.height = static_cast<MIVPos>(static_cast<double>(acc.size.height) * 1.05);
  }
  return acc;
}

void MIObject::setCollapsed(bool collapsed) {
  if (collapsed == isCollapsed())
    return;
  fIsCollapsed = collapsed;
  if (collapsed) {
    fOldHeight = fHeight;
    setVerticalPos(fVerticalPos + (fHeight - getTitleHeight()));
    setHeight(getTitleHeight());
  } else {
    setVerticalPos(fVerticalPos - (fOldHeight - getTitleHeight()));
    setHeight(fOldHeight);
  }
}
