/*
 * Locks objects to the timeline or unlocks them, and puts either state back later. change records
 * the objects whose state it alters, with the time each was locked to, and restore sets those same
 * objects to the state before or after the command. The archive holds the objects but not the
 * times.
 */
#include "Source/MI/_Commands/MILockCommands.h"

#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MICommandRecords.h"

namespace {

// One match is enough, so a selection with one locked and one unlocked object supports both
// locking and unlocking.
bool SomeSelectedObjectIsLocked(const MIWSSelection* selection, bool locked) {
  if (selection == nullptr || selection->type() != MIWSSelection::kObjectsType || selection->count() == 0)
    return false;
  for (const MISelectionEntry& e : selection->objArray())
    if (e.object->isLocked() == locked)
      return true;
  return false;
}

}  // namespace

bool MILockToTimelineCommand::supportsSelection(const MIWSSelection* selection) {
  return SomeSelectedObjectIsLocked(selection, false);
}

bool MIUnlockToTimelineCommand::supportsSelection(const MIWSSelection* selection) {
  return SomeSelectedObjectIsLocked(selection, true);
}

long MILockToTimelineCommand::change(bool lock) {
  fObjects.clear();
  fLockedTimes.clear();
  const auto changeOne = [&](MIObject* object) {
    // Objects already in the wanted state are left out, so that restore does not flip them:
    // locking one locked and two unlocked objects records two.
    if (object->isLocked() == lock)
      return;
    fObjects.push_back(VostObjCPtr<MIObject>::Retain(object));
    // The time kept is the one of the locked state: the one set now, or the one cleared.
    if (!lock)
      fLockedTimes.push_back(object->lockedToTime());
    object->setLocked(lock);
    if (lock)
      fLockedTimes.push_back(object->lockedToTime());
    object->setRepresentationsNeedDisplay();
  };
  if (fTheObject && fTheObject->isLocked() != lock) {
    changeOne(fTheObject.get());
  } else if (const MIWSSelection* s = selection()) {
    for (const MISelectionEntry& e : s->objArray())
      changeOne(e.object.get());
  }
  return kMICommandDone;
}

void MILockToTimelineCommand::restore(bool done) {
  // done asks for the state after the command. With fLocks true, done gives locked; with fLocks
  // false, done gives unlocked and not done gives locked, since false == false.
  const bool locked = done == fLocks;
  // fLockedTimes runs parallel to fObjects but is empty after a read from an archive; the last
  // branch then locks without a kept time.
  for (size_t i = 0; i < fObjects.size(); ++i) {
    MIObject* object = fObjects[i].get();
    if (!locked)
      object->setLocked(false);
    else if (i < fLockedTimes.size())
      object->restoreLock(true, fLockedTimes[i]);
    else
      object->setLocked(true);
    object->refreshCachedTitleStringImageInReps();
    object->setRepresentationsNeedDisplay();
  }
}

VostObjCArchivable* MILockToTimelineCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fObjects = mi_records::ReadList<MIObject>(handler, "locked objects");
  fLockedTimes.clear();
  fTheObject = mi_records::ReadObject<MIObject>(handler, "MIObject");
  return this;
}

bool MILockToTimelineCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MICommand::writeToArchive(handler) && mi_records::WriteList(handler, fObjects, &fArchivedObjects) &&
         handler->WriteObjCObject(fTheObject.get());
}

void MILockToTimelineCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fObjects.clear();
  fTheObject.reset();
}
