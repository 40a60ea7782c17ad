/*
 * The common base of the objects in a document's tree: it keeps the links between parent and
 * children, the position in time, mute and gain, audio routing and an optional audio plug-in, and
 * reads and writes them all as one archive record. Changes to the tree run under the document's
 * write lock; notifications, gain refreshes and hooks follow once it is released. Absolute start
 * times are cached per object, so each move must clear the caches of the subtree and of the
 * ancestors it touches. Each object's place in its parent's list is kept as a hint that is checked
 * before use. Kinds of object differ by overriding the virtual methods, many of which do nothing
 * here.
 */
#include "Source/Vost/TVostWSObj.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "Source/QUEX/QUEXRuroVudoriPreset.h"
#include "Source/QUEX/TQUEXHost.h"
#include "Source/QUEX/VQUEXPlugin.h"
#include "Source/QUEX/VQUEXPluginClass.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostWSObjMemento.h"
#include "Source/Vost/VostNotifications.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "Source/Vost/_ME/MECoreAudioPlayer.h"
#include "Zz/Zz_PathHelpers.h"

namespace {

// Holds the document's write lock for the scope when there is a document.
class DocWriteLock {
public:
  explicit DocWriteLock(TVostDoc* doc) : fDoc(doc) {
    if (fDoc != nullptr)
      fDoc->LockWrite();
  }
  ~DocWriteLock() {
    if (fDoc != nullptr)
      fDoc->UnlockWrite();
  }
  // A copy would release the lock a second time.
  DocWriteLock(const DocWriteLock&) = delete;
  DocWriteLock& operator=(const DocWriteLock&) = delete;

private:
  TVostDoc* fDoc;
};

std::string Quoted(const char* name) { return std::string("\"") + name + "\""; }

}  // namespace

// ---- construction ----

TVostWSObj::TVostWSObj(const char* name, TVostDoc* doc, VQUEXPluginClass* pluginClass)
    : fChildren(new ZzArchPtrArray), fDoc(doc) {
  // The initialiser list has already set fDoc, which InstallAudioPlugin needs in order to give the
  // plug-in the document's sample rate.
  SetNameCopy(name);
  if (pluginClass != nullptr)
    InstallAudioPlugin(pluginClass);
  fVAORouting = MEVAORouting{0, true};
  NotifyVAORoutingChange();
}

TVostWSObj::TVostWSObj(const char* name) : TVostWSObj(name, nullptr, nullptr) {}

// The fields must be read in exactly the order WriteToArchive writes them. Reading the children or
// the parent can build those objects in the middle of this constructor, so they may meet this
// object half read; fParentBeingRead and fPendingParent exist for that case.
TVostWSObj::TVostWSObj(VostArchiveHandler* handler) : VostArchivable(handler) {
  // The record lies in its parent's list, at a place the parent's record gives.
  fIndexInListHint = -1;
  // The name is read first so that the failure messages below can quote it.
  fName = VostArchiveHandler::CutUTF8(handler->ReadFixedText(kVostWSObjArchivedNameSize),
                                      kVostWSObjMaxNameBytes);
  const bool muted = handler->ReadBool();
  fMuted.store(muted, std::memory_order_relaxed);
  // Starts from the object's own flag alone: its children and its document are not read yet, so
  // neither an effective mute nor a solo can be worked out.
  SetAudioGain(muted ? 0.0f : 1.0f);
  ReadChildren(handler);
  ReadParent(handler);
  fPos.fInput = static_cast<int32_t>(handler->ReadSInt32());
  fPos.fStartTime = handler->ReadVostTime();
  fPos.fVerticalPos = static_cast<int32_t>(handler->ReadSInt32());
  ReadDocument(handler);
  fLength.store(handler->ReadVostTime(), std::memory_order_relaxed);
  ReadPlugin(handler);
  fStillImageCounter = static_cast<uint32_t>(handler->ReadUInt32());
  fCopyCounter = static_cast<uint32_t>(handler->ReadUInt32());
  fVAORouting.index = static_cast<int32_t>(handler->ReadSInt32());
  fVAORouting.bStereo = handler->ReadSInt32() != 0;
  NotifyVAORoutingChange();
}

// The child list must be a list of workspace objects, each naming this object as its
// parent and listed once: anything else is a damaged file (a child shared between two
// parents, or a list that reaches back up the tree).
void TVostWSObj::ReadChildren(VostArchiveHandler* handler) {
  VostArchivable* object = handler->ReadCPPObject();
  auto* list = dynamic_cast<ZzArchPtrArray*>(object);
  if (list == nullptr)
    handler->FailRead("the child list of " + Quoted(GetName()) + " is missing");
  // Catches a child that appears twice in the same list, which the parent check alone would let
  // through.
  std::unordered_set<const TVostWSObj*> seen;
  long index = 0;
  for (VostArchivable* item : *list) {
    const auto* child = dynamic_cast<const TVostWSObj*>(item);
    if (child == nullptr)
      handler->FailRead("a child of " + Quoted(GetName()) + " is not a workspace object");
    // A child whose record is still reading its parent (this object) is checked there.
    const bool parentPending = child->fParentBeingRead && child->fPos.fParent == nullptr &&
                               (child->fPendingParent == nullptr || child->fPendingParent == this);
    if ((child->fPos.fParent != this && !parentPending) || !seen.insert(child).second)
      handler->FailRead("the child " + Quoted(child->GetName()) + " of " + Quoted(GetName()) +
                        " belongs elsewhere in the tree (a cycle or a shared child)");
    // Leaves a note for the child's ReadParent, which is still running: the parent it ends up with
    // must be this object.
    if (parentPending)
      const_cast<TVostWSObj*>(child)->fPendingParent = this;
    child->fIndexInListHint = index++;
  }
  // Set only once the whole list has passed. Until then ReadParent of a child sees no list here
  // and leaves the membership check to this method.
  fChildren = list;
}

