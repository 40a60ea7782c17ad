/*
 * Builds and runs the edits that repeat a selection along the time line and that cut objects at
 * the play position. Duplicates are prepared up front: createSubCommands fills a detached
 * clipboard tree and adds one insert or paste per copy, which the macro command runs later. A
 * split has two levels: MISplitCommand fixes the time and adds a MISplitLowLevelCommand for each
 * object that time falls inside. The low-level command pastes the object twice, trims both pastes
 * and deletes the original. Its undo and redo go through the two pastes and the delete, not
 * through the trims.
 */
#include "Source/MI/_Commands/MIDuplicateSplitCommands.h"

#include <algorithm>
#include <climits>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MIClipboardCommands.h"
#include "Source/MI/_Commands/MIDeleteCommands.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/MI/_Commands/MILowLevelEditCommands.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Zz/MIProgressBarDlgManager.h"

// --- duplicate many

bool MIDuplicateManyCommand::supportsSelection(const MIWSSelection* selection) {
  if (selection == nullptr || selection->containsOnlyVideoTransitions() || selection->count() == 0)
    return false;
  if (selection->type() == MIWSSelection::kObjectsType)
    return true;
  // Reached by selections of time, not of whole objects: an empty range has no content to copy.
  return selection->duration() > 0;
}

// Works on a copy, so the caller's selection keeps its video transitions. No sub-commands are made
// here; createSubCommands has to follow, from displaySetupDialog or from a subclass constructor.
MIDuplicateManyCommand::MIDuplicateManyCommand(const MIWSSelection* selection) : MIMacroCommand(selection) {
  setCommandName("Duplicate Many");
  if (selection == nullptr)
    return;
  VostObjCPtr<MIWSSelection> own = selection->copy();
  own->discardVideoTransitions();
  setSelection(own.get());
  // Tested after the transitions are gone, since discarding them may have emptied the copy.
  if (own->count() > 0)
    fDivirizDoc = own->objectAtIndex(0).object->divirizDoc();
}

// The clipboard tree is in no document, so it is torn down here with its workspace objects. It is
// null when createSubCommands was not called or returned early. This body runs before the base
// class lets go of the sub-commands built from the clipboard.
MIDuplicateManyCommand::~MIDuplicateManyCommand() {
  if (fClipboard)
    MIDestroyDetachedObject(fClipboard.get());
}

// Only fills in what createSubCommands reads, so that call must follow. The time increment is left
// alone: with fHorizontalEvery false the step is the selection's length.
void MIDuplicateManyCommand::initForSimpleDuplicate() {
  fNumberOfDuplications = 1;
  fShouldKeepInsideContainer = true;
  fHorizontalEvery = false;
  fHorizontalImmediately = true;
  const MIWSSelection* own = selection();
  fVerticalImmediately = own != nullptr && own->type() == MIWSSelection::kTimeSliceType;
  fVerticalPixels = false;
  fPixels = 0;
}

// Also returns false without a selection or UI services. The settings change only once the dialog
// is accepted, so a cancelled command stays without sub-commands.
bool MIDuplicateManyCommand::displaySetupDialog() {
  const MIWSSelection* own = selection();
  MIUiServices* ui = MIUiServices::Get();
  if (own == nullptr || ui == nullptr)
    return false;
  MIDuplicateManyAnswers answers;
  if (!ui->runDuplicateManyDialog(own->type() == MIWSSelection::kObjectsType, fDivirizDoc, &answers))
    return false;
  fNumberOfDuplications = answers.numberOfDuplications;
  fShouldKeepInsideContainer = answers.shouldKeepInsideContainer;
  fHorizontalEvery = answers.horizontalEvery;
  fHorizontalImmediately = answers.horizontalImmediately;
  fHorizontalTimeInc = answers.time;
  fVerticalImmediately = answers.verticalImmediately;
  fVerticalPixels = answers.verticalNone;
  // With 0 here the vertical step is 0 unless stacking was chosen, so unstacked copies stay at the
  // selection's height.
  fPixels = 0;
  createSubCommands();
  return true;
}

