/*
 * Duplicates a selection one or more times, each copy shifted by a fixed step in time and height.
 * The settings come from the user's answers in a dialog or, for the plain duplicate, from fixed
 * values; createSubCommands then turns them into one insert or paste per copy. The material is
 * copied once into a private clipboard container, which the command owns and the pastes draw on.
 * Settings and selection must therefore be in place before createSubCommands is called.
 */
#include "Source/MI/_Commands/MIDuplicateCommands.h"

#include <algorithm>
#include <climits>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MIClipboardCommands.h"
#include "Source/MI/_Commands/MIDeleteCommands.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/MI/_Commands/MILowLevelEditCommands.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"

// --- duplicate many

bool MIDuplicateManyCommand::supportsSelection(const MIWSSelection* selection) {
  if (selection == nullptr || selection->containsOnlyVideoTransitions() || selection->count() == 0)
    return false;
  if (selection->type() == MIWSSelection::kObjectsType)
    return true;
  // Slices need a positive duration, since by default it is the step between copies.
  return selection->duration() > 0;
}

MIDuplicateManyCommand::MIDuplicateManyCommand(const MIWSSelection* selection) : MIMacroCommand(selection) {
  setCommandName("Duplicate Many");
  if (selection == nullptr)
    return;
  VostObjCPtr<MIWSSelection> own = selection->copy();
  own->discardVideoTransitions();
  setSelection(own.get());
  if (own->count() > 0)
    fDivirizDoc = own->objectAtIndex(0).object->divirizDoc();
}

// The clipboard container was never put into the document's tree, so the command has to destroy it
// itself.
MIDuplicateManyCommand::~MIDuplicateManyCommand() {
  if (fClipboard)
    MIDestroyDetachedObject(fClipboard.get());
}

// Reads the selection's type, so the selection must be set first. It only fills in settings; the
// caller still has to call createSubCommands.
void MIDuplicateManyCommand::initForSimpleDuplicate() {
  fNumberOfDuplications = 1;
  fShouldKeepInsideContainer = true;
  fHorizontalEvery = false;
  fHorizontalImmediately = true;
  const MIWSSelection* own = selection();
  fVerticalImmediately = own != nullptr && own->type() == MIWSSelection::kTimeSliceType;
  fVerticalPixels = false;
  fPixels = 0;
}

bool MIDuplicateManyCommand::displaySetupDialog() {
  const MIWSSelection* own = selection();
  MIUiServices* ui = MIUiServices::Get();
  // Without a selection or a user interface, or when the dialog is cancelled, the command gets no
  // sub-commands and keeps its settings.
  if (own == nullptr || ui == nullptr)
    return false;
  MIDuplicateManyAnswers answers;
  if (!ui->runDuplicateManyDialog(own->type() == MIWSSelection::kObjectsType, fDivirizDoc, &answers))
    return false;
  fNumberOfDuplications = answers.numberOfDuplications;
  fShouldKeepInsideContainer = answers.shouldKeepInsideContainer;
  fHorizontalEvery = answers.horizontalEvery;
  fHorizontalImmediately = answers.horizontalImmediately;
  fHorizontalTimeInc = answers.time;
  fVerticalImmediately = answers.verticalImmediately;
  fVerticalPixels = answers.verticalNone;
  fPixels = 0;
  createSubCommands();
  return true;
}

