#include "Source/Vost/_ME/MEAudioTrackPlayer.h"

#include <pthread.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

#include "Source/Vost/TVostDoc.h"
#include "Zz/ZzThread.h"

// Things kept for reuse by any thread, the last kept first, at most a bound of them.
template <class T>
class MEKeptList {
 public:
  explicit MEKeptList(size_t bound) : fBound(bound) {}
  // The last kept, if any.
  std::optional<T> Take() {
    std::lock_guard<std::mutex> lock(fMutex);
    if (fKept.empty()) return std::nullopt;
    T taken = fKept.back();
    fKept.pop_back();
    return taken;
  }
  // False, keeping nothing, when as many are kept as the bound allows.
  bool Keep(const T& thing) {
    std::lock_guard<std::mutex> lock(fMutex);
    if (fKept.size() >= fBound) return false;
    fKept.push_back(thing);
    return true;
  }
  long Count() {
    std::lock_guard<std::mutex> lock(fMutex);
    return static_cast<long>(fKept.size());
  }
  long Bound() {
    std::lock_guard<std::mutex> lock(fMutex);
    return static_cast<long>(fBound);
  }
  // A new bound; returns what it leaves beyond it, no longer kept.
  std::vector<T> SetBound(size_t bound) {
    std::vector<T> surplus;
    std::lock_guard<std::mutex> lock(fMutex);
    fBound = bound;
    while (fKept.size() > fBound) {
      surplus.push_back(fKept.back());
      fKept.pop_back();
    }
    return surplus;
  }

 private:
  std::mutex fMutex;
  std::vector<T> fKept;
  size_t fBound;
};

namespace {

constexpr size_t kRingFloats = static_cast<size_t>(MEAudioTrackPlayer::kRingFrames) *
                               MEAudioTrackPlayer::kMaxChannels;

void* Word(uint64_t value) { return reinterpret_cast<void*>(static_cast<uintptr_t>(value)); }
uint64_t Value(void* word) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(word)); }

// The waits of the handshakes below: a signal's interruption is no answer.
void WaitOn(sem_t* semaphore) {
  while (sem_wait(semaphore) != 0 && errno == EINTR) {
  }
}

size_t PageBytes() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

// The process's one pool of a kind, never destroyed: a track may end during the process's exit.
template <class Pool>
Pool& Shared() {
  static Pool* pool = new Pool;
  return *pool;
}

// ---- memory kept for the next tracks ----

// A track's memory block: the ring, the staging ring, the request ring, then the queue's
// slots, whole pages.
constexpr size_t kRingBytes = kRingFloats * sizeof(float);
constexpr size_t kStagingOffset = kRingBytes;
constexpr size_t kRequestsOffset = kStagingOffset + kRingBytes;
constexpr size_t kRequestBytes = MEAudioTrackPlayer::kRequestSlots * sizeof(MEAudioTrackRequest);
constexpr size_t kQueueOffset = kRequestsOffset + kRequestBytes;
static_assert(kQueueOffset % ZzQueue::kSlotAlignment == 0);

size_t BlockBytes() {
  const size_t bytes = kQueueOffset + ZzQueue::GetSlotBytes(MEAudioTrackPlayer::kQueueLog2Slots);
  const size_t page = PageBytes();
  return (bytes + page - 1) / page * page;
}

