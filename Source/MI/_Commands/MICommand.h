#pragma once
// The base of every undoable edit. A command keeps a private copy of the selection it was
// made from, its state (new, done, undone) and three flags telling the runner what to
// refresh; _doIt, _undoIt and _redoIt wrap the subclass's doIt, undoIt and redoIt so that
// failures are reported in one place and the state follows what was done.

#include <cstdint>
#include <string>

#include "Source/Vost/Archive/VostObjCArchivable.h"

class MIObject;
class MIProgressBarDlgManager;
class MIWSSelection;

// Results of doing, in the number space of the engine's notifications.
inline constexpr long kMICommandFailed = 1967;
inline constexpr long kMICommandDone = 1968;

class MICommand : public VostObjCArchivable {
public:
  static constexpr int32_t kStateNew = 0;
  static constexpr int32_t kStateDone = 1;
  static constexpr int32_t kStateUndone = 2;

  // Whether a command of the class applies to the selection; the base accepts any.
  static bool supportsSelection(const MIWSSelection*) { return true; }

  MICommand();
  // Keeps a copy of the selection (none for null).
  explicit MICommand(const MIWSSelection* selection);

  static long LiveCount();

  void setSelection(const MIWSSelection* selection);
  // Keeps the selection itself: a copy made for this command alone.
  void takeSelection(VostObjCPtr<MIWSSelection> selection);
  const MIWSSelection* selection() const { return fSelection.get(); }
  int32_t state() const { return fState; }
  bool canDoIt() const { return fState == kStateNew; }
  bool canUndoIt() const { return fState == kStateDone; }
  bool canRedoIt() const { return fState == kStateUndone; }

  // What the runner calls. _doIt answers the subclass's result, or 1967 when an exception
  // of the engine's family left doIt (shown once, state unchanged).
  long _doIt();
  void _undoIt();
  void _redoIt();

  // False when the user cancelled a dialog of the command.
  virtual bool displaySetupDialog() { return true; }
  virtual std::string commandName() const;
  virtual long getNbLengthyTasks() const { return 0; }
  virtual bool isCancelable() const { return true; }

  void modifiedAudioHierarchy() { fModifiedAudioHierarchy = true; }
  void modifiedVideoHierarchy() { fModifiedVideoHierarchy = true; }
  void overviewNeedsUpdate() { fOverviewUpdate = true; }
  // Marks the video and audio hierarchies changed as far as `object` holds video or audio,
  // and the overview in any case: what taking an object out of the tree changes.
  void modifiedHierarchiesOf(const MIObject* object);
  // Of an object leaving the tree: whether it is the document's video and audio solo, which
  // are then cleared (an object out of the tree solos nothing).
  static void takeSoloOf(MIObject* object, bool* videoSolo, bool* audioSolo);
  // The undo of taking an object out of the tree: put back where it was, redrawn, and the
  // document's solo again for what it was before.
  static void putBackWithSolo(MIObject* object, bool videoSolo, bool audioSolo);
  // The part of it after the object is back: redrawn, and the solo again.
  static void giveSoloBack(MIObject* object, bool videoSolo, bool audioSolo);
  bool hasModifiedAudioHierarchy() const { return fModifiedAudioHierarchy; }
  bool hasModifiedVideoHierarchy() const { return fModifiedVideoHierarchy; }
  bool causedNeedOfOverviewUpdate() const { return fOverviewUpdate; }

  // The progress dialog of the command being run, null when none runs.
  static MIProgressBarDlgManager* getCurrentProgressDialog();
  static void setCurrentProgressDialog(MIProgressBarDlgManager* progress);

  // Makes the kept selection the current one again.
  void selectOriginalSelection();
  // True when the command may go on: no selected object is (or lies in) the result of a
  // render, or the user chose to continue.
  static bool CheckFrozenObjectInSelectionAndAskIfUserWantsToContinue(const MIWSSelection* selection);
  static bool CheckFrozenObjectAndAskIfUserWantsToContinue(const MIObject* object);

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MICommand"; }
  bool IsKindOfArchClass(std::string_view className) const override;
  void ForgetArchivedObjects() override;

protected:
  ~MICommand() override;

  virtual long doIt() { return kMICommandDone; }
  virtual void undoIt() {}
  virtual void redoIt() {}

  void takeOverFlagsOf(const MICommand& other);
  void setState(int32_t state) { fState = state; }

private:
  int32_t fState = kStateNew;
  VostObjCPtr<MIWSSelection> fSelection;
  bool fModifiedAudioHierarchy = false;
  bool fModifiedVideoHierarchy = false;
  bool fOverviewUpdate = false;
};

inline constexpr const char* kMIFrozenObjectWarning =
    "Your selection contains some object that are the result of a render operation.  The command you are "
    "going to accomplish will forbid you to un-render your object.\n Do you want to continue ?";
