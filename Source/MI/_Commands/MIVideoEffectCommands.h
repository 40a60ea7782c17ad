#pragma once
// Choosing the effect of transitions and video effects, and making new video effects. The
// user picks an effect and its parameters in the effect dialog (ConfigureEffect) before
// anything changes. A configure command applies the chosen description to every selected
// transition or effect, each through a low-level command that keeps the old and the new
// description. A transition is looked up by its two clips at every do, undo and redo: the
// document drops transitions and makes them anew whenever overlaps are laid out again.

#include <string>

#include "Platform/Movie/QTAtomContainer.h"
#include "Source/MI/_Commands/MIGroupingCommands.h"
#include "Source/MI/_Commands/MIMacroCommand.h"

class MIDocumentPort;
class MIObject;
class QTImage;
class TVideoEffect;
class TVideoObject;
class TVostWSObj;

// Runs the effect dialog on `desc` with the viewer palette's movie let go meanwhile; true
// when the user confirmed.
bool MIRunEffectDialog(QTAtomContainer& desc, int sourceCount, const QTImage* previewA, const QTImage* previewB);

class MIConfigureTransitionLowLevelCommand : public MICommand {
public:
  MIConfigureTransitionLowLevelCommand();
  // Keeps copies of the transition's description and of `effect`.
  MIConfigureTransitionLowLevelCommand(MIObject* transition, QTAtomContainer effect);

  std::string commandName() const override { return "Configure Video Transition Low Level"; }
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIConfigureTransitionLowLevelCommand"; }

  QTAtomContainer previousEffectDesc() const { return fPreviousEffectDesc; }
  QTAtomContainer newEffectDesc() const { return fNewEffectDesc; }

protected:
  ~MIConfigureTransitionLowLevelCommand() override;
  long doIt() override;
  void undoIt() override;
  void redoIt() override { doIt(); }

private:
  void apply(QTAtomContainer desc);

  QTAtomContainer fPreviousEffectDesc = nullptr;
  QTAtomContainer fNewEffectDesc = nullptr;
  TVideoObject* fClip1 = nullptr;
  TVideoObject* fClip2 = nullptr;
  TVostWSObj* fParent = nullptr;
};

class MIConfigureTransitionCommand : public MIMacroCommand {
public:
  // A non-empty objects selection holding transitions.
  static bool supportsSelection(const MIWSSelection* selection);

  MIConfigureTransitionCommand();
  // Keeps only the selected transitions.
  explicit MIConfigureTransitionCommand(const MIWSSelection* selection);

  bool displaySetupDialog() override { return true; }
  std::string archClassName() const override { return "MIConfigureTransitionCommand"; }

protected:
  long doIt() override;
};

class MIConfigureVideoEffectLowLevelCommand : public MICommand {
public:
  MIConfigureVideoEffectLowLevelCommand();
  MIConfigureVideoEffectLowLevelCommand(MIObject* effect, QTAtomContainer desc);

  std::string commandName() const override { return "Configure Video Effect Low Level"; }
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIConfigureVideoEffectLowLevelCommand"; }
  void ForgetArchivedObjects() override;

protected:
  ~MIConfigureVideoEffectLowLevelCommand() override;
  long doIt() override;
  void undoIt() override;
  void redoIt() override { doIt(); }

private:
  void apply(QTAtomContainer desc);

  QTAtomContainer fPreviousEffectDesc = nullptr;
  QTAtomContainer fNewEffectDesc = nullptr;
  TVideoEffect* fContainer = nullptr;
  VostObjCPtr<MIObject> fMIContainer;
};

class MIConfigureVideoEffectCommand : public MIMacroCommand {
public:
  // A non-empty objects selection of video effects only: a video clip has no effect
  // description to configure.
  static bool supportsSelection(const MIWSSelection* selection);

  MIConfigureVideoEffectCommand();
  explicit MIConfigureVideoEffectCommand(const MIWSSelection* selection);

  bool displaySetupDialog() override { return true; }
  std::string archClassName() const override { return "MIConfigureVideoEffectCommand"; }

protected:
  long doIt() override;
};

// A new video effect of ten seconds, around the selected objects or at the new-object
// location, with the effect the user chose first.
class MICreateVideoProcessorCommand : public MINewContainerCommand {
public:
  // Nothing selected, or an objects selection that is not only transitions.
  static bool supportsSelection(const MIWSSelection* selection);

  MICreateVideoProcessorCommand();
  MICreateVideoProcessorCommand(MIDocumentPort* document, const MIWSSelection* selection);

  // The effect dialog, previewing the first selected object that holds video.
  bool displaySetupDialog() override;
  std::string commandName() const override { return "Create " + fProcName; }
  std::string archClassName() const override { return "MICreateVideoProcessorCommand"; }
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  // The description the dialog chose (tests); null before it ran.
  QTAtomContainer effectDesc() const { return fNewEffectDesc; }

protected:
  ~MICreateVideoProcessorCommand() override;
  TVostWSObj* makeContainer(MIDocumentPort* document) override;
  long doIt() override;
  void undoIt() override;

private:
  std::string fProcName;
  QTAtomContainer fNewEffectDesc = nullptr;
  mutable VostObjCPtr<VostObjCArchivable> fArchivedName;
};
