/*
 * Runs an offline processor over ranges of audio clips as one undoable command. The constructors
 * collect the clips and their ranges; doIt snapshots each clip's data, processes all the ranges in
 * one call and snapshots the result. undoIt and redoIt then only swap those snapshots and never
 * process again. fClips, fOriginal and fNew are matched by index, so their order must stay the
 * same. The archive keeps the clips and both sets of snapshots but no processor, so a command read
 * back can be undone and redone but not done afresh.
 */
#include "Source/MI/_Commands/MIAudioProcessingCommand.h"

#include <algorithm>
#include <functional>
#include <set>

#include "OfflineProcessing/OfflineAudioClipProcessing.h"
#include "OfflineProcessing/OfflineAudioClipWriter.h"
#include "OfflineProcessing/OfflineAudioProcessor.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Zz/ZzException.h"

namespace {

// Null both for a null object and for one whose document object is not an audio clip, so callers
// need only one test.
MEAudioClip* AudioClipOf(const MIObject* object) {
  return object != nullptr ? dynamic_cast<MEAudioClip*>(object->WSObject()) : nullptr;
}

void RedrawAllMainWindows() {
  if (MIAppServices* app = MIAppServices::Get())
    app->redrawAllMainWindows();
}

void RefreshClip(MIObject* object) {
  object->invalidateRepresentationsCachedImages();
  object->invalidateRep();
  object->setRepresentationsNeedDisplay();
}

}  // namespace

// All or nothing: a single object of another type refuses the whole selection, while the
// constructor merely skips such objects.
bool MIAudioProcessingCommand::supportsSelection(const MIWSSelection* selection) {
  if (selection == nullptr || selection->count() == 0)
    return false;
  if (selection->type() != MIWSSelection::kObjectsType && selection->type() != MIWSSelection::kTimeSliceType)
    return false;
  for (const MISelectionEntry& entry : selection->objArray())
    if (entry.object->getType() != kMITypeAudioClip)
      return false;
  return true;
}

MIAudioProcessingCommand::MIAudioProcessingCommand() = default;

MIAudioProcessingCommand::MIAudioProcessingCommand(const MIWSSelection* selection, OfflineAudioProcessor* processor)
    : MICommand(selection), fOPC(processor) {
  // Default parameters to start from; displaySetupDialog passes this same object to the
  // processor's dialog, and doIt passes it on to the processing.
  if (processor != nullptr)
    fParams = processor->CreateDefaultParams();
  if (selection == nullptr)
    return;
  const bool slice = selection->type() == MIWSSelection::kTimeSliceType;
  for (const MISelectionEntry& entry : selection->objArray()) {
    MEAudioClip* clip = AudioClipOf(entry.object.get());
    if (clip == nullptr || entry.object->getType() != kMITypeAudioClip)
      continue;
    // A slice running past a clip is cut to the clip: processing must never lengthen it with
    // processed silence. An insertion point stays where it is.
    std::optional<OfflineAudioClipRange> range;
    {
      // The range is worked out under the document's read lock, so the clip's position and length
      // cannot change between the reads. A clip without a document is read without a lock.
      TVostDoc* doc = clip->GetDoc();
      if (doc != nullptr)
        doc->LockRead();
      range = slice ? OfflineAudioClipProcessing::RangeOfSlice(clip, selection->startTime(), selection->endxTime())
                    : OfflineAudioClipProcessing::WholeClip(clip);
      if (doc != nullptr)
        doc->UnlockRead();
    }
    // A clip that yields no range is left out. If none yields one, the command has no clips and
    // doIt returns at once.
    if (range)
      addClip(entry.object.get(), range->start, range->length);
  }
  if (selection->containsAudio())
    modifiedAudioHierarchy();
}

