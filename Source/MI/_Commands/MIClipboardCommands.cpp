/*
 * Copies objects into a clipboard object and pastes them as new objects. Copying empties the
 * clipboard and fills it with children; the low-level paste rebuilds such trees, object by object,
 * below a target. The paste command is a macro that picks its subcommands in its constructor, from
 * the clipboard and selection of that moment: either a stretch of the selected object is deleted
 * and refilled, or the clipboard goes into the top-level container through the low-level paste.
 * Undoing a low-level paste deletes the copies with a delete command, and redo undoes that
 * deletion instead of copying again.
 */
#include "Source/MI/_Commands/MIClipboardCommands.h"

#include <algorithm>
#include <cctype>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MIDeleteCommands.h"
#include "Source/MI/_Commands/MILowLevelEditCommands.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/Vost/Archive/VostCocoaValues.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"

namespace {

// Null without application services, so the users of this function test the result.
MIObject* ApplicationClipboard() {
  MIAppServices* app = MIAppServices::Get();
  return app != nullptr ? app->clipBoard() : nullptr;
}

}  // namespace

// --- copy

bool MICopyCommand::supportsSelection(const MIWSSelection* selection) {
  // Transitions alone are refused because the constructor discards them, which would leave nothing
  // to copy.
  return selection != nullptr && !selection->containsOnlyVideoTransitions() && selection->count() > 0;
}

MICopyCommand::MICopyCommand(const MIWSSelection* selection, MIObject* clipboard) : MICommand(selection) {
  // May still be null here; doIt is where that makes the command fail.
  fClipboard = clipboard != nullptr ? clipboard : ApplicationClipboard();
  if (selection == nullptr)
    return;
  // A copy is adjusted, so the caller's selection stays as it was.
  VostObjCPtr<MIWSSelection> own = selection->copy();
  own->adjustSelectionTimesToVideo();
  own->discardVideoTransitions();
  setSelection(own.get());
  if (own->type() == MIWSSelection::kTimeSliceType) {
    fIsSliceCopy = true;
    fStartTime = own->startTime();
    fEndTime = own->endxTime();
    for (const MISelectionEntry& entry : own->objArray())
      fObjectsToCopy.push_back(entry.object);
  } else {
    // A clip selected together with its group is left out here, since it comes along inside the
    // group's copy.
    for (const MISelectionEntry& entry : own->putRepsInArrayAndRemoveDescendants())
      fObjectsToCopy.push_back(entry.object);
  }
}

// A slice copy of one object with no selection behind it. Unlike the other constructor it does not
// fall back on the application's clipboard: a null clipboard makes doIt fail.
MICopyCommand::MICopyCommand(MIObject* object, VostTime from, VostTime to, MIObject* clipboard)
    : fStartTime(from), fEndTime(to), fIsSliceCopy(true), fClipboard(clipboard) {
  fObjectsToCopy.push_back(VostObjCPtr<MIObject>::Retain(object));
}

long MICopyCommand::doIt() {
  if (fClipboard == nullptr)
    return kMICommandFailed;
  // The clipboard owns its copies' workspace objects: they go with the copies.
  while (!fClipboard->getChildren().empty()) {
    // This reference keeps the child alive once removeChild has dropped it from the list. The
    // front is fetched anew on each pass because the list shrinks.
    const VostObjCPtr<MIObject> first = fClipboard->getChildren().front();
    fClipboard->removeChild(first.get());
    MIDestroyDetachedObject(first.get());
  }
  for (const VostObjCPtr<MIObject>& object : fObjectsToCopy) {
    MIObject* copy = fIsSliceCopy ? object->sliceCopyInClipBoard(fClipboard, fStartTime, fEndTime)
                                  : object->copyInClipBoard(fClipboard);
    // Sources from different depths become siblings in the clipboard, so they need positions on
    // one common scale. A clip at 30 in a group at 100 is kept at 130, and a paste can then
    // reproduce the spacing.
    if (copy != nullptr)
      copy->setVerticalPos(object->getAbsoluteVerticalPos());
  }
  return kMICommandDone;
}

