#pragma once
// Collapsing shrinks an object's representation to its title bar, expanding gives it its
// height back (and may enlarge the parent, which then no longer holds its content); rename
// gives one object a new name, asked through the rename dialog.

#include <string>
#include <vector>

#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/MI/_Commands/MIMacroCommand.h"

class MIObject;
class VostObjCMutableArray;

// Collapse (fCollapse true) or expand of one object. The parent's enlargement is made at
// most once, the first time the expanded object overflows it, and only undone or redone
// afterwards.
class MISingleCollapseExpandCommand : public MICommand {
public:
  static bool supportsSelection(const MIWSSelection* selection);

  void setObject(MIObject* object);
  MIObject* object() const { return fTheObject.get(); }
  bool enlargedParent() const { return fEnlargement.isActive(); }

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  void ForgetArchivedObjects() override;

protected:
  explicit MISingleCollapseExpandCommand(bool collapse) : fCollapse(collapse) {}

  long doIt() override;
  void undoIt() override;
  void redoIt() override;

private:
  // Collapses or expands the object; back to exactly the collapse state of before when
  // `restore` (an expand after a collapse keeps the height it expanded to otherwise).
  void ChangeState(bool collapse);
  void EnlargeParent();

  bool fCollapse;
  VostObjCPtr<MIObject> fTheObject;
  MIParentEnlargement fEnlargement;
  // The object's collapse flag and height to expand to before the first run.
  bool fFlagBefore = false;
  MIVPos fOldHeightBefore = 0;
  bool fRecorded = false;
};

class MISingleCollapseCommand : public MISingleCollapseExpandCommand {
public:
  MISingleCollapseCommand() : MISingleCollapseExpandCommand(true) {}
  std::string commandName() const override { return "Collapse"; }
  std::string archClassName() const override { return "MISingleCollapseCommand"; }
};

class MISingleExpandCommand : public MISingleCollapseExpandCommand {
public:
  MISingleExpandCommand() : MISingleCollapseExpandCommand(false) {}
  std::string commandName() const override { return "Expand"; }
  std::string archClassName() const override { return "MISingleExpandCommand"; }
};

// One single command per selected object that needs the change, done as one.
class MICollapseCommand : public MIMacroCommand {
public:
  static bool supportsSelection(const MIWSSelection* selection);
  MICollapseCommand() { setCommandName("Collapse"); }
  explicit MICollapseCommand(const MIWSSelection* selection) : MIMacroCommand(selection) { setCommandName("Collapse"); }
  std::string archClassName() const override { return "MICollapseCommand"; }

protected:
  long doIt() override;
};

class MIExpandCommand : public MIMacroCommand {
public:
  static bool supportsSelection(const MIWSSelection* selection);
  MIExpandCommand() { setCommandName("Expand"); }
  explicit MIExpandCommand(const MIWSSelection* selection) : MIMacroCommand(selection) { setCommandName("Expand"); }
  std::string archClassName() const override { return "MIExpandCommand"; }

protected:
  long doIt() override;
};

class MIRenameCommand : public MICommand {
public:
  // Objects selections of exactly one object.
  static bool supportsSelection(const MIWSSelection* selection);

  MIRenameCommand() = default;
  explicit MIRenameCommand(const MIWSSelection* selection);
  static VostObjCPtr<MIRenameCommand> withObject(MIObject* object);

  void setBaseName(const std::string& name) { fNewBaseName = name; }
  const std::string& newBaseName() const { return fNewBaseName; }
  std::string oldName() const { return fOldNames.empty() ? std::string() : fOldNames.front(); }

  // Asks for the name through the user services; false when cancelled or with other than
  // one object.
  bool displaySetupDialog() override;
  std::string commandName() const override { return "Rename"; }

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIRenameCommand"; }
  void ForgetArchivedObjects() override;

protected:
  long doIt() override;
  void undoIt() override;
  void redoIt() override;

private:
  void AddObject(MIObject* object);
  void Name(const std::string& name);

  std::vector<VostObjCPtr<MIObject>> fModifiedObjects;
  std::vector<std::string> fOldNames;
  std::string fNewBaseName;
  mutable std::vector<VostObjCPtr<VostObjCArchivable>> fArchived;
};
