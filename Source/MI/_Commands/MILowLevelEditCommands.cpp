/*
 * Carries out and takes back two edits of a single object: putting another object's material into
 * a target, and removing a stretch of time or the whole object. In both, the engine object behind
 * the MIObject changes first (InsertSlice, DeleteSlice), then the model's flags, frames and views
 * are brought into line. Undo leans on records made beforehand: a memento taken in the
 * constructor, and the modified flags and child starts read during doIt. A whole delete is undone
 * without the memento, because the command still holds the object and puts it back in the tree.
 * The batch functions take the same steps for many deletes but change the tree in one call.
 */
#include "Source/MI/_Commands/MILowLevelEditCommands.h"

#include <algorithm>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostWSObj.h"

// --- insert

MIInsertLowLevelCommand::MIInsertLowLevelCommand(const MIWSSelection* selection, MIObject* objectToInsert,
                                                 VostTime position, MIObject* target)
    : MICommand(selection) {
  // The times are adjusted on a copy, so the selection passed in keeps its own.
  if (selection != nullptr) {
    VostObjCPtr<MIWSSelection> adjusted = selection->copy();
    adjusted->adjustSelectionTimesToVideo();
    setSelection(adjusted.get());
  }
  fInsertInObject = VostObjCPtr<MIObject>::Retain(target);
  fInsertPosition = position;
  // When no engine copy can be made, the object given is retained instead and the ownership flag
  // stays false.
  TVostWSObj* copy = objectToInsert != nullptr && objectToInsert->WSObject() != nullptr
                         ? objectToInsert->WSObject()->GetCopy(nullptr, getCurrentProgressDialog())
                         : nullptr;
  if (copy != nullptr) {
    fObjectToInsert = VostObjCPtr<MIObject>::Adopt(new MIObject(copy));
    fOwnsObjectToInsert = true;
  } else {
    fObjectToInsert = VostObjCPtr<MIObject>::Retain(objectToInsert);
  }
  // Undo returns the target to its state at construction, not at doIt, so the target must not be
  // edited between the two.
  if (target != nullptr)
    fMemento = target->getMemento();
  if (selection != nullptr && selection->containsVideo(true, false))
    modifiedVideoHierarchy();
  if (selection != nullptr && selection->containsAudio())
    modifiedAudioHierarchy();
}

MIInsertLowLevelCommand::~MIInsertLowLevelCommand() {
  // Only the private copy is destroyed; an object that was merely retained belongs to someone
  // else.
  if (fOwnsObjectToInsert)
    MIDestroyDetachedObject(fObjectToInsert.get());
}

long MIInsertLowLevelCommand::doIt() {
  MIObject* target = fInsertInObject.get();
  TVostWSObj* ws = target != nullptr ? target->WSObject() : nullptr;
  // Refused before anything is touched, so a failure here leaves nothing to undo.
  if (ws == nullptr || !fObjectToInsert || fObjectToInsert->WSObject() == nullptr)
    return kMICommandFailed;
  // Redo runs doIt again, so the list starts empty each time rather than gathering a child twice.
  fMovedChildren.clear();
  if (target->isContainer()) {
    for (long i = 0; i < ws->GetChildrenCount(); ++i) {
      TVostWSObj* child = ws->GetChild(i);
      // The comparison is in absolute time, like the insert position, but the value kept is the
      // child's own start, because that is the field undo writes back. With an insert at 100, a
      // child at absolute time 150 is recorded and one at 40 is not.
      if (child->GetAbsoluteStartTime() > fInsertPosition)
        fMovedChildren.push_back({child, child->GetStartTime()});
    }
  }
  // The engine's insert takes the document's write lock where it needs it.
  fModifiedFlags = target->getCurrentModifiedParentsFlag();
  fEndOfInsertedObject = ws->InsertSlice(fInsertPosition, fObjectToInsert->WSObject(), getCurrentProgressDialog());
  // Comes after the flags were read above; the other way round, undo would restore flags that this
  // edit had already set.
  target->markModified();
  target->invalidateRep();
  MIObject* parent = target->parentObject();
  // The first run works out the enlargement from the parent; a later run replays the one already
  // recorded.
  if (fEnlarge.isActive())
    fEnlarge.redo();
  else
    fEnlarge.enlargeIfNeeded(parent);
  // Selects the stretch just filled: an object lasting 25 inserted at 100 gives a selection from
  // 100 to 125.
  target->setSelectionsFromTime(fInsertPosition, fInsertPosition + MIDuration(fObjectToInsert.get()));
  target->invalidateRep();
  target->invalidateRepresentationsCachedImages();
  target->setRepresentationsNeedDisplay();
  return kMICommandDone;
}

