/*
 * Changes frames and trims of timeline objects through commands that work out their steps in doIt,
 * keep them as sub-commands and replay those on undo and redo. A resize plans one move per child,
 * applies the frame, runs the moves and then lets the parent grow through another resize, so one
 * command can reach up the hierarchy. A trim pairs new trims with a single move, and shrinking
 * becomes a list of resizes. When a sub-command fails, the steps before it are taken back, newest
 * first. The target and its new values must be set before a command runs.
 */
#include "Source/MI/_Commands/MIResizeCommands.h"

#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MICommandRecords.h"
#include "Source/MI/_Commands/MIMoveCommands.h"
#include "Source/Vost/TVostWSObj.h"
#include "Zz/MIProgressBarDlgManager.h"

namespace {

void KeepSelectionWithoutTransitions(MICommand* command, const MIWSSelection* selection) {
  // Commands built for a single object pass null here and simply carry no selection.
  if (selection == nullptr)
    return;
  // The transitions are dropped from a copy, so the caller's selection keeps them.
  VostObjCPtr<MIWSSelection> copy = selection->copy();
  copy->discardVideoTransitions();
  command->setSelection(copy.get());
}

// Called whatever the selection holds, even for a null one, so a resize built without a selection
// still marks video, audio and overview as changed.
void MarkAllHierarchies(MICommand* command) {
  command->modifiedVideoHierarchy();
  command->modifiedAudioHierarchy();
  command->overviewNeedsUpdate();
}

}  // namespace

// --- MIResizeCommand

MIResizeCommand::MIResizeCommand() = default;

// The selection is only recorded in the command; the object and the frame that doIt works on come
// from setObject.
MIResizeCommand::MIResizeCommand(const MIWSSelection* selection) {
  KeepSelectionWithoutTransitions(this, selection);
  MarkAllHierarchies(this);
}

MIResizeCommand::MIResizeCommand(MIObject* object) : fTheObject(VostObjCPtr<MIObject>::Retain(object)) {}

MIResizeCommand::~MIResizeCommand() = default;

// The count is checked before the transition test, so an empty selection of objects is accepted,
// while one holding nothing but transitions is refused.
bool MIResizeCommand::supportsSelection(const MIWSSelection* selection) {
  if (selection == nullptr || (selection->count() > 0 && selection->containsOnlyVideoTransitions()))
    return false;
  return selection->type() == MIWSSelection::kObjectsType;
}

// The frame is relative to the object's parent. The old frame is not taken here but in doIt, when
// the command runs.
void MIResizeCommand::setObject(MIObject* object, const MIRect& newFrame) {
  fTheObject = VostObjCPtr<MIObject>::Retain(object);
  fNewFrame = newFrame;
}

// Plans the moves without running them. It compares fOldFrame with the frame asked for, so doIt
// must have stored the old frame already and must not yet have zeroed the new origin of a
// top-level container.
bool MIResizeCommand::createMoveCommandsForChildren() {
  MIObject* object = fTheObject.get();
  if (object == nullptr || MIEqualPoints(fOldFrame.origin, fNewFrame.origin))
    return false;
  // Children's origins are relative to the object, so they shift by the opposite of its own shift.
  // If the object goes from time 100 to 80, the delta is 20: a child at 5 moves to 25 and stays at
  // absolute time 105.
  const MIPoint delta{fOldFrame.origin.time - fNewFrame.origin.time, fOldFrame.origin.vpos - fNewFrame.origin.vpos};
  for (const VostObjCPtr<MIObject>& child : object->getChildren()) {
    if (child->getType() == kMITypeTransition)
      continue;
    auto move = VostObjCPtr<MISingleMoveCommand>::Adopt(new MISingleMoveCommand(static_cast<const MIWSSelection*>(nullptr)));
    move->setObject(child.get());
    move->setNewOrigin(TranslateMIPoint(child->modelFrame().origin, delta));
    move->setNewParent(object);
    fExtraCommands.push_back(move);
  }
  return true;
}