VostObjCArchivable* MICopyCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  // The sources are not archived, so a command read back has nothing to copy.
  fObjectsToCopy.clear();
  return this;
}

void MICopyCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fObjectsToCopy.clear();
}

// --- low-level paste

MIPasteLowLevelCommand::MIPasteLowLevelCommand(MIDocumentPort* document, const std::vector<MIObject*>& objectsToPaste,
                                               MIObject* target, VostTime time, MIVPos vpos)
    : fDivirizDoc(document), fPastePositionH(time), fPastePositionV(vpos), fWhereToPaste(target) {
  // The sources are needed for the first run only, as redo works on the pasted copies.
  for (MIObject* object : objectsToPaste)
    fListOfObjectsToPaste.push_back(VostObjCPtr<MIObject>::Retain(object));
}

MIPasteLowLevelCommand::~MIPasteLowLevelCommand() = default;

// The suffix selects the rule: below 0 keeps the name, 0 and 1 add a mark, 2 counts copies, and
// from 3 on a number is added, so 5 turns "Take" into "Take 2". Under rule 2 "Take" becomes
// "Take(Copy 1)" and "Take(Copy 9)" becomes "Take(Copy 10)".
std::string MIPasteLowLevelCommand::computeNewNameFromOldName(const std::string& name, int suffix) {
  if (suffix < 0)
    return name;
  if (suffix == 0)
    return name + "\\";
  if (suffix == 1)
    return name + "/";
  if (suffix >= 3)
    return name + " " + std::to_string(suffix - 3);
  static const std::string kMark = "(Copy ";
  if (!name.empty() && name.back() == ')') {
    // Walks back from the closing bracket to the first digit. In "Take(Copy 9)", 12 characters
    // long, it goes from 11 to 10, which leaves one digit, with the six characters of the mark
    // starting at 4.
    size_t digits = name.size() - 1;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])) != 0)
      --digits;
    const size_t count = name.size() - 1 - digits;
    // A number too long to count on is not a copy number.
    if (digits >= kMark.size() && count <= 18 && name.compare(digits - kMark.size(), kMark.size(), kMark) == 0) {
      // "(Copy )" without digits counts as 0 and becomes "(Copy 1)". At most 18 digits get here,
      // which fit a long long with room for the added 1, so stoll cannot go out of range.
      const long long number = count == 0 ? 0 : std::stoll(name.substr(digits, count));
      return name.substr(0, digits - kMark.size()) + kMark + std::to_string(number + 1) + ")";
    }
  }
  // Also the way out for names whose last bracket is not a copy mark: "Take (live)" becomes "Take
  // (live)(Copy 1)".
  return name + "(Copy 1)";
}

