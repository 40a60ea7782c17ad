// The archive records of the interface objects, their undo snapshots and move places.
// Reading is strict: every reference names the class it expects, so a damaged or crafted
// file fails the whole read instead of leaving an object of the wrong kind in a field.

#include <atomic>
#include <mutex>

#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MIModelClassRegistration.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/MI/_Commands/MIMacroCommand.h"
#include "Source/MI/_Commands/MIMixerCommands.h"
#include "Source/MI/_Commands/MIProcessCommandClasses.h"
#include "Source/MI/_Commands/MIStructuralCommandClasses.h"
#include "Source/MI/_Commands/MIVideoCommandClasses.h"
#include "Source/Vost/Archive/DivirizArchiveHandler.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/Archive/VostCocoaValues.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/TVostWSObjMemento.h"

namespace {

// Number of mementos alive, raised by each constructor and lowered by the destructor. Relaxed
// ordering is enough because the count guards no other data.
std::atomic<long> gLiveMementos{0};

// Writes a flag as exactly 1 or 0. The readers test for non-zero, so they do not depend on the
// exact value.
signed char AsBOOL(bool b) { return b ? 1 : 0; }

// An interface object reference of the expected class, or null.
MIObject* ReadObjectReference(VostArchiveHandler* handler) {
  // The cast is unchecked: it relies on the handler refusing a record that is not of the class
  // named in the call.
  return static_cast<MIObject*>(handler->ReadObjCObject("MIObject"));
}

}  // namespace

// --- MIObject

VostObjCArchivable* MIObject::initFromArchive(VostArchiveHandler* handler) {
  // The reads below follow the field order of writeToArchive exactly. A field added on one side
  // has to be added at the same place on the other, behind a file version test so that older files
  // still read.
  if (VostObjCArchivable::initFromArchive(handler) == nullptr)
    return nullptr;
  MIObject* parent = ReadObjectReference(handler);
  // The parent is held weakly because it holds its children strongly in fChildren; a strong link
  // back would form a cycle that is never freed.
  fParentObject = parent != nullptr ? parent->weak() : MIWeakRef<MIObject>();
  MIObject* oldParent = ReadObjectReference(handler);
  fOldParentObject = oldParent != nullptr ? oldParent->weak() : MIWeakRef<MIObject>();
  // The flag has no field in the record. Having an old parent is what marks an object as taken out
  // of the hierarchy.
  fOutOfHierarchy = oldParent != nullptr;
  fFreezeSource = VostObjCPtr<MIObject>::Retain(ReadObjectReference(handler));
  fFrozenObject = VostObjCPtr<MIObject>::Retain(ReadObjectReference(handler));
  fContentHasBeenModifiedSinceLastFreezeOperation = handler->ReadBOOL() != 0;
  // A null list is accepted and leaves the object without children.
  auto* children = dynamic_cast<VostObjCArray*>(handler->ReadObjCObject("NSMutableArray"));
  fChildren.clear();
  if (children != nullptr) {
    for (long i = 0; i < children->count(); ++i) {
      // The class name asked for above covers only the array, so each element needs its own check.
      auto* child = dynamic_cast<MIObject*>(children->objectAtIndex(i));
      if (child == nullptr)
        handler->FailRead("an interface object's child is not an interface object");
      // Set before the push, so that the hint equals the index the child is about to get: 0 for
      // the first, 1 for the second.
      child->fIndexInParentHint = static_cast<long>(fChildren.size());
      fChildren.push_back(VostObjCPtr<MIObject>::Retain(child));
    }
  }
  fIsOpaque = handler->ReadBOOL() != 0;
  VostArchivable* engineObject = handler->ReadCPPObject();
  // A null engine object is allowed and stays null; one of another class must not pass for null,
  // hence the test on both pointers.
  auto* ws = dynamic_cast<TVostWSObj*>(engineObject);
  if (engineObject != nullptr && ws == nullptr)
    handler->FailRead("an interface object mirrors an engine object that is not a workspace object");
  // Comes before the vertical position is read, because that position is also handed on to
  // fWSObject.
  setVostWSObject(ws);
  // The document is not an archived object: the model sets it on the tree after reading.
  if (handler->ReadObjCObject() != nullptr)
    handler->FailRead("an interface object names a document record");
  fVerticalPos = static_cast<MIVPos>(handler->ReadSInt32());
  if (fWSObject != nullptr)
    fWSObject->SetVerticalPos(fVerticalPos);
  fHeight = static_cast<MIVPos>(handler->ReadSInt32());
  // Older records lack these two fields. Reading them anyway would take the bytes of the colour
  // that follows and shift everything after it.
  if (handler->GetFileVer() >= kMIObjectCollapseArchiveVersion) {
    fOldHeight = static_cast<MIVPos>(handler->ReadSInt32());
    fIsCollapsed = handler->ReadBOOL() != 0;
  } else {
    fIsCollapsed = false;
  }
  // Without a colour in the record the object keeps the background it already has.
  auto* color = dynamic_cast<VostObjCColor*>(handler->ReadObjCObject("NSColor"));
  if (color != nullptr) {
    const VostRGBAColor& c = color->color();
    fBackgroundColor = {c.red, c.green, c.blue, c.alpha};
  }
  // The time follows only when this flag is set, so the flag has to be read first; writeToArchive
  // writes it under the same condition.
  fClipIsLocked = handler->ReadBOOL() != 0;
  if (fClipIsLocked)
    fLockedToTime = handler->ReadVostTime();
  refreshSnapDB();
  return this;
}

