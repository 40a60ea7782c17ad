/*
 * Moves objects to new positions and parents in the object tree, with undo, redo and archiving.
 * MIObjectMove does the work for one object: it keeps the old and new places, the freeze-related
 * flags of both ancestor chains and the list positions the move disturbs. MIMoveCommand turns a
 * single object, a selection or a list into such moves, then goes through fixed steps: shift the
 * whole document if a target lies above zero, move, put time-locked objects back on their times,
 * enlarge the destinations. Undo takes these steps backwards. Moves that all stay within their
 * parents have each child list reordered once for the whole batch; otherwise each move edits the
 * lists itself.
 */
#include "Source/MI/_Commands/MIMoveCommands.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <unordered_map>

#include "Source/MI/Model/MIPlaceCounter.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MICommandRecords.h"
#include "Source/MI/_Commands/MIResizeCommands.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostWSObj.h"
#include "Zz/ZzException.h"

namespace {

bool ObjectContainsVideo(const MIObject* object, bool includeHidden) {
  const TVostWSObj* ws = object->WSObject();
  return ws != nullptr && ws->ContainsVideo(includeHidden, true);
}

bool ObjectContainsAudio(const MIObject* object) {
  const TVostWSObj* ws = object->WSObject();
  return ws != nullptr && ws->ContainsAudio(false);
}

// An object without an engine object counts as starting at time 0.
VostTime WSStartOf(const MIObject* object) {
  const TVostWSObj* ws = object->WSObject();
  return ws != nullptr ? ws->GetAbsoluteStartTime() : 0;
}

void SetFlagsFromSelection(MICommand* command, const MIWSSelection* selection) {
  if (selection == nullptr)
    return;
  if (selection->containsVideo(true, true))
    command->modifiedVideoHierarchy();
  if (selection->containsAudio())
    command->modifiedAudioHierarchy();
}

// An empty selection of the right type passes, because the transition test applies only when
// something is selected. Time slices pass only for callers that ask for them through sliceToo.
bool IsMovableSelection(const MIWSSelection* selection, bool sliceToo) {
  if (selection == nullptr || (selection->count() > 0 && selection->containsOnlyVideoTransitions()))
    return false;
  return selection->type() == MIWSSelection::kObjectsType || (sliceToo && selection->type() == MIWSSelection::kTimeSliceType);
}

// The selection kept by the command, with video times on frames and without transitions.
void PrepareSelection(MICommand* command, const MIWSSelection* selection) {
  if (selection == nullptr)
    return;
  // Works on a copy, so the caller's own selection keeps its times and its transitions.
  VostObjCPtr<MIWSSelection> copy = selection->copy();
  copy->adjustSelectionTimesToVideo();
  copy->discardVideoTransitions();
  command->setSelection(copy.get());
}

}  // namespace

// --- MIObjectMove

MIObjectMove::MIObjectMove(MIObject* object, MIObject* parent, VostTime start, MIVPos vpos) {
  setNewOrigin(start, vpos);
  // The object goes first: setNewParent compares the new parent's flags with the old ones read
  // here and, when they are equal, stores them only once.
  setObject(object);
  setNewParent(parent);
}

// Walks from `from` to the root and returns the number of objects met. Bit i of *bits is the flag
// of the i-th one, and those from the 65th on go to *beyond. For a modified parent, an unmodified
// grandparent and a modified root, bits is 5 (binary 101) and the count is 3.
uint32_t MIObjectMove::ReadFlags(const MIObject* from, uint64_t* bits, std::vector<bool>* beyond) {
  constexpr uint32_t kInWord = 64;
  uint32_t count = 0;
  *bits = 0;
  beyond->clear();
  for (const MIObject* o = from; o != nullptr; o = o->parentObject(), ++count) {
    const bool modified = o->contentHasBeenModifiedSinceLastFreezeOperation();
    if (count < kInWord)
      *bits |= uint64_t{modified} << count;
    else
      beyond->push_back(modified);
  }
  return count;
}

// The inverse of ReadFlags. It stops at `count` or at the root, whichever comes first, so a chain
// that has become shorter is no problem. `beyond` may be null as long as count is at most 64,
// since it is read only from index 64 on.
void MIObjectMove::GiveFlagsBack(MIObject* from, uint64_t bits, uint32_t count, const std::vector<bool>* beyond) {
  constexpr uint32_t kInWord = 64;
  uint32_t i = 0;
  for (MIObject* o = from; o != nullptr && i < count; o = o->parentObject(), ++i)
    o->setContentHasBeenModifiedSinceLastFreezeOperation(i < kInWord ? ((bits >> i) & 1) != 0
                                                                     : (*beyond)[i - kInWord]);
}

// Allocated on first use. A move inside a parent that sits directly under the root, with no more
// than 64 ancestors, never needs it: the flags fit in one word, both chains are the same and there
// is no ancestor to lift.
MIObjectMove::Rare& MIObjectMove::rare() {
  if (!fRare)
    fRare = std::make_unique<Rare>();
  return *fRare;
}

// Takes the place and the ancestors' flags as they are at this moment, so it has to run before the
// object is moved. An object without a parent gets no flags.
void MIObjectMove::setObject(MIObject* object) {
  fObject = VostObjCPtr<MIObject>::Retain(object);
  if (object == nullptr)
    return;
  MIObject* parent = object->parentObject();
  fOldX = object->getHorizontalPos();
  fOldY = object->getVerticalPos();
  fOldParent = VostObjCPtr<MIObject>::Retain(parent);
  fHasOldFlags = parent != nullptr;
  if (parent == nullptr)
    return;
  // The new flags exist only as a reference to the old ones, which are overwritten below, so they
  // get their own copy first.
  if (fNewFlagsAreOld) {
    // The new parent's flags were read as these: they stay what they were.
    Rare& r = rare();
    r.newBits = fOldFlagBits;
    r.newCount = fOldFlagCount;
    r.newBeyond = r.oldBeyond;
    fNewFlagsAreOld = false;
  }
  std::vector<bool> beyond;
  fOldFlagCount = ReadFlags(parent, &fOldFlagBits, &beyond);
  // When the rare part already exists it is assigned even an empty list; otherwise the flags of an
  // earlier object would stay in it.
  if (!beyond.empty() || fRare)
    rare().oldBeyond = std::move(beyond);
}