// A parent whose child list is already complete must list this object.
void TVostWSObj::ReadParent(VostArchiveHandler* handler) {
  // The flag is up only while the parent is being fetched. That fetch may build the parent, whose
  // ReadChildren then finds this object with no parent set and needs to know why.
  fParentBeingRead = true;
  VostArchivable* object = handler->ReadCPPObject();
  fParentBeingRead = false;
  const TVostWSObj* pending = fPendingParent;
  fPendingParent = nullptr;
  // Also fails when a list claimed this object but its own record names no parent at all.
  if (pending != nullptr && pending != object)
    handler->FailRead("the object " + Quoted(GetName()) + " is listed by two parents");
  if (object == nullptr)
    return;
  auto* parent = dynamic_cast<TVostWSObj*>(object);
  if (parent == nullptr)
    handler->FailRead("the parent of " + Quoted(GetName()) + " is not a workspace object");
  // Either the parent's list is complete and must hold this object, or it is still being read and
  // ReadChildren checks the link from its side.
  const bool listed = parent->fChildren == nullptr || parent->fChildren->IndexOf(this) >= 0;
  if (parent == this || !listed)
    handler->FailRead("the parent of " + Quoted(GetName()) + " does not hold it (a cycle)");
  fPos.fParent = parent;
}

void TVostWSObj::ReadDocument(VostArchiveHandler* handler) {
  VostArchivable* object = handler->ReadCPPObject();
  if (object == nullptr)
    return;
  fDoc = dynamic_cast<TVostDoc*>(object);
  if (fDoc == nullptr)
    handler->FailRead("the document of " + Quoted(GetName()) + " is not a document");
}

// Reads a flag of 0 or 1 and, after a 1, a signature and a preset. The preset is kept even when
// the class cannot be found, so that WritePlugin can write both back.
void TVostWSObj::ReadPlugin(VostArchiveHandler* handler) {
  const long hasPreset = handler->ReadSInt32();
  if (hasPreset == 0)
    return;
  if (hasPreset != 1)
    handler->FailRead("the plug-in flag of " + Quoted(GetName()) + " is " + std::to_string(hasPreset));
  VQUEXPluginClassSig sig;
  sig.ReadFromArchive(handler);
  fPluginPreset = std::make_unique<QUEXRuroVudoriPreset>();
  fPluginPreset->ReadFromArchive(handler);
  TQUEXHost* host = TVostMediaEngine::QUEXHost();
  VQUEXPluginClass* pluginClass = host == nullptr ? nullptr : host->GetAudioPluginClassFromSig(sig);
  if (pluginClass != nullptr) {
    // The plug-in has to be installed before the preset is applied, since SyncPluginFromPreset
    // works on the installed plug-in.
    SetAudioPlugin(pluginClass->CreatePlugin());
    SyncPluginFromPreset();
    return;
  }
  fMissingPluginSig = sig;
  if (MEApplicationServices* services = TVostMediaEngine::ApplicationServices())
    services->ComplainAboutMissingAudioPlugin(sig);
}

// Leaves the parent's list first, so that the list does not keep a pointer to a deleted object,
// then deletes the whole subtree.
TVostWSObj::~TVostWSObj() {
  if (fPos.fParent != nullptr)
    fPos.fParent->_RemoveChild(this);
  DestroyChildren();
  delete fChildren;
}

void TVostWSObj::DestroyChildren() {
  if (fChildren == nullptr)
    return;
  while (fChildren->count > 0) {
    auto* child = static_cast<TVostWSObj*>(fChildren->DetachItem(fChildren->count - 1));
    // With its parent cleared, the child's destructor does not call back into the list being
    // emptied here.
    child->fPos.fParent = nullptr;
    child->fIndexInListHint = kNotInAList;
    delete child;
  }
}

// Drops the links without deleting anything. Afterwards the destructor finds no parent to leave
// and no children to destroy, so it does not touch objects reached through the archive.
void TVostWSObj::ForgetArchivedObjects() {
  fChildren = nullptr;
  fPos.fParent = nullptr;
  fDoc = nullptr;
}

// ---- archive ----

bool TVostWSObj::WriteToArchive(VostArchiveHandler* handler) const {
  // The chain stops at the first write that fails and answers false. Its order is the record's
  // layout, so a field added or moved here needs the same change in the reading constructor.
  return VostArchivable::WriteToArchive(handler) &&
         handler->WriteFixedText(fName, kVostWSObjArchivedNameSize) &&
         handler->WriteBool(IsMutedFlag()) && handler->WriteCPPObject(fChildren) &&
         handler->WriteCPPObject(fPos.fParent) && handler->WriteSInt32(fPos.fInput) &&
         handler->WriteVostTime(fPos.fStartTime) && handler->WriteSInt32(fPos.fVerticalPos) &&
         handler->WriteCPPObject(fDoc) && handler->WriteVostTime(fLength.load()) &&
         WritePlugin(handler) && handler->WriteUInt32(fStillImageCounter) &&
         handler->WriteUInt32(fCopyCounter) && handler->WriteSInt32(fVAORouting.index) &&
         handler->WriteSInt32(fVAORouting.bStereo ? 1 : 0);
}

// An object whose plug-in class was missing when it was read writes back the signature it
// read, so that saving on a system without the plug-in loses nothing.
bool TVostWSObj::WritePlugin(VostArchiveHandler* handler) const {
  // A live plug-in takes precedence over a remembered missing signature. Without a preset, or
  // without either signature, only a 0 flag is written, which ReadPlugin takes as no plug-in.
  std::optional<VQUEXPluginClassSig> sig = fMissingPluginSig;
  if (const VQUEXPluginClass* pluginClass = RealTimePluginClass())
    sig = pluginClass->GetSig();
  if (fPluginPreset == nullptr || !sig)
    return handler->WriteSInt32(0);
  return handler->WriteSInt32(1) && sig->WriteToArchive(handler) &&
         fPluginPreset->WriteToArchive(handler);
}

// ---- slicing ----

TVostWSObj* TVostWSObj::GetCopy(const char* name, MIProgressBarDlgManager* progress) const {
  return GetSliceCopy(kVostEarliestTime, kVostLatestTime, name, progress);
}

TVostWSObj* TVostWSObj::CutSlice(VostTime start, VostTime end, const char* name,
                                 MIProgressBarDlgManager* progress) {
  // The copy is taken first because the next call removes the material it is made from. The caller
  // receives the copy.
  TVostWSObj* copy = GetSliceCopy(start, end, name, progress);
  DeleteSlice(start, end, progress);
  return copy;
}

