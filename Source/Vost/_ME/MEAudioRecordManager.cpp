/*
 * Captures audio from an input device into take files, one per enabled input or joined pair, while
 * metering and monitoring it. Each buffer passes through gain, meter and split steps, then goes by
 * ring and queue to one disk thread per file. Files and threads are made before a take starts, so
 * starting only switches on the queueing; stopping closes the files, stores a take entry and
 * prepares again. fState and fInside keep the capture path out while resources are remade, and
 * fFailure carries the first failure to PollRecordingFailure, which ends the take.
 */
#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/_ME/MEAudioRecordManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "Platform/Audio/AudioHardware.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEAudioMonitoring.h"
#include "Source/Vost/_ME/MEDocPlayer.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"
#include "Source/Vost/_ME/MEMTGAPlayer.h"
#include "Source/Vost/_ME/MEMixingInfo.h"
#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"
#include "Zz/ZzDialogs.h"
#include "Zz/ZzQueue.h"
#include "Zz/ZzRingBuffer.h"

// What one take file needs while it is written. The capture path fills inputBuffer and the disk
// thread fills diskBuffer, with the ring between them, so neither buffer needs a lock. The index,
// channel count and framesClosed outlive the closing, because StopRecording builds the take from
// them.
struct MEAudioRecordFileResources {
  long firstInput = 0;
  long channels = 1;
  std::unique_ptr<ZzQueue> queue;
  std::unique_ptr<ZzRingBuffer> ring;
  MEAudioChunkFileIndex chunkIndex = -1;
  std::unique_ptr<MEMTGAAudioFile> file;
  // The whole frames the file held when it was closed; -1 before, or when it could not be.
  long long framesClosed = -1;
  std::vector<float> diskBuffer;
  std::vector<float> inputBuffer;
  long frames = 0;
  std::thread thread;
};

namespace {

// A message with audio carries a frame count above zero in its first word, so three null words
// cannot be mistaken for one.
bool IsQuitMessage(void* a, void* b, void* c) {
  return a == nullptr && b == nullptr && c == nullptr;
}

const char* FailureText(MEAudioRecordFailure failure) {
  switch (failure) {
    case MEAudioRecordFailure::kOverflow:
      return "The recording stopped because the disk could not keep up with the input. "
             "Everything recorded until then is kept in the take.";
    case MEAudioRecordFailure::kWriteFailed:
      return "The recording stopped because a take file could not be written (the disk may "
             "be full). Everything written until then is kept in the take.";
    case MEAudioRecordFailure::kFileNotCreated:
      return "The recording stopped because a take file could not be created in the "
             "project folder.";
    case MEAudioRecordFailure::kDeviceLost:
      return "The recording stopped because the input device is no longer available. "
             "Everything recorded until then is kept in the take.";
    case MEAudioRecordFailure::kDefaultInputChanged:
      return "The recording stopped because the default input device changed. Everything "
             "recorded until then is kept in the take.";
    case MEAudioRecordFailure::kNone:
      break;
  }
  return "";
}

}  // namespace

MEAudioRecordManager::MEAudioRecordManager() = default;

MEAudioRecordManager::~MEAudioRecordManager() { PutInIdleState(); }

// The instance is held by a plain pointer, so its destructor does not run at process exit;
// PutInIdleState is what releases the device and the threads.
MEAudioRecordManager* MEAudioRecordManager::SharedAudioRecordManager() {
  static MEAudioRecordManager* const instance = new MEAudioRecordManager();
  return instance;
}

unsigned long MEAudioRecordManager::FramesPerBuffer() const {
  return fRecorder ? fRecorder->GetFramesPerBuffer() : 0;
}

long MEAudioRecordManager::GetNbInputs() const { return fNbInputs; }

unsigned long MEAudioRecordManager::GetAudioFrameRate() const {
  return fRecorder ? fRecorder->GetAudioFrameRate() : 0;
}

