/*
 * Splits timeline objects in two at the play position. The outer command picks the selected
 * objects that the split time falls inside and adds one low-level command for each. That command
 * pastes two copies into the same parent, cuts the tail from one and the head from the other,
 * places the second at the split and deletes the original. Undo and redo replay the steps kept as
 * members. After a successful run or a redo, the outer command replaces the selections with the
 * right parts.
 */
#include "Source/MI/_Commands/MISplitCommands.h"

#include <algorithm>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MIClipboardCommands.h"
#include "Source/MI/_Commands/MIDeleteCommands.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/MI/_Commands/MILowLevelEditCommands.h"
#include "Source/MI/_Commands/MIMoveCommands.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostWSObj.h"
#include "Zz/MIProgressBarDlgManager.h"

// --- split

MISplitLowLevelCommand::MISplitLowLevelCommand(MIObject* object, VostTime time)
    : MIMacroCommand(nullptr), fObjectToSplit(VostObjCPtr<MIObject>::Retain(object)), fSplitTime(time) {}

// Null as long as there is no left paste, for instance before doIt has run.
MIObject* MISplitLowLevelCommand::getLeftPart() const {
  return fPasteLeftPart ? fPasteLeftPart->firstPastedObject() : nullptr;
}

MIObject* MISplitLowLevelCommand::getRightPart() const {
  return fPasteRightPart ? fPasteRightPart->firstPastedObject() : nullptr;
}

namespace {

// Runs one step of a split as a sub-task of the progress dialog.
template <class F>
auto InSubTask(F step) {
  MIProgressBarDlgManager* progress = MICommand::getCurrentProgressDialog();
  if (progress != nullptr)
    progress->EnterSubTask();
  // The result is held until the sub-task has been left, so a failing step still closes its
  // sub-task.
  auto result = step();
  if (progress != nullptr)
    progress->LeaveSubTask();
  return result;
}

}  // namespace

// An object from 100 to 150 split at 120 gives a left copy with 120 to 150 deleted and a right
// copy with 100 to 120 deleted, which is then placed at 120. A split time of -1, a missing parent
// or a missing WSObject fails before anything changes.
long MISplitLowLevelCommand::doIt() {
  MIObject* object = fObjectToSplit.get();
  MIObject* parent = object != nullptr ? object->parentObject() : nullptr;
  if (fSplitTime == -1 || parent == nullptr || object->WSObject() == nullptr)
    return kMICommandFailed;
  // Steps of an earlier run are dropped first, so none of them lingers if this run stops early.
  fPasteLeftPart.reset();
  fPasteRightPart.reset();
  fPlaceRightPart.reset();
  fDeleteObject.reset();
  // Five matches the InSubTask calls below: two pastes, two partial deletions and the removal of
  // the original. Placing the right part is not counted.
  if (MIProgressBarDlgManager* progress = getCurrentProgressDialog())
    progress->SetNbSubTasks(5);
  MIDocumentPort* document = object->divirizDoc();
  fParent = VostObjCPtr<MIObject>::Retain(parent);
  // Taken before the first paste, so that undoIt can return the parent's flags to this state.
  fFlagsBefore = parent->getCurrentModifiedParentsFlag();
  const VostTime start = object->WSObject()->GetStartTime();
  const MIVPos vpos = object->getAbsoluteVerticalPos();
  const std::vector<MIObject*> source{object};

  // The left part: a copy of the whole object that keeps what lies before the split.
  fPasteLeftPart = VostObjCPtr<MIPasteLowLevelCommand>::Adopt(
      new MIPasteLowLevelCommand(document, source, parent, start, vpos));
  fPasteLeftPart->setSuffix(0);
  if (InSubTask([&] { return fPasteLeftPart->_doIt(); }) == kMICommandFailed)
    return kMICommandFailed;
  MIObject* left = fPasteLeftPart->firstPastedObject();
  // This deletion is not kept in a member: undoing the paste takes the whole copy away, so undo
  // needs no step for it.
  InSubTask([&] {
    return MIDeleteCommand::withObject(left, fSplitTime, MIAbsoluteStart(left) + MIDuration(left))->_doIt();
  });

  // The right part keeps what lies from the split on, and starts there.
  fPasteRightPart = VostObjCPtr<MIPasteLowLevelCommand>::Adopt(
      new MIPasteLowLevelCommand(document, source, parent, start, vpos));
  fPasteRightPart->setSuffix(1);
  // When the second paste fails, the left copy is taken away again; the original is still in place
  // at this point.
  if (InSubTask([&] { return fPasteRightPart->_doIt(); }) == kMICommandFailed) {
    fPasteLeftPart->_undoIt();
    return kMICommandFailed;
  }
  MIObject* right = fPasteRightPart->firstPastedObject();
  InSubTask([&] { return MIDeleteCommand::withObject(right, MIAbsoluteStart(right), fSplitTime)->_doIt(); });
  // The new origin is relative to the parent, hence the subtraction: a split at 120 in a parent
  // starting at 30 gives 90.
  fPlaceRightPart = VostObjCPtr<MISingleMoveCommand>::Adopt(
      new MISingleMoveCommand(right, parent, fSplitTime - MIAbsoluteStart(parent), right->getVerticalPos()));
  fPlaceRightPart->_doIt();
  // Each part is locked at its own start.
  if (object->isLocked()) {
    left->setLocked(true);
    right->setLocked(true);
  }

  // The original goes last, because both copies are made from it.
  fDeleteObject = VostObjCPtr<MIDeleteLowLevelCommand>::Adopt(
      new MIDeleteLowLevelCommand(object, kVostUndefinedTime, kVostUndefinedTime));
  InSubTask([&] { return fDeleteObject->_doIt(); });
  fFlagsAfter = parent->getCurrentModifiedParentsFlag();

  if (document != nullptr) {
    for (MITimelinePort* view : document->timelines()) {
      // Both parts are selected in each timeline that has a representation of them. Under
      // MISplitCommand, selectSplitObjects then narrows this to the right parts.
      if (MIRepPort* rep = right->findRepresentationInView(view->viewId()))
        view->addObjectToSelection(rep);
      if (MIRepPort* rep = left->findRepresentationInView(view->viewId()))
        view->addObjectToSelection(rep);
    }
  }
  return kMICommandDone;
}