void MIObjectMove::setNewParent(MIObject* parent) {
  fNewParent = VostObjCPtr<MIObject>::Retain(parent);
  fHasNewFlags = parent != nullptr;
  if (parent == nullptr)
    return;
  uint64_t bits = 0;
  std::vector<bool> beyond;
  const uint32_t count = ReadFlags(parent, &bits, &beyond);
  const std::vector<bool>* old = oldBeyond();
  // True for a move within the same parent, where both chains are one, and also for two different
  // parents with the same depth and the same flags. Bits and count must both match: a chain of two
  // unmodified objects and one of three both give bits 0.
  fNewFlagsAreOld = fHasOldFlags && bits == fOldFlagBits && count == fOldFlagCount &&
                    (old != nullptr ? *old == beyond : beyond.empty());
  if (fNewFlagsAreOld)
    return;
  Rare& r = rare();
  r.newBits = bits;
  r.newCount = count;
  r.newBeyond = std::move(beyond);
}

void MIObjectMove::setNewOrigin(VostTime start, MIVPos vpos) {
  fNewX = start;
  fNewY = vpos;
}

// Takes both places as given and reads nothing from the tree, so neither ancestor flags nor list
// indexes are set here.
void MIObjectMove::setRecorded(MIObject* object, Place oldPlace, Place newPlace) {
  fObject = VostObjCPtr<MIObject>::Retain(object);
  fOldX = oldPlace.x;
  fOldY = oldPlace.y;
  fOldParent = std::move(oldPlace.parent);
  fNewX = newPlace.x;
  fNewY = newPlace.y;
  fNewParent = std::move(newPlace.parent);
}

// Must run while the object is still in its old place, because every index here is read from the
// live lists. An index of -1 stands for no parent or no engine object.
void MIObjectMove::recordPlaces(MIObject* oldParent, MIObject* newParent) {
  MIObject* object = fObject.get();
  fOldIndex = oldParent != nullptr ? static_cast<int32_t>(oldParent->indexOfChild(object)) : -1;
  const TVostWSObj* ws = object->WSObject();
  fOldWSIndex = ws != nullptr && ws->GetParent() != nullptr ? static_cast<int32_t>(ws->GetParent()->_GetIndexOfChild(ws)) : -1;
  fOldInput = ws != nullptr ? ws->GetPos().fInput : 0;
  // The place the object had is taken from where it is, whatever was recorded when it
  // was given: a composite may have moved it meanwhile.
  fOldX = object->getHorizontalPos();
  fOldY = object->getVerticalPos();
  fOldParent = VostObjCPtr<MIObject>::Retain(oldParent);
  // A move can be recorded more than once, for instance when the batch gives up and doIt records
  // again; without this the lifts would pile up.
  if (fRare)
    fRare->lifts.clear();
  // Moving an object also raises each ancestor in its own parent's list, so those positions are
  // kept too. With a new parent C inside B inside the root R, the lifts are C's index in B, then
  // B's index in R; R itself has no list to be raised in.
  for (MIObject* o = newParent; o != nullptr && o->parentObject() != nullptr; o = o->parentObject()) {
    MIObject* up = o->parentObject();
    rare().lifts.push_back(
        {VostObjCPtr<MIObject>::Retain(up), VostObjCPtr<MIObject>::Retain(o), static_cast<int32_t>(up->indexOfChild(o))});
  }
  fPlacesRecorded = true;
}

void MIObjectMove::doIt() {
  MIObject* object = fObject.get();
  if (object == nullptr)
    return;
  // With no new parent given, the object stays in its present one and only its position changes.
  // The parent is stored, so undo and redo see the same one.
  if (newParent() == nullptr)
    fNewParent = VostObjCPtr<MIObject>::Retain(object->parentObject());
  MIObject* parent = newParent();
  if (parent == nullptr)
    return;
  // Asked for both before and after the move, so that the place left and the place taken are both
  // redrawn.
  object->setRepresentationsNeedDisplay();
  // Set only by the batch functions, which have already ordered the child lists and recorded the
  // places; recording here would read the changed lists and lose the old indexes.
  if (fListsPlaced) {
    object->moveWithinParent(fNewX, fNewY);
  } else {
    recordPlaces(object->parentObject(), parent);
    object->moveToObject(parent, fNewX, fNewY);
  }
  object->setRepresentationsNeedDisplay();
  object->markParentModified();
  fDone = true;
}

// Puts the object back in one of three ways: position only when the batch has restored the lists,
// at its recorded indexes when the move was done here, or simply into the old parent when no
// indexes are known, as for a move read from an archive.
void MIObjectMove::undoIt() {
  fDone = false;
  MIObject* object = fObject.get();
  MIObject* oldParent = fOldParent.get();
  if (object == nullptr || oldParent == nullptr)
    return;
  object->setRepresentationsNeedDisplay();
  if (fListsPlaced) {
    object->moveBackWithinParent(fOldX, fOldY, fOldInput);
  } else if (fPlacesRecorded) {
    if (fRare)
      for (auto it = fRare->lifts.rbegin(); it != fRare->lifts.rend(); ++it)
        it->parent->moveChildToIndex(it->child.get(), it->index);
    object->moveToObjectAtIndex(oldParent, fOldX, fOldY, fOldInput, fOldIndex, fOldWSIndex);
  } else {
    object->moveToObject(oldParent, fOldX, fOldY);
  }
  object->setRepresentationsNeedDisplay();
  // Comes after the object is back, so that the flags saved before the move overwrite whatever
  // doing and undoing it marked on the ancestors.
  if (fHasOldFlags)
    GiveFlagsBack(oldParent, fOldFlagBits, fOldFlagCount, oldBeyond());
  MIObject* parent = newParent();
  if (!fHasNewFlags || parent == nullptr)
    return;
  // The same flags given back to the same parent a second time change nothing.
  if (fNewFlagsAreOld) {
    if (!fHasOldFlags || parent != oldParent)
      GiveFlagsBack(parent, fOldFlagBits, fOldFlagCount, oldBeyond());
  } else {
    // fRare exists here: setNewParent or setObject creates it whenever the new flags are not the
    // same as the old.
    GiveFlagsBack(parent, fRare->newBits, fRare->newCount, &fRare->newBeyond);
  }
}