// Going idle first drops the previous document's takes and list of created files, so anything
// still wanted from them must be fetched before this call.
void MEAudioRecordManager::PrepareRecordingForDoc(TVostDoc* doc, unsigned long deviceID) {
  PutInIdleState();
  fDoc = doc;
  fFailure = 0;
  fLastFailure = MEAudioRecordFailure::kNone;
  fHighestRingFill = 0;
  OpenInputDevice(deviceID);
}

// Changes the device between takes, keeping the document, the stored takes and the list of created
// files. It is refused unless the state is ready, since the remake would end a running take.
// Monitoring is closed and opened again because its buffer size follows the device's frames per
// buffer.
bool MEAudioRecordManager::PrepareInputsForDevice(unsigned long deviceID) {
  if (fState.load() != kReady) return false;
  const bool monitoring = fMonitor != nullptr;
  if (fRecorder) fRecorder->StopAudioInThread();
  StopTakeMonitoring(fMonitoredTake);
  DisableMonitoring();
  // The files made ready for the next take hold nothing yet; they are removed when the
  // recorder closes (PutInIdleStateAndDeleteUnkeptFiles).
  DestroyRecordResources();
  fRecorder.reset();
  fFailure = 0;
  OpenInputDevice(deviceID);
  if (monitoring) EnableMonitoring();
  return true;
}

void MEAudioRecordManager::OpenInputDevice(unsigned long deviceID) {
  fWriting = false;
  fRecorder = std::make_unique<MECoreAudioRecorder>(this);
  // Comes first, as the input count, buffer size and frame rate read below are the recorder's.
  // Capture itself starts on the last line, when every buffer exists.
  fRecorder->PrepareStartingAudioInThread(deviceID);
  fDevice = AudioDeviceID(deviceID);
  AudioDeviceID defaultInput = 0;
  fFollowsDefaultInput =
      AudioHardware::GetDefaultInputDevice(defaultInput) == kAudioStatusOK && defaultInput == fDevice;
  fNbInputs = long(fRecorder->GetNbInputs());
  fMonitorMix.assign(FramesPerBuffer() * 2, 0.0f);
  fInputs = std::make_unique<MEAudioRecordInputConfig[]>(size_t(fNbInputs));
  for (long i = 0; i < fNbInputs && i < 2; ++i) fInputs[size_t(i)].enabled = true;
  fTakeStart = -1;
  CreateRecordResources();
  fState = kReady;
  const unsigned long framesPerBuffer = FramesPerBuffer();
  // At 48000 frames a second and 512 frames a buffer this is 93.75, so the meter falls 40 / 93.75
  // = 0.427 dB a buffer (40 dB a second) and a clip mark holds for 2 * 93 = 186 buffers, about two
  // seconds.
  const double buffersPerSecond =
      framesPerBuffer == 0 ? 0.0 : double(GetAudioFrameRate()) / double(framesPerBuffer);
  fMeterFallPerBuffer = buffersPerSecond > 0.0 ? float(40.0 / buffersPerSecond) : 0.0f;
  fClipHold = std::max(1, 2 * int(buffersPerSecond));
  fRecorder->StartAudioInThread(deviceID);
}

// The device is stopped before the buffers it fills are freed. Take monitoring ends before fTakes
// is cleared, because stopping it writes the play position back into the take.
void MEAudioRecordManager::PutInIdleState() {
  if (fRecorder) fRecorder->StopAudioInThread();
  StopTakeMonitoring(fMonitoredTake);
  DisableMonitoring();
  DestroyRecordResources();
  fMonitorMix.clear();
  fTakes.clear();
  fRecorder.reset();
  fDevice = 0;
  fFollowsDefaultInput = false;
  fInputs.reset();
  fNbInputs = 0;
  fDoc = nullptr;
  fCreatedFiles.clear();
  fTakeStart = -1;
}

void MEAudioRecordManager::PutInIdleStateAndDeleteUnkeptFiles() {
  // PutInIdleState clears both fDoc and fCreatedFiles, so they are saved here; the deletion waits
  // until the files are closed.
  TVostDoc* doc = fDoc;
  const std::vector<MEAudioChunkFileIndex> created = std::move(fCreatedFiles);
  PutInIdleState();
  if (doc != nullptr) doc->GetAudioChunkFileManager()->DeleteUnusedFiles(created);
}

