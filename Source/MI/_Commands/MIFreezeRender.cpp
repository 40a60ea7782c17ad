/*
 * Replaces objects by rendered clips and brings the sources back. Render makes the new clips under
 * a parent. MIFreezeLowLevelCommand then links source and result to each other and takes the
 * source out of the hierarchy without destroying it. Undo and MIUnFreezeLowLevelCommand swap the
 * pair back, and modified flags and solos are saved and restored around each swap. MIFreezeCommand
 * picks the direction for each selected object. Because the absent half of a pair is reached
 * through its link, the last functions follow those links when a tree is let go.
 */
#include "Source/MI/_Commands/MIFreezeRender.h"

#include <cstring>
#include <limits>
#include <set>
#include <string>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MIMoveCommands.h"
#include "Source/MI/_Commands/MIMuteCommands.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/Vost/Archive/DivirizArchiveHandler.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/MovieHelper.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostDocVideoDocument.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/Zz_PathHelpers.h"

namespace {

// The name a rendered clip takes: the source's name without its extension, then
// " (rendered)".
std::string RenderedClipName(const char* sourceName) {
  // strncpy adds no terminator to a name that fills the buffer, hence the explicit zero. Longer
  // names are cut before the extension is removed. "take.wav" becomes "take (rendered)", and a
  // null name counts as empty.
  char buffer[256];
  std::strncpy(buffer, sourceName != nullptr ? sourceName : "", sizeof buffer - 1);
  buffer[sizeof buffer - 1] = '\0';
  ZzRemoveFileExtensionFromPath(buffer, sizeof buffer);
  return std::string(buffer) + " (rendered)";
}

// Makes the interface object for a workspace object. The pointer returned is not owned: once the
// local reference goes, the parent's child list keeps the object alive.
MIObject* MakeMirror(TVostWSObj* ws, MIDocumentPort* port, MIVPos vpos, MIObject* parent) {
  auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
  object->setDivirizDoc(port);
  object->setVerticalPos(vpos);
  parent->addChild(object.get());
  return object.get();
}

// Takes a half-made result out of both trees for good.
void Unmake(MIObject* object) {
  // Null is accepted because a render may fail before all of its objects exist. The extra
  // reference keeps the object alive after it has left its parent.
  if (object == nullptr)
    return;
  const VostObjCPtr<MIObject> keep = VostObjCPtr<MIObject>::Retain(object);
  object->deleteSelfAndChildren();
  MIDestroyDetachedObject(object);
}

// The object's own workspace object counts as under it; a caller that wants only descendants must
// rule that out itself.
bool IsUnder(const TVostWSObj* solo, const MIObject* object) {
  return solo != nullptr && object->WSObject() != nullptr &&
         (solo == object->WSObject() || solo->IsDescendantOf(object->WSObject()));
}

}  // namespace

// On a tie the earlier entry wins. An empty list gives null.
MIObject* getLeftMostObjectInArray(const std::vector<MIObject*>& objects) {
  MIObject* leftmost = nullptr;
  VostTime best = std::numeric_limits<VostTime>::max();
  for (MIObject* object : objects) {
    const VostTime start = MIAbsoluteStart(object);
    if (leftmost == nullptr || start < best) {
      leftmost = object;
      best = start;
    }
  }
  return leftmost;
}

