/*
 * Fades, reverses, silences and time-stretches video objects. The first three prepare a rendered
 * piece at the document's top level and then call splice, which puts the piece in place of the
 * object or of a range of it through paste, delete and insert subcommands. The source object is
 * not changed until the piece exists, so a failed render only needs its temporary objects cleared
 * away. Time stretch works on the object itself and undoes through mementos taken before and
 * after. The last function hands makers for the fade and the stretch to the audio side.
 */
#include "Source/MI/_Commands/MIVideoProcessingCommands.h"

#include "OfflineProcessing/OfflineAudioProcessorDialogs.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MIClipboardCommands.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/MI/_Commands/MIDeleteCommands.h"
#include "Source/MI/_Commands/MIFreezeRender.h"
#include "Source/MI/_Commands/MILowLevelEditCommands.h"
#include "Source/MI/_Commands/MIProcessingFamily.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/TVideoEffect.h"
#include "Source/Vost/TVideoObject.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Zz/ZzDialogs.h"
#include "Zz/ZzException.h"
#include "Zz/ZzString.h"

namespace {

// A copy of the range of the object at the top level, at the range's start: the piece the
// preparation works on. (The copy is taken from the object in its place: a video clip held
// in a clipboard outside the document's tree has no visible video to copy again.)
MIObject* CopyRangeToTopLevel(MIObject* object, VostTime from, VostTime to) {
  // Gives null when the object has no document, the document no top level, or the slice could not
  // be made; nothing has been added to the tree in those cases.
  MIDocumentPort* document = object->divirizDoc();
  MIObject* top = document != nullptr ? document->topLevelContainer() : nullptr;
  if (top == nullptr)
    return nullptr;
  TVostWSObj* slice = object->WSObject()->GetSliceCopy(from, to, nullptr, MICommand::getCurrentProgressDialog());
  if (slice == nullptr)
    return nullptr;
  auto copy = VostObjCPtr<MIObject>::Adopt(new MIObject(slice));
  copy->setDivirizDoc(document);
  // The piece keeps its absolute time: a range from 2000 to 2600 is placed at 2000 on the top
  // level and is 600 long.
  copy->moveToObject(top, from, 0);
  copy->createAllRepresentations();
  // The local reference ends on return, so the pointer handed back rests on the tree still holding
  // the copy.
  return copy.get();
}

// Null and objects already out of the tree are ignored, so error paths can call it freely. The
// delete command is not added to any macro, so undoing the macro does not bring the object back.
void DeleteObject(MIObject* object) {
  if (object != nullptr && object->isInHierarchy())
    MIDeleteCommand::withObject(object)->_doIt();
}

// The piece a freeze made from `source`, with the links between the two undone: the piece is
// spliced in as a plain clip, and the source, out of the tree, goes for good.
MIObject* TakeFrozenPiece(MIObject* source) {
  MIObject* piece = source->frozenObject();
  // Held so that clearing the links cannot release the source while it is still being used below.
  const VostObjCPtr<MIObject> held = VostObjCPtr<MIObject>::Retain(source);
  // Both directions are cut: the piece forgets its source and the source its piece. A source
  // without a frozen piece gives null, which splice answers with failure.
  if (piece != nullptr)
    piece->setFreezeSource(nullptr);
  source->setFrozenObject(nullptr);
  if (!source->isInHierarchy())
    MIDestroyDetachedObject(source);
  return piece;
}

bool ReadBool(VostArchiveHandler* handler) { return handler->ReadBOOL() != 0; }

}  // namespace

// --- fade effect step

MIFadeVideoLowLevelCommand::MIFadeVideoLowLevelCommand(MIObject* object, int fadeType)
    : fType(fadeType), fObject(VostObjCPtr<MIObject>::Retain(object)) {}

MIFadeVideoLowLevelCommand::~MIFadeVideoLowLevelCommand() = default;

