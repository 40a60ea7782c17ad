/*
 * Removes material from the timeline through commands that can be done, undone and redone. Delete,
 * cut and crop are macro commands: their constructors turn a filtered copy of the selection, or a
 * single object, into a list of sub-commands that does the work. Delete container works directly
 * on the tree instead: it lifts the children into the parent, takes the container out, and keeps
 * the snapshots and stacking orders that undo needs. The macro commands fix their times while
 * being built, so they fit the timeline as it stood at that moment.
 */
#include "Source/MI/_Commands/MIDeleteCommands.h"

#include <algorithm>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MIClipboardCommands.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/MI/_Commands/MILowLevelEditCommands.h"
#include "Source/MI/_Commands/MIMoveCommands.h"
#include "Source/Vost/Archive/VostCocoaValues.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/TVostWSObjMemento.h"

namespace {

// The command's own copy of a selection, filtered as the removal commands need it.
VostObjCPtr<MIWSSelection> Filtered(const MIWSSelection* selection, bool discardTransitions) {
  if (selection == nullptr)
    return {};
  VostObjCPtr<MIWSSelection> copy = selection->copy();
  // The times are adjusted while the transitions are still in the copy; with the steps swapped,
  // the adjustment would work on a smaller selection.
  copy->adjustSelectionTimesToVideo();
  if (discardTransitions)
    copy->discardVideoTransitions();
  return copy;
}

}  // namespace

// --- delete

bool MIDeleteCommand::supportsSelection(const MIWSSelection* selection) {
  if (selection == nullptr || selection->containsOnlyVideoTransitions())
    return false;
  // A time slice passes even with no object in it, while an objects selection needs at least one
  // entry.
  return selection->type() == MIWSSelection::kTimeSliceType || selection->count() > 0;
}

// One copy of the selection, the command's own: a large selection is copied once.
MIDeleteCommand::MIDeleteCommand(const MIWSSelection* selection) {
  setCommandName("Delete");
  const VostObjCPtr<MIWSSelection> own = Filtered(selection, true);
  if (!own)
    return;
  takeSelection(own);
  // The times have to be set before the loop below, because createListOfCommandsToDelete hands
  // them to each low-level delete it makes. For other selection types they stay undefined and the
  // objects go whole.
  if (own->type() == MIWSSelection::kTimeSliceType) {
    fStartTime = own->startTime();
    fEndTime = own->endxTime();
  }
  // An object whose ancestor is selected too goes with the ancestor: a second delete of
  // it would find it gone already.
  for (const MISelectionEntry& entry : own->putRepsInArrayAndRemoveDescendants())
    createListOfCommandsToDelete(entry.object.get());
}

VostObjCPtr<MIDeleteCommand> MIDeleteCommand::withObject(MIObject* object) {
  return withObject(object, kVostUndefinedTime, kVostUndefinedTime);
}

// The same stretch is applied to the object and to its whole subtree, so both times are on one
// scale for all of them, not relative to each object.
VostObjCPtr<MIDeleteCommand> MIDeleteCommand::withObject(MIObject* object, VostTime from, VostTime to) {
  auto command = VostObjCPtr<MIDeleteCommand>::Adopt(new MIDeleteCommand);
  command->fStartTime = from;
  command->fEndTime = to;
  command->createListOfCommandsToDelete(object);
  return command;
}

// Nothing here drops descendants, as the selection constructor does: a list must not hold an
// object together with one of its ancestors, or the object would get two deletes.
VostObjCPtr<MIDeleteCommand> MIDeleteCommand::withListOfObjects(const std::vector<MIObject*>& objects) {
  auto command = VostObjCPtr<MIDeleteCommand>::Adopt(new MIDeleteCommand);
  for (MIObject* object : objects)
    command->createListOfCommandsToDelete(object);
  return command;
}

// Walks the subtree depth first. For a container C holding clips A and B the list becomes A, B, C,
// so a parent is still there when its children are taken out of it.
void MIDeleteCommand::createListOfCommandsToDelete(MIObject* object) {
  if (object == nullptr)
    return;
  // The loop runs over a copy of the child list whose counted references keep the children alive,
  // so it does not depend on the object's own list staying unchanged.
  for (const VostObjCPtr<MIObject>& child : std::vector<VostObjCPtr<MIObject>>(object->getChildren()))
    createListOfCommandsToDelete(child.get());
  // The top-level container is the document itself: what is in it goes, it stays.
  if (object->isTLC() || object->parentObject() == nullptr)
    return;
  auto low = VostObjCPtr<MIDeleteLowLevelCommand>::Adopt(new MIDeleteLowLevelCommand(object, fStartTime, fEndTime));
  addCommand(low.get());
}