MIAudioProcessingCommand::MIAudioProcessingCommand(MIObject* clip, OfflineAudioProcessor* processor,
                                                   std::unique_ptr<OfflineAudioProcessorParams> params)
    : fOPC(processor), fParams(std::move(params)) {
  // Ranges count from the clip's own start, so 0 and the duration cover the whole clip. With a
  // null or non-audio object the command stays empty.
  if (clip != nullptr && clip->getType() == kMITypeAudioClip && AudioClipOf(clip) != nullptr)
    addClip(clip, 0, AudioClipOf(clip)->GetDuration());
}

MIAudioProcessingCommand::~MIAudioProcessingCommand() = default;

// The modified flags are captured here, before doIt marks anything, because undoIt has to put back
// the state from before the command. hasFlags tells such an entry from one read from an archive,
// for which no flags were taken.
void MIAudioProcessingCommand::addClip(MIObject* object, VostTime start, VostTime length) {
  Clip clip;
  clip.object = VostObjCPtr<MIObject>::Retain(object);
  clip.start = start;
  clip.length = length;
  clip.modifiedFlags = object->getCurrentModifiedParentsFlag();
  clip.hasFlags = true;
  fClips.push_back(std::move(clip));
}

VostTime MIAudioProcessingCommand::longestRange() const {
  VostTime longest = 0;
  for (const Clip& clip : fClips)
    longest = std::max(longest, clip.length);
  return longest;
}

// The question about frozen objects comes first, and a refusal there skips the dialog. Without a
// processor or parameters there is nothing to configure, and the answer is true.
bool MIAudioProcessingCommand::displaySetupDialog() {
  if (!CheckFrozenObjectInSelectionAndAskIfUserWantsToContinue(selection()))
    return false;
  return fOPC == nullptr || fParams == nullptr || fOPC->DisplayAudioProcessorConfiguration(fParams.get());
}

// Copies the overview along with the memento, so that undo and redo can show the waveform without
// computing it again. Without a main preview the overview stays empty, which Apply takes as a sign
// to invalidate.
MIAudioProcessingCommand::AudioState MIAudioProcessingCommand::StateOf(MEAudioClipData* data) {
  AudioState state;
  state.memento.reset(data->CreateMemento());
  if (const MEAudioClipDataPreviewPoint* points = data->GetMainPreview()) {
    state.overviewBins = data->GetMainPreviewNbBins();
    // Two points per bin for stereo, one otherwise: 500 bins give 1000 points for a stereo clip
    // and 500 for a mono one.
    const size_t count = static_cast<size_t>(state.overviewBins * (data->GetNbChannels() == 2 ? 2 : 1));
    state.overview.assign(points, points + count);
  }
  return state;
}

// The memento goes in first, because the bin count compared below must be that of the restored
// data. The change is announced last, once data and overview agree. A state without a memento
// changes nothing.
void MIAudioProcessingCommand::Apply(MEAudioClipData* data, const AudioState& state) {
  if (state.memento == nullptr)
    return;
  data->SetMementoWithoutPreviewComputing(state.memento.get());
  if (state.overview.empty() || state.overviewBins != data->GetPreviewNbBins()) {
    // No overview kept (a command read from an archive): it is made when next drawn.
    data->InvalidateMainPreview();
  } else {
    // A fresh array each time, since the clip data takes it over; the state keeps its own copy for
    // the next undo or redo.
    auto* points = new MEAudioClipDataPreviewPoint[state.overview.size()];
    std::copy(state.overview.begin(), state.overview.end(), points);
    data->AdoptMainPreview(points, state.overviewBins);
  }
  data->NotifyDataHasChanged();
}

MIRect MIAudioProcessingCommand::unionModelRect() const {
  MIRect area = MIZeroRect;
  for (const Clip& clip : fClips) {
    const MIRect frame = clip.object->absoluteModelFrame();
    // The zero rectangle stands for "nothing yet", so the first frame replaces it instead of being
    // joined with the origin. Without clips the result stays zero.
    area = MIEqualRects(area, MIZeroRect) ? frame : MIUnionRect(area, frame);
  }
  return area;
}