// Renders the objects into an audio clip, a video clip, or a container holding both, and returns
// the one that stands for the whole. Null means there was nothing to render. A failure throws,
// after the half-made objects have been removed. Every object needs a workspace object.
MIObject* Render(VostErr& err, const std::vector<MIObject*>& objects, MIObject* parent, MIVPos videoVPos,
                 MIVPos audioVPos, MIProgressBarDlgManager* progress, bool /*unused*/, VostTime start, VostTime end,
                 bool videoOnly, bool reverse, bool customAlgo, bool still) {
  if (objects.empty() || parent == nullptr || objects.front()->WSObject() == nullptr)
    return nullptr;
  TVostWSObj* first = objects.front()->WSObject();
  TVostDoc* doc = first->GetDoc();
  MIDocumentPort* port = objects.front()->divirizDoc();
  const std::string firstName = first->GetName();

  MIObject* leftmost = getLeftMostObjectInArray(objects);
  // The result takes the position of the earliest object, but under the given parent.
  TVostWSObjPos place = leftmost->WSObject()->GetPos();
  place.fParent = parent->WSObject();

  bool hasVideo = false;
  bool hasAudio = false;
  for (MIObject* object : objects) {
    hasVideo = hasVideo || object->WSObject()->ContainsVideo(false, true);
    hasAudio = hasAudio || object->WSObject()->ContainsAudio(true);
  }
  // Asking for video only drops the sound; objects with sound alone then give null.
  const bool renderAudio = hasAudio && !videoOnly;
  if (!hasVideo && !renderAudio)
    return nullptr;

  // If either end is missing, both are worked out again from the objects: 100 to 200 and 150 to
  // 400 give 100 to 400.
  if (start == kVostUndefinedTime || end == kVostUndefinedTime) {
    start = std::numeric_limits<VostTime>::max();
    end = std::numeric_limits<VostTime>::min() + 2;
    for (MIObject* object : objects) {
      const VostTime s = MIAbsoluteStart(object);
      const VostTime e = s + MIDuration(object);
      if (s < start)
        start = s;
      if (e > end)
        end = e;
    }
  }

  if (progress != nullptr)
    progress->SetNbSubTasks((hasVideo ? 1 : 0) + (renderAudio ? 1 : 0));

  MIObject* container = nullptr;
  MIObject* audioObject = nullptr;
  MIObject* videoObject = nullptr;
  MIObject* result = nullptr;
  MIObject* clipParent = parent;
  TVostWSObjPos clipPlace = place;
  try {
    // Two clips need a single object to stand for them, so both go into a new container. With only
    // one kind, the clip itself is the result.
    if (hasVideo && renderAudio) {
      auto* ws = new TVostContainer((firstName + " (rendered)").c_str(), doc);
      ws->_SetPos(place);
      ws->_SetLength(end - start);
      container = MakeMirror(ws, port, videoVPos, parent);
      MIRect frame = MIZeroRect;
      for (MIObject* object : objects) {
        const MIRect f = object->modelFrame();
        // The zero rectangle means no frame yet; a plain union with it would stretch the frame to
        // the origin.
        frame = MIEqualRects(frame, MIZeroRect) ? f : MIUnionRect(frame, f);
      }
      container->setModelFrame(frame);
      clipParent = container;
      // The container already carries the start time, so the clips inside begin at 0 and their
      // heights restart from its footer.
      clipPlace = TVostWSObjPos{container->WSObject(), place.fInput, 0, place.fVerticalPos};
      audioVPos = kRepFooterHeight;
      videoVPos = kRepFooterHeight;
      result = container;
    }

    if (renderAudio) {
      ZzArchPtrArray list;
      for (MIObject* object : objects)
        list.AddItem(object->WSObject());
      if (progress != nullptr)
        progress->EnterSubTask();
      auto* clip = new MEAudioClip(doc, &list, progress);
      if (progress != nullptr)
        progress->LeaveSubTask();
      clip->SetNameCopy(RenderedClipName(firstName.c_str()).c_str());
      clip->_SetPos(clipPlace);
      audioObject = MakeMirror(clip, port, audioVPos, clipParent);
      if (container == nullptr)
        result = audioObject;
      // Puts the video past the audio clip: if the footer were 10, the clip 50 high and the gap 5,
      // the video would go at 65.
      videoVPos += audioObject->getHeight() + kBetweenClipsHeight;
    }

    if (hasVideo) {
      TVostMasterMovie* working = doc->GetMasterMovie();
      // The throw reaches the outer handler, which also removes an audio clip and container made
      // above.
      if (working == nullptr || doc->GetVideoDocument() == nullptr)
        throw new ZzGenericException("The document has no working movie to render from.", __FILE__, __LINE__);
      // The render draws on the document's whole working movie, so it is first narrowed to the
      // given objects: the video solo is cleared, the whole tree is muted, and the video objects
      // in the list are unmuted again. restore puts all of this back, whether or not the render
      // succeeds.
      TVostWSObj* videoSolo = doc->GetVideoSoloObject();
      doc->SetVideoSoloObject(nullptr);
      MIObject* root = port != nullptr ? port->topLevelContainer() : nullptr;
      std::vector<long> mutes;
      if (root != nullptr) {
        // The mute states must be recorded before the root is muted, or there would be nothing to
        // go back to.
        GetMutedStatusBeforeCommand(root, &mutes);
        root->setMuted(true);
      }
      // Has to follow the muting of the root, which would otherwise silence these objects again.
      for (MIObject* object : objects)
        if (object->WSObject()->IsVideoObject())
          object->setMuted(false);
      VostChunkFile* file = nullptr;
      auto restore = [&] {
        // The recorded states are put back from the first one on.
        size_t index = 0;
        if (root != nullptr)
          SetMutedStatusAsTheyWereBeforeCommand(root, mutes, index);
        doc->SetVideoSoloObject(videoSolo);
      };
      try {
        if (progress != nullptr)
          progress->EnterSubTask();
        VostRenderRequest request;
        request.start = start;
        request.end = end;
        request.backwards = reverse;
        request.frameByFrame = customAlgo;
        request.workingCodec = true;
        request.forPictures = still;
        VostErr renderErr{};
        file = VostRenderMovieIntoSingleTrackMovie(renderErr, *working, doc->GetVideoDocument(), progress, request);
        if (progress != nullptr)
          progress->LeaveSubTask();
        if (file == nullptr) {
          // Handed to the caller before the throw, so the reason survives the exception.
          err = renderErr;
          throw new ZzGenericException("The picture could not be rendered.", __FILE__, __LINE__);
        }
      } catch (...) {
        // Without this a failed render would leave the document muted and its solo lost.
        restore();
        throw;
      }
      restore();
      TVostWSObjPos videoPlace = clipPlace;
      VostErr clipErr{};
      auto* clip = new TVideoClip(file, doc->GetVideoDocument(), &clipErr, videoPlace, still);
      clip->SetNameCopy(RenderedClipName(firstName.c_str()).c_str());
      videoObject = MakeMirror(clip, port, videoVPos, clipParent);
      if (container == nullptr)
        result = videoObject;
    }
  } catch (...) {
    // The clips go before the container that holds them: tearing the container down first would
    // destroy them and leave these pointers stale.
    Unmake(videoObject);
    Unmake(audioObject);
    Unmake(container);
    throw;
  }

  // Representations are made only now that everything has succeeded, so a failed render never
  // shows.
  for (MIObject* made : {container, audioObject, videoObject}) {
    if (made == nullptr)
      continue;
    made->createAllRepresentations();
    made->setRepresentationsNeedDisplay();
  }
  // Until here the frame was the union of the sources' frames; now it is fitted to the clips.
  if (container != nullptr)
    container->setModelFrame(container->minimalRectToFitContent());
  return result;
}

