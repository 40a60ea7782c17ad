#pragma once
// The interface-side mirror of one workspace object: its place and height on the timeline,
// collapse, lock to the timeline, colour, render links, its children in stacking order and
// its representation in each open timeline view. The interface tree is kept in step with
// the workspace tree operation by operation; the workspace object never points back.
//
// Parent, old parent and document links are weak: they read as null once their object is
// gone. Children are owned. The object counts one interface reference on its workspace
// object for as long as it mirrors it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/MI/Model/MIWeakRef.h"
#include "Source/Vost/Archive/VostCocoaValues.h"
#include "Source/Vost/Archive/VostObjCArchivable.h"

class MIDocumentPort;
class MIObjectMemento;
class MIRepPort;
class MITimelinePort;
class TVostWSObj;
class TVostWSObjMemento;

inline constexpr MIVPos kDefaultGroupRepresentationHeight = 100;
inline constexpr MIVPos kDefaultClipRepresentationHeight = 55;
inline constexpr MIVPos kRepTitleHeight = 25;
inline constexpr MIVPos kRepHeaderHeight = 8;
inline constexpr MIVPos kRepFooterHeight = 8;
// The smallest frame of a top-level container's content: 13,230,000 frames by 1000.
inline constexpr VostTime kTLCMinimalDuration = 13230000;
inline constexpr MIVPos kTLCMinimalHeight = 1000;

// The workspace type codes as the interface reads them (GetType as an integer).
enum : int32_t {
  kMITypeUnknown = 0,
  kMITypeGroup = 1,
  kMITypeAudioProcessor = 2,
  kMITypeTLC = 3,
  kMITypeAudioClip = 4,
  kMITypeVideoClip = 5,
  kMITypeVideoEffect = 6,
  kMITypeTransition = 7,
  kMITypeTextClip = 8,
  kMITypeMIDIClip = 9,
};

class MIObject : public VostObjCArchivable {
public:
  MIObject();
  explicit MIObject(TVostWSObj* object);

  // Interface objects alive in the process: undo tests check that it returns to its start.
  static long LiveCount() { return sLiveCount.load(std::memory_order_relaxed); }

  MIWeakRef<MIObject> weak() const { return MIWeakRef<MIObject>(&fWeakToken); }

  // --- identity and engine reads
  void setVostWSObject(TVostWSObj* object);
  TVostWSObj* WSObject() const { return fWSObject; }
  MIDocumentPort* divirizDoc() const { return fDivirizDoc; }
  void setDivirizDoc(MIDocumentPort* doc) { fDivirizDoc = doc; }
  const MIRGBAColor& backgroundColor() const { return fBackgroundColor; }
  void setBackgroundColor(const MIRGBAColor& color) { fBackgroundColor = color; }
  bool isOpaque() const { return fIsOpaque; }
  void setIsOpaque(bool opaque) { fIsOpaque = opaque; }
  bool isTLC() const;
  bool isContainer() const;
  // The type code, 0 without a workspace object.
  int32_t getType() const;
  VostTime getLength() const;
  VostTime getHorizontalPos() const;
  VostTime getMaxHorizontalPos() const { return getHorizontalPos() + getLength(); }
  bool isMuted() const;
  // The name ("<UNKNOWN>" when empty), with the virtual output appended for a top-level
  // audio clip, group, processor or video effect: ",5-6" for stereo index 2, ",1" for mono 0.
  std::string title() const;
  std::string description() const;

  // --- representations
  void addRepresentation(MIRepPort* rep);
  void removeRepresentation(MIRepPort* rep);
  const std::vector<MIRepPort*>& getRepresentations() const { return fRepresentations; }
  MIRepPort* createRepresentationInView(MITimelinePort* view);
  MIRepPort* createRepresentationsRecursively(MITimelinePort* view);
  void createAllRepresentations();
  MIRepPort* findRepresentationInTLC(const MITimelinePort* view) const;
  MIRepPort* findRepresentationInView(int32_t viewId) const;
  void recreateFrame();
  void recursivelyRecreateFrame();
  void refreshTrackingRect();
  void recursivelyRefreshTrackingRect();
  void invalidateRep();
  void invalidateRepresentationsCachedImages();
  void setRepresentationsNeedDisplay();
  void setTitlesNeedDisplay();
  void refreshCachedTitleStringImageInReps();
  void addToSelections();
  void setSelectionsFromTime(VostTime from, VostTime to);
  // The representation hit at p (in the parent representation's coordinates), or null.
  MIRepPort* hitTest(NSPoint p, const MITimelinePort* view) const;

  // Takes the object and its subtree out of the interface tree, and its workspace object out
  // of its parent's children (the workspace object itself is kept).
  bool deleteSelfAndChildren();

