#pragma once
// A composite command: sub-commands done, undone and redone as one, each as a sub-task of
// the progress dialog. When one fails, or Cancel is pressed between them, every sub-command
// already done is undone, newest first, so that nothing of a failed composite stays done.

#include <string>
#include <vector>

#include "Source/MI/_Commands/MICommand.h"
#include "Source/Vost/Archive/VostCocoaValues.h"

class MIMacroCommand : public MICommand {
public:
  MIMacroCommand();
  explicit MIMacroCommand(const MIWSSelection* selection);

  void addCommand(MICommand* command);
  long getNbSubCommands() const { return static_cast<long>(fSubCommands.size()); }
  MICommand* subCommand(long i) const { return fSubCommands.at(static_cast<size_t>(i)).get(); }

  std::string commandName() const override { return fCommandName; }
  void setCommandName(const std::string& name) { fCommandName = name; }
  bool displaySetupDialog() override;
  long getNbLengthyTasks() const override;
  bool isCancelable() const override { return false; }

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIMacroCommand"; }
  void ForgetArchivedObjects() override;

protected:
  long doIt() override;
  void undoIt() override;
  void redoIt() override;

private:
  // Undoes the done sub-commands from index `from` down to 0.
  void RollBackFrom(long from);

  std::vector<VostObjCPtr<MICommand>> fSubCommands;
  std::string fCommandName = "MIMacroCommand";
  // The list written last: it must outlive the write, which holds its instance id.
  mutable VostObjCPtr<VostObjCMutableArray> fArchivedList;
};