// --- the user command

namespace {

bool IsRenderable(const MIObject* object) {
  const TVostWSObj* ws = object->WSObject();
  return ws != nullptr && (ws->ContainsAudio(false) || ws->ContainsVideo(false, true));
}

}  // namespace

// True when every entry can be rendered. Plain clips are refused, and so is an unmodified render
// result, which isUnRenderCommand takes instead. An empty selection also gives true, so
// supportsSelection checks the count first.
bool MIFreezeCommand::isRenderCommand(const MIWSSelection* selection) {
  if (selection == nullptr)
    return false;
  for (const MISelectionEntry& entry : selection->objArray()) {
    const MIObject* object = entry.object.get();
    switch (object->getType()) {
      case kMITypeGroup:
      case kMITypeAudioProcessor:
      case kMITypeVideoEffect:
        if (!IsRenderable(object))
          return false;
        // A result edited since its render may be rendered again, as its source no longer matches
        // it.
        if (object->isFrozenObject() && !object->hasBeenModified())
          return false;
        break;
      case kMITypeAudioClip:
      case kMITypeVideoClip:
      case kMITypeTextClip:
        return false;
      default:
        break;
    }
  }
  return true;
}

// True when every entry is an unmodified render result. Groups and clips qualify because those are
// what Render produces; effects and text clips do not.
bool MIFreezeCommand::isUnRenderCommand(const MIWSSelection* selection) {
  if (selection == nullptr)
    return false;
  for (const MISelectionEntry& entry : selection->objArray()) {
    const MIObject* object = entry.object.get();
    switch (object->getType()) {
      case kMITypeGroup:
      case kMITypeAudioClip:
      case kMITypeVideoClip:
        if (!object->isFrozenObject() || object->hasBeenModified())
          return false;
        break;
      case kMITypeAudioProcessor:
      case kMITypeVideoEffect:
      case kMITypeTextClip:
        return false;
      default:
        break;
    }
  }
  return true;
}