// A joined input counts as a pair only with an enabled neighbour to its right. With 4 inputs,
// index 3 gives false because 3 < 3 fails, so index 4 is not read.
bool MEAudioRecordManager::StartsPair(long input) const {
  return fInputs[size_t(input)].joined && input < fNbInputs - 1 &&
         fInputs[size_t(input + 1)].enabled;
}

void MEAudioRecordManager::CreateRecordResources() {
  const long frames = long(FramesPerBuffer());
  for (long i = 0; i < fNbInputs;) {
    const MEAudioRecordInputConfig& config = fInputs[size_t(i)];
    if (!config.enabled) {
      ++i;
      continue;
    }
    auto resource = std::make_unique<MEAudioRecordFileResources>();
    resource->firstInput = i;
    // The channel count follows the joined flag alone: a joined input whose neighbour is disabled
    // still gets a two-channel file, and SplitInputBuffer puts the one input on both sides.
    resource->channels = config.joined ? 2 : 1;
    resource->queue = std::make_unique<ZzQueue>(kQueueLog2Slots);
    resource->ring = std::make_unique<ZzRingBuffer>(resource->channels * long(sizeof(float)),
                                                    kRingLog2Frames, 0);
    resource->frames = frames;
    resource->diskBuffer.assign(size_t(frames * resource->channels), 0.0f);
    resource->inputBuffer.assign(size_t(frames * resource->channels), 0.0f);
    if (fDoc != nullptr) {
      MEAudioChunkFileManager* chunks = fDoc->GetAudioChunkFileManager();
      resource->chunkIndex = chunks->AllocateNewZeroRefMTGAChunkIndex();
      const MEAudioChunk chunk(fDoc, resource->chunkIndex, 0, 0);
      resource->file = std::make_unique<MEMTGAAudioFile>();
      if (resource->file->OpenSaveNewChunkFile(fDoc, chunk, resource->channels).IsOK()) {
        fCreatedFiles.push_back(resource->chunkIndex);
        VostNoteDocumentFileOrigin(fDoc, chunks->GetMTGAPath(resource->chunkIndex), VostFileOrigin::kRecording);
      } else {
        resource->file.reset();
        // Noted while preparing, so that StartRecording finds it and leaves writing off.
        NoteFailure(MEAudioRecordFailure::kFileNotCreated);
      }
    }
    MEAudioRecordFileResources* raw = resource.get();
    // Started once the queue, ring and file are in place, as the thread uses them at once. The raw
    // pointer stays good after the move below, because only the owning pointer moves, not the
    // structure.
    resource->thread = std::thread([this, raw] { RecordToDisk(*raw); });
    fResources.push_back(std::move(resource));
    i += config.joined ? 2 : 1;
  }
}

void MEAudioRecordManager::DestroyRecordResources() {
  DestroyDynamicRecordResources();
  DestroyStaticRecordResources();
}

// Waits out a buffer in progress. ProcessIncomingFrames raises fInside before it reads fState, so
// once the count has reached zero a later call sees idle and leaves fInputs and fResources alone.
void MEAudioRecordManager::EnterIdleState() {
  fState.store(kIdle);
  while (fInside.load() != 0) std::this_thread::yield();
}

// Ends the disk threads and closes the files, but keeps the entries for StopRecording to read.
// Their queues are gone afterwards, so DestroyStaticRecordResources must follow before this runs
// again.
void MEAudioRecordManager::DestroyDynamicRecordResources() {
  EnterIdleState();
  fWriting = false;
  // Every thread is told to quit before the first join, so they finish their remaining writes side
  // by side. The message goes in behind the buffers already queued, which are therefore still
  // handled.
  for (auto& resource : fResources) resource->queue->Notify(nullptr, nullptr, nullptr, nullptr);
  for (auto& resource : fResources) {
    if (resource->thread.joinable()) resource->thread.join();
  }
  for (auto& resource : fResources) {
    // A file that fails to close leaves framesClosed at -1, which makes StopRecording ask the file
    // itself for its length.
    if (resource->file && !resource->file->Close().IsOK()) {
      NoteFailure(MEAudioRecordFailure::kWriteFailed);
    } else if (resource->file) {
      resource->framesClosed = resource->file->GetNbFrames();
    }
    resource->file.reset();
    resource->queue.reset();
    resource->ring.reset();
  }
}