// Records nothing anew. The next undo again uses what the first doIt recorded, which holds because
// the undo before this redo put the tree back to that state.
void MIObjectMove::redoIt() {
  MIObject* object = fObject.get();
  if (object == nullptr || newParent() == nullptr)
    return;
  object->setRepresentationsNeedDisplay();
  if (fListsPlaced)
    object->moveWithinParent(fNewX, fNewY);
  else
    object->moveToObject(newParent(), fNewX, fNewY);
  object->setRepresentationsNeedDisplay();
  object->markParentModified();
  fDone = true;
}

// --- many moves together

// An exception of the engine's family ends the moves as it ends a command's doIt: shown
// once, the moves done until then done.
long MIObjectMove::DoAll(std::vector<MIObjectMove>& moves, MIStackingOrders* orders) {
  try {
    // An empty result means the batch does not apply. No child list has been touched by then, and
    // although some places may already be recorded, doIt records them again.
    if (const std::optional<long> result = DoAllWithinParents(moves, true, orders))
      return *result;
    for (MIObjectMove& move : moves)
      move.doIt();
  } catch (ZzException* e) {
    // The engine throws its exceptions by pointer, so the catcher owns this one and must delete
    // it. Moves finished before the throw stay marked as done, which is how
    // MIMoveCommand::rollBack finds them.
    e->DefaultCatcher();
    delete e;
    return kMICommandFailed;
  }
  return kMICommandDone;
}

void MIObjectMove::RedoAll(std::vector<MIObjectMove>& moves, MIStackingOrders* orders) {
  if (DoAllWithinParents(moves, false, orders))
    return;
  for (MIObjectMove& move : moves)
    move.redoIt();
}

void MIObjectMove::UndoAll(std::vector<MIObjectMove>& moves, MIStackingOrders* orders) {
  // Decided before anything is changed, since the test compares the live lists with those the last
  // do or redo left.
  const bool together = CanUndoAllWithinParents(moves, *orders);
  if (together)
    for (MIStackingOrders::List& list : orders->lists)
      list.parent->setChildrenOrder(std::move(list.before));
  // The saved orders describe only the state after the last do or redo, and the `before` lists may
  // just have been moved out. A redo fills them again.
  orders->lists.clear();
  for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
    // Held only for the length of the call, so that a later undo of this move alone does not take
    // the lists for already restored.
    it->fListsPlaced = together;
    it->undoIt();
    it->fListsPlaced = false;
  }
}

// A move within a parent takes the object to the top of the parent's stack and lifts each
// ancestor to the top of its own parent's: in every list, a series of children raised to
// the top. Each list ends with the children never raised in their order, then the raised
// ones in the order of their last raise; the place each had at its own turn (what the
// undo of one move puts back) is counted over slots, the list's places followed by one
// slot per raise.
std::optional<long> MIObjectMove::DoAllWithinParents(std::vector<MIObjectMove>& moves, bool first,
                                                     MIStackingOrders* orders) {
  // Returns kMICommandDone when the whole batch was handled, or nothing when the caller must go
  // move by move. `first` tells a do, which records old places, from a redo, which keeps those
  // recorded.
  orders->lists.clear();
  std::vector<const MIObject*> objects;
  objects.reserve(moves.size());
  for (const MIObjectMove& move : moves) {
    MIObject* object = move.object();
    MIObject* parent = object != nullptr ? object->parentObject() : nullptr;
    MIObject* target = move.newParent();
    // A missing target means "stay in the parent" only on the first do, where it is filled in. On
    // a redo, redoIt skips such a move, so the batch must not raise its object.
    if (parent == nullptr || (target != nullptr ? target != parent : !first))
      return std::nullopt;
    objects.push_back(object);
  }
  // Sorting by address brings duplicates together. An object moved twice cannot be batched: the
  // places of all moves are recorded before any is made, so its second move would record the place
  // from before the first.
  std::sort(objects.begin(), objects.end());
  if (std::adjacent_find(objects.begin(), objects.end()) != objects.end())
    return std::nullopt;

  struct Raise {
    MIObject* child;
    int32_t* place;  // where its place at its turn is recorded, or null
  };
  struct ListRaises {
    MIObject* parent;
    std::vector<Raise> raises;
  };
  std::vector<ListRaises> lists;
  std::unordered_map<const MIObject*, size_t> listOf;
  // Collects the raises per parent, in the order the moves make them. The place pointers lead into
  // the moves and their lifts, so neither vector may grow until the places are written.
  const auto raise = [&](MIObject* parent, MIObject* child, int32_t* place) {
    const auto [it, added] = listOf.try_emplace(parent, lists.size());
    if (added)
      lists.push_back({parent, {}});
    lists[it->second].raises.push_back({child, place});
  };
  for (MIObjectMove& move : moves) {
    MIObject* object = move.object();
    MIObject* parent = object->parentObject();
    if (first) {
      move.fNewParent = VostObjCPtr<MIObject>::Retain(parent);
      // Gives the index in the untouched list. The slot count below replaces it with the index the
      // object would have had at its own turn, after the raises of the moves before it.
      move.recordPlaces(parent, parent);
      raise(parent, object, &move.fOldIndex);
      if (move.fRare)
        for (Lift& lift : move.fRare->lifts)
          raise(lift.parent.get(), lift.child.get(), &lift.index);
    } else {
      raise(parent, object, nullptr);
      // The same ancestor chain that recordPlaces walks, but without places to fill: the ones from
      // the first do remain valid for undo.
      for (MIObject* o = parent; o->parentObject() != nullptr; o = o->parentObject())
        raise(o->parentObject(), o, nullptr);
    }
  }

  // All new orders are worked out before any list is changed, so giving up halfway leaves the tree
  // as it was.
  std::vector<std::vector<VostObjCPtr<MIObject>>> newOrders;
  newOrders.reserve(lists.size());
  for (const ListRaises& list : lists) {
    const std::vector<VostObjCPtr<MIObject>>& children = list.parent->getChildren();
    const long count = static_cast<long>(children.size());
    // The slot of each child, by its place in the list (which is not edited until the end).
    std::vector<long> slotAt(children.size());
    // One slot for each child and one for each raise. A slot stays marked while a child occupies
    // it, so the marks below a child's slot count the children in front of it.
    MIPlaceCounter present(count + static_cast<long>(list.raises.size()));
    for (long i = 0; i < count; ++i) {
      slotAt[static_cast<size_t>(i)] = i;
      present.mark(i);
    }
    long nextSlot = count;
    // Take the children A, B, C in slots 0 to 2 and the raises A, C, A. A is at place 0 and goes
    // to slot 3; C has only B before it, so its place is 1, and goes to slot 4; A again has only B
    // before it, place 1, and goes to slot 5. The final order is B, C, A.
    for (const Raise& r : list.raises) {
      const long index = list.parent->indexOfChild(r.child);
      // A child that names a parent which does not list it: moved one by one.
      if (index < 0)
        return std::nullopt;
      long& slot = slotAt[static_cast<size_t>(index)];
      if (r.place != nullptr)
        *r.place = static_cast<int32_t>(present.markedBefore(slot));
      present.unmark(slot);
      present.mark(nextSlot);
      slot = nextSlot++;
    }
    std::vector<VostObjCPtr<MIObject>> order;
    order.reserve(children.size());
    // One entry per raise. A child raised more than once fills only the slot of its last raise,
    // and the slots it passed through stay null. In the example the entries are null, C, A.
    std::vector<MIObject*> raisedBySlot(list.raises.size(), nullptr);
    for (long i = 0; i < count; ++i) {
      MIObject* child = children[static_cast<size_t>(i)].get();
      const long slot = slotAt[static_cast<size_t>(i)];
      // Slots given by a raise start at `count`, so a child still in its own slot was never
      // raised.
      if (slot == i)
        order.push_back(children[static_cast<size_t>(i)]);
      else
        raisedBySlot[static_cast<size_t>(slot - count)] = child;
    }
    for (MIObject* child : raisedBySlot)
      if (child != nullptr)
        order.push_back(VostObjCPtr<MIObject>::Retain(child));
    newOrders.push_back(std::move(order));
  }

  orders->lists.reserve(lists.size());
  for (size_t i = 0; i < lists.size(); ++i) {
    MIObject* parent = lists[i].parent;
    // newOrders[i] is copied into the record here and moved into the parent only on the next line;
    // the order of the two statements matters. The recorded copy is what CanUndoAllWithinParents
    // later compares with the live list.
    orders->lists.push_back({VostObjCPtr<MIObject>::Retain(parent), parent->getChildren(), newOrders[i]});
    parent->setChildrenOrder(std::move(newOrders[i]));
  }
  for (MIObjectMove& move : moves) {
    move.fListsPlaced = true;
    if (first)
      move.doIt();
    else
      move.redoIt();
    move.fListsPlaced = false;
  }
  return kMICommandDone;
}