void MIInsertLowLevelCommand::undoIt() {
  MIObject* target = fInsertInObject.get();
  // The enlargement was the last structural change in doIt, so it is the first one taken back,
  // before the target's own state.
  fEnlarge.undo();
  target->invalidateRep();
  // The snapshot restores every kind of target exactly, the audio of a clip included.
  target->setMemento(fMemento.get());
  // Only the start is replaced in a freshly read position, so the rest of the child's place is
  // left as it is. This follows the memento, which does not cover the children.
  for (auto it = fMovedChildren.rbegin(); it != fMovedChildren.rend(); ++it) {
    TVostWSObjPos pos = it->child->GetPos();
    pos.fStartTime = it->oldStart;
    it->child->_SetPos(pos);
  }
  fMovedChildren.clear();
  target->resetModifiedFlag(fModifiedFlags);
  // The starts were set directly on the engine's objects, so the frames of the model's children
  // have to be made anew.
  for (const VostObjCPtr<MIObject>& child : target->getChildren())
    child->recreateFrame();
}

// Fields are read in exactly the order writeToArchive writes them, so a change to one needs the
// same change in the other. The modified flags and the moved children are not part of the record.
VostObjCArchivable* MIInsertLowLevelCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fInsertInObject = MIReadObject<MIObject>(handler, "MIObject");
  fObjectToInsert = MIReadObject<MIObject>(handler, "MIObject");
  fMemento = MIReadObject<MIObjectMemento>(handler, "MIObjectMemento");
  fInsertPosition = handler->ReadVostTime();
  fEndOfInsertedObject = handler->ReadVostTime();
  // The enlargement is kept as a snapshot of its own; a record's resize command is read
  // and let go.
  VostObjCPtr<VostObjCArchivable> enlarge = MIReadObject<VostObjCArchivable>(handler, nullptr);
  return handler->HasReadFailed() ? nullptr : this;
}

bool MIInsertLowLevelCommand::writeToArchive(VostArchiveHandler* handler) const {
  // The chain stops at the first write that fails. The closing null fills the place where the
  // reader expects a resize command; leaving it out would shift everything read after it.
  return MICommand::writeToArchive(handler) && handler->WriteObjCObject(fInsertInObject.get()) &&
         handler->WriteObjCObject(fObjectToInsert.get()) && handler->WriteObjCObject(fMemento.get()) &&
         handler->WriteVostTime(fInsertPosition) && handler->WriteVostTime(fEndOfInsertedObject) &&
         handler->WriteObjCObject(nullptr);
}

void MIInsertLowLevelCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  // Cleared along with the pointers, so that the destructor does not try to destroy an object this
  // command no longer holds.
  fOwnsObjectToInsert = false;
  fInsertInObject.reset();
  fObjectToInsert.reset();
  fMemento.reset();
}

// --- delete

MIDeleteLowLevelCommand::MIDeleteLowLevelCommand(MIObject* object, VostTime from, VostTime to)
    : MICommand(nullptr), fStartTime(from), fEndTime(to) {
  // The memento is taken for a whole delete too, since only the engine's answer in doIt settles
  // which kind of delete it is.
  fObjectToDelete = VostObjCPtr<MIObject>::Retain(object);
  if (object != nullptr)
    fMemento = object->getMemento();
  modifiedHierarchiesOf(object);
}

MIDeleteLowLevelCommand::~MIDeleteLowLevelCommand() {
  // The completely-deleted flag stays true after an undo, so the tree is asked as well: an object
  // that was put back must survive the command.
  if (fObjectToDelete && canUndoIt() && fObjectHasBeenCompletelyDeleted && !fObjectToDelete->isInHierarchy())
    MIDestroyDetachedObject(fObjectToDelete.get());
}

