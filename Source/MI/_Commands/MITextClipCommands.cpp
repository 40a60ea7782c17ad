/*
 * Creates a text clip and places it in the top-level container, or edits an existing one, with
 * undo and redo for both. For a new clip displaySetupDialog must succeed before doIt: it runs the
 * editor and holds the clip outside the tree until doIt gives it a position and a mirror. Undo of
 * a creation is a delete command run in reverse for redo. Editing runs the editor inside doIt and
 * keeps a memento from each side of it, which undo and redo put back.
 */
#include "Source/MI/_Commands/MITextClipCommands.h"

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MIDeleteCommands.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/TVostTextClip.h"

// --- create

MICreateTextClipCommand::MICreateTextClipCommand(MIDocumentPort* document, const MIWSSelection* selection)
    : MICommand(selection), fDivirizDoc(document) {
  // Marks the video hierarchy as changed, the condition on which MIAfterCommandHook runs the
  // transitions pass.
  modifiedVideoHierarchy();
  overviewNeedsUpdate();
}

MICreateTextClipCommand::~MICreateTextClipCommand() {
  // A clip the editor made that never reached the timeline leaves the document with us.
  if (fTextClip != nullptr && !fCreatedObject)
    delete fTextClip;
}

bool MICreateTextClipCommand::displaySetupDialog() {
  fVostDoc = fDivirizDoc != nullptr ? fDivirizDoc->vostDocument() : nullptr;
  MIVideoUiServices* ui = MIVideoUiServices::Get();
  // A second call is refused once a clip exists, since another editor run would overwrite the only
  // pointer to it.
  if (fVostDoc == nullptr || ui == nullptr || fTextClip != nullptr)
    return false;
  fTextClip = ui->runNewTextClipEditor(fVostDoc);
  if (fTextClip == nullptr)
    return false;
  // Until it is placed the clip stays out of the document's tree.
  fHome = fTextClip->GetPos();
  // A clip that came without a parent gets the document's timeline container, so that doIt has a
  // parent to restore.
  if (fHome.fParent == nullptr)
    fHome.fParent = fVostDoc->GetTLC();
  // Must follow the saving of fHome, because it clears the parent; the input is kept.
  fTextClip->_SetPos(TVostWSObjPos{nullptr, fHome.fInput, 0, 0});
  return true;
}

long MICreateTextClipCommand::doIt() {
  MIObject* top = fDivirizDoc != nullptr ? fDivirizDoc->topLevelContainer() : nullptr;
  // Fails when the editor was not run or was cancelled, as there is then no clip to place.
  if (fTextClip == nullptr || top == nullptr)
    return kMICommandFailed;
  // Parent and input come from the editor, time and vertical position from setPosition. The change
  // is made on a copy, so fHome keeps what the editor gave.
  TVostWSObjPos pos = fHome;
  pos.fStartTime = fPosition.time;
  pos.fVerticalPos = fPosition.vpos;
  fTextClip->SetPos(pos);
  auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(fTextClip));
  // The clip joins the tree of the top-level container, and the views that tree is shown in.
  object->setDivirizDoc(top->divirizDoc() != nullptr ? top->divirizDoc() : fDivirizDoc);
  top->addChild(object.get());
  fDivirizDoc->lockWrite();
  object->setVerticalPos(fPosition.vpos);
  fDivirizDoc->unlockWrite();
  object->createAllRepresentations();
  object->setRepresentationsNeedDisplay();
  // From here on the destructor no longer deletes the clip, as it does so only while
  // fCreatedObject is empty.
  fCreatedObject = object;
  return kMICommandDone;
}

// Builds a new delete command for each undo and keeps it, because redoIt brings the clip back by
// undoing that same deletion.
void MICreateTextClipCommand::undoIt() {
  fDeleteCommand = MIDeleteCommand::withObject(fCreatedObject.get());
  fDeleteCommand->_doIt();
}