// The moves can be undone together when the lists are as the last do or redo left them
// and each object is still in the parent it stayed in, at the engine place recorded: then
// the moves undone newest first give back the orders from before.
bool MIObjectMove::CanUndoAllWithinParents(const std::vector<MIObjectMove>& moves, const MIStackingOrders& orders) {
  // No lists means the last do or redo went move by move, and the undo has to do the same.
  if (orders.lists.empty())
    return false;
  for (const MIStackingOrders::List& list : orders.lists) {
    const std::vector<VostObjCPtr<MIObject>>& children = list.parent->getChildren();
    // Children are compared by identity and order; a child added, removed or reordered since then
    // rules out restoring the saved list.
    if (children.size() != list.after.size() ||
        !std::equal(children.begin(), children.end(), list.after.begin(),
                    [](const VostObjCPtr<MIObject>& a, const VostObjCPtr<MIObject>& b) { return a.get() == b.get(); }))
      return false;
  }
  for (const MIObjectMove& move : moves) {
    const MIObject* object = move.object();
    const MIObject* parent = move.fOldParent.get();
    if (!move.fPlacesRecorded || object == nullptr || parent == nullptr || object->parentObject() != parent ||
        move.newParent() != parent)
      return false;
    const TVostWSObj* ws = object->WSObject();
    // Without an engine object there is no engine list to check; the model lists compared above
    // are enough.
    if (ws == nullptr)
      continue;
    const TVostWSObj* wsParent = parent->WSObject();
    if (wsParent == nullptr || ws->GetParent() != wsParent || wsParent->_GetIndexOfChild(ws) != move.fOldWSIndex)
      return false;
  }
  return true;
}

// --- MISingleMoveCommand

MISingleMoveCommand::MISingleMoveCommand() = default;

MISingleMoveCommand::MISingleMoveCommand(const MIWSSelection* selection) : MISingleMoveCommand() {
  PrepareSelection(this, selection);
  // Reads the prepared copy and not the argument, so transitions dropped from it do not count as
  // modified video.
  SetFlagsFromSelection(this, this->selection());
  if (selection != nullptr)
    overviewNeedsUpdate();
}

MISingleMoveCommand::MISingleMoveCommand(MIObject* object, MIObject* parent, VostTime start, MIVPos vpos)
    : fMove(object, parent, start, vpos) {
  if (object != nullptr) {
    if (ObjectContainsVideo(object, false))
      modifiedVideoHierarchy();
    if (ObjectContainsAudio(object))
      modifiedAudioHierarchy();
  }
  overviewNeedsUpdate();
}

MISingleMoveCommand::~MISingleMoveCommand() = default;

bool MISingleMoveCommand::supportsSelection(const MIWSSelection* selection) { return IsMovableSelection(selection, true); }

long MISingleMoveCommand::doIt() {
  fMove.doIt();
  return kMICommandDone;
}

// Hands the move over and leaves an empty one behind, so the command stays usable as a holder that
// showMove can fill again.
MIObjectMove MISingleMoveCommand::takeMove() {
  MIObjectMove taken = std::move(fMove);
  fMove = {};
  return taken;
}

// Copies only the object, its two places and the state, which is what the record of a single move
// contains.
void MISingleMoveCommand::showMove(const MIObjectMove& move, int32_t state) {
  fMove.setRecorded(move.object(), move.oldPlace(), move.newPlace());
  setState(state);
}

