#pragma once
// Moving objects on the timeline. MIObjectMove puts one object at a start time and vertical
// position in a parent, and MISingleMoveCommand is one such move as a command; MIMoveCommand
// moves one object, the selected objects or a list of them by an offset (one MIObjectMove
// each, side by side), making room at the top, putting locked objects back at their locked
// time and enlarging the containers that no longer hold their content;
// MIRepositionLockedObjectsCommand is that put-back; MIShiftEverythingUpCommand pushes every
// top-level object to greater vertical positions by one amount, one MIShiftObjectUpCommand
// each.
//
// Undo restores the stacking order too: a single move records the places of the object
// and of the ancestors it lifted, and the composite commands undo their parts newest first.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/MI/_Commands/MIMacroCommand.h"
#include "Source/Vost/Archive/VostCocoaValues.h"

class MIResizeCommand;

// The children lists that moves done together put in a new order, each with its order
// before and after the moves (what an undo puts back, and the order it expects to find).
struct MIStackingOrders {
  struct List {
    VostObjCPtr<MIObject> parent;
    std::vector<VostObjCPtr<MIObject>> before;
    std::vector<VostObjCPtr<MIObject>> after;
  };
  std::vector<List> lists;
};

// One object's move into a parent (null: its own parent) at a start and vertical position
// relative to that parent, with what its undo needs: where the object was, its places in
// the lists of both trees, the containers it lifted and the modified flags of the parents.
// A single move is one of these; a move of many objects keeps them side by side in one
// array, a few words each, where a command each would be a heap block of its own.
class MIObjectMove {
public:
  // Where an object is or goes: a parent and an origin in it.
  struct Place {
    VostTime x = 0;
    MIVPos y = 0;
    VostObjCPtr<MIObject> parent;
  };

  MIObjectMove() = default;
  MIObjectMove(MIObject* object, MIObject* parent, VostTime start, MIVPos vpos);

  void setObject(MIObject* object);
  MIObject* object() const { return fObject.get(); }
  void setNewParent(MIObject* parent);
  MIObject* newParent() const { return fNewParent.get(); }
  void setNewOrigin(VostTime start, MIVPos vpos);
  Place oldPlace() const { return {fOldX, fOldY, fOldParent}; }
  Place newPlace() const { return {fNewX, fNewY, fNewParent}; }
  // The object and its two places as a record holds them (the places before the move are
  // then taken from where the object is when it is done).
  void setRecorded(MIObject* object, Place oldPlace, Place newPlace);

  void doIt();
  void undoIt();
  void redoIt();
  // Done or redone, and not undone since.
  bool isDone() const { return fDone; }

  // Moves done, undone (newest first) or redone in turn, leaving every list as the moves
  // one after another would. When each object stays in its parent and is moved once (a
  // nudge), each list they reorder is put in its new order once and `orders` keeps the
  // orders for the undo; other moves go one after another. DoAll stops at the first move
  // that fails (an exception of the engine's family, shown once) and answers 1967; the
  // moves done until then say so.
  static long DoAll(std::vector<MIObjectMove>& moves, MIStackingOrders* orders);
  static void UndoAll(std::vector<MIObjectMove>& moves, MIStackingOrders* orders);
  static void RedoAll(std::vector<MIObjectMove>& moves, MIStackingOrders* orders);

private:
  struct Lift {
    VostObjCPtr<MIObject> parent;
    VostObjCPtr<MIObject> child;
    int32_t index;
  };
  // The modified flags of a parent and its ancestors, nearest first (what
  // getCurrentModifiedParentsFlag answers and resetModifiedFlag gives back) are kept as a
  // word of bits for the first 64 and a count, the rest beside in the rare part.
  static uint32_t ReadFlags(const MIObject* from, uint64_t* bits, std::vector<bool>* beyond);
  static void GiveFlagsBack(MIObject* from, uint64_t bits, uint32_t count, const std::vector<bool>* beyond);
  // What few moves need, kept apart so that a move among a hundred thousand is a few words:
  // the containers lifted to the top of their parents, the flags past the first 64 levels,
  // and the new parent's flags where they are not the old parent's.
  struct Rare {
    std::vector<Lift> lifts;
    std::vector<bool> oldBeyond;
    uint64_t newBits = 0;
    uint32_t newCount = 0;
    std::vector<bool> newBeyond;
  };
  Rare& rare();
  const std::vector<bool>* oldBeyond() const { return fRare ? &fRare->oldBeyond : nullptr; }
  void recordPlaces(MIObject* oldParent, MIObject* newParent);
  // Reorders the lists the moves change, as the moves in turn would, when each object stays
  // in its parent and is moved once; nothing (nullopt) otherwise. Then does (first) or
  // redoes each move, which leaves the lists alone.
  static std::optional<long> DoAllWithinParents(std::vector<MIObjectMove>& moves, bool first,
                                                MIStackingOrders* orders);
  static bool CanUndoAllWithinParents(const std::vector<MIObjectMove>& moves, const MIStackingOrders& orders);