// Redisplay is requested on both sides of the change, so that the area the object leaves and the
// area it comes to cover are both redrawn.
void MIResizeCommand::applyFrame(const MIRect& frame) {
  MIObject* object = fTheObject.get();
  object->setRepresentationsNeedDisplay();
  object->setModelFrame(frame);
  object->setRepresentationsNeedDisplay();
}

// Takes back the first movesDone moves, then the frame, and drops the plan. If the third move
// fails, doIt passes 2, and moves 1 and 0 are undone in that order.
void MIResizeCommand::rollBack(size_t movesDone) {
  // The test reads the unsigned index before lowering it, so the body sees movesDone - 1 down to 0
  // and does not run at all for zero.
  for (size_t i = movesDone; i-- > 0;)
    if (fExtraCommands[i]->state() == kStateDone)
      fExtraCommands[i]->_undoIt();
  applyFrame(fOldFrame);
  fExtraCommands.clear();
}

long MIResizeCommand::doIt() {
  MIObject* object = fTheObject.get();
  if (object == nullptr)
    return kMICommandDone;
  // The plan below measures the shift from this frame, and undoIt and rollBack restore it.
  fOldFrame = object->modelFrame();
  const bool tlc = object->isTLC();
  // For a top-level container asked to go from time 0 to -50, the moves planned here shift the
  // children by 50, while the frame applied afterwards starts at 0 with the size asked for.
  createMoveCommandsForChildren();
  // The top-level container never moves: growing it to the left or upwards moves its
  // children the other way instead (planned above from the origin asked for).
  if (tlc)
    fNewFrame.origin = MIZeroPoint;
  applyFrame(fNewFrame);
  for (size_t i = 0; i < fExtraCommands.size(); ++i) {
    if (fExtraCommands[i]->_doIt() == kMICommandFailed) {
      rollBack(i);
      return kMICommandFailed;
    }
  }
  MIObject* parent = object->parentObject();
  if (!tlc && parent != nullptr) {
    long result = kMICommandDone;
    // The parent is checked last, once this object and its children have their final places.
    // Failure is read from result, not from the returned command, which undoIt and redoIt allow to
    // be null.
    fEnlargeParentCommand = MIEnlargeToFitContent(parent, &result);
    if (result == kMICommandFailed) {
      fEnlargeParentCommand.reset();
      rollBack(fExtraCommands.size());
      return kMICommandFailed;
    }
  }
  return kMICommandDone;
}

// Runs doIt backwards: the parent's enlargement is undone first, then the moves from last to
// first, then the frame.
void MIResizeCommand::undoIt() {
  if (!fTheObject)
    return;
  if (fEnlargeParentCommand)
    fEnlargeParentCommand->_undoIt();
  for (auto it = fExtraCommands.rbegin(); it != fExtraCommands.rend(); ++it)
    (*it)->_undoIt();
  applyFrame(fOldFrame);
}

// Works from the stored frame and sub-commands without planning again. For the top-level
// container, fNewFrame already has its zeroed origin from doIt.
void MIResizeCommand::redoIt() {
  if (!fTheObject)
    return;
  applyFrame(fNewFrame);
  for (const VostObjCPtr<MISingleMoveCommand>& move : fExtraCommands)
    move->_redoIt();
  if (fEnlargeParentCommand)
    fEnlargeParentCommand->_redoIt();
}

// The fields are read in the order writeToArchive puts them; changing one side alone would
// misplace the values that follow.
VostObjCArchivable* MIResizeCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fExtraCommands = mi_records::ReadList<MISingleMoveCommand>(handler, "moves of the children");
  fNewFrame = mi_records::ReadRect(handler);
  fOldFrame = mi_records::ReadRect(handler);
  fTheObject = mi_records::ReadObject<MIObject>(handler, "MIObject");
  fEnlargeParentCommand = mi_records::ReadObject<MIResizeCommand>(handler, "MIResizeCommand");
  return this;
}

