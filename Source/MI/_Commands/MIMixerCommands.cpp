/*
 * Carries out mixer changes and virtual output routing changes as commands. A MIMixerCommand is
 * used by calling a setter, which goes through Admit: it checks the index, records the old state
 * on the first call and refuses a second change of another kind; only then is the value written
 * straight to the mixing model. A MIChangeVAOCommand instead gets its choice from a dialog and
 * changes the engine objects of the selection in doIt, keeping each object's earlier routing in a
 * list parallel to the objects. Both can be archived, and the read order has to follow the write
 * order.
 */
#include "Source/MI/_Commands/MIMixerCommands.h"

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/Archive/VostCocoaValues.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostWSObj.h"
#include "Zz/ZzException.h"

// --- mixer command

namespace {

// Fader and pan moves come as a stream of values that belongs to one command; choices of routing,
// name, lock, mute and solo are made once per command.
bool IsRepeatable(MIMixerCommandKind kind) {
  switch (kind) {
    case MIMixerCommandKind::kMonoVAOFaderValue:
    case MIMixerCommandKind::kStereoVAOFaderValue:
    case MIMixerCommandKind::kStereoRAOFaderValue:
    case MIMixerCommandKind::kMonoVAOPanning:
    case MIMixerCommandKind::kStereoVAOPanning:
      return true;
    default:
      return false;
  }
}

// The counts are exclusive upper limits: with a count of 64, 63 is the last valid index.
bool IsVAOIndex(long i) { return i >= 0 && i < kMEVAOCount; }
bool IsRAOIndex(long i) { return i >= 0 && i < kMERAOCount; }

}  // namespace

MIMixerCommand::MIMixerCommand(TVostDoc* doc) : fDoc(doc) {}

// Fetched afresh for each use. Setters may dereference it unchecked after Admit, which returns
// true only when it is not null.
MEMixingInfo* MIMixerCommand::Mixing() const { return fDoc != nullptr ? fDoc->GetMixingInfo() : nullptr; }

// Returns true when the setter may write. The first admitted call fixes the command's kind and
// takes the snapshot; a later one passes only for the same, repeatable kind and takes none. Fader
// values 0.8, 0.6 and 0.5 in a row are thus three writes with one snapshot from before the first.
bool MIMixerCommand::Admit(MIMixerCommandKind kind, Target target, long index) {
  MEMixingInfo* mixing = Mixing();
  if (mixing == nullptr)
    return false;
  // The mixing model does not check its indexes: one outside its arrays is refused here.
  const bool valid = target == Target::kSolo  ? index >= -1 && index < kMEVAOCount
                     : target == Target::kRAO ? IsRAOIndex(index)
                                              : IsVAOIndex(index);
  // Refused before fType is set, so a bad index leaves the command unused and a later valid call
  // can still claim it.
  if (!valid)
    return false;
  if (fType != MIMixerCommandKind::kNone)
    return kind == fType && IsRepeatable(kind);
  fType = kind;
  // Only the record that fits the target is taken, and it has to be read now, before the setter
  // overwrites the value.
  switch (target) {
    case Target::kMonoVAO:
      fModifiedVAOIndex = static_cast<int32_t>(index);
      fOriginalVAOInfo = mixing->GetMonoVAOMapping(index);
      break;
    case Target::kStereoVAO:
      fModifiedVAOIndex = static_cast<int32_t>(index);
      fOriginalVAOInfo = mixing->GetStereoVAOMapping(index);
      break;
    case Target::kRAO:
      fModifiedRAOIndex = static_cast<int32_t>(index);
      fOriginalRAOInfo = mixing->GetStereoRAOMapping(index);
      break;
    case Target::kSolo:
      if (kind == MIMixerCommandKind::kSoloedMonoVAO)
        fOriginallySoloedMonoVAO = static_cast<int32_t>(mixing->GetSoloedMonoVAO());
      else if (kind == MIMixerCommandKind::kSoloedStereoVAO)
        fOriginallySoloedStereoVAO = static_cast<int32_t>(mixing->GetSoloedStereoVAO());
      else
        fOriginallySoloedStereoRAO = static_cast<int32_t>(mixing->GetSoloedStereoRAO());
      break;
  }
  return true;
}