  // --- hierarchy
  const std::vector<VostObjCPtr<MIObject>>& getChildren() const { return fChildren; }
  MIObject* parentObject() const { return fParentObject.get(); }
  MIObject* oldParentObject() const { return fOldParentObject.get(); }
  void setParentObject(MIObject* parent);
  void addChild(MIObject* child);
  void removeChild(MIObject* child);
  void moveChildToTopOfStack(MIObject* child);
  long indexOfChild(const MIObject* child) const;
  bool isDescendantOf(const MIObject* other) const;
  void putAllFamilyInFlatArrayIncludingSelf(std::vector<MIObject*>* out);
  MIObject* findObjectRecursively(const TVostWSObj* object);
  std::vector<MIObject*> getVideoChildren() const;
  std::vector<MIObject*> getAudioChildren() const;
  std::vector<MIObject*> getVideoChildrenAtTime(VostTime t) const;
  std::vector<MIObject*> getAudioChildrenAtTime(VostTime t) const;

  void moveToObject(MIObject* parent, VostTime t, MIVPos v);
  // The inverse of moveToObject for an undo: the object goes to the given places in the
  // parent's interface and workspace child lists, with the given input, and no ancestor is
  // lifted. Negative indexes append.
  void moveToObjectAtIndex(MIObject* parent, VostTime t, MIVPos v, long input, long index, long wsIndex);
  // Puts a child at a place in the stack (clamped); nothing for a stranger.
  void moveChildToIndex(MIObject* child, long index);
  // What moveToObject and moveToObjectAtIndex do for an object that stays in its parent,
  // but for the stacking order: the caller of many such moves lists the parents' children
  // in their new order once (setChildrenOrder). Going back leaves the engine list as it
  // stands, where the object already has its place.
  void moveWithinParent(VostTime t, MIVPos v);
  void moveBackWithinParent(VostTime t, MIVPos v, long input);
  // Lists the same children in another order.
  void setChildrenOrder(std::vector<VostObjCPtr<MIObject>> order);
  // Takes the object (with its subtree) out of the hierarchy, remembering its parent and
  // its place in the parent's stack; a second call is refused.
  void setOuttaHierarchy();
  // Puts it back at the place it had; refused while in the hierarchy. A transition is not
  // put back (the transition pass makes transitions anew).
  void putBackInHierarchy();
  // What setOuttaHierarchy, then putBackInHierarchy, called on each object in turn do, with
  // the child lists of each parent (interface and engine) edited in one pass: the cost
  // follows the objects and their parents' lists, not the objects times the lists.
  static void setManyOuttaHierarchy(const std::vector<MIObject*>& objects);
  static void putManyBackInHierarchy(const std::vector<MIObject*>& objects);
  bool isInHierarchy() const { return !fOutOfHierarchy; }

  // --- vertical position, height and frames
  MIVPos getVerticalPos() const { return fVerticalPos; }
  void setVerticalPos(MIVPos v);
  MIVPos getAbsoluteVerticalPos() const;
  MIVPos getMaxVerticalPos() const { return fVerticalPos + fHeight; }
  MIVPos getHeight();
  MIVPos storedHeight() const { return fHeight; }
  void setHeight(MIVPos h);
  MIVPos getTitleHeight() const { return kRepTitleHeight; }
  MIVPos getAutomationCurvesHeight() const { return 0; }
  MIVPos getBodyHeight() const { return fHeight - getTitleHeight() - getAutomationCurvesHeight(); }
  MIRect modelFrame();
  MIRect absoluteModelFrame();
  MIPoint convertPointToTLCCoords(MIPoint p) const;
  MIPoint convertPointFromTLCCoords(MIPoint p) const;
  MIRect convertRectToTLCCoords(MIRect r) const;
  MIRect convertRectFromTLCCoords(MIRect r) const;
  void setModelFrame(const MIRect& r);
  MIRect minimalRectToFitContent();
  bool isCollapsed() const { return fHeight == getTitleHeight(); }
  void setCollapsed(bool collapsed);
  void toggleCollapsed() { setCollapsed(!isCollapsed()); }
  bool collapsedFlag() const { return fIsCollapsed; }
  MIVPos oldHeight() const { return fOldHeight; }
  // Puts back the collapse flag and the height to expand back to as they were (undo).
  void restoreCollapseState(bool collapsed, MIVPos oldHeight) {
    fIsCollapsed = collapsed;
    fOldHeight = oldHeight;
  }
  // A copy takes the collapse of its source: the flag and the height to expand back to.
  void copyCollapseStateFrom(const MIObject& source) {
    fIsCollapsed = source.fIsCollapsed;
    fOldHeight = source.fOldHeight;
  }