void MEAudioRecordManager::DestroyStaticRecordResources() { fResources.clear(); }

void MEAudioRecordManager::RecordToDisk(MEAudioRecordFileResources& resource) {
  bool failed = false;
  for (;;) {
    void* words[4] = {};
    if (resource.queue->Wait(&words[0], &words[1], &words[2], &words[3]) != 0) continue;
    if (IsQuitMessage(words[0], words[1], words[2])) return;
    const long frames = long(reinterpret_cast<intptr_t>(words[0]));
    // Frames are taken out even after a failure or without a file; otherwise the ring would fill
    // up while the messages are still consumed.
    resource.ring->ReadFrames(resource.diskBuffer.data(), frames);
    if (failed) continue;
    if (!resource.file) {
      failed = true;
      continue;
    }
    const auto started = std::chrono::steady_clock::now();
    if (!resource.file->WriteFloat32Frames(resource.diskBuffer.data(), frames).IsOK()) {
      failed = true;
      NoteFailure(MEAudioRecordFailure::kWriteFailed);
      continue;
    }
    if (fWriteObserver != nullptr) {
      const auto took = std::chrono::steady_clock::now() - started;
      fWriteObserver(fWriteObserverContext, frames,
                     uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count()));
    }
  }
}

// Called from the capture path, the disk threads and the polling code. The exchange succeeds only
// from 0, so the first cause is the one reported. Clearing fWriting stops further queueing, while
// fState is left for StopRecording to change.
void MEAudioRecordManager::NoteFailure(MEAudioRecordFailure failure) {
  int expected = 0;
  fFailure.compare_exchange_strong(expected, int(failure));
  fWriting.store(false);
}

void MEAudioRecordManager::ReportFailure(MEAudioRecordFailure failure) {
  fLastFailure = failure;
  if (failure == MEAudioRecordFailure::kNone) return;
  ZzWarningMessageBox(FailureText(failure));
}

// Applies a flag by rebuilding all the resources, since the flags decide how many files there are
// and how many channels each has.
bool MEAudioRecordManager::ChangeInputs(long input, bool value, bool setJoined) {
  // Remaking the resources now would close the take's files unstored, and the clean-up
  // of unused files would then delete what was recorded.
  if (input < 0 || input >= fNbInputs || IsRecording()) return false;
  DestroyRecordResources();
  if (setJoined) {
    fInputs[size_t(input)].joined = value;
    // The flag goes to the input and its right neighbour, so a pair is named by its left input.
    if (input + 1 < fNbInputs) fInputs[size_t(input + 1)].joined = value;
  } else {
    fInputs[size_t(input)].enabled = value;
  }
  CreateRecordResources();
  fState = kReady;
  return true;
}

bool MEAudioRecordManager::SetInputEnabled(long input, bool enabled) {
  return ChangeInputs(input, enabled, false);
}

bool MEAudioRecordManager::IsInputEnabled(long input) {
  if (fState == kIdle || input < 0 || input >= fNbInputs) return false;
  return fInputs[size_t(input)].enabled;
}

bool MEAudioRecordManager::SetInputJoined(long input, bool joined) {
  return ChangeInputs(input, joined, true);
}

bool MEAudioRecordManager::IsInputJoined(long input) const {
  return fInputs[size_t(input)].joined;
}

// Stores only the target; AttenuateInputBuffer ramps a recorded input to it over the next buffer,
// so the level does not jump.
void MEAudioRecordManager::SetInputAttenuationDB(long input, float dB) {
  fInputs[size_t(input)].targetGain = MEMixingInfo::dBToLinearGain(dB);
}

float MEAudioRecordManager::GetInputAttenuationDB(long input) const {
  return MEMixingInfo::linearGainTodB(fInputs[size_t(input)].targetGain);
}