bool MIFreezeCommand::supportsSelection(const MIWSSelection* selection) {
  if (selection == nullptr || selection->count() == 0 || selection->containsOnlyVideoTransitions() ||
      selection->type() == MIWSSelection::kTimeSliceType)
    return false;
  // All entries must agree on one direction: an unmodified rendered clip beside a group never
  // rendered fails both tests and is refused.
  return isRenderCommand(selection) || isUnRenderCommand(selection);
}

// The direction is chosen for each object, and fIsRenderCommand keeps the last choice.
// supportsSelection should have accepted the selection beforehand, so that the choices agree.
MIFreezeCommand::MIFreezeCommand(const MIWSSelection* selection) : MIMacroCommand(selection) {
  VostObjCPtr<MIWSSelection> own = selection != nullptr ? selection->copy() : VostObjCPtr<MIWSSelection>();
  if (own)
    own->discardVideoTransitions();
  setSelection(own.get());
  if (!own)
    return;
  for (const MISelectionEntry& entry : own->putRepsInArrayAndRemoveDescendants()) {
    MIObject* object = entry.object.get();
    VostObjCPtr<MICommand> sub;
    if (object->isFrozenObject() && !object->hasBeenModified()) {
      sub = VostObjCPtr<MICommand>::Adopt(new MIUnFreezeLowLevelCommand(object));
      fIsRenderCommand = false;
    } else {
      sub = VostObjCPtr<MICommand>::Adopt(new MIFreezeLowLevelCommand(object));
      fIsRenderCommand = true;
    }
    addCommand(sub.get());
  }
  setCommandName(commandName());
  if (own->count() > 0) {
    if (TVostDoc* doc = MIDocumentOf(own->objectAtIndex(0).object.get())) {
      // Recorded when the command is made, not when it runs. The pointers are borrowed, not
      // retained.
      fPreviousVideoSoloObject = doc->GetVideoSoloObject();
      fPreviousAudioSoloObject = doc->GetAudioSoloObject();
    }
  }
  if (own->containsVideo(true, false))
    modifiedVideoHierarchy();
  if (own->containsAudio())
    modifiedAudioHierarchy();
}

// Each sub-command puts back the solos it saw; these go last so that the state from before the
// whole command wins.
void MIFreezeCommand::undoIt() {
  MIMacroCommand::undoIt();
  const MIWSSelection* own = selection();
  if (own == nullptr || own->count() == 0)
    return;
  if (TVostDoc* doc = MIDocumentOf(own->objectAtIndex(0).object.get())) {
    doc->SetVideoSoloObject(fPreviousVideoSoloObject);
    doc->SetAudioSoloObject(fPreviousAudioSoloObject);
  }
}

VostObjCArchivable* MIFreezeCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MIMacroCommand::initFromArchive(handler) == nullptr)
    return nullptr;
  // The reads follow writeToArchive one for one; an object that is not a workspace object is taken
  // as no solo.
  fPreviousVideoSoloObject = dynamic_cast<TVostWSObj*>(handler->ReadCPPObject());
  fPreviousAudioSoloObject = dynamic_cast<TVostWSObj*>(handler->ReadCPPObject());
  // The document reference is written as nil.
  (void)handler->ReadObjCObject(nullptr);
  fIsRenderCommand = handler->ReadBOOL() != 0;
  return handler->HasReadFailed() ? nullptr : this;
}

bool MIFreezeCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MIMacroCommand::writeToArchive(handler) && handler->WriteCPPObject(fPreviousVideoSoloObject) &&
         handler->WriteCPPObject(fPreviousAudioSoloObject) && handler->WriteObjCObject(nullptr) &&
         handler->WriteBOOL(fIsRenderCommand ? 1 : 0);
}

void MIFreezeCommand::ForgetArchivedObjects() {
  MIMacroCommand::ForgetArchivedObjects();
  fPreviousVideoSoloObject = nullptr;
  fPreviousAudioSoloObject = nullptr;
}

// --- the toggles

bool MIBaseFreezeLowLevelCommand::IsKindOfArchClass(std::string_view className) const {
  return className == "MIBaseFreezeLowLevelCommand" || MICommand::IsKindOfArchClass(className);
}

// Swaps the source in for the result. Each move is made only when needed, so a pair already in
// this state stays where it is. The source's modified flag is lost here, so callers that need it
// save it first and set it again afterwards.
void MIBaseFreezeLowLevelCommand::toggleToSourceObject(MIObject* source, MIObject* result) {
  source->cleanModifiedFlag();
  if (!source->isInHierarchy())
    source->putBackInHierarchy();
  if (result->isInHierarchy())
    result->setOuttaHierarchy();
  source->setRepresentationsNeedDisplay();
}