  // --- lock to the timeline and mute
  bool isLocked() const { return fClipIsLocked; }
  VostTime lockedToTime() const { return fLockedToTime; }
  // Locking records the absolute start time of that moment; unlocking clears it.
  void setLocked(bool locked);
  // Restores a recorded lock exactly (undo).
  void restoreLock(bool locked, VostTime lockedToTime) {
    fClipIsLocked = locked;
    fLockedToTime = lockedToTime;
  }
  // Sets the workspace object's own mute flag when it differs; a mute that only comes from
  // a solo elsewhere is not the object's own and is left alone.
  void setMuted(bool muted);

  // --- modified-since-render flags: marking one marks every ancestor
  void markModified();
  void markParentModified();
  void cleanModifiedFlag() { fContentHasBeenModifiedSinceLastFreezeOperation = false; }
  bool hasBeenModified() const { return fContentHasBeenModifiedSinceLastFreezeOperation; }
  // One flag per level, the object's first, up to the root.
  std::vector<bool> getCurrentModifiedParentsFlag() const;
  // Restores the chain from a snapshot; levels beyond the snapshot are left as they are.
  void resetModifiedFlag(const std::vector<bool>& flags);

  // --- clipboard copies: a copy of the workspace object (engine copies write no media)
  // with its layout, under the parent copy; null when the engine cannot copy it.
  MIObject* copyInClipBoard(MIObject* parentCopy);
  MIObject* sliceCopyInClipBoard(MIObject* parentCopy, VostTime from, VostTime to);

  // --- render links
  MIObject* freezeSource() const { return fFreezeSource.get(); }
  MIObject* frozenObject() const { return fFrozenObject.get(); }
  void setFreezeSource(MIObject* source) { fFreezeSource = VostObjCPtr<MIObject>::Retain(source); }
  void setFrozenObject(MIObject* frozen) { fFrozenObject = VostObjCPtr<MIObject>::Retain(frozen); }
  bool isFrozenObject() const { return static_cast<bool>(fFreezeSource); }
  // The object or one of its ancestors is the result of a render.
  bool hasParentFrozenObject() const;
  bool contentHasBeenModifiedSinceLastFreezeOperation() const { return fContentHasBeenModifiedSinceLastFreezeOperation; }
  void setContentHasBeenModifiedSinceLastFreezeOperation(bool m) { fContentHasBeenModifiedSinceLastFreezeOperation = m; }

  // --- persistence and undo snapshots
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIObject"; }
  void ForgetArchivedObjects() override;
  // A snapshot of the layout, own mute flag, render links and the workspace object's own
  // snapshot; restored with setMemento.
  VostObjCPtr<MIObjectMemento> getMemento();
  void setMemento(const MIObjectMemento* memento);

protected:
  ~MIObject() override;

  void refreshSnapDB();
  // The part of a move after the object is listed in its parent: its place there, in the
  // engine too (at the end of the engine list when it changes parent), and its frames.
  void settleIn(MIObject* parent, VostTime t, MIVPos v);
  // The parts of setOuttaHierarchy around the list edits, which the one-pass forms share.
  void leaveRepresentations();
  void finishLeavingHierarchy(MIObject* parent, long index, long wsIndex);
  void finishComingBack(MIObject* parent);
  // Lists the children from `from` on at their places.
  void renumberChildrenFrom(size_t from) const;
  // One pass over the list: out of the given places (distinct), or into the places each
  // child has in the resulting list (distinct).
  void removeChildrenAt(std::vector<long> places);
  void insertChildrenAt(std::vector<std::pair<long, MIObject*>> placed);
  // Reads the workspace object under its document's read lock when it has a document.
  template <class F>
  auto ReadWS(F read) const;

  static std::atomic<long> sLiveCount;

