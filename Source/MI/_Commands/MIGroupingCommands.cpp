#include "Source/MI/_Commands/MIGroupingCommands.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MITime.h"
#include "Source/MI/Model/MISelectionLog.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MIDeleteCommands.h"
#include "Source/QUEX/TQUEXHost.h"
#include "Source/QUEX/VQUEXPluginClass.h"
#include "Source/QUEX/VQUEXPluginSet.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/Archive/VostCocoaValues.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostWSObjMemento.h"
#include "Zz/ZzUserCommandLog.h"

namespace {

std::atomic<long> gGroupCounter{0};

VostObjCPtr<MIWSSelection> WithoutTransitions(const MIWSSelection* selection) {
  if (selection == nullptr)
    return {};
  VostObjCPtr<MIWSSelection> copy = selection->copy();
  copy->discardVideoTransitions();
  return copy;
}

bool OverlapInTime(const MIRect& a, const MIRect& b) {
  return a.origin.time < MIMaxX(b) && b.origin.time < MIMaxX(a);
}

// Whether `object` stays where it is while a new container takes room: one of `objects`, or
// a transition, which stands between its clips and is placed by the transitions' own pass.
bool Stays(const std::vector<const MIObject*>& objects, const MIObject* object) {
  return object->getType() == kMITypeTransition || std::find(objects.begin(), objects.end(), object) != objects.end();
}

long WSIndexOf(const MIObjectMemento* memento) {
  const TVostWSObjMemento* ws = memento != nullptr ? memento->getWSObjMemento() : nullptr;
  return ws != nullptr ? ws->fIndexInParent : 0;
}

}  // namespace

VostTime MITenSecondsOf(MIDocumentPort* document) {
  TVostDoc* doc = document != nullptr ? document->vostDocument() : nullptr;
  if (doc == nullptr)
    return 10 * 48000;
  // Document time: at the drop-frame rate ten seconds of time code are 300 frames at 29.97
  // a second, a little longer than ten seconds of audio.
  const TVostMasterMovie* movie = doc->GetMasterMovie();
  MITime time(static_cast<int32_t>(doc->GetAudioFrameRate()),
              MITime::VideoFrameRateIndexForCodec(movie != nullptr ? movie->GetWorkingCodecType() : -1));
  time.setSeconds(10);
  return time.getVostTime();
}

// --- places

void MIPlacesSnapshot::addObject(MIObject* object) {
  fPlaces.push_back({VostObjCPtr<MIObject>::Retain(object), VostObjCPtr<MIObject>::Retain(object->parentObject()),
                     object->getMemento()});
}

void MIPlacesSnapshot::addHolderChain(MIObject* holder) {
  for (MIObject* o = holder; o != nullptr; o = o->parentObject()) {
    std::vector<MIWeakRef<MIObject>> order;
    order.reserve(o->getChildren().size());
    for (const VostObjCPtr<MIObject>& child : o->getChildren())
      order.push_back(child->weak());
    fOrders.emplace_back(VostObjCPtr<MIObject>::Retain(o), std::move(order));
  }
}

void MIPlacesSnapshot::restore() {
  // The engine puts each object back at its index in its parent's list: lowest first.
  std::vector<Place> byIndex = fPlaces;
  std::stable_sort(byIndex.begin(), byIndex.end(), [](const Place& a, const Place& b) {
    return WSIndexOf(a.memento.get()) < WSIndexOf(b.memento.get());
  });
  for (const Place& place : byIndex) {
    if (MIObject* now = place.object->parentObject(); now != place.parent.get()) {
      if (now != nullptr)
        now->removeChild(place.object.get());
      if (place.parent)
        place.parent->addChild(place.object.get());
    }
    place.object->setMemento(place.memento.get());
  }
  for (const auto& [holder, order] : fOrders)
    for (const MIWeakRef<MIObject>& child : order)
      if (MIObject* stillThere = child.get())
        holder->moveChildToTopOfStack(stillThere);
  for (const Place& place : fPlaces)
    place.object->recursivelyRecreateFrame();
}

void MIPlacesSnapshot::clear() {
  fPlaces.clear();
  fOrders.clear();
}

// --- enclose

bool MIEncloseSelectionCommand::supportsSelection(const MIWSSelection* selection) {
  if (selection == nullptr || selection->containsOnlyVideoTransitions())
    return false;
  return selection->type() == MIWSSelection::kObjectsType;
}

MIEncloseSelectionCommand::MIEncloseSelectionCommand(const MIWSSelection* selection) {
  setSelection(WithoutTransitions(selection).get());
  modifiedVideoHierarchy();
  modifiedAudioHierarchy();
  overviewNeedsUpdate();
}