MIObjectMove::Place MISingleMoveCommand::PlaceOf(const MIObjectPositionCombo& combo) {
  return {combo.fOriginX, combo.fOriginY, VostObjCPtr<MIObject>::Retain(combo.parent())};
}

// The combo is kept with the move: the archive tells objects apart by their addresses while
// it writes, so the one written must not be freed and another made at its address.
MIObjectPositionCombo* MISingleMoveCommand::ArchivedPlace(const MIObjectMove::Place& place,
                                                          VostObjCPtr<MIObjectPositionCombo>* kept) {
  if (!*kept)
    *kept = VostObjCPtr<MIObjectPositionCombo>::Adopt(new MIObjectPositionCombo);
  MIObjectPositionCombo& combo = **kept;
  combo.fOriginX = place.x;
  combo.fOriginY = place.y;
  combo.setParent(place.parent.get());
  return kept->get();
}

// The reading order has to match writeToArchive: base command, object, old position, new position.
VostObjCArchivable* MISingleMoveCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  auto object = mi_records::ReadObject<MIObject>(handler, "MIObject");
  fArchivedOldPos = mi_records::ReadObject<MIObjectPositionCombo>(handler, "MIObjectPositionCombo");
  fArchivedNewPos = mi_records::ReadObject<MIObjectPositionCombo>(handler, "MIObjectPositionCombo");
  // Reports the damaged record but still returns the command, holding the object with two empty
  // places, so there is no null position to read from.
  if (!fArchivedOldPos || !fArchivedNewPos) {
    handler->FailRead("a single move without its two positions");
    fMove.setRecorded(object.get(), {}, {});
    return this;
  }
  fMove.setRecorded(object.get(), PlaceOf(*fArchivedOldPos), PlaceOf(*fArchivedNewPos));
  return this;
}

bool MISingleMoveCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MICommand::writeToArchive(handler) && handler->WriteObjCObject(fMove.object()) &&
         handler->WriteObjCObject(ArchivedPlace(fMove.oldPlace(), &fArchivedOldPos)) &&
         handler->WriteObjCObject(ArchivedPlace(fMove.newPlace(), &fArchivedNewPos));
}

void MISingleMoveCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fMove = {};
  fArchivedOldPos.reset();
  fArchivedNewPos.reset();
}

// --- MIShiftObjectUpCommand

MIShiftObjectUpCommand::MIShiftObjectUpCommand(MIObject* object, MIVPos amount) { setObject(object, amount); }

// Only the vertical part of the offset is used. A positive amount increases the vertical position:
// 10 shifted by 30 becomes 40.
void MIShiftObjectUpCommand::setObject(MIObject* object, MIVPos amount) {
  fObj = VostObjCPtr<MIObject>::Retain(object);
  fOffset = {0, amount};
}

long MIShiftObjectUpCommand::doIt() {
  if (fObj) {
    fObj->setVerticalPos(fObj->getVerticalPos() + fOffset.vpos);
    fObj->recreateFrame();
    fObj->setRepresentationsNeedDisplay();
  }
  return kMICommandDone;
}

// Subtracts the amount instead of restoring a saved position, so it relies on the object being
// where doIt left it.
void MIShiftObjectUpCommand::undoIt() {
  if (!fObj)
    return;
  fObj->setVerticalPos(fObj->getVerticalPos() - fOffset.vpos);
  fObj->recreateFrame();
  fObj->setRepresentationsNeedDisplay();
}

VostObjCArchivable* MIShiftObjectUpCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fOffset = mi_records::ReadPoint(handler);
  fObj = mi_records::ReadObject<MIObject>(handler, "MIObject");
  return this;
}

bool MIShiftObjectUpCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MICommand::writeToArchive(handler) && mi_records::WritePoint(handler, fOffset) &&
         handler->WriteObjCObject(fObj.get());
}

void MIShiftObjectUpCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fObj.reset();
}

// --- MIShiftEverythingUpCommand

MIShiftEverythingUpCommand::MIShiftEverythingUpCommand() { setCommandName(kName); }

MIShiftEverythingUpCommand::MIShiftEverythingUpCommand(MIObject* tlc, MIVPos amount) : MIShiftEverythingUpCommand() {
  setTLCObject(tlc, amount);
}

void MIShiftEverythingUpCommand::setTLCObject(MIObject* tlc, MIVPos amount) {
  fTLC = VostObjCPtr<MIObject>::Retain(tlc);
  fOffset = {0, amount};
  preprareExtraCommands();
}

// Makes one shift for each direct child present now; children added later are not covered. The
// temporary pointer lets go at the end of the statement, so the macro has to hold its own
// reference.
void MIShiftEverythingUpCommand::preprareExtraCommands() {
  if (!fTLC)
    return;
  for (const VostObjCPtr<MIObject>& child : fTLC->getChildren())
    addCommand(VostObjCPtr<MIShiftObjectUpCommand>::Adopt(new MIShiftObjectUpCommand(child.get(), fOffset.vpos)).get());
}

VostObjCArchivable* MIShiftEverythingUpCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MIMacroCommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fOffset = mi_records::ReadPoint(handler);
  // Assigned directly and not through setTLCObject, which would create the shifts for the children
  // a second time.
  fTLC = mi_records::ReadObject<MIObject>(handler, "MIObject");
  setCommandName(kName);
  return this;
}

bool MIShiftEverythingUpCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MIMacroCommand::writeToArchive(handler) && mi_records::WritePoint(handler, fOffset) &&
         handler->WriteObjCObject(fTLC.get());
}

void MIShiftEverythingUpCommand::ForgetArchivedObjects() {
  MIMacroCommand::ForgetArchivedObjects();
  fTLC.reset();
}

// --- enlargement

VostObjCPtr<MIResizeCommand> MIEnlargeToFitContent(MIObject* container, long* result) {
  *result = kMICommandDone;
  // With no children there is no content to fit, and the empty pointer together with
  // kMICommandDone tells the caller that nothing was needed.
  if (container == nullptr || container->getChildren().empty())
    return {};
  const MIRect frame = container->modelFrame();
  const MIRect content = container->minimalRectToFitContent();
  if (MIContainsRect(frame, content))
    return {};
  auto resize = VostObjCPtr<MIResizeCommand>::Adopt(new MIResizeCommand(static_cast<const MIWSSelection*>(nullptr)));
  // The union with the present frame means a container only ever grows here. The command is
  // returned even when it fails, so the caller must look at *result and not only at the pointer.
  resize->setObject(container, MIUnionRect(frame, content));
  *result = resize->_doIt();
  return resize;
}

