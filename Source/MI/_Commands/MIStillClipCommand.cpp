/*
 * Renders one frame of the document into a new clip, places it in the tree, and takes it out or
 * puts it back for undo and redo. The constructor makes the decisions (picture time, what to
 * render, parent, vertical position, name) and doIt carries them out, so later changes to the
 * caller's selection have no effect. The rendered mirror and the enlargement of its parent are
 * what undoIt and redoIt work on. The archive keeps the mirror, but not the inputs of the render.
 */
#include "Source/MI/_Commands/MIStillClipCommand.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/MI/_Commands/MIFreezeRender.h"
#include "Source/Vost/TVideoObject.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "Zz/ZzDialogs.h"
#include "Zz/ZzString.h"

// With nothing selected the whole timeline is asked for video at the play position. Otherwise one
// selected object that is visible and shows video there is enough; the rest may fail the test.
bool MICreatePictFromFrameCommand::supportsSelection(const MIWSSelection* selection, MIDocumentPort* document) {
  TVostDoc* doc = document != nullptr ? document->vostDocument() : nullptr;
  if (doc == nullptr)
    return false;
  const VostTime play = MICurrentPlayPosition(doc);
  if (selection == nullptr || selection->count() == 0)
    return doc->GetTLC() != nullptr && doc->GetTLC()->ContainsVideoAtTime(play);
  if (selection->type() != MIWSSelection::kObjectsType || !selection->containsVideo(false, false) ||
      selection->containsOnlyVideoTransitions())
    return false;
  for (const MISelectionEntry& entry : selection->objArray()) {
    auto* video = dynamic_cast<TVideoObject*>(entry.object->WSObject());
    if (video != nullptr && video->IsVideoObject() && video->ContainsVideoAtTime(play) && video->IsVisible())
      return true;
  }
  return false;
}

MICreatePictFromFrameCommand::MICreatePictFromFrameCommand(const MIWSSelection* given, MIDocumentPort* document)
    : fDivirizDoc(document) {
  // Works on a copy, because the time adjustment and the removal of transitions below change the
  // selection itself.
  VostObjCPtr<MIWSSelection> selection = given != nullptr ? given->copy() : VostObjCPtr<MIWSSelection>();
  if (selection)
    selection->adjustSelectionTimesToVideo();
  TVostDoc* doc = document != nullptr ? document->vostDocument() : nullptr;
  // A time slice gives its start, read after the adjustment to the video; other selections, or
  // none, use the play position.
  fPictTime = selection && selection->type() == MIWSSelection::kTimeSliceType ? selection->startTime()
                                                                                : MICurrentPlayPosition(doc);
  if (selection)
    selection->discardVideoTransitions();
  setSelection(selection.get());
  modifiedVideoHierarchy();
  overviewNeedsUpdate();

  // The span runs from the earliest start to the latest end of the video objects, gaps included:
  // with objects at 0 to 100 and 200 to 300, a picture time of 150 counts as inside.
  VostTime earliest = std::numeric_limits<VostTime>::max();
  VostTime latest = std::numeric_limits<VostTime>::min() + 2;
  for (long i = 0; selection && i < selection->count(); ++i) {
    MIObject* object = selection->objectAtIndex(i).object.get();
    if (object->WSObject() == nullptr || !object->WSObject()->ContainsVideo(false, false))
      continue;
    fObjectsInSelection.push_back(VostObjCPtr<MIObject>::Retain(object));
    const VostTime start = MIAbsoluteStart(object);
    earliest = std::min(earliest, start);
    latest = std::max(latest, start + MIDuration(object));
  }
  // At the very first (or last) time of the selected objects the frame is taken from the
  // whole movie, which shows there what lies under or beside them as well; either way the
  // render is of that one frame.
  if (!fObjectsInSelection.empty() && fPictTime > earliest && fPictTime < latest) {
    // Both comparisons above are strict: for one object from 100 to 200, time 150 comes here,
    // while 100 and 200 go on to the whole movie. The first video object of the selection alone
    // decides parent, position and name.
    MIObject* first = fObjectsInSelection.front().get();
    fParentObject = VostObjCPtr<MIObject>::Retain(first->parentObject());
    fVPos = first->getVerticalPos() - 100;
    fName = first->WSObject()->GetNameForStillImage();
    return;
  }
  MIObject* top = document != nullptr ? document->topLevelContainer() : nullptr;
  // Leaving here with an empty list, when there is no document or top-level container, is what
  // makes doIt fail.
  fObjectsInSelection.clear();
  if (top == nullptr || doc == nullptr)
    return;
  fObjectsInSelection.push_back(VostObjCPtr<MIObject>::Retain(top));
  fParentObject = VostObjCPtr<MIObject>::Retain(top);
  // Above the video shown at that time; with none, at the top level's origin.
  fVPos = 0;
  // The search yields a workspace object, while the position is read from its mirror, so the
  // mirror must be found as well; if either is missing the position stays 0. A mirror at 300 gives
  // 200.
  if (TVostWSObj* shown = top->WSObject()->FindVideoObjectAtTime(fPictTime))
    if (MIObject* mirror = top->findObjectRecursively(shown))
      fVPos = mirror->getVerticalPos() - 100;
  // The count of stills of the whole movie lives with the document's top-level container.
  (void)top->WSObject()->GetNameForStillImage();
  char name[256];
  std::snprintf(name, sizeof name, "Master Movie.still(%ld)", static_cast<long>(top->WSObject()->GetStillImageCounter()));
  fName = name;
}

