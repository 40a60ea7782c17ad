#pragma once
// Split cuts whole objects in two at the play position: two trimmed copies of each object
// replace it.

#include <vector>

#include "Source/MI/_Commands/MIMacroCommand.h"
#include "Source/MI/_Commands/MIMoveCommands.h"
#include "Source/Vost/VostTime.h"

class MIDeleteLowLevelCommand;
class MIObject;
class MIPasteLowLevelCommand;

class MISplitLowLevelCommand : public MIMacroCommand {
public:
  MISplitLowLevelCommand() = default;
  MISplitLowLevelCommand(MIObject* object, VostTime time);

  MIObject* getLeftPart() const;
  MIObject* getRightPart() const;

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string commandName() const override { return "Split"; }
  std::string archClassName() const override { return "MISplitLowLevelCommand"; }
  void ForgetArchivedObjects() override;

protected:
  long doIt() override;
  void undoIt() override;
  void redoIt() override;

private:
  VostObjCPtr<MIObject> fObjectToSplit;
  VostTime fSplitTime = -1;
  VostObjCPtr<MIPasteLowLevelCommand> fPasteLeftPart;
  VostObjCPtr<MIPasteLowLevelCommand> fPasteRightPart;
  VostObjCPtr<MIDeleteLowLevelCommand> fDeleteObject;
  // Placed the right part at the split time (on top of its stack, its ancestors on top of
  // theirs). Not archived: the archive's record has no place for it.
  VostObjCPtr<MISingleMoveCommand> fPlaceRightPart;
  // The modified flags of the parent's chain before and after the split: the trimming
  // deletes that set them are not kept.
  VostObjCPtr<MIObject> fParent;
  std::vector<bool> fFlagsBefore;
  std::vector<bool> fFlagsAfter;
};

class MISplitCommand : public MIMacroCommand {
public:
  static bool supportsSelection(const MIWSSelection* selection);

  MISplitCommand() { setCommandName("Split"); }
  explicit MISplitCommand(const MIWSSelection* selection);

  VostTime splitTime() const { return fSplitTime; }
  bool displaySetupDialog() override;
  void selectSplitObjects();
  std::string archClassName() const override { return "MISplitCommand"; }

protected:
  long doIt() override;
  void redoIt() override;

private:
  VostTime fSplitTime = -1;
};