void MIEncloseSelectionCommand::setContainer(MIObject* container) {
  fContainer = VostObjCPtr<MIObject>::Retain(container);
}

long MIEncloseSelectionCommand::doIt() {
  MIObject* container = fContainer.get();
  if (container == nullptr || !container->isContainer() || !container->getChildren().empty() ||
      selection() == nullptr)
    return kMICommandFailed;
  const std::vector<MISelectionEntry> entries = selection()->putRepsInArrayAndRemoveDescendants();
  if (entries.empty())
    return kMICommandFailed;
  MIRect frame = MIZeroRect;
  MIObject* parent = entries.front().object->parentObject();
  for (const MISelectionEntry& entry : entries) {
    MIObject* object = entry.object.get();
    if (object->parentObject() != parent || object == container || parent == nullptr)
      return kMICommandFailed;
    const MIRect objectFrame = object->modelFrame();
    frame = MIEqualRects(frame, MIZeroRect) ? objectFrame : MIUnionRect(frame, objectFrame);
  }

  fBefore.clear();
  fBefore.addObject(container);
  for (const MISelectionEntry& entry : entries)
    fBefore.addObject(entry.object.get());
  fBefore.addHolderChain(parent);
  if (container->parentObject() != parent)
    fBefore.addHolderChain(container->parentObject());

  std::vector<const MIObject*> staying{container};
  for (const MISelectionEntry& entry : entries)
    staying.push_back(entry.object.get());

  // The container goes where the objects are, with their extent and room for its own
  // bands: its title band and header above them, its footer below (as far as the parent's
  // bottom and the free room under the objects allow). Spanning the objects exactly, it
  // would lie wholly under them, its title band hidden by theirs and out of the mouse's
  // reach.
  MIVPos below = std::clamp<MIVPos>(frame.origin.vpos, 0, kRepFooterHeight);
  for (const VostObjCPtr<MIObject>& child : parent->getChildren()) {
    const MIRect r = child->modelFrame();
    if (!Stays(staying, child.get()) && OverlapInTime(r, frame) && MIMaxY(r) <= frame.origin.vpos)
      below = std::min(below, frame.origin.vpos - MIMaxY(r));
  }
  const MIVPos top = MIMaxY(frame);
  frame.origin.vpos -= below;
  frame.size.height += below + kRepHeaderHeight + container->getTitleHeight();
  fGrownHolders.clear();
  for (MIObject* holder = parent; holder != nullptr; holder = holder->parentObject())
    fGrownHolders.emplace_back(VostObjCPtr<MIObject>::Retain(holder), holder->modelFrame());
  // What stands above the objects makes room for the bands instead of lying under them.
  liftObjectsAbove(parent, frame, top, staying);
  if (container->parentObject() != parent)
    container->moveToObject(parent, frame.origin.time, frame.origin.vpos);
  container->setModelFrame(frame);
  // The objects keep their places on the timeline: inside the container, their times
  // and heights count from its origin.
  for (const MISelectionEntry& entry : entries) {
    MIObject* object = entry.object.get();
    const MIRect objectFrame = object->modelFrame();
    object->moveToObject(container, objectFrame.origin.time - frame.origin.time,
                         objectFrame.origin.vpos - frame.origin.vpos);
  }
  growHoldersUpwards();
  container->recursivelyRecreateFrame();
  container->setRepresentationsNeedDisplay();
  return kMICommandDone;
}

// The container's title band may now rise above the top of the holder it lies in: the
// holder, and each holder above it, grows upwards to keep it in view and within reach of
// the mouse, and what stands above a grown holder is lifted clear of it. Nothing moves
// down, so nothing already in place moves on the timeline.
void MIEncloseSelectionCommand::growHoldersUpwards() {
  std::vector<std::pair<VostObjCPtr<MIObject>, MIRect>> grown;
  for (const auto& [holder, before] : fGrownHolders) {
    const MIRect now = holder->modelFrame();
    const MIRect content = holder->minimalRectToFitContent();
    if (MIEqualRects(content, MIZeroRect) || MIMaxY(content) <= MIMaxY(now))
      break;
    MIRect taller = now;
    taller.size.height = MIMaxY(content) - now.origin.vpos;
    holder->setModelFrame(taller);
    grown.emplace_back(holder, before);
    if (MIObject* outer = holder->parentObject())
      liftObjectsAbove(outer, taller, MIMaxY(now), {holder.get()});
  }
  fGrownHolders = std::move(grown);
}

