/*
 * Lets the user pick an effect description in a dialog and puts it on transitions, on existing
 * video effects or on a new video effect. The two configure macros run the dialog inside doIt on a
 * copy of the first selected object's description, then add one low-level command per object, each
 * owning copies of the old and the new description. Undo and redo just apply one or the other
 * copy. The create command runs its dialog earlier, in displaySetupDialog, and keeps the result
 * for makeContainer. Atom containers are owned by hand here, so each copy needs its matching
 * dispose.
 */
#include "Source/MI/_Commands/MIVideoEffectCommands.h"

#include "Platform/Movie/QTImage.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MIDeleteCommands.h"
#include "Source/MI/_Commands/MIUpdateVideoTransitionsCommand.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/Archive/VostCocoaValues.h"
#include "Source/Vost/TVideoEffect.h"
#include "Source/Vost/TVideoXFadeEffect.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/VostEffectDesc.h"
#include "Zz/ZzException.h"
#include "Zz/ZzUserCommandLog.h"

namespace {

// A new container holding a copy of the whole of `src` (an empty one for none).
QTAtomContainer CopyDesc(QTAtomContainer src) {
  // The caller owns the result and has to dispose it. A null source still gives a real, empty
  // container, so the members filled from here hold a container even when there was no description
  // to copy.
  QTAtomContainer copy = nullptr;
  if (src != nullptr)
    ThrowOnOSStatus(QTCopyAtom(src, kParentAtomIsContainer, &copy));
  else
    ThrowOnOSStatus(QTNewAtomContainer(&copy));
  return copy;
}

// Owns a description for the length of a dialog run.
struct DescHolder {
  QTAtomContainer desc = nullptr;
  // The dialog gets desc by reference, so what is disposed here is whatever container the member
  // holds at the end of the run, not necessarily the one it began with.
  ~DescHolder() { QTDisposeAtomContainer(desc); }
};

// The engine object of a record that must be a workspace object of class T; none otherwise.
template <class T>
T* ReadEngineObject(VostArchiveHandler* handler) {
  // An object of another class reads as null without failing the read, so the commands check these
  // pointers before they use them.
  return dynamic_cast<T*>(handler->ReadCPPObject());
}

// Replaces the container already in the member: the old one is disposed first, then the handler
// reads into a fresh empty one. The member has to hold an owned container or null on entry.
bool ReadDesc(VostArchiveHandler* handler, QTAtomContainer* desc) {
  QTDisposeAtomContainer(*desc);
  *desc = CopyDesc(nullptr);
  return handler->ReadQTAtomContainer(*desc);
}

// Gives an empty image when there is no object, when the object belongs to no master movie, or
// when the movie throws. Callers test the image itself and need no error path.
QTImage PictureOf(TVideoObject* object, TVideoObject* ancestor, VostTime t) {
  TVostMasterMovie* movie = object != nullptr ? object->GetMasterMovie() : nullptr;
  if (movie == nullptr)
    return {};
  // The exception arrives as a pointer, so the handler that swallows it also has to delete it.
  try {
    return movie->GetPictAtTime(object, ancestor, t);
  } catch (ZzException* e) {
    // A picture that cannot be made leaves the dialog without a preview.
    delete e;
    return {};
  }
}

}  // namespace

// The viewer lets go of its movie before the dialog opens and is shown again after it closes,
// whether the user confirmed or cancelled. Without a UI service only the dialog runs.
bool MIRunEffectDialog(QTAtomContainer& desc, int sourceCount, const QTImage* previewA, const QTImage* previewB) {
  MIVideoUiServices* ui = MIVideoUiServices::Get();
  if (ui != nullptr)
    ui->detachViewerMovie();
  // An empty image is passed as null, so callers can hand over the result of PictureOf unchecked
  // and the dialog sees either a picture or none.
  const bool confirmed = ConfigureEffect(desc, sourceCount, previewA != nullptr && *previewA ? previewA : nullptr,
                                         previewB != nullptr && *previewB ? previewB : nullptr);
  if (ui != nullptr)
    ui->showViewer();
  return confirmed;
}

// --- transitions