// --- MIMoveCommand

MIMoveCommand::MIMoveCommand() = default;

MIMoveCommand::MIMoveCommand(const MIWSSelection* selection) {
  PrepareSelection(this, selection);
  SetFlagsFromSelection(this, this->selection());
  overviewNeedsUpdate();
}

MIMoveCommand::MIMoveCommand(MIObject* object) {
  fTheObject = VostObjCPtr<MIObject>::Retain(object);
  if (object != nullptr)
    setFlagsFromObject(object, false);
  overviewNeedsUpdate();
}

MIMoveCommand::MIMoveCommand(const std::vector<MIObject*>& objects) {
  setObjectArray(objects);
  overviewNeedsUpdate();
}

MIMoveCommand::~MIMoveCommand() = default;

bool MIMoveCommand::supportsSelection(const MIWSSelection* selection) { return IsMovableSelection(selection, false); }

void MIMoveCommand::setFlagsFromObject(MIObject* object, bool includeHidden) {
  if (ObjectContainsVideo(object, includeHidden))
    modifiedVideoHierarchy();
  if (ObjectContainsAudio(object))
    modifiedAudioHierarchy();
}

void MIMoveCommand::setObject(MIObject* object) {
  fTheObject = VostObjCPtr<MIObject>::Retain(object);
  if (object != nullptr)
    setFlagsFromObject(object, true);
}

void MIMoveCommand::setObjectArray(const std::vector<MIObject*>& objects) {
  fObjArray.clear();
  // Tells "an empty list was given" from "no list was given"; the archive writes the first as an
  // empty list and the second as a null object.
  fHasObjArray = true;
  for (MIObject* object : objects) {
    fObjArray.push_back(VostObjCPtr<MIObject>::Retain(object));
    if (object != nullptr)
      setFlagsFromObject(object, true);
  }
}

// Asks about the destination first and then about the parent the object leaves; a refusal of
// either cancels the move. The second question concerns a parent only when a single object was
// set.
bool MIMoveCommand::displaySetupDialog() {
  if (!CheckFrozenObjectAndAskIfUserWantsToContinue(fNewParent.get()))
    return false;
  return CheckFrozenObjectAndAskIfUserWantsToContinue(fTheObject ? fTheObject->parentObject() : nullptr);
}

// Any one of the moved objects will do to find the top container: through its document if it has
// one, otherwise by climbing to the root. The shift runs at once, and the command is kept for
// undo.
void MIMoveCommand::shiftEverythingUp(MIVPos amount) {
  MIObject* tlc = nullptr;
  MIObject* any = fTheObject ? fTheObject.get() : nullptr;
  if (any == nullptr && selection() != nullptr && selection()->count() > 0)
    any = selection()->objectAtIndex(0).object.get();
  if (any == nullptr && !fObjArray.empty())
    any = fObjArray.front().get();
  if (any != nullptr && any->divirizDoc() != nullptr)
    tlc = any->divirizDoc()->topLevelContainer();
  for (MIObject* o = any; tlc == nullptr && o != nullptr; o = o->parentObject())
    if (o->parentObject() == nullptr)
      tlc = o;
  if (tlc == nullptr)
    return;
  fShiftUpCommand = VostObjCPtr<MIShiftEverythingUpCommand>::Adopt(new MIShiftEverythingUpCommand(tlc, amount));
  fShiftUpCommand->_doIt();
}

// `target` is in the coordinates of the top-level container. It is used as it stands when the
// parent is that container or a root, and converted to the parent's own coordinates otherwise. The
// move also reads the object's old place and flags at this point.
void MIMoveCommand::addMove(MIObject* object, MIObject* parent, MIPoint target) {
  const MIPoint origin =
      parent->parentObject() == nullptr || parent->isTLC() ? target : parent->convertPointFromTLCCoords(target);
  fMoves.emplace_back(object, parent, origin.time, origin.vpos);
}

// Undoes whatever was completed, newest step first. A failure can come at any step, hence the
// checks of each state. Everything is then dropped, so nothing of the failed attempt is left to
// undo or redo.
void MIMoveCommand::rollBack() {
  if (fEnlargeCommand && fEnlargeCommand->state() == kStateDone)
    fEnlargeCommand->_undoIt();
  if (fRepositionLockedObjects && fRepositionLockedObjects->state() == kStateDone)
    fRepositionLockedObjects->_undoIt();
  for (auto it = fMoves.rbegin(); it != fMoves.rend(); ++it)
    if (it->isDone())
      it->undoIt();
  if (fShiftUpCommand && fShiftUpCommand->state() == kStateDone)
    fShiftUpCommand->_undoIt();
  fEnlargeCommand.reset();
  fRepositionLockedObjects.reset();
  fMoves.clear();
  fStackingOrders.lists.clear();
  fShiftUpCommand.reset();
}