bool MIResizeCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MICommand::writeToArchive(handler) && mi_records::WriteList(handler, fExtraCommands, &fArchivedExtra) &&
         mi_records::WriteRect(handler, fNewFrame) && mi_records::WriteRect(handler, fOldFrame) &&
         handler->WriteObjCObject(fTheObject.get()) && handler->WriteObjCObject(fEnlargeParentCommand.get());
}

// Objects and sub-commands are released, while the two frames stay, being plain values.
void MIResizeCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fExtraCommands.clear();
  fTheObject.reset();
  fEnlargeParentCommand.reset();
}

// --- MITrimCommand

MITrimCommand::MITrimCommand() = default;

// Works on a copy whose times are adjusted to video. Unless that copy holds exactly one trimmable
// clip, fModifiedObject stays null and doIt fails. The new trims remain -1 until the setters
// supply them.
MITrimCommand::MITrimCommand(const MIWSSelection* selection) {
  if (selection == nullptr)
    return;
  VostObjCPtr<MIWSSelection> copy = selection->copy();
  copy->adjustSelectionTimesToVideo();
  setSelection(copy.get());
  if (copy->type() != MIWSSelection::kObjectsType || copy->count() != 1 ||
      !isTrimmable(copy->objectAtIndex(0).object.get()))
    return;
  fModifiedObject = copy->objectAtIndex(0).object;
  const TVostWSObj* ws = fModifiedObject->WSObject();
  // doIt measures the move from these values and undoIt restores them, so they have to be read
  // before the clip is changed.
  fOriginalStartTrim = ws->GetStartTrim();
  fOriginalEndTrim = ws->GetEndTrim();
  if (copy->containsVideo(true, true))
    modifiedVideoHierarchy();
  if (copy->containsAudio())
    modifiedAudioHierarchy();
  overviewNeedsUpdate();
}

MITrimCommand::MITrimCommand(MIObject* object) { setObject(object); }

MITrimCommand::~MITrimCommand() = default;

bool MITrimCommand::isTrimmable(const MIObject* object) {
  if (object == nullptr)
    return false;
  const int32_t type = object->getType();
  return type == kMITypeAudioClip || type == kMITypeVideoClip || type == kMITypeTextClip;
}

bool MITrimCommand::supportsSelection(const MIWSSelection*) { return false; }

// Starts over for a clip: the original trims are read afresh and the new ones go back to -1, so
// setStartTrim and setEndTrim must be called after this, not before. A null object changes
// nothing.
void MITrimCommand::setObject(MIObject* object) {
  if (object == nullptr)
    return;
  fModifiedObject = VostObjCPtr<MIObject>::Retain(object);
  const TVostWSObj* ws = object->WSObject();
  fOriginalStartTrim = ws != nullptr ? ws->GetStartTrim() : 0;
  fOriginalEndTrim = ws != nullptr ? ws->GetEndTrim() : 0;
  fNewStartTrim = -1;
  fNewEndTrim = -1;
  if (ws != nullptr && ws->ContainsVideo(true, true))
    modifiedVideoHierarchy();
  if (ws != nullptr && ws->ContainsAudio(false))
    modifiedAudioHierarchy();
  overviewNeedsUpdate();
}

bool MITrimCommand::displaySetupDialog() { return CheckFrozenObjectAndAskIfUserWantsToContinue(fModifiedObject.get()); }

// Shared by doIt, undoIt and redoIt, which check beforehand that the clip and its WSObject exist.
void MITrimCommand::setTrims(VostTime start, VostTime end) {
  TVostWSObj* ws = fModifiedObject->WSObject();
  fModifiedObject->setRepresentationsNeedDisplay();
  // The clips' trim setters take the document's lock themselves where the audio reads.
  ws->SetStartTrim(start);
  ws->SetEndTrim(end);
}

