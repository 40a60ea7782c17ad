/*
 * Makes new clips and carries out their undo, redo and archiving. The two audio commands build an
 * engine clip, wrap it in an interface object, put that into the hierarchy and then let the parent
 * grow around it. Undo takes the growth back first and then hands the created objects to delete
 * commands, which it makes at the first undo and keeps; redo undoes those deletions and enlarges
 * again, so no clip is built anew. The selection command only sets the fields of duplicate many in
 * its constructors and has it create its subcommands.
 */
#include "Source/MI/_Commands/MIClipCreationCommands.h"

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MIDeleteCommands.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/Archive/VostCocoaValues.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzException.h"

namespace {

// A new clip's interface object, in the document, placed in the parent, with its views.
VostObjCPtr<MIObject> PlaceNewClip(MEAudioClip* clip, MIDocumentPort* document, MIObject* parent, MIPoint at) {
  auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(clip));
  object->setDivirizDoc(document);
  object->moveToObject(parent, at.time, at.vpos);
  object->createAllRepresentations();
  object->setRepresentationsNeedDisplay();
  return object;
}

}  // namespace

// --- clip from chunk

MICreateAudioClipFromChunkCommand::MICreateAudioClipFromChunkCommand(const MEAudioChunk& chunk,
                                                                     MIDocumentPort* document)
    : fChunk(std::make_unique<MEAudioChunk>(chunk)), fDivirizDoc(document) {}

MICreateAudioClipFromChunkCommand::~MICreateAudioClipFromChunkCommand() = default;

long MICreateAudioClipFromChunkCommand::doIt() {
  // A default-constructed command has no chunk, and the parent comes from setParent alone, so a
  // run without either fails before anything is made.
  if (!fChunk || !fTargetParent)
    return kMICommandFailed;
  // Built before the parent is touched: if this throws, the hierarchy is as it was. The channel
  // count stays 0 unless setNbChannels was called.
  auto* clip = new MEAudioClip(*fChunk, fNbChannels, getCurrentProgressDialog());
  MIObject* parent = fTargetParent.get();
  // The places are recorded once before the clip goes in and once after the parent has grown, so
  // that undo and redo each have their own state to restore.
  fOrdersBefore.clear();
  fOrdersBefore.addHolderChain(parent);
  fCreatedObject = PlaceNewClip(clip, fDivirizDoc, parent, fTargetPosition);
  // Starts from an empty enlargement so that nothing of an earlier run is undone later. It has to
  // follow the placing, since the new clip is what the parent grows for.
  fEnlarge = MIParentEnlargement();
  fEnlarge.enlargeIfNeeded(parent);
  fOrdersAfter.clear();
  fOrdersAfter.addHolderChain(parent);
  modifiedAudioHierarchy();
  return kMICommandDone;
}

// The first undo creates the delete command and runs it. A redo then undoes that command, so the
// next undo has to redo it rather than do it a second time.
void MICreateAudioClipFromChunkCommand::undoIt() {
  fEnlarge.undo();
  if (!fDeleteCommand) {
    fDeleteCommand = MIDeleteCommand::withObject(fCreatedObject.get());
    fDeleteCommand->_doIt();
  } else {
    fDeleteCommand->_redoIt();
  }
  // Comes last, so that the recorded places have the final word over those the delete command
  // leaves.
  fOrdersBefore.restore();
}

void MICreateAudioClipFromChunkCommand::redoIt() {
  if (fDeleteCommand)
    fDeleteCommand->_undoIt();
  fOrdersAfter.restore();
  fEnlarge.redo();
}

// Reads in the order writeToArchive writes. Chunk, parent and position are not in the archive, so
// doIt of a command read back stops at its first check; its first undo makes a delete command from
// the object read here.
VostObjCArchivable* MICreateAudioClipFromChunkCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fCreatedObject = MIReadObject<MIObject>(handler, "MIObject");
  // The enlargement is kept as a snapshot of the parent, written as nil.
  (void)MIReadObject<MICommand>(handler, nullptr);
  // doIt does not run for a command read back, so the change to the audio hierarchy is announced
  // here as well.
  modifiedAudioHierarchy();
  return handler->HasReadFailed() ? nullptr : this;
}

bool MICreateAudioClipFromChunkCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MICommand::writeToArchive(handler) && handler->WriteObjCObject(fCreatedObject.get()) &&
         handler->WriteObjCObject(nullptr);
}

void MICreateAudioClipFromChunkCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fCreatedObject.reset();
}

// --- clips from takes

MICreateAudioClipsFromRecordedTakesCommand::MICreateAudioClipsFromRecordedTakesCommand(MIDocumentPort* document)
    : fDivirizDoc(document) {
  // Announced at construction, as doIt does not do it; initFromArchive covers a command built
  // without a document.
  modifiedAudioHierarchy();
}

MICreateAudioClipsFromRecordedTakesCommand::~MICreateAudioClipsFromRecordedTakesCommand() = default;

// Only notes the take. doIt makes the clips in the order of these calls, and createdObjects keeps
// that order.
void MICreateAudioClipsFromRecordedTakesCommand::addFile(MEAudioChunkFileIndex index, long channels, MIPoint position,
                                                         VostTime duration, const std::string& name) {
  fTakes.push_back({index, channels, position, duration, name});
}

long MICreateAudioClipsFromRecordedTakesCommand::doIt() {
  MIObject* top = fDivirizDoc != nullptr ? fDivirizDoc->topLevelContainer() : nullptr;
  TVostDoc* doc = fDivirizDoc != nullptr ? fDivirizDoc->vostDocument() : nullptr;
  if (top == nullptr || doc == nullptr)
    return kMICommandFailed;
  fCreatedObjects.clear();
  MIProgressBarDlgManager* progress = getCurrentProgressDialog();
  // The outer level has two steps, the takes and the enlargement. With three takes the first step
  // is itself split into three, one for each clip's construction.
  if (progress != nullptr)
    progress->SetNbSubTasks(2);
  try {
    if (progress != nullptr) {
      progress->EnterSubTask();
      progress->SetNbSubTasks(static_cast<long>(fTakes.size()));
    }
    for (const Take& take : fTakes) {
      MEAudioChunk chunk(doc, take.index, 0, take.duration);
      if (progress != nullptr)
        progress->EnterSubTask();
      auto* clip = new MEAudioClip(chunk, take.channels, progress);
      if (progress != nullptr)
        progress->LeaveSubTask();
      clip->SetNameCopy(take.name.c_str());
      // Listed as soon as it is placed, because the cleanup below reaches only what is in this
      // list.
      fCreatedObjects.push_back(PlaceNewClip(clip, fDivirizDoc, top, take.position));
    }
    if (progress != nullptr) {
      progress->LeaveSubTask();
      progress->EnterSubTask();
    }
    // One enlargement serves all the takes, so undo and redo have a single growth to reverse.
    fEnlarge = MIParentEnlargement();
    fEnlarge.enlargeIfNeeded(top);
    if (progress != nullptr)
      progress->LeaveSubTask();
  } catch (...) {
    // Nothing of a failed command stays: the clips made so far go again.
    for (auto it = fCreatedObjects.rbegin(); it != fCreatedObjects.rend(); ++it) {
      (*it)->setOuttaHierarchy();
      // The list still holds a reference here, which keeps the object valid until the clear below.
      MIDestroyDetachedObject(it->get());
    }
    fCreatedObjects.clear();
    fEnlarge.undo();
    fEnlarge = MIParentEnlargement();
    throw;
  }
  return kMICommandDone;
}

void MICreateAudioClipsFromRecordedTakesCommand::undoIt() {
  fEnlarge.undo();
  // An empty list marks the first undo: one delete command is made for each clip, in clip order,
  // and later undos redo them in that same order.
  if (fDeleteCommands.empty()) {
    for (const VostObjCPtr<MIObject>& object : fCreatedObjects) {
      fDeleteCommands.push_back(MIDeleteCommand::withObject(object.get()));
      fDeleteCommands.back()->_doIt();
    }
    return;
  }
  for (const VostObjCPtr<MIDeleteCommand>& command : fDeleteCommands)
    command->_redoIt();
}

void MICreateAudioClipsFromRecordedTakesCommand::redoIt() {
  // Put back in the reverse order of taking out, so that each finds its place again.
  for (auto it = fDeleteCommands.rbegin(); it != fDeleteCommands.rend(); ++it)
    (*it)->_undoIt();
  // Follows the return of the clips, as in doIt.
  fEnlarge.redo();
}