long MIMoveCommand::doIt() {
  // Destinations in the order first met: each is checked for enlargement.
  std::vector<MIObject*> destinations;
  // A linear search that also keeps the order of first appearance; a parent shared by several
  // objects is enlarged at most once.
  const auto noteDestination = [&destinations](MIObject* parent) {
    if (parent != nullptr && std::find(destinations.begin(), destinations.end(), parent) == destinations.end())
      destinations.push_back(parent);
  };

  if (fTheObject) {
    MIObject* object = fTheObject.get();
    const MIPoint target = TranslateMIPoint(object->convertPointToTLCCoords(MIZeroPoint), fOffset);
    if (target.vpos < 0)
      shiftEverythingUp(-target.vpos);
    if (!fNewParent)
      fNewParent = VostObjCPtr<MIObject>::Retain(object->parentObject());
    if (fNewParent) {
      addMove(object, fNewParent.get(), target);
      noteDestination(fNewParent.get());
    }
  } else {
    // `all` decides about locks and the highest point reached, while `moved` leaves out
    // descendants of other selected objects: they travel with their ancestor and would otherwise
    // be shifted twice.
    std::vector<MIObject*> all;
    std::vector<MIObject*> moved;
    if (const MIWSSelection* s = selection()) {
      for (const MISelectionEntry& e : s->objArray())
        all.push_back(e.object.get());
      for (const MISelectionEntry& e : s->putRepsInArrayAndRemoveDescendants())
        moved.push_back(e.object.get());
    } else if (fHasObjArray) {
      for (const VostObjCPtr<MIObject>& o : fObjArray)
        if (o)
          all.push_back(o.get());
      moved = all;
    }
    MIVPos lowest = 0;
    // One locked object cancels the time shift for the whole group, which keeps the objects'
    // relative times; the vertical shift still applies.
    for (MIObject* object : all)
      if (object->isLocked())
        fOffset.time = 0;
    // Starting from 0, `lowest` goes negative only if some object would end above the top, and
    // then by the largest overshoot.
    for (MIObject* object : all)
      lowest = std::min<MIVPos>(lowest, object->getAbsoluteVerticalPos() + fOffset.vpos);
    if (lowest < 0)
      shiftEverythingUp(-lowest);
    fMoves.reserve(moved.size());
    for (MIObject* object : moved) {
      // Read after the shift, so the target already contains it. An object at 10 moved by -30
      // gives a lowest of -20; everything shifts by 20, the object is then at 30 and its target is
      // 0.
      const MIPoint p = object->convertPointToTLCCoords(MIZeroPoint);
      const MIPoint target = object->isLocked() ? MIPoint{p.time, p.vpos + fOffset.vpos} : TranslateMIPoint(p, fOffset);
      MIObject* parent = fNewParent ? fNewParent.get() : object->parentObject();
      if (parent == nullptr)
        continue;
      addMove(object, parent, target);
      noteDestination(parent);
    }
  }

  if (MIObjectMove::DoAll(fMoves, &fStackingOrders) == kMICommandFailed) {
    rollBack();
    return kMICommandFailed;
  }
  auto reposition = VostObjCPtr<MIRepositionLockedObjectsCommand>::Adopt(new MIRepositionLockedObjectsCommand(selection()));
  // Stored before it runs, so that rollBack can reach it. A move made without a selection gives it
  // nothing to check.
  fRepositionLockedObjects = VostObjCPtr<MICommand>::Retain(reposition.get());
  if (reposition->_doIt() == kMICommandFailed) {
    rollBack();
    return kMICommandFailed;
  }
  std::vector<VostObjCPtr<MIResizeCommand>> enlargements;
  // Comes after the locked objects are back on their times, because their final places belong to
  // the content each destination must fit.
  for (MIObject* destination : destinations) {
    long result = kMICommandDone;
    VostObjCPtr<MIResizeCommand> resize = MIEnlargeToFitContent(destination, &result);
    if (resize)
      enlargements.push_back(resize);
    // The enlargements made so far are known only to the local list at this point, so they are
    // undone here, newest first; rollBack sees only fEnlargeCommand.
    if (result == kMICommandFailed) {
      for (auto it = enlargements.rbegin(); it != enlargements.rend(); ++it)
        if ((*it)->state() == kStateDone)
          (*it)->_undoIt();
      rollBack();
      return kMICommandFailed;
    }
  }
  if (enlargements.size() == 1) {
    fEnlargeCommand = VostObjCPtr<MICommand>::Retain(enlargements.front().get());
  } else if (enlargements.size() > 1) {
    // Already done one by one: the composite only undoes and redoes them.
    auto macro = VostObjCPtr<MIMacroCommand>::Adopt(new MIMacroCommand);
    for (const VostObjCPtr<MIResizeCommand>& resize : enlargements)
      macro->addCommand(resize.get());
    fEnlargeCommand = VostObjCPtr<MICommand>::Retain(macro.get());
  }
  return kMICommandDone;
}

void MIMoveCommand::undoIt() {
  if (fEnlargeCommand)
    fEnlargeCommand->_undoIt();
  if (fRepositionLockedObjects)
    fRepositionLockedObjects->_undoIt();
  // The later steps must be undone first: the repositioning makes moves of its own that raise
  // objects in the same lists, and the batch undo works only if those lists are again as these
  // moves left them.
  MIObjectMove::UndoAll(fMoves, &fStackingOrders);
  if (fShiftUpCommand)
    fShiftUpCommand->_undoIt();
}

void MIMoveCommand::redoIt() {
  if (fShiftUpCommand)
    fShiftUpCommand->_redoIt();
  MIObjectMove::RedoAll(fMoves, &fStackingOrders);
  if (fRepositionLockedObjects)
    fRepositionLockedObjects->_redoIt();
  if (fEnlargeCommand)
    fEnlargeCommand->_redoIt();
}

VostObjCArchivable* MIMoveCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  // The record stores each move as a single-move command. Its move is taken out, and the emptied
  // commands stay in fArchivedMoves, where archivedMoves fills them again for the next write.
  fArchivedMoves = mi_records::ReadList<MISingleMoveCommand>(handler, "single moves");
  fMoves.clear();
  fMoves.reserve(fArchivedMoves.size());
  for (const VostObjCPtr<MISingleMoveCommand>& move : fArchivedMoves)
    fMoves.push_back(move->takeMove());
  // No class name is demanded, because this may be a single resize or a macro of several.
  fEnlargeCommand = mi_records::ReadObject<MICommand>(handler, nullptr);
  fOffset = mi_records::ReadPoint(handler);
  fNewParent = mi_records::ReadObject<MIObject>(handler, "MIObject");
  fTheObject = mi_records::ReadObject<MIObject>(handler, "MIObject");
  fRepositionLockedObjects = mi_records::ReadObject<MICommand>(handler, "MIRepositionLockedObjectsCommand");
  fShiftUpCommand = mi_records::ReadObject<MIShiftEverythingUpCommand>(handler, "MIShiftEverythingUpCommand");
  auto* array = handler->ReadObjCObject("NSMutableArray");
  fHasObjArray = array != nullptr;
  fObjArray.clear();
  if (auto* list = dynamic_cast<VostObjCArray*>(array)) {
    for (long i = 0; i < list->count(); ++i) {
      auto* object = dynamic_cast<MIObject*>(list->objectAtIndex(i));
      // The failure is reported and a null entry goes into the list; doIt skips null entries.
      if (object == nullptr)
        handler->FailRead("a move's object list holds an object of another class");
      fObjArray.push_back(VostObjCPtr<MIObject>::Retain(object));
    }
  } else if (array != nullptr) {
    handler->FailRead("a move's object list is not a list");
  }
  return this;
}

