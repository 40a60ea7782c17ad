#pragma once
// The interface side of one document: it owns the engine's document root and the interface
// object of its top-level container, the undo and redo stacks of the commands run on it,
// the markers, the overview's saved views, the pool of transitions kept out of the
// hierarchy, and the tempo and time signature. It is the root of the document archive.
// It has no edit logic of its own: the document pushes and pops its stacks, and commands
// change the tree through the interface objects.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/MI/Model/MIOverviewSavedView.h"
#include "Source/Vost/Archive/VostCocoaValues.h"
#include "Source/Vost/Archive/VostObjCArchivable.h"

class MICommand;
class MIDocumentPort;
class MIObject;
class TVostDoc;

// A document marker: a time, without a name.
class MIMarker : public VostObjCArchivable {
public:
  MIMarker() = default;
  explicit MIMarker(VostTime t) : fTime(t) {}
  VostTime time() const { return fTime; }
  void setTime(VostTime t) { fTime = t; }

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIMarker"; }

private:
  VostTime fTime = 0;
};

class MIDocumentModel : public VostObjCArchivable {
public:
  // A model for a new document whose package is `fileName` with ".ZOK" appended: the
  // package folder is made (it must not exist yet; with `folderMade`, the caller made it)
  // and a document root is built in it. Null when either fails; a root that throws is
  // reported through its exception. A folder made here is removed again on failure.
  static VostObjCPtr<MIDocumentModel> initWithDocument(MIDocumentPort* document, const std::string& fileName,
                                                       int workingCodec, std::string* packagePath = nullptr,
                                                       bool folderMade = false);
  // A model over a document root made elsewhere (owned from now on).
  explicit MIDocumentModel(TVostDoc* doc = nullptr);

  TVostDoc* vostDocument() const { return fDocPtr.get(); }
  MIObject* topLevelContainer() const { return fTopLevelContainer.get(); }
  void setTopLevelContainer(MIObject* object);
  std::vector<VostObjCPtr<MICommand>>& undoStack() { return fUndoStack; }
  std::vector<VostObjCPtr<MICommand>>& redoStack() { return fRedoStack; }
  std::vector<VostObjCPtr<MIObject>>& outtaHierarchyTransitionsPool() { return fOuttaHierarchyTransitionsPool; }
  // The overview's saved views, newest first. A view read with zoom indexes outside the
  // tables is dropped on reading, which marks the document as changed by the read.
  std::vector<VostObjCPtr<MIOverviewSavedView>>& savedViews() { return fSavedViews; }
  const std::vector<VostObjCPtr<MIOverviewSavedView>>& savedViews() const { return fSavedViews; }
  long savedViewCount() const { return static_cast<long>(fSavedViews.size()); }
  MIDocumentPort* document() const { return fDocument; }
  void setDocument(MIDocumentPort* document) { fDocument = document; }

  int32_t signatureNumerator() const { return fSignatureNumerator; }
  int32_t signatureDenominator() const { return fSignatureDenominator; }
  int32_t tempo() const { return fTempo; }
  void setSignatureNumerator(int32_t n) { fSignatureNumerator = n; }
  void setSignatureDenominator(int32_t d) { fSignatureDenominator = d; }
  void setTempo(int32_t t) { fTempo = t; }
  bool didUnarchivingDirtifyDoc() const { return fDidUnarchivingDirtifyDoc; }
  // After a read that succeeded: leaves out the stale transition mirrors the read accepted
  // (mirrors whose transition the archive held on its own, outside the document's tree), the
  // document taking those transitions as released ones. Answers how many were left out.
  long dropStrayMirrors();

  long addMarkerAtTime(VostTime t);
  void removeMarker(long index);
  void moveMarker(long index, VostTime t);
  long getMarkerCount() const { return static_cast<long>(fMarkers.size()); }
  VostTime getMarker(long index) const { return fMarkers.at(static_cast<size_t>(index))->time(); }

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MIDocumentModel"; }
  void ForgetArchivedObjects() override;

protected:
  ~MIDocumentModel() override;

private:
  void releaseAllMembers();
  void CheckTreeMirrorsTheDocument(VostArchiveHandler* handler);

  std::unique_ptr<TVostDoc> fDocPtr;
  VostObjCPtr<MIObject> fTopLevelContainer;
  std::vector<VostObjCPtr<MICommand>> fUndoStack;
  std::vector<VostObjCPtr<MICommand>> fRedoStack;
  std::vector<VostObjCPtr<MIMarker>> fMarkers;
  std::vector<VostObjCPtr<MIOverviewSavedView>> fSavedViews;
  MIDocumentPort* fDocument = nullptr;
  std::vector<VostObjCPtr<MIObject>> fOuttaHierarchyTransitionsPool;
  int32_t fSignatureNumerator = 4;
  int32_t fSignatureDenominator = 4;
  int32_t fTempo = 120;
  bool fDidUnarchivingDirtifyDoc = false;
  std::vector<VostObjCPtr<MIObject>> fStrayMirrors;
  // The lists written last live as long as the model (their addresses name them in the
  // archive being written).
  mutable std::vector<VostObjCPtr<VostObjCMutableArray>> fArchivedLists;
};
