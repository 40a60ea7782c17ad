/*
 * Switches what is heard and seen in a document: muting objects, soloing one, turning everything
 * on, and swapping objects between the two locators. The mute and all-on commands save the
 * document's solos, write one flag per object of each root's tree into a flat list, and only then
 * change anything; undo walks the same trees in the same order to give the flags back. That works
 * only while the trees have the shape they had at recording. Solo keeps just the two earlier solo
 * objects, and the locator swap keeps a start before and after for each object moved. Each
 * command's archive reader takes its fields in exactly the order its writer puts them.
 */
#include "Source/MI/_Commands/MIMuteCommands.h"

#include <algorithm>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/Archive/VostCocoaValues.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/_ME/MEDocPlayer.h"
#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"
#include "Zz/ZzException.h"

namespace {

// Every top-level container view of every open document.
void RedrawEveryWindow() {
  if (MIAppServices* app = MIAppServices::Get())
    app->redrawAllMainWindows();
}

// An interface object with no engine object behind it counts as not muted.
bool OwnFlag(const MIObject* object) { return object->WSObject() != nullptr && object->WSObject()->IsMutedFlag(); }

// Counts the object and all its descendants, which is the number of entries
// GetMutedStatusBeforeCommand adds for it. A group holding two childless clips gives 3.
size_t FamilySize(const MIObject* object) {
  size_t n = 1;
  for (const VostObjCPtr<MIObject>& child : object->getChildren())
    n += FamilySize(child.get());
  return n;
}

// A record's solo object: an engine object that must be a workspace object.
TVostWSObj* ReadSolo(VostArchiveHandler* handler) {
  // A null object is a valid record and means there was no solo; only an object of another class
  // fails the read.
  VostArchivable* read = handler->ReadCPPObject();
  auto* object = dynamic_cast<TVostWSObj*>(read);
  if (read != nullptr && object == nullptr)
    handler->FailRead("a command's solo object is not a workspace object");
  return object;
}

// Object arrays of the records.
std::vector<VostObjCPtr<MIObject>> ReadObjects(VostArchiveHandler* handler) {
  std::vector<VostObjCPtr<MIObject>> out;
  // A missing array gives an empty list, as the loop tests it before asking for its count.
  auto array = MIReadObject<VostObjCArray>(handler, "NSMutableArray");
  for (long i = 0; array && i < array->count(); ++i) {
    auto* object = dynamic_cast<MIObject*>(array->objectAtIndex(i));
    if (object == nullptr)
      handler->FailRead("a command's object list holds something else than interface objects");
    out.push_back(VostObjCPtr<MIObject>::Retain(object));
  }
  return out;
}

// Keeps the order of the vector, which the locator swap relies on to match its times to its
// objects.
VostObjCPtr<VostObjCMutableArray> ArrayOf(const std::vector<VostObjCPtr<MIObject>>& objects) {
  auto array = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
  for (const VostObjCPtr<MIObject>& object : objects)
    array->addObject(object.get());
  return array;
}

}  // namespace

// Adds the object's flag, then those of its children, depth first. A muted group with two clips,
// the second one muted, gives 1, 0, 1. RestoreFlagsFrom has to visit in this same order, since the
// list does not say which object a flag belongs to.
void GetMutedStatusBeforeCommand(const MIObject* object, std::vector<long>* record) {
  record->push_back(OwnFlag(object) ? 1 : 0);
  for (const VostObjCPtr<MIObject>& child : object->getChildren())
    GetMutedStatusBeforeCommand(child.get(), record);
}

namespace {

// The index is shared by the whole recursion, so each call goes on where the previous one stopped.
// A parent is set before its children, so the last value written to a child here is its own
// recorded one. The caller has to check the length first, as nothing here guards the end of the
// record.
void RestoreFlagsFrom(MIObject* object, const std::vector<long>& record, size_t& index) {
  object->setMuted(record[index++] != 0);
  for (const VostObjCPtr<MIObject>& child : object->getChildren())
    RestoreFlagsFrom(child.get(), record, index);
}

}  // namespace

void SetMutedStatusAsTheyWereBeforeCommand(MIObject* object, const std::vector<long>& record, size_t& index) {
  // The whole tree is checked before any flag changes, so a short record leaves the object as it
  // was. The index is compared first because the subtraction is unsigned and would wrap round.
  // With 5 entries, index 3 and a family of 3, only 2 are left and this throws.
  if (index > record.size() || record.size() - index < FamilySize(object))
    ZzThrowGeneric("the mute record of the command is shorter than the objects it restores");
  RestoreFlagsFrom(object, record, index);
}