// Wraps the object in a new video effect of the same start and length. The object has to belong to
// a document with a top-level container.
long MIFadeVideoLowLevelCommand::doIt() {
  TVostDoc* doc = MIDocumentOf(fObject.get());
  MIDocumentPort* document = fObject ? fObject->divirizDoc() : nullptr;
  MIObject* top = document != nullptr ? document->topLevelContainer() : nullptr;
  if (doc == nullptr || top == nullptr)
    return kMICommandFailed;
  VostErr err;
  auto* effect = new TVideoEffect(doc, &err, nullptr);
  // Type 0 runs from 0 to 100 and type 1 from 100 to 0. With another type the effect gets no fade
  // description.
  if (fType == 0)
    effect->CreateFadeEffectDescription(0, 100);
  else if (fType == 1)
    effect->CreateFadeEffectDescription(100, 0);
  effect->UpdateName();
  auto mirror = VostObjCPtr<MIObject>::Adopt(new MIObject(effect));
  mirror->setDivirizDoc(document);
  // Start and length are read before anything moves, since afterwards the object sits inside the
  // effect and its position is relative to it.
  const VostTime start = MIAbsoluteStart(fObject.get());
  const VostTime duration = MIDuration(fObject.get());
  // The effect takes the object's place at the top level, the object at the effect's start.
  mirror->moveToObject(top, start, 0);
  fObject->moveToObject(mirror.get(), 0, 0);
  // The length is set after the object has moved in, so the effect ends up exactly as long as the
  // object was. A clip at 2000 lasting 600 gives an effect at 2000 lasting 600 with the clip at 0.
  effect->_SetLength(duration);
  mirror->recursivelyRecreateFrame();
  return kMICommandDone;
}

// Object first, then the fade type, as writeToArchive puts them.
VostObjCArchivable* MIFadeVideoLowLevelCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fObject = MIReadObject<MIObject>(handler, "MIObject");
  fType = static_cast<int32_t>(handler->ReadSInt32());
  return handler->HasReadFailed() ? nullptr : this;
}

bool MIFadeVideoLowLevelCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MICommand::writeToArchive(handler) && handler->WriteObjCObject(fObject.get()) &&
         handler->WriteSInt32(fType);
}

void MIFadeVideoLowLevelCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fObject.reset();
}

// --- splice

MIVideoSpliceCommand::MIVideoSpliceCommand(MIObject* object, VostTime from, VostTime to)
    : fObject(VostObjCPtr<MIObject>::Retain(object)), fFrom(from), fTo(to) {
  // Undefined bounds mean the whole object. The range is filled in from its place now, and the
  // flag makes splice replace the object instead of cutting into it.
  if (from == kVostUndefinedTime || to == kVostUndefinedTime) {
    fFrom = MIAbsoluteStart(object);
    fTo = fFrom + MIDuration(object);
    fCompleteObject = true;
  }
  modifiedVideoHierarchy();
}

// Takes over the prepared piece: past the first check it is removed from the top level and
// destroyed whatever the result. Each subcommand is added before it runs, so undo of the macro and
// the rollback below can both reach it.
long MIVideoSpliceCommand::splice(MIObject* piece) {
  MIObject* object = fObject.get();
  MIObject* parent = object->parentObject();
  if (piece == nullptr || parent == nullptr)
    return kMICommandFailed;
  long result = kMICommandDone;
  if (fCompleteObject) {
    piece->WSObject()->SetNameCopy(object->WSObject()->GetName());
    // The piece is pasted at the object's own start and height in the same parent, and the object
    // is deleted only if that worked.
    auto paste = VostObjCPtr<MIPasteLowLevelCommand>::Adopt(new MIPasteLowLevelCommand(
        object->divirizDoc(), {piece}, parent, object->WSObject()->GetStartTime(), object->getAbsoluteVerticalPos()));
    // The piece stands for the object under the object's own name.
    paste->setSuffix(-1);
    addCommand(paste.get());
    result = paste->_doIt();
    if (result != kMICommandFailed) {
      auto remove = VostObjCPtr<MIDeleteLowLevelCommand>::Adopt(
          new MIDeleteLowLevelCommand(object, kVostUndefinedTime, kVostUndefinedTime));
      addCommand(remove.get());
      result = remove->_doIt();
    }
  } else {
    // Inserting silence must not remove any time, so the delete gets an empty range. With fFrom
    // 1000 and fTo 1600, silencing deletes 1000 to 1600 and puts 600 of empty video there, while
    // inserting deletes 1000 to 1000 and adds the 600.
    const VostTime to = fInsertSilence ? fFrom : fTo;
    auto remove = VostObjCPtr<MIDeleteLowLevelCommand>::Adopt(new MIDeleteLowLevelCommand(object, fFrom, to));
    addCommand(remove.get());
    result = remove->_doIt();
    if (result != kMICommandFailed) {
      // The insert goes in at fFrom, where the delete has just made room, so it can only come
      // second.
      auto insert = VostObjCPtr<MIInsertLowLevelCommand>::Adopt(new MIInsertLowLevelCommand(nullptr, piece, fFrom, object));
      addCommand(insert.get());
      result = insert->_doIt();
    }
  }
  // Goes backwards because a later step builds on the earlier ones. A step that failed may have
  // nothing to undo, hence the canUndoIt test.
  if (result == kMICommandFailed) {
    // What was spliced goes back before the command answers its failure.
    for (long i = getNbSubCommands() - 1; i >= 0; --i)
      if (subCommand(i)->canUndoIt())
        subCommand(i)->_undoIt();
  }
  // The prepared piece goes for good: nothing names it once it is out of the tree.
  const VostObjCPtr<MIObject> held = VostObjCPtr<MIObject>::Retain(piece);
  DeleteObject(piece);
  MIDestroyDetachedObject(piece);
  return result;
}

