#pragma once
// Duplicate makes one copy of the selection right after it; duplicate many lays out a
// number of copies in time and height as its dialog says. Both copy the selection once,
// when made, into a private clipboard and paste it again and again. Split cuts whole
// objects in two at the play position: two trimmed copies replace each object.

#include <vector>

#include "Source/MI/_Commands/MIMacroCommand.h"
#include "Source/Vost/VostTime.h"

class MIDeleteLowLevelCommand;
class MIDocumentPort;
class MIObject;
class MIPasteLowLevelCommand;

class MIDuplicateManyCommand : public MIMacroCommand {
public:
  static bool supportsSelection(const MIWSSelection* selection);

  MIDuplicateManyCommand() { setCommandName("Duplicate Many"); }
  explicit MIDuplicateManyCommand(const MIWSSelection* selection);

  // Runs the dialog; false when cancelled, else builds the sub-commands from its answers.
  bool displaySetupDialog() override;
  void createSubCommands();

  long getNumberOfDuplications() const { return getNbSubCommands(); }
  VostTime getHorizontalTimeInc() const { return fHorizontalTimeInc; }
  bool isChainedHorizontaly() const { return fHorizontalImmediately; }
  bool isStackedVerticaly() const { return fVerticalImmediately; }
  int getVerticalPixelsInc() const { return fPixels; }
  bool isKeepInsideContainer() const { return fShouldKeepInsideContainer; }

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIDuplicateManyCommand"; }

protected:
  ~MIDuplicateManyCommand() override;
  // One copy, kept inside the container, one selection length later; a time slice is
  // stacked one selection height away, objects stay at their height.
  void initForSimpleDuplicate();

  MIDocumentPort* fDivirizDoc = nullptr;
  int fNumberOfDuplications = 0;
  bool fShouldKeepInsideContainer = false;
  MIObject* fContainerObject = nullptr;
  bool fHorizontalEvery = false;
  bool fHorizontalImmediately = false;
  VostTime fHorizontalTimeInc = 0;
  bool fVerticalImmediately = false;
  bool fVerticalPixels = false;
  int fPixels = 0;
  VostObjCPtr<MIObject> fClipboard;
};

class MIDuplicateCommand : public MIDuplicateManyCommand {
public:
  MIDuplicateCommand() { setCommandName("Duplicate"); }
  explicit MIDuplicateCommand(const MIWSSelection* selection);

  bool displaySetupDialog() override { return true; }
  std::string archClassName() const override { return "MIDuplicateCommand"; }
};

class MISplitLowLevelCommand : public MIMacroCommand {
public:
  MISplitLowLevelCommand() = default;
  MISplitLowLevelCommand(MIObject* object, VostTime time);

  MIObject* getLeftPart() const;
  MIObject* getRightPart() const;

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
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