// --- the shared record

void MIMuteRecordCommand::SaveSolos(TVostDoc* doc) {
  // Must run before the command touches the solos. Without a document both are recorded as null.
  fPreviousVideoSoloObject = doc != nullptr ? doc->GetVideoSoloObject() : nullptr;
  fPreviousAudioSoloObject = doc != nullptr ? doc->GetAudioSoloObject() : nullptr;
}

void MIMuteRecordCommand::RestoreSolos(TVostDoc* doc) const {
  if (doc == nullptr)
    return;
  // A recorded null is set like any other value: it clears a solo that was made since.
  doc->SetVideoSoloObject(fPreviousVideoSoloObject);
  doc->SetAudioSoloObject(fPreviousAudioSoloObject);
}

void MIMuteRecordCommand::RestoreFlags(const std::vector<MIObject*>& roots) const {
  // The need of all roots is added up first. The check made for each root alone would find a
  // shortage only after earlier roots had been restored, leaving the document half undone.
  size_t needed = 0;
  for (const MIObject* root : roots)
    needed += FamilySize(root);
  if (fObjectsStatusBeforeCommand.size() < needed)
    ZzThrowGeneric("the mute record of the command is shorter than the objects it restores");
  // One index runs through all the roots, so they must come in the order in which they were
  // recorded.
  size_t index = 0;
  for (MIObject* root : roots)
    SetMutedStatusAsTheyWereBeforeCommand(root, fObjectsStatusBeforeCommand, index);
}

void MIMuteRecordCommand::RedisplayAll() { RedrawEveryWindow(); }

VostObjCArchivable* MIMuteRecordCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  return this;
}

bool MIMuteRecordCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MICommand::writeToArchive(handler);
}

void MIMuteRecordCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  // The solos are plain pointers that hold no reference, so they are dropped along with the
  // archived objects.
  fPreviousVideoSoloObject = nullptr;
  fPreviousAudioSoloObject = nullptr;
}

namespace {

// The flags and solos part of a mute record: count, flags, video solo, audio solo.
bool WriteFlagsAndSolos(VostArchiveHandler* handler, const std::vector<long>& flags, const TVostWSObj* video,
                        const TVostWSObj* audio) {
  // The count goes first, as the reader needs it to know where the flags end and the solos begin.
  if (!handler->WriteSInt32(static_cast<long>(flags.size())))
    return false;
  for (long flag : flags)
    if (!handler->WriteSInt32(flag))
      return false;
  return handler->WriteCPPObject(video) && handler->WriteCPPObject(audio);
}

void ReadFlagsAndSolos(VostArchiveHandler* handler, std::vector<long>* flags, TVostWSObj** video, TVostWSObj** audio) {
  const long count = handler->ReadSInt32();
  if (count < 0)
    handler->FailRead("a mute record with a negative count");
  flags->clear();
  // A count larger than the data does not keep the loop going: it stops at the first failed read.
  // The list grows flag by flag instead of being sized from the count.
  for (long i = 0; i < count && !handler->HasReadFailed(); ++i) {
    const long flag = handler->ReadSInt32();
    if (flag != 0 && flag != 1)
      handler->FailRead("a mute record's flag is not 0 or 1");
    flags->push_back(flag);
  }
  *video = ReadSolo(handler);
  *audio = ReadSolo(handler);
}

}  // namespace

// --- mute and un-mute

bool MISetMuteCommand::supportsSelection(const MIWSSelection* selection, bool mute) {
  if (selection == nullptr || selection->type() != MIWSSelection::kObjectsType || selection->count() == 0 ||
      selection->containsOnlyVideoTransitions())
    return false;
  // Becomes true once one object differs from the wanted state. With one muted and one un-muted
  // clip, both mute and un-mute are offered; with two muted clips only un-mute is.
  bool some = false;
  for (const MISelectionEntry& e : selection->putRepsInArrayAndRemoveDescendants()) {
    const MIObject* object = e.object.get();
    if (object->getType() == kMITypeTransition)
      continue;
    // A single object in solo rules out the whole selection, even when others could change.
    if (object->WSObject() != nullptr && object->WSObject()->IsInSolo())
      return false;
    some = some || OwnFlag(object) != mute;
  }
  return some;
}