// Writes the current layout, collapse fields included, with no version test. The calls are chained
// with &&, so the first failure stops the rest and the result is false.
bool MIObject::writeToArchive(VostArchiveHandler* handler) const {
  auto children = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
  for (const VostObjCPtr<MIObject>& child : fChildren)
    children->addObject(child.get());
  // The array exists only for the record. Keeping it in a member lets it outlive this call; the
  // next write replaces it, and the colour below is handled alike.
  fArchivedChildren = children;
  fArchivedColor = VostObjCPtr<VostObjCColor>::Adopt(new VostObjCColor(
      VostRGBAColor{fBackgroundColor.red, fBackgroundColor.green, fBackgroundColor.blue, fBackgroundColor.alpha}));
  const long verticalPos = fVerticalPos;
  const long height = fHeight;
  const long oldHeight = fOldHeight;
  // The null object between the workspace object and the vertical position fills the document's
  // slot, where the reader accepts nothing else.
  bool ok = VostObjCArchivable::writeToArchive(handler) && handler->WriteObjCObject(fParentObject.get()) &&
            handler->WriteObjCObject(fOldParentObject.get()) && handler->WriteObjCObject(fFreezeSource.get()) &&
            handler->WriteObjCObject(fFrozenObject.get()) &&
            handler->WriteBOOL(AsBOOL(fContentHasBeenModifiedSinceLastFreezeOperation)) &&
            handler->WriteObjCObject(children.get()) && handler->WriteBOOL(AsBOOL(fIsOpaque)) &&
            handler->WriteCPPObject(fWSObject) && handler->WriteObjCObject(nullptr) &&
            handler->WriteSInt32(verticalPos) && handler->WriteSInt32(height) && handler->WriteSInt32(oldHeight) &&
            handler->WriteBOOL(AsBOOL(fIsCollapsed)) && handler->WriteObjCObject(fArchivedColor.get()) &&
            handler->WriteBOOL(AsBOOL(fClipIsLocked));
  if (ok && fClipIsLocked)
    ok = handler->WriteVostTime(fLockedToTime);
  return ok;
}

// Drops the links that initFromArchive set up. The workspace pointer is simply cleared, so nothing
// here reaches into an engine object that may already be gone.
void MIObject::ForgetArchivedObjects() {
  // The failed read deletes the workspace objects it made before it lets go of this object.
  fWSObject = nullptr;
  fFixedType.store(kMITypeUnknown, std::memory_order_relaxed);
  fFreezeSource.reset();
  fFrozenObject.reset();
  fChildren.clear();
  fParentObject.reset();
  fOldParentObject.reset();
}

// Captures the state that setMemento puts back. Children, parent, colour and clip lock are not
// part of it. An object without a workspace object leaves the muted flag and the engine snapshot
// at the memento's defaults.
VostObjCPtr<MIObjectMemento> MIObject::getMemento() {
  auto memento = VostObjCPtr<MIObjectMemento>::Adopt(new MIObjectMemento);
  memento->setVerticalPos(getVerticalPos());
  memento->setHeight(getHeight());
  memento->setOldHeight(fOldHeight);
  if (fWSObject != nullptr) {
    memento->setMuted(fWSObject->IsMutedFlag());  // an atomic flag: no lock needed
    // The memento becomes the owner of this snapshot and deletes it.
    memento->setWSObjMemento(fWSObject->GetMemento());
  }
  memento->setDivirizDoc(fDivirizDoc);
  memento->setFreezeSource(fFreezeSource.get());
  memento->setFrozenObject(fFrozenObject.get());
  memento->setContentHasBeenModified(fContentHasBeenModifiedSinceLastFreezeOperation);
  return memento;
}

