#pragma once
// Copy puts copies of the selected objects, or of the selected stretch of each, into a
// clipboard container; paste makes new objects from the clipboard's children, at the play
// position in the top-level container or, for a time slice, into the selected object. The
// low-level paste makes, names and places the copies; duplicate and split use it too.

#include <string>
#include <vector>

#include "Source/MI/_Commands/MICommand.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/MI/_Commands/MIMacroCommand.h"
#include "Source/Vost/VostTime.h"

class MIDeleteCommand;
class MIDocumentPort;
class MIObject;

// The vertical position meaning "every copy keeps its source's absolute vertical position".
inline constexpr MIVPos kMIPasteKeepVPos = static_cast<MIVPos>(0x80000001);

class MICopyCommand : public MICommand {
public:
  static bool supportsSelection(const MIWSSelection* selection);

  MICopyCommand() = default;
  // A null clipboard stands for the application's.
  MICopyCommand(const MIWSSelection* selection, MIObject* clipboard);
  // A slice copy of one object into the given clipboard.
  MICopyCommand(MIObject* object, VostTime from, VostTime to, MIObject* clipboard);

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  std::string commandName() const override { return "Copy"; }
  std::string archClassName() const override { return "MICopyCommand"; }
  void ForgetArchivedObjects() override;

protected:
  long doIt() override;

private:
  std::vector<VostObjCPtr<MIObject>> fObjectsToCopy;
  VostTime fStartTime = 0;
  VostTime fEndTime = 0;
  bool fIsSliceCopy = false;
  MIObject* fClipboard = nullptr;
};

class MIPasteLowLevelCommand : public MICommand {
public:
  MIPasteLowLevelCommand() = default;
  MIPasteLowLevelCommand(MIDocumentPort* document, const std::vector<MIObject*>& objectsToPaste, MIObject* target,
                         VostTime time, MIVPos vpos);

  void setSuffix(int suffix) { fSuffix = suffix; }
  int suffix() const { return fSuffix; }
  const std::vector<VostObjCPtr<MIObject>>& pastedObjects() const { return fListOfObjectsPasted; }
  MIObject* firstPastedObject() const { return fListOfObjectsPasted.empty() ? nullptr : fListOfObjectsPasted[0].get(); }

  // Makes one copy of the source, with its subtree, under the target and answers it; null
  // for a kind that is not copied (the top-level container, a transition).
  MIObject* pasteRecursive(MIObject* source, MIObject* target, VostTime time, MIVPos vpos, int suffix);
  static std::string computeNewNameFromOldName(const std::string& name, int suffix);

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string commandName() const override { return "Paste"; }
  std::string archClassName() const override { return "MIPasteLowLevelCommand"; }
  void ForgetArchivedObjects() override;

protected:
  ~MIPasteLowLevelCommand() override;

  long doIt() override;
  void undoIt() override;
  void redoIt() override;

private:
  MIDocumentPort* fDivirizDoc = nullptr;
  std::vector<VostObjCPtr<MIObject>> fListOfObjectsToPaste;
  VostTime fPastePositionH = 0;
  MIVPos fPastePositionV = kMIPasteKeepVPos;
  MIObject* fWhereToPaste = nullptr;
  MIParentEnlargement fEnlarge;
  int fSuffix = 2;
  std::vector<VostObjCPtr<MIObject>> fListOfObjectsPasted;
  VostObjCPtr<MIDeleteCommand> fUndoCommand;
  // The lists written last: they must outlive the write, which holds their instance ids.
  mutable VostObjCPtr<VostObjCArchivable> fArchivedList;
};

class MIPasteCommand : public MIMacroCommand {
public:
  // Yes when the application's clipboard holds something.
  static bool supportsSelection(const MIWSSelection* selection);

  MIPasteCommand() { setCommandName("Paste"); }
  MIPasteCommand(const MIWSSelection* selection, MIDocumentPort* document);

  bool displaySetupDialog() override;
  std::string archClassName() const override { return "MIPasteCommand"; }
};