void MICreateTextClipCommand::redoIt() {
  if (fDeleteCommand)
    fDeleteCommand->_undoIt();
  // Dropped once undone; the next undoIt makes its own.
  fDeleteCommand.reset();
}

// Reads in the order writeToArchive writes: delete command, then mirror. fTextClip is not archived
// and stays null, so a command read back has no unplaced clip for its destructor to delete.
VostObjCArchivable* MICreateTextClipCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fDeleteCommand = MIReadObject<MIDeleteCommand>(handler, "MIDeleteCommand");
  fCreatedObject = MIReadObject<MIObject>(handler, "MIObject");
  return handler->HasReadFailed() ? nullptr : this;
}

bool MICreateTextClipCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MICommand::writeToArchive(handler) && handler->WriteObjCObject(fDeleteCommand.get()) &&
         handler->WriteObjCObject(fCreatedObject.get());
}

void MICreateTextClipCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fDeleteCommand.reset();
  fCreatedObject.reset();
}

// --- edit

bool MIEditTextCommand::supportsSelection(const MIWSSelection* selection) {
  // The count is tested before the first entry is read, so an empty selection is refused without
  // touching it.
  return selection != nullptr && selection->type() == MIWSSelection::kObjectsType && selection->count() == 1 &&
         selection->objectAtIndex(0).object->getType() == kMITypeTextClip;
}

MIEditTextCommand::MIEditTextCommand(const MIWSSelection* selection) : MICommand(selection) {
  // With an empty selection fTextClip stays unset and doIt fails.
  if (selection != nullptr && selection->count() > 0)
    fTextClip = selection->objectAtIndex(0).object;
  modifiedVideoHierarchy();
}

MIEditTextCommand::~MIEditTextCommand() = default;

long MIEditTextCommand::doIt() {
  auto* clip = fTextClip ? dynamic_cast<TVostTextClip*>(fTextClip->WSObject()) : nullptr;
  MIVideoUiServices* ui = MIVideoUiServices::Get();
  if (clip == nullptr || ui == nullptr)
    return kMICommandFailed;
  // Taken before the editor runs, since the editor works on the clip itself and the old state
  // could not be read afterwards.
  fMementoBefore = fTextClip->getMemento();
  // A cancelled edit fails the command, before any redraw and before the second memento is taken.
  if (!ui->runTextClipEditor(clip))
    return kMICommandFailed;
  fTextClip->setRepresentationsNeedDisplay();
  fTextClip->invalidateRep();
  fMementoAfter = fTextClip->getMemento();
  return kMICommandDone;
}

void MIEditTextCommand::undoIt() {
  // The state goes back first, so that the representations are redrawn from the restored clip;
  // redoIt does the same with the later memento.
  fTextClip->setMemento(fMementoBefore.get());
  fTextClip->invalidateRep();
  fTextClip->setRepresentationsNeedDisplay();
}

void MIEditTextCommand::redoIt() {
  fTextClip->setMemento(fMementoAfter.get());
  fTextClip->invalidateRep();
  fTextClip->setRepresentationsNeedDisplay();
}

// Both mementos come before the clip, as in writeToArchive. The two have the same type, so
// swapping them would go unnoticed by the reader and exchange undo and redo.
VostObjCArchivable* MIEditTextCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fMementoBefore = MIReadObject<MIObjectMemento>(handler, "MIObjectMemento");
  fMementoAfter = MIReadObject<MIObjectMemento>(handler, "MIObjectMemento");
  fTextClip = MIReadObject<MIObject>(handler, "MIObject");
  return handler->HasReadFailed() ? nullptr : this;
}

bool MIEditTextCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MICommand::writeToArchive(handler) && handler->WriteObjCObject(fMementoBefore.get()) &&
         handler->WriteObjCObject(fMementoAfter.get()) && handler->WriteObjCObject(fTextClip.get());
}

void MIEditTextCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fMementoBefore.reset();
  fMementoAfter.reset();
  fTextClip.reset();
}