// Common start of the three splice commands' records. It does not test for a failed read itself;
// each caller does so after its own last field.
VostObjCArchivable* MIVideoSpliceCommand::readRange(VostArchiveHandler* handler) {
  if (MIMacroCommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fObject = MIReadObject<MIObject>(handler, "MIObject");
  fFrom = handler->ReadVostTime();
  fTo = handler->ReadVostTime();
  return this;
}

bool MIVideoSpliceCommand::writeRange(VostArchiveHandler* handler) const {
  return MIMacroCommand::writeToArchive(handler) && handler->WriteObjCObject(fObject.get()) &&
         handler->WriteVostTime(fFrom) && handler->WriteVostTime(fTo);
}

// The object reference goes as well; the doIt methods of the three splice commands refuse to run
// without it.
void MIVideoSpliceCommand::ForgetArchivedObjects() {
  MIMacroCommand::ForgetArchivedObjects();
  fObject.reset();
}

// --- fade

MIFadeVideoCommand::MIFadeVideoCommand(MIObject* object, VostTime from, VostTime to, int fadeType)
    : MIVideoSpliceCommand(object, from, to), fType(fadeType) {
  setCommandName("FadeVideo");
}

// Copies the range, wraps the copy in a fade effect, freezes that effect into a rendered clip and
// splices the clip in. The original stays untouched until the last step.
long MIFadeVideoCommand::doIt() {
  if (!fObject || fObject->parentObject() == nullptr)
    return kMICommandFailed;
  MIObject* piece = nullptr;
  {
    MIObject* pasted = CopyRangeToTopLevel(fObject.get(), fFrom, fTo);
    if (pasted == nullptr)
      return kMICommandFailed;
    auto enclose = VostObjCPtr<MIFadeVideoLowLevelCommand>::Adopt(new MIFadeVideoLowLevelCommand(pasted, fType));
    // Run directly and not added as a subcommand: this is preparation, and its objects are cleared
    // away before doIt returns.
    if (enclose->_doIt() == kMICommandFailed) {
      DeleteObject(pasted);
      return kMICommandFailed;
    }
    // After the wrap the copy's parent is the fade effect. The freeze has to render the effect, as
    // freezing the copy alone would leave the fade out.
    MIObject* effect = pasted->parentObject();
    auto freeze = VostObjCPtr<MIFreezeLowLevelCommand>::Adopt(new MIFreezeLowLevelCommand(effect));
    if (freeze->_doIt() == kMICommandFailed) {
      // The copy lies inside the effect by now, so deleting the effect takes both away.
      DeleteObject(effect);
      return kMICommandFailed;
    }
    piece = TakeFrozenPiece(effect);
  }
  return splice(piece);
}

VostObjCArchivable* MIFadeVideoCommand::initFromArchive(VostArchiveHandler* handler) {
  if (readRange(handler) == nullptr)
    return nullptr;
  // The fade type comes between the shared range and the complete-object flag, as written below.
  fType = static_cast<int32_t>(handler->ReadSInt32());
  fCompleteObject = ReadBool(handler);
  return handler->HasReadFailed() ? nullptr : this;
}

bool MIFadeVideoCommand::writeToArchive(VostArchiveHandler* handler) const {
  return writeRange(handler) && handler->WriteSInt32(fType) && handler->WriteBOOL(fCompleteObject);
}

// --- reverse

MIReverseVideoCommand::MIReverseVideoCommand(MIObject* object, VostTime from, VostTime to)
    : MIVideoSpliceCommand(object, from, to) {
  setCommandName("ReverseVideo");
}

// Same path as the fade without the wrapping effect: the copy itself is frozen, with the render
// running backwards.
long MIReverseVideoCommand::doIt() {
  if (!fObject || fObject->parentObject() == nullptr)
    return kMICommandFailed;
  MIObject* piece = nullptr;
  {
    MIObject* pasted = CopyRangeToTopLevel(fObject.get(), fFrom, fTo);
    if (pasted == nullptr)
      return kMICommandFailed;
    auto freeze = VostObjCPtr<MIFreezeLowLevelCommand>::Adopt(new MIFreezeLowLevelCommand(pasted));
    // Has to be set before the freeze runs, since the render happens inside its _doIt.
    freeze->setRenderReverse();
    // A failed render leaves no piece to splice, and nothing is changed.
    if (freeze->_doIt() == kMICommandFailed) {
      DeleteObject(pasted);
      return kMICommandFailed;
    }
    piece = TakeFrozenPiece(pasted);
  }
  return splice(piece);
}

VostObjCArchivable* MIReverseVideoCommand::initFromArchive(VostArchiveHandler* handler) {
  if (readRange(handler) == nullptr)
    return nullptr;
  fCompleteObject = ReadBool(handler);
  return handler->HasReadFailed() ? nullptr : this;
}

bool MIReverseVideoCommand::writeToArchive(VostArchiveHandler* handler) const {
  return writeRange(handler) && handler->WriteBOOL(fCompleteObject);
}

// --- silence

MISilenceVideoCommand::MISilenceVideoCommand(MIObject* object, VostTime from, VostTime to, bool insert)
    : MIVideoSpliceCommand(object, from, to) {
  fInsertSilence = insert;
  setCommandName("SilenceVideo");
}

// Plain silencing has its range already and needs no dialog. Inserting asks for a length first;
// cancelling, a length of zero or less, or no dialog service all end the command here.
bool MISilenceVideoCommand::displaySetupDialog() {
  if (!fInsertSilence)
    return true;
  OfflineAudioProcessorDialogs* dialogs = OfflineAudioProcessorDialogs::Get();
  const VostTime duration = dialogs != nullptr ? dialogs->RunInsertSilenceDialog(fObject ? fObject->divirizDoc() : nullptr, 0) : -1;
  if (duration <= 0)
    return false;
  // fTo now carries the length to insert, not a stretch of the object to replace: from 1000 with a
  // duration of 250 it becomes 1250.
  fTo = fFrom + duration;
  return true;
}

// An empty or reversed range is refused, which also stops an insert whose dialog has not set a
// length.
long MISilenceVideoCommand::doIt() {
  if (!fObject || fObject->parentObject() == nullptr || fTo <= fFrom)
    return kMICommandFailed;
  MIDocumentPort* document = fObject->divirizDoc();
  MIObject* top = document != nullptr ? document->topLevelContainer() : nullptr;
  if (top == nullptr)
    return kMICommandFailed;
  // A stretch after the object's end holds none of its content: rendered, it is empty video
  // of the range's length.
  const VostTime end = MIAbsoluteStart(fObject.get()) + MIDuration(fObject.get());
  MIObject* piece = nullptr;
  try {
    VostErr err{};
    piece = Render(err, {fObject.get()}, top, 0, 0, getCurrentProgressDialog(), false, end + fFrom, end + fTo, false,
                   false, true, false);
  } catch (ZzException* e) {
    delete e;
    return kMICommandFailed;
  }
  return splice(piece);
}

VostObjCArchivable* MISilenceVideoCommand::initFromArchive(VostArchiveHandler* handler) {
  if (readRange(handler) == nullptr)
    return nullptr;
  fCompleteObject = ReadBool(handler);
  fInsertSilence = ReadBool(handler);
  return handler->HasReadFailed() ? nullptr : this;
}

// Two flags follow the shared range, complete-object first, then insert; initFromArchive reads
// them in that order.
bool MISilenceVideoCommand::writeToArchive(VostArchiveHandler* handler) const {
  return writeRange(handler) && handler->WriteBOOL(fCompleteObject) && handler->WriteBOOL(fInsertSilence);
}

// --- time stretch

MITimeStretchVideoCommand::MITimeStretchVideoCommand(MIObject* object, VostTime newDuration,
                                                     const MIWSSelection* selection)
    : MIMacroCommand(selection), fObject(VostObjCPtr<MIObject>::Retain(object)) {
  setCommandName("TimeStretchVideo");
  fFrom = MIAbsoluteStart(object);
  fTo = fFrom + MIDuration(object);
  // Becomes an absolute end time: an object at 1000 stretched to a duration of 600 gets 1600.
  fNewEnd = fFrom + newDuration;
  // Taken in the constructor, before doIt can change the object, so it is the state undo returns
  // to.
  fMementoBefore = object->getMemento();
  modifiedVideoHierarchy();
}

// Here newEnd is already an absolute time and is kept as given, even when undefined bounds make
// the range the whole object.
MITimeStretchVideoCommand::MITimeStretchVideoCommand(MIObject* object, VostTime from, VostTime to, VostTime newEnd,
                                                     const MIWSSelection* selection)
    : MIMacroCommand(selection), fObject(VostObjCPtr<MIObject>::Retain(object)), fFrom(from), fTo(to),
      fNewEnd(newEnd) {
  setCommandName("TimeStretchVideo");
  if (from == kVostUndefinedTime || to == kVostUndefinedTime) {
    fFrom = MIAbsoluteStart(object);
    fTo = fFrom + MIDuration(object);
  }
  fMementoBefore = object->getMemento();
  modifiedVideoHierarchy();
}

// Offers the length of a selected time slice, or of the whole object when the selection is of
// another kind or missing. Only an accepted length changes fNewEnd.
bool MITimeStretchVideoCommand::displaySetupDialog() {
  if (!fObject)
    return false;
  const MIWSSelection* chosen = selection();
  const bool slice = chosen != nullptr && chosen->type() == MIWSSelection::kTimeSliceType;
  const VostTime original = slice ? chosen->duration() : MIDuration(fObject.get());
  OfflineAudioProcessorDialogs* dialogs = OfflineAudioProcessorDialogs::Get();
  if (dialogs == nullptr)
    return false;
  VostTime length = original;
  int32_t algorithm = 0;
  if (!dialogs->RunDurationDialog("MIOfflineAudioTimeStretch", original, &length, &algorithm))
    return false;
  // Checked before fNewEnd is set, so a refused length leaves the command as it was.
  if (length < 1 || length > kMIMaximumProcessedLength) {
    ZzMessageBox(ZzString("Error"), ZzString(kMILengthOutOfRange), ZzString("OK"), ZzString(""), ZzString(""));
    return false;
  }
  // The length counts from the start of what is stretched. A slice from 1200 given a length of 300
  // ends at 1500, while a whole object starting at 1000 ends at 1300.
  fNewEnd = (slice ? fFrom : MIAbsoluteStart(fObject.get())) + length;
  return true;
}

void MITimeStretchVideoCommand::refresh() {
  fObject->invalidateRep();
  fObject->invalidateRepresentationsCachedImages();
  fObject->setRepresentationsNeedDisplay();
}

// Needs a video object and both the old and the new range longer than zero; otherwise it fails
// before touching anything.
long MITimeStretchVideoCommand::doIt() {
  auto* video = fObject ? dynamic_cast<TVideoObject*>(fObject->WSObject()) : nullptr;
  if (video == nullptr || fNewEnd <= fFrom || fTo <= fFrom)
    return kMICommandFailed;
  fObject->invalidateRep();
  // Maps fFrom to fTo onto fFrom to fNewEnd: from 1000, to 1400, new end 1600 makes 400 of video
  // last 600.
  video->TimeStretch(fFrom, fTo, fNewEnd);
  refresh();
  fObject->markModified();
  // Starts from a fresh record, so that undo takes back only what this run enlarged. The parent is
  // looked at after the stretch because only then is the object's new length known.
  fEnlargeParent = MIParentEnlargement();
  if (MIObject* parent = fObject->parentObject())
    fEnlargeParent.enlargeIfNeeded(parent);
  return kMICommandDone;
}

// The whole state comes back from the memento instead of a reverse stretch.
void MITimeStretchVideoCommand::undoIt() {
  fObject->invalidateRep();
  // The stretched state is captured at the first undo, while the object still shows it, and kept
  // for later ones. It has to come before setMemento overwrites that state.
  if (!fMementoAfter)
    fMementoAfter = fObject->getMemento();
  fObject->setMemento(fMementoBefore.get());
  refresh();
  fEnlargeParent.undo();
}

// Restores the stretched state from the memento that undoIt took and does not stretch again, so it
// is only valid after an undo.
void MITimeStretchVideoCommand::redoIt() {
  fObject->invalidateRep();
  fObject->setMemento(fMementoAfter.get());
  refresh();
  fEnlargeParent.redo();
}

// The object, three times and the first memento come before a placeholder command, which is read
// and dropped only to keep the second memento in its place.
VostObjCArchivable* MITimeStretchVideoCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MIMacroCommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fObject = MIReadObject<MIObject>(handler, "MIObject");
  fFrom = handler->ReadVostTime();
  fTo = handler->ReadVostTime();
  fNewEnd = handler->ReadVostTime();
  fMementoBefore = MIReadObject<MIObjectMemento>(handler, "MIObjectMemento");
  // The parent's enlargement: kept as a snapshot here, written as nil.
  (void)MIReadObject<MICommand>(handler, nullptr);
  fMementoAfter = MIReadObject<MIObjectMemento>(handler, "MIObjectMemento");
  return handler->HasReadFailed() ? nullptr : this;
}

