#include "Source/MI/Model/MIDocumentModel.h"

#include <cerrno>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "Source/MI/Model/MIArchivedLists.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/MI/_Commands/MIFreezeRender.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/TVideoXFadeEffect.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "Zz/ZzException.h"

// --- MIMarker

VostObjCArchivable* MIMarker::initFromArchive(VostArchiveHandler* handler) {
  if (VostObjCArchivable::initFromArchive(handler) == nullptr)
    return nullptr;
  fTime = handler->ReadVostTime();
  return this;
}

bool MIMarker::writeToArchive(VostArchiveHandler* handler) const {
  return VostObjCArchivable::writeToArchive(handler) && handler->WriteVostTime(fTime);
}

// --- MIDocumentModel

MIDocumentModel::MIDocumentModel(TVostDoc* doc) : fDocPtr(doc) {}

MIDocumentModel::~MIDocumentModel() { releaseAllMembers(); }

void MIDocumentModel::releaseAllMembers() {
  fUndoStack.clear();
  fRedoStack.clear();
  fMarkers.clear();
  fSavedViews.clear();
  fOuttaHierarchyTransitionsPool.clear();
  fStrayMirrors.clear();
  // The interface tree lets go of its workspace objects before the root deletes them.
  MIReleaseRenderLinks(fTopLevelContainer.get());
  fTopLevelContainer.reset();
  // The document's dropped transitions go before its root.
  if (fDocPtr)
    fDocPtr->DeleteReleasedTransitions(true);
  fDocPtr.reset();
}

VostObjCPtr<MIDocumentModel> MIDocumentModel::initWithDocument(MIDocumentPort* document, const std::string& fileName,
                                                              int workingCodec, std::string* packagePath,
                                                              bool folderMade) {
  const std::string path = fileName + ".ZOK";
  if (!folderMade && mkdir(path.c_str(), 0777) != 0)
    return {};
  TVostDoc* doc = nullptr;
  try {
    doc = new TVostDoc(path.c_str(), true, workingCodec);
  } catch (ZzException* e) {
    e->DefaultCatcher();
    delete e;
  } catch (const std::exception&) {
    // A path the engine cannot hold: no document, as when the folder cannot be made.
  }
  if (doc == nullptr) {
    // The package folder was made for this document only.
    if (!folderMade)
      rmdir(path.c_str());
    return {};
  }
  auto model = VostObjCPtr<MIDocumentModel>::Adopt(new MIDocumentModel(doc));
  model->fDocument = document;
  if (packagePath != nullptr)
    *packagePath = path;
  return model;
}

void MIDocumentModel::setTopLevelContainer(MIObject* object) {
  fTopLevelContainer = VostObjCPtr<MIObject>::Retain(object);
}

long MIDocumentModel::addMarkerAtTime(VostTime t) {
  fMarkers.push_back(VostObjCPtr<MIMarker>::Adopt(new MIMarker(t)));
  return static_cast<long>(fMarkers.size()) - 1;
}

void MIDocumentModel::removeMarker(long index) {
  if (index >= 0 && index < getMarkerCount())
    fMarkers.erase(fMarkers.begin() + index);
}

void MIDocumentModel::moveMarker(long index, VostTime t) {
  if (index >= 0 && index < getMarkerCount())
    fMarkers[static_cast<size_t>(index)]->setTime(t);
}

VostObjCArchivable* MIDocumentModel::initFromArchive(VostArchiveHandler* handler) {
  if (VostObjCArchivable::initFromArchive(handler) == nullptr)
    return nullptr;
  releaseAllMembers();
  fDidUnarchivingDirtifyDoc = false;
  VostArchivable* root = handler->ReadCPPObject();
  auto* doc = dynamic_cast<TVostDoc*>(root);
  if (doc == nullptr)
    handler->FailRead("the document model has no document root");
  fDocPtr.reset(doc);
  fDidUnarchivingDirtifyDoc = doc->GetAudioChunkFileManagerDidDirtifyDoc();
  fTopLevelContainer = VostObjCPtr<MIObject>::Retain(static_cast<MIObject*>(handler->ReadObjCObject("MIObject")));
  CheckTreeMirrorsTheDocument(handler);
  // Undo history in a file is never trusted: whatever the two records hold is read past and
  // dropped, and the document opens with empty stacks.
  (void)handler->ReadObjCObject();
  (void)handler->ReadObjCObject();
  fMarkers = MIReadObjectList<MIMarker>(handler, "the document's markers");
  fSavedViews = MIReadObjectList<MIOverviewSavedView>(handler, "the document's saved views");
  const auto unusable = std::erase_if(fSavedViews, [](const VostObjCPtr<MIOverviewSavedView>& view) {
    return !view->hasValidZoomIndexes();
  });
  if (unusable > 0)
    fDidUnarchivingDirtifyDoc = true;
  fOuttaHierarchyTransitionsPool = MIReadObjectList<MIObject>(handler, "the document's transition pool");
  (void)handler->ReadObjCObject();
  fSignatureNumerator = static_cast<int32_t>(handler->ReadSInt32());
  fSignatureDenominator = static_cast<int32_t>(handler->ReadSInt32());
  fTempo = static_cast<int32_t>(handler->ReadSInt32());
  (void)handler->ReadSInt32();
  (void)handler->ReadSInt32();
  return this;
}