// Only a time slice can need the question about frozen objects; a delete of whole objects goes
// ahead without asking.
bool MIDeleteCommand::displaySetupDialog() {
  const MIWSSelection* own = selection();
  if (own != nullptr && own->type() == MIWSSelection::kTimeSliceType)
    return CheckFrozenObjectInSelectionAndAskIfUserWantsToContinue(own);
  return true;
}

// Either of the two mask bits is enough for a redraw. Without application services nothing is
// drawn, and the delete itself is unaffected.
void MIDeleteCommand::redrawWhenTheObjectGridShows() {
  MIAppServices* app = MIAppServices::Get();
  if (app != nullptr && (app->gridShowMask() & (4 | 8)) != 0)
    app->redrawAllMainWindows();
}

// One sub-command of another class empties the whole result, which sends the callers back to the
// macro's one-by-one run; a partial list would leave that sub-command out.
std::vector<MIDeleteLowLevelCommand*> MIDeleteCommand::objectDeletes() const {
  std::vector<MIDeleteLowLevelCommand*> deletes;
  for (long i = 0; i < getNbSubCommands(); ++i) {
    auto* low = dynamic_cast<MIDeleteLowLevelCommand*>(subCommand(i));
    if (low == nullptr)
      return {};
    deletes.push_back(low);
  }
  return deletes;
}

// Deleting many whole objects one after the other would edit each parent's child lists
// once per object; done at once, each list is edited once.
bool MIDeleteCommand::doObjectDeletesAtOnce() {
  const std::vector<MIDeleteLowLevelCommand*> deletes = objectDeletes();
  // A false result makes the caller run every sub-command itself, so doManyAtOnce may refuse only
  // before it has changed anything.
  if (deletes.empty() || !MIDeleteLowLevelCommand::doManyAtOnce(deletes))
    return false;
  // The macro's own run is skipped on this path, so the flags of the sub-commands are collected
  // here.
  for (const MIDeleteLowLevelCommand* low : deletes)
    takeOverFlagsOf(*low);
  return true;
}

long MIDeleteCommand::doIt() {
  const long result = doObjectDeletesAtOnce() ? kMICommandDone : MIMacroCommand::doIt();
  redrawWhenTheObjectGridShows();
  return result;
}

// Chooses between the joint and the one-by-one undo afresh, without remembering which way the
// delete was done; both have to restore the same state.
void MIDeleteCommand::undoIt() {
  const std::vector<MIDeleteLowLevelCommand*> deletes = objectDeletes();
  if (deletes.empty() || !MIDeleteLowLevelCommand::undoManyAtOnce(deletes))
    MIMacroCommand::undoIt();
  redrawWhenTheObjectGridShows();
}

void MIDeleteCommand::redoIt() {
  if (!doObjectDeletesAtOnce())
    MIMacroCommand::redoIt();
  redrawWhenTheObjectGridShows();
}

// --- delete container

bool MIDeleteContainerCommand::supportsSelection(const MIWSSelection* selection) {
  // Every entry must be a group, an audio processor or a video effect; one clip among them refuses
  // the whole selection.
  if (selection == nullptr || selection->type() != MIWSSelection::kObjectsType || selection->count() == 0)
    return false;
  for (const MISelectionEntry& entry : selection->objArray()) {
    const int32_t type = entry.object->getType();
    if (type != kMITypeGroup && type != kMITypeAudioProcessor && type != kMITypeVideoEffect)
      return false;
  }
  return true;
}

VostObjCPtr<MIDeleteContainerCommand> MIDeleteContainerCommand::withSelection(const MIWSSelection* selection) {
  if (!supportsSelection(selection))
    return {};
  // The first container belongs to the returned command and each further one to a nested command:
  // three selected containers give one command holding two others, undone together as one step.
  auto command = VostObjCPtr<MIDeleteContainerCommand>::Adopt(new MIDeleteContainerCommand);
  command->setObjectToDelete(selection->objectAtIndex(0).object.get());
  for (long i = 1; i < selection->count(); ++i)
    command->fDeleteOtherContainersCommand.push_back(VostObjCPtr<MIDeleteContainerCommand>::Adopt(
        new MIDeleteContainerCommand(selection->objectAtIndex(i).object.get())));
  return command;
}