// The real output is tested before Admit, because Admit marks the command as used: the other way
// round, a bad rao would take up the command without changing anything. The two setters below keep
// the same order.
void MIMixerCommand::setStereoRAOForStereoVAO(long vao, long rao) {
  if (IsRAOIndex(rao) && Admit(MIMixerCommandKind::kStereoRAOForStereoVAO, Target::kStereoVAO, vao))
    Mixing()->_SetStereoRAOForStereoVAO(vao, rao);
}

void MIMixerCommand::setStereoRAOForMonoVAO(long vao, long rao) {
  if (IsRAOIndex(rao) && Admit(MIMixerCommandKind::kStereoRAOForMonoVAO, Target::kMonoVAO, vao))
    Mixing()->_SetStereoRAOForMonoVAO(vao, rao);
}

// Twice the pair count is the limit: with 4 pairs, indexes 0 to 7 pass.
void MIMixerCommand::setMonoRAOForMonoVAO(long vao, long rao) {
  // A mono real output is one channel of the pairs.
  if (rao >= 0 && rao < 2 * kMERAOCount && Admit(MIMixerCommandKind::kMonoRAOForMonoVAO, Target::kMonoVAO, vao))
    Mixing()->_SetMonoRAOForMonoVAO(vao, rao);
}

void MIMixerCommand::setMonoVAOFaderValue(long vao, float value) {
  if (Admit(MIMixerCommandKind::kMonoVAOFaderValue, Target::kMonoVAO, vao))
    Mixing()->_SetMonoVAOFaderValue(vao, value);
}

void MIMixerCommand::setStereoVAOFaderValue(long vao, float value, bool left) {
  if (Admit(MIMixerCommandKind::kStereoVAOFaderValue, Target::kStereoVAO, vao))
    Mixing()->_SetStereoVAOFaderValue(vao, value, left);
}

void MIMixerCommand::setStereoRAOFaderValue(long rao, float value, bool left) {
  if (Admit(MIMixerCommandKind::kStereoRAOFaderValue, Target::kRAO, rao))
    Mixing()->_SetStereoRAOFaderValue(rao, value, left);
}

void MIMixerCommand::setMonoVAOPanning(long vao, float pan) {
  if (Admit(MIMixerCommandKind::kMonoVAOPanning, Target::kMonoVAO, vao))
    Mixing()->_SetMonoVAOPanning(vao, pan);
}

void MIMixerCommand::setStereoVAOPanning(long vao, float pan) {
  if (Admit(MIMixerCommandKind::kStereoVAOPanning, Target::kStereoVAO, vao))
    Mixing()->_SetStereoVAOPanning(vao, pan);
}

// A null name is written as an empty string. Names are not repeatable, so a second call on the
// same command is ignored.
void MIMixerCommand::setMonoVAOName(long vao, const char* name) {
  if (Admit(MIMixerCommandKind::kMonoVAOName, Target::kMonoVAO, vao))
    Mixing()->_SetMonoVAOName(vao, name != nullptr ? name : "");
}

void MIMixerCommand::setStereoVAOName(long vao, const char* name) {
  if (Admit(MIMixerCommandKind::kStereoVAOName, Target::kStereoVAO, vao))
    Mixing()->_SetStereoVAOName(vao, name != nullptr ? name : "");
}

void MIMixerCommand::setStereoRAOName(long rao, const char* name) {
  if (Admit(MIMixerCommandKind::kStereoRAOName, Target::kRAO, rao))
    Mixing()->_SetStereoRAOName(rao, name != nullptr ? name : "");
}

void MIMixerCommand::setStereoVAOLock(long vao, bool locked) {
  if (Admit(MIMixerCommandKind::kStereoVAOLock, Target::kStereoVAO, vao))
    Mixing()->_SetStereoVAOLock(vao, locked);
}

void MIMixerCommand::setStereoRAOLock(long rao, bool locked) {
  if (Admit(MIMixerCommandKind::kStereoRAOLock, Target::kRAO, rao))
    Mixing()->_SetStereoRAOLock(rao, locked);
}

// One command carries one mute change; switching back needs a new command.
void MIMixerCommand::setMonoVAOMute(long vao, bool muted) {
  if (Admit(MIMixerCommandKind::kMonoVAOMute, Target::kMonoVAO, vao))
    Mixing()->_SetMonoVAOMute(vao, muted);
}