// Makes the engine object first, then its interface object, and then calls itself for the children
// with the new object as target. The vertical position comes in as an absolute one. Null means
// that nothing was added to the target.
MIObject* MIPasteLowLevelCommand::pasteRecursive(MIObject* source, MIObject* target, VostTime time, MIVPos vpos,
                                                 int suffix) {
  TVostWSObj* ws = source != nullptr ? source->WSObject() : nullptr;
  TVostWSObj* targetWS = target != nullptr ? target->WSObject() : nullptr;
  if (ws == nullptr || targetWS == nullptr)
    return nullptr;
  // The copy is made for the target's document, not for that of the source, which may lie in a
  // clipboard.
  TVostDoc* doc = targetWS->GetDoc();
  const int32_t type = source->getType();
  TVostWSObj* copy = nullptr;
  switch (type) {
    case kMITypeAudioClip: {
      // The copy gets clip data of its own (with the edit list and trims): an edit of one
      // copy must not reach the others, the source or the clipboard. Chunks are shared.
      auto* clip = new MEAudioClip(doc, static_cast<MEAudioClip*>(ws)->GetClipData(), true);
      // The clip is built from clip data alone, so name and routing have to be carried over by
      // hand.
      clip->SetNameCopy(ws->GetName());
      clip->SetVAORouting(ws->GetVAORouting());
      copy = clip;
      modifiedAudioHierarchy();
      break;
    }
    case kMITypeVideoClip:
    case kMITypeTextClip:
      copy = ws->GetCopy(nullptr, getCurrentProgressDialog());
      modifiedVideoHierarchy();
      break;
    case kMITypeGroup:
    case kMITypeAudioProcessor:
    case kMITypeVideoEffect:
      // The container's copy holds no children: they are pasted into it below.
      copy = ws->GetCopy(nullptr, getCurrentProgressDialog());
      if (copy != nullptr) {
        copy->SetVAORouting(ws->GetVAORouting());
        // The length is taken from the source because the container is still empty when it is
        // placed.
        copy->_SetLength(ws->GetDuration());
      }
      modifiedAudioHierarchy();
      modifiedVideoHierarchy();
      break;
    default:
      // An object of another type is left out together with everything below it; its siblings are
      // still pasted.
      return nullptr;
  }
  if (copy == nullptr)
    return nullptr;
  copy->SetMuted(ws->IsMutedFlag());
  // An undefined time keeps the source's own start, which is how children hold their place within
  // a container. The vertical position is made relative to the target: 130 in a target at 100
  // gives 30.
  const TVostWSObjPos place{targetWS, 0, time == kVostUndefinedTime ? ws->GetStartTime() : time,
                            static_cast<int32_t>(vpos - target->getAbsoluteVerticalPos())};
  // The suffix is passed down to the children, so they are renamed by the same rule as their
  // container.
  copy->SetNameCopy(computeNewNameFromOldName(copy->GetName(), suffix).c_str());
  // The engine's move takes the document's write lock itself.
  copy->SetPos(place);
  auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(copy));
  object->setDivirizDoc(fDivirizDoc != nullptr ? fDivirizDoc : target->divirizDoc());
  object->setVerticalPos(place.fVerticalPos);
  object->setHeight(source->getHeight());
  object->copyCollapseStateFrom(*source);
  // Has to precede the children, whose positions are reckoned from this object's absolute position
  // in the target.
  target->addChild(object.get());
  object->createAllRepresentations();
  object->setRepresentationsNeedDisplay();
  // Goes through a copy of the child list, so the loop stays valid even if the paste adds to the
  // source's own children. The absolute position added here is subtracted again in the call,
  // leaving each child its relative one.
  for (const VostObjCPtr<MIObject>& child : std::vector<VostObjCPtr<MIObject>>(source->getChildren()))
    pasteRecursive(child.get(), object.get(), kVostUndefinedTime,
                   object->getAbsoluteVerticalPos() + child->getVerticalPos(), suffix);
  overviewNeedsUpdate();
  return object.get();
}

long MIPasteLowLevelCommand::doIt() {
  if (fListOfObjectsToPaste.empty() || fWhereToPaste == nullptr)
    return kMICommandFailed;
  // The earliest start and the smallest vertical position anchor the group, so the sources keep
  // their distances. Sources starting at 100 and 250 and pasted at 1000 are given the times 1000
  // and 1150.
  VostTime earliest = kVostLatestTime;
  MIVPos lowest = 999999;
  for (const VostObjCPtr<MIObject>& source : fListOfObjectsToPaste) {
    earliest = std::min(earliest, MIAbsoluteStart(source.get()));
    lowest = std::min(lowest, source->getAbsoluteVerticalPos());
  }
  // With the smallest position as the paste position the difference cancels out, and each source
  // is pasted at its own height.
  if (fPastePositionV == kMIPasteKeepVPos)
    fPastePositionV = lowest;
  // Cleared before the loop selects each copy, so that the pasted objects end up as the selection.
  if (MIAppServices* app = MIAppServices::Get())
    app->clearAllSelections();
  fListOfObjectsPasted.clear();
  for (const VostObjCPtr<MIObject>& source : fListOfObjectsToPaste) {
    MIObject* copy = pasteRecursive(source.get(), fWhereToPaste, fPastePositionH + (MIAbsoluteStart(source.get()) - earliest),
                                    fPastePositionV + (source->getAbsoluteVerticalPos() - lowest), fSuffix);
    if (copy == nullptr)
      continue;
    copy->addToSelections();
    fListOfObjectsPasted.push_back(VostObjCPtr<MIObject>::Retain(copy));
  }
  fEnlarge.enlargeIfNeeded(fWhereToPaste);
  // One pasted object is enough for success; sources that gave no copy are passed over.
  return fListOfObjectsPasted.empty() ? kMICommandFailed : kMICommandDone;
}

