#pragma once
// Records the inputs of one input device into a document as takes. Every buffer the
// device delivers is attenuated per input and metered; while recording, each enabled input
// (or joined pair) goes through its own ring to a record thread that appends it to an
// internal chunk file of the document. A stopped recording becomes a take: a start, a
// duration and one file per input or pair.
//
// The record path drops no frame silently: a ring or queue that would overflow, or a take
// file that cannot be written, ends the writing (every frame already accepted is still
// written), and the next StopRecording or PollRecordingFailure stores the take and tells
// the user what happened.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Source/Vost/VostTime.h"
#include "Source/Vost/_ME/MEAudioChunk.h"
#include "Source/Vost/_ME/MECoreAudioRecorder.h"

class TVostDoc;
class ZzQueue;
class ZzRingBuffer;
class MEMTGAAudioFile;
class MEAudioMonitoring;
class MEMTGAPlayer;

struct MEAudioRecordInputConfig {
  bool enabled = false;
  bool joined = true;
  std::atomic<float> targetGain{1.0f};
  float currentGain = 1.0f;
  float gainStep = 0.0f;
  float rampTarget = 1.0f;  // the target gain this buffer's ramp ends on
  float peakPower = 0.0f;
  std::atomic<bool> clipped{false};
  int clipCountdown = 0;
  std::atomic<float> meterLevel{-1000.0f};
};

struct MEAudioRecordFileResources;

struct MEAudioRecordManagerTakeInfo {
  VostTime start = 0;
  VostTime duration = 0;
  std::vector<MEAudioChunkFileIndex> files;
  std::vector<long> fileChannels;
  VostTime posAtRest = 0;
};

enum class MEAudioRecordFailure : int {
  kNone = 0,
  kOverflow = 1,      // the record threads fell a whole ring behind the device
  kWriteFailed = 2,   // a take file could not be written (full disk, I/O error)
  kFileNotCreated = 3,
  kDeviceLost = 4,    // the input device stopped delivering (removed or stopped)
  kDefaultInputChanged = 5,  // the manager records the default input, and another became it
};

class MEAudioRecordManager {
 public:
  static constexpr int kRingLog2Frames = 16;
  static constexpr int kQueueLog2Slots = 10;

  MEAudioRecordManager();
  ~MEAudioRecordManager();
  MEAudioRecordManager(const MEAudioRecordManager&) = delete;
  MEAudioRecordManager& operator=(const MEAudioRecordManager&) = delete;

  static MEAudioRecordManager* SharedAudioRecordManager();

  void PrepareRecordingForDoc(TVostDoc* doc, unsigned long deviceID);
  // Moves a prepared manager to another input device: its inputs, settings and meters start
  // afresh as after PrepareRecordingForDoc, while the takes and their files stay as they
  // are (the recorder follows a new default input this way). False, changing nothing,
  // while recording or idle.
  bool PrepareInputsForDevice(unsigned long deviceID);
  void PutInIdleState();
  // PutInIdleState, then removes the chunk files the manager created for its document since
  // PrepareRecordingForDoc that nothing of the document holds any more: the takes that were
  // not imported and the files made ready for a take never recorded. Every other file,
  // whether the open document or its saved package uses it or not, is left to the clean-up
  // that follows a save.
  void PutInIdleStateAndDeleteUnkeptFiles();
  // The chunk files created for the document since PrepareRecordingForDoc, in order.
  const std::vector<MEAudioChunkFileIndex>& GetCreatedFiles() const { return fCreatedFiles; }
  AudioDeviceID GetDevice() const { return fDevice; }

  long GetNbInputs() const;
  unsigned long GetAudioFrameRate() const;
  // The inputs decide the files of the next take, which are open from the moment the
  // manager is ready. While recording the take's files are being written, so a change is
  // refused: both answer false and change nothing (the recorder disables the controls
  // meanwhile). They also answer false for an input the device does not have.
  bool SetInputEnabled(long input, bool enabled);
  bool IsInputEnabled(long input);
  bool SetInputJoined(long input, bool joined);
  bool IsInputJoined(long input) const;
  void SetInputAttenuationDB(long input, float dB);
  float GetInputAttenuationDB(long input) const;
  float GetInputDBFSValue(long input) const;
  bool IsInputSaturated(long input) const;
  void SetInputNotSaturated(long input);

  // The live monitor the output callback plays: the enabled inputs mixed to stereo, a pair
  // as left and right, a single input at half gain on both sides.
  void EnableMonitoring();
  void DisableMonitoring();
  MEAudioMonitoring* GetLiveMonitor() const { return fMonitor.get(); }