void MIMixerCommand::setStereoVAOMute(long vao, bool muted) {
  if (Admit(MIMixerCommandKind::kStereoVAOMute, Target::kStereoVAO, vao))
    Mixing()->_SetStereoVAOMute(vao, muted);
}

void MIMixerCommand::setStereoRAOMute(long rao, bool muted) {
  if (Admit(MIMixerCommandKind::kStereoRAOMute, Target::kRAO, rao))
    Mixing()->_SetStereoRAOMute(rao, muted);
}

void MIMixerCommand::setSoloedMonoVAO(long vao) {
  if (Admit(MIMixerCommandKind::kSoloedMonoVAO, Target::kSolo, vao))
    Mixing()->_SetSoloedMonoVAO(vao);
}

void MIMixerCommand::setSoloedStereoVAO(long vao) {
  if (Admit(MIMixerCommandKind::kSoloedStereoVAO, Target::kSolo, vao))
    Mixing()->_SetSoloedStereoVAO(vao);
}

void MIMixerCommand::setSoloedStereoRAO(long rao) {
  if (Admit(MIMixerCommandKind::kSoloedStereoRAO, Target::kSolo, rao))
    Mixing()->_SetSoloedStereoRAO(rao);
}

long MIMixerCommand::executeInDoc(MIDocumentModel*) { return _doIt(); }

// Reads what writeToArchive wrote, in the same order: the base part, then the engine document. A
// null document is accepted, while an object of another class fails the read.
VostObjCArchivable* MIMixerCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  VostArchivable* doc = handler->ReadCPPObject();
  fDoc = dynamic_cast<TVostDoc*>(doc);
  if (doc != nullptr && fDoc == nullptr)
    handler->FailRead("a mixer command names an engine object that is not a document");
  return handler->HasReadFailed() ? nullptr : this;
}

bool MIMixerCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MICommand::writeToArchive(handler) && handler->WriteCPPObject(fDoc);
}

// --- routing

bool MIChangeVAOCommand::supportsSelection(const MIWSSelection* selection) {
  if (selection == nullptr || selection->type() == MIWSSelection::kTimeSliceType || selection->count() == 0)
    return false;
  for (const MISelectionEntry& e : selection->objArray()) {
    // Each object has to sit directly under a parent for which isTLC() holds; a single one that
    // does not refuses the whole selection.
    const MIObject* parent = e.object->parentObject();
    if (parent == nullptr || !parent->isTLC())
      return false;
    switch (e.object->getType()) {
      case kMITypeUnknown:
      case kMITypeGroup:
      case kMITypeAudioProcessor:
      case kMITypeAudioClip:
      case kMITypeVideoEffect:
        break;
      default:
        return false;
    }
  }
  return true;
}

MIChangeVAOCommand::MIChangeVAOCommand(const MIWSSelection* selection) : MICommand(selection) {
  if (selection != nullptr) {
    VostObjCPtr<MIWSSelection> own = selection->copy();
    own->discardVideoTransitions()->discardVideoClips();
    setSelection(own.get());
  }
}

// The first selected object supplies the document for the dialog, which is null when there is
// none. With no UI services the routing is set to kCancelled. The choice is kept in
// fNewVAORouting, where doIt, redoIt and the archive find it.
bool MIChangeVAOCommand::displaySetupDialog() {
  MIUiServices* ui = MIUiServices::Get();
  TVostDoc* doc = nullptr;
  if (selection() != nullptr && selection()->count() > 0) {
    const MIObject* first = selection()->objectAtIndex(0).object.get();
    if (first->divirizDoc() != nullptr)
      doc = first->divirizDoc()->vostDocument();
  }
  fNewVAORouting = ui != nullptr ? ui->runChangeVAODialog(doc) : MEVAORouting{kCancelled, false};
  // Whatever else a dialog answers, only a real virtual output goes on.
  return fNewVAORouting.index >= 0 && fNewVAORouting.index < kMEVAOCount;
}

// Shared by do, undo and redo. The engine object changes first, so that the title refresh and the
// redraw come after the new routing is in place. An object without an engine counterpart is only
// refreshed.
void MIChangeVAOCommand::Route(MIObject* object, const MEVAORouting& routing) {
  if (object->WSObject() != nullptr)
    object->WSObject()->SetVAORouting(routing);  // takes the document's write lock itself
  object->refreshCachedTitleStringImageInReps();
  object->setRepresentationsNeedDisplay();
}

