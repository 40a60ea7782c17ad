#pragma once
// The commands that remove material from the timeline: delete (whole objects, or a stretch
// of time from every selected subtree), delete container (the container goes, its
// children stay where they are on the timeline), cut (copy, then delete) and crop (keep
// only the selected stretch of each object).

#include <vector>

#include "Source/MI/Model/MIWeakRef.h"
#include "Source/MI/_Commands/MIMacroCommand.h"
#include "Source/Vost/VostTime.h"

class MIDeleteLowLevelCommand;
class MIObject;
class MIObjectMemento;

class MIDeleteCommand : public MIMacroCommand {
public:
  static bool supportsSelection(const MIWSSelection* selection);

  MIDeleteCommand() { setCommandName("Delete"); }
  explicit MIDeleteCommand(const MIWSSelection* selection);
  // Whole-object deletes of one object, or of a list in order, each with its descendants.
  static VostObjCPtr<MIDeleteCommand> withObject(MIObject* object);
  static VostObjCPtr<MIDeleteCommand> withObject(MIObject* object, VostTime from, VostTime to);
  static VostObjCPtr<MIDeleteCommand> withListOfObjects(const std::vector<MIObject*>& objects);

  // Appends the low-level deletes of the object's subtree, every descendant before its parent.
  void createListOfCommandsToDelete(MIObject* object);

  bool displaySetupDialog() override;
  std::string archClassName() const override { return "MIDeleteCommand"; }

protected:
  long doIt() override;
  void undoIt() override;
  void redoIt() override;

private:
  // The object grid follows the objects: with it shown, every timeline is drawn again.
  static void redrawWhenTheObjectGridShows();
  // The sub-commands when all are deletes of objects (none otherwise).
  std::vector<MIDeleteLowLevelCommand*> objectDeletes() const;
  bool doObjectDeletesAtOnce();

  VostTime fStartTime = kVostUndefinedTime;
  VostTime fEndTime = kVostUndefinedTime;
};

class MIDeleteContainerCommand : public MICommand {
public:
  // Objects selections of containers, audio processors and video effects only.
  static bool supportsSelection(const MIWSSelection* selection);
  // Null when the selection is not supported.
  static VostObjCPtr<MIDeleteContainerCommand> withSelection(const MIWSSelection* selection);

  MIDeleteContainerCommand() = default;
  explicit MIDeleteContainerCommand(MIObject* container);
  // A container this command took out, and that no undo put back, goes with the command.
  ~MIDeleteContainerCommand() override;

  void setObjectToDelete(MIObject* container);
  MIObject* objectToDelete() const { return fObjectToDelete.get(); }

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string commandName() const override { return "Delete Container"; }
  std::string archClassName() const override { return "MIDeleteContainerCommand"; }
  void ForgetArchivedObjects() override;

protected:
  long doIt() override;
  void undoIt() override;
  void redoIt() override { doIt(); }

private:
  // A child moved up one level, with what puts it back: its snapshot inside the container.
  struct MovedChild {
    VostObjCPtr<MIObject> child;
    VostObjCPtr<MIObjectMemento> memento;
  };
  // Puts the moved children back into the container, in the stacking order of before.
  void moveChildrenBack();
  void putBackOwnContainer();

  VostObjCPtr<MIObject> fObjectToDelete;
  VostObjCPtr<MIObjectMemento> fMemento;
  bool fIsTheVideoSolo = false;
  bool fIsTheAudioSolo = false;
  // This run took the container out of the tree, and it is out still.
  bool fHoldsDetachedContainer = false;
  std::vector<MovedChild> fMovedChildren;
  // The stacking orders the move changed: the container's, and those of the ancestors
  // that the move lifts to the top of their parents. The children are held weakly: one
  // gone before the undo (a transition the update of transitions replaced) is passed over.
  std::vector<std::pair<VostObjCPtr<MIObject>, std::vector<MIWeakRef<MIObject>>>> fStackingBefore;
  std::vector<VostObjCPtr<MIDeleteContainerCommand>> fDeleteOtherContainersCommand;
  mutable VostObjCPtr<VostObjCArchivable> fArchivedList;
};

class MICutCommand : public MIMacroCommand {
public:
  static bool supportsSelection(const MIWSSelection* selection);

  MICutCommand() { setCommandName("Cut"); }
  explicit MICutCommand(const MIWSSelection* selection);
  // A slice of one object into the given clipboard.
  MICutCommand(MIObject* object, VostTime from, VostTime to, MIObject* clipboard);

  bool displaySetupDialog() override;
  std::string archClassName() const override { return "MICutCommand"; }
};

class MICropCommand : public MIMacroCommand {
public:
  static bool supportsSelection(const MIWSSelection* selection);

  MICropCommand() { setCommandName("Crop"); }
  explicit MICropCommand(const MIWSSelection* selection);

  bool displaySetupDialog() override;
  std::string archClassName() const override { return "MICropCommand"; }
};
