/*
 * Builds and runs the merge of several selected objects as one undoable step. The constructor
 * splits the selection into two sets: clips whose joins become sub-commands of the macro, and
 * objects held in fOtherObjectsToMerge for rendering. Either set can be empty, and both can be
 * filled, for instance when the video clips touch and the audio clips do not. doIt runs the joins
 * before the render, undoIt takes back the render before the joins, and redoIt goes forward again
 * with the stored result instead of rendering anew.
 */
#include "Source/MI/_Commands/MIMergeCommand.h"

#include <cstdlib>
#include <string>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/MI/_Commands/MIFreezeRender.h"
#include "Source/MI/_Commands/MILowLevelEditCommands.h"
#include "Source/Vost/Archive/DivirizArchiveHandler.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostWSObj.h"
#include "Zz/ZzDialogs.h"
#include "Zz/ZzString.h"

bool MIMergeCommand::supportsSelection(const MIWSSelection* selection) {
  if (selection == nullptr || selection->containsOnlyVideoTransitions() ||
      selection->type() != MIWSSelection::kObjectsType)
    return false;
  // Video and audio are counted apart and one of them has to reach two: an object with only video
  // and one with only audio count 1 and 1 and are refused, while two objects that each contain
  // both count 2 and 2. Descendants are removed first, so a group and its own child do not count
  // as two.
  int video = 0;
  int audio = 0;
  for (const MISelectionEntry& entry : selection->putRepsInArrayAndRemoveDescendants()) {
    const TVostWSObj* ws = entry.object->WSObject();
    if (ws == nullptr)
      continue;
    if (ws->ContainsVideo(false, false) && entry.object->getType() != kMITypeTransition)
      ++video;
    if (ws->ContainsAudio(true))
      ++audio;
  }
  return video > 1 || audio > 1;
}

MIMergeCommand::MIMergeCommand(const MIWSSelection* selection) : MIMacroCommand(selection) {
  // Works on a copy, so that dropping the transitions leaves the caller's selection as it was.
  VostObjCPtr<MIWSSelection> own = selection != nullptr ? selection->copy() : VostObjCPtr<MIWSSelection>();
  if (!own)
    return;
  own->discardVideoTransitions();
  setSelection(own.get());
  setCommandName("Merge");
  std::vector<MIObject*> videoClips;
  std::vector<MIObject*> audioClips;
  std::vector<MIObject*> others;
  for (const MISelectionEntry& entry : own->putRepsInArrayAndRemoveDescendants()) {
    MIObject* object = entry.object.get();
    if (object->getType() == kMITypeVideoClip)
      videoClips.push_back(object);
    else if (object->getType() == kMITypeAudioClip)
      audioClips.push_back(object);
    else
      others.push_back(object);
  }
  for (MIObject* object : others)
    fOtherObjectsToMerge.push_back(VostObjCPtr<MIObject>::Retain(object));
  // One object that is not a plain clip sends everything to the render; only a selection made of
  // clips alone can be joined.
  if (!others.empty()) {
    for (MIObject* object : videoClips)
      fOtherObjectsToMerge.push_back(VostObjCPtr<MIObject>::Retain(object));
    for (MIObject* object : audioClips)
      fOtherObjectsToMerge.push_back(VostObjCPtr<MIObject>::Retain(object));
  } else {
    plan(videoClips);
    plan(audioClips);
  }
  // The render gets the parent and vertical position of the leftmost object. fParent is a plain
  // pointer and holds no reference.
  if (MIObject* leftmost = own->getLeftMostObject()) {
    fVPos = leftmost->getVerticalPos();
    fParent = leftmost->parentObject();
  }
  if (own->containsVideo(true, false))
    modifiedVideoHierarchy();
  if (own->containsAudio())
    modifiedAudioHierarchy();
  overviewNeedsUpdate();
}

// Taken by value because the sorting empties the list. A lone clip does not count as touching and
// goes to the render.
void MIMergeCommand::plan(std::vector<MIObject*> clips) {
  if (clips.empty())
    return;
  // Sorted by start; among equal starts the one met first goes first.
  std::vector<MIObject*> sorted;
  while (!clips.empty()) {
    size_t best = 0;
    for (size_t i = 1; i < clips.size(); ++i)
      if (MIAbsoluteStart(clips[i]) < MIAbsoluteStart(clips[best]))
        best = i;
    sorted.push_back(clips[best]);
    clips.erase(clips.begin() + static_cast<long>(best));
  }
  bool touching = sorted.size() > 1;
  for (size_t i = 1; touching && i < sorted.size(); ++i) {
    // A first clip from 0 to 100 touches one that starts at 99, 100 or 101; a start of 98 or 102
    // does not, and a single such pair sends all the clips to the render.
    const VostTime endOfPrevious = MIAbsoluteStart(sorted[i - 1]) + MIDuration(sorted[i - 1]);
    touching = std::llabs(MIAbsoluteStart(sorted[i]) - endOfPrevious) <= 1;
  }
  if (!touching) {
    for (MIObject* object : sorted)
      fOtherObjectsToMerge.push_back(VostObjCPtr<MIObject>::Retain(object));
    return;
  }
  // Each later clip goes at the end of the first, in order: the inserts copy the clips as
  // they are now, so folding into the first keeps every clip's own audio.
  MIObject* first = sorted.front();
  // This position grows by durations, not by the clips' own starts, so one-frame gaps close up:
  // clips of 100, 50 and 30 from 0 go in at 100 and 150 even if the second began at 101.
  VostTime at = MIAbsoluteStart(first) + MIDuration(first);
  for (size_t i = 1; i < sorted.size(); ++i) {
    auto insert = VostObjCPtr<MICommand>::Adopt(new MIInsertLowLevelCommand(nullptr, sorted[i], at, first));
    addCommand(insert.get());
    // Queued after its insert, since the insert copies from the clip that this removes.
    auto remove =
        VostObjCPtr<MICommand>::Adopt(new MIDeleteLowLevelCommand(sorted[i], kVostUndefinedTime, kVostUndefinedTime));
    addCommand(remove.get());
    at += MIDuration(sorted[i]);
  }
}