// The null object fills the slot that initFromArchive reads as the parent's enlargement.
// fMementoAfter is null as long as the command has not been undone.
bool MITimeStretchVideoCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MIMacroCommand::writeToArchive(handler) && handler->WriteObjCObject(fObject.get()) &&
         handler->WriteVostTime(fFrom) && handler->WriteVostTime(fTo) && handler->WriteVostTime(fNewEnd) &&
         handler->WriteObjCObject(fMementoBefore.get()) && handler->WriteObjCObject(nullptr) &&
         handler->WriteObjCObject(fMementoAfter.get());
}

// Both mementos are released along with the object. Undo and redo use fObject directly, so they
// are not to be called after this.
void MITimeStretchVideoCommand::ForgetArchivedObjects() {
  MIMacroCommand::ForgetArchivedObjects();
  fObject.reset();
  fMementoBefore.reset();
  fMementoAfter.reset();
}

// --- the audio side's makers

void MIInstallVideoProcessingFactories() {
  // The makers capture nothing and return a new command each time, whose reference passes to the
  // caller.
  MIProcessingFamilyVideoFactories factories;
  factories.fade = [](MIObject* object, VostTime from, VostTime to, int fadeType) -> MICommand* {
    return new MIFadeVideoCommand(object, from, to, fadeType);
  };
  factories.timeStretch = [](MIObject* object, VostTime from, VostTime to, VostTime newEnd,
                             const MIWSSelection* selection) -> MICommand* {
    return new MITimeStretchVideoCommand(object, from, to, newEnd, selection);
  };
  // Separate from the maker above because it takes a duration where that one takes an absolute
  // end. It selects the other constructor, which works out the range and end from the object, and
  // passes no selection.
  factories.timeStretchToDuration = [](MIObject* object, VostTime newDuration) -> MICommand* {
    return new MITimeStretchVideoCommand(object, newDuration, nullptr);
  };
  MIProcessingFamilyVideoFactories::Install(factories);
}
