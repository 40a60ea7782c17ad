#pragma once
// The video side of the processing commands: fade, reverse and silence render a replacement
// piece of video and splice it into the object in place of the processed range (only the
// splice is undone: the preparation that makes the piece and the clean-up after it are
// dropped); time stretch changes the object in place and is undone with mementos. The
// processing commands of the audio side make these for the video clips of a selection.

#include <string>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/MI/_Commands/MIMacroCommand.h"

class MIObject;
class MIObjectMemento;

// Encloses an object in a new fade effect in the top-level container; a step of the fade's
// preparation only, so undo and redo do nothing.
class MIFadeVideoLowLevelCommand : public MICommand {
public:
  MIFadeVideoLowLevelCommand() = default;
  // Type 0 fades in from black, 1 fades out to black.
  MIFadeVideoLowLevelCommand(MIObject* object, int fadeType);

  std::string commandName() const override { return "FadeVideoLowLevel"; }
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIFadeVideoLowLevelCommand"; }
  void ForgetArchivedObjects() override;

protected:
  ~MIFadeVideoLowLevelCommand() override;
  long doIt() override;

private:
  int32_t fType = 0;
  VostObjCPtr<MIObject> fObject;
};

// What fade, reverse and silence share: the object, the range in document times and
// whether the whole object is processed.
class MIVideoSpliceCommand : public MIMacroCommand {
public:
  MIObject* object() const { return fObject.get(); }
  VostTime from() const { return fFrom; }
  VostTime to() const { return fTo; }
  bool completeObject() const { return fCompleteObject; }
  long getNbLengthyTasks() const override { return 1; }
  bool displaySetupDialog() override { return true; }
  void ForgetArchivedObjects() override;

protected:
  MIVideoSpliceCommand() = default;
  // The unset time for either bound processes the whole object.
  MIVideoSpliceCommand(MIObject* object, VostTime from, VostTime to);

  // Puts the piece in the object's place (the sub-commands), then takes the prepared piece
  // out of the top-level container.
  long splice(MIObject* piece);
  VostObjCArchivable* readRange(VostArchiveHandler* handler);
  bool writeRange(VostArchiveHandler* handler) const;

  VostObjCPtr<MIObject> fObject;
  VostTime fFrom = 0;
  VostTime fTo = 0;
  bool fCompleteObject = false;
  bool fInsertSilence = false;
};

class MIFadeVideoCommand : public MIVideoSpliceCommand {
public:
  MIFadeVideoCommand() { setCommandName("FadeVideo"); }
  MIFadeVideoCommand(MIObject* object, VostTime from, VostTime to, int fadeType);

  int32_t fadeType() const { return fType; }
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIFadeVideoCommand"; }

protected:
  long doIt() override;

private:
  int32_t fType = 0;
};

class MIReverseVideoCommand : public MIVideoSpliceCommand {
public:
  MIReverseVideoCommand() { setCommandName("ReverseVideo"); }
  MIReverseVideoCommand(MIObject* object, VostTime from, VostTime to);

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIReverseVideoCommand"; }

protected:
  long doIt() override;
};

class MISilenceVideoCommand : public MIVideoSpliceCommand {
public:
  MISilenceVideoCommand() { setCommandName("SilenceVideo"); }
  MISilenceVideoCommand(MIObject* object, VostTime from, VostTime to, bool insert);

  // Inserting asks for the length in the insert-silence dialog; a zero length or a cancel
  // answers false.
  bool displaySetupDialog() override;
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MISilenceVideoCommand"; }

protected:
  long doIt() override;
};

class MITimeStretchVideoCommand : public MIMacroCommand {
public:
  MITimeStretchVideoCommand() { setCommandName("TimeStretchVideo"); }
  // The whole object to a new duration.
  MITimeStretchVideoCommand(MIObject* object, VostTime newDuration, const MIWSSelection* selection);
  // The range to end at `newEnd`; an unset bound selects the whole object.
  MITimeStretchVideoCommand(MIObject* object, VostTime from, VostTime to, VostTime newEnd,
                            const MIWSSelection* selection);

  VostTime newEnd() const { return fNewEnd; }
  // Asks for the new length in the time-stretch dialog, starting from the object's duration
  // (an object selection) or the slice's; Cancel, or a length out of range, answers false.
  bool displaySetupDialog() override;
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MITimeStretchVideoCommand"; }
  void ForgetArchivedObjects() override;

protected:
  long doIt() override;
  void undoIt() override;
  void redoIt() override;

private:
  void refresh();

  VostObjCPtr<MIObject> fObject;
  VostTime fFrom = 0;
  VostTime fTo = 0;
  VostTime fNewEnd = 0;
  VostObjCPtr<MIObjectMemento> fMementoBefore;
  VostObjCPtr<MIObjectMemento> fMementoAfter;
  MIParentEnlargement fEnlargeParent;
};

// Gives the processing commands of the audio side their makers of these commands.
void MIInstallVideoProcessingFactories();