TVostWSObj* TVostWSObj::Cut(const char* name, MIProgressBarDlgManager* progress) {
  return CutSlice(kVostUndefinedTime, kVostUndefinedTime, name, progress);
}

// The three slice methods here are the answers of an object that cannot be sliced: no copy, no
// time, nothing deleted. Classes with content override them.
TVostWSObj* TVostWSObj::GetSliceCopy(VostTime, VostTime, const char*, MIProgressBarDlgManager*) const {
  return nullptr;
}

VostTime TVostWSObj::InsertSlice(VostTime, const TVostWSObj*, MIProgressBarDlgManager*) {
  return kVostUndefinedTime;
}

bool TVostWSObj::DeleteSlice(VostTime, VostTime, MIProgressBarDlgManager*) { return false; }

// ---- mementos ----

TVostWSObjMemento* TVostWSObj::GetMemento() const {
  // The caller receives a new memento. A class with a memento type of its own overrides this
  // method to create that type and _FillMemento to add its fields.
  auto* memento = new TVostWSObjMemento;
  _FillMemento(memento);
  return memento;
}

// The own mute flag, not the effective one: a memento taken while a solo silences the
// object must not turn into a real mute when it is applied.
void TVostWSObj::_FillMemento(TVostWSObjMemento* memento) const {
  memento->fPos = fPos;
  memento->fHasVerticalPos = true;
  memento->fIndexInParent = fPos.fParent == nullptr ? -1 : fPos.fParent->_GetIndexOfChild(this);
  memento->fLength = fLength.load(std::memory_order_relaxed);
  memento->fMuted = IsMutedFlag();
  memento->fStillImageCounter = fStillImageCounter;
  memento->fCopyCounter = fCopyCounter;
}

// The length is set before the move so that the hooks MoveToPosition runs already see it. The mute
// comes after, so that its gain refresh climbs the new chain of parents. Both counters are
// restored too, so undoing a copy also gives back its number.
void TVostWSObj::SetMemento(TVostWSObjMemento* memento) {
  fLength.store(memento->fLength, std::memory_order_relaxed);
  InvalidateCachedTimeInfo();
  TVostWSObjPos pos = memento->fPos;
  // A memento without a vertical position leaves the object at its present one.
  if (!memento->fHasVerticalPos)
    pos.fVerticalPos = fPos.fVerticalPos;
  MoveToPosition(pos, memento->fIndexInParent);
  SetMuted(memento->fMuted);
  fStillImageCounter = memento->fStillImageCounter;
  fCopyCounter = memento->fCopyCounter;
}

// ---- recursive walks ----

void TVostWSObj::RecreateNonArchivedCachedData(MIProgressBarDlgManager* progress) {
  for (long i = 0; i < GetChildrenCount(); ++i)
    GetChild(i)->RecreateNonArchivedCachedData(progress);
}

void TVostWSObj::CountPostUnarchivingLengthyTasks(unsigned long* count) {
  for (long i = 0; i < GetChildrenCount(); ++i)
    GetChild(i)->CountPostUnarchivingLengthyTasks(count);
}

void TVostWSObj::CheckAudioDataNeedsPreviewComputingRecursive() {
  for (long i = 0; i < GetChildrenCount(); ++i)
    GetChild(i)->CheckAudioDataNeedsPreviewComputingRecursive();
}

void TVostWSObj::Enable(bool enabled) {
  for (long i = 0; i < GetChildrenCount(); ++i)
    GetChild(i)->Enable(enabled);
}

// ---- out of the tree and back ----

// The plug-in windows are closed after the lock is released: closing a window must never
// run while the audio thread is kept waiting.
void TVostWSObj::SetOuttaHierarchy() {
  // Kept aside because fPos.fParent is cleared below, while the caches and gains of the former
  // ancestors still have to be refreshed.
  TVostWSObj* parent = fPos.fParent;
  {
    DocWriteLock lock(fDoc);
    if (parent != nullptr)
      parent->_RemoveChild(this);
    fPos.fParent = nullptr;
    InvalidateSubtreeCaches();
    InvalidateAncestorCaches(parent);
  }
  // Losing this object may have taken away the parent's last audible leaf, which changes the
  // effective mute up the chain.
  RefreshAudioGainsUpFrom(parent);
  _NotifyParentOuttaHierarchy();
}

void TVostWSObj::SetBackInHierarchyAt(TVostWSObj* parent, long index) {
  // IsDescendantOf counts an object as its own descendant, so this also refuses putting the object
  // under itself; either case would close a loop that the upward walks never leave.
  if (parent == nullptr || parent->IsDescendantOf(this))
    return;
  {
    DocWriteLock lock(fDoc);
    fPos.fParent = parent;
    // Objects put back many in one pass are in the list already.
    if (parent->_GetIndexOfChild(this) < 0) {
      // An index outside the list appends the object instead of failing.
      if (index < 0 || index > parent->GetChildrenCount())
        parent->_AddChild(this);
      else
        parent->_InsertChild(this, static_cast<int>(index));
    }
    InvalidateSubtreeCaches();
    InvalidateAncestorCaches(parent);
  }
  for (long i = 0; i < GetChildrenCount(); ++i)
    GetChild(i)->_NotifyParentPosHasChanged();
  parent->_NotifyChildPosHasChanged();
  // There is no old parent to refresh: the object was out of the tree, and SetOuttaHierarchy has
  // already dealt with the chain it left.
  RefreshAudioGainsAfterMove(nullptr);
  _NotifyParentBackInHierarchy();
  // Called only when the object is fully in place, since an override may read its position or its
  // ancestors.
  Move();
  CheckAudioDataNeedsPreviewComputingRecursive();
}

// Closes the plug-in windows of the whole subtree, this object's before its children's.
void TVostWSObj::_NotifyParentOuttaHierarchy() {
  if (TQUEXHost* host = TVostMediaEngine::QUEXHost())
    host->CloseWindowForProcessor(this);
  for (long i = 0; i < GetChildrenCount(); ++i)
    GetChild(i)->_NotifyParentOuttaHierarchy();
}