MISetMuteCommand::MISetMuteCommand(const MIWSSelection* selection, bool mute) : fMute(mute) {
  if (selection == nullptr)
    return;
  // The transitions are taken out of a copy, so the caller's selection stays as it was.
  VostObjCPtr<MIWSSelection> own = selection->copy();
  own->discardVideoTransitions();
  setSelection(own.get());
  // Only the topmost objects are kept. A child listed beside its ancestor would be recorded twice,
  // the second time possibly after the ancestor had already been changed.
  for (const MISelectionEntry& e : own->putRepsInArrayAndRemoveDescendants())
    fObjects.push_back(e.object);
  fObjectsStatusBeforeCommand.reserve(fObjects.size());
  if (own->containsVideo(true, true))
    modifiedVideoHierarchy();
  if (own->containsAudio())
    modifiedAudioHierarchy();
  if (mute)
    overviewNeedsUpdate();
}

long MISetMuteCommand::doIt() {
  // The document is taken from the first object and used for all of them.
  TVostDoc* doc = fObjects.empty() ? nullptr : MIDocumentOf(fObjects.front().get());
  SaveSolos(doc);
  // A redo records again the same state the first run found.
  fObjectsStatusBeforeCommand.clear();
  for (const VostObjCPtr<MIObject>& object : fObjects) {
    // Each object's tree is recorded just before that object is changed, and the solos were saved
    // before the loop, which may clear them.
    GetMutedStatusBeforeCommand(object.get(), &fObjectsStatusBeforeCommand);
    const TVostWSObj* ws = object->WSObject();
    if (doc != nullptr && ws != nullptr) {
      // A solo on the object itself or on anything inside it ends, whether the command mutes or
      // un-mutes: with a clip in solo inside a group, muting the group clears that solo. A solo
      // elsewhere stays. The solo is read again for each object, since an earlier one may have
      // cleared it.
      TVostWSObj* video = doc->GetVideoSoloObject();
      if (video != nullptr && (video == ws || video->IsDescendantOf(ws)))
        doc->SetVideoSoloObject(nullptr);
      TVostWSObj* audio = doc->GetAudioSoloObject();
      if (audio != nullptr && (audio == ws || audio->IsDescendantOf(ws)))
        doc->SetAudioSoloObject(nullptr);
    }
    object->setMuted(fMute);
  }
  RedisplayAll();
  return kMICommandDone;
}

void MISetMuteCommand::undoIt() {
  // The roots are listed in the order of fObjects, the order in which doIt recorded them.
  std::vector<MIObject*> roots;
  for (const VostObjCPtr<MIObject>& object : fObjects)
    roots.push_back(object.get());
  RestoreFlags(roots);
  RestoreSolos(fObjects.empty() ? nullptr : MIDocumentOf(fObjects.front().get()));
  RedisplayAll();
}

VostObjCArchivable* MISetMuteCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MIMuteRecordCommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fObjects = ReadObjects(handler);
  ReadFlagsAndSolos(handler, &fObjectsStatusBeforeCommand, &fPreviousVideoSoloObject, &fPreviousAudioSoloObject);
  return handler->HasReadFailed() ? nullptr : this;
}

bool MISetMuteCommand::writeToArchive(VostArchiveHandler* handler) const {
  // The array is kept in a member so that it outlives this call: the archive tells objects apart
  // by their addresses while it writes, and a freed array's address could be used again.
  fArchivedList = ArrayOf(fObjects);
  return MIMuteRecordCommand::writeToArchive(handler) && handler->WriteObjCObject(fArchivedList.get()) &&
         WriteFlagsAndSolos(handler, fObjectsStatusBeforeCommand, fPreviousVideoSoloObject, fPreviousAudioSoloObject);
}

void MISetMuteCommand::ForgetArchivedObjects() {
  MIMuteRecordCommand::ForgetArchivedObjects();
  // The flags may stay: with no objects left, RestoreFlags needs no entries and takes none.
  fObjects.clear();
}

// --- solo

bool MISoloCommand::supportsSelection(const MIWSSelection* selection) {
  // Exactly one object is needed, as the document holds one video solo and one audio solo.
  return selection != nullptr && selection->type() == MIWSSelection::kObjectsType && selection->count() == 1 &&
         !selection->containsOnlyVideoTransitions();
}

MISoloCommand::MISoloCommand(const MIWSSelection* selection) : MICommand(selection) {
  if (selection != nullptr && selection->count() > 0)
    fObjectToSolo = selection->objectAtIndex(0).object;
  modifiedVideoHierarchy();
  modifiedAudioHierarchy();
  overviewNeedsUpdate();
}