MICreatePictFromFrameCommand::~MICreatePictFromFrameCommand() = default;

long MICreatePictFromFrameCommand::doIt() {
  if (fObjectsInSelection.empty() || !fParentObject)
    return kMICommandFailed;
  // Render takes plain pointers; the retained entries of fObjectsInSelection keep the objects
  // alive meanwhile.
  std::vector<MIObject*> objects;
  for (const VostObjCPtr<MIObject>& object : fObjectsInSelection)
    objects.push_back(object.get());
  MIObject* result = nullptr;
  bool cancelled = false;
  try {
    VostErr err{};
    // The picture time is passed as both start and end, which limits the render to one frame.
    result = Render(err, objects, fParentObject.get(), fVPos, 0, getCurrentProgressDialog(), false, fPictTime,
                    fPictTime, true, false, false, true);
  } catch (ZzException* e) {
    // The exception arrives as a pointer that this handler must delete, so its type is tested
    // first. A cancel still fails the command but shows no message; a null result without an
    // exception does show one.
    cancelled = dynamic_cast<ZzExceptionCancel*>(e) != nullptr;
    delete e;
    result = nullptr;
  }
  if (result == nullptr) {
    // The picture had nowhere to go when the folder the document holds is gone.
    const std::string text = VostWriteFailureText(MIDocumentOf(fParentObject.get()), kMICreateStillFailed);
    if (!cancelled)
      ZzMessageBox(ZzString("Error"), ZzString(text.c_str()), ZzString("OK"), ZzString(""), ZzString(""));
    return kMICommandFailed;
  }
  fResult = VostObjCPtr<MIObject>::Retain(result);
  const VostTime parentStart = MIAbsoluteStart(fParentObject.get());
  // Times inside a parent count from the parent's start: with a parent at 1000 and a picture time
  // of 1500, the still goes to 500.
  fResult->moveToObject(fParentObject.get(), fPictTime - parentStart, fVPos);
  fResult->WSObject()->SetNameCopy(fName.c_str());
  fResult->setRepresentationsNeedDisplay();
  // Starts a fresh record and fills it after the still is in place, so that undoIt and redoIt
  // replay just this enlargement.
  fEnlarge = MIParentEnlargement();
  fEnlarge.enlargeIfNeeded(fParentObject.get());
  return kMICommandDone;
}

// Reverses doIt step by step: first the parent's size, then the still. redoIt goes the other way
// round.
void MICreatePictFromFrameCommand::undoIt() {
  fEnlarge.undo();
  fResult->setOuttaHierarchy();
}

void MICreatePictFromFrameCommand::redoIt() {
  fResult->putBackInHierarchy();
  fResult->setRepresentationsNeedDisplay();
  fEnlarge.redo();
}

VostObjCArchivable* MICreatePictFromFrameCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fResult = MIReadObject<MIObject>(handler, "MIObject");
  // The enlargement: this command keeps a snapshot of the parent instead and writes nil.
  (void)MIReadObject<MICommand>(handler, nullptr);
  return handler->HasReadFailed() ? nullptr : this;
}

// The nil holds the enlargement's place in the record; initFromArchive reads that slot, so
// dropping it would shift whatever is read next.
bool MICreatePictFromFrameCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MICommand::writeToArchive(handler) && handler->WriteObjCObject(fResult.get()) &&
         handler->WriteObjCObject(nullptr);
}

void MICreatePictFromFrameCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fResult.reset();
  fObjectsInSelection.clear();
  fParentObject.reset();
}