// Turns the settings into one sub-command per copy. The loop at the end counts
// fNumberOfDuplications down to 0, so a second call adds nothing until the settings are filled in
// again; getNumberOfDuplications therefore counts sub-commands instead.
void MIDuplicateManyCommand::createSubCommands() {
  const MIWSSelection* own = selection();
  if (own == nullptr || own->count() == 0 || fNumberOfDuplications <= 0) {
    fNumberOfDuplications = 0;
    return;
  }
  const bool slice = own->type() == MIWSSelection::kTimeSliceType;
  std::vector<MIObject*> objects;
  for (const MISelectionEntry& entry : own->putRepsInArrayAndRemoveDescendants())
    objects.push_back(entry.object.get());
  if (objects.empty())
    return;
  // Starting from the far ends lets the first object set both edges. Objects at 40 to 70 and 60 to
  // 100 give top 40 and bottom 100.
  MIVPos top = INT32_MAX;
  MIVPos bottom = INT32_MIN + 2;
  for (MIObject* object : objects) {
    top = std::min(top, object->getAbsoluteVerticalPos());
    bottom = std::max(bottom, object->getAbsoluteVerticalPos() + object->getHeight());
  }
  // By default the step is the selection's length, so each copy starts where the one before ends:
  // a start of 1000 and a length of 500 give 1500, 2000 and so on.
  const VostTime dt = fHorizontalEvery ? fHorizontalTimeInc : own->length();
  // Stacking steps by minus the selection's height: top 40 and bottom 100 give -60, so the first
  // copy covers -20 to 40 and touches the original without overlapping it.
  const MIVPos dy = fVerticalImmediately ? top - bottom : -fPixels;
  // A slice may begin in the middle of an object, so its own start counts, not the object's.
  const VostTime t0 = slice ? own->startTime() : MIAbsoluteStart(own->getLeftMostObject());
  // An explicit container wins. Otherwise a slice kept inside goes into the first object itself,
  // and whole objects go into the first object's parent. The document's top-level container is the
  // fallback, also when that parent is null.
  MIObject* target = fContainerObject;
  if (target == nullptr && fShouldKeepInsideContainer)
    target = slice ? objects[0] : objects[0]->parentObject();
  if (target == nullptr && fDivirizDoc != nullptr)
    target = fDivirizDoc->topLevelContainer();
  if (target == nullptr)
    return;

  // The copies are taken now, from the selection as it is when the command is made.
  TVostDoc* doc = objects[0]->WSObject() != nullptr ? objects[0]->WSObject()->GetDoc() : nullptr;
  fClipboard = VostObjCPtr<MIObject>::Adopt(new MIObject(new TVostContainer("temp clipboard for Duplicate", doc)));
  // Run at once and not added as a sub-command, so undoing the duplicate does not touch the
  // clipboard.
  auto copy = VostObjCPtr<MICopyCommand>::Adopt(new MICopyCommand(own, fClipboard.get()));
  copy->_doIt();
  // These pointers are borrowed from fClipboard, which as a member keeps the copies alive for as
  // long as the command exists.
  std::vector<MIObject*> copies;
  for (const VostObjCPtr<MIObject>& child : fClipboard->getChildren())
    copies.push_back(child.get());
  if (copies.empty())
    return;

  const int n = fNumberOfDuplications;
  // k starts at 1 because 0 would land on the original. It counts up while the remaining number
  // counts down: three copies run with k = 1, 2, 3.
  for (int k = 1; fNumberOfDuplications > 0; ++k, --fNumberOfDuplications) {
    const VostTime t = t0 + k * dt;
    const MIVPos y = top + k * dy;
    // A slice that stays in its container is inserted, not pasted: the insert takes t unchanged,
    // no height, and only the first clipboard child.
    if (slice && fShouldKeepInsideContainer && fContainerObject == nullptr) {
      addCommand(VostObjCPtr<MICommand>::Adopt(new MIInsertLowLevelCommand(own, copies[0], t, target)).get());
      continue;
    }
    // The paste wants a start relative to its target: t = 1500 in a target that starts at 300
    // becomes 1200. The height stays absolute.
    auto paste = VostObjCPtr<MIPasteLowLevelCommand>::Adopt(
        new MIPasteLowLevelCommand(fDivirizDoc, copies, target, t - MIAbsoluteStart(target), y));
    // A single copy gets suffix 2; several get k + 3, so three copies take 4, 5 and 6.
    paste->setSuffix(n == 1 ? 2 : k + 3);
    addCommand(paste.get());
  }
}

// The settings and the clipboard are not in the record; what comes back is the macro command's own
// state.
VostObjCArchivable* MIDuplicateManyCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MIMacroCommand::initFromArchive(handler) == nullptr)
    return nullptr;
  // The document is not an archived object of its own: its reference is read and let go.
  VostObjCPtr<VostObjCArchivable> document = MIReadObject<VostObjCArchivable>(handler, nullptr);
  return handler->HasReadFailed() ? nullptr : this;
}

// The nil reference must stay, because initFromArchive reads one object after the base record.
bool MIDuplicateManyCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MIMacroCommand::writeToArchive(handler) && handler->WriteObjCObject(nullptr);
}