// The original comes back before the copies go, and the right part's move is undone before its
// paste. The flags are reset last, so that they override what the steps did to them.
void MISplitLowLevelCommand::undoIt() {
  if (fDeleteObject)
    fDeleteObject->_undoIt();
  if (fPlaceRightPart)
    fPlaceRightPart->_undoIt();
  if (fPasteLeftPart)
    fPasteLeftPart->_undoIt();
  if (fPasteRightPart)
    fPasteRightPart->_undoIt();
  if (fParent)
    fParent->resetModifiedFlag(fFlagsBefore);
}

// As in doIt, both copies are back before the original is deleted.
void MISplitLowLevelCommand::redoIt() {
  if (fPasteRightPart)
    fPasteRightPart->_redoIt();
  if (fPasteLeftPart)
    fPasteLeftPart->_redoIt();
  if (fPlaceRightPart)
    fPlaceRightPart->_redoIt();
  if (fDeleteObject)
    fDeleteObject->_redoIt();
  if (fParent)
    fParent->resetModifiedFlag(fFlagsAfter);
}

VostObjCArchivable* MISplitLowLevelCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MIMacroCommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fObjectToSplit = MIReadObject<MIObject>(handler, "MIObject");
  // Two object slots are read and thrown away; writeToArchive puts null in both, so the fields
  // after them keep their places.
  VostObjCPtr<VostObjCArchivable> unused1 = MIReadObject<VostObjCArchivable>(handler, nullptr);
  VostObjCPtr<VostObjCArchivable> unused2 = MIReadObject<VostObjCArchivable>(handler, nullptr);
  fSplitTime = handler->ReadVostTime();
  // Files up to this version hold no sub-commands here. The three stay null, and undoIt and redoIt
  // skip them.
  if (handler->GetFileVer() > 0x10016) {
    fDeleteObject = MIReadObject<MIDeleteLowLevelCommand>(handler, "MIDeleteLowLevelCommand");
    fPasteRightPart = MIReadObject<MIPasteLowLevelCommand>(handler, "MIPasteLowLevelCommand");
    fPasteLeftPart = MIReadObject<MIPasteLowLevelCommand>(handler, "MIPasteLowLevelCommand");
  }
  return handler->HasReadFailed() ? nullptr : this;
}