// Takes the area the clips covered before the change, which may differ from where they are now,
// and marks it in every timeline of the first clip's document. The clips are then refreshed where
// they stand.
void MIAudioProcessingCommand::redraw(const MIRect& before) const {
  if (fClips.empty())
    return;
  if (MIDocumentPort* doc = fClips.front().object->divirizDoc())
    for (MITimelinePort* view : doc->timelines())
      view->setNeedsDisplayInRect(view->MIRectToNSRect(before));
  for (const Clip& clip : fClips)
    RefreshClip(clip.object.get());
}

// Works in a fixed order: gather the file indexes, find the document, let go of the writers, then
// discard. The indexes must be read first because they come from the writers, which go away with
// the old parameters.
void MIAudioProcessingCommand::discardNewChunkEntries() {
  // A set, so that a file shared by several writers is discarded once, and in descending order: 7,
  // then 6, then 5.
  std::set<MEAudioChunkFileIndex, std::greater<>> indexes;
  TVostDoc* doc = nullptr;
  for (long i = 0; fParams && i < fParams->GetNbWriters(); ++i) {
    auto* writer = dynamic_cast<OfflineAudioClipWriter*>(fParams->GetWriter(i));
    if (writer == nullptr || writer->GetChunk().GetFileIndex() < 0)
      continue;
    indexes.insert(writer->GetChunk().GetFileIndex());
  }
  // The document is reached through the first clip, so all the clips are taken to belong to the
  // same one.
  if (!fClips.empty() && AudioClipOf(fClips.front().object.get()) != nullptr)
    doc = AudioClipOf(fClips.front().object.get())->GetDoc();
  // The writers hold the entries while they live.
  if (fOPC != nullptr)
    fParams = fOPC->CreateDefaultParams();
  else
    fParams.reset();
  MEAudioChunkFileManager* manager = doc != nullptr ? doc->GetAudioChunkFileManager() : nullptr;
  for (MEAudioChunkFileIndex index : indexes)
    if (manager != nullptr)
      manager->DiscardUnusedEntry(index);
}

long MIAudioProcessingCommand::doIt() {
  if (fClips.empty())
    return kMICommandDone;
  // A command without a processor or parameters can only replay its snapshots, so doing it is
  // refused before anything is touched.
  if (fOPC == nullptr || fParams == nullptr)
    throw new ZzGenericException("This command was read from a document and cannot process audio.", __FILE__,
                                 __LINE__);
  // Taken before processing, since the clips' frames may change along the way and the old area
  // must be redrawn too.
  const MIRect before = unionModelRect();
  std::vector<OfflineAudioClipRange> ranges;
  fOriginal.clear();
  for (const Clip& clip : fClips) {
    MEAudioClip* audio = AudioClipOf(clip.object.get());
    if (audio == nullptr)
      throw new ZzGenericException("A clip to process has no audio.", __FILE__, __LINE__);
    // Ranges and snapshots are filled in step with fClips. The snapshot has to precede Process,
    // which replaces the audio that undoIt brings back.
    ranges.push_back({audio, clip.start, clip.length});
    fOriginal.push_back(StateOf(audio->GetClipData()));
  }

  const VostErr result = OfflineAudioClipProcessing::Process(*fOPC, *fParams, ranges, getCurrentProgressDialog());
  if (!result.IsOK()) {
    // Nothing was spliced and the engine removed the new files; the document's table of
    // chunk files goes back to what it was too.
    fOriginal.clear();
    discardNewChunkEntries();
    RedrawAllMainWindows();
    // Cancelling gets its own exception type, so that callers can tell it from a real failure. The
    // cleanup above has run in both cases.
    if (result.code == kVostAudioProcCancelled)
      throw new ZzExceptionCancel(__FILE__, __LINE__);
    // The new sound had nowhere to go: the folder the document holds is gone.
    if (const TVostDoc* owner = AudioClipOf(fClips.front().object.get())->GetDoc(); VostProjectFolderLost(owner))
      throw ZzGenericException::WithOwnedText(VostWriteFailureText(owner, kMIAudioProcessingFailed), __FILE__, __LINE__);
    throw ZzGenericException::WithOwnedText(std::string(kMIAudioProcessingFailed) + " (error " +
                                                std::to_string(result.code) + ")",
                                            __FILE__, __LINE__);
  }

  // Marked only now: a failed or cancelled run leaves the render links' flags alone.
  fNew.clear();
  fEnlargeParents.clear();
  // The second set of snapshots, taken from the processed data, is what redoIt applies.
  for (const Clip& clip : fClips) {
    clip.object->markModified();
    fNew.push_back(StateOf(AudioClipOf(clip.object.get())->GetClipData()));
  }
  // Parents are enlarged in a pass of their own, once every clip has its new data. Only
  // enlargements that changed something are kept, in the order they were made, which undoIt
  // follows backwards.
  for (const Clip& clip : fClips) {
    MIParentEnlargement enlarge;
    if (enlarge.enlargeIfNeeded(clip.object->parentObject()))
      fEnlargeParents.push_back(std::move(enlarge));
  }
  redraw(before);
  return kMICommandDone;
}