MIMergeCommand::~MIMergeCommand() {
  // What only this command still holds out of the tree is gone for good with it: the result
  // of an undone merge, the merged objects of a done one.
  if (canRedoIt() && fResult && !fResult->isInHierarchy())
    MIDestroyDetachedObject(fResult.get());
  if (canUndoIt() && fResult)
    for (const VostObjCPtr<MIObject>& object : fOtherObjectsToMerge)
      if (!object->isInHierarchy())
        MIDestroyDetachedObject(object.get());
}

bool MIMergeCommand::displaySetupDialog() { return CheckFrozenObjectInSelectionAndAskIfUserWantsToContinue(selection()); }

void MIMergeCommand::clearSelections() const {
  if (MIAppServices* app = MIAppServices::Get())
    app->clearAllSelections();
}

long MIMergeCommand::doIt() {
  fJoinsDone = false;
  if (getNbSubCommands() > 0) {
    const long joined = MIMacroCommand::doIt();
    clearSelections();
    if (joined == kMICommandFailed)
      return kMICommandFailed;
    fJoinsDone = true;
  }
  if (fOtherObjectsToMerge.empty())
    return kMICommandDone;
  std::vector<MIObject*> objects;
  for (const VostObjCPtr<MIObject>& object : fOtherObjectsToMerge)
    objects.push_back(object.get());
  MIObject* result = nullptr;
  try {
    VostErr err{};
    result = Render(err, objects, fParent, fVPos, fVPos, getCurrentProgressDialog(), false, kVostUndefinedTime,
                    kVostUndefinedTime, false, false, false, false);
  } catch (ZzExceptionCancel*) {
    // The user stopped it: no error to show, but the joins go back before the runner hears.
    if (fJoinsDone) {
      MIMacroCommand::undoIt();
      fJoinsDone = false;
    }
    // Passes on the same exception pointer, which is therefore not deleted here, unlike the one in
    // the next handler.
    throw;
  } catch (ZzException* e) {
    delete e;
    result = nullptr;
  }
  if (result == nullptr) {
    // The joins made before the render are undone: a failed merge leaves nothing done.
    if (fJoinsDone) {
      MIMacroCommand::undoIt();
      fJoinsDone = false;
    }
    // The render had nowhere to go when the folder the document holds is gone.
    const std::string text =
        VostWriteFailureText(objects.empty() ? nullptr : MIDocumentOf(objects.front()), kMIMergeFailed);
    ZzMessageBox(ZzString("Error"), ZzString(text.c_str()), ZzString("OK"), ZzString(""), ZzString(""));
    // With no result, undoIt and redoIt leave the render part out.
    fResult.reset();
    return kMICommandFailed;
  }
  fResult = VostObjCPtr<MIObject>::Retain(result);
  // The objects are taken out only once a result exists, so after a failed render this command has
  // removed none of them. They go in list order, which undoIt reverses.
  for (MIObject* object : objects)
    object->setOuttaHierarchy();
  return kMICommandDone;
}

void MIMergeCommand::undoIt() {
  if (!fOtherObjectsToMerge.empty() && fResult) {
    // Taken out in reverse order of their putting back, so that each returns to its place.
    if (fResult->isInHierarchy())
      fResult->setOuttaHierarchy();
    for (auto it = fOtherObjectsToMerge.rbegin(); it != fOtherObjectsToMerge.rend(); ++it) {
      (*it)->putBackInHierarchy();
      (*it)->setRepresentationsNeedDisplay();
    }
  }
  if (getNbSubCommands() > 0)
    MIMacroCommand::undoIt();
}

void MIMergeCommand::redoIt() {
  if (getNbSubCommands() > 0) {
    MIMacroCommand::redoIt();
    clearSelections();
  }
  if (!fOtherObjectsToMerge.empty() && fResult) {
    for (const VostObjCPtr<MIObject>& object : fOtherObjectsToMerge)
      object->setOuttaHierarchy();
    fResult->putBackInHierarchy();
    fResult->setRepresentationsNeedDisplay();
  }
}

void MIMergeCommand::ForgetArchivedObjects() {
  MIMacroCommand::ForgetArchivedObjects();
  fResult.reset();
  // With both cleared, the destructor finds nothing to destroy.
  fOtherObjectsToMerge.clear();
}

// Lets the archive reader create an empty command from its class name.
void MIRegisterMergeClasses() {
  DivirizArchiveHandler::RegisterObjCClass("MIMergeCommand", []() -> VostObjCArchivable* { return new MIMergeCommand; });
}
