/*
 * Carries out collapse, expand and rename as edits that can be undone, redone and archived. The
 * two selection commands turn the objects not yet in the wanted state into single commands on the
 * first run and leave the rest to the macro base. A single command notes the object's earlier
 * collapse state before it changes anything, because its undo puts that state back and settles the
 * parent's enlargement. Rename keeps parallel lists of objects and old names and acts only on
 * exactly one object. Archive readers take fields in the order their writers put them out.
 */
#include "Source/MI/_Commands/MICollapseCommands.h"

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/Archive/VostCocoaValues.h"
#include "Source/Vost/TVostWSObj.h"

// --- single collapse and expand

bool MISingleCollapseExpandCommand::supportsSelection(const MIWSSelection* selection) {
  return selection != nullptr && selection->type() == MIWSSelection::kObjectsType;
}

void MISingleCollapseExpandCommand::setObject(MIObject* object) { fTheObject = VostObjCPtr<MIObject>::Retain(object); }

// Redraw is asked for on both sides of the change: first for the area the object fills now, then
// for its new frame, which is rebuilt once the flag is set.
void MISingleCollapseExpandCommand::ChangeState(bool collapse) {
  MIObject* object = fTheObject.get();
  object->setRepresentationsNeedDisplay();
  object->setCollapsed(collapse);
  object->recreateFrame();
  object->setRepresentationsNeedDisplay();
}

void MISingleCollapseExpandCommand::EnlargeParent() {
  if (!fEnlargement.isActive())
    fEnlargement.enlargeIfNeeded(fTheObject->parentObject());
}

long MISingleCollapseExpandCommand::doIt() {
  if (!fTheObject)
    return kMICommandDone;
  // Only the first run records the earlier state; a later run would otherwise note values this
  // command had itself produced, and undo would go back to those.
  if (!fRecorded) {
    fFlagBefore = fTheObject->collapsedFlag();
    fOldHeightBefore = fTheObject->oldHeight();
    fRecorded = true;
  }
  ChangeState(fCollapse);
  if (!fCollapse)
    EnlargeParent();
  return kMICommandDone;
}

void MISingleCollapseExpandCommand::undoIt() {
  if (!fTheObject)
    return;
  if (fCollapse) {
    ChangeState(false);
    // The recorded flag and height go in after ChangeState, so that they are the values that
    // remain; the parent is looked at only once they are in place.
    fTheObject->restoreCollapseState(fFlagBefore, fOldHeightBefore);
    // Expanded again, the object may overflow its parent: the enlargement is made the
    // first time and only redone afterwards.
    if (fEnlargement.isActive())
      fEnlargement.redo();
    else
      EnlargeParent();
  } else {
    // The object shrinks before the enlargement is taken back, so the parent does not become
    // smaller while its child is still expanded.
    ChangeState(true);
    fTheObject->restoreCollapseState(fFlagBefore, fOldHeightBefore);
    fEnlargement.undo();
  }
}

void MISingleCollapseExpandCommand::redoIt() {
  if (!fTheObject)
    return;
  ChangeState(fCollapse);
  // Undoing a collapse may have enlarged the parent for the expanded object, so collapsing again
  // takes that enlargement back, while expanding again needs it once more.
  if (fCollapse)
    fEnlargement.undo();
  else
    fEnlargement.redo();
}

VostObjCArchivable* MISingleCollapseExpandCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fTheObject = MIReadObject<MIObject>(handler, "MIObject");
  // The enlargement is made anew from the parent when it is needed: a record's one is let go.
  VostObjCPtr<VostObjCArchivable> enlarge = MIReadObject<VostObjCArchivable>(handler, nullptr);
  return handler->HasReadFailed() ? nullptr : this;
}

// The null fills the slot that initFromArchive reads and drops, which keeps the two in step. The
// direction is not written: the constructor of the collapse or expand subclass fixes it.
bool MISingleCollapseExpandCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MICommand::writeToArchive(handler) && handler->WriteObjCObject(fTheObject.get()) &&
         handler->WriteObjCObject(nullptr);
}

void MISingleCollapseExpandCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fTheObject.reset();
}

// --- collapse and expand of a selection

namespace {

bool SupportsCollapseOrExpand(const MIWSSelection* selection, bool collapse) {
  if (selection == nullptr || selection->type() != MIWSSelection::kObjectsType ||
      selection->containsOnlyVideoTransitions())
    return false;
  // One object that needs the change is enough. With collapse true, one expanded and two collapsed
  // objects are accepted, three collapsed ones are not; transitions do not count either way.
  for (const MISelectionEntry& e : selection->objArray())
    if (e.object->getType() != kMITypeTransition && e.object->isCollapsed() != collapse)
      return true;
  return false;
}

template <class Single>
void AddSingles(MIMacroCommand* macro, const MIWSSelection* selection, bool collapse) {
  if (selection == nullptr)
    return;
  // Transitions are dropped from a copy, so the selection kept in the command stays whole for
  // selectOriginalSelection after an undo.
  VostObjCPtr<MIWSSelection> own = selection->copy();
  own->discardVideoTransitions();
  for (const MISelectionEntry& e : own->objArray()) {
    // Objects already in the wanted state get no child, so undoing the macro does not expand or
    // collapse them: of three objects with one collapsed, a collapse makes two children.
    if (e.object->isCollapsed() == collapse)
      continue;
    auto single = VostObjCPtr<Single>::Adopt(new Single);
    single->setObject(e.object.get());
    macro->addCommand(single.get());
  }
}

}  // namespace