void TVostWSObj::_NotifyParentBackInHierarchy() {
  for (long i = 0; i < GetChildrenCount(); ++i)
    GetChild(i)->_NotifyParentBackInHierarchy();
}

// ---- what the object is ----

bool TVostWSObj::IsVideoObject() const {
  const VostWSObjType type = GetType();
  return type == VostWSObjType::kContainer || type == VostWSObjType::kVideoClip ||
         type == VostWSObjType::kVideoEffect;
}

long TVostWSObj::GetAudioTrackForPlayer(unsigned long) const { return -1; }

bool TVostWSObj::ContainsVideoDuring(VostTime, VostTime, bool, bool) const { return false; }

bool TVostWSObj::ContainsAudioDuring(VostTime, VostTime, bool) const { return false; }

VostTimeRange* TVostWSObj::GetVideoCoverage() const { return nullptr; }

VostTime TVostWSObj::GetDuration() const { return fLength.load(std::memory_order_relaxed); }

VostTime TVostWSObj::GranulateTime(VostTime time) const { return time; }

void TVostWSObj::SetStartTrim(VostTime) {}

void TVostWSObj::SetEndTrim(VostTime) {}

VostTime TVostWSObj::GetStartTrim() const { return 0; }

VostTime TVostWSObj::GetEndTrim() const { return 0; }

void TVostWSObj::_SetLength(VostTime length) { fLength.store(length, std::memory_order_relaxed); }

// Stores the flag, then works out the gains of this object and its ancestors: a container's
// effective mute depends on its leaves, so muting its last audible one silences the container too.
void TVostWSObj::SetMuted(bool muted) {
  fMuted.store(muted, std::memory_order_relaxed);
  RefreshAudioGainsUpFrom(this);
}

// kVostUndefinedTime marks the cache as empty; the next GetAbsoluteStartTime works the value out
// again.
void TVostWSObj::InvalidateCachedTimeInfo() {
  fCachedAbsoluteStartTime.store(kVostUndefinedTime, std::memory_order_relaxed);
}

// ---- positions ----

void TVostWSObj::_SetPos(const TVostWSObjPos& pos) { MoveToPosition(pos, -1); }

void TVostWSObj::SetPos(const TVostWSObjPos& pos) { _SetPos(pos); }

// Moves the object to a position and, if index is 0 or more, to that place in the parent's list.
// With a negative index it keeps its place under the same parent and goes last under a new one.
// The tree changes under the lock; the notifications, gains and hooks follow outside it.
void TVostWSObj::MoveToPosition(const TVostWSObjPos& pos, long index) {
  TVostWSObj* newParent = pos.fParent;
  // Refused before PosWillChange, so that hook does not run without the matching PosHasChanged. A
  // text clip, for one, leaves the master movie in the first and returns to it in the second.
  if (newParent != nullptr && newParent->IsDescendantOf(this))
    return;
  PosWillChange();
  TVostWSObj* oldParent = fPos.fParent;
  const bool parentChanged = newParent != oldParent;
  {
    DocWriteLock lock(fDoc);
    // The object is taken out before it is inserted, so the index counts the list without it:
    // moving A to 2 in A, B, C leaves B, C, and inserting at 2 gives B, C, A.
    if (newParent != nullptr && (parentChanged || index >= 0)) {
      if (!parentChanged)
        newParent->_RemoveChild(this);
      else if (oldParent != nullptr)
        oldParent->_RemoveChild(this);
      if (index < 0 || index > newParent->GetChildrenCount())
        newParent->_AddChild(this);
      else
        newParent->_InsertChild(this, static_cast<int>(index));
    } else if (parentChanged && oldParent != nullptr) {
      // The new position has no parent, so the object only leaves its old list.
      oldParent->_RemoveChild(this);
    }
    // This also sets the parent pointer, so list and pointer change under the same lock.
    fPos = pos;
    InvalidateSubtreeCaches();
    InvalidateAncestorCaches(oldParent);
    InvalidateAncestorCaches(newParent);
  }
  for (long i = 0; i < GetChildrenCount(); ++i)
    GetChild(i)->_NotifyParentPosHasChanged();
  if (parentChanged && oldParent != nullptr)
    oldParent->_NotifyChildPosHasChanged();
  if (newParent != nullptr)
    newParent->_NotifyChildPosHasChanged();
  RefreshAudioGainsAfterMove(oldParent);
  Move();
  PosHasChanged();
}

// Changes the start time alone, under the lock, and clears the caches. Unlike MoveToPosition it
// calls no hooks and sends no notifications, so whatever depends on those is left to the caller.
void TVostWSObj::SetStartTimeLocked(VostTime startTime) {
  DocWriteLock lock(fDoc);
  fPos.fStartTime = startTime;
  InvalidateSubtreeCaches();
  InvalidateAncestorCaches(fPos.fParent);
}

// An absolute start is the sum of the starts up the tree, so one change makes the caches of the
// whole subtree stale.
void TVostWSObj::InvalidateSubtreeCaches() {
  InvalidateCachedTimeInfo();
  for (long i = 0; i < GetChildrenCount(); ++i)
    GetChild(i)->InvalidateSubtreeCaches();
}

void TVostWSObj::InvalidateAncestorCaches(TVostWSObj* from) {
  for (TVostWSObj* object = from; object != nullptr; object = object->fPos.fParent)
    object->InvalidateCachedTimeInfo();
}

void TVostWSObj::Move() {}

void TVostWSObj::PosWillChange() {}

void TVostWSObj::PosHasChanged() {}

void TVostWSObj::_NotifyParentPosHasChanged() {
  InvalidateCachedTimeInfo();
  for (long i = 0; i < GetChildrenCount(); ++i)
    GetChild(i)->_NotifyParentPosHasChanged();
}

void TVostWSObj::_NotifyChildPosHasChanged() {
  InvalidateCachedTimeInfo();
  if (fPos.fParent != nullptr)
    fPos.fParent->_NotifyChildPosHasChanged();
}

// ---- children ----