  VostObjCPtr<MIObject> fObject;
  VostObjCPtr<MIObject> fOldParent;
  VostObjCPtr<MIObject> fNewParent;
  VostTime fOldX = 0;
  VostTime fNewX = 0;
  uint64_t fOldFlagBits = 0;
  std::unique_ptr<Rare> fRare;
  MIVPos fOldY = 0;
  MIVPos fNewY = 0;
  // The places before the move in the two trees' lists and the engine input (not archived:
  // a move read back appends instead).
  int32_t fOldIndex = -1;
  int32_t fOldWSIndex = -1;
  int32_t fOldInput = 0;
  uint32_t fOldFlagCount = 0;
  bool fHasOldFlags = false;
  bool fHasNewFlags = false;
  // The new parent's flags read the same as the old parent's: they are not kept twice.
  bool fNewFlagsAreOld = false;
  bool fPlacesRecorded = false;
  // Set while DoAll, UndoAll or RedoAll has put the lists in their order already.
  bool fListsPlaced = false;
  bool fDone = false;
};

class MISingleMoveCommand : public MICommand {
public:
  MISingleMoveCommand();
  explicit MISingleMoveCommand(const MIWSSelection* selection);
  // Moves `object` into `parent` (null: its own parent) at a start and vertical position
  // relative to that parent.
  MISingleMoveCommand(MIObject* object, MIObject* parent, VostTime start, MIVPos vpos);

  static bool supportsSelection(const MIWSSelection* selection);

  void setObject(MIObject* object) { fMove.setObject(object); }
  MIObject* object() const { return fMove.object(); }
  void setNewParent(MIObject* parent) { fMove.setNewParent(parent); }
  MIObject* newParent() const { return fMove.newParent(); }
  void setNewOrigin(MIPoint origin) { setNewOrigin(origin.time, origin.vpos); }
  void setNewOrigin(VostTime start, MIVPos vpos) { fMove.setNewOrigin(start, vpos); }
  const MIObjectMove& move() const { return fMove; }
  // The move this record was read with, taken out of it to be run elsewhere (showMove
  // makes the record say it again before it is written).
  MIObjectMove takeMove();
  // Makes this record say what `move` holds, in `state`: how a move of many objects writes
  // its moves.
  void showMove(const MIObjectMove& move, int32_t state);

  std::string commandName() const override { return "SingleMove"; }
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MISingleMoveCommand"; }
  void ForgetArchivedObjects() override;

protected:
  ~MISingleMoveCommand() override;
  long doIt() override;
  void undoIt() override { fMove.undoIt(); }
  void redoIt() override { fMove.redoIt(); }

private:
  static MIObjectMove::Place PlaceOf(const MIObjectPositionCombo& combo);
  static MIObjectPositionCombo* ArchivedPlace(const MIObjectMove::Place& place,
                                              VostObjCPtr<MIObjectPositionCombo>* kept);

  MIObjectMove fMove;
  // The archive holds each place as a position combo, made when the move is written or kept
  // when it is read: a move that is never written has no objects of its own for them.
  mutable VostObjCPtr<MIObjectPositionCombo> fArchivedOldPos;
  mutable VostObjCPtr<MIObjectPositionCombo> fArchivedNewPos;
};

class MIShiftObjectUpCommand : public MICommand {
public:
  MIShiftObjectUpCommand() = default;
  MIShiftObjectUpCommand(MIObject* object, MIVPos amount);
  void setObject(MIObject* object, MIVPos amount);

  std::string commandName() const override { return "Move Down To Make Room"; }
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIShiftObjectUpCommand"; }
  void ForgetArchivedObjects() override;

protected:
  ~MIShiftObjectUpCommand() override = default;
  long doIt() override;
  void undoIt() override;
  void redoIt() override { doIt(); }

private:
  VostObjCPtr<MIObject> fObj;
  MIPoint fOffset;
};

