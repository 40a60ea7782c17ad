#pragma once
// One streaming track of an object-tree player: a chunk list that lays the track's audio
// out in document time from 0, a ring of 8192 float frames, and a feeder thread that reads
// the chunk files ahead of the play position into the ring.
//
// The output callback never reads a file. It mixes frames out of the ring
// (MixFromRingBuffer) and files read requests for the frames it will need 8192 frames
// later (QueueNextBit); the requests fold the loop between the locators in, so the ring
// always holds frames in the order they will be heard. The feeder is woken once at least
// 4096 requested frames have piled up.
//
// Waking a feeder costs the callback a system call, so the tracks of a player do not all
// wake theirs in the same block: each track has its own announcement phase, and its first
// announcement after a preroll comes that many frames early (after kAnnounceFrames - phase
// frames); from then on it announces every kAnnounceFrames frames as before. An early
// announcement only leaves more frames in the ring, so the phase never makes a track late.
//
// Threads. The main thread builds the chunk list under the document's write lock and posts
// prerolls; the output thread mixes and files requests under the document's read lock; the
// feeder serves messages, reading under the read lock and resetting the positions under
// the write lock. Ring frames are published through the write position (release/acquire):
// frames the feeder has not written yet are never mixed (the track stays silent for them).
//
// The request ring never overwrites a request the feeder has not finished with. When the
// feeder is a whole ring of requests behind, a new request is refused and counted; its
// frames are filed later, once a slot is free, as one silent stretch, so the ring stays in
// step with the play position and those frames play as silence.
//
// Making and ending tracks. An edit may end a thousand tracks and its undo make them again.
// The operating-system thread that runs a track's feeder and the track's rings are not
// made and freed each time: an ended feeder's thread is parked for the next track, and the
// ended track's memory is kept for the next one (both bounded, process-wide). The feeder
// itself still starts with its track and stops, and is waited for, when the track ends.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Source/Vost/VostTime.h"
#include "Source/Vost/_ME/MEAudioChunk.h"
#include "Source/Vost/_ME/MECompoundAudioFile.h"
#include "Zz/ZzQueue.h"

class TVostDoc;
class MEFeederThread;
class MEFeederThreads;

// What a track needs of the player that owns it.
class MEAudioTrackOwner {
 public:
  virtual TVostDoc* GetDoc() const = 0;
  // The loop the requests fold in: left and right locators and the looping flag.
  virtual void GetLoopForTracks(VostTime* left, VostTime* right, bool* looping) const = 0;

 protected:
  ~MEAudioTrackOwner() = default;
};

// A read request: the document frames [fStart, fStart + fFrames). A request whose start is
// kMEAudioTrackSilentRequest stands for fFrames frames of silence (refused requests).
struct MEAudioTrackRequest {
  int64_t fStart;
  int64_t fFrames;
};
inline constexpr int64_t kMEAudioTrackSilentRequest = INT64_MIN;

class MEAudioTrackPlayer {
 public:
  static constexpr long kRingLog2Frames = 13;
  static constexpr long kRingFrames = 1L << kRingLog2Frames;
  static constexpr long kReadAhead = kRingFrames;
  static constexpr long kMaxChannels = 2;
  static constexpr long kRequestSlots = 1024;
  // The feeder is woken once this many frames are pending.
  static constexpr long kAnnounceFrames = 4096;
  static constexpr int kQueueLog2Slots = 10;

  // Spreads the tracks 0, 1, 2 ... of a player over the announcement period: the phase is
  // the track index's low 12 bits reversed, so that any first n tracks lie at least
  // kAnnounceFrames / 2^ceil(log2 n) frames apart.
  static long AnnouncePhaseForTrack(long index);

  // Starts the feeder on a parked thread or a new one; throws std::system_error when no
  // thread can be made, std::bad_alloc when no memory can be had.
  explicit MEAudioTrackPlayer(MEAudioTrackOwner* owner);
  // Posts the quit message and returns once the feeder has returned: from then on its
  // thread touches nothing of this track.
  ~MEAudioTrackPlayer();
  MEAudioTrackPlayer(const MEAudioTrackPlayer&) = delete;
  MEAudioTrackPlayer& operator=(const MEAudioTrackPlayer&) = delete;