// The objects of `holder` standing at or above `floor` (those of `staying` aside) rise
// together, as far as it takes for none of them to overlap `frame` in time and height:
// they keep their places relative to one another, and to their own content.
void MIEncloseSelectionCommand::liftObjectsAbove(MIObject* holder, const MIRect& frame, MIVPos floor,
                                                 const std::vector<const MIObject*>& staying) {
  MIVPos lift = 0;
  for (const VostObjCPtr<MIObject>& child : holder->getChildren()) {
    const MIRect r = child->modelFrame();
    if (!Stays(staying, child.get()) && r.origin.vpos >= floor && OverlapInTime(r, frame))
      lift = std::max(lift, MIMaxY(frame) - r.origin.vpos);
  }
  if (lift <= 0)
    return;
  // The children change places as they move: the list is copied first.
  const std::vector<VostObjCPtr<MIObject>> children = holder->getChildren();
  for (const VostObjCPtr<MIObject>& child : children) {
    MIRect r = child->modelFrame();
    if (Stays(staying, child.get()) || r.origin.vpos < floor)
      continue;
    fBefore.addObject(child.get());
    r.origin.vpos += lift;
    child->setModelFrame(r);
  }
}

void MIEncloseSelectionCommand::undoIt() {
  fBefore.restore();
  for (auto it = fGrownHolders.rbegin(); it != fGrownHolders.rend(); ++it)
    it->first->setModelFrame(it->second);
}

VostObjCArchivable* MIEncloseSelectionCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  // Resize, move-selection and move-self records: this command keeps snapshots of its own
  // instead and writes the three as nil; records of other writers are read and let go.
  for (int i = 0; i < 3; ++i)
    (void)MIReadObject<MICommand>(handler, nullptr);
  return handler->HasReadFailed() ? nullptr : this;
}

bool MIEncloseSelectionCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MICommand::writeToArchive(handler) && handler->WriteObjCObject(nullptr) &&
         handler->WriteObjCObject(nullptr) && handler->WriteObjCObject(nullptr);
}

void MIEncloseSelectionCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fContainer.reset();
  fBefore.clear();
  fGrownHolders.clear();
}

// --- a new container

MINewContainerCommand::MINewContainerCommand(const MIWSSelection* selection) {
  setSelection(WithoutTransitions(selection).get());
}

MINewContainerCommand::~MINewContainerCommand() = default;

MIDocumentPort* MINewContainerCommand::document() const {
  if (fDivirizDoc != nullptr)
    return fDivirizDoc;
  if (fParent && fParent->divirizDoc() != nullptr)
    return fParent->divirizDoc();
  if (selection() != nullptr && selection()->count() > 0)
    return selection()->objectAtIndex(0).object->divirizDoc();
  return nullptr;
}

long MINewContainerCommand::placeAndEnclose() {
  MIDocumentPort* doc = document();
  MIObject* parent = fParent ? fParent.get() : (doc != nullptr ? doc->topLevelContainer() : nullptr);
  if (doc == nullptr || parent == nullptr)
    return kMICommandFailed;
  TVostWSObj* ws = makeContainer(doc);
  if (ws == nullptr)
    return kMICommandFailed;
  ws->_SetLength(MITenSecondsOf(doc));
  ws->SetVAORouting(MIGetSelectionVAORouting(selection()));
  auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
  object->setDivirizDoc(doc);

  fOrdersBefore.clear();
  fOrdersBefore.addHolderChain(parent);
  object->moveToObject(parent, fPosition.time, fPosition.vpos);
  object->createAllRepresentations();
  fEnlarge = MIParentEnlargement();
  fEnlarge.enlargeIfNeeded(parent);
  fOrdersAfter.clear();
  fOrdersAfter.addHolderChain(parent);
  fCreatedObject = object;

  fEncloseCommand.reset();
  if (MIEncloseSelectionCommand::supportsSelection(selection())) {
    fEncloseCommand = VostObjCPtr<MIEncloseSelectionCommand>::Adopt(new MIEncloseSelectionCommand(selection()));
    fEncloseCommand->setContainer(object.get());
    // A selection that cannot be enclosed leaves the empty container.
    if (fEncloseCommand->_doIt() == kMICommandFailed)
      fEncloseCommand.reset();
  }
  return kMICommandDone;
}

void MINewContainerCommand::undoIt() {
  if (fEncloseCommand && fEncloseCommand->canUndoIt())
    fEncloseCommand->_undoIt();
  fEnlarge.undo();
  if (!fDeleteCommand) {
    fDeleteCommand = MIDeleteCommand::withObject(fCreatedObject.get());
    fDeleteCommand->_doIt();
  } else {
    fDeleteCommand->_redoIt();
  }
  fOrdersBefore.restore();
}