void MIPasteLowLevelCommand::undoIt() {
  fEnlarge.undo();
  std::vector<MIObject*> pasted;
  for (const VostObjCPtr<MIObject>& object : fListOfObjectsPasted)
    pasted.push_back(object.get());
  // Made anew at each undo, from the copies that doIt or the last redo left in place.
  fUndoCommand = MIDeleteCommand::withListOfObjects(pasted);
  fUndoCommand->_doIt();
}

void MIPasteLowLevelCommand::redoIt() {
  if (fUndoCommand)
    fUndoCommand->_undoIt();
  // Follows the return of the objects, which the parent has to hold again.
  fEnlarge.redo();
}

VostObjCArchivable* MIPasteLowLevelCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fListOfObjectsPasted.clear();
  if (auto list = MIReadObject<VostObjCArray>(handler, "NSMutableArray")) {
    for (long i = 0; i < list->count(); ++i) {
      auto* object = dynamic_cast<MIObject*>(list->objectAtIndex(i));
      if (object == nullptr)
        handler->FailRead("a pasted object of another class");
      fListOfObjectsPasted.push_back(VostObjCPtr<MIObject>::Retain(object));
    }
  }
  fUndoCommand = MIReadObject<MIDeleteCommand>(handler, "MIDeleteCommand");
  // Read only to move past the nil that writeToArchive puts in the enlargement's place; the value
  // is dropped.
  VostObjCPtr<VostObjCArchivable> enlarge = MIReadObject<VostObjCArchivable>(handler, nullptr);
  fSuffix = 2;
  // The sources are not archived, so doIt of a command read back would fail, while undo and redo
  // work from the pasted list and the delete command.
  fListOfObjectsToPaste.clear();
  return handler->HasReadFailed() ? nullptr : this;
}

bool MIPasteLowLevelCommand::writeToArchive(VostArchiveHandler* handler) const {
  auto list = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
  for (const VostObjCPtr<MIObject>& object : fListOfObjectsPasted)
    list->addObject(object.get());
  // Keeps the list alive after the call, since the archive identifies it by its address.
  fArchivedList = VostObjCPtr<VostObjCArchivable>::Retain(list.get());
  return MICommand::writeToArchive(handler) && handler->WriteObjCObject(list.get()) &&
         handler->WriteObjCObject(fUndoCommand.get()) && handler->WriteObjCObject(nullptr);
}

void MIPasteLowLevelCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fListOfObjectsPasted.clear();
  fListOfObjectsToPaste.clear();
  fUndoCommand.reset();
}

// --- paste

bool MIPasteCommand::supportsSelection(const MIWSSelection*) {
  // The selection plays no part: a paste is possible as soon as the application's clipboard has a
  // child.
  MIObject* clipboard = ApplicationClipboard();
  return clipboard != nullptr && !clipboard->getChildren().empty();
}

