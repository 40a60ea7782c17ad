#pragma once
// Importing media files. MICreateWSObjsFromFileCommand asks the document root to build
// workspace objects from one file through the media-file handlers, mirrors each, stacks
// them one below the other and enlarges the receiving container when needed;
// MICreateWSObjsFromFilesCommand lays several files out (stacked vertically or one after
// the other in time, asking the user when the preference says so) with one such command
// per file. A failed file leaves nothing behind: the files imported before it are undone.
// MICreateWSObjFromFileCommand and MICreateMoveWSObjFromFileCommand only read older
// undo histories.

#include <string>
#include <vector>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/Vost/Archive/VostCocoaValues.h"

#include "Source/MI/_Commands/MIDeleteCommands.h"
#include "Source/MI/_Commands/MIResizeCommands.h"

class MIDocumentPort;
class MISingleMoveCommand;
class VostDataFileRef;

// Archives from this version on carry the created objects of an import.
inline constexpr unsigned long kMICreatedObjectsArchiveVersion = 0x1002B;

class MICreateWSObjsFromFileCommand : public MICommand {
public:
  MICreateWSObjsFromFileCommand() = default;
  explicit MICreateWSObjsFromFileCommand(MIDocumentPort* document);

  void setFileName(const std::string& path) { fTheFileName = path; }
  // The command releases one reference on the file reference, which the caller added.
  void setFileRef(VostDataFileRef* ref);
  void setDivirizDoc(MIDocumentPort* document) { fDivirizDoc = document; }
  void setOrigin(MIPoint origin) { fOrigin = origin; }
  void setParent(MIObject* parent) { fParent = parent; }
  void setClipName(const std::string& name) { fTheClipName = name; fHasClipName = true; }

  const std::vector<VostObjCPtr<MIObject>>& createdObjects() const { return fCreatedObjects; }
  MIVPos totalHeight() const { return fTotalHeight; }
  VostTime maxDuration() const { return fMaxDuration; }

  std::string commandName() const override { return "Create Clip"; }
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MICreateWSObjsFromFileCommand"; }
  void ForgetArchivedObjects() override;

protected:
  ~MICreateWSObjsFromFileCommand() override;
  long doIt() override;
  void undoIt() override;
  void redoIt() override;

private:
  void showError(int32_t code, int32_t status) const;

  std::vector<VostObjCPtr<MIDeleteCommand>> fDeleteCommands;
  bool fDeleteCommandsMade = false;
  std::string fTheFileName;
  VostDataFileRef* fTheFileRef = nullptr;
  std::vector<VostObjCPtr<MIObject>> fCreatedObjects;
  MIDocumentPort* fDivirizDoc = nullptr;
  MIVPos fTotalHeight = 0;
  VostTime fMaxDuration = 0;
  MIPoint fOrigin;
  MIObject* fParent = nullptr;
  VostObjCPtr<MIResizeCommand> fEnlargeCommand;
  std::string fTheClipName;
  bool fHasClipName = false;
  mutable VostObjCPtr<VostObjCMutableArray> fArchivedDeletes;
  mutable VostObjCPtr<VostObjCMutableArray> fArchivedObjects;
};

class MICreateWSObjsFromFilesCommand : public MICommand {
public:
  MICreateWSObjsFromFilesCommand() = default;
  MICreateWSObjsFromFilesCommand(const std::vector<std::string>& files, MIDocumentPort* document);

  void setFirstPosition(MIPoint position) { fPosition = position; }
  // Null: the document's top-level container.
  void setParent(MIObject* parent) { fParent = parent; }
  const std::vector<VostObjCPtr<MICreateWSObjsFromFileCommand>>& subCommands() const { return fSubCommands; }

  std::string commandName() const override { return "Create Clips"; }
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MICreateWSObjsFromFilesCommand"; }
  void ForgetArchivedObjects() override;

protected:
  ~MICreateWSObjsFromFilesCommand() override;
  long doIt() override;
  void undoIt() override;
  void redoIt() override;

private:
  // Undoes the files imported so far and removes what they put into the package: the
  // entries of the document's sound file table from `firstFileEntry` on.
  void rollBack(long firstFileEntry);

  std::vector<std::string> fFileArray;
  MIPoint fPosition;
  MIObject* fParent = nullptr;
  std::vector<VostObjCPtr<MICreateWSObjsFromFileCommand>> fSubCommands;
  MIDocumentPort* fDivirizDoc = nullptr;
  mutable VostObjCPtr<VostObjCMutableArray> fArchivedFiles;
  mutable VostObjCPtr<VostObjCMutableArray> fArchivedSubCommands;
};

// Read from older undo histories only.
class MICreateWSObjFromFileCommand : public MICommand {
public:
  MICreateWSObjFromFileCommand() = default;
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string commandName() const override { return "Create Clip"; }
  std::string archClassName() const override { return "MICreateWSObjFromFileCommand"; }
  void ForgetArchivedObjects() override;

protected:
  ~MICreateWSObjFromFileCommand() override = default;

private:
  std::string fTheFile;
  VostObjCPtr<MIObject> fCreatedObject;
  VostObjCPtr<MICommand> fDeleteCommand;
};

class MICreateMoveWSObjFromFileCommand : public MICommand {
public:
  std::string commandName() const override { return "Create Clip"; }
  std::string archClassName() const override { return "MICreateMoveWSObjFromFileCommand"; }

protected:
  ~MICreateMoveWSObjFromFileCommand() override = default;
};
