#pragma once
// The two building blocks of the structural edits. The insert opens room for another
// object's duration inside a target (a container) or inserts its audio or footage (a clip);
// the delete removes a stretch of absolute time from one object, or takes the object out
// of the tree when the stretch covers it. Both are made by other commands, never by a key.

#include <vector>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/Vost/VostTime.h"

class MIObject;
class MIObjectMemento;
class TVostWSObj;

class MIInsertLowLevelCommand : public MICommand {
public:
  MIInsertLowLevelCommand() = default;
  MIInsertLowLevelCommand(const MIWSSelection* selection, MIObject* objectToInsert, VostTime position,
                          MIObject* target);

  VostTime endOfInsertedObject() const { return fEndOfInsertedObject; }
  MIObject* objectToInsert() const { return fObjectToInsert.get(); }

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string commandName() const override { return "Insert"; }
  std::string archClassName() const override { return "MIInsertLowLevelCommand"; }
  void ForgetArchivedObjects() override;

protected:
  ~MIInsertLowLevelCommand() override;

  long doIt() override;
  void undoIt() override;
  void redoIt() override { doIt(); }

private:
  // A child of a container target that the insert moved later, with its start from before.
  struct MovedChild {
    TVostWSObj* child;
    VostTime oldStart;
  };

  // A copy of its own of the object given: a redo must still find it after the clipboard
  // the object came from was emptied.
  VostObjCPtr<MIObject> fObjectToInsert;
  bool fOwnsObjectToInsert = false;
  VostTime fInsertPosition = 0;
  VostTime fEndOfInsertedObject = 0;
  VostObjCPtr<MIObject> fInsertInObject;
  VostObjCPtr<MIObjectMemento> fMemento;
  MIParentEnlargement fEnlarge;
  // The modified flags of the target and its ancestors, which the edit sets.
  std::vector<bool> fModifiedFlags;
  // A container's snapshot holds only its own place and length: the children the insert
  // moved are put back by hand.
  std::vector<MovedChild> fMovedChildren;
};

class MIDeleteLowLevelCommand : public MICommand {
public:
  static bool supportsSelection(const MIWSSelection*) { return false; }

  MIDeleteLowLevelCommand() = default;
  // Both bounds kVostUndefinedTime: the whole object.
  MIDeleteLowLevelCommand(MIObject* object, VostTime from, VostTime to);

  MIObject* objectToDelete() const { return fObjectToDelete.get(); }
  bool objectHasBeenCompletelyDeleted() const { return fObjectHasBeenCompletelyDeleted; }

  // Whole-object deletes done, and undone from the last, as each in turn would be, with
  // each parent's child lists edited in one pass. False, with nothing done, when one of
  // them is not a whole-object delete that can be done (undone) now: in turn, it fails
  // (or is not one of those an undo puts back in one pass).
  static bool doManyAtOnce(const std::vector<MIDeleteLowLevelCommand*>& commands);
  static bool undoManyAtOnce(const std::vector<MIDeleteLowLevelCommand*>& commands);

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string commandName() const override { return "Delete"; }
  std::string archClassName() const override { return "MIDeleteLowLevelCommand"; }
  void ForgetArchivedObjects() override;

protected:
  // A detached object lives in this command alone: dropped while done, it goes for good.
  ~MIDeleteLowLevelCommand() override;

  long doIt() override;
  void undoIt() override;
  void redoIt() override { doIt(); }

private:
  // What doIt does after the engine's delete: the object out of the tree, or what is left
  // of it drawn again.
  void finishWholeDelete();
  void finishPartialDelete(MIObject* parent, const MIRect& oldFrame);

  VostObjCPtr<MIObject> fObjectToDelete;
  bool fIsTheVideoSolo = false;
  bool fIsTheAudioSolo = false;
  VostTime fStartTime = kVostUndefinedTime;
  VostTime fEndTime = kVostUndefinedTime;
  VostObjCPtr<MIObjectMemento> fMemento;
  bool fObjectHasBeenCompletelyDeleted = false;
  std::vector<bool> fModifiedFlags;
};