MIPasteCommand::MIPasteCommand(const MIWSSelection* selection, MIDocumentPort* document) : MIMacroCommand(selection) {
  setCommandName("Paste");
  VostObjCPtr<MIWSSelection> own = selection != nullptr ? selection->copy() : VostObjCPtr<MIWSSelection>();
  if (own) {
    own->adjustSelectionTimesToVideo();
    setSelection(own.get());
  }
  MIObject* clipboard = ApplicationClipboard();
  // Leaves a macro without subcommands.
  if (document == nullptr || clipboard == nullptr)
    return;
  // Into the selected object: only with a slice over at least one object (else the plain
  // paste below) and a clipboard object of the same kind.
  if (own && own->type() == MIWSSelection::kTimeSliceType && own->count() > 0 && !clipboard->getChildren().empty()) {
    // Only the first selected object and the first clipboard object are compared; they decide
    // between filling the selected object and the plain paste.
    MIObject* target = own->objectAtIndex(0).object.get();
    MIObject* pasted = clipboard->getChildren().front().get();
    const int32_t type = target->getType();
    // Audio clips must also agree in channels, so a mono clip over a selected stereo clip goes on
    // to the plain paste.
    const bool sameKind = type == pasted->getType() &&
                          (type != kMITypeAudioClip || MIAudioChannelsOf(target) == MIAudioChannelsOf(pasted));
    const VostTime start = own->startTime();
    const VostTime end = own->endxTime();
    if (sameKind && (type == kMITypeAudioClip || type == kMITypeVideoClip || type == kMITypeTextClip)) {
      // The delete goes first, so the insert at start meets a range already cleared. For a slice
      // from 100 to 200 that is a delete of 100 to 200 and then an insert at 100, whatever the
      // length of the pasted clip.
      addCommand(VostObjCPtr<MICommand>::Adopt(new MIDeleteLowLevelCommand(target, start, end)).get());
      addCommand(VostObjCPtr<MICommand>::Adopt(new MIInsertLowLevelCommand(own.get(), pasted, start, target)).get());
      return;
    }
    if (sameKind && type == kMITypeGroup) {
      const std::vector<MIObject*> targetVideo = target->getVideoChildrenAtTime(start);
      const std::vector<MIObject*> targetAudio = target->getAudioChildrenAtTime(start);
      const std::vector<MIObject*> pastedVideo = pasted->getVideoChildren();
      const std::vector<MIObject*> pastedAudio = pasted->getAudioChildren();
      // Children are paired by index, which needs equal counts of video and of audio. On a
      // mismatch the macro stays empty and the plain paste is not tried.
      if (targetVideo.size() != pastedVideo.size() || targetAudio.size() != pastedAudio.size())
        return;
      // The target's children were looked up above, before the delete can change what lies at
      // start. The group gets its delete and insert first, and then each child gets the content of
      // its partner at the same time.
      addCommand(VostObjCPtr<MICommand>::Adopt(new MIDeleteLowLevelCommand(target, start, end)).get());
      addCommand(VostObjCPtr<MICommand>::Adopt(new MIInsertLowLevelCommand(own.get(), pasted, start, target)).get());
      for (size_t i = 0; i < targetVideo.size(); ++i)
        addCommand(VostObjCPtr<MICommand>::Adopt(
                       new MIInsertLowLevelCommand(own.get(), pastedVideo[i], start, targetVideo[i]))
                       .get());
      for (size_t i = 0; i < targetAudio.size(); ++i)
        addCommand(VostObjCPtr<MICommand>::Adopt(
                       new MIInsertLowLevelCommand(own.get(), pastedAudio[i], start, targetAudio[i]))
                       .get());
      return;
    }
  }
  // Only the clipboard's direct children are listed; pasteRecursive brings in what lies below
  // them.
  std::vector<MIObject*> sources;
  for (const VostObjCPtr<MIObject>& child : clipboard->getChildren())
    sources.push_back(child.get());
  auto plain = VostObjCPtr<MIPasteLowLevelCommand>::Adopt(
      new MIPasteLowLevelCommand(document, sources, document->topLevelContainer(),
                                 MICurrentPlayPosition(document->vostDocument()), kMIPasteKeepVPos));
  // Selects the counting rule, so pasted objects get "(Copy 1)" or the next number.
  plain->setSuffix(2);
  addCommand(plain.get());
}

// Only a slice can lead to a change inside existing objects, so only then is the user asked about
// frozen ones. The plain paste just adds objects.
bool MIPasteCommand::displaySetupDialog() {
  const MIWSSelection* own = selection();
  if (own != nullptr && own->type() == MIWSSelection::kTimeSliceType)
    return CheckFrozenObjectInSelectionAndAskIfUserWantsToContinue(own);
  return true;
}