VostObjCArchivable* MICreateAudioClipsFromRecordedTakesCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fCreatedObjects.clear();
  fDeleteCommands.clear();
  VostObjCPtr<VostObjCArray> objects = MIReadObject<VostObjCArray>(handler, "NSMutableArray");
  for (long i = 0; objects && i < objects->count(); ++i) {
    auto* object = dynamic_cast<MIObject*>(objects->objectAtIndex(i));
    // The cast gives null for a nil entry as well as for another class, and both fail the read.
    if (object == nullptr)
      handler->FailRead("a clip made from a take that is not an interface object");
    fCreatedObjects.push_back(VostObjCPtr<MIObject>::Retain(object));
  }
  VostObjCPtr<VostObjCArray> deletes = MIReadObject<VostObjCArray>(handler, "NSMutableArray");
  // The list is empty if the command had not been undone before it was written; undoIt then makes
  // the commands from the objects.
  for (long i = 0; deletes && i < deletes->count(); ++i) {
    auto* command = dynamic_cast<MIDeleteCommand*>(deletes->objectAtIndex(i));
    if (command == nullptr)
      handler->FailRead("a take's delete command of another class");
    fDeleteCommands.push_back(VostObjCPtr<MIDeleteCommand>::Retain(command));
  }
  modifiedAudioHierarchy();
  return handler->HasReadFailed() ? nullptr : this;
}

bool MICreateAudioClipsFromRecordedTakesCommand::writeToArchive(VostArchiveHandler* handler) const {
  auto objects = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
  for (const VostObjCPtr<MIObject>& object : fCreatedObjects)
    objects->addObject(object.get());
  auto deletes = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
  for (const VostObjCPtr<MIDeleteCommand>& command : fDeleteCommands)
    deletes->addObject(command.get());
  // The arrays outlive this call because the archive knows records by address: a freed array's
  // address could be taken by another record.
  fArchivedObjects = objects;
  fArchivedDeletes = deletes;
  return MICommand::writeToArchive(handler) && handler->WriteObjCObject(objects.get()) &&
         handler->WriteObjCObject(deletes.get());
}

void MICreateAudioClipsFromRecordedTakesCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fCreatedObjects.clear();
  fDeleteCommands.clear();
}

// --- clip from selection

bool MICreateClipFromSelectionCommand::supportsSelection(const MIWSSelection* selection) {
  if (selection == nullptr || selection->count() == 0 || selection->containsOnlyVideoTransitions())
    return false;
  return selection->type() == MIWSSelection::kTimeSliceType && selection->duration() > 0;
}

MICreateClipFromSelectionCommand::MICreateClipFromSelectionCommand(const MIWSSelection* selection)
    : MIDuplicateManyCommand(selection) {
  setCommandName("Create Clip From Selection");
  fNumberOfDuplications = 1;
  fShouldKeepInsideContainer = false;
  fContainerObject = nullptr;
  fHorizontalEvery = true;
  fHorizontalTimeInc = 0;
  fHorizontalImmediately = false;
  fVerticalImmediately = true;
  fVerticalPixels = false;
  fPixels = 0;
  if (selection != nullptr) {
    // The adjusting is done on a copy, so the caller's selection keeps its times and transitions.
    VostObjCPtr<MIWSSelection> own = selection->copy();
    own->adjustSelectionTimesToVideo();
    own->discardVideoTransitions();
    setSelection(own.get());
  }
  // Has to come after the fields and the selection are set, since the subcommands are made from
  // them.
  createSubCommands();
}

MICreateClipFromSelectionCommand::MICreateClipFromSelectionCommand(const MIWSSelection* selection,
                                                                   MIObject* container, MIPoint offset)
    : MIDuplicateManyCommand(selection) {
  setCommandName("Create Clip From Selection");
  // Called ahead of the assignments below, so that those win over any field it sets.
  initForSimpleDuplicate();
  fNumberOfDuplications = 1;
  fShouldKeepInsideContainer = false;
  fContainerObject = container;
  fHorizontalEvery = true;
  // An offset of time 480 and vpos 20 shifts the copy by exactly that much, where the menu's
  // constructor uses a time shift of 0 and leaves the vertical step to the selection height.
  fHorizontalTimeInc = offset.time;
  fHorizontalImmediately = false;
  fVerticalImmediately = false;
  fVerticalPixels = true;
  fPixels = offset.vpos;
  createSubCommands();
}