void MIBaseFreezeLowLevelCommand::toggleToFrozenObject(MIObject* source, MIObject* result) {
  if (!result->isInHierarchy())
    result->putBackInHierarchy();
  // A result marked modified would no longer count as a render to be undone, so it comes back with
  // a clean flag.
  result->cleanModifiedFlag();
  if (source->isInHierarchy())
    source->setOuttaHierarchy();
  result->setRepresentationsNeedDisplay();
}

// Without a document, recorded is not set and RestoreSolos then does nothing. A recorded null is
// different: it means no solo, and is restored as such.
MIBaseFreezeLowLevelCommand::Solos MIBaseFreezeLowLevelCommand::CurrentSolos(const MIObject* object) {
  Solos solos;
  if (TVostDoc* doc = MIDocumentOf(object)) {
    solos.video = doc->GetVideoSoloObject();
    solos.audio = doc->GetAudioSoloObject();
    solos.recorded = true;
  }
  return solos;
}

void MIBaseFreezeLowLevelCommand::RestoreSolos(const MIObject* object, const Solos& solos) {
  TVostDoc* doc = MIDocumentOf(object);
  if (doc == nullptr || !solos.recorded)
    return;
  if (doc->GetVideoSoloObject() != solos.video)
    doc->SetVideoSoloObject(solos.video);
  if (doc->GetAudioSoloObject() != solos.audio)
    doc->SetAudioSoloObject(solos.audio);
}

// --- render one object

MIFreezeLowLevelCommand::MIFreezeLowLevelCommand(MIObject* objectToFreeze)
    : fObjectToFreeze(VostObjCPtr<MIObject>::Retain(objectToFreeze)) {}

MIFreezeLowLevelCommand::~MIFreezeLowLevelCommand() {
  // An undone render's result, and the earlier result a done render replaced, can come back
  // through no other command once this one is dropped: they go for good.
  if (canRedoIt() && fFreezingResultObject && !fFreezingResultObject->isInHierarchy())
    MIDestroyDetachedObject(fFreezingResultObject.get());
  // The tests spare an earlier result that is back in the hierarchy or that the source still links
  // to.
  if (canUndoIt() && fPreviousFrozenObject && !fPreviousFrozenObject->isInHierarchy() && fObjectToFreeze &&
      fObjectToFreeze->frozenObject() != fPreviousFrozenObject.get())
    MIDestroyDetachedObject(fPreviousFrozenObject.get());
}

// Renders the source into its own parent at the same height and puts the result in its place. The
// source must have a parent, since the result goes there.
long MIFreezeLowLevelCommand::doIt() {
  MIObject* source = fObjectToFreeze.get();
  if (source == nullptr || source->parentObject() == nullptr)
    return kMICommandFailed;
  TVostDoc* doc = MIDocumentOf(source);
  // A solo inside the source is cleared before the render, which must hold everything the
  // source plays, not only the soloed part. Nothing else changes before the render has
  // succeeded: a failure leaves links, flags and solos as they were.
  const Solos solos = CurrentSolos(source);
  if (doc != nullptr) {
    // A solo on the source itself may stay, because the source then plays whole; it passes to the
    // result further down. A solo on a child is cleared and not passed on.
    if (solos.video != nullptr && solos.video != source->WSObject() && IsUnder(solos.video, source))
      doc->SetVideoSoloObject(nullptr);
    if (solos.audio != nullptr && solos.audio != source->WSObject() && IsUnder(solos.audio, source))
      doc->SetAudioSoloObject(nullptr);
  }
  VostErr err{};
  MIObject* result = nullptr;
  try {
    result = Render(err, {source}, source->parentObject(), source->getVerticalPos(), source->getVerticalPos(),
                    getCurrentProgressDialog(), false, kVostUndefinedTime, kVostUndefinedTime, false,
                    fRenderReverse, fRenderUsingCustomAlgo, false);
  } catch (...) {
    // Only the solos have been changed by this point, so putting them back undoes everything
    // before the exception goes on.
    RestoreSolos(source, solos);
    throw;
  }
  if (result == nullptr) {
    RestoreSolos(source, solos);
    return kMICommandFailed;
  }

  fSolos = solos;
  // Link and flag are saved before they are overwritten below; the reference keeps an earlier
  // result alive once the source no longer names it.
  fPreviousFrozenObject = VostObjCPtr<MIObject>::Retain(source->frozenObject());
  fPreviousModifiedFlag = source->hasBeenModified();
  fFreezingResultObject = VostObjCPtr<MIObject>::Retain(result);

  source->cleanModifiedFlag();
  result->setFreezeSource(source);
  source->setFrozenObject(result);
  source->setOuttaHierarchy();
  // A solo on the source would now point outside the hierarchy, so it moves to the result. The
  // states read afterwards are what redoIt restores.
  if (doc != nullptr) {
    if (doc->GetVideoSoloObject() == source->WSObject())
      doc->SetVideoSoloObject(result->WSObject());
    if (doc->GetAudioSoloObject() == source->WSObject())
      doc->SetAudioSoloObject(result->WSObject());
    fVideoSoloAfter = doc->GetVideoSoloObject();
    fAudioSoloAfter = doc->GetAudioSoloObject();
  }
  return kMICommandDone;
}