// Ready to run once constructed, without a dialog. The base constructor's copy has already lost
// its transitions, so this starts again from the caller's selection and adjusts the times before
// discarding them.
MIDuplicateCommand::MIDuplicateCommand(const MIWSSelection* selection) : MIDuplicateManyCommand(selection) {
  setCommandName("Duplicate");
  initForSimpleDuplicate();
  if (selection != nullptr) {
    VostObjCPtr<MIWSSelection> own = selection->copy();
    own->adjustSelectionTimesToVideo();
    own->discardVideoTransitions();
    setSelection(own.get());
  }
  // Must come last: it measures and copies the selection set just above, using the settings from
  // initForSimpleDuplicate.
  createSubCommands();
}

// --- split

MISplitLowLevelCommand::MISplitLowLevelCommand(MIObject* object, VostTime time)
    : MIMacroCommand(nullptr), fObjectToSplit(VostObjCPtr<MIObject>::Retain(object)), fSplitTime(time) {}

// Null while there is no left paste, as before the first doIt.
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
  // The step must return a value: it is held here so that the sub-task is closed before the caller
  // sees the result.
  auto result = step();
  if (progress != nullptr)
    progress->LeaveSubTask();
  return result;
}

}  // namespace

// Splitting an object that covers 100 to 200 at 150 leaves a left copy of 100 to 150 and a right
// copy that starts at 150. An object without a parent or workspace object, or a split time of -1,
// fails before anything is changed.
long MISplitLowLevelCommand::doIt() {
  MIObject* object = fObjectToSplit.get();
  MIObject* parent = object != nullptr ? object->parentObject() : nullptr;
  if (fSplitTime == -1 || parent == nullptr || object->WSObject() == nullptr)
    return kMICommandFailed;
  // Commands of an earlier run are dropped first, so that undoIt cannot act on them if this run
  // stops halfway.
  fPasteLeftPart.reset();
  fPasteRightPart.reset();
  fDeleteObject.reset();
  // Five matches the InSubTask calls below: two pastes, two trims and one delete.
  if (MIProgressBarDlgManager* progress = getCurrentProgressDialog())
    progress->SetNbSubTasks(5);
  MIDocumentPort* document = object->divirizDoc();
  fParent = VostObjCPtr<MIObject>::Retain(parent);
  // Taken before the first paste changes the parent; fFlagsAfter is taken after the delete.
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
  // The trim is run and let go, not kept for undo: undoing the paste removes the whole trimmed
  // copy.
  InSubTask([&] {
    return MIDeleteCommand::withObject(left, fSplitTime, MIAbsoluteStart(left) + MIDuration(left))->_doIt();
  });

  // The right part keeps what lies from the split on, and starts there.
  fPasteRightPart = VostObjCPtr<MIPasteLowLevelCommand>::Adopt(
      new MIPasteLowLevelCommand(document, source, parent, start, vpos));
  fPasteRightPart->setSuffix(1);
  // The left part is already in the document by now, so a failure here has to take it out again.
  if (InSubTask([&] { return fPasteRightPart->_doIt(); }) == kMICommandFailed) {
    fPasteLeftPart->_undoIt();
    return kMICommandFailed;
  }
  MIObject* right = fPasteRightPart->firstPastedObject();
  InSubTask([&] { return MIDeleteCommand::withObject(right, MIAbsoluteStart(right), fSplitTime)->_doIt(); });
  TVostWSObjPos pos = right->WSObject()->GetPos();
  // Positions are relative to the parent: a split at 150 under a parent that starts at 50 gives
  // 100.
  pos.fStartTime = fSplitTime - MIAbsoluteStart(parent);
  right->WSObject()->SetPos(pos);
  right->recursivelyRecreateFrame();
  // Each part is locked at its own start.
  if (object->isLocked()) {
    left->setLocked(true);
    right->setLocked(true);
  }

  // Undefined times stand for no range, so the object goes whole. Unlike the trims, this delete is
  // kept for undo and redo.
  fDeleteObject = VostObjCPtr<MIDeleteLowLevelCommand>::Adopt(
      new MIDeleteLowLevelCommand(object, kVostUndefinedTime, kVostUndefinedTime));
  InSubTask([&] { return fDeleteObject->_doIt(); });
  fFlagsAfter = parent->getCurrentModifiedParentsFlag();

  if (document != nullptr) {
    // A timeline need not show the parts, hence the null tests. Under MISplitCommand this
    // selection is replaced by selectSplitObjects.
    for (MITimelinePort* view : document->timelines()) {
      if (MIRepPort* rep = right->findRepresentationInView(view->viewId()))
        view->addObjectToSelection(rep);
      if (MIRepPort* rep = left->findRepresentationInView(view->viewId()))
        view->addObjectToSelection(rep);
    }
  }
  return kMICommandDone;
}