bool MIMoveCommand::writeToArchive(VostArchiveHandler* handler) const {
  if (!MICommand::writeToArchive(handler))
    return false;
  // The order of these fields is the format that initFromArchive reads back; a field moved in one
  // must be moved in the other.
  if (!mi_records::WriteList(handler, archivedMoves(), &fArchivedExtra) || !handler->WriteObjCObject(fEnlargeCommand.get()) ||
      !mi_records::WritePoint(handler, fOffset) || !handler->WriteObjCObject(fNewParent.get()) ||
      !handler->WriteObjCObject(fTheObject.get()) || !handler->WriteObjCObject(fRepositionLockedObjects.get()) ||
      !handler->WriteObjCObject(fShiftUpCommand.get()))
    return false;
  if (!fHasObjArray)
    return handler->WriteObjCObject(nullptr);
  return mi_records::WriteList(handler, fObjArray, &fArchivedObjects);
}

// Each move as the single move the record holds for it, in the command's state: the moves
// are done, undone and redone together with the command.
const std::vector<VostObjCPtr<MISingleMoveCommand>>& MIMoveCommand::archivedMoves() const {
  // The holders are made anew only when their number no longer fits, so repeated writes use the
  // same objects. Their contents are refreshed on every call, since moves and state may have
  // changed.
  if (fArchivedMoves.size() != fMoves.size()) {
    fArchivedMoves.clear();
    fArchivedMoves.reserve(fMoves.size());
    for (size_t i = 0; i < fMoves.size(); ++i)
      fArchivedMoves.push_back(
          VostObjCPtr<MISingleMoveCommand>::Adopt(new MISingleMoveCommand(static_cast<const MIWSSelection*>(nullptr))));
  }
  for (size_t i = 0; i < fMoves.size(); ++i)
    fArchivedMoves[i]->showMove(fMoves[i], state());
  return fArchivedMoves;
}

void MIMoveCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fMoves.clear();
  fArchivedMoves.clear();
  fEnlargeCommand.reset();
  fNewParent.reset();
  fTheObject.reset();
  fRepositionLockedObjects.reset();
  fShiftUpCommand.reset();
  fObjArray.clear();
}

// --- MIRepositionLockedObjectsCommand

MIRepositionLockedObjectsCommand::MIRepositionLockedObjectsCommand() { setCommandName("Reposition locked objects"); }

MIRepositionLockedObjectsCommand::MIRepositionLockedObjectsCommand(const MIWSSelection* selection)
    : MIMacroCommand(selection) {
  setCommandName("Reposition locked objects");
}

// Looks at the descendants, not at the object itself. The descent stops at a locked child: it is
// handled as a whole, together with what it contains.
void MIRepositionLockedObjectsCommand::checkObjectChildren(MIObject* object) {
  for (const VostObjCPtr<MIObject>& child : std::vector<VostObjCPtr<MIObject>>(object->getChildren())) {
    if (!child->isLocked()) {
      checkObjectChildren(child.get());
      continue;
    }
    const VostTime start = WSStartOf(child.get());
    if (start == child->lockedToTime())
      continue;
    // This move has no selection, so the repositioning step in its own doIt finds nothing to do
    // and the nesting ends there.
    auto move = VostObjCPtr<MIMoveCommand>::Adopt(new MIMoveCommand(static_cast<const MIWSSelection*>(nullptr)));
    // It has to be set as the single object: MIMoveCommand::doIt drops the time offset for locked
    // objects only when it works on a selection or a list.
    move->setObject(child.get());
    // The offset leads back to the locked time: locked to 100 but now starting at 130 gives -30.
    move->setOffset({child->lockedToTime() - start, 0});
    addCommand(move.get());
  }
}

// Compares the start times only now, after the moves that may have displaced locked objects. All
// corrections are collected first and then run together by the macro.
long MIRepositionLockedObjectsCommand::doIt() {
  if (const MIWSSelection* s = selection())
    for (const MISelectionEntry& e : s->putRepsInArrayAndRemoveDescendants())
      checkObjectChildren(e.object.get());
  return MIMacroCommand::doIt();
}

// --- vertical ordering

int CompareWSObjVerticalPos(const void* a, const void* b) {
  // qsort passes pointers to the array elements, which are themselves object pointers, hence the
  // double indirection. Objects at equal heights compare as 0, and qsort promises no order among
  // them.
  const MIObject* first = *static_cast<MIObject* const*>(a);
  const MIObject* second = *static_cast<MIObject* const*>(b);
  if (first->getVerticalPos() > second->getVerticalPos())
    return 1;
  return first->getVerticalPos() == second->getVerticalPos() ? 0 : -1;
}

void sortChildrenByVPos(MIObject* object) {
  std::vector<MIObject*> children;
  for (const VostObjCPtr<MIObject>& child : object->getChildren()) {
    // The levels below are finished before this one takes the document's write lock, so the locks
    // of different levels do not nest.
    sortChildrenByVPos(child.get());
    children.push_back(child.get());
  }
  if (children.size() > 1)
    std::qsort(children.data(), children.size(), sizeof(MIObject*), CompareWSObjVerticalPos);
  TVostWSObj* ws = object->WSObject();
  if (ws == nullptr)
    return;
  TVostDoc* doc = ws->GetDoc();
  if (doc != nullptr)
    doc->LockWrite();
  // Only the engine's child list is reordered; the model's own list keeps its order. All children
  // are taken out and then added again in sorted order, under the write lock, so that a reader
  // that takes the lock does not see the half-emptied list.
  for (MIObject* child : children)
    if (child->WSObject() != nullptr)
      ws->_RemoveChild(child->WSObject());
  for (MIObject* child : children)
    if (child->WSObject() != nullptr)
      ws->_AddChild(child->WSObject());
  if (doc != nullptr)
    doc->UnlockWrite();
}