// A released transition that comes back into a tree belongs to its parent again, not to
// the document's list of released transitions.
namespace {

void ReclaimIfReleased(const TVostWSObj* child) {
  if (child->GetType() == VostWSObjType::kTransition && child->GetDoc() != nullptr)
    child->GetDoc()->ReclaimReleasedTransition(child);
}

}  // namespace

// Changes only the list and the hint. The callers here hold the write lock and set the child's
// parent pointer themselves.
void TVostWSObj::_AddChild(TVostWSObj* child) {
  ReclaimIfReleased(child);
  fChildren->AddItem(child);
  child->fIndexInListHint = fChildren->count - 1;
}

void TVostWSObj::_InsertChild(TVostWSObj* child, int index) {
  ReclaimIfReleased(child);
  const long clamped = std::clamp<long>(index, 0, fChildren->count);
  fChildren->InsertItem(child, clamped);
  child->fIndexInListHint = clamped;
}

// Leaves the child's parent pointer alone. The hints of the children after it are now one too
// high, which _GetIndexOfChild notices and repairs. A child that is not listed is ignored.
void TVostWSObj::_RemoveChild(TVostWSObj* child) {
  const long index = _GetIndexOfChild(child);
  if (index < 0)
    return;
  fChildren->DetachItem(index);
  child->fIndexInListHint = kNotInAList;
}

// A search renumbers the children it passes: after an edit in the middle of a large list,
// one search puts the places of the children before the found one right again.
long TVostWSObj::_GetIndexOfChild(const TVostWSObj* child) const {
  if (fChildren == nullptr || child == nullptr)
    return -1;
  const long hint = child->fIndexInListHint;
  // An object known to be in no list is answered without a search.
  if (hint == kNotInAList)
    return -1;
  // The hint is used only if that slot really holds the child. After B is removed from A, B, C,
  // the hint of C is 2 in a list of two, so the search below runs and sets it to 1.
  if (hint >= 0 && hint < fChildren->count && fChildren->data[hint] == child)
    return hint;
  for (long i = 0; i < fChildren->count; ++i) {
    const auto* listed = static_cast<const TVostWSObj*>(fChildren->data[i]);
    listed->fIndexInListHint = i;
    if (listed == child)
      return i;
  }
  return -1;
}

void TVostWSObj::RenumberChildrenFrom(long from) const {
  for (long i = std::max<long>(from, 0); i < GetChildrenCount(); ++i)
    static_cast<const TVostWSObj*>(fChildren->data[i])->fIndexInListHint = i;
}

void TVostWSObj::_RemoveChildren(const std::vector<TVostWSObj*>& children) {
  if (fChildren == nullptr || children.empty())
    return;
  std::vector<long> indexes;
  indexes.reserve(children.size());
  for (TVostWSObj* child : children) {
    const long index = _GetIndexOfChild(child);
    if (index < 0)
      continue;
    indexes.push_back(index);
    // Also what makes a child listed twice in `children` be found once.
    child->fIndexInListHint = kNotInAList;
  }
  if (indexes.empty())
    return;
  // Puts the places in ascending order, so that the front is the first gap. The children before it
  // keep their places, and renumbering can start there.
  std::sort(indexes.begin(), indexes.end());
  fChildren->DetachItems(indexes.data(), static_cast<long>(indexes.size()));
  RenumberChildrenFrom(indexes.front());
}

// Takes pairs of place and child in any order and inserts them in one pass. It also sets the
// parent pointers, which _InsertChild does not do.
void TVostWSObj::_InsertChildrenAt(const std::vector<std::pair<long, TVostWSObj*>>& placed) {
  if (fChildren == nullptr || placed.empty())
    return;
  std::vector<std::pair<long, VostArchivable*>> items;
  items.reserve(placed.size());
  for (const auto& [index, child] : placed) {
    ReclaimIfReleased(child);
    items.emplace_back(index, child);
  }
  std::sort(items.begin(), items.end());
  fChildren->InsertItems(items.data(), static_cast<long>(items.size()));
  // Readers see the children at their places from the moment they are listed.
  for (const auto& [index, child] : placed) {
    child->fPos.fParent = this;
    child->InvalidateSubtreeCaches();
  }
  // The items are sorted, so the front holds the lowest place; the children before it have not
  // moved.
  RenumberChildrenFrom(items.front().first);
}

TVostWSObj* TVostWSObj::GetChild(long index) const {
  if (fChildren == nullptr || index < 0 || index >= fChildren->count)
    return nullptr;
  return static_cast<TVostWSObj*>(fChildren->data[index]);
}

long TVostWSObj::GetChildrenCount() const { return fChildren == nullptr ? 0 : fChildren->count; }

long TVostWSObj::GetVideoChildrenCount() const {
  long count = 0;
  for (long i = 0; i < GetChildrenCount(); ++i)
    count += GetChild(i)->IsVideoObject() ? 1 : 0;
  return count;
}

// Tests the object itself first, then each child's whole subtree in list order, so with duplicate
// names the first one met on that walk is returned.
TVostWSObj* TVostWSObj::FindChildRecursiveByName(const char* name) {
  if (fName == name)
    return this;
  for (long i = 0; i < GetChildrenCount(); ++i) {
    if (TVostWSObj* found = GetChild(i)->FindChildRecursiveByName(name))
      return found;
  }
  return nullptr;
}

// Looks at direct children only, over the shortest span that holds the time, [time, time + 1),
// leaving out hidden and keyed video. The first match in list order wins.
TVostWSObj* TVostWSObj::FindVideoObjectAtTime(VostTime time) const {
  for (long i = 0; i < GetChildrenCount(); ++i) {
    if (GetChild(i)->ContainsVideoDuring(time, time + 1, false, false))
      return GetChild(i);
  }
  return nullptr;
}

// An object counts as its own descendant. The checks against loops and the solo tests rely on
// this.
bool TVostWSObj::IsDescendantOf(const TVostWSObj* other) const {
  for (const TVostWSObj* object = this; object != nullptr; object = object->fPos.fParent) {
    if (object == other)
      return true;
  }
  return false;
}

// The top-level container has depth 0 and its direct children 1. In a tree without a top-level
// container the count stops at the root, which then has depth 0.
long TVostWSObj::GetFamilyDepth() const {
  long depth = 0;
  for (const TVostWSObj* object = this; object->GetType() != VostWSObjType::kTopLevelContainer;
       object = object->fPos.fParent) {
    if (object->fPos.fParent == nullptr)
      break;
    ++depth;
  }
  return depth;
}