MIDeleteContainerCommand::MIDeleteContainerCommand(MIObject* container) { setObjectToDelete(container); }

MIDeleteContainerCommand::~MIDeleteContainerCommand() {
  // The container is destroyed only if this command took it out and it is still outside the tree.
  // After an undo the flag is false and the document keeps its container.
  if (fHoldsDetachedContainer && fObjectToDelete && !fObjectToDelete->isInHierarchy())
    MIDestroyDetachedObject(fObjectToDelete.get());
}

void MIDeleteContainerCommand::setObjectToDelete(MIObject* container) {
  fObjectToDelete = VostObjCPtr<MIObject>::Retain(container);
  fIsTheVideoSolo = false;
  fIsTheAudioSolo = false;
  if (container == nullptr)
    return;
  fMemento = container->getMemento();
  modifiedHierarchiesOf(container);
}

long MIDeleteContainerCommand::doIt() {
  MIObject* container = fObjectToDelete.get();
  // A container without a parent or without its engine object fails here, before anything has been
  // changed.
  MIObject* parent = container != nullptr ? container->parentObject() : nullptr;
  if (parent == nullptr || container->WSObject() == nullptr)
    return kMICommandFailed;
  container->invalidateRep();
  container->setRepresentationsNeedDisplay();

  fStackingBefore.clear();
  auto keepOrder = [this](MIObject* holder) {
    std::vector<MIWeakRef<MIObject>> order;
    order.reserve(holder->getChildren().size());
    for (const VostObjCPtr<MIObject>& c : holder->getChildren())
      order.push_back(c->weak());
    fStackingBefore.emplace_back(VostObjCPtr<MIObject>::Retain(holder), std::move(order));
  };
  keepOrder(container);
  // Starts one level above the parent. With the container in P, P in G and G in the top level T,
  // the orders saved are those of the container, G and T; P's own is not saved.
  for (MIObject* o = parent; o->parentObject() != nullptr; o = o->parentObject())
    keepOrder(o->parentObject());

  // The children move up one level and keep their places on the timeline; transitions
  // stay inside and go with the container.
  fMovedChildren.clear();
  // Positions are converted from the container's frame to the parent's. With the parent at 100 and
  // a child at absolute time 150, the new start is 50; a child at vertical position 30 in a
  // container at 200 goes to 230.
  const VostTime parentStart = MIAbsoluteStart(parent);
  // Every snapshot is taken before the first move: each holds the child's index of before.
  for (const VostObjCPtr<MIObject>& child : container->getChildren())
    if (child->getType() != kMITypeTransition)
      fMovedChildren.push_back({child, child->getMemento()});
  for (const MovedChild& moved : fMovedChildren) {
    const VostTime start = MIAbsoluteStart(moved.child.get()) - parentStart;
    moved.child->moveToObject(parent, start, moved.child->getVerticalPos() + container->getVerticalPos());
  }

  // This has to follow the moves: children still inside would leave the tree along with the
  // container.
  container->setOuttaHierarchy();
  fHoldsDetachedContainer = true;
  // Both solo flags are kept for putBackWithSolo, which needs them when the container returns.
  takeSoloOf(container, &fIsTheVideoSolo, &fIsTheAudioSolo);

  for (size_t i = 0; i < fDeleteOtherContainersCommand.size(); ++i) {
    MIDeleteContainerCommand* other = fDeleteOtherContainersCommand[i].get();
    long result = kMICommandDone;
    // A nested command that was undone before has to be redone, and a fresh one done, so the same
    // loop serves both the first run and redoIt.
    if (other->state() == kStateUndone)
      other->_redoIt();
    else
      result = other->_doIt();
    if (result == kMICommandFailed) {
      // Nothing of a failed delete stays done: the containers removed so far come back.
      for (size_t j = i; j-- > 0;)
        fDeleteOtherContainersCommand[j]->_undoIt();
      putBackOwnContainer();
      return kMICommandFailed;
    }
  }
  return kMICommandDone;
}