class MIShiftEverythingUpCommand : public MIMacroCommand {
public:
  MIShiftEverythingUpCommand();
  MIShiftEverythingUpCommand(MIObject* tlc, MIVPos amount);
  void setTLCObject(MIObject* tlc, MIVPos amount);
  // One shift for each present child of the top-level container.
  void preprareExtraCommands();

  std::string commandName() const override { return kName; }
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIShiftEverythingUpCommand"; }
  // Every top-level object goes down, so that nothing stands above the top.
  static constexpr const char* kName = "Make Room At The Top";
  void ForgetArchivedObjects() override;

protected:
  ~MIShiftEverythingUpCommand() override = default;

private:
  VostObjCPtr<MIObject> fTLC;
  MIPoint fOffset;
};

class MIMoveCommand : public MICommand {
public:
  MIMoveCommand();
  explicit MIMoveCommand(const MIWSSelection* selection);
  explicit MIMoveCommand(MIObject* object);
  explicit MIMoveCommand(const std::vector<MIObject*>& objects);

  static bool supportsSelection(const MIWSSelection* selection);

  void setObject(MIObject* object);
  void setObjectArray(const std::vector<MIObject*>& objects);
  void setOffset(MIPoint offset) { fOffset = offset; }
  MIPoint offset() const { return fOffset; }
  // Null keeps every moved object in its own container.
  void setNewParent(MIObject* parent) { fNewParent = VostObjCPtr<MIObject>::Retain(parent); }
  MIObject* newParent() const { return fNewParent.get(); }
  // The moves of the objects, in the order done.
  const std::vector<MIObjectMove>& moves() const { return fMoves; }

  bool displaySetupDialog() override;
  std::string commandName() const override { return "Move"; }
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIMoveCommand"; }
  void ForgetArchivedObjects() override;

protected:
  ~MIMoveCommand() override;
  long doIt() override;
  void undoIt() override;
  void redoIt() override;

private:
  void setFlagsFromObject(MIObject* object, bool includeHidden);
  void addMove(MIObject* object, MIObject* parent, MIPoint target);
  const std::vector<VostObjCPtr<MISingleMoveCommand>>& archivedMoves() const;
  void shiftEverythingUp(MIVPos amount);
  // Undoes what doIt did so far, newest first.
  void rollBack();

  // One move for each object, kept in one array; the archive holds them as a list of single
  // moves, made when the command is first written (or kept from reading) and kept with it,
  // as the archive tells objects apart by their addresses while it writes.
  std::vector<MIObjectMove> fMoves;
  mutable std::vector<VostObjCPtr<MISingleMoveCommand>> fArchivedMoves;
  // The enlargements of the destinations: one resize, or a composite of several when the
  // moved objects stayed in different containers.
  VostObjCPtr<MICommand> fEnlargeCommand;
  MIPoint fOffset;
  VostObjCPtr<MIObject> fNewParent;
  VostObjCPtr<MIObject> fTheObject;
  VostObjCPtr<MICommand> fRepositionLockedObjects;
  std::vector<VostObjCPtr<MIObject>> fObjArray;
  bool fHasObjArray = false;
  VostObjCPtr<MIShiftEverythingUpCommand> fShiftUpCommand;
  // The lists the moves reordered together at the last do or redo (not archived: a command
  // read back undoes its moves one by one).
  MIStackingOrders fStackingOrders;
  mutable VostObjCPtr<VostObjCMutableArray> fArchivedExtra;
  mutable VostObjCPtr<VostObjCMutableArray> fArchivedObjects;
};

class MIRepositionLockedObjectsCommand : public MIMacroCommand {
public:
  MIRepositionLockedObjectsCommand();
  explicit MIRepositionLockedObjectsCommand(const MIWSSelection* selection);
  void checkObjectChildren(MIObject* object);

  std::string commandName() const override { return "Reposition locked objects"; }
  std::string archClassName() const override { return "MIRepositionLockedObjectsCommand"; }

protected:
  ~MIRepositionLockedObjectsCommand() override = default;
  long doIt() override;
};

// The children of the object in order of vertical position, top first, in the workspace
// tree (the interface lists keep their order); deeper levels first.
void sortChildrenByVPos(MIObject* object);
int CompareWSObjVerticalPos(const void* a, const void* b);

// Enlarges `container` to hold its content when it does not; null when it already does.
// The resize is done (its result in *result).
VostObjCPtr<MIResizeCommand> MIEnlargeToFitContent(MIObject* container, long* result);
