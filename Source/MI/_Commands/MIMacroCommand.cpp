/*
 * Runs a list of commands in order as one step and takes them back in reverse. In doIt each
 * sub-command's flags are taken over by the composite, and a failed result or a ZzException rolls
 * back those already done. Every sub-command sits between EnterSubTask and LeaveSubTask when there
 * is a progress dialog, and doIt keeps the pair balanced when something is raised. Undo and redo
 * walk the same list but have no rollback of their own.
 */
#include "Source/MI/_Commands/MIMacroCommand.h"

#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/Archive/VostCocoaValues.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzException.h"

MIMacroCommand::MIMacroCommand() = default;

MIMacroCommand::MIMacroCommand(const MIWSSelection* selection) : MICommand(selection) {}

// A null command is ignored, so the list holds no empty entries and the loops below need no check.
void MIMacroCommand::addCommand(MICommand* command) {
  if (command != nullptr)
    fSubCommands.push_back(VostObjCPtr<MICommand>::Retain(command));
}

bool MIMacroCommand::displaySetupDialog() {
  // The first refusal ends the loop, so the dialogs of later sub-commands are not shown.
  for (const VostObjCPtr<MICommand>& sub : fSubCommands)
    if (!sub->displaySetupDialog())
      return false;
  return true;
}

long MIMacroCommand::getNbLengthyTasks() const {
  long total = 0;
  for (const VostObjCPtr<MICommand>& sub : fSubCommands)
    total += sub->getNbLengthyTasks();
  return total;
}

void MIMacroCommand::RollBackFrom(long from) {
  // Checking the state lets a caller pass the index of a sub-command that may not have finished. A
  // start of -1, when the very first one failed, does nothing.
  for (long i = from; i >= 0; --i) {
    MICommand* sub = fSubCommands[static_cast<size_t>(i)].get();
    if (sub->state() == kStateDone)
      sub->_undoIt();
  }
}

long MIMacroCommand::doIt() {
  MIProgressBarDlgManager* progress = getCurrentProgressDialog();
  const long n = getNbSubCommands();
  if (progress != nullptr && n > 0)
    progress->SetNbSubTasks(n);
  long i = 0;
  // True while an EnterSubTask still lacks its LeaveSubTask, which tells the catch block whether
  // one is owed.
  bool inSubTask = false;
  try {
    for (; i < n; ++i) {
      MICommand* sub = fSubCommands[static_cast<size_t>(i)].get();
      if (progress != nullptr) {
        progress->EnterSubTask();
        inSubTask = true;
      }
      const long result = sub->_doIt();
      if (result == kMICommandFailed) {
        RollBackFrom(i - 1);
        takeOverFlagsOf(*sub);
        if (progress != nullptr) {
          // Cleared before the call, because LeaveSubTask can raise; otherwise the catch block
          // would leave the same sub-task twice.
          inSubTask = false;
          progress->LeaveSubTask();
        }
        return kMICommandFailed;
      }
      if (progress != nullptr) {
        // Cancel pressed meanwhile is raised here.
        inSubTask = false;
        progress->LeaveSubTask();
      }
      takeOverFlagsOf(*sub);
    }
  } catch (ZzException* e) {
    // The exception is thrown as a pointer, so it has to be deleted here once handled.
    e->DefaultCatcher();
    delete e;
    // Whatever index it happened at, every sub-command done so far is undone: a Cancel
    // after the first one must not leave it done under a failed composite.
    RollBackFrom(i < n ? i : n - 1);
    // Leaving can raise once more; that second exception is dropped, since the composite is
    // already reported as failed.
    if (progress != nullptr && inSubTask) {
      try {
        progress->LeaveSubTask();
      } catch (ZzException* again) {
        delete again;
      }
    }
    return kMICommandFailed;
  }
  return kMICommandDone;
}

void MIMacroCommand::undoIt() {
  MIProgressBarDlgManager* progress = getCurrentProgressDialog();
  const long n = getNbSubCommands();
  if (progress != nullptr && n > 0)
    progress->SetNbSubTasks(n);
  // Last to first, because each sub-command was done on top of what the earlier ones left.
  for (long i = n - 1; i >= 0; --i) {
    if (progress != nullptr)
      progress->EnterSubTask();
    fSubCommands[static_cast<size_t>(i)]->_undoIt();
    if (progress != nullptr)
      progress->LeaveSubTask();
  }
}

void MIMacroCommand::redoIt() {
  MIProgressBarDlgManager* progress = getCurrentProgressDialog();
  const long n = getNbSubCommands();
  if (progress != nullptr && n > 0)
    progress->SetNbSubTasks(n);
  // Same order as doIt, so each sub-command meets the state it was first done on.
  for (long i = 0; i < n; ++i) {
    if (progress != nullptr)
      progress->EnterSubTask();
    fSubCommands[static_cast<size_t>(i)]->_redoIt();
    if (progress != nullptr)
      progress->LeaveSubTask();
  }
}

VostObjCArchivable* MIMacroCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  auto* array = dynamic_cast<VostObjCArray*>(handler->ReadObjCObject("NSMutableArray"));
  if (array == nullptr)
    handler->FailRead("a composite command without its sub-command list");
  fSubCommands.clear();
  for (long i = 0; i < array->count(); ++i) {
    auto* sub = dynamic_cast<MICommand*>(array->objectAtIndex(i));
    if (sub == nullptr)
      handler->FailRead("a sub-command that is not a command");
    // Retained, so that the sub-commands do not depend on the array they were read from.
    fSubCommands.push_back(VostObjCPtr<MICommand>::Retain(sub));
  }
  return this;
}

bool MIMacroCommand::writeToArchive(VostArchiveHandler* handler) const {
  auto array = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
  // List order is the order of execution, and reading keeps it. The name given to setCommandName
  // is not written here.
  for (const VostObjCPtr<MICommand>& sub : fSubCommands)
    array->addObject(sub.get());
  // The array lives as long as the write, which holds its instance id.
  fArchivedList = array;
  return MICommand::writeToArchive(handler) && handler->WriteObjCObject(array.get());
}

void MIMacroCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fSubCommands.clear();
}