  void StartRecording();
  long StopRecording();
  bool IsRecording() const { return fState.load() == kRecording; }
  // Called by the interface's timer while recording: when the writing ended on a failure,
  // the device went away, or the default input device switched to another device while the
  // manager records the default input (the device it was prepared on was the default then),
  // stops the recording (the take keeps every frame written), reports it and answers the
  // new take's index; -1 otherwise. After a switch the manager stays on its device, which
  // it no longer takes for the default input, until PrepareInputsForDevice moves it.
  long PollRecordingFailure();
  // Frames delivered by the device and accepted for the take since StartRecording.
  uint64_t GetNbRecordedFrames() const { return fRecordedFrames.load(std::memory_order_relaxed); }
  MEAudioRecordFailure GetLastFailure() const { return fLastFailure; }

  long GetNbTakes() const;
  long GetNbTakeEntries() const { return long(fTakes.size()); }
  VostTime GetTakeStartTime(long take) const;
  VostTime GetTakeDuration(long take) const;
  VostTime GetTakeEndxTime(long take) const;
  long GetTakeNbAudioFiles(long take) const;
  MEAudioChunkFileIndex GetTakeFile(long take, long file) const;
  long GetTakeFileNbChannels(long take, long file) const;
  void DiscardTake(long take);
  VostTime GetTakePlayerPosAtRest(long take) const;
  void SetTakePlayerPosAtRest(long take, VostTime pos);

  // Take audition: one chunk-file player per file of the take, registered with the media
  // engine; the live monitor is muted meanwhile. One take at a time.
  void StartTakeMonitoring(long take);
  VostTime GetTakeMonitoringPosition(long take) const;
  void SeekTakeMonitoringPosition(long take, VostTime pos);
  void StopTakeMonitoring(long take);
  long GetMonitoredTake() const { return fMonitoredTake; }
  MEMTGAPlayer* GetTakePlayer(long file) const { return fTakePlayers.at(size_t(file)).get(); }

  // Input callback thread.
  void ProcessIncomingFrames(float* frames, long nbFrames);

  // Called on a record thread after every take-file write with the frames written and
  // the time the write took (for measurements); set while idle.
  using WriteObserver = void (*)(void* context, long frames, uint64_t nanoseconds);
  void SetWriteObserver(WriteObserver observer, void* context) {
    fWriteObserver = observer;
    fWriteObserverContext = context;
  }

  // The largest ring fill seen while writing, in frames (for measurements).
  uint64_t GetHighestRingFill() const { return fHighestRingFill.load(std::memory_order_relaxed); }

 private:
  enum State : int { kIdle = 0, kReady = 1, kRecording = 2 };

  unsigned long FramesPerBuffer() const;
  void OpenInputDevice(unsigned long deviceID);
  void CreateRecordResources();
  void DestroyRecordResources();
  void DestroyDynamicRecordResources();
  void DestroyStaticRecordResources();
  void EnterIdleState();
  bool ChangeInputs(long input, bool enabled, bool setJoined);
  void AttenuateInputBuffer(float* frames, long nbFrames);
  void AnalyzeInputBuffer(const float* frames, long nbFrames);
  void SplitInputBuffer(const float* frames, long nbFrames);
  void QueueInputBuffers(long nbFrames);
  void RecordToDisk(MEAudioRecordFileResources& resource);
  void NoteFailure(MEAudioRecordFailure failure);
  void ReportFailure(MEAudioRecordFailure failure);
  bool StartsPair(long input) const;
  const MEAudioRecordManagerTakeInfo& Take(long take) const;

  std::unique_ptr<MEAudioRecordInputConfig[]> fInputs;
  long fNbInputs = 0;
  std::vector<std::unique_ptr<MEAudioRecordFileResources>> fResources;
  std::atomic<int> fState{kIdle};
  std::unique_ptr<MECoreAudioRecorder> fRecorder;
  AudioDeviceID fDevice = 0;
  // The device was the default input when the manager was prepared on it.
  bool fFollowsDefaultInput = false;
  std::atomic<uint64_t> fRecordedFrames{0};
  TVostDoc* fDoc = nullptr;
  std::vector<std::unique_ptr<MEAudioRecordManagerTakeInfo>> fTakes;
  std::vector<MEAudioChunkFileIndex> fCreatedFiles;
  std::atomic<bool> fWriting{false};
  // Input callbacks inside ProcessIncomingFrames. The main thread sets the state to idle,
  // then waits for this to reach 0: from then on the callback leaves the resources alone.
  std::atomic<int> fInside{0};
  VostTime fTakeStart = -1;
  float fMeterFallPerBuffer = 0.0f;
  int fClipHold = 1;
  std::atomic<int> fFailure{0};
  MEAudioRecordFailure fLastFailure = MEAudioRecordFailure::kNone;
  std::atomic<uint64_t> fHighestRingFill{0};
  std::vector<std::unique_ptr<MEMTGAPlayer>> fTakePlayers;
  long fMonitoredTake = -1;
  std::vector<float> fMonitorMix;  // frames per buffer x 2, interleaved stereo
  std::unique_ptr<MEAudioMonitoring> fMonitor;
  std::atomic<MEAudioMonitoring*> fLiveMonitor{nullptr};  // what the input callback feeds
  WriteObserver fWriteObserver = nullptr;
  void* fWriteObserverContext = nullptr;
};