// Restores what getMemento captured; null changes nothing. The engine snapshot goes in first, so
// the position, height and muted state set afterwards are the ones that stay.
void MIObject::setMemento(const MIObjectMemento* memento) {
  if (memento == nullptr)
    return;
  // Asked for before anything moves and again at the end, so that both the old and the new place
  // are redrawn.
  setRepresentationsNeedDisplay();
  // The engine takes its document's write lock itself here.
  if (fWSObject != nullptr && memento->getWSObjMemento() != nullptr)
    fWSObject->SetMemento(memento->getWSObjMemento());
  setVerticalPos(memento->getVerticalPos());
  setHeight(memento->getHeight());
  fOldHeight = memento->getOldHeight();
  setMuted(memento->isMuted());
  setDivirizDoc(memento->divirizDoc());
  refreshSnapDB();
  fFreezeSource = VostObjCPtr<MIObject>::Retain(memento->freezeSource());
  fFrozenObject = VostObjCPtr<MIObject>::Retain(memento->frozenObject());
  fContentHasBeenModifiedSinceLastFreezeOperation = memento->contentHasBeenModified();
  invalidateRepresentationsCachedImages();
  recreateFrame();
  setRepresentationsNeedDisplay();
}

// --- MIObjectMemento

void MIObjectMemento::WSMementoDeleter::operator()(TVostWSObjMemento* m) const { delete m; }

MIObjectMemento::MIObjectMemento() { gLiveMementos.fetch_add(1, std::memory_order_relaxed); }

MIObjectMemento::~MIObjectMemento() { gLiveMementos.fetch_sub(1, std::memory_order_relaxed); }

// Only a momentary value: another thread may create or destroy a memento before the caller uses
// it.
long MIObjectMemento::LiveCount() { return gLiveMementos.load(std::memory_order_relaxed); }

// Takes ownership and deletes the snapshot held before. The pointer must have no other owner and
// must not be the one already held, which would be deleted and then kept.
void MIObjectMemento::setWSObjMemento(TVostWSObjMemento* memento) { fWSObjectMemento.reset(memento); }

VostObjCArchivable* MIObjectMemento::initFromArchive(VostArchiveHandler* handler) {
  if (VostObjCArchivable::initFromArchive(handler) == nullptr)
    return nullptr;
  // The memento deletes its snapshot, so it may hold only one its own record made: a
  // reference to an engine object read earlier names one that another record (a second
  // memento, the document) already owns, and keeping it would free that object twice.
  const size_t madeBefore = handler->ReadObjectsMark();
  // The mark tells how many records this call made. With 40 before, 41 after is one new snapshot
  // and passes, 40 is a reference to an earlier object and fails, and 42 means the snapshot
  // brought another record and fails too.
  VostArchivable* engineObject = handler->ReadCPPObject();
  auto* wsMemento = dynamic_cast<TVostWSObjMemento*>(engineObject);
  if (engineObject != nullptr && wsMemento == nullptr)
    handler->FailRead("an interface memento holds an engine object that is not a workspace memento");
  if (engineObject != nullptr && handler->ReadObjectsMark() == madeBefore)
    handler->FailRead("an interface memento refers to a workspace snapshot that another record holds");
  // What the snapshot refers to (its object's parent, a video object's movie) belongs to the
  // document and was read with it: a record the snapshot brings along would be left to
  // nobody once the read succeeds.
  if (engineObject != nullptr && handler->ReadObjectsMark() != madeBefore + 1)
    handler->FailRead("an interface memento's workspace snapshot brings records of its own");
  // Taken over only after the checks above. If a later field fails the read, ForgetArchivedObjects
  // gives the pointer up again without deleting it.
  fWSObjectMemento.reset(wsMemento);
  fVerticalPos = static_cast<MIVPos>(handler->ReadSInt32());
  fHeight = static_cast<MIVPos>(handler->ReadSInt32());
  // Unlike an MIObject record, this one has no collapsed flag after the old height.
  if (handler->GetFileVer() >= kMIObjectCollapseArchiveVersion)
    fOldHeight = static_cast<MIVPos>(handler->ReadSInt32());
  if (handler->ReadObjCObject() != nullptr)
    handler->FailRead("an interface memento names a document record");
  fFreezeSource = VostObjCPtr<MIObject>::Retain(ReadObjectReference(handler));
  fFrozenObject = VostObjCPtr<MIObject>::Retain(ReadObjectReference(handler));
  fContentHasBeenModifiedSinceLastFreezeOperation = handler->ReadBOOL() != 0;
  // Neither flag is in the record, so a memento read from a file starts with both off.
  fIsMuted = false;
  fIsCollapsed = false;
  return this;
}

