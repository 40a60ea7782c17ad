/*
 * Runs an edit and keeps what is needed to take it back. The runner enters through _doIt, _undoIt
 * and _redoIt, which call the subclass's step first and move the state only when that step has
 * returned; undo then makes the selection kept in the command current again. Around this sit the
 * frozen-object question, which may stop a command before it starts, the archive record of the
 * shared fields, and helpers that carry the document's solo across an object's removal and return.
 * The progress dialog and the count of live commands are shared by the whole program.
 */
#include "Source/MI/_Commands/MICommand.h"

#include <atomic>
#include <utility>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostWSObj.h"
#include "Zz/ZzException.h"

namespace {

std::atomic<long> gLiveCommands{0};
// One command runs at a time, on the GUI thread.
MIProgressBarDlgManager* gCurrentProgressDialog = nullptr;

}  // namespace

MICommand::MICommand() { gLiveCommands.fetch_add(1, std::memory_order_relaxed); }

// Goes through the default constructor so that the command is counted once, just as the destructor
// takes it off the count once.
MICommand::MICommand(const MIWSSelection* selection) : MICommand() { setSelection(selection); }

MICommand::~MICommand() { gLiveCommands.fetch_sub(1, std::memory_order_relaxed); }

long MICommand::LiveCount() { return gLiveCommands.load(std::memory_order_relaxed); }

void MICommand::setSelection(const MIWSSelection* selection) {
  fSelection = selection != nullptr ? selection->copy() : VostObjCPtr<MIWSSelection>();
}

void MICommand::takeSelection(VostObjCPtr<MIWSSelection> selection) { fSelection = std::move(selection); }

std::string MICommand::commandName() const { return archClassName(); }

MIProgressBarDlgManager* MICommand::getCurrentProgressDialog() { return gCurrentProgressDialog; }

void MICommand::setCurrentProgressDialog(MIProgressBarDlgManager* progress) { gCurrentProgressDialog = progress; }

long MICommand::_doIt() {
  long result;
  try {
    result = doIt();
  } catch (ZzException* e) {
    // The exception arrives as a pointer, so it is deleted here once it has been shown. Exceptions
    // of other types pass through to the caller.
    e->DefaultCatcher();
    delete e;
    return kMICommandFailed;
  }
  // Reached on any normal return: the state becomes done whatever result doIt answers.
  fState = kStateDone;
  return result;
}

void MICommand::_undoIt() {
  undoIt();
  fState = kStateUndone;
  // Comes after undoIt, which may first have to bring the selected objects back into the tree.
  selectOriginalSelection();
}

void MICommand::_redoIt() {
  redoIt();
  fState = kStateDone;
}

void MICommand::takeOverFlagsOf(const MICommand& other) {
  fModifiedAudioHierarchy = fModifiedAudioHierarchy || other.fModifiedAudioHierarchy;
  fModifiedVideoHierarchy = fModifiedVideoHierarchy || other.fModifiedVideoHierarchy;
  fOverviewUpdate = fOverviewUpdate || other.fOverviewUpdate;
}

void MICommand::selectOriginalSelection() {
  if (!fSelection)
    return;
  // The current selection is cleared only when there is a kept one to put in its place; without
  // one it stays as it is.
  if (MIAppServices* app = MIAppServices::Get())
    app->clearAllSelections();
  if (fSelection->type() == MIWSSelection::kObjectsType) {
    for (const MISelectionEntry& e : fSelection->objArray())
      e.object->addToSelections();
    return;
  }
  // A time selection is restored through its first object alone, with the start and end time of
  // the whole selection.
  if (fSelection->count() > 0)
    fSelection->objectAtIndex(0).object->setSelectionsFromTime(fSelection->startTime(), fSelection->endxTime());
}

namespace {

bool AskToContinueDespiteRender() {
  MIUiServices* ui = MIUiServices::Get();
  // Without user services nobody can answer, and the command goes on.
  return ui == nullptr || ui->runAlert(kMIFrozenObjectWarning, "continue", "cancel");
}

}  // namespace