void MIFreezeLowLevelCommand::undoIt() {
  MIObject* source = fObjectToFreeze.get();
  MIObject* result = fFreezingResultObject.get();
  if (source == nullptr || result == nullptr)
    return;
  toggleToSourceObject(source, result);
  source->setFrozenObject(fPreviousFrozenObject.get());
  // Must follow the toggle, which cleans this flag.
  source->setContentHasBeenModifiedSinceLastFreezeOperation(fPreviousModifiedFlag);
  RestoreSolos(source, fSolos);
}

void MIFreezeLowLevelCommand::redoIt() {
  MIObject* source = fObjectToFreeze.get();
  MIObject* result = fFreezingResultObject.get();
  if (source == nullptr)
    return;
  // The result is needed to swap; without it there is nothing to bring back.
  if (result == nullptr) {
    // A command read from a document never rendered here: render now.
    doIt();
    return;
  }
  source->cleanModifiedFlag();
  // Needed because undoIt pointed the source back to its earlier result.
  source->setFrozenObject(result);
  result->setFreezeSource(source);
  toggleToFrozenObject(source, result);
  RestoreSolos(source, solosAfter());
}

// Only the source and the result are in the record. The earlier result, the modified flag and the
// solos are not, and the render options go back to false.
VostObjCArchivable* MIFreezeLowLevelCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fObjectToFreeze = MIReadObject<MIObject>(handler, "MIObject");
  fFreezingResultObject = MIReadObject<MIObject>(handler, "MIObject");
  fRenderReverse = false;
  fRenderUsingCustomAlgo = false;
  return handler->HasReadFailed() ? nullptr : this;
}

bool MIFreezeLowLevelCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MICommand::writeToArchive(handler) && handler->WriteObjCObject(fObjectToFreeze.get()) &&
         handler->WriteObjCObject(fFreezingResultObject.get());
}

// With these references gone the destructor finds nothing to destroy, so the objects are left to
// their other owners.
void MIFreezeLowLevelCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fObjectToFreeze.reset();
  fFreezingResultObject.reset();
  fPreviousFrozenObject.reset();
}

// --- restore one source

MIUnFreezeLowLevelCommand::MIUnFreezeLowLevelCommand(MIObject* objectToUnFreeze)
    : fObjectToUnFreeze(VostObjCPtr<MIObject>::Retain(objectToUnFreeze)) {}

// Destroys neither half of the pair: unrendering leaves their links in place.
MIUnFreezeLowLevelCommand::~MIUnFreezeLowLevelCommand() = default;