long MITrimCommand::doIt() {
  // A trim needs both new trims: the value −1 that stands for "not given" never reaches a
  // clip.
  if (!isTrimmable(fModifiedObject.get()) || fModifiedObject->WSObject() == nullptr || fNewStartTrim < 0 ||
      fNewEndTrim < 0)
    return kMICommandFailed;
  setTrims(fNewStartTrim, fNewEndTrim);
  const TVostWSObj* ws = fModifiedObject->WSObject();
  // The trims are read back from the clip, so the move's offset and a later redo use the values
  // the clip holds rather than those asked for.
  fNewStartTrim = ws->GetStartTrim();
  fNewEndTrim = ws->GetEndTrim();
  fMoveCommand = VostObjCPtr<MIMoveCommand>::Adopt(new MIMoveCommand(static_cast<const MIWSSelection*>(nullptr)));
  fMoveCommand->setObject(fModifiedObject.get());
  // The clip moves by the change of its start trim. Going from 100 to 150 gives an offset of 50:
  // the clip begins 50 later, and the material left visible keeps its time. Changing only the end
  // trim gives 0.
  fMoveCommand->setOffset({fNewStartTrim - fOriginalStartTrim, 0});
  // If the move fails, the original trims go back and the move is dropped, so the clip is not left
  // trimmed but unmoved.
  if (fMoveCommand->_doIt() == kMICommandFailed) {
    fMoveCommand.reset();
    setTrims(fOriginalStartTrim, fOriginalEndTrim);
    return kMICommandFailed;
  }
  // Images cached under the old trims no longer match the clip, so they are discarded before the
  // redraw is requested.
  fModifiedObject->invalidateRepresentationsCachedImages();
  fModifiedObject->invalidateRep();
  fModifiedObject->setRepresentationsNeedDisplay();
  return kMICommandDone;
}

void MITrimCommand::undoIt() {
  if (!fModifiedObject || fModifiedObject->WSObject() == nullptr)
    return;
  // The move first: the clip gets back its place before its old length.
  if (fMoveCommand)
    fMoveCommand->_undoIt();
  setTrims(fOriginalStartTrim, fOriginalEndTrim);
  fModifiedObject->invalidateRepresentationsCachedImages();
  fModifiedObject->invalidateRep();
}

// Same order as doIt, trims before move. The trims are the ones read back there, so nothing is
// worked out again.
void MITrimCommand::redoIt() {
  if (!fModifiedObject || fModifiedObject->WSObject() == nullptr)
    return;
  setTrims(fNewStartTrim, fNewEndTrim);
  if (fMoveCommand)
    fMoveCommand->_redoIt();
  fModifiedObject->invalidateRepresentationsCachedImages();
  fModifiedObject->invalidateRep();
  fModifiedObject->setRepresentationsNeedDisplay();
}

VostObjCArchivable* MITrimCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fOriginalStartTrim = handler->ReadVostTime();
  fOriginalEndTrim = handler->ReadVostTime();
  fNewStartTrim = handler->ReadVostTime();
  fNewEndTrim = handler->ReadVostTime();
  fModifiedObject = mi_records::ReadObject<MIObject>(handler, "MIObject");
  fMoveCommand = mi_records::ReadObject<MIMoveCommand>(handler, "MIMoveCommand");
  return this;
}

bool MITrimCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MICommand::writeToArchive(handler) && handler->WriteVostTime(fOriginalStartTrim) &&
         handler->WriteVostTime(fOriginalEndTrim) && handler->WriteVostTime(fNewStartTrim) &&
         handler->WriteVostTime(fNewEndTrim) && handler->WriteObjCObject(fModifiedObject.get()) &&
         handler->WriteObjCObject(fMoveCommand.get());
}

void MITrimCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fModifiedObject.reset();
  fMoveCommand.reset();
}

// --- MIShrinkToFitCommand

MIShrinkToFitCommand::MIShrinkToFitCommand() { setCommandName("Shrink To Fit"); }

MIShrinkToFitCommand::MIShrinkToFitCommand(const MIWSSelection* selection) {
  setCommandName("Shrink To Fit");
  KeepSelectionWithoutTransitions(this, selection);
  MarkAllHierarchies(this);
}

MIShrinkToFitCommand::~MIShrinkToFitCommand() = default;