  // ---- chunk list (main thread, under the document's write lock) ----
  void EmptyChunkList();
  void AddChunk(const MEAudioChunk& chunk);
  void AddSilentChunk(VostTime duration);
  void SetStereo(bool stereo);
  // Takes the chunks (leaving the previous list in their place) and the layout at once.
  void AdoptChunkList(std::vector<MEAudioChunk>* chunks, bool stereo);
  bool IsStereo() const { return GetNbChannels() == 2; }
  long GetNbChannels() const { return fChannels.load(std::memory_order_relaxed); }
  long GetNbChunks() const { return static_cast<long>(fChunks.size()); }
  const MEAudioChunk& GetChunk(long index) const { return fChunks[static_cast<size_t>(index)]; }
  // The document time at which the chunk list ends, kept for the track mapping.
  VostTime GetEndTime() const { return fEndTime; }
  void SetEndTime(VostTime time) { fEndTime = time; }

  // ---- main thread ----
  // Refills the whole ring from the document position; the first mixed frame after it is
  // that position's. False when the queue was full (the preroll is then lost).
  bool Preroll(VostTime pos);
  // Frames in [0, kAnnounceFrames) by which this track's announcements come early; set
  // before the track plays (the owner sets it when it makes the track); every preroll
  // starts the announcements over at this phase.
  void SetAnnouncePhase(long phase);
  long GetAnnouncePhase() const { return fAnnouncePhase.load(std::memory_order_relaxed); }

  // ---- output thread ----
  // Adds the ring's frames into out frames skipStart .. frames - skipEnd - 1 (out has this
  // track's channel count per frame) with a gain that ramps sample by sample from
  // gainStart towards gainEnd.
  void MixFromRingBuffer(float gainStart, float gainEnd, float* out, long frames, long skipStart,
                         long skipEnd) const;
  // After a stretch of `frames` frames at document position `pos` was mixed: advances the
  // mix position and files the requests for the frames kReadAhead later.
  void QueueNextBit(VostTime pos, long frames);

  // ---- state, for the owner's checks and tests ----
  int64_t GetMixPos() const { return fMixPos.load(std::memory_order_relaxed); }
  int64_t GetWritePos() const { return fWritePos.load(std::memory_order_acquire); }
  long GetFirstRequest() const { return fFirstRequest.load(std::memory_order_relaxed); }
  long GetEndRequest() const { return fEndRequest.load(std::memory_order_relaxed); }
  long GetPendingFrames() const { return fPendingFrames.load(std::memory_order_relaxed); }
  // The request filed as number `index` (slot index mod kRequestSlots); all bits set once
  // served.
  MEAudioTrackRequest GetRequest(long index) const;
  // One past the last request the feeder has finished with (served, or dropped by a
  // preroll); requests from here to GetEndRequest() hold their slots.
  long GetDoneRequest() const { return fDoneRequest.load(std::memory_order_acquire); }
  // Requests refused because every slot of the request ring held an unserved request.
  uint64_t GetNbRefusedRequests() const { return fRefusedRequests.load(std::memory_order_relaxed); }
  // Mixes of frames the feeder had not delivered yet (played as silence).
  uint64_t GetNbLateMixes() const { return fLateMixes.load(std::memory_order_relaxed); }
  // Messages refused by a full queue.
  uint64_t GetNbLostMessages() const { return fQueue.GetNbOverruns(); }
  // Messages (prerolls and announcements) the feeder has served completely.
  uint64_t GetNbServedMessages() const { return fServed.load(std::memory_order_acquire); }
  // Prerolls the feeder has served completely.
  uint64_t GetNbServedPrerolls() const { return fServedPrerolls.load(std::memory_order_acquire); }
  const float* GetRing() const { return fRing; }

  // ---- the threads and memory kept for the next tracks (process-wide) ----
  // Threads parked for the next feeders; at most GetMaxParkedFeederThreads() (4,096 unless
  // set otherwise): a feeder's thread beyond it ends with its feeder. Lowering the bound
  // ends the parked threads beyond it.
  static long GetNbParkedFeederThreads();
  static long GetMaxParkedFeederThreads();
  static void SetMaxParkedFeederThreads(long count);
  // Memory blocks of ended tracks kept for the next tracks.
  static long GetNbKeptTrackMemoryBlocks();