MIConfigureTransitionLowLevelCommand::MIConfigureTransitionLowLevelCommand()
    : fPreviousEffectDesc(CopyDesc(nullptr)), fNewEffectDesc(CopyDesc(nullptr)) {}

// Remembers the two clips and their container instead of the transition itself, because the
// transition may be another object by the time of an undo. If the engine object is not a
// cross-fade, the clips stay null and apply does nothing.
MIConfigureTransitionLowLevelCommand::MIConfigureTransitionLowLevelCommand(MIObject* transition,
                                                                           QTAtomContainer effect) {
  auto* ws = dynamic_cast<TVideoXFadeEffect*>(transition->WSObject());
  fPreviousEffectDesc = CopyDesc(ws != nullptr ? ws->GetEffectDesc() : nullptr);
  fNewEffectDesc = CopyDesc(effect);
  if (ws != nullptr) {
    fClip1 = ws->GetFirstObject();
    fClip2 = ws->GetSecondObject();
    // A transition the movie has just dropped has left its container; its mirror still
    // stands in the container's mirror.
    fParent = ws->GetParent();
    if (fParent == nullptr && transition->parentObject() != nullptr)
      fParent = transition->parentObject()->WSObject();
  }
  modifiedVideoHierarchy();
}

// Both containers belong to the command. The accessors hand them out without copying, so those
// pointers end with it.
MIConfigureTransitionLowLevelCommand::~MIConfigureTransitionLowLevelCommand() {
  QTDisposeAtomContainer(fPreviousEffectDesc);
  QTDisposeAtomContainer(fNewEffectDesc);
}

// Shared by do, undo and redo: only the description differs. The transition is found anew on each
// call through the container and the two clips.
void MIConfigureTransitionLowLevelCommand::apply(QTAtomContainer desc) {
  auto* parent = dynamic_cast<TVideoObject*>(fParent);
  if (parent == nullptr || fClip1 == nullptr || fClip2 == nullptr)
    return;
  TVideoXFadeEffect* transition = parent->FindTransitionBetweenChildren(fClip1, fClip2);
  if (transition == nullptr) {
    // The two clips no longer overlap: there is no transition to give the effect to.
    LogUserCommandF("no transition joins the two clips of a configured transition; nothing applied");
    return;
  }
  // The description is replaced before the sub-movie is updated, so that the update works from the
  // new effect.
  transition->ReplaceTransitionDesc(desc);
  if (TVostMasterMovie* movie = transition->GetMasterMovie())
    movie->UpdateSubMovie(transition);
}

// Answers done even when apply found no transition for the two clips, so the macro goes on with
// its other transitions.
long MIConfigureTransitionLowLevelCommand::doIt() {
  apply(fNewEffectDesc);
  return kMICommandDone;
}

void MIConfigureTransitionLowLevelCommand::undoIt() { apply(fPreviousEffectDesc); }

// Reads in the order writeToArchive writes: old description, new description, first clip, second
// clip, container. Changing one side alone would shift every later field.
VostObjCArchivable* MIConfigureTransitionLowLevelCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  if (!ReadDesc(handler, &fPreviousEffectDesc) || !ReadDesc(handler, &fNewEffectDesc))
    handler->FailRead("a configured transition's effect description");
  fClip1 = ReadEngineObject<TVideoObject>(handler);
  fClip2 = ReadEngineObject<TVideoObject>(handler);
  fParent = ReadEngineObject<TVostWSObj>(handler);
  return handler->HasReadFailed() ? nullptr : this;
}

bool MIConfigureTransitionLowLevelCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MICommand::writeToArchive(handler) && handler->WriteQTAtomContainer(fPreviousEffectDesc) &&
         handler->WriteQTAtomContainer(fNewEffectDesc) && handler->WriteCPPObject(fClip1) &&
         handler->WriteCPPObject(fClip2) && handler->WriteCPPObject(fParent);
}

// Other objects may be selected beside the transitions; the constructor filters them out.
bool MIConfigureTransitionCommand::supportsSelection(const MIWSSelection* selection) {
  return selection != nullptr && selection->type() == MIWSSelection::kObjectsType && selection->count() > 0 &&
         selection->containsVideoTransitions();
}

MIConfigureTransitionCommand::MIConfigureTransitionCommand() { setCommandName("Configure Video Transition"); }

