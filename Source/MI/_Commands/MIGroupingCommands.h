#pragma once
// Grouping: putting selected objects into a new container. "Create Group" makes an empty
// group of 10 seconds and, when the selection allows it, encloses the selection in it;
// "Create <processor>" does the same with an audio processor, a container whose effect
// plug-in processes what it holds. Enclosing is the shared step: the empty container takes
// the selection's extent, moves into the selection's common parent, and the selected
// objects move into it keeping their places on the timeline.
//
// Every step is undone from snapshots taken before it: the objects' places (with their
// index in the parent's stack) and the stacking orders the moves change.

#include <string>
#include <utility>
#include <vector>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/MI/Model/MIWeakRef.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/MI/_Commands/MIEditSupport.h"

class MIDeleteCommand;
class MIDocumentPort;
class MIObject;
class MIObjectMemento;
class TVostWSObj;

// The places of some objects (parent, snapshot with the index in the parent's stack) and
// the stacking orders of the holders a move changes, put back in one call. An order holds
// the children weakly: one gone since (a transition the update of transitions replaced) is
// passed over.
class MIPlacesSnapshot {
public:
  void addObject(MIObject* object);
  // The order of the holder's children, and of every ancestor's.
  void addHolderChain(MIObject* holder);
  void restore();
  void clear();

private:
  struct Place {
    VostObjCPtr<MIObject> object;
    VostObjCPtr<MIObject> parent;
    VostObjCPtr<MIObjectMemento> memento;
  };
  std::vector<Place> fPlaces;
  std::vector<std::pair<VostObjCPtr<MIObject>, std::vector<MIWeakRef<MIObject>>>> fOrders;
};

class MIEncloseSelectionCommand : public MICommand {
public:
  // An objects selection that is not only video transitions.
  static bool supportsSelection(const MIWSSelection* selection);

  MIEncloseSelectionCommand() = default;
  explicit MIEncloseSelectionCommand(const MIWSSelection* selection);

  void setContainer(MIObject* container);
  MIObject* container() const { return fContainer.get(); }

  std::string commandName() const override { return "EncloseSelection"; }
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIEncloseSelectionCommand"; }
  void ForgetArchivedObjects() override;

protected:
  long doIt() override;
  void undoIt() override;
  void redoIt() override { doIt(); }

private:
  void growHoldersUpwards();
  void liftObjectsAbove(MIObject* holder, const MIRect& frame, MIVPos floor,
                        const std::vector<const MIObject*>& staying);

  VostObjCPtr<MIObject> fContainer;
  MIPlacesSnapshot fBefore;
  // The holders made taller for the container's bands, each with its frame before.
  std::vector<std::pair<VostObjCPtr<MIObject>, MIRect>> fGrownHolders;
};

// What the group and the processor commands share: a new container placed in the parent
// at the position, filled by an enclose step, deleted on undo and put back on redo.
class MINewContainerCommand : public MICommand {
public:
  void setPosition(MIPoint position) { fPosition = position; }
  // Null: the document's top-level container.
  void setParent(MIObject* parent) { fParent = VostObjCPtr<MIObject>::Retain(parent); }
  void setDocument(MIDocumentPort* document) { fDivirizDoc = document; }
  MIObject* getCreatedObject() const { return fCreatedObject.get(); }
  MIEncloseSelectionCommand* encloseCommand() const { return fEncloseCommand.get(); }

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  void ForgetArchivedObjects() override;

protected:
  MINewContainerCommand() = default;
  explicit MINewContainerCommand(const MIWSSelection* selection);
  ~MINewContainerCommand() override;

  // The new workspace container, named and set up; null (after logging why) when none.
  virtual TVostWSObj* makeContainer(MIDocumentPort* document) = 0;
  // Places a new container made by makeContainer and encloses the selection in it.
  long placeAndEnclose();

  void undoIt() override;
  void redoIt() override;

  MIDocumentPort* document() const;

  MIPoint fPosition = MIZeroPoint;
  VostObjCPtr<MIObject> fParent;
  MIDocumentPort* fDivirizDoc = nullptr;
  VostObjCPtr<MIEncloseSelectionCommand> fEncloseCommand;
  VostObjCPtr<MIDeleteCommand> fDeleteCommand;
  VostObjCPtr<MIObject> fCreatedObject;
  MIParentEnlargement fEnlarge;
  // The stacking orders placing the container changes (its parent's ancestors are lifted).
  MIPlacesSnapshot fOrdersBefore;
  MIPlacesSnapshot fOrdersAfter;
};

class MICreateContainerCommand : public MINewContainerCommand {
public:
  // Nothing selected, or an objects selection that is not only video transitions.
  static bool supportsSelection(const MIWSSelection* selection);
  // The number the next group's name takes ("group 1" is the first of the process).
  static long NextGroupNumber();

  MICreateContainerCommand() = default;
  explicit MICreateContainerCommand(const MIWSSelection* selection);

  std::string commandName() const override { return "Create Group"; }
  std::string archClassName() const override { return "MICreateContainerCommand"; }

protected:
  TVostWSObj* makeContainer(MIDocumentPort* document) override;
  long doIt() override;
};

class MICreateAudioProcessorCommand : public MINewContainerCommand {
public:
  MICreateAudioProcessorCommand() = default;
  MICreateAudioProcessorCommand(MIDocumentPort* document, const MIWSSelection* selection);

  // The plug-in: class `index` of the host's set `set`; `name` is the menu item's title.
  void setSet(int set, int index, const std::string& name);

  std::string commandName() const override { return "Create " + fProcName; }
  std::string archClassName() const override { return "MICreateAudioProcessorCommand"; }
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;

protected:
  TVostWSObj* makeContainer(MIDocumentPort* document) override;
  long doIt() override { return placeAndEnclose(); }

private:
  int fSet = 0;
  int fIndex = 0;
  std::string fProcName;
  mutable VostObjCPtr<VostObjCArchivable> fArchivedName;
};

// Ten seconds of document time (MITime's seconds at the document's rates), in audio frames.
VostTime MITenSecondsOf(MIDocumentPort* document);