VostObjCPtr<MISoloCommand> MISoloCommand::withObject(MIObject* object) {
  auto command = VostObjCPtr<MISoloCommand>::Adopt(new MISoloCommand);
  // The command holds a reference of its own to the object, whereas Adopt takes over the one that
  // new gave the command.
  command->fObjectToSolo = VostObjCPtr<MIObject>::Retain(object);
  return command;
}

long MISoloCommand::doIt() {
  const TVostWSObj* ws = fObjectToSolo ? fObjectToSolo->WSObject() : nullptr;
  TVostDoc* doc = MIDocumentOf(fObjectToSolo.get());
  // Thrown before anything is recorded or changed.
  if (doc == nullptr || ws == nullptr)
    ZzThrowGeneric("the object to solo is not in a document");
  fPreviousVideoSoloObject = doc->GetVideoSoloObject();
  fPreviousAudioSoloObject = doc->GetAudioSoloObject();
  // Both states are read before either solo is set, so that the first change cannot affect the
  // choice for the second.
  const bool isVideoSolo = ws->IsTheVideoSolo();
  const bool isAudioSolo = ws->IsTheAudioSolo();
  TVostWSObj* object = fObjectToSolo->WSObject();
  // Works as a toggle. An object that is neither solo becomes the solo for each kind of content it
  // has: a clip with audio only takes the audio solo and leaves another object's video solo alone.
  // An object that is already one of the two only loses what it holds, so a video solo that also
  // has audio ends up with neither.
  if (!isVideoSolo && !isAudioSolo) {
    if (ws->ContainsVideo(true, true))
      doc->SetVideoSoloObject(object);
    if (ws->ContainsAudio(true))
      doc->SetAudioSoloObject(object);
  } else {
    if (isVideoSolo)
      doc->SetVideoSoloObject(nullptr);
    if (isAudioSolo)
      doc->SetAudioSoloObject(nullptr);
  }
  RedrawEveryWindow();
  return kMICommandDone;
}

void MISoloCommand::undoIt() {
  if (TVostDoc* doc = MIDocumentOf(fObjectToSolo.get())) {
    // Puts back the solos doIt found, which may belong to other objects that this one replaced.
    doc->SetVideoSoloObject(fPreviousVideoSoloObject);
    doc->SetAudioSoloObject(fPreviousAudioSoloObject);
  }
  RedrawEveryWindow();
}

VostObjCArchivable* MISoloCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fObjectToSolo = MIReadObject<MIObject>(handler, "MIObject");
  fPreviousVideoSoloObject = ReadSolo(handler);
  fPreviousAudioSoloObject = ReadSolo(handler);
  return handler->HasReadFailed() ? nullptr : this;
}

bool MISoloCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MICommand::writeToArchive(handler) && handler->WriteObjCObject(fObjectToSolo.get()) &&
         handler->WriteCPPObject(fPreviousVideoSoloObject) && handler->WriteCPPObject(fPreviousAudioSoloObject);
}

void MISoloCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fObjectToSolo.reset();
  fPreviousVideoSoloObject = nullptr;
  fPreviousAudioSoloObject = nullptr;
}

// --- all on

bool MIAllOnCommand::supportsDocument(const MIDocumentPort* document) {
  return document != nullptr && document->topLevelContainer() != nullptr &&
         !document->topLevelContainer()->getChildren().empty();
}

MIAllOnCommand::MIAllOnCommand(const MIWSSelection* selection, MIDocumentPort* document)
    : MIMuteRecordCommand(selection), fDivirizDoc(document) {
  // Only spares early reallocations; the list grows past 32 when there are more objects.
  fObjectsStatusBeforeCommand.reserve(32);
  modifiedVideoHierarchy();
  modifiedAudioHierarchy();
  overviewNeedsUpdate();
}

// The roots are worked out afresh for both doIt and undoIt, and the record names no objects. Undo
// therefore needs the top-level children in the same order and with the same descendants as when
// the flags were recorded; RestoreFlags notices only a record that is too short.
std::vector<MIObject*> MIAllOnCommand::Roots() const {
  std::vector<MIObject*> roots;
  MIObject* tlc = fDivirizDoc != nullptr ? fDivirizDoc->topLevelContainer() : nullptr;
  if (tlc == nullptr)
    return roots;
  roots.reserve(tlc->getChildren().size());
  for (const VostObjCPtr<MIObject>& child : tlc->getChildren())
    if (child->getType() != kMITypeTransition)
      roots.push_back(child.get());
  return roots;
}