float MEAudioRecordManager::GetInputDBFSValue(long input) const {
  if (input < 0 || input >= fNbInputs) return 0.0f;
  return fInputs[size_t(input)].meterLevel.load(std::memory_order_relaxed);
}

bool MEAudioRecordManager::IsInputSaturated(long input) const {
  return fInputs[size_t(input)].clipped.load(std::memory_order_relaxed);
}

void MEAudioRecordManager::SetInputNotSaturated(long input) {
  fInputs[size_t(input)].clipped.store(false, std::memory_order_relaxed);
}

void MEAudioRecordManager::EnableMonitoring() {
  if (fMonitor) return;
  // Finds the smallest power of two that holds 8 buffers: for 512 frames a buffer that is 4096, so
  // log2 ends at 12.
  unsigned long log2 = 0;
  while (log2 < 30 && (1ul << log2) < 8 * FramesPerBuffer()) ++log2;
  fMonitor = std::make_unique<MEAudioMonitoring>(log2, 2);
  TVostMediaEngine::AddAudioMonitor(fMonitor.get());
  // Published last, so the capture path meets a monitor that is already registered.
  // DisableMonitoring goes the other way: it withdraws the pointer and waits for fInside to reach
  // zero before the monitor is freed.
  fLiveMonitor.store(fMonitor.get());
}

void MEAudioRecordManager::DisableMonitoring() {
  if (!fMonitor) return;
  fLiveMonitor.store(nullptr);
  while (fInside.load() != 0) std::this_thread::yield();
  TVostMediaEngine::RemoveAudioMonitor(fMonitor.get());
  fMonitor.reset();
}

// The take is placed at the first player's current position, or at 0 when the document has no
// player.
void MEAudioRecordManager::StartRecording() {
  fTakeStart = 0;
  MEDocPlayer* player = fDoc != nullptr ? fDoc->GetDocPlayer() : nullptr;
  if (player != nullptr && player->GetNbPlayers() > 0 && player->GetPlayer(0) != nullptr) {
    fTakeStart = player->GetPlayer(0)->GetPlayPos();
  }
  fRecordedFrames = 0;
  fState = kRecording;
  // A failure left from preparing keeps writing off; the next poll then ends the take and reports
  // it.
  fWriting = fFailure.load() == 0;
}

// Turns the prepared files into a take and returns its index, which stays the same for as long as
// the takes are kept.
long MEAudioRecordManager::StopRecording() {
  DestroyDynamicRecordResources();
  auto take = std::make_unique<MEAudioRecordManagerTakeInfo>();
  take->start = fTakeStart;
  take->duration = -1;
  for (const auto& resource : fResources) {
    // Told by the file as it was closed, not read again by its name: the package may have
    // been renamed meanwhile, and its old name may hold another folder (a copy of it).
    long long frames = std::max(0LL, resource->framesClosed);
    MEMTGAAudioFile file;
    const MEAudioChunk chunk(fDoc, resource->chunkIndex, 0, 0);
    // Reached only when closing gave no length; a file that cannot be opened here counts as 0
    // frames.
    if (resource->framesClosed < 0 && fDoc != nullptr && fDoc->FollowProjectFolder() &&
        file.OpenReadChunk(fDoc, chunk).IsOK()) {
      frames = file.GetNbFrames();
      file.Close();
    }
    // The first file's length serves for the whole take, since QueueInputBuffers gives every file
    // the same buffers. With no enabled input the duration stays -1.
    if (take->files.empty()) take->duration = frames;
    take->files.push_back(resource->chunkIndex);
    take->fileChannels.push_back(resource->channels);
  }
  fTakes.push_back(std::move(take));
  DestroyStaticRecordResources();
  // Fetched and cleared before the next files are made, so a failure in making them stays in
  // fFailure for the next take instead of being reported with this one.
  const MEAudioRecordFailure failure = MEAudioRecordFailure(fFailure.exchange(0));
  CreateRecordResources();
  fState = kReady;
  ReportFailure(failure);
  return long(fTakes.size()) - 1;
}

