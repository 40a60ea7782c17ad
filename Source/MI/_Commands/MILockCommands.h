#pragma once
// Locking objects to the timeline and unlocking them. Each command records the objects it
// changed and, for each, the locked time it set or cleared, so that undo and redo give
// back exactly the lock that was there.

#include <vector>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/Vost/Archive/VostCocoaValues.h"

class MILockToTimelineCommand : public MICommand {
public:
  MILockToTimelineCommand() = default;
  explicit MILockToTimelineCommand(const MIWSSelection* selection) : MICommand(selection) {}

  static bool supportsSelection(const MIWSSelection* selection);
  void setObject(MIObject* object) { fTheObject = VostObjCPtr<MIObject>::Retain(object); }
  const std::vector<VostObjCPtr<MIObject>>& objects() const { return fObjects; }

  std::string commandName() const override { return "Lock To Timeline"; }
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MILockToTimelineCommand"; }
  void ForgetArchivedObjects() override;

protected:
  ~MILockToTimelineCommand() override = default;
  long doIt() override { return change(true); }
  void undoIt() override { restore(false); }
  void redoIt() override { restore(true); }

  // Locks (or unlocks) every target whose lock differs, recording it.
  long change(bool lock);
  // Puts the recorded objects in the done (`done`) or the earlier state.
  void restore(bool done);
  bool fLocks = true;

private:
  std::vector<VostObjCPtr<MIObject>> fObjects;
  // The locked time of each recorded object while locked (not archived: a command read
  // back locks at the time of the moment).
  std::vector<VostTime> fLockedTimes;
  VostObjCPtr<MIObject> fTheObject;
  mutable VostObjCPtr<VostObjCMutableArray> fArchivedObjects;
};

class MIUnlockToTimelineCommand : public MILockToTimelineCommand {
public:
  MIUnlockToTimelineCommand() { fLocks = false; }
  explicit MIUnlockToTimelineCommand(const MIWSSelection* selection) : MILockToTimelineCommand(selection) {
    fLocks = false;
  }

  static bool supportsSelection(const MIWSSelection* selection);
  std::string commandName() const override { return "Unlock From Timeline"; }
  std::string archClassName() const override { return "MIUnlockToTimelineCommand"; }

protected:
  ~MIUnlockToTimelineCommand() override = default;
  long doIt() override { return change(false); }
  void undoIt() override { restore(false); }
  void redoIt() override { restore(true); }
};