// Climbs to the ancestor, or the object itself, that lies directly in the top-level container. The
// answer is null without a document, for the top-level container itself, and for a tree that does
// not hang from one.
TVostWSObj* TVostWSObj::GetTopmostParent() {
  if (fDoc == nullptr || GetType() == VostWSObjType::kTopLevelContainer)
    return nullptr;
  for (TVostWSObj* object = this; object->fPos.fParent != nullptr; object = object->fPos.fParent) {
    if (object->fPos.fParent->GetType() == VostWSObjType::kTopLevelContainer)
      return object;
  }
  return nullptr;
}

// ---- absolute time ----

VostTime TVostWSObj::GetAbsoluteStartTime() const {
  const VostTime cached = fCachedAbsoluteStartTime.load(std::memory_order_relaxed);
  if (cached != kVostUndefinedTime)
    return cached;
  // The top-level container is time zero whatever its own start says.
  if (GetType() == VostWSObjType::kTopLevelContainer)
    return 0;
  // Not cached: without a parent the start time is already the answer.
  if (fPos.fParent == nullptr)
    return fPos.fStartTime;
  // The recursion fills the caches of the ancestors on its way. A clip at 200 in a container at
  // 1000, itself directly in the top-level container, starts at 1200.
  const VostTime absolute = VostAddTimes(fPos.fParent->GetAbsoluteStartTime(), fPos.fStartTime);
  fCachedAbsoluteStartTime.store(absolute, std::memory_order_relaxed);
  return absolute;
}

void TVostWSObj::_SetCachedAbsoluteStartTime(VostTime time) const {
  fCachedAbsoluteStartTime.store(time, std::memory_order_relaxed);
}

// ---- mute and solo ----

bool TVostWSObj::IsTheVideoSolo() const { return fDoc != nullptr && fDoc->GetVideoSoloObject() == this; }

bool TVostWSObj::IsTheAudioSolo() const { return fDoc != nullptr && fDoc->GetAudioSoloObject() == this; }

bool TVostWSObj::IsInSolo() const {
  if (fDoc == nullptr)
    return false;
  const TVostWSObj* video = fDoc->GetVideoSoloObject();
  const TVostWSObj* audio = fDoc->GetAudioSoloObject();
  return (video != nullptr && IsDescendantOf(video)) || (audio != nullptr && IsDescendantOf(audio));
}

bool TVostWSObj::ContainsVideo(bool includeHidden, bool includeKeyed) const {
  return ContainsVideoDuring(kVostUndefinedTime, kVostUndefinedTime, includeHidden, includeKeyed);
}

bool TVostWSObj::ContainsAudio(bool includeMuted) const {
  return ContainsAudioDuring(kVostUndefinedTime, kVostUndefinedTime, includeMuted);
}

bool TVostWSObj::OneOfTheChildrenIsNotMuted() const {
  // A leaf answers for itself. A container answers only through its leaves, so its own mute flag
  // plays no part, and the mutual recursion with IsMuted ends at the leaves.
  if (GetChildrenCount() == 0)
    return !IsMuted();
  for (long i = 0; i < GetChildrenCount(); ++i) {
    if (GetChild(i)->OneOfTheChildrenIsNotMuted())
      return true;
  }
  return false;
}

// The order of the tests decides. Being inside a solo beats every mute flag, and an unmuted leaf
// makes its container count as unmuted even when the container's own flag is set. Only then do the
// own flag and a solo elsewhere apply.
bool TVostWSObj::IsMuted() const {
  if (fDoc == nullptr)
    return IsMutedFlag();
  if (IsInSolo())
    return false;
  if (GetChildrenCount() > 0 && OneOfTheChildrenIsNotMuted())
    return false;
  if (IsMutedFlag())
    return true;
  const bool videoSolo = fDoc->GetVideoSoloObject() != nullptr;
  const bool audioSolo = fDoc->GetAudioSoloObject() != nullptr;
  // A solo silences only its own kind: a video solo does not mute an object that holds nothing but
  // audio.
  return (videoSolo && ContainsVideo(true, true)) || (audioSolo && ContainsAudio(true));
}

const TVostWSObj* TVostWSObj::AudioSolo() const { return fDoc == nullptr ? nullptr : fDoc->GetAudioSoloObject(); }

bool TVostWSObj::IsAudioMuted() const { return IsAudioMutedUnder(AudioSolo()); }

// Follows the order of IsMuted but looks at the audio solo only. The solo is passed in so that one
// walk over many objects judges them all by the same one.
bool TVostWSObj::IsAudioMutedUnder(const TVostWSObj* solo) const {
  if (fDoc == nullptr)
    return IsMutedFlag();
  if (solo != nullptr && IsDescendantOf(solo))
    return false;
  if (GetChildrenCount() > 0 && HasAudibleLeafUnder(solo))
    return false;
  if (IsMutedFlag())
    return true;
  return solo != nullptr && ContainsAudio(true);
}

bool TVostWSObj::HasAudibleLeafUnder(const TVostWSObj* solo) const {
  for (long i = 0; i < GetChildrenCount(); ++i) {
    const TVostWSObj* child = GetChild(i);
    // Leaves are judged by their own effective mute and containers by what lies below them, so a
    // flag set on an inner container does not silence its leaves here.
    if (child->GetChildrenCount() == 0 ? !child->IsAudioMutedUnder(solo) : child->HasAudibleLeafUnder(solo))
      return true;
  }
  return false;
}

// Under a solo only the solo's path is heard: whatever lies off it is muted, whatever lies
// inside it is not, and its ancestors carry it.
float TVostWSObj::AudioGainUnder(const TVostWSObj* solo) const {
  // With a solo on clip A in container C, both A and C get 1 and A's sibling B gets 0. The mute
  // flags are not consulted while a solo is set.
  if (solo != nullptr && fDoc != nullptr)
    return IsDescendantOf(solo) || solo->IsDescendantOf(this) ? 1.0f : 0.0f;
  return IsAudioMutedUnder(solo) ? 0.0f : 1.0f;
}

