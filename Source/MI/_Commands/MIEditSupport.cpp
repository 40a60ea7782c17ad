/*
 * Holds the model work that several edit commands have in common. Enlarging a parent keeps a
 * snapshot for undo and the new frame for redo. Destroying a detached tree cuts its links, frees
 * its workspace objects and leaves the interface objects to their remaining holders. The time
 * readers go through one helper that takes the document's read lock, and give 0 for an object
 * without a workspace object.
 */
#include "Source/MI/_Commands/MIEditSupport.h"

#include <algorithm>
#include <unordered_set>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"
#include "Source/Vost/_ME/MEDocPlayer.h"
#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"
#include "Zz/ZzLocker.h"

// The union can only grow the frame: 0 to 100 with content at 20 to 140 becomes 0 to 140. A zero
// content rectangle counts as no content. When false is returned the members keep their values, so
// a reused instance must be reset first.
bool MIParentEnlargement::enlargeIfNeeded(MIObject* parent) {
  if (parent == nullptr || parent->WSObject() == nullptr)
    return false;
  const MIRect frame = parent->modelFrame();
  const MIRect content = parent->minimalRectToFitContent();
  if (MIEqualRects(content, MIZeroRect) || MIContainsRect(frame, content))
    return false;
  fParent = VostObjCPtr<MIObject>::Retain(parent);
  // The snapshot must come before the new frame is set, or undo would restore the enlarged one.
  fBefore = parent->getMemento();
  fNewFrame = MIUnionRect(frame, content);
  parent->setModelFrame(fNewFrame);
  return true;
}

void MIParentEnlargement::undo() {
  if (fParent)
    fParent->setMemento(fBefore.get());
}

void MIParentEnlargement::redo() {
  if (fParent)
    fParent->setModelFrame(fNewFrame);
}

void MIDestroyDetachedObject(MIObject* object) {
  if (object == nullptr)
    return;
  // Holds the object through the call, since the unlinking below may drop other references to it.
  const VostObjCPtr<MIObject> keep = VostObjCPtr<MIObject>::Retain(object);
  std::vector<MIObject*> family;
  object->putAllFamilyInFlatArrayIncludingSelf(&family);
  // A render's source and its result name each other, and the one of them out of every tree
  // is reached only through the other: it goes with it. The links of what goes are let go
  // both ways, so that nothing left names an object without its workspace object.
  const std::unordered_set<const MIObject*> members(family.begin(), family.end());
  std::vector<VostObjCPtr<MIObject>> partners;
  for (MIObject* o : family) {
    // Only a link that points back is cut on the partner's side, so a source that already names a
    // newer result keeps it.
    if (MIObject* source = o->freezeSource(); source != nullptr && members.count(source) == 0 &&
                                              source->frozenObject() == o) {
      source->setFrozenObject(nullptr);
      if (!source->isInHierarchy())
        partners.push_back(VostObjCPtr<MIObject>::Retain(source));
    }
    if (MIObject* result = o->frozenObject(); result != nullptr && members.count(result) == 0 &&
                                              result->freezeSource() == o) {
      result->setFreezeSource(nullptr);
      if (!result->isInHierarchy())
        partners.push_back(VostObjCPtr<MIObject>::Retain(result));
    }
    o->setFreezeSource(nullptr);
    o->setFrozenObject(nullptr);
  }
  // family holds bare pointers, so each member is retained before the child links are removed. The
  // workspace pointers are gathered now because they are cleared from the objects below.
  std::vector<VostObjCPtr<MIObject>> held;
  std::vector<TVostWSObj*> workspace;
  for (MIObject* o : family) {
    held.push_back(VostObjCPtr<MIObject>::Retain(o));
    if (o->WSObject() != nullptr)
      workspace.push_back(o->WSObject());
  }
  const std::unordered_set<const TVostWSObj*> inSubtree(workspace.begin(), workspace.end());
  // A workspace object still linked to a parent of the subtree goes with that parent.
  std::vector<TVostWSObj*> roots;
  for (TVostWSObj* ws : workspace)
    if (ws->GetParent() == nullptr || inSubtree.count(ws->GetParent()) == 0)
      roots.push_back(ws);
  for (MIObject* o : family) {
    // Gone for good: no longer among the document's recently detached objects.
    if (MIDocumentPort* port = o->divirizDoc())
      port->noteSetOuttaHierarchy(o, false);
    // Walks a copy, as removing a representation changes the list itself.
    for (MIRepPort* rep : std::vector<MIRepPort*>(o->getRepresentations()))
      o->removeRepresentation(rep);
    o->setVostWSObject(nullptr);
  }
  // Deleted only after every interface object has dropped its pointer, so none is left naming a
  // freed one.
  for (TVostWSObj* ws : roots)
    delete ws;
  // The interface links go last: the objects may outlive this call in other holders.
  for (auto it = family.rbegin(); it != family.rend(); ++it)
    for (const VostObjCPtr<MIObject>& child : std::vector<VostObjCPtr<MIObject>>((*it)->getChildren()))
      (*it)->removeChild(child.get());
  // The recursion ends because the links between the two sides have already been cleared.
  for (const VostObjCPtr<MIObject>& partner : partners)
    MIDestroyDetachedObject(partner.get());
}

VostTime MICurrentPlayPosition(TVostDoc* doc) {
  if (doc == nullptr || doc->GetDocPlayer() == nullptr || doc->GetDocPlayer()->GetNbPlayers() < 1)
    return 0;
  const MEWSObjAudioPlayer* player = doc->GetDocPlayer()->GetPlayer(0);
  // A negative position counts as 0, so callers can keep negative values for failure.
  return player != nullptr ? std::max<VostTime>(player->GetPlayPos(), 0) : 0;
}

namespace {

template <class F>
auto ReadLocked(const MIObject* object, F read) {
  // The caller must have checked the object and its workspace object. Without a document there is
  // no lock to take; otherwise the lock is held until the value has been read.
  const TVostWSObj* ws = object->WSObject();
  TVostDoc* doc = ws->GetDoc();
  if (doc == nullptr)
    return read(*ws);
  ZzReadLockGuard<TVostDoc> guard(*doc);
  return read(*ws);
}

}  // namespace

VostTime MIAbsoluteStart(const MIObject* object) {
  if (object == nullptr || object->WSObject() == nullptr)
    return 0;
  return ReadLocked(object, [](const TVostWSObj& o) { return o.GetAbsoluteStartTime(); });
}

VostTime MIDuration(const MIObject* object) {
  if (object == nullptr || object->WSObject() == nullptr)
    return 0;
  return ReadLocked(object, [](const TVostWSObj& o) { return o.GetDuration(); });
}

TVostDoc* MIDocumentOf(const MIObject* object) {
  return object != nullptr && object->WSObject() != nullptr ? object->WSObject()->GetDoc() : nullptr;
}

long MIAudioChannelsOf(const MIObject* object) {
  // The object itself must not be null; a null workspace object fails the cast and gives 0.
  const auto* clip = dynamic_cast<const MEAudioClip*>(object->WSObject());
  return clip != nullptr && clip->GetClipData() != nullptr ? clip->GetClipData()->GetNbChannels() : 0;
}