bool MICollapseCommand::supportsSelection(const MIWSSelection* selection) {
  return SupportsCollapseOrExpand(selection, true);
}

long MICollapseCommand::doIt() {
  // Children are made only when there are none; a macro that already has some runs those instead
  // of adding a second set.
  if (getNbSubCommands() == 0)
    AddSingles<MISingleCollapseCommand>(this, selection(), true);
  return MIMacroCommand::doIt();
}

bool MIExpandCommand::supportsSelection(const MIWSSelection* selection) {
  return SupportsCollapseOrExpand(selection, false);
}

long MIExpandCommand::doIt() {
  if (getNbSubCommands() == 0)
    AddSingles<MISingleExpandCommand>(this, selection(), false);
  return MIMacroCommand::doIt();
}

// --- rename

bool MIRenameCommand::supportsSelection(const MIWSSelection* selection) {
  return selection != nullptr && selection->type() == MIWSSelection::kObjectsType && selection->count() == 1;
}

void MIRenameCommand::AddObject(MIObject* object) {
  fModifiedObjects.push_back(VostObjCPtr<MIObject>::Retain(object));
  // Both lists grow together, so the name at an index belongs to the object at that index; an
  // object without an engine object gets an empty name to keep them in step.
  fOldNames.emplace_back(object->WSObject() != nullptr ? object->WSObject()->GetName() : "");
}

MIRenameCommand::MIRenameCommand(const MIWSSelection* selection) : MICommand(selection) {
  if (selection == nullptr)
    return;
  for (const MISelectionEntry& e : selection->objArray())
    AddObject(e.object.get());
}

VostObjCPtr<MIRenameCommand> MIRenameCommand::withObject(MIObject* object) {
  auto command = VostObjCPtr<MIRenameCommand>::Adopt(new MIRenameCommand);
  if (object != nullptr)
    command->AddObject(object);
  return command;
}

bool MIRenameCommand::displaySetupDialog() {
  if (fModifiedObjects.size() != 1)
    return false;
  MIUiServices* ui = MIUiServices::Get();
  std::string name;
  if (ui == nullptr || !ui->runRenameDialog(fOldNames.front(), &name))
    return false;
  setBaseName(name);
  return true;
}

void MIRenameCommand::Name(const std::string& name) {
  if (fModifiedObjects.size() != 1)
    return;
  MIObject* object = fModifiedObjects.front().get();
  // Cut to the engine's name length on a character boundary.
  if (object->WSObject() != nullptr)
    object->WSObject()->SetNameCopy(name.c_str());
  // The cached title image is refreshed before the redraw is asked for, so that the titles are
  // drawn with the new name.
  object->refreshCachedTitleStringImageInReps();
  object->setTitlesNeedDisplay();
}

long MIRenameCommand::doIt() {
  redoIt();
  return kMICommandDone;
}

void MIRenameCommand::redoIt() { Name(fNewBaseName); }

void MIRenameCommand::undoIt() {
  if (!fOldNames.empty())
    Name(fOldNames.front());
}

VostObjCArchivable* MIRenameCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fModifiedObjects.clear();
  fOldNames.clear();
  auto objects = MIReadObject<VostObjCArray>(handler, "NSMutableArray");
  for (long i = 0; objects && i < objects->count(); ++i) {
    auto* object = dynamic_cast<MIObject*>(objects->objectAtIndex(i));
    if (object == nullptr)
      handler->FailRead("a rename command holds something else than interface objects");
    fModifiedObjects.push_back(VostObjCPtr<MIObject>::Retain(object));
  }
  auto names = MIReadObject<VostObjCArray>(handler, "NSMutableArray");
  for (long i = 0; names && i < names->count(); ++i) {
    auto* name = dynamic_cast<VostObjCString*>(names->objectAtIndex(i));
    if (name == nullptr)
      handler->FailRead("a rename command's old name is not a string");
    fOldNames.push_back(name->text());
  }
  // Undo depends on the pairing of names with objects, so three objects with two names are
  // refused. Two empty lists match and pass.
  if (fOldNames.size() != fModifiedObjects.size())
    handler->FailRead("a rename command has not one old name per object");
  auto newName = MIReadObject<VostObjCString>(handler, "NSString");
  fNewBaseName = newName ? newName->text() : std::string();
  return handler->HasReadFailed() ? nullptr : this;
}

bool MIRenameCommand::writeToArchive(VostArchiveHandler* handler) const {
  auto objects = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
  for (const VostObjCPtr<MIObject>& object : fModifiedObjects)
    objects->addObject(object.get());
  auto names = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
  for (const std::string& name : fOldNames)
    names->addObject(VostObjCPtr<VostObjCString>::Adopt(new VostObjCString(name)).get());
  auto newName = VostObjCPtr<VostObjCString>::Adopt(new VostObjCString(fNewBaseName));
  // The records live as long as the command, which keeps their instance ids apart.
  fArchived = {VostObjCPtr<VostObjCArchivable>::Retain(objects.get()),
               VostObjCPtr<VostObjCArchivable>::Retain(names.get()),
               VostObjCPtr<VostObjCArchivable>::Retain(newName.get())};
  return MICommand::writeToArchive(handler) && handler->WriteObjCObject(objects.get()) &&
         handler->WriteObjCObject(names.get()) && handler->WriteObjCObject(newName.get());
}

void MIRenameCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  // The old names stay, so oldName still answers, while Name does nothing once the object list is
  // empty.
  fModifiedObjects.clear();
}