// To be called repeatedly during a take: gives -1 while it runs well, and the stored take's index
// once a failure has ended it. The stop happens here and not in NoteFailure because StopRecording
// joins the disk threads, and a disk thread that noted a failure could not join itself.
long MEAudioRecordManager::PollRecordingFailure() {
  if (fState.load() != kRecording) return -1;
  if (fFailure.load() == 0 && fRecorder && !fRecorder->IsRunning()) {
    NoteFailure(MEAudioRecordFailure::kDeviceLost);
  }
  // Applies only when the device was the default input at opening; another chosen device keeps
  // recording when the default changes.
  if (fFailure.load() == 0 && fFollowsDefaultInput) {
    AudioDeviceID defaultInput = 0;
    if (AudioHardware::GetDefaultInputDevice(defaultInput) == kAudioStatusOK && defaultInput != fDevice) {
      fFollowsDefaultInput = false;
      NoteFailure(MEAudioRecordFailure::kDefaultInputChanged);
    }
  }
  if (fFailure.load() == 0) return -1;
  return StopRecording();
}

// Needs the index of a take that is not discarded; an index past the list throws
// std::out_of_range.
const MEAudioRecordManagerTakeInfo& MEAudioRecordManager::Take(long take) const {
  return *fTakes.at(size_t(take));
}

// Counts the takes not discarded. With the middle one of three discarded it gives 2 although index
// 2 is still in use, so it is no bound for take indices.
long MEAudioRecordManager::GetNbTakes() const {
  return long(std::count_if(fTakes.begin(), fTakes.end(), [](const auto& t) { return t != nullptr; }));
}

VostTime MEAudioRecordManager::GetTakeStartTime(long take) const { return Take(take).start; }

VostTime MEAudioRecordManager::GetTakeDuration(long take) const { return Take(take).duration; }

VostTime MEAudioRecordManager::GetTakeEndxTime(long take) const {
  return Take(take).start + Take(take).duration;
}

long MEAudioRecordManager::GetTakeNbAudioFiles(long take) const {
  return long(Take(take).files.size());
}

MEAudioChunkFileIndex MEAudioRecordManager::GetTakeFile(long take, long file) const {
  return Take(take).files.at(size_t(file));
}

long MEAudioRecordManager::GetTakeFileNbChannels(long take, long file) const {
  return Take(take).fileChannels.at(size_t(file));
}

// Empties the entry instead of erasing it, so that later takes keep their indices. The audio files
// are not touched here.
void MEAudioRecordManager::DiscardTake(long take) {
  if (take == fMonitoredTake) StopTakeMonitoring(take);
  fTakes.at(size_t(take)).reset();
}

VostTime MEAudioRecordManager::GetTakePlayerPosAtRest(long take) const {
  return Take(take).posAtRest;
}

void MEAudioRecordManager::SetTakePlayerPosAtRest(long take, VostTime pos) {
  MEAudioRecordManagerTakeInfo& info = *fTakes.at(size_t(take));
  // A take played to its end starts again from the beginning: with a duration of 48000, position
  // 47999 is kept and 48000 becomes 0.
  info.posAtRest = (pos < 0 || pos >= info.duration) ? 0 : pos;
}

void MEAudioRecordManager::StartTakeMonitoring(long take) {
  const MEAudioRecordManagerTakeInfo& info = Take(take);
  if (fMonitoredTake >= 0) StopTakeMonitoring(fMonitoredTake);
  if (fMonitor) fMonitor->SetSecondaryMute(true);
  fMonitoredTake = take;
  fTakePlayers.clear();
  for (MEAudioChunkFileIndex file : info.files) {
    auto player = std::make_unique<MEMTGAPlayer>();
    if (!player->Initialize(fDoc, file).IsOK()) {
      // A file that does not open leaves a null entry and the others play without it, so each loop
      // over fTakePlayers has to test for null.
      fTakePlayers.push_back(nullptr);
      continue;
    }
    // Done before the player is added, so the engine receives it already at the rest position.
    player->Seek(info.posAtRest);
    TVostMediaEngine::AddMTGAPlayer(player.get());
    fTakePlayers.push_back(std::move(player));
  }
}