void TVostWSObj::RefreshAudioGainsUpFrom(TVostWSObj* from) {
  if (from == nullptr)
    return;
  const TVostWSObj* solo = from->AudioSolo();
  // A gain other than 0 or 1 is kept while the object stays heard.
  for (TVostWSObj* object = from; object != nullptr; object = object->fPos.fParent) {
    if (object->AudioGainUnder(solo) == 0.0f)
      object->SetAudioGain(0.0f);
    else if (object->GetAudioGain() == 0.0f)
      object->SetAudioGain(1.0f);
  }
}

// A move changes the effective mute of both chains of ancestors; under a solo it also
// takes the moved subtree into the solo or out of it.
void TVostWSObj::RefreshAudioGainsAfterMove(TVostWSObj* oldParent) {
  // Only a solo makes a subtree's gains depend on where it lies. Without one the moved objects
  // keep their gains and just the two chains above them are refreshed.
  const TVostWSObj* solo = AudioSolo();
  if (solo != nullptr)
    RecursiveSetAudioGainForSolo(solo);
  // Skipped when the parent is unchanged, since the next line climbs that same chain.
  if (oldParent != fPos.fParent)
    RefreshAudioGainsUpFrom(oldParent);
  RefreshAudioGainsUpFrom(fPos.fParent);
}

// ---- names ----

void TVostWSObj::SetNameCopy(const char* name) {
  // A null name becomes an empty one, and a long name is cut to the same limit the archive
  // constructor applies.
  fName = VostArchiveHandler::CutUTF8(name == nullptr ? "" : name, kVostWSObjMaxNameBytes);
}

std::string TVostWSObj::NameWithExtension(const std::string& extension) const {
  // ZzAppendExtension edits a C string in place, so the buffer has room for the name, the
  // extension, one more character and the closing zero.
  std::vector<char> buffer(fName.size() + extension.size() + 2, '\0');
  std::copy(fName.begin(), fName.end(), buffer.begin());
  ZzAppendExtension(buffer.data(), static_cast<int>(buffer.size()), extension.c_str());
  return buffer.data();
}

std::string TVostWSObj::GetNameForRenderedClip() const { return NameWithExtension("rendered"); }

// The counter is raised before use, so the first name carries 1. It is archived, so numbering goes
// on after the document is reopened.
std::string TVostWSObj::GetNameForStillImage() {
  return NameWithExtension(".still (" + std::to_string(++fStillImageCounter) + ")");
}

std::string TVostWSObj::GetNameForCopy() {
  return NameWithExtension(".copy (" + std::to_string(++fCopyCounter) + ")");
}

// ---- seconds ----

namespace {

float Seconds(VostTime frames, const TVostDoc* doc) {
  // Answers 0 rather than dividing by zero when there is no document or no rate yet. Times count
  // audio frames: 96000 at a rate of 48000 is 2 seconds.
  if (doc == nullptr || doc->GetAudioFrameRate() == 0)
    return 0.0f;
  return static_cast<float>(frames) / static_cast<float>(doc->GetAudioFrameRate());
}

}  // namespace

float TVostWSObj::GetStartTimeSec() const { return Seconds(fPos.fStartTime, fDoc); }

float TVostWSObj::GetAbsoluteStartTimeSec() const { return Seconds(GetAbsoluteStartTime(), fDoc); }

float TVostWSObj::GetDurationSec() const { return Seconds(GetDuration(), fDoc); }

// ---- plug-ins ----

const VQUEXPluginClass* TVostWSObj::RealTimePluginClass() const {
  return fRealTimePlugin == nullptr ? nullptr : fRealTimePlugin->GetPluginClass();
}

// A plug-in runs at its document's rate: the output plays a document only at that rate,
// and offline renders run at it whatever the device does. Without a document the output
// player's rate is the best there is; the largest block stays what the plug-in chose.
void TVostWSObj::ConfigurePluginFormat(VQUEXPlugin* plugin, int32_t maxFramesPerCall) const {
  if (fDoc != nullptr)
    plugin->fSampleRate = static_cast<float>(fDoc->GetAudioFrameRate());
  else if (const MECoreAudioPlayer* player = TVostMediaEngine::CoreAudioPlayer())
    plugin->fSampleRate = static_cast<float>(player->GetAudioFrameRate());
  if (maxFramesPerCall > 0)
    plugin->fMaxFramesPerCall = maxFramesPerCall;
  // Comes last so that the plug-in sees both its rate and its block size when it adapts to the
  // format. A block size of 0 or less leaves the plug-in's own in place.
  plugin->FormatChange();
}

// Takes ownership of the plug-in, which may be null to remove the present one. The format is set
// up before the swap, so the plug-in is ready by the time it can be reached through this object.
void TVostWSObj::SetAudioPlugin(VQUEXPlugin* plugin) {
  if (plugin != nullptr) {
    const MECoreAudioPlayer* player = TVostMediaEngine::CoreAudioPlayer();
    ConfigurePluginFormat(plugin, player == nullptr ? 0 : player->GetDeviceBufferFrames());
  }
  // Declared outside the locked block so that the old plug-in is destroyed after the lock is
  // released, keeping the locked part to two pointer changes.
  std::unique_ptr<VQUEXPlugin> old;
  {
    DocWriteLock lock(fDoc);
    old = std::move(fRealTimePlugin);
    fRealTimePlugin.reset(plugin);
  }
  // An installed plug-in replaces the remembered missing one. Installing null keeps the signature,
  // so it can still be written back.
  if (plugin != nullptr)
    fMissingPluginSig.reset();
}

// The class must not be null. The steps depend on their order: the first factory preset comes from
// the installed plug-in's class, and the sync then copies its values into that plug-in.
void TVostWSObj::InstallAudioPlugin(const VQUEXPluginClass* pluginClass) {
  TQUEXHost* host = TVostMediaEngine::QUEXHost();
  SetAudioPlugin(host != nullptr ? host->CreatePlugin(pluginClass) : pluginClass->CreatePlugin());
  SetPresetAsFirstFromFactory();
  SyncPluginFromPreset();
}