bool MISplitLowLevelCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MIMacroCommand::writeToArchive(handler) && handler->WriteObjCObject(fObjectToSplit.get()) &&
         handler->WriteObjCObject(nullptr) && handler->WriteObjCObject(nullptr) &&
         handler->WriteVostTime(fSplitTime) && handler->WriteObjCObject(fDeleteObject.get()) &&
         handler->WriteObjCObject(fPasteRightPart.get()) && handler->WriteObjCObject(fPasteLeftPart.get());
}

void MISplitLowLevelCommand::ForgetArchivedObjects() {
  MIMacroCommand::ForgetArchivedObjects();
  fObjectToSplit.reset();
  fParent.reset();
  fDeleteObject.reset();
  fPasteRightPart.reset();
  fPasteLeftPart.reset();
  fPlaceRightPart.reset();
}

namespace {

// The split time of a selection: the play position of its document, on a video frame
// when the selection shows video.
VostTime SplitTimeOf(const MIWSSelection* selection) {
  // -1 stands for no split time; supportsSelection refuses negative times.
  if (selection == nullptr || selection->count() == 0)
    return -1;
  MIObject* first = selection->objectAtIndex(0).object.get();
  TVostDoc* doc = first->WSObject() != nullptr ? first->WSObject()->GetDoc() : nullptr;
  if (doc == nullptr)
    return -1;
  VostTime t = MICurrentPlayPosition(doc);
  // Objects are later tested against the rounded time, so a position just inside an object can
  // land on its edge and no longer split it.
  if (selection->containsVideo(true, true))
    t = doc->RoundVostTimeToNearestVideoFrame(t);
  return t;
}

}  // namespace

bool MISplitCommand::supportsSelection(const MIWSSelection* selection) {
  if (selection == nullptr || selection->count() == 0 || selection->containsOnlyVideoTransitions() ||
      selection->type() == MIWSSelection::kTimeSliceType)
    return false;
  const VostTime t = SplitTimeOf(selection);
  MIObject* left = selection->getLeftMostObject();
  MIObject* right = selection->getRightMostObject();
  if (t < 0 || left == nullptr || right == nullptr)
    return false;
  // This tests the selection as a whole, and the constructor then tests each object. With objects
  // at 0 to 100 and 50 to 300 and a time of 150, the selection passes but only the second object
  // is split.
  return t > MIAbsoluteStart(left) && t < MIAbsoluteStart(right) + MIDuration(right);
}

MISplitCommand::MISplitCommand(const MIWSSelection* selection) : MIMacroCommand(selection) {
  setCommandName("Split");
  if (selection == nullptr)
    return;
  VostObjCPtr<MIWSSelection> own = selection->copy();
  own->discardVideoTransitions();
  setSelection(own.get());
  fSplitTime = SplitTimeOf(own.get());
  for (const MISelectionEntry& entry : own->objArray()) {
    MIObject* object = entry.object.get();
    const VostTime start = MIAbsoluteStart(object);
    // Both comparisons are strict, since a split on an edge would leave one part empty: an object
    // from 100 to 150 is split at 120 but not at 100 or 150.
    if (start < fSplitTime && start + MIDuration(object) > fSplitTime)
      addCommand(VostObjCPtr<MICommand>::Adopt(new MISplitLowLevelCommand(object, fSplitTime)).get());
  }
  if (own->containsVideo(true, true))
    modifiedVideoHierarchy();
  if (own->containsAudio())
    modifiedAudioHierarchy();
  overviewNeedsUpdate();
}

bool MISplitCommand::displaySetupDialog() { return CheckFrozenObjectInSelectionAndAskIfUserWantsToContinue(selection()); }

// Clears the selections once, before the loop, so that the right parts of several split objects
// end up selected together.
void MISplitCommand::selectSplitObjects() {
  if (MIAppServices* app = MIAppServices::Get())
    app->clearAllSelections();
  for (long i = 0; i < getNbSubCommands(); ++i)
    if (auto* split = dynamic_cast<MISplitLowLevelCommand*>(subCommand(i)))
      if (MIObject* right = split->getRightPart())
        right->addToSelections();
}

// The selection changes only after the sub-commands have succeeded; a failed split leaves this
// step out.
long MISplitCommand::doIt() {
  const long result = MIMacroCommand::doIt();
  if (result == kMICommandDone)
    selectSplitObjects();
  return result;
}

void MISplitCommand::redoIt() {
  MIMacroCommand::redoIt();
  selectSplitObjects();
}