// The memory blocks of ended tracks, kept for the next ones. Given back to the system, a
// block's pages would be faulted in again, one by one, by the next track's first writes:
// an edit that ends a thousand tracks and its undo that makes them again would pay that
// for hundreds of megabytes. A kept block is zeroed where a track must find zeroes, which
// costs a memset of memory already in place. The kept blocks are bounded (256 MiB of
// blocks, enough for over a thousand tracks); beyond that a block goes back to the system.
class MEAudioTrackBlocks {
 public:
  // A block whose ring and request ring are zeroed (the staging ring is left as it was:
  // every preroll writes it whole before reading it); throws std::bad_alloc.
  std::byte* Take() {
    const std::optional<Kept> taken = fKept.Take();
    if (!taken) return Map();
    const Kept& kept = *taken;
    ASAN_UNPOISON_MEMORY_REGION(kept.block, fBytes);
    // Before its first preroll a track mixes its ring as it is (the write position stands
    // a ring ahead of the mix position): silence, never the ended track's frames. Only what
    // the ended track wrote is zeroed: pages it never touched are still zero, and writing
    // them would fault them in for nothing.
    std::memset(kept.block, 0, kept.ringBytes);
    std::memset(kept.block + kRequestsOffset, 0, kept.requestBytes);
    return kept.block;
  }

  // The block of a track whose feeder has returned, with the bytes of its ring and its
  // request ring that were written, from their starts.
  void Give(std::byte* block, size_t ringBytes, size_t requestBytes) {
    // A kept block is nobody's until taken again: the address sanitizer says so of any
    // touch in between (poisoned before it is kept, so that no taker finds it unpoisoned).
    ASAN_POISON_MEMORY_REGION(block, fBytes);
    if (fKept.Keep({block, std::min(ringBytes, kRingBytes), std::min(requestBytes, kRequestBytes)})) return;
    ASAN_UNPOISON_MEMORY_REGION(block, fBytes);
    munmap(block, fBytes);
  }

  long GetNbKept() { return fKept.Count(); }

 private:
  // Fresh pages come zeroed, and cost nothing until touched (a mono track never writes the
  // rings' second halves).
  std::byte* Map() const {
    void* mapped = mmap(nullptr, fBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    return static_cast<std::byte*>(mapped);
  }

  struct Kept {
    std::byte* block;
    size_t ringBytes;
    size_t requestBytes;
  };

  const size_t fBytes = BlockBytes();
  MEKeptList<Kept> fKept{(size_t{256} << 20) / fBytes};
};

// ---- feeder stacks ----

// A document may hold a thousand tracks, each with its feeder: their stacks are smaller than
// the system's 8 MiB. Only the pages a feeder touches cost memory, and its calls (a chunk
// file's reads through the sound file library) touch a few; the rest is room to spare, above
// the system's guard page. A sanitizer's instrumented frames take several times more. The
// threads are parked between feeders (MEFeederThreads), so their stacks are made rarely.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ME_FEEDER_BIG_STACKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ME_FEEDER_BIG_STACKS 1
#endif
#endif

#ifdef ME_FEEDER_BIG_STACKS
constexpr size_t kFeederStackBytes = size_t{4} << 20;
#else
constexpr size_t kFeederStackBytes = size_t{1} << 20;
#endif

}  // namespace

// ---- feeder threads kept for the next tracks ----

// An operating-system thread that runs the feeders of tracks one after another. Between
// two it is parked on its wake semaphore; each track hands it over with fTrack set and a
// post, and learns from fStopped that its feeder has returned. The thread touches its
// track only between the two.
class MEFeederThread {
 public:
  MEFeederThread() {
    sem_init(&fWake, 0, 0);
    sem_init(&fStopped, 0, 0);
  }
  ~MEFeederThread() {
    sem_destroy(&fWake);
    sem_destroy(&fStopped);
  }
  MEFeederThread(const MEFeederThread&) = delete;
  MEFeederThread& operator=(const MEFeederThread&) = delete;

  sem_t fWake;
  sem_t fStopped;
  // The track whose feeder runs next; null when woken to end.
  MEAudioTrackPlayer* fTrack = nullptr;
  pthread_t fThread{};
};

// The parked feeder threads. Making a thread and joining it cost each track a clone and a
// join, with their mapping and unmapping of the thread's memory, and an edit may end and
// make a thousand tracks at once: a thread whose feeder returned waits here for the next
// track. Parked threads are bounded (4,096 by default); beyond that a thread ends.
class MEFeederThreads {
 public:
  // A parked thread, or a new one; throws std::system_error when none can be made.
  MEFeederThread* Take() {
    if (const std::optional<MEFeederThread*> parked = fParked.Take()) return *parked;
    return Make();
  }