// The command is given the result and finds the source through its link. It fails without changes
// when that link or the result's parent is missing.
long MIUnFreezeLowLevelCommand::doIt() {
  MIObject* result = fObjectToUnFreeze.get();
  MIObject* source = result != nullptr ? result->freezeSource() : nullptr;
  if (source == nullptr || result->parentObject() == nullptr)
    return kMICommandFailed;
  fSource = VostObjCPtr<MIObject>::Retain(source);
  fSolos = CurrentSolos(result);
  if (TVostDoc* doc = MIDocumentOf(result)) {
    // A solo on the result passes to the source, as the result is about to leave the hierarchy.
    if (doc->GetVideoSoloObject() == result->WSObject())
      doc->SetVideoSoloObject(source->WSObject());
    if (doc->GetAudioSoloObject() == result->WSObject())
      doc->SetAudioSoloObject(source->WSObject());
    fVideoSoloAfter = doc->GetVideoSoloObject();
    fAudioSoloAfter = doc->GetAudioSoloObject();
  }
  // Read while the result is still in the hierarchy; the toggle takes it out.
  MIObject* parent = result->parentObject();
  const VostTime start = result->getHorizontalPos();
  const MIVPos vpos = result->getVerticalPos();
  // Saved before the toggle cleans it.
  fPreviousModifiedFlag = source->hasBeenModified();
  toggleToSourceObject(source, result);
  // The source's old place is known only once it is back in the hierarchy, and must be read before
  // the move changes it.
  fParent = VostObjCPtr<MIObject>::Retain(source->parentObject());
  fStartTime = source->getHorizontalPos();
  fVerticalPos = source->getVerticalPos();
  // The source comes back where the result is now, even when the user moved the result.
  fMove = VostObjCPtr<MISingleMoveCommand>::Adopt(new MISingleMoveCommand(source, parent, start, vpos));
  fMove->_doIt();
  // Starts afresh: if no enlargement is needed this time, an earlier run's parent would otherwise
  // still be undone.
  fEnlarge = MIParentEnlargement();
  fEnlarge.enlargeIfNeeded(parent);
  return kMICommandDone;
}

// Goes back in reverse order: the parent's size, the move, then the swap. The move is undone only
// if it can be, and the source's flag is set once the swap is over.
void MIUnFreezeLowLevelCommand::undoIt() {
  MIObject* result = fObjectToUnFreeze.get();
  MIObject* source = fSource.get();
  if (result == nullptr || source == nullptr)
    return;
  fEnlarge.undo();
  if (fMove && fMove->canUndoIt())
    fMove->_undoIt();
  toggleToFrozenObject(source, result);
  source->setContentHasBeenModifiedSinceLastFreezeOperation(fPreviousModifiedFlag);
  RestoreSolos(result, fSolos);
}

void MIUnFreezeLowLevelCommand::redoIt() {
  MIObject* result = fObjectToUnFreeze.get();
  MIObject* source = fSource.get();
  // A command read from a document has neither source nor move, so it runs in full and builds
  // them.
  if (result == nullptr || source == nullptr || !fMove) {
    doIt();
    return;
  }
  toggleToSourceObject(source, result);
  fMove->_redoIt();
  fEnlarge.redo();
  RestoreSolos(result, solosAfter());
}

VostObjCArchivable* MIUnFreezeLowLevelCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  // The reads keep to the order of writeToArchive. The source is not in the record; doIt finds it
  // again through the result's link.
  fObjectToUnFreeze = MIReadObject<MIObject>(handler, "MIObject");
  fParent = MIReadObject<MIObject>(handler, "MIObject");
  fStartTime = handler->ReadVostTime();
  fVerticalPos = static_cast<MIVPos>(handler->ReadSInt32());
  // The enlargement is kept as a snapshot, not as a resize command: nil.
  (void)handler->ReadObjCObject(nullptr);
  return handler->HasReadFailed() ? nullptr : this;
}

bool MIUnFreezeLowLevelCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MICommand::writeToArchive(handler) && handler->WriteObjCObject(fObjectToUnFreeze.get()) &&
         handler->WriteObjCObject(fParent.get()) && handler->WriteVostTime(fStartTime) &&
         handler->WriteSInt32(fVerticalPos) && handler->WriteObjCObject(nullptr);
}

void MIUnFreezeLowLevelCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fObjectToUnFreeze.reset();
  fParent.reset();
  fSource.reset();
  fMove.reset();
}

// --- the command without effect

bool MIUnfreezeCommand::supportsSelection(const MIWSSelection* selection) {
  return selection != nullptr && !selection->containsOnlyVideoTransitions() &&
         selection->type() == MIWSSelection::kObjectsType;
}

// Only gathers the selected objects, without their video transitions. The second array stays empty
// here, but it has to exist because writeToArchive writes both.
MIUnfreezeCommand::MIUnfreezeCommand(const MIWSSelection* selection) : MICommand(selection) {
  fFrozenObjectsArray = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
  fFreezingResultObjectArray = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
  if (selection == nullptr)
    return;
  VostObjCPtr<MIWSSelection> own = selection->copy();
  own->discardVideoTransitions();
  for (const MISelectionEntry& entry : own->putRepsInArrayAndRemoveDescendants())
    fFrozenObjectsArray->addObject(entry.object.get());
  if (own->containsVideo(true, false))
    modifiedVideoHierarchy();
  if (own->containsAudio())
    modifiedAudioHierarchy();
}