void TVostWSObj::SetPresetAsFirstFromFactory() {
  const VQUEXPluginClass* pluginClass = RealTimePluginClass();
  if (pluginClass == nullptr)
    return;
  fPluginPreset.reset(pluginClass->CreatePresetFromFactoryPreset(0));
}

// A preset read from an older document may hold fewer parameters than the class has now.
void TVostWSObj::SyncPluginFromPreset() {
  const VQUEXPluginClass* pluginClass = RealTimePluginClass();
  if (pluginClass == nullptr || fPluginPreset == nullptr)
    return;
  // Stops at the shorter of the two. With 6 values in the preset and 8 parameters in the class,
  // parameters 6 and 7 keep what the plug-in already has.
  const long count = std::min(pluginClass->GetNbParams(), fPluginPreset->GetNbParams());
  for (long i = 0; i < count; ++i)
    fRealTimePlugin->SetParamValue(i, fPluginPreset->GetParamValue(i));
}

// Takes ownership but does not touch the running plug-in; SyncPluginFromPreset carries the values
// over.
void TVostWSObj::SetPluginPreset(QUEXRuroVudoriPreset* preset) { fPluginPreset.reset(preset); }

// Builds a second plug-in of the same class for rendering, with its own block size and the live
// plug-in's present parameter values, not the preset's. Without a live plug-in any earlier offline
// one is dropped.
void TVostWSObj::CreateOfflineAudioPlugin(long maxFramesPerCall) {
  const VQUEXPluginClass* pluginClass = RealTimePluginClass();
  if (pluginClass == nullptr) {
    fOfflinePlugin.reset();
    return;
  }
  TQUEXHost* host = TVostMediaEngine::QUEXHost();
  std::unique_ptr<VQUEXPlugin> offline(host != nullptr ? host->CreatePlugin(pluginClass)
                                                       : pluginClass->CreatePlugin());
  ConfigurePluginFormat(offline.get(), static_cast<int32_t>(maxFramesPerCall));
  for (long i = 0; i < pluginClass->GetNbParams(); ++i)
    offline->SetParamValue(i, fRealTimePlugin->GetParamValue(i));
  // Handed over only when fully configured; the previous offline plug-in is destroyed here.
  fOfflinePlugin = std::move(offline);
}

void TVostWSObj::DeleteOfflinePlugin() { fOfflinePlugin.reset(); }

// Copies the live parameter values and a separate copy of the preset, so later edits on either
// object leave the other alone. A source without a plug-in changes nothing here.
void TVostWSObj::CopyAudioPluginFrom(const TVostWSObj* source) {
  const VQUEXPluginClass* pluginClass = source->RealTimePluginClass();
  if (pluginClass == nullptr)
    return;
  VQUEXPlugin* plugin = pluginClass->CreatePlugin();
  for (long i = 0; i < pluginClass->GetNbParams(); ++i)
    plugin->SetParamValue(i, source->fRealTimePlugin->GetParamValue(i));
  // Installed only after its parameters are set, so it is never in use with default values.
  SetAudioPlugin(plugin);
  if (source->fPluginPreset != nullptr)
    fPluginPreset = std::make_unique<QUEXRuroVudoriPreset>(*source->fPluginPreset);
}

// Resets the plug-ins from the leaves upward, each object's own after those of its children.
void TVostWSObj::ResetRecursive() {
  for (long i = 0; i < GetChildrenCount(); ++i)
    GetChild(i)->ResetRecursive();
  if (fRealTimePlugin != nullptr)
    fRealTimePlugin->Reset();
}

// ---- gain ----

void TVostWSObj::SetAudioGainInSelfAndDescendants(float gain) {
  SetAudioGain(gain);
  for (long i = 0; i < GetChildrenCount(); ++i)
    GetChild(i)->SetAudioGain(gain);
}

void TVostWSObj::SetAudioGainInSelfAndAscendants(float gain) {
  for (TVostWSObj* object = this; object != nullptr; object = object->fPos.fParent)
    object->SetAudioGain(gain);
}

// Goes by each object's own flag alone; solo and the effective mute are not looked at.
void TVostWSObj::RecursiveSetAudioGainAccordingToMute() {
  SetAudioGain(IsMutedFlag() ? 0.0f : 1.0f);
  for (long i = 0; i < GetChildrenCount(); ++i)
    GetChild(i)->RecursiveSetAudioGainAccordingToMute();
}

// Sets every gain in the subtree to 0 or 1, replacing values in between. With a null solo,
// AudioGainUnder falls back to the effective mute, so the same walk also serves when no solo is
// set.
void TVostWSObj::RecursiveSetAudioGainForSolo(const TVostWSObj* solo) {
  SetAudioGain(AudioGainUnder(solo));
  for (long i = 0; i < GetChildrenCount(); ++i)
    GetChild(i)->RecursiveSetAudioGainForSolo(solo);
}

// ---- routing ----

void TVostWSObj::SetVAORouting(const MEVAORouting& routing) {
  // Without a document there is no lock to take and no broadcaster to tell.
  if (fDoc == nullptr) {
    fVAORouting = routing;
    return;
  }
  {
    DocWriteLock lock(fDoc);
    fVAORouting = routing;
  }
  // Sent after the lock is released, so that listeners do not run while it is held.
  NotifyVAORoutingChange();
}

void TVostWSObj::NotifyVAORoutingChange() {
  if (fDoc == nullptr)
    return;
  const unsigned long code =
      fVAORouting.bStereo ? kVostNotifyStereoVAORoutingChanged : kVostNotifyMonoVAORoutingChanged;
  // The routing index travels as the pointer's value, not as an address: a listener must convert
  // it back to an integer and not dereference it.
  fDoc->GetBroadcaster()->Notify(code, reinterpret_cast<void*>(static_cast<intptr_t>(fVAORouting.index)));
}

// Looks one level up only. An object without a parent, or directly in the top-level container,
// uses its own routing; otherwise the immediate parent's applies.
MEVAORouting TVostWSObj::GetTopParentVAORouting() const {
  const TVostWSObj* parent = fPos.fParent;
  if (parent == nullptr || parent->GetType() == VostWSObjType::kTopLevelContainer)
    return fVAORouting;
  return parent->fVAORouting;
}