// While a take is monitored, the first file that opened gives the position; otherwise it is the
// stored rest position.
VostTime MEAudioRecordManager::GetTakeMonitoringPosition(long take) const {
  if (fMonitoredTake >= 0) {
    for (const auto& player : fTakePlayers) {
      if (player) return player->GetPlayPos();
    }
  }
  return Take(take).posAtRest;
}

void MEAudioRecordManager::SeekTakeMonitoringPosition(long take, VostTime pos) {
  if (fMonitoredTake < 0) {
    SetTakePlayerPosAtRest(take, pos);
    return;
  }
  for (const auto& player : fTakePlayers) {
    if (player) player->Seek(pos);
  }
}

// Stops whichever take is being monitored; the argument is not used. Each player's position is
// saved first, and the engine lets go of the player before it is freed.
void MEAudioRecordManager::StopTakeMonitoring(long) {
  if (fMonitoredTake < 0) return;
  for (auto& player : fTakePlayers) {
    if (!player) continue;
    if (fTakes.at(size_t(fMonitoredTake))) SetTakePlayerPosAtRest(fMonitoredTake, player->GetPlayPos());
    player->Stop();
    TVostMediaEngine::RemoveMTGAPlayer(player.get());
    player.reset();
  }
  fTakePlayers.clear();
  fMonitoredTake = -1;
  if (fMonitor) fMonitor->SetSecondaryMute(false);
}

// Handles one interleaved buffer and changes it in place. The gain comes first, so that the
// meters, files and monitor all get the adjusted samples.
void MEAudioRecordManager::ProcessIncomingFrames(float* frames, long nbFrames) {
  fInside.fetch_add(1);
  if (fState.load() != kIdle && nbFrames > 0) {
    // The monitor mix and the per-file buffers hold FramesPerBuffer frames, so a longer delivery
    // is cut to that.
    nbFrames = std::min(nbFrames, long(FramesPerBuffer()));
    AttenuateInputBuffer(frames, nbFrames);
    AnalyzeInputBuffer(frames, nbFrames);
    SplitInputBuffer(frames, nbFrames);
    if (fWriting.load() && !fResources.empty()) QueueInputBuffers(nbFrames);
    MEAudioMonitoring* monitor = fLiveMonitor.load();
    if (monitor != nullptr) monitor->WriteFrames(fMonitorMix.data(), nbFrames);
  }
  fInside.fetch_sub(1);
}

void MEAudioRecordManager::AttenuateInputBuffer(float* frames, long nbFrames) {
  for (long i = 0; i < fNbInputs; ++i) {
    MEAudioRecordInputConfig& config = fInputs[size_t(i)];
    config.rampTarget = config.targetGain.load(std::memory_order_relaxed);
    // Going from 1.0 to 0.5 over 4 frames the step is -0.125, and the frames get 0.875, 0.75,
    // 0.625 and 0.5. The caller has ruled out a frame count of 0.
    config.gainStep = (config.rampTarget - config.currentGain) / float(nbFrames);
  }
  // Only recorded inputs are scaled. The others are metered as they arrive and keep their
  // currentGain, from which the ramp starts once they are enabled.
  for (const auto& resource : fResources) {
    const long first = resource->firstInput;
    const long count = StartsPair(first) ? 2 : 1;
    for (long input = first; input < first + count; ++input) {
      MEAudioRecordInputConfig& config = fInputs[size_t(input)];
      // The gain of each frame is computed from the start of the ramp rather than summed,
      // so the last frame gets the target gain exactly.
      const float start = config.currentGain;
      for (long f = 0; f < nbFrames - 1; ++f) {
        frames[f * fNbInputs + input] *= start + config.gainStep * float(f + 1);
      }
      config.currentGain = config.rampTarget;
      frames[(nbFrames - 1) * fNbInputs + input] *= config.currentGain;
    }
  }
}