  // A thread whose feeder has returned (its fStopped was taken): parked, or ended when
  // as many are parked as the bound allows.
  void Give(MEFeederThread* thread) {
    if (!fParked.Keep(thread)) End(thread);
  }

  long GetNbParked() { return fParked.Count(); }
  long GetMaxParked() { return fParked.Bound(); }
  void SetMaxParked(long count) {
    for (MEFeederThread* thread : fParked.SetBound(static_cast<size_t>(std::max(count, 0L)))) End(thread);
  }

 private:
  static MEFeederThread* Make() {
    auto thread = std::make_unique<MEFeederThread>();
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kFeederStackBytes);
    const int status =
        pthread_create(&thread->fThread, &attributes, &MEAudioTrackPlayer::RunFeeders, thread.get());
    pthread_attr_destroy(&attributes);
    if (status != 0) {
      throw std::system_error(status, std::generic_category(), "a track's feeder thread");
    }
    // Real-time, but below the output callback it feeds: a feeder that preempted the
    // callback would make it late. Falls back quietly to the default policy where
    // real-time scheduling is not permitted. A parked thread keeps it for the next feeder.
    ZzSetFeederThreadPriority(thread->fThread);
    return thread.release();
  }

  // A parked thread really ends.
  static void End(MEFeederThread* thread) {
    thread->fTrack = nullptr;
    sem_post(&thread->fWake);
    pthread_join(thread->fThread, nullptr);
    delete thread;
  }

  MEKeptList<MEFeederThread*> fParked{4096};
};

void* MEAudioTrackPlayer::RunFeeders(void* argument) {
  auto* thread = static_cast<MEFeederThread*>(argument);
  for (;;) {
    WaitOn(&thread->fWake);
    MEAudioTrackPlayer* track = thread->fTrack;
    if (track == nullptr) return nullptr;
    track->FeederThread();
    // The track's destructor may go on from here: nothing of the track is touched after.
    sem_post(&thread->fStopped);
  }
}

void MEAudioTrackPlayer::MemoryGiver::operator()(std::byte* block) const {
  Shared<MEAudioTrackBlocks>().Give(block, fRingBytesWritten, fRequestBytesWritten);
}

MEAudioTrackPlayer::MEAudioTrackPlayer(MEAudioTrackOwner* owner)
    : fOwner(owner),
      fMemory(Shared<MEAudioTrackBlocks>().Take(), MemoryGiver{}),
      fRing(reinterpret_cast<float*>(fMemory.get())),
      fStaging(reinterpret_cast<float*>(fMemory.get() + kStagingOffset)),
      fRequests(reinterpret_cast<MEAudioTrackRequest*>(fMemory.get() + kRequestsOffset)),
      fQueue(kQueueLog2Slots, fMemory.get() + kQueueOffset) {
  fChunks.reserve(32);
  StartFeederThread();
}

MEAudioTrackPlayer::~MEAudioTrackPlayer() {
  // The quit message must get through: a full queue is drained by the feeder meanwhile.
  while (!fQueue.Notify(nullptr, nullptr, nullptr, nullptr)) std::this_thread::yield();
  WaitOn(&fFeeder->fStopped);
  Shared<MEFeederThreads>().Give(fFeeder);
  fFile.Close();
  // The feeder wrote the ring, the output filed the requests (slot i for request i until
  // the slots wrap); both are done with the block, which goes back as the last member.
  MemoryGiver& giver = fMemory.get_deleter();
  giver.fRingBytesWritten = static_cast<size_t>(fRingChannelsWritten * kRingFrames) * sizeof(float);
  giver.fRequestBytesWritten =
      static_cast<size_t>(std::min(fEndRequest.load(std::memory_order_relaxed), kRequestSlots)) *
      sizeof(MEAudioTrackRequest);
}