bool MICommand::CheckFrozenObjectInSelectionAndAskIfUserWantsToContinue(const MIWSSelection* selection) {
  if (selection == nullptr)
    return true;
  // The first frozen object found decides, so the user is asked at most once however many there
  // are.
  for (const MISelectionEntry& e : selection->objArray())
    if (e.object->hasParentFrozenObject())
      return AskToContinueDespiteRender();
  return true;
}

bool MICommand::CheckFrozenObjectAndAskIfUserWantsToContinue(const MIObject* object) {
  if (object == nullptr || !object->hasParentFrozenObject())
    return true;
  return AskToContinueDespiteRender();
}

bool MICommand::IsKindOfArchClass(std::string_view className) const {
  return className == "MICommand" || VostObjCArchivable::IsKindOfArchClass(className);
}

VostObjCArchivable* MICommand::initFromArchive(VostArchiveHandler* handler) {
  if (VostObjCArchivable::initFromArchive(handler) == nullptr)
    return nullptr;
  // The reads mirror writeToArchive: state, selection, then the audio, video and overview flags.
  fState = static_cast<int32_t>(handler->ReadSInt32());
  VostObjCArchivable* selection = handler->ReadObjCObject("MIWSSelection");
  fSelection = VostObjCPtr<MIWSSelection>::Retain(dynamic_cast<MIWSSelection*>(selection));
  fModifiedAudioHierarchy = handler->ReadBOOL() != 0;
  fModifiedVideoHierarchy = handler->ReadBOOL() != 0;
  fOverviewUpdate = handler->ReadBOOL() != 0;
  if (fState < kStateNew || fState > kStateUndone)
    handler->FailRead("a command's state is not 0, 1 or 2");
  return handler->HasReadFailed() ? nullptr : this;
}

bool MICommand::writeToArchive(VostArchiveHandler* handler) const {
  const long state = fState;
  const signed char audio = fModifiedAudioHierarchy ? 1 : 0;
  const signed char video = fModifiedVideoHierarchy ? 1 : 0;
  const signed char overview = fOverviewUpdate ? 1 : 0;
  return VostObjCArchivable::writeToArchive(handler) && handler->WriteSInt32(state) &&
         handler->WriteObjCObject(fSelection.get()) && handler->WriteBOOL(audio) && handler->WriteBOOL(video) &&
         handler->WriteBOOL(overview);
}

void MICommand::ForgetArchivedObjects() { fSelection.reset(); }

void MICommand::takeSoloOf(MIObject* object, bool* videoSolo, bool* audioSolo) {
  // Both outputs are written in every case; with no engine object they are false.
  TVostWSObj* ws = object != nullptr ? object->WSObject() : nullptr;
  TVostDoc* doc = ws != nullptr ? ws->GetDoc() : nullptr;
  *videoSolo = ws != nullptr && ws->IsTheVideoSolo();
  if (*videoSolo && doc != nullptr)
    doc->SetVideoSoloObject(nullptr);
  *audioSolo = ws != nullptr && ws->IsTheAudioSolo();
  if (*audioSolo && doc != nullptr)
    doc->SetAudioSoloObject(nullptr);
}

void MICommand::putBackWithSolo(MIObject* object, bool videoSolo, bool audioSolo) {
  object->putBackInHierarchy();
  giveSoloBack(object, videoSolo, audioSolo);
}

void MICommand::giveSoloBack(MIObject* object, bool videoSolo, bool audioSolo) {
  object->setRepresentationsNeedDisplay();
  TVostWSObj* ws = object->WSObject();
  TVostDoc* doc = ws != nullptr ? ws->GetDoc() : nullptr;
  // A false flag sets nothing, so a solo that the document has meanwhile given to another object
  // stays.
  if (doc != nullptr && videoSolo)
    doc->SetVideoSoloObject(ws);
  if (doc != nullptr && audioSolo)
    doc->SetAudioSoloObject(ws);
}

void MICommand::modifiedHierarchiesOf(const MIObject* object) {
  // Flags are only raised here, never lowered. Without an engine object just the overview is
  // marked.
  if (const TVostWSObj* ws = object != nullptr ? object->WSObject() : nullptr) {
    if (ws->ContainsVideo(false, true))
      modifiedVideoHierarchy();
    if (ws->ContainsAudio(false))
      modifiedAudioHierarchy();
  }
  overviewNeedsUpdate();
}