// Needs the container back in the tree, and uses up the saved state: the next run takes new
// snapshots and orders.
void MIDeleteContainerCommand::moveChildrenBack() {
  MIObject* container = fObjectToDelete.get();
  // The engine puts each child back at its index: lowest index first.
  std::vector<MovedChild> byIndex = fMovedChildren;
  // In a container that held A, a transition and B, only the transition stayed behind. A returns
  // to index 0 first, then B to index 2; the other way round, index 2 would not exist yet. A
  // snapshot without an engine part counts as index 0.
  std::stable_sort(byIndex.begin(), byIndex.end(), [](const MovedChild& a, const MovedChild& b) {
    const TVostWSObjMemento* ma = a.memento->getWSObjMemento();
    const TVostWSObjMemento* mb = b.memento->getWSObjMemento();
    return (ma != nullptr ? ma->fIndexInParent : 0) < (mb != nullptr ? mb->fIndexInParent : 0);
  });
  for (const MovedChild& moved : byIndex) {
    if (MIObject* now = moved.child->parentObject())
      now->removeChild(moved.child.get());
    container->addChild(moved.child.get());
    moved.child->setMemento(moved.memento.get());
  }
  // Raising the children in their saved order rebuilds that order from any other: with A, B, C
  // saved and C, A, B found, raising A, B and C in turn ends with A, B, C.
  for (const auto& [holder, order] : fStackingBefore)
    for (const MIWeakRef<MIObject>& c : order)
      if (MIObject* stillThere = c.get())
        holder->moveChildToTopOfStack(stillThere);
  for (const MovedChild& moved : fMovedChildren)
    moved.child->recursivelyRecreateFrame();
  fMovedChildren.clear();
  fStackingBefore.clear();
}

// Undone in reverse. If a nested command deleted a container that was a child of this one, that
// container first returns to the parent, from where moveChildrenBack takes it into its old holder.
void MIDeleteContainerCommand::undoIt() {
  for (auto it = fDeleteOtherContainersCommand.rbegin(); it != fDeleteOtherContainersCommand.rend(); ++it)
    (*it)->_undoIt();
  putBackOwnContainer();
}

void MIDeleteContainerCommand::putBackOwnContainer() {
  MIObject* container = fObjectToDelete.get();
  // A container already in the tree is left alone, so a call with nothing to put back does no harm
  // to the children.
  if (container == nullptr || container->isInHierarchy())
    return;
  // Cleared because the tree holds the container again; the destructor must not destroy it now.
  fHoldsDetachedContainer = false;
  putBackWithSolo(container, fIsTheVideoSolo, fIsTheAudioSolo);
  moveChildrenBack();
  container->setRepresentationsNeedDisplay();
}

// Reads the fields in the order writeToArchive puts them out; a change to one needs the same
// change in the other.
VostObjCArchivable* MIDeleteContainerCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fObjectToDelete = MIReadObject<MIObject>(handler, "MIObject");
  fMemento = MIReadObject<MIObjectMemento>(handler, "MIObjectMemento");
  fIsTheVideoSolo = handler->ReadBOOL() != 0;
  fIsTheAudioSolo = handler->ReadBOOL() != 0;
  // The move is rebuilt by every run; a record's move command is read and let go.
  VostObjCPtr<VostObjCArchivable> move = MIReadObject<VostObjCArchivable>(handler, nullptr);
  fDeleteOtherContainersCommand.clear();
  if (handler->GetFileVer() > 0x1002B) {
    auto others = MIReadObject<VostObjCArray>(handler, "NSMutableArray");
    for (long i = 0; others && i < others->count(); ++i) {
      auto* other = dynamic_cast<MIDeleteContainerCommand*>(others->objectAtIndex(i));
      if (other == nullptr)
        handler->FailRead("a nested delete-container record of another class");
      fDeleteOtherContainersCommand.push_back(VostObjCPtr<MIDeleteContainerCommand>::Retain(other));
    }
  }
  return handler->HasReadFailed() ? nullptr : this;
}

bool MIDeleteContainerCommand::writeToArchive(VostArchiveHandler* handler) const {
  VostObjCPtr<VostObjCMutableArray> others;
  if (!fDeleteOtherContainersCommand.empty()) {
    others = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
    for (const auto& other : fDeleteOtherContainersCommand)
      others->addObject(other.get());
  }
  // The member keeps the array alive after this method returns, when the local reference is gone.
  fArchivedList = VostObjCPtr<VostObjCArchivable>::Retain(others.get());
  const signed char video = fIsTheVideoSolo ? 1 : 0;
  const signed char audio = fIsTheAudioSolo ? 1 : 0;
  // The null before the list fills the place of the move command, which initFromArchive still
  // reads.
  return MICommand::writeToArchive(handler) && handler->WriteObjCObject(fObjectToDelete.get()) &&
         handler->WriteObjCObject(fMemento.get()) && handler->WriteBOOL(video) && handler->WriteBOOL(audio) &&
         handler->WriteObjCObject(nullptr) && handler->WriteObjCObject(others.get());
}

