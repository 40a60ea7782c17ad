#pragma once
// Rendering ("freezing") an object: a container, audio processor or video effect is replaced
// by a flat copy of what it produces (an audio clip of its mixdown, a video clip of its
// picture, or both in a new container). The source leaves the tree but stays linked to its
// result, so that the user can restore it later.
//
// Each low-level command remembers the objects it made and the links it replaced, and its
// undo puts exactly those back: render, restore, render again and three undos give the tree
// from before. Links and flags change only once a render has succeeded.

#include <vector>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/MI/_Commands/MIMacroCommand.h"
#include "Source/Vost/Archive/VostCocoaValues.h"
#include "Zz/ZzException.h"
#include "Source/Vost/VostTime.h"

class MIObject;
class MIProgressBarDlgManager;
#include "Source/MI/_Commands/MIMoveCommands.h"
class TVostWSObj;

// Builds the rendered objects of `objects` under `parent` and answers the one that stands for
// them: the new container when audio and video were both rendered, else the one new clip;
// null when the objects hold neither. Both bounds kVostUndefinedTime: the objects' own
// extent. A failure raises an exception after taking out whatever was made.
MIObject* Render(VostErr& err, const std::vector<MIObject*>& objects, MIObject* parent, MIVPos videoVPos,
                 MIVPos audioVPos, MIProgressBarDlgManager* progress, bool unused, VostTime start, VostTime end,
                 bool videoOnly, bool reverse, bool customAlgo, bool still);

// The object whose workspace object starts first; the earliest in the list on a tie.
MIObject* getLeftMostObjectInArray(const std::vector<MIObject*>& objects);

// The render-or-restore command of a selection: one low-level command per selected object.
class MIFreezeCommand : public MIMacroCommand {
public:
  static bool supportsSelection(const MIWSSelection* selection);
  static bool isRenderCommand(const MIWSSelection* selection);
  static bool isUnRenderCommand(const MIWSSelection* selection);

  MIFreezeCommand() = default;
  explicit MIFreezeCommand(const MIWSSelection* selection);

  std::string commandName() const override { return fIsRenderCommand ? "Render Clip" : "Un-Render Clip"; }
  bool displaySetupDialog() override { return true; }

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIFreezeCommand"; }
  void ForgetArchivedObjects() override;

protected:
  void undoIt() override;

private:
  TVostWSObj* fPreviousVideoSoloObject = nullptr;
  TVostWSObj* fPreviousAudioSoloObject = nullptr;
  bool fIsRenderCommand = false;
};

// The two ways between a source and its result, with the objects named.
class MIBaseFreezeLowLevelCommand : public MICommand {
public:
  bool displaySetupDialog() override { return true; }
  bool IsKindOfArchClass(std::string_view className) const override;
  std::string commandName() const override { return "Freeze Selection (Low Level)"; }

protected:
  // The source comes back into the tree, the result leaves it.
  static void toggleToSourceObject(MIObject* source, MIObject* result);
  // The result comes back, the source leaves.
  static void toggleToFrozenObject(MIObject* source, MIObject* result);

  // The solos as they were before doing, put back by undo.
  struct Solos {
    TVostWSObj* video = nullptr;
    TVostWSObj* audio = nullptr;
    bool recorded = false;
  };
  static Solos CurrentSolos(const MIObject* object);
  static void RestoreSolos(const MIObject* object, const Solos& solos);
  // The solos doing left, with the recording flag it found.
  Solos solosAfter() const { return {fVideoSoloAfter, fAudioSoloAfter, fSolos.recorded}; }

  Solos fSolos;
  TVostWSObj* fVideoSoloAfter = nullptr;
  TVostWSObj* fAudioSoloAfter = nullptr;
};

class MIFreezeLowLevelCommand : public MIBaseFreezeLowLevelCommand {
public:
  MIFreezeLowLevelCommand() = default;
  explicit MIFreezeLowLevelCommand(MIObject* objectToFreeze);

  void setRenderReverse() { fRenderReverse = true; }
  MIObject* objectToFreeze() const { return fObjectToFreeze.get(); }
  MIObject* freezingResultObject() const { return fFreezingResultObject.get(); }

  std::string commandName() const override { return "Freeze Selection (Low Level)"; }
  long getNbLengthyTasks() const override { return 1; }

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIFreezeLowLevelCommand"; }
  void ForgetArchivedObjects() override;

protected:
  ~MIFreezeLowLevelCommand() override;
  long doIt() override;
  void undoIt() override;
  void redoIt() override;

private:
  VostObjCPtr<MIObject> fObjectToFreeze;
  VostObjCPtr<MIObject> fFreezingResultObject;
  bool fRenderReverse = false;
  bool fRenderUsingCustomAlgo = false;
  // What doing replaced: the source's earlier result and its modified flag, and the solos.
  VostObjCPtr<MIObject> fPreviousFrozenObject;
  bool fPreviousModifiedFlag = false;
};

class MIUnFreezeLowLevelCommand : public MIBaseFreezeLowLevelCommand {
public:
  MIUnFreezeLowLevelCommand() = default;
  explicit MIUnFreezeLowLevelCommand(MIObject* objectToUnFreeze);

  std::string commandName() const override { return "UnFreeze Selection (Low Level)"; }

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIUnFreezeLowLevelCommand"; }
  void ForgetArchivedObjects() override;

protected:
  ~MIUnFreezeLowLevelCommand() override;
  long doIt() override;
  void undoIt() override;
  void redoIt() override;

private:
  VostObjCPtr<MIObject> fObjectToUnFreeze;
  VostObjCPtr<MIObject> fSource;
  VostObjCPtr<MIObject> fParent;
  VostTime fStartTime = 0;
  MIVPos fVerticalPos = 0;
  bool fPreviousModifiedFlag = false;
  // The source's move to where the result was, and the growth of that parent.
  VostObjCPtr<MISingleMoveCommand> fMove;
  MIParentEnlargement fEnlarge;
};

// A command kept for the documents that hold it in their history: it changes nothing.
class MIUnfreezeCommand : public MICommand {
public:
  static bool supportsSelection(const MIWSSelection* selection);
  MIUnfreezeCommand() = default;
  explicit MIUnfreezeCommand(const MIWSSelection* selection);
  std::string commandName() const override { return "Restore rendered objects"; }

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIUnfreezeCommand"; }
  void ForgetArchivedObjects() override;

private:
  VostObjCPtr<VostObjCMutableArray> fFrozenObjectsArray;
  VostObjCPtr<VostObjCMutableArray> fFreezingResultObjectArray;
};

// Adds to `family` the subtrees of the render sources and results its objects name, and of
// those they name in turn, each object once. Answers the linked objects whose subtrees it
// added.
std::vector<MIObject*> MIAddRenderLinkedFamily(std::vector<MIObject*>* family);

// A render's source and its result hold each other. When a tree goes for good, this lets go
// of every render link in it and destroys the sources and results that are out of the tree,
// which nothing else can reach.
void MIReleaseRenderLinks(MIObject* root);

inline constexpr uint32_t kMIBaseFreezeLowLevelCommandClassID = 0x1160;

void MIRegisterFreezeRenderClasses();