void MIDuplicateManyCommand::createSubCommands() {
  const MIWSSelection* own = selection();
  if (own == nullptr || own->count() == 0 || fNumberOfDuplications <= 0) {
    fNumberOfDuplications = 0;
    return;
  }
  const bool slice = own->type() == MIWSSelection::kTimeSliceType;
  std::vector<MIObject*> objects;
  for (const MISelectionEntry& entry : own->putRepsInArrayAndRemoveDescendants())
    objects.push_back(entry.object.get());
  if (objects.empty())
    return;
  MIVPos top = INT32_MAX;
  MIVPos bottom = INT32_MIN + 2;
  for (MIObject* object : objects) {
    top = std::min(top, object->getAbsoluteVerticalPos());
    bottom = std::max(bottom, object->getAbsoluteVerticalPos() + object->getHeight());
  }
  // With the selection starting at 100 and a length of 40, the copies start at 140, 180 and 220.
  // If it spans heights 100 to 140, the vertical step is 100 - 140 = -40 and the first copy lies
  // at 60, edge to edge with the original.
  const VostTime dt = fHorizontalEvery ? fHorizontalTimeInc : own->length();
  const MIVPos dy = fVerticalImmediately ? top - bottom : -fPixels;
  const VostTime t0 = slice ? own->startTime() : MIAbsoluteStart(own->getLeftMostObject());
  // An explicit container wins. Otherwise a slice stays in the first object itself and whole
  // objects stay in the first one's parent; the top-level container is the last resort.
  MIObject* target = fContainerObject;
  if (target == nullptr && fShouldKeepInsideContainer)
    target = slice ? objects[0] : objects[0]->parentObject();
  if (target == nullptr && fDivirizDoc != nullptr)
    target = fDivirizDoc->topLevelContainer();
  if (target == nullptr)
    return;

  // The copies are taken now, from the selection as it is when the command is made.
  TVostDoc* doc = objects[0]->WSObject() != nullptr ? objects[0]->WSObject()->GetDoc() : nullptr;
  fClipboard = VostObjCPtr<MIObject>::Adopt(new MIObject(new TVostContainer("temp clipboard for Duplicate", doc)));
  auto copy = VostObjCPtr<MICopyCommand>::Adopt(new MICopyCommand(own, fClipboard.get()));
  // Run at once and not added to the list, so undoing the duplicate does not touch the clipboard.
  copy->_doIt();
  std::vector<MIObject*> copies;
  // These are plain pointers; fClipboard is what keeps the copies alive.
  for (const VostObjCPtr<MIObject>& child : fClipboard->getChildren())
    copies.push_back(child.get());
  if (copies.empty())
    return;

  // The loop counts the member down to 0, so the original count is kept in n. A second call
  // without new settings then adds nothing.
  const int n = fNumberOfDuplications;
  for (int k = 1; fNumberOfDuplications > 0; ++k, --fNumberOfDuplications) {
    const VostTime t = t0 + k * dt;
    const MIVPos y = top + k * dy;
    if (slice && fShouldKeepInsideContainer && fContainerObject == nullptr) {
      // The insert takes the absolute time t, while the paste below needs it relative to its
      // target: t = 140 in a target at 60 becomes 80.
      addCommand(VostObjCPtr<MICommand>::Adopt(new MIInsertLowLevelCommand(own, copies[0], t, target)).get());
      continue;
    }
    auto paste = VostObjCPtr<MIPasteLowLevelCommand>::Adopt(
        new MIPasteLowLevelCommand(fDivirizDoc, copies, target, t - MIAbsoluteStart(target), y));
    paste->setSuffix(n == 1 ? 2 : k + 3);
    addCommand(paste.get());
  }
}

VostObjCArchivable* MIDuplicateManyCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MIMacroCommand::initFromArchive(handler) == nullptr)
    return nullptr;
  // The document is not an archived object of its own: its reference is read and let go.
  VostObjCPtr<VostObjCArchivable> document = MIReadObject<VostObjCArchivable>(handler, nullptr);
  return handler->HasReadFailed() ? nullptr : this;
}

bool MIDuplicateManyCommand::writeToArchive(VostArchiveHandler* handler) const {
  // The null fills the document's place in the record; without it initFromArchive would read into
  // whatever follows.
  return MIMacroCommand::writeToArchive(handler) && handler->WriteObjCObject(nullptr);
}

MIDuplicateCommand::MIDuplicateCommand(const MIWSSelection* selection) : MIDuplicateManyCommand(selection) {
  setCommandName("Duplicate");
  initForSimpleDuplicate();
  if (selection != nullptr) {
    // Replaces the selection set by the base constructor with one whose times are adjusted to
    // video. This must precede createSubCommands, which takes the start and the step from it.
    VostObjCPtr<MIWSSelection> own = selection->copy();
    own->adjustSelectionTimesToVideo();
    own->discardVideoTransitions();
    setSelection(own.get());
  }
  createSubCommands();
}