void MIAudioProcessingCommand::undoIt() {
  const MIRect before = unionModelRect();
  // The parents' snapshots were taken after the clips were marked: the marks from before go
  // back last.
  for (auto it = fEnlargeParents.rbegin(); it != fEnlargeParents.rend(); ++it)
    it->undo();
  // The bound on fOriginal matters after a failed run, which leaves that list empty: no clip is
  // then touched.
  for (size_t i = 0; i < fClips.size() && i < fOriginal.size(); ++i) {
    Clip& clip = fClips[i];
    if (clip.hasFlags)
      clip.object->resetModifiedFlag(clip.modifiedFlags);
    if (MEAudioClip* audio = AudioClipOf(clip.object.get()))
      Apply(audio->GetClipData(), fOriginal[i]);
  }
  redraw(before);
}

// Follows the order of doIt: mark the clip, put the new data in, then enlarge the parents from
// first to last. For a command read from an archive the list of enlargements is empty, and only
// the clips change.
void MIAudioProcessingCommand::redoIt() {
  const MIRect before = unionModelRect();
  for (size_t i = 0; i < fClips.size() && i < fNew.size(); ++i) {
    fClips[i].object->markModified();
    if (MEAudioClip* audio = AudioClipOf(fClips[i].object.get()))
      Apply(audio->GetClipData(), fNew[i]);
  }
  for (MIParentEnlargement& enlarge : fEnlargeParents)
    enlarge.redo();
  redraw(before);
}

// --- archive

bool MIAudioProcessingCommand::writeToArchive(VostArchiveHandler* handler) const {
  // The record is the base command, the clips, the original snapshots, the new snapshots and a
  // nil, in the order initFromArchive reads them. The lists are held in fields so that they
  // outlive this call; the mementos in them still belong to fOriginal and fNew.
  auto clips = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
  for (const Clip& clip : fClips)
    clips->addObject(clip.object.get());
  fArchivedClips = clips;
  fArchivedOriginal = std::make_unique<ZzArchPtrArray>();
  for (const AudioState& state : fOriginal)
    fArchivedOriginal->AddItem(state.memento.get());
  fArchivedNew = std::make_unique<ZzArchPtrArray>();
  for (const AudioState& state : fNew)
    fArchivedNew->AddItem(state.memento.get());
  // The parents' enlargement is kept as snapshots, not as a composite of resizes: nil.
  return MICommand::writeToArchive(handler) && handler->WriteObjCObject(clips.get()) &&
         handler->WriteCPPObject(fArchivedOriginal.get()) && handler->WriteCPPObject(fArchivedNew.get()) &&
         handler->WriteObjCObject(nullptr);
}

