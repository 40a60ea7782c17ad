#pragma once
// Turns several selected objects into one. Clips of one kind that follow each other without
// a gap (one frame either way allowed) are joined in place: each later clip is inserted at
// the end of the one before and deleted, so that the first clip holds them all. Anything
// else is rendered into one new object that takes the place of the objects, which leave the
// tree. A render that fails after joins were made undoes those joins: nothing of a failed
// merge stays done.

#include <vector>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/MI/_Commands/MIMacroCommand.h"
#include "Source/Vost/Archive/VostCocoaValues.h"

class MIObject;

inline constexpr const char* kMIMergeFailed = "Error during the merge operation.  Command Failed.";

class MIMergeCommand : public MIMacroCommand {
public:
  static bool supportsSelection(const MIWSSelection* selection);

  MIMergeCommand() = default;
  explicit MIMergeCommand(const MIWSSelection* selection);

  std::string commandName() const override { return "Merge"; }
  bool displaySetupDialog() override;
  long getNbLengthyTasks() const override { return 1; }

  // The objects the merge renders (empty when it only joins) and its rendered result.
  const std::vector<VostObjCPtr<MIObject>>& objectsToRender() const { return fOtherObjectsToMerge; }
  MIObject* result() const { return fResult.get(); }

  std::string archClassName() const override { return "MIMergeCommand"; }
  void ForgetArchivedObjects() override;

protected:
  ~MIMergeCommand() override;
  long doIt() override;
  void undoIt() override;
  void redoIt() override;

private:
  // Sorts one kind of clips by start and either plans their joins (all touching) or hands
  // them to the render.
  void plan(std::vector<MIObject*> clips);
  void clearSelections() const;

  VostObjCPtr<MIObject> fResult;
  std::vector<VostObjCPtr<MIObject>> fOtherObjectsToMerge;
  MIVPos fVPos = 0;
  MIObject* fParent = nullptr;
  // The joins ran under this command's doing and must be undone when the render fails.
  bool fJoinsDone = false;
};

void MIRegisterMergeClasses();