MIConfigureTransitionCommand::MIConfigureTransitionCommand(const MIWSSelection* selection)
    : MIMacroCommand(selection) {
  setCommandName("Configure Video Transition");
  if (selection != nullptr) {
    // The filter works on a copy, since the selection passed in is const and belongs to the
    // caller.
    VostObjCPtr<MIWSSelection> transitions = selection->copy();
    transitions->keepOnlyVideoTransitions();
    setSelection(transitions.get());
  }
  modifiedVideoHierarchy();
}

// The dialog runs here, before any subcommand exists, so cancelling fails the command with nothing
// to take back. Only the first transition supplies the starting description and the previews; the
// choice goes to all of them.
long MIConfigureTransitionCommand::doIt() {
  if (selection() == nullptr || selection()->count() == 0)
    return kMICommandFailed;
  MIObject* first = selection()->objectAtIndex(0).object.get();
  auto* transition = dynamic_cast<TVideoXFadeEffect*>(first->WSObject());
  if (transition == nullptr)
    return kMICommandFailed;
  // The dialog edits this copy, so the transition's own description stays as it was until a
  // subcommand applies the new one.
  DescHolder d{CopyDesc(transition->GetEffectDesc())};
  const VostTime start = transition->GetAbsoluteStartTime();
  // Each clip as it enters the transition: bound at the transition itself, not at its
  // parent, where both would be the transition's own picture (the first clip at its start).
  const QTImage a = PictureOf(transition->GetFirstObject(), transition, start);
  const QTImage b = PictureOf(transition->GetSecondObject(), transition, start);
  if (!MIRunEffectDialog(d.desc, 2, &a, &b))
    return kMICommandFailed;
  for (long i = 0; i < selection()->count(); ++i) {
    MIObject* object = selection()->objectAtIndex(i).object.get();
    if (dynamic_cast<TVideoXFadeEffect*>(object->WSObject()) == nullptr)
      continue;
    // The subcommand copies d.desc, so the holder may dispose it when doIt ends. With three
    // transitions selected, three subcommands hold the same new effect but each its own previous
    // one, and undo gives each its own back.
    addCommand(VostObjCPtr<MIConfigureTransitionLowLevelCommand>::Adopt(
                   new MIConfigureTransitionLowLevelCommand(object, d.desc))
                   .get());
  }
  return MIMacroCommand::doIt();
}

// --- video effects

MIConfigureVideoEffectLowLevelCommand::MIConfigureVideoEffectLowLevelCommand()
    : fPreviousEffectDesc(CopyDesc(nullptr)), fNewEffectDesc(CopyDesc(nullptr)) {}

// Unlike a transition, the effect is kept directly: the engine object as a plain pointer, its
// mirror retained for redrawing the title. The mirror passed in must not be null.
MIConfigureVideoEffectLowLevelCommand::MIConfigureVideoEffectLowLevelCommand(MIObject* effect, QTAtomContainer desc)
    : fMIContainer(VostObjCPtr<MIObject>::Retain(effect)) {
  fContainer = dynamic_cast<TVideoEffect*>(effect->WSObject());
  fPreviousEffectDesc = CopyDesc(fContainer != nullptr ? fContainer->GetEffectDesc() : nullptr);
  fNewEffectDesc = CopyDesc(desc);
  modifiedVideoHierarchy();
}

MIConfigureVideoEffectLowLevelCommand::~MIConfigureVideoEffectLowLevelCommand() {
  QTDisposeAtomContainer(fPreviousEffectDesc);
  QTDisposeAtomContainer(fNewEffectDesc);
}

// Does nothing when the object was not a video effect or was read back as none.
void MIConfigureVideoEffectLowLevelCommand::apply(QTAtomContainer desc) {
  if (fContainer == nullptr)
    return;
  // The effect takes the description by way of a holder of it, which names it as well.
  VostErr err;
  // The holder is a temporary on the stack, built only to carry the description and its name to
  // the real effect. It is gone when apply returns.
  TVideoEffect holder(fContainer->GetDoc(), &err, &desc);
  fContainer->CopyEffectDescFrom(&holder);
  if (TVostMasterMovie* movie = fContainer->GetMasterMovie())
    movie->UpdateSubMovie(fContainer);
  // The effect's name can change with its description, so the cached title image is rebuilt before
  // the titles are drawn again.
  if (fMIContainer) {
    fMIContainer->refreshCachedTitleStringImageInReps();
    fMIContainer->setTitlesNeedDisplay();
  }
}