// Brings the original back, then takes out both parts; redoIt goes through the same commands in
// the opposite order. The flags come last so that what these steps do to them does not remain.
void MISplitLowLevelCommand::undoIt() {
  if (fDeleteObject)
    fDeleteObject->_undoIt();
  if (fPasteLeftPart)
    fPasteLeftPart->_undoIt();
  if (fPasteRightPart)
    fPasteRightPart->_undoIt();
  if (fParent)
    fParent->resetModifiedFlag(fFlagsBefore);
}

void MISplitLowLevelCommand::redoIt() {
  if (fPasteRightPart)
    fPasteRightPart->_redoIt();
  if (fPasteLeftPart)
    fPasteLeftPart->_redoIt();
  if (fDeleteObject)
    fDeleteObject->_redoIt();
  if (fParent)
    fParent->resetModifiedFlag(fFlagsAfter);
}

VostObjCArchivable* MISplitLowLevelCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MIMacroCommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fObjectToSplit = MIReadObject<MIObject>(handler, "MIObject");
  VostObjCPtr<VostObjCArchivable> unused1 = MIReadObject<VostObjCArchivable>(handler, nullptr);
  VostObjCPtr<VostObjCArchivable> unused2 = MIReadObject<VostObjCArchivable>(handler, nullptr);
  fSplitTime = handler->ReadVostTime();
  // Older records hold none of these commands; the members then stay null and undoIt and redoIt
  // pass over them.
  if (handler->GetFileVer() > 0x10016) {
    fDeleteObject = MIReadObject<MIDeleteLowLevelCommand>(handler, "MIDeleteLowLevelCommand");
    fPasteRightPart = MIReadObject<MIPasteLowLevelCommand>(handler, "MIPasteLowLevelCommand");
    fPasteLeftPart = MIReadObject<MIPasteLowLevelCommand>(handler, "MIPasteLowLevelCommand");
  }
  return handler->HasReadFailed() ? nullptr : this;
}

// The order must match initFromArchive, including the two nil references it reads and drops. The
// parent and its flags are not written, so a command read back does not reset them.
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
}

namespace {

// The split time of a selection: the play position of its document, on a video frame
// when the selection shows video.
VostTime SplitTimeOf(const MIWSSelection* selection) {
  // -1 means no usable time: supportsSelection refuses it, and so does the low-level doIt.
  if (selection == nullptr || selection->count() == 0)
    return -1;
  MIObject* first = selection->objectAtIndex(0).object.get();
  TVostDoc* doc = first->WSObject() != nullptr ? first->WSObject()->GetDoc() : nullptr;
  if (doc == nullptr)
    return -1;
  VostTime t = MICurrentPlayPosition(doc);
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
  // This tests the span of the whole selection, while the constructor tests each object. With
  // objects at 0 to 10 and 20 to 30, a time of 15 passes here but splits neither.
  return t > MIAbsoluteStart(left) && t < MIAbsoluteStart(right) + MIDuration(right);
}

MISplitCommand::MISplitCommand(const MIWSSelection* selection) : MIMacroCommand(selection) {
  setCommandName("Split");
  if (selection == nullptr)
    return;
  VostObjCPtr<MIWSSelection> own = selection->copy();
  own->discardVideoTransitions();
  setSelection(own.get());
  // Fixed when the command is made; moving the play position later does not change where it cuts.
  fSplitTime = SplitTimeOf(own.get());
  for (const MISelectionEntry& entry : own->objArray()) {
    MIObject* object = entry.object.get();
    const VostTime start = MIAbsoluteStart(object);
    // Strict on both sides: cutting an object of 100 to 200 at 100 or 200 would leave one part
    // empty.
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

// Leaves only the parts after the cut selected. Splits that have made no right part are passed
// over.
void MISplitCommand::selectSplitObjects() {
  if (MIAppServices* app = MIAppServices::Get())
    app->clearAllSelections();
  for (long i = 0; i < getNbSubCommands(); ++i)
    if (auto* split = dynamic_cast<MISplitLowLevelCommand*>(subCommand(i)))
      if (MIObject* right = split->getRightPart())
        right->addToSelections();
}

long MISplitCommand::doIt() {
  const long result = MIMacroCommand::doIt();
  // A failed split leaves the user's selection alone.
  if (result == kMICommandDone)
    selectSplitObjects();
  return result;
}

void MISplitCommand::redoIt() {
  MIMacroCommand::redoIt();
  selectSplitObjects();
}