  MIWeakToken<MIObject> fWeakToken{this};
  std::vector<MIRepPort*> fRepresentations;
  MIWeakRef<MIObject> fParentObject;
  MIWeakRef<MIObject> fOldParentObject;
  // The place in the old parent's stack, kept while out of the hierarchy.
  long fOldIndexInParent = -1;
  long fOldWSIndexInParent = -1;
  // The object's last known place in its parent's list (checked before use), -1 when
  // unknown, or kNotInAList while it is in no list.
  static constexpr long kNotInAList = -2;
  mutable long fIndexInParentHint = kNotInAList;
  bool fOutOfHierarchy = false;
  VostObjCPtr<MIObject> fFreezeSource;
  VostObjCPtr<MIObject> fFrozenObject;
  bool fContentHasBeenModifiedSinceLastFreezeOperation = false;
  bool fIsBeingDealloced = false;
  std::vector<VostObjCPtr<MIObject>> fChildren;
  bool fIsOpaque = true;
  TVostWSObj* fWSObject = nullptr;
  // The workspace object's type once read, when it never changes (kMITypeUnknown: not
  // read, or it may change); cleared with every new workspace object.
  mutable std::atomic<int32_t> fFixedType{0};
  MIDocumentPort* fDivirizDoc = nullptr;
  MIVPos fVerticalPos = 0;
  MIVPos fHeight = kDefaultGroupRepresentationHeight;
  bool fIsCollapsed = false;
  MIVPos fOldHeight = 0;
  MIRGBAColor fBackgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
  VostTime fLockedToTime = 0;
  bool fClipIsLocked = false;
  // The records written for the children and the colour live as long as the object, so
  // that no other object of the same archive can take their addresses (and instance ids).
  mutable VostObjCPtr<VostObjCMutableArray> fArchivedChildren;
  mutable VostObjCPtr<VostObjCColor> fArchivedColor;
};

// The version of the archive from which objects carry their previous height and collapse
// flag (and mementos their previous height).
inline constexpr unsigned long kMIObjectCollapseArchiveVersion = 0x10034;

// The undo snapshot of one interface object.
class MIObjectMemento : public VostObjCArchivable {
public:
  MIObjectMemento();
  static long LiveCount();

  TVostWSObjMemento* getWSObjMemento() const { return fWSObjectMemento.get(); }
  void setWSObjMemento(TVostWSObjMemento* memento);
  MIVPos getVerticalPos() const { return fVerticalPos; }
  void setVerticalPos(MIVPos v) { fVerticalPos = v; }
  MIVPos getHeight() const { return fHeight; }
  void setHeight(MIVPos h) { fHeight = h; }
  MIVPos getOldHeight() const { return fOldHeight; }
  void setOldHeight(MIVPos h) { fOldHeight = h; }
  // The object's own mute flag, not one that a solo elsewhere imposes.
  bool isMuted() const { return fIsMuted; }
  void setMuted(bool muted) { fIsMuted = muted; }
  bool isCollapsed() const { return fIsCollapsed; }
  void setIsCollapsed(bool collapsed) { fIsCollapsed = collapsed; }
  MIDocumentPort* divirizDoc() const { return fDivirizDoc; }
  void setDivirizDoc(MIDocumentPort* doc) { fDivirizDoc = doc; }
  MIObject* freezeSource() const { return fFreezeSource.get(); }
  MIObject* frozenObject() const { return fFrozenObject.get(); }
  void setFreezeSource(MIObject* o) { fFreezeSource = VostObjCPtr<MIObject>::Retain(o); }
  void setFrozenObject(MIObject* o) { fFrozenObject = VostObjCPtr<MIObject>::Retain(o); }
  bool contentHasBeenModified() const { return fContentHasBeenModifiedSinceLastFreezeOperation; }
  void setContentHasBeenModified(bool m) { fContentHasBeenModifiedSinceLastFreezeOperation = m; }

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIObjectMemento"; }
  void ForgetArchivedObjects() override;

protected:
  ~MIObjectMemento() override;

private:
  struct WSMementoDeleter {
    void operator()(TVostWSObjMemento* m) const;
  };
  std::unique_ptr<TVostWSObjMemento, WSMementoDeleter> fWSObjectMemento;
  MIVPos fVerticalPos = 0;
  MIVPos fHeight = 0;
  MIVPos fOldHeight = 0;
  bool fIsMuted = false;
  bool fIsCollapsed = false;
  MIDocumentPort* fDivirizDoc = nullptr;
  VostObjCPtr<MIObject> fFreezeSource;
  VostObjCPtr<MIObject> fFrozenObject;
  bool fContentHasBeenModifiedSinceLastFreezeOperation = false;
};

// A place of an interface object kept by the move commands.
class MIObjectPositionCombo : public VostObjCArchivable {
public:
  MIObjectPositionCombo() = default;
  MIObjectPositionCombo(MIVPos y, VostTime x, MIObject* parent) : fOriginY(y), fOriginX(x) { setParent(parent); }

  void setParent(MIObject* parent) { fParent = VostObjCPtr<MIObject>::Retain(parent); }
  MIObject* parent() const { return fParent.get(); }

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIObjectPositionCombo"; }
  void ForgetArchivedObjects() override { fParent.reset(); }

  MIVPos fOriginY = 0;
  VostTime fOriginX = 0;

protected:
  ~MIObjectPositionCombo() override = default;

private:
  VostObjCPtr<MIObject> fParent;
};

// Registers the archived classes of the interface model with the application's archive
// handler; idempotent.
void MIRegisterModelClasses();