// One unsuitable entry rejects the whole selection: each must be a group, an audio processor or a
// video effect that has children and is not collapsed.
bool MIShrinkToFitCommand::supportsSelection(const MIWSSelection* selection) {
  if (selection == nullptr || selection->type() != MIWSSelection::kObjectsType || selection->count() == 0)
    return false;
  for (const MISelectionEntry& e : selection->objArray()) {
    const int32_t type = e.object->getType();
    if (type != kMITypeGroup && type != kMITypeAudioProcessor && type != kMITypeVideoEffect)
      return false;
    if (e.object->getChildren().empty() || e.object->isCollapsed())
      return false;
  }
  return true;
}

// Collects the resizes first and runs them afterwards. An object given with setObject takes
// precedence, and the selection is then ignored.
long MIShrinkToFitCommand::doIt() {
  fResizeCommands.clear();
  const auto add = [this](MIObject* object, const MIRect& frame) {
    // The cast is needed because MIResizeCommand has constructors for a selection and for an
    // object, and a bare nullptr would be ambiguous.
    auto resize = VostObjCPtr<MIResizeCommand>::Adopt(new MIResizeCommand(static_cast<const MIWSSelection*>(nullptr)));
    resize->setObject(object, frame);
    fResizeCommands.push_back(resize);
  };
  if (fObject != nullptr) {
    const MIRect minimal = fObject->minimalRectToFitContent();
    // A frame that already fits adds no resize, so the command can succeed with an empty list.
    if (!MIEqualRects(fObject->modelFrame(), minimal))
      add(fObject, minimal);
  } else if (const MIWSSelection* s = selection()) {
    for (const MISelectionEntry& e : s->objArray()) {
      MIObject* object = e.object.get();
      if (!object->isContainer() || object->getChildren().empty())
        continue;
      const MIRect minimal = object->minimalRectToFitContent();
      if (MIEqualRects(object->modelFrame(), minimal) || MIEqualRects(minimal, MIZeroRect))
        continue;
      add(object, minimal);
    }
  }
  MIProgressBarDlgManager* progress = getCurrentProgressDialog();
  // The number of sub-tasks is announced before the first is entered, one for each resize.
  if (progress != nullptr && !fResizeCommands.empty())
    progress->SetNbSubTasks(static_cast<long>(fResizeCommands.size()));
  for (size_t i = 0; i < fResizeCommands.size(); ++i) {
    if (progress != nullptr)
      progress->EnterSubTask();
    // The sub-task is left before the result is examined, so entering and leaving stay paired when
    // a resize fails.
    const long result = fResizeCommands[i]->_doIt();
    if (progress != nullptr)
      progress->LeaveSubTask();
    if (result == kMICommandFailed) {
      // The failed resize has already rolled itself back, so only those before it are undone.
      for (size_t j = i; j-- > 0;)
        fResizeCommands[j]->_undoIt();
      fResizeCommands.clear();
      return kMICommandFailed;
    }
  }
  return kMICommandDone;
}

// Goes in reverse because a later resize may have started from frames an earlier one left, for
// instance by enlarging a shared parent.
void MIShrinkToFitCommand::undoIt() {
  for (auto it = fResizeCommands.rbegin(); it != fResizeCommands.rend(); ++it)
    (*it)->_undoIt();
}

// Replays the stored list in its first order; neither fObject nor the selection is consulted
// again.
void MIShrinkToFitCommand::redoIt() {
  for (const VostObjCPtr<MIResizeCommand>& resize : fResizeCommands)
    resize->_redoIt();
}

VostObjCArchivable* MIShrinkToFitCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MIMacroCommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fResizeCommands = mi_records::ReadList<MIResizeCommand>(handler, "resizes");
  setCommandName("Shrink To Fit");
  return this;
}

bool MIShrinkToFitCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MIMacroCommand::writeToArchive(handler) && mi_records::WriteList(handler, fResizeCommands, &fArchivedResizes);
}

void MIShrinkToFitCommand::ForgetArchivedObjects() {
  MIMacroCommand::ForgetArchivedObjects();
  fResizeCommands.clear();
}