// Same order as initFromArchive, with a null in the document's slot. The first failing write ends
// the chain and gives false.
bool MIObjectMemento::writeToArchive(VostArchiveHandler* handler) const {
  const long verticalPos = fVerticalPos;
  const long height = fHeight;
  const long oldHeight = fOldHeight;
  return VostObjCArchivable::writeToArchive(handler) && handler->WriteCPPObject(fWSObjectMemento.get()) &&
         handler->WriteSInt32(verticalPos) && handler->WriteSInt32(height) && handler->WriteSInt32(oldHeight) &&
         handler->WriteObjCObject(nullptr) && handler->WriteObjCObject(fFreezeSource.get()) &&
         handler->WriteObjCObject(fFrozenObject.get()) &&
         handler->WriteBOOL(AsBOOL(fContentHasBeenModifiedSinceLastFreezeOperation));
}

// Has to run before this memento is destroyed. The pointer is released rather than reset, since
// resetting it would delete the snapshot a second time.
void MIObjectMemento::ForgetArchivedObjects() {
  // A failed read deletes what it made itself, the workspace snapshot among them.
  (void)fWSObjectMemento.release();
  fFreezeSource.reset();
  fFrozenObject.reset();
}

// --- MIObjectPositionCombo

VostObjCArchivable* MIObjectPositionCombo::initFromArchive(VostArchiveHandler* handler) {
  // The record is the vertical origin, the time, then the parent; writeToArchive keeps the same
  // order.
  if (VostObjCArchivable::initFromArchive(handler) == nullptr)
    return nullptr;
  fOriginY = static_cast<MIVPos>(handler->ReadSInt32());
  fOriginX = handler->ReadVostTime();
  setParent(ReadObjectReference(handler));
  return this;
}

bool MIObjectPositionCombo::writeToArchive(VostArchiveHandler* handler) const {
  if (!VostObjCArchivable::writeToArchive(handler))
    return false;
  const long y = fOriginY;
  return handler->WriteSInt32(y) && handler->WriteVostTime(fOriginX) && handler->WriteObjCObject(fParent.get());
}

// --- registration

void MIRegisterModelObjectClasses() {
  // Repeated calls register once, and a thread arriving during the first call waits until the
  // table is filled.
  static std::once_flag once;
  std::call_once(once, [] {
    // The string is the class name used in records, the same one ReadObjectReference asks for, so
    // renaming a C++ class must not change it. The factory returns an empty object for
    // initFromArchive to fill.
    DivirizArchiveHandler::RegisterObjCClass("MIObject", []() -> VostObjCArchivable* { return new MIObject; });
    DivirizArchiveHandler::RegisterObjCClass("MIObjectMemento",
                                             []() -> VostObjCArchivable* { return new MIObjectMemento; });
    DivirizArchiveHandler::RegisterObjCClass("MIObjectPositionCombo",
                                             []() -> VostObjCArchivable* { return new MIObjectPositionCombo; });
    DivirizArchiveHandler::RegisterObjCClass("MIWSSelection", []() -> VostObjCArchivable* { return new MIWSSelection; });
    DivirizArchiveHandler::RegisterObjCClass("MICommand", []() -> VostObjCArchivable* { return new MICommand; });
    DivirizArchiveHandler::RegisterObjCClass("MIMacroCommand",
                                             []() -> VostObjCArchivable* { return new MIMacroCommand; });
    DivirizArchiveHandler::RegisterObjCClass("MIMarker", []() -> VostObjCArchivable* { return new MIMarker; });
    DivirizArchiveHandler::RegisterObjCClass("MIOverviewSavedView",
                                             []() -> VostObjCArchivable* { return new MIOverviewSavedView; });
    DivirizArchiveHandler::RegisterObjCClass("MIDocumentModel",
                                             []() -> VostObjCArchivable* { return new MIDocumentModel; });
  });
}

// Registers the model objects and then the commands. Each function has its own flag, so calling
// MIRegisterModelObjectClasses alone, before or after this, neither repeats nor blocks anything.
void MIRegisterModelClasses() {
  MIRegisterModelObjectClasses();
  static std::once_flag once;
  std::call_once(once, [] {
    // A document's undo history names the commands, so they read wherever a document does.
    MIRegisterEditCommandClasses();
    MIRegisterStructuralCommandClasses();
    MIRegisterMixerCommandClasses();
    MIRegisterProcessCommandClasses();
    MIRegisterVideoCommandClasses();
  });
}