// The interface tree mirrors the document's own tree. An interface record naming a workspace
// object outside it (a record of its own, which nothing would own once the read succeeds,
// or an object the document keeps elsewhere) is a damaged file, with one exception: a
// transition's mirror whose transition was read on its own, in no tree. The workspace tree
// is whole then and only the mirror is stale: it is noted, and left out once the read has
// succeeded (dropStrayMirrors).
void MIDocumentModel::CheckTreeMirrorsTheDocument(VostArchiveHandler* handler) {
  fStrayMirrors.clear();
  if (fTopLevelContainer.get() == nullptr)
    return;
  const TVostWSObj* tlc = fDocPtr->GetTLC();
  if (fTopLevelContainer->WSObject() != tlc)
    handler->FailRead("the interface tree's root does not mirror the document's top-level container");
  std::vector<MIObject*> all;
  fTopLevelContainer->putAllFamilyInFlatArrayIncludingSelf(&all);
  for (MIObject* object : all) {
    const TVostWSObj* ws = object->WSObject();
    if (ws == nullptr || ws == tlc || (tlc != nullptr && ws->IsDescendantOf(tlc)))
      continue;
    const bool staleTransitionMirror = dynamic_cast<const TVideoXFadeEffect*>(ws) != nullptr &&
                                       ws->GetParent() == nullptr && ws->GetDoc() == fDocPtr.get() &&
                                       object->getChildren().empty() && object->parentObject() != nullptr;
    if (!staleTransitionMirror)
      handler->FailRead("an interface object mirrors a workspace object outside the document's tree");
    fStrayMirrors.push_back(VostObjCPtr<MIObject>::Retain(object));
  }
}

long MIDocumentModel::dropStrayMirrors() {
  const long dropped = static_cast<long>(fStrayMirrors.size());
  for (const VostObjCPtr<MIObject>& object : fStrayMirrors) {
    auto* transition = static_cast<TVideoXFadeEffect*>(object->WSObject());
    if (MIObject* parent = object->parentObject())
      parent->removeChild(object.get());
    object->setVostWSObject(nullptr);
    // The document owns released transitions until nothing mirrors them.
    fDocPtr->AddReleasedTransition(transition);
  }
  fStrayMirrors.clear();
  if (dropped > 0)
    fDidUnarchivingDirtifyDoc = true;
  return dropped;
}

bool MIDocumentModel::writeToArchive(VostArchiveHandler* handler) const {
  auto markers = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
  for (const VostObjCPtr<MIMarker>& m : fMarkers)
    markers->addObject(m.get());
  auto views = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
  for (const VostObjCPtr<MIOverviewSavedView>& v : fSavedViews)
    views->addObject(v.get());
  auto pool = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
  for (const VostObjCPtr<MIObject>& t : fOuttaHierarchyTransitionsPool)
    pool->addObject(t.get());
  fArchivedLists = {markers, views, pool};
  const long numerator = fSignatureNumerator;
  const long denominator = fSignatureDenominator;
  const long tempo = fTempo;
  const long zero = 0;
  return VostObjCArchivable::writeToArchive(handler) && handler->WriteCPPObject(fDocPtr.get()) &&
         handler->WriteObjCObject(fTopLevelContainer.get()) && handler->WriteObjCObject(nullptr) &&
         handler->WriteObjCObject(nullptr) && handler->WriteObjCObject(markers.get()) &&
         handler->WriteObjCObject(views.get()) && handler->WriteObjCObject(pool.get()) &&
         handler->WriteObjCObject(nullptr) && handler->WriteSInt32(numerator) && handler->WriteSInt32(denominator) &&
         handler->WriteSInt32(tempo) && handler->WriteSInt32(zero) && handler->WriteSInt32(zero);
}

void MIDocumentModel::ForgetArchivedObjects() {
  // A failed read deletes the engine objects it made itself, the root among them.
  (void)fDocPtr.release();
  fTopLevelContainer.reset();
  fStrayMirrors.clear();
  fMarkers.clear();
  fSavedViews.clear();
  fOuttaHierarchyTransitionsPool.clear();
}