long MIDeleteLowLevelCommand::doIt() {
  MIObject* object = fObjectToDelete.get();
  TVostWSObj* ws = object != nullptr ? object->WSObject() : nullptr;
  // An object already out of the tree cannot be deleted again; this guards redo as well as the
  // first run.
  if (ws == nullptr || !object->isInHierarchy())
    return kMICommandFailed;
  object->invalidateRep();
  // Frame and parent are read before the engine's delete, because the partial path needs the area
  // the object covered beforehand.
  const MIRect oldFrame = object->modelFrame();
  MIObject* parent = object->parentObject();
  // The engine's delete takes the document's write lock where it needs it.
  const bool whole = ws->DeleteSlice(fStartTime, fEndTime, getCurrentProgressDialog());
  // An object without a parent has no tree to leave; the engine left it as it was.
  if (whole && parent == nullptr)
    return kMICommandFailed;
  if (whole) {
    object->setOuttaHierarchy();
    finishWholeDelete();
    return kMICommandDone;
  }
  finishPartialDelete(parent, oldFrame);
  return kMICommandDone;
}

// Shared by doIt and doManyAtOnce, and called by both once the object has left the tree. The flag
// set here steers undoIt and the destructor, and the two solo values are what undo hands back.
void MIDeleteLowLevelCommand::finishWholeDelete() {
  fObjectHasBeenCompletelyDeleted = true;
  takeSoloOf(fObjectToDelete.get(), &fIsTheVideoSolo, &fIsTheAudioSolo);
}

void MIDeleteLowLevelCommand::finishPartialDelete(MIObject* parent, const MIRect& oldFrame) {
  MIObject* object = fObjectToDelete.get();
  MIDocumentPort* port = object->divirizDoc();
  // The frame is rebuilt from the shortened engine object before the redraw is requested.
  object->recreateFrame();
  object->invalidateRepresentationsCachedImages();
  object->invalidateRep();
  object->setRepresentationsNeedDisplay();
  if (port != nullptr) {
    // The area the object no longer covers is drawn again.
    const MIRect covered = parent != nullptr ? parent->convertRectToTLCCoords(oldFrame) : oldFrame;
    for (MITimelinePort* view : port->timelines()) {
      view->setNeedsDisplayInRect(view->MIRectToNSRect(covered));
      view->clearSelection();
    }
  }
  fObjectHasBeenCompletelyDeleted = false;
  // Read before markModified, so that undo can restore the flags from before the edit.
  fModifiedFlags = object->getCurrentModifiedParentsFlag();
  object->markModified();
}

void MIDeleteLowLevelCommand::undoIt() {
  MIObject* object = fObjectToDelete.get();
  if (object == nullptr)
    return;
  // A whole delete puts the same object back, solo state included; a partial one stayed in the
  // tree and gets its contents from the memento.
  if (fObjectHasBeenCompletelyDeleted) {
    putBackWithSolo(object, fIsTheVideoSolo, fIsTheAudioSolo);
    return;
  }
  object->setMemento(fMemento.get());
  object->resetModifiedFlag(fModifiedFlags);
  object->invalidateRep();
  object->recreateFrame();
  object->invalidateRepresentationsCachedImages();
  object->setRepresentationsNeedDisplay();
}