long MIChangeVAOCommand::doIt() {
  if (fNewVAORouting.index < 0 || fNewVAORouting.index >= kMEVAOCount)
    ZzThrowGeneric("no virtual output was chosen for the routing");
  // Cleared so that a second run does not append to the records of the first.
  fModifiedMIObjs.clear();
  fModifiedWSObjsVAORouting.clear();
  fModifiedWSObjsVAORouting.reserve(32);
  if (selection() == nullptr)
    return kMICommandDone;
  for (const MISelectionEntry& e : selection()->objArray()) {
    MIObject* object = e.object.get();
    fModifiedMIObjs.push_back(VostObjCPtr<MIObject>::Retain(object));
    // Read before Route overwrites it. An object without an engine counterpart gets the new
    // routing as a filler, which keeps entry i of both lists about the same object; Route does not
    // apply it on undo.
    fModifiedWSObjsVAORouting.push_back(object->WSObject() != nullptr ? object->WSObject()->GetVAORouting()
                                                                      : fNewVAORouting);
    Route(object, fNewVAORouting);
  }
  return kMICommandDone;
}

void MIChangeVAOCommand::undoIt() {
  // Checked before the first change, so a mismatch leaves every object as it is.
  if (fModifiedWSObjsVAORouting.size() != fModifiedMIObjs.size())
    ZzThrowGeneric("the routing record of the command does not match its objects");
  for (size_t i = 0; i < fModifiedMIObjs.size(); ++i)
    Route(fModifiedMIObjs[i].get(), fModifiedWSObjsVAORouting[i]);
}

// The old routings recorded by doIt still serve the next undo, so nothing is recorded again.
void MIChangeVAOCommand::redoIt() {
  for (const VostObjCPtr<MIObject>& object : fModifiedMIObjs)
    Route(object.get(), fNewVAORouting);
}

VostObjCArchivable* MIChangeVAOCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fModifiedMIObjs.clear();
  fModifiedWSObjsVAORouting.clear();
  auto objects = MIReadObject<VostObjCArray>(handler, "NSMutableArray");
  for (long i = 0; objects && i < objects->count(); ++i) {
    auto* object = dynamic_cast<MIObject*>(objects->objectAtIndex(i));
    if (object == nullptr)
      handler->FailRead("a routing command holds something else than an interface object");
    fModifiedMIObjs.push_back(VostObjCPtr<MIObject>::Retain(object));
  }
  // A command that was never done carries the not-chosen index, which a routing record
  // refuses: read it as it stands.
  fNewVAORouting.index = static_cast<int32_t>(handler->ReadSInt32());
  fNewVAORouting.bStereo = handler->ReadBool();
  if (fNewVAORouting.index < kNotChosen || fNewVAORouting.index >= kMEVAOCount)
    handler->FailRead("a routing command's virtual output is out of range");
  // No count is stored for the routings: with three objects read above, exactly three records
  // follow.
  for (size_t i = 0; i < fModifiedMIObjs.size() && !handler->HasReadFailed(); ++i) {
    MEVAORouting routing;
    routing.ReadFromArchive(handler);
    fModifiedWSObjsVAORouting.push_back(routing);
  }
  return handler->HasReadFailed() ? nullptr : this;
}

bool MIChangeVAOCommand::writeToArchive(VostArchiveHandler* handler) const {
  auto objects = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
  for (const VostObjCPtr<MIObject>& object : fModifiedMIObjs)
    objects->addObject(object.get());
  // Keeps the array alive after this call returns, when the local pointer lets go of it.
  fArchivedList = objects;
  if (!MICommand::writeToArchive(handler) || !handler->WriteObjCObject(objects.get()) ||
      !handler->WriteSInt32(fNewVAORouting.index) || !handler->WriteBool(fNewVAORouting.bStereo))
    return false;
  for (const MEVAORouting& routing : fModifiedWSObjsVAORouting)
    if (!routing.WriteToArchive(handler))
      return false;
  return true;
}

void MIChangeVAOCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fModifiedMIObjs.clear();
}