  // Fills ring frames [ringPos, ringPos + frames) (slot = position AND (2^log2Frames - 1))
  // from the document frames [docPos, docPos + frames) of the chunk list; frames before 0
  // and after the last chunk are silence. Feeder thread.
  void ReadFloat32ContentToRingBuffer(float* ring, long log2Frames, VostTime ringPos,
                                      VostTime docPos, VostTime frames);
  // Zeroes frames x channels floats from slot ringPos AND (2^log2Frames - 1) on, wrapping.
  static void PutSilenceInRingBuffer(float* ring, long log2Frames, VostTime ringPos,
                                     VostTime frames, long channels);

 private:
  friend class MEFeederThreads;
  // Gives a track's memory block back to the kept blocks, with how much of its ring and
  // request ring were written (all zero when the track never served anything).
  struct MemoryGiver {
    void operator()(std::byte* block) const;
    size_t fRingBytesWritten = 0;
    size_t fRequestBytesWritten = 0;
  };

  enum class Message : uintptr_t { kRequests = 0, kPreroll = 1 };
  // Hands the feeder to a parked thread or a new one (on a small stack, at the feeder
  // priority); throws std::system_error when no thread can be made.
  void StartFeederThread();
  // What a feeder thread runs: one track's FeederThread after another, parked in between.
  static void* RunFeeders(void* thread);
  void FeederThread();
  void ServePreroll(VostTime pos);
  void ServeRequests(long first, long end);
  void ReadFromChunkToRingBuffer(float* ring, long log2Frames, const MEAudioChunk& chunk,
                                 VostTime ringPos, VostTime offset, VostTime frames);
  void FileRequest(int64_t start, int64_t frames);
  // Files one entry when a slot is free; false when the ring is full.
  bool TryFileEntry(int64_t start, int64_t frames);
  // Calls stretch(start, frames) for the document stretches that the frames [start,
  // start + frames) of a block at pos stand for, the loop between the locators folded in.
  template <class Stretch>
  void ForEachLoopedStretch(int64_t start, int64_t frames, VostTime pos, Stretch&& stretch) const;

  std::vector<MEAudioChunk> fChunks;
  MEAudioTrackOwner* fOwner;
  // One block holds the ring, the staging ring, the request ring and the queue's slots.
  std::unique_ptr<std::byte, MemoryGiver> fMemory;
  float* fRing;
  // Where a preroll reads before it takes the write lock to copy into the ring.
  float* fStaging;
  std::atomic<int64_t> fWritePos{kRingFrames};
  std::atomic<int64_t> fMixPos{0};
  MEAudioTrackRequest* fRequests;
  std::atomic<long> fFirstRequest{0};
  std::atomic<long> fEndRequest{0};
  std::atomic<long> fPendingFrames{0};
  std::atomic<long> fAnnouncePhase{0};
  // The pending frames that wake the feeder: kAnnounceFrames - phase until the first
  // announcement after a preroll, kAnnounceFrames after it (output thread; reset by a
  // preroll under the write lock).
  std::atomic<long> fAnnounceAt{kAnnounceFrames};
  std::atomic<long> fDoneRequest{0};
  // Frames of refused requests not yet filed as a silent stretch (output thread; reset by
  // a preroll under the write lock).
  std::atomic<int64_t> fRefusedFrames{0};
  std::atomic<uint64_t> fRefusedRequests{0};
  mutable std::atomic<uint64_t> fLateMixes{0};
  // Feeder only: requests filed before the last preroll are not served.
  long fServeFrom = 0;
  // Feeder only: the most channels of ring frames it has written.
  long fRingChannelsWritten = 0;
  std::atomic<uint64_t> fServed{0};
  std::atomic<uint64_t> fServedPrerolls{0};
  std::atomic<long> fChannels{0};
  VostTime fEndTime = 0;
  ZzQueue fQueue;
  MECompoundAudioFile fFile;
  // The thread that runs this track's feeder.
  MEFeederThread* fFeeder = nullptr;
};