long MIAllOnCommand::doIt() {
  TVostDoc* doc = fDivirizDoc != nullptr ? fDivirizDoc->vostDocument() : nullptr;
  SaveSolos(doc);
  fObjectsStatusBeforeCommand.clear();
  const std::vector<MIObject*> roots = Roots();
  for (MIObject* root : roots) {
    // Recorded before this root is un-muted. The roots are separate trees, so changing one does
    // not disturb what is recorded for the next.
    GetMutedStatusBeforeCommand(root, &fObjectsStatusBeforeCommand);
    root->setMuted(false);
  }
  if (doc != nullptr) {
    doc->SetVideoSoloObject(nullptr);
    doc->SetAudioSoloObject(nullptr);
  }
  RedisplayAll();
  return kMICommandDone;
}

void MIAllOnCommand::undoIt() {
  // Throws before changing anything if the record is too short, in which case the solos are not
  // touched either.
  RestoreFlags(Roots());
  RestoreSolos(fDivirizDoc != nullptr ? fDivirizDoc->vostDocument() : nullptr);
  RedisplayAll();
}

VostObjCArchivable* MIAllOnCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MIMuteRecordCommand::initFromArchive(handler) == nullptr)
    return nullptr;
  ReadFlagsAndSolos(handler, &fObjectsStatusBeforeCommand, &fPreviousVideoSoloObject, &fPreviousAudioSoloObject);
  // The document is not an archived object: whoever reads the command sets it.
  if (handler->ReadObjCObject() != nullptr)
    handler->FailRead("an all-on command names a document record");
  return handler->HasReadFailed() ? nullptr : this;
}

bool MIAllOnCommand::writeToArchive(VostArchiveHandler* handler) const {
  // The closing null fills the place of the document, which the reader expects and requires to be
  // empty.
  return MIMuteRecordCommand::writeToArchive(handler) &&
         WriteFlagsAndSolos(handler, fObjectsStatusBeforeCommand, fPreviousVideoSoloObject,
                            fPreviousAudioSoloObject) &&
         handler->WriteObjCObject(nullptr);
}

// --- DJ switch

bool MIDJSwitchCommand::supportsSelection(const MIWSSelection* selection) {
  return selection != nullptr && selection->type() == MIWSSelection::kObjectsType && selection->count() > 0;
}

// Gives the two locators of the first player of the document that holds the first selected object.
// A negative locator makes the answer false, though both outputs have been written by then, so
// callers must go by the answer.
bool MIDJSwitchCommand::LocatorsOf(VostTime* left, VostTime* right) const {
  if (selection() == nullptr || selection()->count() == 0)
    return false;
  TVostDoc* doc = MIDocumentOf(selection()->objectAtIndex(0).object.get());
  if (doc == nullptr || doc->GetDocPlayer() == nullptr || doc->GetDocPlayer()->GetNbPlayers() < 1)
    return false;
  const MEWSObjAudioPlayer* player = doc->GetDocPlayer()->GetPlayer(0);
  // The locators are atomics of the player: no lock is needed to read them.
  *left = player->GetLLocator();
  *right = player->GetRLocator();
  return *left >= 0 && *right >= 0;
}

// Shows no dialog: it answers whether there is anything to swap, which takes at least one topmost
// selected object starting exactly on a locator. Starts are compared as absolute times, so objects
// inside containers count too.
bool MIDJSwitchCommand::displaySetupDialog() {
  VostTime left = 0;
  VostTime right = 0;
  if (!LocatorsOf(&left, &right))
    return false;
  for (const MISelectionEntry& e : selection()->putRepsInArrayAndRemoveDescendants()) {
    const VostTime start = MIAbsoluteStart(e.object.get());
    if (start == left || start == right)
      return true;
  }
  return false;
}

long MIDJSwitchCommand::enlargeCount() const {
  return std::count_if(fMoves.begin(), fMoves.end(), [](const Move& m) { return m.enlargement.isActive(); });
}