// With the container reference dropped, the destructor has nothing left to destroy.
void MIDeleteContainerCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fObjectToDelete.reset();
  fMemento.reset();
  fDeleteOtherContainersCommand.clear();
  fMovedChildren.clear();
  fStackingBefore.clear();
}

// --- cut

bool MICutCommand::supportsSelection(const MIWSSelection* selection) {
  // Unlike a delete, a cut needs at least one object even for a time slice, since there must be
  // something to copy.
  return selection != nullptr && !selection->containsOnlyVideoTransitions() && selection->count() > 0;
}

MICutCommand::MICutCommand(const MIWSSelection* selection) : MIMacroCommand(selection) {
  setCommandName("Cut");
  const VostObjCPtr<MIWSSelection> own = Filtered(selection, true);
  setSelection(own.get());
  // The copy has to come before the delete, which takes away the material to be copied. Both get
  // the same filtered selection, so what lands in the clipboard is what disappears.
  addCommand(VostObjCPtr<MICopyCommand>::Adopt(new MICopyCommand(own.get(), nullptr)).get());
  addCommand(VostObjCPtr<MIDeleteCommand>::Adopt(new MIDeleteCommand(own.get())).get());
}

MICutCommand::MICutCommand(MIObject* object, VostTime from, VostTime to, MIObject* clipboard) {
  setCommandName("Cut");
  addCommand(VostObjCPtr<MICopyCommand>::Adopt(new MICopyCommand(object, from, to, clipboard)).get());
  addCommand(MIDeleteCommand::withObject(object, from, to).get());
}

bool MICutCommand::displaySetupDialog() {
  const MIWSSelection* own = selection();
  if (own != nullptr && own->type() == MIWSSelection::kTimeSliceType)
    return CheckFrozenObjectInSelectionAndAskIfUserWantsToContinue(own);
  return true;
}

// --- crop

bool MICropCommand::supportsSelection(const MIWSSelection* selection) {
  if (selection == nullptr || selection->containsOnlyVideoTransitions() ||
      selection->type() == MIWSSelection::kObjectsType)
    return false;
  // An empty slice is refused, because a crop to it would keep nothing.
  return selection->duration() != 0;
}

MICropCommand::MICropCommand(const MIWSSelection* selection) : MIMacroCommand(selection) {
  setCommandName("Crop");
  // The transitions are kept at first so that the video test below sees the selection with them;
  // they are dropped before the objects are listed.
  const VostObjCPtr<MIWSSelection> own = Filtered(selection, false);
  if (!own)
    return;
  if (own->containsVideo(true, true))
    modifiedVideoHierarchy();
  if (own->containsAudio())
    modifiedAudioHierarchy();
  overviewNeedsUpdate();
  own->discardVideoTransitions();
  setSelection(own.get());
  const VostTime sliceStart = own->startTime();
  const VostTime sliceEnd = own->endxTime();
  for (const MISelectionEntry& entry : own->putRepsInArrayAndRemoveDescendants()) {
    MIObject* object = entry.object.get();
    MIObject* parent = object->parentObject();
    // Take an object from 10 to 50 in a parent at 5, and a slice from 20 to 30. The deletes cover
    // 30 to 50 and 10 to 20, and the move gets the parent-relative start 20 - 5 = 15.
    const VostTime start = MIAbsoluteStart(object);
    const VostTime end = start + MIDuration(object);
    addCommand(MIDeleteCommand::withObject(object, sliceEnd, end).get());
    addCommand(MIDeleteCommand::withObject(object, start, sliceStart).get());
    // The kept part starts where the slice started, placed by the single move (on top of
    // its stack, its ancestors on top of theirs, on input 0). An object outside the slice
    // is deleted whole by the two deletes: it is not put back by a move.
    if (parent != nullptr && start < sliceEnd && end > sliceStart)
      addCommand(VostObjCPtr<MICommand>::Adopt(new MISingleMoveCommand(object, parent, sliceStart - MIAbsoluteStart(parent),
                                                                       object->getVerticalPos()))
                     .get());
  }
}

// No check of the type is needed as in the other commands, since supportsSelection refuses objects
// selections.
bool MICropCommand::displaySetupDialog() { return CheckFrozenObjectInSelectionAndAskIfUserWantsToContinue(selection()); }

