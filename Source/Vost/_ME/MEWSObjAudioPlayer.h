#pragma once
// Plays one tree of workspace objects (a document's top-level container): the transport
// (play position, locators, loop and playing flags), the mapping of the tree's audio clips
// onto streaming tracks, and, on the output thread, the mix of one device block at a time.
// A block is wrapped between the locators when looping; every top-level object overlapping
// it is mixed recursively (clips from their tracks' rings with a gain ramp, audio
// processors through their plug-in), then through its virtual output's fader, meter copy,
// pan and routing into the real outputs.
//
// Threads. The transport setters run on the interface thread; the transport is atomic and
// a block reads it at its start and writes the position at its end. The mix runs on the
// output thread under the document's read lock. RecreateTrackMapping runs on the interface
// thread and holds the write lock only while it packs clips and refills the used tracks.
// Stop resets the plug-ins under the write lock, so a reset never overlaps a block.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Source/Vost/Archive/VostArchivable.h"
#include "Source/Vost/VostTime.h"
#include "Source/Vost/_ME/MEAudioTrackPlayer.h"
#include "Zz/ZzBroadcaster.h"

class MEAudioClip;
class MEVAOMixer;
class TVostDoc;
class TVostWSObj;
class VostArchiveHandler;

// Work buffers of the output player the mix may use as its stack; each enclosing audio
// processor takes two more.
inline constexpr long kMEMixWorkBufferCount = 64;

class MEWSObjAudioPlayer : public VostArchivable, public ZzListener, public MEAudioTrackOwner {
 public:
  MEWSObjAudioPlayer(TVostWSObj* root, long playerIndex);
  explicit MEWSObjAudioPlayer(VostArchiveHandler* handler);
  ~MEWSObjAudioPlayer() override;
  MEWSObjAudioPlayer(const MEWSObjAudioPlayer&) = delete;
  MEWSObjAudioPlayer& operator=(const MEWSObjAudioPlayer&) = delete;

  bool WriteToArchive(VostArchiveHandler* handler) const override;
  // After a failed read: the root and the document are deleted by the read.
  void ForgetArchivedObjects() override {
    fRootObj = nullptr;
    fSubscribed = false;
  }
  void NotificationReceived(ZzBroadcaster*, unsigned long, void*) override {}

  // ---- transport (interface thread) ----
  void Play();
  // Stops and resets every plug-in of the tree under the document's write lock.
  void Stop();
  void Seek(VostTime pos) { fPlayPos.store(pos, std::memory_order_relaxed); }
  void SetLLocator(VostTime pos) { fLLocator.store(pos, std::memory_order_relaxed); }
  void SetRLocator(VostTime pos) { fRLocator.store(pos, std::memory_order_relaxed); }
  void ToggleLoop() { fIsLooping.store(!IsLooping(), std::memory_order_relaxed); }
  void SetPosInDocIncrementation(bool on) { fPosInDocIncrementation.store(on, std::memory_order_relaxed); }
  VostTime GetPlayPos() const { return fPlayPos.load(std::memory_order_relaxed); }
  VostTime GetLLocator() const { return fLLocator.load(std::memory_order_relaxed); }
  VostTime GetRLocator() const { return fRLocator.load(std::memory_order_relaxed); }
  bool IsPlaying() const { return fIsPlaying.load(std::memory_order_relaxed); }
  bool IsLooping() const { return fIsLooping.load(std::memory_order_relaxed); }
  bool HasPlayedOnce() const { return fHasPlayedOnce.load(std::memory_order_relaxed); }
  bool GetPosInDocIncrementation() const { return fPosInDocIncrementation.load(std::memory_order_relaxed); }
  // Every track, used or not, refills its ring from the position.
  void Preroll(long long pos);

  // ---- MEAudioTrackOwner ----
  TVostDoc* GetDoc() const override;
  void GetLoopForTracks(VostTime* left, VostTime* right, bool* looping) const override;

  TVostWSObj* GetRootObj() const { return fRootObj; }
  long GetPlayerIndex() const { return fPlayerIndex; }
  // The mixing model the mix goes through; without one nothing is heard, the tracks still
  // advance.
  void SetVAOMixer(MEVAOMixer* mixer) { fMixer = mixer; }

  // ---- track mapping (interface thread) ----
  void RecreateTrackMapping();
  // Every track goes, with its feeder and the file it had open: nothing of the clips' sound
  // is held any longer (a document that closes). A later mapping makes tracks anew.
  void LetGoOfTracks();
  // How long the last RecreateTrackMapping held the document's write lock.
  int64_t GetLastMappingLockNanoseconds() const { return fLastMappingLockNs; }
  long GetNbTracks() const { return static_cast<long>(fTracks.size()); }
  long GetNbUsedTracks() const { return fNbUsedTracks; }
  MEAudioTrackPlayer* GetTrack(long index) const { return fTracks[static_cast<size_t>(index)].get(); }

  // ---- mixing (output thread, document read lock held) ----
  // Adds one block of `frames` frames into `raoBuffer` (frames of `raoChannels` samples).
  // `workBuffers` are kMEMixWorkBufferCount buffers of 2 x frames floats.
  void MixCurrentDataInRAO(float* raoBuffer, unsigned long raoChannels, float** workBuffers,
                           unsigned long frames);
  // Stops from the output thread at the end of the document (the read lock is held there,
  // which already keeps the reset away from the mix).
  void StopFromOutput();

 private:
  void SubscribeToDoc();
  void MixDataInRAO(float* raoBuffer, long offset, float** workBuffers, long long pos, long frames);
  void MixObjectData(float gainStart, float gainEnd, bool stereo, TVostWSObj* obj,
                     float** workBuffers, long level, long long pos, long frames);
  void MixFromTrackToStereoBuffer(float gainStart, float gainEnd, long track, float** workBuffers,
                                  long level, long frames, long skipStart, long skipEnd);
  void MixFromTrackToMonoBuffer(float gainStart, float gainEnd, long track, float** workBuffers,
                                long level, long frames, long skipStart, long skipEnd);
  void PerhapsCreateNewTracks(long count);
  void PerhapsDeleteUnusedTracks(long count);
  long PackClips(const std::vector<MEAudioClip*>& clips, std::vector<long>* tracks);

  std::atomic<bool> fPosInDocIncrementation{true};
  std::vector<std::unique_ptr<MEAudioTrackPlayer>> fTracks;
  long fNbUsedTracks = 0;
  TVostWSObj* fRootObj = nullptr;
  long fPlayerIndex = 0;
  std::atomic<VostTime> fPlayPos{-1};
  std::atomic<VostTime> fLLocator{-1};
  std::atomic<VostTime> fRLocator{-1};
  std::atomic<bool> fIsPlaying{false};
  std::atomic<bool> fIsLooping{false};
  std::atomic<bool> fHasPlayedOnce{false};
  MEVAOMixer* fMixer = nullptr;
  bool fSubscribed = false;
  int64_t fLastMappingLockNs = 0;
};

// Every audio clip of the tree, depth-first, parent before children, children in order.
void GrabAudioClipsVisitorFunction(TVostWSObj* obj, std::vector<MEAudioClip*>* clips);
// Orders clips by absolute start time.
bool CompareAudioClips(const MEAudioClip* a, const MEAudioClip* b);