long MIConfigureVideoEffectLowLevelCommand::doIt() {
  apply(fNewEffectDesc);
  return kMICommandDone;
}

void MIConfigureVideoEffectLowLevelCommand::undoIt() { apply(fPreviousEffectDesc); }

// The reads follow writeToArchive: both descriptions, the engine effect, then its mirror.
VostObjCArchivable* MIConfigureVideoEffectLowLevelCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  if (!ReadDesc(handler, &fPreviousEffectDesc) || !ReadDesc(handler, &fNewEffectDesc))
    handler->FailRead("a configured video effect's description");
  fContainer = ReadEngineObject<TVideoEffect>(handler);
  fMIContainer = MIReadObject<MIObject>(handler, "MIObject");
  return handler->HasReadFailed() ? nullptr : this;
}

bool MIConfigureVideoEffectLowLevelCommand::writeToArchive(VostArchiveHandler* handler) const {
  return MICommand::writeToArchive(handler) && handler->WriteQTAtomContainer(fPreviousEffectDesc) &&
         handler->WriteQTAtomContainer(fNewEffectDesc) && handler->WriteCPPObject(fContainer) &&
         handler->WriteObjCObject(fMIContainer.get());
}

// Only the mirror is a counted reference and can be released; the engine pointer is not owned
// here.
void MIConfigureVideoEffectLowLevelCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  fMIContainer.reset();
}

// One object of another type refuses the whole selection, where the transition command would
// filter it out.
bool MIConfigureVideoEffectCommand::supportsSelection(const MIWSSelection* selection) {
  if (selection == nullptr || selection->type() != MIWSSelection::kObjectsType || selection->count() == 0)
    return false;
  for (long i = 0; i < selection->count(); ++i)
    if (selection->objectAtIndex(i).object->getType() != kMITypeVideoEffect)
      return false;
  return true;
}

MIConfigureVideoEffectCommand::MIConfigureVideoEffectCommand() { setCommandName("Configure Video Effect"); }

MIConfigureVideoEffectCommand::MIConfigureVideoEffectCommand(const MIWSSelection* selection)
    : MIMacroCommand(selection) {
  setCommandName("Configure Video Effect");
  modifiedVideoHierarchy();
}

long MIConfigureVideoEffectCommand::doIt() {
  // A selection that changed kind since it was checked is refused here as well.
  if (!supportsSelection(selection()))
    return kMICommandFailed;
  MIObject* first = selection()->objectAtIndex(0).object.get();
  auto* effect = dynamic_cast<TVideoEffect*>(first->WSObject());
  if (effect == nullptr)
    return kMICommandFailed;
  // As with transitions, the dialog works on a copy of the first effect's description.
  DescHolder d{CopyDesc(effect->GetEffectDesc())};
  QTImage picture;
  // The preview is the first child that is video and not a transition, taken at that child's own
  // start. The search stops there even if its picture could not be made, and the dialog then opens
  // without one.
  for (long i = 0; i < effect->GetChildrenCount(); ++i) {
    auto* child = dynamic_cast<TVideoObject*>(effect->GetChild(i));
    if (child == nullptr || !child->IsVideoObject() || child->GetType() == VostWSObjType::kTransition)
      continue;
    picture = PictureOf(child, effect, child->GetAbsoluteStartTimeOfVideoClip(false));
    break;
  }
  if (!ConfigureEffect(d.desc, 1, picture ? &picture : nullptr, nullptr))
    return kMICommandFailed;
  for (long i = 0; i < selection()->count(); ++i)
    addCommand(VostObjCPtr<MIConfigureVideoEffectLowLevelCommand>::Adopt(
                   new MIConfigureVideoEffectLowLevelCommand(selection()->objectAtIndex(i).object.get(), d.desc))
                   .get());
  return MIMacroCommand::doIt();
}

// --- video processor