void MEAudioTrackPlayer::StartFeederThread() {
  fFeeder = Shared<MEFeederThreads>().Take();
  fFeeder->fTrack = this;
  sem_post(&fFeeder->fWake);
}

long MEAudioTrackPlayer::GetNbParkedFeederThreads() { return Shared<MEFeederThreads>().GetNbParked(); }

long MEAudioTrackPlayer::GetMaxParkedFeederThreads() { return Shared<MEFeederThreads>().GetMaxParked(); }

void MEAudioTrackPlayer::SetMaxParkedFeederThreads(long count) { Shared<MEFeederThreads>().SetMaxParked(count); }

long MEAudioTrackPlayer::GetNbKeptTrackMemoryBlocks() { return Shared<MEAudioTrackBlocks>().GetNbKept(); }

// ---- chunk list ----

void MEAudioTrackPlayer::EmptyChunkList() {
  fChannels.store(0, std::memory_order_relaxed);
  fChunks.clear();
}

void MEAudioTrackPlayer::AddChunk(const MEAudioChunk& chunk) {
  if (fChunks.size() == fChunks.capacity()) fChunks.reserve(fChunks.size() + 32);
  fChunks.push_back(chunk);
}

void MEAudioTrackPlayer::AddSilentChunk(VostTime duration) {
  AddChunk(MEAudioChunk::CreateSilentChunk(fOwner->GetDoc(), duration));
}

void MEAudioTrackPlayer::SetStereo(bool stereo) {
  fChannels.store(stereo ? 2 : 1, std::memory_order_relaxed);
}

void MEAudioTrackPlayer::AdoptChunkList(std::vector<MEAudioChunk>* chunks, bool stereo) {
  fChunks.swap(*chunks);
  SetStereo(stereo);
}

bool MEAudioTrackPlayer::Preroll(VostTime pos) {
  const uint64_t bits = static_cast<uint64_t>(pos);
  return fQueue.Notify(Word(bits >> 32), Word(bits & 0xFFFFFFFFu),
                       Word(static_cast<uintptr_t>(Message::kPreroll)), nullptr);
}

long MEAudioTrackPlayer::AnnouncePhaseForTrack(long index) {
  static_assert(kAnnounceFrames == 1L << 12, "the phase reverses 12 bits");
  unsigned long bits = static_cast<unsigned long>(index) & (kAnnounceFrames - 1);
  unsigned long reversed = 0;
  for (int b = 0; b < 12; ++b, bits >>= 1) reversed = (reversed << 1) | (bits & 1);
  return static_cast<long>(reversed);
}

void MEAudioTrackPlayer::SetAnnouncePhase(long phase) {
  phase = std::clamp(phase, 0L, kAnnounceFrames - 1);
  fAnnouncePhase.store(phase, std::memory_order_relaxed);
  fAnnounceAt.store(kAnnounceFrames - phase, std::memory_order_relaxed);
}

MEAudioTrackRequest MEAudioTrackPlayer::GetRequest(long index) const {
  return fRequests[static_cast<size_t>(index % kRequestSlots)];
}

// ---- output thread ----

