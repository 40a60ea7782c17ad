#pragma once
// Runs the document's commands and keeps its undo and redo stacks (which live in the
// document model), the titles of the Undo and Redo items, and the document's edited
// state in step with them.
//
// The edited state follows two counters: the document's own change count, negative once
// the user has undone past the saved state, and the count a document framework keeps
// (done +1, undone -1, cleared 0), whose being non-zero is "edited". A new command after
// undoing past the saved state sets the framework count one above the commands that can
// still be undone, so undoing them all never makes the document clean again.
//
// Undo and redo cannot be cancelled: their progress reporter has no Cancel. An exception
// out of undoing or redoing leaves the command on the stack it came from, still ends the
// redraw deferral and closes the progress window, and is shown to the user.

#include <cstdint>
#include <string>

class MICommand;
class MIDocumentModel;

// What running a command asks of the rest of the application; every call has a default
// that does nothing.
class MIUndoRunnerHost {
public:
  virtual ~MIUndoRunnerHost() = default;
  virtual void deferAllRedraws() {}
  virtual void flushAllDeferedRedrawRects() {}
  // The video transitions of the whole document are brought up to date.
  virtual void videoHierarchyChanged() {}
  virtual void overviewNeedsRefresh() {}
  virtual void refreshWholeSnapDB() {}
  virtual void timePaletteReload() {}
  virtual void editedStateChanged(bool /*edited*/) {}
};

class MIUndoRunner {
public:
  // Change codes of updateDocumentChangeCount.
  static constexpr int kChangeDone = 0;
  static constexpr int kChangeUndone = 1;
  static constexpr int kChangeCleared = 2;
  static constexpr int kChangeRedone = 4;

  MIUndoRunner(MIDocumentModel* model, MIUndoRunnerHost* host);

  MIDocumentModel* model() const { return fModel; }
  void setModel(MIDocumentModel* model) { fModel = model; }

  // The most commands the undo stack keeps; 0 or less keeps them all. Applies to the
  // pushes that follow.
  void setUndoStackDepth(int depth) { fUndoStackDepth = depth; }
  int undoStackDepth() const { return fUndoStackDepth; }

  // Runs the command and, unless it failed (1967) or is a copy command, records it.
  // Answers the command's result.
  long doCmd(MICommand* command);
  // Null is ignored.
  void addCommandToUndoStack(MICommand* command);
  void removeCommandFromUndoStack(MICommand* command);
  // False when the stack was empty or the command threw (and stayed where it was).
  bool undo();
  bool redo();

  bool canUndo() const;
  bool canRedo() const;
  std::string nameOfUndoCommand() const;
  std::string nameOfRedoCommand() const;

  void updateDocumentChangeCount(int code);
  void setShouldUpdateChangeCount(bool should) { fShouldUpdateChangeCount = should; }
  bool shouldUpdateChangeCount() const { return fShouldUpdateChangeCount; }
  int32_t changeCount() const { return fChangeCount; }
  // The document framework's count; non-zero is edited.
  int32_t frameworkChangeCount() const { return fFrameworkCount; }
  bool isDocumentEdited() const { return fFrameworkCount != 0; }
  // After reading: nothing to undo, not edited.
  void resetChangeCount();

private:
  bool undoOrRedo(bool undo);
  void setFrameworkCount(int32_t count);

  MIDocumentModel* fModel;
  MIUndoRunnerHost* fHost;
  MIUndoRunnerHost fNoHost;
  int fUndoStackDepth = 0;
  bool fShouldUpdateChangeCount = true;
  int32_t fChangeCount = 0;
  int32_t fFrameworkCount = 0;
};