void MEAudioRecordManager::AnalyzeInputBuffer(const float* frames, long nbFrames) {
  for (long i = 0; i < fNbInputs; ++i) {
    MEAudioRecordInputConfig& config = fInputs[size_t(i)];
    float peak = 0.0f;
    for (long f = 0; f < nbFrames; ++f) {
      const float sample = frames[f * fNbInputs + i];
      // Squaring drops the sign, so negative peaks count too; the square root below brings the
      // amplitude back.
      peak = std::max(peak, sample * sample);
    }
    config.peakPower = peak;
    const float level = 20.0f * std::log10(std::sqrt(peak));
    // Needs a sample beyond 1.0 in size: exactly 1.0 is 0 dB and does not count. Each further clip
    // starts the hold time again.
    if (level > 0.0f) {
      config.clipped.store(true, std::memory_order_relaxed);
      config.clipCountdown = fClipHold;
    }
    if (config.clipped.load(std::memory_order_relaxed) && --config.clipCountdown <= 0) {
      config.clipped.store(false, std::memory_order_relaxed);
    }
    float meter = config.meterLevel.load(std::memory_order_relaxed);
    // The meter rises at once and falls slowly. Silence gives a level of minus infinity, which
    // cannot win the comparison below, so the meter sinks step by step until it reaches about
    // -1000.
    if (meter > -1000.0f) meter -= fMeterFallPerBuffer;
    if (level > meter) meter = level;
    config.meterLevel.store(meter, std::memory_order_relaxed);
  }
}

void MEAudioRecordManager::SplitInputBuffer(const float* frames, long nbFrames) {
  std::fill(fMonitorMix.begin(), fMonitorMix.begin() + 2 * nbFrames, 0.0f);
  for (const auto& resource : fResources) {
    const long first = resource->firstInput;
    const bool pair = StartsPair(first);
    float* out = resource->inputBuffer.data();
    for (long f = 0; f < nbFrames; ++f) {
      const float* frame = frames + f * fNbInputs;
      // A single input goes half to each side, so 0.8 adds 0.4 left and 0.4 right; a pair keeps
      // its sides at full level. All files are summed into the same mix.
      fMonitorMix[size_t(2 * f)] += pair ? frame[first] : frame[first] * 0.5f;
      fMonitorMix[size_t(2 * f + 1)] += pair ? frame[first + 1] : frame[first] * 0.5f;
      if (resource->channels == 1) {
        out[f] = frame[first];
        continue;
      }
      out[2 * f] = frame[first];
      out[2 * f + 1] = pair ? frame[first + 1] : frame[first];
    }
  }
}

void MEAudioRecordManager::QueueInputBuffers(long nbFrames) {
  // All files take a buffer or none does, so that they stay the same length; a queue keeps
  // one slot free for the quit message.
  for (const auto& resource : fResources) {
    const bool ringFull = resource->ring->GetNbFramesFree() < uint64_t(nbFrames);
    // With 8 slots, 6 pending still lets a buffer in (7 >= 8 fails), which leaves the last slot
    // for the quit message; 7 pending is refused.
    const bool queueFull = resource->queue->GetNbPending() + 1 >= resource->queue->GetNbSlots();
    if (ringFull || queueFull) {
      NoteFailure(MEAudioRecordFailure::kOverflow);
      return;
    }
  }
  for (const auto& resource : fResources) {
    // The frames go in before the message, because the disk thread reads them as soon as it is
    // notified. The room found above cannot shrink meanwhile, as only this method adds to the
    // ring.
    resource->ring->WriteFrames(resource->inputBuffer.data(), nbFrames);
    resource->queue->Notify(reinterpret_cast<void*>(intptr_t(nbFrames)), nullptr, nullptr, nullptr);
    // Measured after the disk thread was woken, so it may already have taken some frames out
    // again.
    const uint64_t fill = resource->ring->GetNbFramesReadable();
    if (fill > fHighestRingFill.load(std::memory_order_relaxed)) {
      fHighestRingFill.store(fill, std::memory_order_relaxed);
    }
  }
  // A separate load and store are enough while buffers arrive one at a time, as this is the only
  // place that adds to the count.
  fRecordedFrames.store(fRecordedFrames.load(std::memory_order_relaxed) + uint64_t(nbFrames),
                        std::memory_order_relaxed);
}