// The first loop only checks, so returning false leaves every object and command untouched and the
// caller can still run them one by one.
bool MIDeleteLowLevelCommand::doManyAtOnce(const std::vector<MIDeleteLowLevelCommand*>& commands) {
  // Only what doing each in turn would do without failing: an object deleted twice is not.
  std::vector<const MIObject*> objects;
  objects.reserve(commands.size());
  for (const MIDeleteLowLevelCommand* command : commands) {
    const MIObject* object = command->fObjectToDelete.get();
    if (command->state() == kStateDone || command->fStartTime != kVostUndefinedTime ||
        command->fEndTime != kVostUndefinedTime || object == nullptr || object->WSObject() == nullptr ||
        !object->isInHierarchy() || object->parentObject() == nullptr)
      return false;
    objects.push_back(object);
  }
  // Sorting by address brings duplicates side by side: A, B, A becomes A, A, B and is refused. The
  // commands themselves keep their order.
  std::sort(objects.begin(), objects.end());
  if (std::adjacent_find(objects.begin(), objects.end()) != objects.end())
    return false;
  std::vector<MIDeleteLowLevelCommand*> wholes;
  std::vector<MIObject*> leaving;
  wholes.reserve(commands.size());
  leaving.reserve(commands.size());
  for (MIDeleteLowLevelCommand* command : commands) {
    MIObject* object = command->fObjectToDelete.get();
    object->invalidateRep();
    const MIRect oldFrame = object->modelFrame();
    // The checks above let through only commands with both bounds undefined, so the constants
    // equal each command's own bounds.
    if (object->WSObject()->DeleteSlice(kVostUndefinedTime, kVostUndefinedTime, getCurrentProgressDialog())) {
      wholes.push_back(command);
      leaving.push_back(object);
    } else {
      command->finishPartialDelete(object->parentObject(), oldFrame);
    }
  }
  // All whole deletes leave the tree together, and only then is each finished, which keeps the
  // order doIt uses for one object.
  MIObject::setManyOuttaHierarchy(leaving);
  for (MIDeleteLowLevelCommand* command : wholes)
    command->finishWholeDelete();
  // These commands did not go through _doIt, so their state is set by hand; undoManyAtOnce
  // requires it.
  for (MIDeleteLowLevelCommand* command : commands)
    command->setState(kStateDone);
  return true;
}

bool MIDeleteLowLevelCommand::undoManyAtOnce(const std::vector<MIDeleteLowLevelCommand*>& commands) {
  for (const MIDeleteLowLevelCommand* command : commands)
    if (command->state() != kStateDone || !command->fObjectHasBeenCompletelyDeleted || !command->fObjectToDelete)
      return false;
  // Gathered from the last command to the first: deletes made as 1, 2, 3 come back as 3, 2, 1.
  std::vector<MIObject*> coming;
  for (auto it = commands.rbegin(); it != commands.rend(); ++it)
    coming.push_back((*it)->fObjectToDelete.get());
  MIObject::putManyBackInHierarchy(coming);
  // Solo is given back only when all the objects are in the tree again.
  for (auto it = commands.rbegin(); it != commands.rend(); ++it) {
    MIDeleteLowLevelCommand* command = *it;
    giveSoloBack(command->fObjectToDelete.get(), command->fIsTheVideoSolo, command->fIsTheAudioSolo);
    command->setState(kStateUndone);
  }
  return true;
}

// Reads the fields in the order writeToArchive puts them; the modified flags of a partial delete
// are not among them.
VostObjCArchivable* MIDeleteLowLevelCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fMemento = MIReadObject<MIObjectMemento>(handler, "MIObjectMemento");
  fObjectToDelete = MIReadObject<MIObject>(handler, "MIObject");
  fStartTime = handler->ReadVostTime();
  fEndTime = handler->ReadVostTime();
  fIsTheVideoSolo = handler->ReadBOOL() != 0;
  fIsTheAudioSolo = handler->ReadBOOL() != 0;
  fObjectHasBeenCompletelyDeleted = handler->ReadBOOL() != 0;
  return handler->HasReadFailed() ? nullptr : this;
}

bool MIDeleteLowLevelCommand::writeToArchive(VostArchiveHandler* handler) const {
  // Each flag is written as a BOOL of 0 or 1, and any nonzero value reads back as true.
  const signed char video = fIsTheVideoSolo ? 1 : 0;
  const signed char audio = fIsTheAudioSolo ? 1 : 0;
  const signed char whole = fObjectHasBeenCompletelyDeleted ? 1 : 0;
  return MICommand::writeToArchive(handler) && handler->WriteObjCObject(fMemento.get()) &&
         handler->WriteObjCObject(fObjectToDelete.get()) && handler->WriteVostTime(fStartTime) &&
         handler->WriteVostTime(fEndTime) && handler->WriteBOOL(video) && handler->WriteBOOL(audio) &&
         handler->WriteBOOL(whole);
}

void MIDeleteLowLevelCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  // A command read from an archive owns no detached object.
  fObjectHasBeenCompletelyDeleted = false;
  fObjectToDelete.reset();
  fMemento.reset();
}