namespace {

// A list of clip data snapshots that the record itself brought: the command owns them
// from now on, so none may be one that another record holds.
std::vector<std::unique_ptr<MEAudioClipDataMemento>> ReadMementos(VostArchiveHandler* handler) {
  // The count of objects read so far. Comparing it before and after the list shows whether the
  // snapshots were made by this very read.
  const size_t madeBefore = handler->ReadObjectsMark();
  VostArchivable* read = handler->ReadCPPObject();
  std::vector<std::unique_ptr<MEAudioClipDataMemento>> mementos;
  if (read == nullptr)
    return mementos;
  auto* list = dynamic_cast<ZzArchPtrArray*>(read);
  if (list == nullptr)
    handler->FailRead("a processing command's snapshots are not a list");
  // One object for the list and one for each item: three snapshots must advance the mark by 4. If
  // one of them was only a reference to an object read earlier, the mark advances by 3 and the
  // read fails, since two owners would otherwise delete the same snapshot.
  if (handler->ReadObjectsMark() != madeBefore + 1 + static_cast<size_t>(list->count))
    handler->FailRead("a processing command's snapshot list refers to records it does not hold");
  // All the items are checked before the first is taken, so a bad one is found while the list
  // still owns everything.
  for (long i = 0; i < list->count; ++i)
    if (dynamic_cast<MEAudioClipDataMemento*>(list->GetItem(i)) == nullptr)
      handler->FailRead("a processing command's snapshot is not a clip data snapshot");
  // Past this point nothing can fail: the command takes the snapshots and the list goes.
  for (long i = 0; i < list->count; ++i)
    mementos.emplace_back(static_cast<MEAudioClipDataMemento*>(list->GetItem(i)));
  // Emptied first, so that deleting the list does not delete the snapshots the command now owns.
  list->count = 0;
  handler->DeleteReadObject(list);
  return mementos;
}

}  // namespace

// Reads the fields in the order writeToArchive wrote them; the last object is read only to move
// past it. Ranges, modified flags and overviews are not in the record, so the clips come back
// without them.
VostObjCArchivable* MIAudioProcessingCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MICommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fClips.clear();
  VostObjCPtr<VostObjCArray> clips = MIReadObject<VostObjCArray>(handler, "NSMutableArray");
  for (long i = 0; clips && i < clips->count(); ++i) {
    auto* object = dynamic_cast<MIObject*>(clips->objectAtIndex(i));
    if (object == nullptr)
      handler->FailRead("a processed clip that is not an interface object");
    Clip clip;
    clip.object = VostObjCPtr<MIObject>::Retain(object);
    fClips.push_back(std::move(clip));
  }
  std::vector<std::unique_ptr<MEAudioClipDataMemento>> original = ReadMementos(handler);
  std::vector<std::unique_ptr<MEAudioClipDataMemento>> made = ReadMementos(handler);
  fOriginal.clear();
  fNew.clear();
  for (auto& memento : original)
    fOriginal.push_back({std::move(memento), {}, 0});
  for (auto& memento : made)
    fNew.push_back({std::move(memento), {}, 0});
  (void)MIReadObject<MICommand>(handler, nullptr);
  // undoIt and redoIt pair clips and snapshots by index, so two clips need exactly two original
  // and two new snapshots.
  if (fOriginal.size() != fClips.size() || fNew.size() != fClips.size())
    handler->FailRead("a processing command with snapshots for other clips than its own");
  // The constructor that takes a selection sets this flag; a command read from an archive does not
  // pass through it, so it is set here.
  modifiedAudioHierarchy();
  return handler->HasReadFailed() ? nullptr : this;
}

// Releasing gives up ownership without deleting. Clearing the lists alone would destroy the
// snapshots here, and the failed read would then delete them a second time.
void MIAudioProcessingCommand::ForgetArchivedObjects() {
  MICommand::ForgetArchivedObjects();
  // A failed read deletes what it made itself: the snapshots among them.
  for (AudioState& state : fOriginal)
    (void)state.memento.release();
  for (AudioState& state : fNew)
    (void)state.memento.release();
  fOriginal.clear();
  fNew.clear();
  fClips.clear();
}
