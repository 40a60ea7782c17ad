#pragma once
// Changing the extent of objects. MIResizeCommand gives one object a new frame relative to
// its parent, keeping its children at their absolute places when its origin moves, and
// enlarges the parent (and so on up) when it no longer holds its content. MITrimCommand
// sets a clip's start and end trims and moves the clip so that the material left visible
// stays in place. MIShrinkToFitCommand resizes containers to the frame of their content.

#include <vector>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/MI/_Commands/MIMacroCommand.h"
#include "Source/Vost/Archive/VostCocoaValues.h"

class MIMoveCommand;
class MISingleMoveCommand;

class MIResizeCommand : public MICommand {
public:
  MIResizeCommand();
  explicit MIResizeCommand(const MIWSSelection* selection);
  explicit MIResizeCommand(MIObject* object);

  static bool supportsSelection(const MIWSSelection* selection);

  void setObject(MIObject* object, const MIRect& newFrame);
  MIObject* object() const { return fTheObject.get(); }
  const MIRect& newFrame() const { return fNewFrame; }
  // Plans the moves that keep the children in place; false when the origin stays.
  bool createMoveCommandsForChildren();

  std::string commandName() const override { return "Resize"; }
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIResizeCommand"; }
  void ForgetArchivedObjects() override;

protected:
  ~MIResizeCommand() override;
  long doIt() override;
  void undoIt() override;
  void redoIt() override;

private:
  void applyFrame(const MIRect& frame);
  void rollBack(size_t movesDone);

  std::vector<VostObjCPtr<MISingleMoveCommand>> fExtraCommands;
  MIRect fNewFrame;
  MIRect fOldFrame;
  VostObjCPtr<MIObject> fTheObject;
  VostObjCPtr<MIResizeCommand> fEnlargeParentCommand;
  mutable VostObjCPtr<VostObjCMutableArray> fArchivedExtra;
};

class MITrimCommand : public MICommand {
public:
  MITrimCommand();
  explicit MITrimCommand(const MIWSSelection* selection);
  explicit MITrimCommand(MIObject* object);

  // The trim command is run by the trim tracker with both trims; a selection alone gives
  // none, so no selection is accepted.
  static bool supportsSelection(const MIWSSelection* selection);
  // One audio, video or text clip.
  static bool isTrimmable(const MIObject* object);

  void setObject(MIObject* object);
  void setStartTrim(VostTime trim) { fNewStartTrim = trim; }
  void setEndTrim(VostTime trim) { fNewEndTrim = trim; }
  VostTime newStartTrim() const { return fNewStartTrim; }
  VostTime newEndTrim() const { return fNewEndTrim; }

  bool displaySetupDialog() override;
  std::string commandName() const override { return "Trim"; }
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MITrimCommand"; }
  void ForgetArchivedObjects() override;

protected:
  ~MITrimCommand() override;
  long doIt() override;
  void undoIt() override;
  void redoIt() override;

private:
  void setTrims(VostTime start, VostTime end);

  VostTime fOriginalStartTrim = -1;
  VostTime fOriginalEndTrim = -1;
  VostTime fNewStartTrim = -1;
  VostTime fNewEndTrim = -1;
  VostObjCPtr<MIObject> fModifiedObject;
  VostObjCPtr<MIMoveCommand> fMoveCommand;
};

class MIShrinkToFitCommand : public MIMacroCommand {
public:
  MIShrinkToFitCommand();
  explicit MIShrinkToFitCommand(const MIWSSelection* selection);

  static bool supportsSelection(const MIWSSelection* selection);
  void setObject(MIObject* object) { fObject = object; }

  std::string commandName() const override { return "Shrink To Fit"; }
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIShrinkToFitCommand"; }
  void ForgetArchivedObjects() override;

protected:
  ~MIShrinkToFitCommand() override;
  long doIt() override;
  void undoIt() override;
  void redoIt() override;

private:
  std::vector<VostObjCPtr<MIResizeCommand>> fResizeCommands;
  MIObject* fObject = nullptr;
  mutable VostObjCPtr<VostObjCMutableArray> fArchivedResizes;
};
