#pragma once
// Making and changing text clips. The text-clip editor (reached through MIVideoUiServices)
// does the writing; these commands place the new clip, mirror it and undo. A new clip goes
// where new objects go (the play bar's time, half way down the visible timeline), which the
// caller passes as the position.

#include <string>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/Vost/TVostWSObj.h"

class MIDeleteCommand;
class MIDocumentPort;
class MIObject;
class MIObjectMemento;
class TVostDoc;
class TVostTextClip;

class MICreateTextClipCommand : public MICommand {
public:
  static bool supportsSelection(const MIWSSelection*) { return true; }

  MICreateTextClipCommand() = default;
  MICreateTextClipCommand(MIDocumentPort* document, const MIWSSelection* selection);

  // Where the clip goes in the top-level container.
  void setPosition(MIPoint position) { fPosition = position; }
  MIObject* getCreatedObject() const { return fCreatedObject.get(); }

  // The editor; false when it was cancelled.
  bool displaySetupDialog() override;
  std::string commandName() const override { return "Create Text Clip"; }
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MICreateTextClipCommand"; }
  void ForgetArchivedObjects() override;

protected:
  ~MICreateTextClipCommand() override;
  long doIt() override;
  void undoIt() override;
  void redoIt() override;

private:
  VostObjCPtr<MIDeleteCommand> fDeleteCommand;
  VostObjCPtr<MIObject> fCreatedObject;
  MIDocumentPort* fDivirizDoc = nullptr;
  TVostDoc* fVostDoc = nullptr;
  // Made by the editor, not yet placed: the command's until doIt hands it to the tree.
  TVostTextClip* fTextClip = nullptr;
  MIPoint fPosition = MIZeroPoint;
  // The parent and input the editor gave the clip.
  TVostWSObjPos fHome;
};

class MIEditTextCommand : public MICommand {
public:
  // Exactly one selected object, a text clip.
  static bool supportsSelection(const MIWSSelection* selection);

  MIEditTextCommand() = default;
  explicit MIEditTextCommand(const MIWSSelection* selection);

  bool displaySetupDialog() override { return true; }
  std::string commandName() const override { return "Edit Text Clip"; }
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIEditTextCommand"; }
  void ForgetArchivedObjects() override;

protected:
  ~MIEditTextCommand() override;
  // Runs the editor on the clip; 1967 when it was cancelled.
  long doIt() override;
  void undoIt() override;
  void redoIt() override;

private:
  VostObjCPtr<MIObjectMemento> fMementoBefore;
  VostObjCPtr<MIObjectMemento> fMementoAfter;
  VostObjCPtr<MIObject> fTextClip;
};