// Puts the object at a start relative to its parent, in both the interface and the engine tree.
void MIDJSwitchCommand::Place(MIObject* object, VostTime start, MIVPos verticalPos) {
  TVostWSObj* ws = object->WSObject();
  if (ws == nullptr)
    return;
  // Starts from the engine's current position, so that whatever else it holds is kept and only the
  // start and vertical position change.
  TVostWSObjPos pos = ws->GetPos();
  pos.fStartTime = start;
  pos.fVerticalPos = static_cast<int32_t>(verticalPos);
  // Asked for before the move as well as after it, so that both the area the object leaves and the
  // one it reaches are redrawn.
  object->setRepresentationsNeedDisplay();
  object->setVerticalPos(verticalPos);
  ws->SetPos(pos);  // the engine takes the document's write lock itself
  // The frame, tracking areas and snap data come last, once both trees hold the new position.
  object->recreateFrame();
  object->recursivelyRefreshTrackingRect();
  if (MIDocumentPort* port = object->divirizDoc())
    port->refreshSnapDB(object);
  object->setRepresentationsNeedDisplay();
}

// Works in two passes. The first only reads and collects the moves, so that no move or enlarged
// container can change the start a later object is compared with; the second carries them out.
long MIDJSwitchCommand::doIt() {
  fMoves.clear();
  VostTime left = 0;
  VostTime right = 0;
  if (!LocatorsOf(&left, &right))
    return kMICommandDone;
  // With locators at 100 and 250 the distance is 150. An object at absolute 100 in a container
  // that starts at 40 has the relative start 60 and goes to 210, which is absolute 250; one that
  // starts at 250 goes back by 150.
  const VostTime d = right - left;
  for (const MISelectionEntry& e : selection()->putRepsInArrayAndRemoveDescendants()) {
    MIObject* object = e.object.get();
    // The start is relative to a parent and kept in the engine object, so an object lacking either
    // cannot be moved.
    if (object->parentObject() == nullptr || object->WSObject() == nullptr)
      continue;
    const VostTime start = MIAbsoluteStart(object);
    VostTime offset;
    if (start == left)
      offset = d;
    else if (start == right)
      offset = -d;
    else
      continue;
    Move& move = fMoves.emplace_back();
    move.object = e.object;
    // The comparison uses absolute times but the stored starts are relative to the parent. The
    // same offset serves for both, as the object stays in its container.
    move.fromStart = object->getHorizontalPos();
    move.toStart = move.fromStart + offset;
    move.verticalPos = object->getVerticalPos();
  }
  // The parent is judged right after each move, when it may no longer hold its content.
  for (Move& move : fMoves) {
    Place(move.object.get(), move.toStart, move.verticalPos);
    move.enlargement.enlargeIfNeeded(move.object->parentObject());
  }
  return kMICommandDone;
}

void MIDJSwitchCommand::undoIt() {
  // Newest first, and within each move the enlargement before the object, the reverse of doIt.
  // Several moves may have enlarged the same container in turn, so each one is undone from the
  // state it left.
  for (auto it = fMoves.rbegin(); it != fMoves.rend(); ++it) {
    it->enlargement.undo();
    Place(it->object.get(), it->fromStart, it->verticalPos);
  }
}

void MIDJSwitchCommand::redoIt() {
  // Uses the recorded starts and does not read the locators, which may have moved since.
  for (Move& move : fMoves) {
    Place(move.object.get(), move.toStart, move.verticalPos);
    move.enlargement.redo();
  }
}

VostObjCArchivable* MIDJSwitchCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fMoves.clear();
  for (VostObjCPtr<MIObject>& object : ReadObjects(handler)) {
    Move& move = fMoves.emplace_back();
    move.object = std::move(object);
  }
  // The times follow the complete object list, one group of three values for each object in list
  // order.
  for (Move& move : fMoves) {
    if (handler->HasReadFailed())
      break;
    move.fromStart = handler->ReadVostTime();
    move.toStart = handler->ReadVostTime();
    move.verticalPos = static_cast<MIVPos>(handler->ReadSInt32());
  }
  return handler->HasReadFailed() ? nullptr : this;
}

bool MIDJSwitchCommand::writeToArchive(VostArchiveHandler* handler) const {
  std::vector<VostObjCPtr<MIObject>> objects;
  // One entry for each move and in the same order, because the reader pairs objects and times by
  // position alone.
  for (const Move& move : fMoves)
    objects.push_back(move.object);
  fArchivedMoves = ArrayOf(objects);
  if (!MICommand::writeToArchive(handler) || !handler->WriteObjCObject(fArchivedMoves.get()))
    return false;
  for (const Move& move : fMoves) {
    const long v = move.verticalPos;
    if (!handler->WriteVostTime(move.fromStart) || !handler->WriteVostTime(move.toStart) || !handler->WriteSInt32(v))
      return false;
  }
  return true;
}

void MIDJSwitchCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fMoves.clear();
}