bool MICreateVideoProcessorCommand::supportsSelection(const MIWSSelection* selection) {
  // Selecting nothing is allowed, as the new effect can stand on its own; a null selection counts
  // as nothing.
  if (selection == nullptr || selection->count() == 0)
    return true;
  // Asked before the type test, because a selection of transitions is an objects selection too and
  // would pass it.
  if (selection->containsOnlyVideoTransitions())
    return false;
  return selection->type() == MIWSSelection::kObjectsType;
}

MICreateVideoProcessorCommand::MICreateVideoProcessorCommand() = default;

MICreateVideoProcessorCommand::MICreateVideoProcessorCommand(MIDocumentPort* document, const MIWSSelection* selection)
    : MINewContainerCommand(selection) {
  fDivirizDoc = document;
  modifiedVideoHierarchy();
}

MICreateVideoProcessorCommand::~MICreateVideoProcessorCommand() { QTDisposeAtomContainer(fNewEffectDesc); }

// May run more than once: the earlier choice is dropped and the dialog starts from an empty
// description. The result stays in the member for makeContainer, so this has to come before doIt.
bool MICreateVideoProcessorCommand::displaySetupDialog() {
  QTDisposeAtomContainer(fNewEffectDesc);
  fNewEffectDesc = CopyDesc(nullptr);
  QTImage picture;
  // The first object holding video gives the preview. With no selection or no video the image
  // stays empty and MIRunEffectDialog passes null.
  for (long i = 0; selection() != nullptr && i < selection()->count(); ++i) {
    TVostWSObj* ws = selection()->objectAtIndex(i).object->WSObject();
    auto* video = dynamic_cast<TVideoObject*>(ws);
    if (video == nullptr || !ws->ContainsVideo(false, false))
      continue;
    picture = PictureOf(video, nullptr, video->GetAbsoluteStartTimeOfVideoClip(false));
    break;
  }
  return MIRunEffectDialog(fNewEffectDesc, 1, &picture, nullptr);
}

// The name is taken from the description here, so commandName has its second half only from this
// point on: an effect named Blur makes it "Create Blur".
TVostWSObj* MICreateVideoProcessorCommand::makeContainer(MIDocumentPort* document) {
  TVostDoc* doc = document->vostDocument();
  if (doc == nullptr)
    return nullptr;
  VostErr err;
  auto* effect = new TVideoEffect(doc, &err, fNewEffectDesc != nullptr ? &fNewEffectDesc : nullptr);
  fProcName = fNewEffectDesc != nullptr ? GetEffectName(fNewEffectDesc) : std::string();
  return effect;
}

// The overview is refreshed only on success; a failed placement returns its result untouched.
long MICreateVideoProcessorCommand::doIt() {
  const long result = placeAndEnclose();
  if (result == kMICommandDone)
    overviewNeedsUpdate();
  return result;
}

void MICreateVideoProcessorCommand::undoIt() {
  // The enclosed objects leave the effect before the base class undoes its creation, otherwise
  // they would still be inside it when it goes.
  if (fEncloseCommand && fEncloseCommand->canUndoIt())
    fEncloseCommand->_undoIt();
  // The tree mirrors the transitions the enclosed objects make again before the effect goes.
  MIRunVideoTransitionsPass(document());
  MINewContainerCommand::undoIt();
}

// The name follows the base class's fields, and a missing string reads as an empty name.
VostObjCArchivable* MICreateVideoProcessorCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MINewContainerCommand::initFromArchive(handler) == nullptr)
    return nullptr;
  VostObjCPtr<VostObjCString> name = MIReadObject<VostObjCString>(handler, "NSString");
  fProcName = name ? name->text() : std::string();
  return handler->HasReadFailed() ? nullptr : this;
}

// The string object is made for the archive only. The mutable member keeps it alive after this
// const method returns.
bool MICreateVideoProcessorCommand::writeToArchive(VostArchiveHandler* handler) const {
  auto name = VostObjCPtr<VostObjCString>::Adopt(new VostObjCString(fProcName));
  fArchivedName = VostObjCPtr<VostObjCArchivable>::Retain(name.get());
  return MINewContainerCommand::writeToArchive(handler) && handler->WriteObjCObject(name.get());
}