VostObjCArchivable* MIUnfreezeCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  // The arrays are asked for under the name NSMutableArray, which differs from the C++ class name.
  fFrozenObjectsArray = MIReadObject<VostObjCMutableArray>(handler, "NSMutableArray");
  fFreezingResultObjectArray = MIReadObject<VostObjCMutableArray>(handler, "NSMutableArray");
  return handler->HasReadFailed() ? nullptr : this;
}

bool MIUnfreezeCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MICommand::writeToArchive(handler) && handler->WriteObjCObject(fFrozenObjectsArray.get()) &&
         handler->WriteObjCObject(fFreezingResultObjectArray.get());
}

void MIUnfreezeCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fFrozenObjectsArray.reset();
  fFreezingResultObjectArray.reset();
}

// --- letting go of a tree

std::vector<MIObject*> MIAddRenderLinkedFamily(std::vector<MIObject*>* family) {
  // Adds to family every object reached through render links, and returns the top object of each
  // subtree added. If family is R and A, and A was rendered from S with child C, it becomes R, A,
  // S, C and the result is S.
  std::vector<MIObject*> linkedRoots;
  std::set<const MIObject*> seen(family->begin(), family->end());
  // The list grows while it is walked: each linked object brings its own subtree.
  for (size_t i = 0; i < family->size(); ++i) {
    MIObject* object = (*family)[i];
    for (MIObject* linked : {object->freezeSource(), object->frozenObject()}) {
      // Source and result name each other, so without this test the walk would not end.
      if (linked == nullptr || seen.count(linked) != 0)
        continue;
      std::vector<MIObject*> subtree;
      linked->putAllFamilyInFlatArrayIncludingSelf(&subtree);
      for (MIObject* o : subtree)
        if (seen.insert(o).second)
          family->push_back(o);
      linkedRoots.push_back(linked);
    }
  }
  return linkedRoots;
}

// Cuts the render links of a tree that is being let go, and destroys the linked objects that are
// out of the hierarchy. Linked objects still in the hierarchy only lose their links.
void MIReleaseRenderLinks(MIObject* root) {
  if (root == nullptr)
    return;
  std::vector<MIObject*> family;
  root->putAllFamilyInFlatArrayIncludingSelf(&family);
  // Collected and retained before the links are cleared, since afterwards nothing leads to these
  // objects.
  std::vector<VostObjCPtr<MIObject>> detached;
  for (MIObject* linked : MIAddRenderLinkedFamily(&family))
    if (!linked->isInHierarchy())
      detached.push_back(VostObjCPtr<MIObject>::Retain(linked));
  // Covers the linked subtrees too, so the destruction below meets no render links to follow.
  for (MIObject* object : family) {
    object->setFreezeSource(nullptr);
    object->setFrozenObject(nullptr);
  }
  for (const VostObjCPtr<MIObject>& object : detached)
    MIDestroyDetachedObject(object.get());
}

// --- registration

void MIRegisterFreezeRenderClasses() {
  // Each factory makes an empty command, which initFromArchive then fills. The name must stay as
  // it is in written records.
  DivirizArchiveHandler::RegisterObjCClass("MIFreezeCommand",
                                           []() -> VostObjCArchivable* { return new MIFreezeCommand; });
  DivirizArchiveHandler::RegisterObjCClass("MIFreezeLowLevelCommand",
                                           []() -> VostObjCArchivable* { return new MIFreezeLowLevelCommand; });
  DivirizArchiveHandler::RegisterObjCClass("MIUnFreezeLowLevelCommand",
                                           []() -> VostObjCArchivable* { return new MIUnFreezeLowLevelCommand; });
  DivirizArchiveHandler::RegisterObjCClass("MIUnfreezeCommand",
                                           []() -> VostObjCArchivable* { return new MIUnfreezeCommand; });
  // The common base class is registered too, under an explicit class id instead of by name alone.
  DivirizRegisterAppendedObjCClass<MIBaseFreezeLowLevelCommand>("MIBaseFreezeLowLevelCommand",
                                                                kMIBaseFreezeLowLevelCommandClassID);
}