void MEAudioTrackPlayer::MixFromRingBuffer(float gainStart, float gainEnd, float* out, long frames,
                                           long skipStart, long skipEnd) const {
  const long n = frames - skipStart - skipEnd;
  const long channels = GetNbChannels();
  if (n <= 0 || channels <= 0) return;
  const int64_t position = fMixPos.load(std::memory_order_relaxed) + skipStart;
  // Frames the feeder has not delivered yet are not mixed: stale ring content is never heard.
  if (position + n > fWritePos.load(std::memory_order_acquire)) {
    fLateMixes.store(fLateMixes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return;
  }
  float* dst = out + skipStart * channels;
  const float step = (gainEnd - gainStart) / static_cast<float>(n * channels);
  float gain = gainStart;
  const long slot = static_cast<long>(position & (kRingFrames - 1));
  const long first = std::min(n, kRingFrames - slot);
  const float* src = fRing + static_cast<size_t>(slot * channels);
  for (long s = 0; s < first * channels; ++s) {
    dst[s] += gain * src[s];
    gain += step;
  }
  dst += first * channels;
  src = fRing;
  for (long s = 0; s < (n - first) * channels; ++s) {
    dst[s] += gain * src[s];
    gain += step;
  }
}

bool MEAudioTrackPlayer::TryFileEntry(int64_t start, int64_t frames) {
  const long end = fEndRequest.load(std::memory_order_relaxed);
  // The acquire orders this slot's reuse after the feeder's last access to it.
  if (end - fDoneRequest.load(std::memory_order_acquire) >= kRequestSlots) return false;
  fRequests[static_cast<size_t>(end % kRequestSlots)] = {start, frames};
  fEndRequest.store(end + 1, std::memory_order_relaxed);
  return true;
}

void MEAudioTrackPlayer::FileRequest(int64_t start, int64_t frames) {
  fPendingFrames.store(fPendingFrames.load(std::memory_order_relaxed) + static_cast<long>(frames),
                       std::memory_order_relaxed);
  // Refused frames go first, in their place in the sequence, as one silent stretch.
  const int64_t refused = fRefusedFrames.load(std::memory_order_relaxed);
  if (refused > 0 && !TryFileEntry(kMEAudioTrackSilentRequest, refused)) {
    fRefusedFrames.store(refused + frames, std::memory_order_relaxed);
    fRefusedRequests.store(fRefusedRequests.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return;
  }
  if (TryFileEntry(start, frames)) {
    fRefusedFrames.store(0, std::memory_order_relaxed);
    return;
  }
  fRefusedFrames.store(frames, std::memory_order_relaxed);
  fRefusedRequests.store(fRefusedRequests.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

template <class Stretch>
void MEAudioTrackPlayer::ForEachLoopedStretch(int64_t start, int64_t frames, VostTime pos,
                                              Stretch&& stretch) const {
  VostTime left = 0;
  VostTime right = 0;
  bool looping = false;
  fOwner->GetLoopForTracks(&left, &right, &looping);
  const int64_t end = start + frames;
  if (!looping || right <= pos || right <= left || end <= left) {
    stretch(start, frames);
    return;
  }
  if (start < left) {
    stretch(start, left - start);
    start = left;
  }
  const int64_t length = right - left;
  const int64_t q1 = (start - left) / length;
  const int64_t m1 = (start - left) % length;
  const int64_t q2 = (end - left) / length;
  const int64_t m2 = (end - left) % length;
  if (q1 == q2) {
    stretch(left + m1, m2 - m1);
    return;
  }
  stretch(left + m1, length - m1);
  for (int64_t q = q1 + 1; q < q2; ++q) stretch(left, length);
  stretch(left, m2);
}

void MEAudioTrackPlayer::QueueNextBit(VostTime pos, long frames) {
  fMixPos.store(fMixPos.load(std::memory_order_relaxed) + frames, std::memory_order_relaxed);
  ForEachLoopedStretch(pos + kReadAhead, frames, pos,
                       [this](int64_t start, int64_t count) { FileRequest(start, count); });
  if (fPendingFrames.load(std::memory_order_relaxed) < fAnnounceAt.load(std::memory_order_relaxed)) return;
  const long first = fFirstRequest.load(std::memory_order_relaxed);
  const long end = fEndRequest.load(std::memory_order_relaxed);
  // A refused announcement (the feeder is far behind) stays pending and goes with the next.
  if (!fQueue.Notify(Word(static_cast<uint64_t>(first)), Word(static_cast<uint64_t>(end)),
                     Word(static_cast<uintptr_t>(Message::kRequests)), nullptr))
    return;
  fPendingFrames.store(0, std::memory_order_relaxed);
  fAnnounceAt.store(kAnnounceFrames, std::memory_order_relaxed);
  fFirstRequest.store(end, std::memory_order_relaxed);
}

// ---- feeder thread ----

void MEAudioTrackPlayer::FeederThread() {
  for (;;) {
    void* words[4] = {};
    if (fQueue.Wait(&words[0], &words[1], &words[2], &words[3]) != 0) continue;
    const uint64_t w0 = Value(words[0]);
    const uint64_t w1 = Value(words[1]);
    const uint64_t w2 = Value(words[2]);
    if (w0 == 0 && w1 == 0 && w2 == 0) return;
    if (w2 == static_cast<uintptr_t>(Message::kPreroll))
      ServePreroll(static_cast<VostTime>((w0 << 32) | (w1 & 0xFFFFFFFFu)));
    else
      ServeRequests(static_cast<long>(w0), static_cast<long>(w1));
  }
}

void MEAudioTrackPlayer::ServePreroll(VostTime pos) {
  TVostDoc* doc = fOwner->GetDoc();
  // The disk reads go into the staging ring under the read lock, so that the output keeps
  // playing meanwhile; the write lock only covers the reset and the copy.
  doc->LockRead();
  const long channels = std::max(GetNbChannels(), 1L);
  // The ring is filled in the order the frames will be heard, the loop folded in as the
  // requests fold it.
  VostTime ringPos = 0;
  ForEachLoopedStretch(pos, kRingFrames, pos, [&](int64_t start, int64_t count) {
    ReadFloat32ContentToRingBuffer(fStaging, kRingLog2Frames, ringPos, start, count);
    ringPos += count;
  });
  doc->UnlockRead();
  doc->LockWrite();
  std::memcpy(fRing, fStaging, sizeof(float) * static_cast<size_t>(kRingFrames * channels));
  fRingChannelsWritten = std::max(fRingChannelsWritten, channels);
  fServeFrom = fEndRequest.load(std::memory_order_relaxed);
  fFirstRequest.store(fServeFrom, std::memory_order_relaxed);
  fDoneRequest.store(fServeFrom, std::memory_order_release);
  fRefusedFrames.store(0, std::memory_order_relaxed);
  fPendingFrames.store(0, std::memory_order_relaxed);
  fAnnounceAt.store(kAnnounceFrames - fAnnouncePhase.load(std::memory_order_relaxed), std::memory_order_relaxed);
  fMixPos.store(0, std::memory_order_relaxed);
  fWritePos.store(kRingFrames, std::memory_order_release);
  doc->UnlockWrite();
  // A served preroll is also a served message: whoever sees the first count sees the second.
  fServed.fetch_add(1, std::memory_order_release);
  fServedPrerolls.fetch_add(1, std::memory_order_release);
}

void MEAudioTrackPlayer::ServeRequests(long first, long end) {
  TVostDoc* doc = fOwner->GetDoc();
  for (long i = std::max(first, fServeFrom); i < end; ++i) {
    doc->LockRead();
    fRingChannelsWritten = std::max(fRingChannelsWritten, std::max(GetNbChannels(), 1L));
    MEAudioTrackRequest& request = fRequests[static_cast<size_t>(i % kRequestSlots)];
    const int64_t writePos = fWritePos.load(std::memory_order_relaxed);
    const int64_t frames = request.fFrames;
    if (request.fStart == kMEAudioTrackSilentRequest) {
      // Only the last ring's worth of a long silent stretch can still be heard.
      const int64_t count = std::min<int64_t>(frames, kRingFrames);
      PutSilenceInRingBuffer(fRing, kRingLog2Frames, writePos + frames - count, count,
                             std::max(GetNbChannels(), 1L));
    } else {
      ReadFloat32ContentToRingBuffer(fRing, kRingLog2Frames, writePos, request.fStart, frames);
    }
    std::memset(&request, 0xFF, sizeof request);
    fWritePos.store(writePos + frames, std::memory_order_release);
    fDoneRequest.store(i + 1, std::memory_order_release);
    doc->UnlockRead();
  }
  fServed.fetch_add(1, std::memory_order_release);
}

void MEAudioTrackPlayer::ReadFloat32ContentToRingBuffer(float* ring, long log2Frames, VostTime ringPos,
                                                        VostTime docPos, VostTime frames) {
  const long channels = std::max(GetNbChannels(), 1L);
  if (docPos < 0) {
    const VostTime silent = std::min(frames, -docPos);
    PutSilenceInRingBuffer(ring, log2Frames, ringPos, silent, channels);
    ringPos += silent;
    frames -= silent;
    docPos = 0;
  }
  VostTime chunkStart = 0;
  for (const MEAudioChunk& chunk : fChunks) {
    if (frames <= 0) return;
    const VostTime chunkEnd = chunkStart + chunk.GetDuration();
    const VostTime offset = docPos - chunkStart;
    if (offset >= 0 && chunkEnd > docPos + frames) {
      ReadFromChunkToRingBuffer(ring, log2Frames, chunk, ringPos, offset, frames);
      return;
    }
    if (offset >= 0 && chunk.GetDuration() > offset) {
      const VostTime count = chunk.GetDuration() - offset;
      ReadFromChunkToRingBuffer(ring, log2Frames, chunk, ringPos, offset, count);
      ringPos += count;
      frames -= count;
      docPos = chunkEnd;
    }
    chunkStart = chunkEnd;
  }
  if (frames > 0) PutSilenceInRingBuffer(ring, log2Frames, ringPos, frames, channels);
}

void MEAudioTrackPlayer::ReadFromChunkToRingBuffer(float* ring, long log2Frames, const MEAudioChunk& chunk,
                                                   VostTime ringPos, VostTime offset, VostTime frames) {
  const long channels = std::max(GetNbChannels(), 1L);
  if (chunk.IsSilentChunk()) {
    PutSilenceInRingBuffer(ring, log2Frames, ringPos, frames, channels);
    return;
  }
  if (fFile.GetOpenMode() != MECompoundAudioFile::kReading || fFile.GetOpenChunk() != chunk) {
    fFile.Close();
    // A chunk file that cannot be opened (removed, unreadable) plays as silence, never as
    // what the ring held from an earlier pass.
    if (!fFile.OpenReadChunk(fOwner->GetDoc(), chunk).IsOK()) {
      fFile.Close();
      PutSilenceInRingBuffer(ring, log2Frames, ringPos, frames, channels);
      return;
    }
    // The file's frames go into the ring as they are laid out in it: a file of another
    // channel count than the track's (a damaged or hostile package) would be read past the
    // ring, so it plays as silence.
    if (fFile.GetNbChannels() != channels) {
      fFile.Close();
      PutSilenceInRingBuffer(ring, log2Frames, ringPos, frames, channels);
      return;
    }
  }
  // A read error ends this read: its frames are silence.
  if (!fFile.ReadFloat32ContentToRingBuffer(ring, log2Frames, ringPos, chunk.GetStart() + offset, frames).IsOK())
    PutSilenceInRingBuffer(ring, log2Frames, ringPos, frames, channels);
}

void MEAudioTrackPlayer::PutSilenceInRingBuffer(float* ring, long log2Frames, VostTime ringPos,
                                                VostTime frames, long channels) {
  const VostTime ringFrames = VostTime{1} << log2Frames;
  VostTime slot = ringPos & (ringFrames - 1);
  while (frames > 0) {
    const VostTime count = std::min(frames, ringFrames - slot);
    std::fill_n(ring + slot * channels, count * channels, 0.0f);
    frames -= count;
    slot = 0;
  }
}