void MINewContainerCommand::redoIt() {
  if (fDeleteCommand && fDeleteCommand->canUndoIt())
    fDeleteCommand->_undoIt();
  fOrdersAfter.restore();
  fEnlarge.redo();
  if (fEncloseCommand && fEncloseCommand->canRedoIt())
    fEncloseCommand->_redoIt();
}

VostObjCArchivable* MINewContainerCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  // The placing move: this command places the container itself and writes nil.
  (void)MIReadObject<MICommand>(handler, nullptr);
  fEncloseCommand = MIReadObject<MIEncloseSelectionCommand>(handler, "MIEncloseSelectionCommand");
  fDeleteCommand = MIReadObject<MIDeleteCommand>(handler, "MIDeleteCommand");
  fCreatedObject = MIReadObject<MIObject>(handler, "MIObject");
  return handler->HasReadFailed() ? nullptr : this;
}

bool MINewContainerCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MICommand::writeToArchive(handler) && handler->WriteObjCObject(nullptr) &&
         handler->WriteObjCObject(fEncloseCommand.get()) && handler->WriteObjCObject(fDeleteCommand.get()) &&
         handler->WriteObjCObject(fCreatedObject.get());
}

void MINewContainerCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fEncloseCommand.reset();
  fDeleteCommand.reset();
  fCreatedObject.reset();
  fParent.reset();
  fOrdersBefore.clear();
  fOrdersAfter.clear();
}

// --- group

bool MICreateContainerCommand::supportsSelection(const MIWSSelection* selection) {
  if (selection == nullptr)
    return true;
  if (selection->containsOnlyVideoTransitions())
    return false;
  return selection->type() == MIWSSelection::kObjectsType;
}

long MICreateContainerCommand::NextGroupNumber() { return gGroupCounter.load() + 1; }

MICreateContainerCommand::MICreateContainerCommand(const MIWSSelection* selection)
    : MINewContainerCommand(selection) {
  modifiedVideoHierarchy();
}

TVostWSObj* MICreateContainerCommand::makeContainer(MIDocumentPort* document) {
  const std::string name = "group " + std::to_string(++gGroupCounter);
  return new TVostContainer(name.c_str(), document->vostDocument());
}

long MICreateContainerCommand::doIt() {
  const long result = placeAndEnclose();
  if (result == kMICommandDone)
    overviewNeedsUpdate();
  return result;
}

// --- audio processor

MICreateAudioProcessorCommand::MICreateAudioProcessorCommand(MIDocumentPort* document,
                                                             const MIWSSelection* selection)
    : MINewContainerCommand(selection) {
  fDivirizDoc = document;
  modifiedAudioHierarchy();
}

void MICreateAudioProcessorCommand::setSet(int set, int index, const std::string& name) {
  fSet = set;
  fIndex = index;
  fProcName = name;
}

TVostWSObj* MICreateAudioProcessorCommand::makeContainer(MIDocumentPort* document) {
  TVostDoc* doc = document->vostDocument();
  TQUEXHost* host = TVostMediaEngine::QUEXHost();
  VQUEXPluginSet* set = host != nullptr && fSet >= 0 && fSet < host->GetNbPluginSets() ? host->GetPluginSet(fSet)
                                                                                        : nullptr;
  const VQUEXPluginClass* pluginClass =
      set != nullptr && fIndex >= 0 && fIndex < set->GetNbPluginClasses() ? set->GetPluginClass(fIndex) : nullptr;
  if (doc == nullptr || pluginClass == nullptr) {
    LogUserCommandF("Null object returned while trying to create a container");
    return nullptr;
  }
  auto* container = new TVostContainer("", doc);
  // The new instance gets the output's rate and buffer length before its first use.
  container->InstallAudioPlugin(pluginClass);
  char name[1024];
  std::snprintf(name, sizeof name, "%s %u", pluginClass->GetPluginName(),
                doc->GetAndIncrNextIndexForAudioPluginClass(pluginClass));
  container->SetNameCopy(name);
  return container;
}

VostObjCArchivable* MICreateAudioProcessorCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MINewContainerCommand::initFromArchive(handler) == nullptr)
    return nullptr;
  VostObjCPtr<VostObjCString> name = MIReadObject<VostObjCString>(handler, "NSString");
  fProcName = name ? name->text() : std::string();
  return handler->HasReadFailed() ? nullptr : this;
}

bool MICreateAudioProcessorCommand::writeToArchive(VostArchiveHandler* handler) const {
  auto name = VostObjCPtr<VostObjCString>::Adopt(new VostObjCString(fProcName));
  fArchivedName = VostObjCPtr<VostObjCArchivable>::Retain(name.get());
  return MINewContainerCommand::writeToArchive(handler) && handler->WriteObjCObject(name.get());
}
