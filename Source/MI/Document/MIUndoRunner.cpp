/*
 * Runs commands for a document and moves them between the undo and redo stacks that live in the
 * model. A command run by doCmd lands on the undo stack unless it failed or is a copy or mixer
 * command, and recording it empties the redo stack; undo and redo share undoOrRedo, which moves
 * the last command across only once it has succeeded. Both routes then look at the command's own
 * flags to tell the host what to refresh. Every change of the edited state passes through
 * setFrameworkCount.
 */
#include "Source/MI/Document/MIUndoRunner.h"

#include <algorithm>
#include <exception>

#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/_ME/MEDocPlayer.h"
#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzDialogs.h"
#include "Zz/ZzException.h"
#include "Zz/ZzUserCommandLog.h"

namespace {

// Ends what a run began, whichever way it leaves: the redraws deferred for it are
// flushed and the commands' current progress dialog is cleared.
class RunScope {
public:
  RunScope(MIUndoRunnerHost* host, MIProgressBarDlgManager* progress) : fHost(host) {
    MICommand::setCurrentProgressDialog(progress);
    fHost->deferAllRedraws();
  }
  ~RunScope() {
    fHost->flushAllDeferedRedrawRects();
    MICommand::setCurrentProgressDialog(nullptr);
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

private:
  MIUndoRunnerHost* fHost;
};

// Does nothing without a model, a document or a player. Prerolling starts from the first player's
// current position, so it needs at least one player. doCmd asks for it; undo and redo only rebuild
// the mapping.
void RebuildTrackMapping(MIDocumentModel* model, bool preroll) {
  TVostDoc* doc = model != nullptr ? model->vostDocument() : nullptr;
  MEDocPlayer* player = doc != nullptr ? doc->GetDocPlayer() : nullptr;
  if (player == nullptr)
    return;
  player->RecreateTrackMapping();
  if (preroll && player->GetNbPlayers() > 0)
    doc->Preroll(player->GetPlayer(0)->GetPlayPos());
}

bool IsCopyCommand(const MICommand* command) { return command->IsKindOfArchClass("MICopyCommand"); }

}  // namespace

// A null host is replaced by the runner's own do-nothing one, so fHost is never null and is called
// without a check. A host that is passed in must outlive the runner.
MIUndoRunner::MIUndoRunner(MIDocumentModel* model, MIUndoRunnerHost* host)
    : fModel(model), fHost(host != nullptr ? host : &fNoHost) {}

long MIUndoRunner::doCmd(MICommand* command) {
  if (command == nullptr || fModel == nullptr)
    return kMICommandFailed;
  // The caller hands over a bare pointer; this reference keeps the command alive until the flags
  // below have been read, even when no stack takes it.
  VostObjCPtr<MICommand> keep = VostObjCPtr<MICommand>::Retain(command);
  MIProgressBarDlgManager progress(command->commandName().c_str(), false);
  long result = kMICommandFailed;
  {
    // The block ends before the refreshes below, so deferred redraws are flushed first. Locals go
    // in reverse order: the selection's held posts are released while redraws are still deferred,
    // and the progress dialog outlives the pointer to it that the scope hands to the commands.
    RunScope scope(fHost, &progress);
    // A selection the command changes announces it once, when the command is done.
    MIWSSelection::PostsHeld posts;
    result = command->_doIt();
  }
  // These follow-ups go by what the command says it changed, not by its result, so they run for a
  // failed command too.
  if (command->hasModifiedAudioHierarchy())
    RebuildTrackMapping(fModel, true);
  if (command->hasModifiedVideoHierarchy())
    fHost->videoHierarchyChanged();
  if (command->causedNeedOfOverviewUpdate() || command->hasModifiedVideoHierarchy() ||
      command->hasModifiedAudioHierarchy())
    fHost->overviewNeedsRefresh();
  if (result != kMICommandFailed && !IsCopyCommand(command)) {
    fHost->refreshWholeSnapDB();
    addCommandToUndoStack(command);
    fHost->timePaletteReload();
  }
  return result;
}

void MIUndoRunner::addCommandToUndoStack(MICommand* command) {
  // A mixer change was made live and has nothing to undo: it never takes a place on the stack.
  if (command == nullptr || fModel == nullptr || command->IsKindOfArchClass("MIMixerCommand"))
    return;
  auto& stack = fModel->undoStack();
  const auto depth = static_cast<size_t>(fUndoStackDepth);
  // Makes room for the push below by dropping the oldest commands. With a depth of 3 and 3
  // commands, 3 - 3 + 1 = 1 goes; if the depth was lowered to 3 while 5 were kept, 3 go, and the
  // push brings the stack back to 3.
  if (fUndoStackDepth > 0 && stack.size() >= depth)
    stack.erase(stack.begin(), stack.begin() + static_cast<long>(stack.size() - depth + 1));
  stack.push_back(VostObjCPtr<MICommand>::Retain(command));
  fModel->redoStack().clear();
  updateDocumentChangeCount(kChangeDone);
}

void MIUndoRunner::removeCommandFromUndoStack(MICommand* command) {
  if (command == nullptr || fModel == nullptr)
    return;
  auto& stack = fModel->undoStack();
  // Matches by identity, not by name or kind. Only the undo stack is searched, and the change
  // counts stay as they are. The stack's reference may be the last one, so the command may be gone
  // afterwards.
  stack.erase(std::remove_if(stack.begin(), stack.end(),
                             [command](const VostObjCPtr<MICommand>& c) { return c.get() == command; }),
              stack.end());
}

bool MIUndoRunner::undo() { return undoOrRedo(true); }
bool MIUndoRunner::redo() { return undoOrRedo(false); }

bool MIUndoRunner::undoOrRedo(bool undo) {
  if (fModel == nullptr)
    return false;
  auto& from = undo ? fModel->undoStack() : fModel->redoStack();
  auto& to = undo ? fModel->redoStack() : fModel->undoStack();
  if (from.empty())
    return false;
  VostObjCPtr<MICommand> command = from.back();
  const std::string name = command->commandName();
  // Cancel is never offered: a half-undone command cannot be left behind.
  MIProgressBarDlgManager progress(name.c_str(), true);
  LogUserCommandF(undo ? "Undo %s" : "Redo %s", name.c_str());
  bool done = false;
  try {
    // The scope lies inside the try, so when the command throws, redraws are flushed and the
    // progress pointer is cleared before a handler shows its message.
    RunScope scope(fHost, &progress);
    MIWSSelection::PostsHeld posts;
    if (undo)
      command->_undoIt();
    else
      command->_redoIt();
    done = true;
  } catch (ZzException* e) {
    // This exception is thrown as a pointer, so the handler that catches it has to delete it.
    e->DefaultCatcher();
    delete e;
  } catch (const std::exception& e) {
    ZzWarningMessageBox((std::string(undo ? "Undo failed: " : "Redo failed: ") + e.what()).c_str());
  }
  if (!done) {
    // The command stays where it was; the stacks still describe the document.
    progress.Delete();
    return false;
  }
  // Both stacks change only after success, and the push comes before the pop, so the command is
  // never missing from both.
  to.push_back(command);
  from.pop_back();
  if (command->hasModifiedAudioHierarchy())
    RebuildTrackMapping(fModel, false);
  if (command->hasModifiedVideoHierarchy())
    fHost->videoHierarchyChanged();
  if (command->causedNeedOfOverviewUpdate() || command->hasModifiedVideoHierarchy() ||
      command->hasModifiedAudioHierarchy())
    fHost->overviewNeedsRefresh();
  fHost->refreshWholeSnapDB();
  updateDocumentChangeCount(undo ? kChangeUndone : kChangeRedone);
  fHost->timePaletteReload();
  return true;
}

bool MIUndoRunner::canUndo() const { return fModel != nullptr && !fModel->undoStack().empty(); }
bool MIUndoRunner::canRedo() const { return fModel != nullptr && !fModel->redoStack().empty(); }

std::string MIUndoRunner::nameOfUndoCommand() const {
  return canUndo() ? "Undo " + fModel->undoStack().back()->commandName() : "Can't Undo";
}

std::string MIUndoRunner::nameOfRedoCommand() const {
  return canRedo() ? "Redo " + fModel->redoStack().back()->commandName() : "Can't Redo";
}

void MIUndoRunner::updateDocumentChangeCount(int code) {
  if (!fShouldUpdateChangeCount)
    return;
  switch (code) {
    case kChangeDone:
      if (fChangeCount >= 0) {
        ++fChangeCount;
        setFrameworkCount(fFrameworkCount + 1);
      } else {
        // The new command is already on the stack here. Say A and B were done, the document was
        // saved and B was undone: the count is -1. Doing C leaves A and C on the stack, so the
        // change count becomes 2 and the framework count 3; undoing both ends at 0 and 1, still
        // edited.
        const auto n = static_cast<int32_t>(fModel != nullptr ? fModel->undoStack().size() : 0);
        fChangeCount = n;
        setFrameworkCount(n + 1);
      }
      break;
    case kChangeUndone:
      --fChangeCount;
      setFrameworkCount(fFrameworkCount - 1);
      break;
    case kChangeCleared:
      fChangeCount = 0;
      setFrameworkCount(0);
      break;
    case kChangeRedone:
      ++fChangeCount;
      setFrameworkCount(fFrameworkCount + 1);
      break;
    default:
      break;
  }
}

// Unlike kChangeCleared, this works even while fShouldUpdateChangeCount is off.
void MIUndoRunner::resetChangeCount() {
  fChangeCount = 0;
  setFrameworkCount(0);
}

void MIUndoRunner::setFrameworkCount(int32_t count) {
  const bool wasEdited = isDocumentEdited();
  fFrameworkCount = count;
  // The host hears only of crossings: 0 to 1 and 1 to 0 are announced, 1 to 2 is not. The count is
  // stored first, so a host that asks back gets the new state.
  if (wasEdited != isDocumentEdited())
    fHost->editedStateChanged(isDocumentEdited());
}
