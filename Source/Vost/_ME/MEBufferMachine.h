#pragma once
// A buffer machine turns a source read on a feeder thread into frames the output callback
// takes without waiting: a ring holds a fixed latency of frames, the callback reads from
// it, and each read asks the feeder thread to produce as many frames as were taken.
// MEMediaBufferMachine adds a media position, play and stop, and the end of the media.
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "Source/Vost/VostTime.h"

class ZzQueue;
class ZzRingBuffer;

class MEBufferMachine {
 public:
  static constexpr int kQueueLog2Slots = 10;

  MEBufferMachine();
  virtual ~MEBufferMachine();
  MEBufferMachine(const MEBufferMachine&) = delete;
  MEBufferMachine& operator=(const MEBufferMachine&) = delete;

  // Channels per frame, a latency of 2^log2 frames in a ring of twice that; starts the
  // feeder thread.
  void Initialize(long channels, long log2);
  // Output thread; frames must be below the ring's frame count.
  virtual void ReadFrames(float* out, long frames);
  // Feeder thread: fills buf with `frames` frames.
  virtual void FeederFunction(float* buf, long frames) = 0;

  long LatencyNbFrames() const { return fLatency; }
  long GetNbChannels() const { return fChannels; }

 protected:
  // Posts the quit message and joins the feeder; a subclass destructor calls it first, so
  // that its FeederFunction is never called on a half-destroyed object.
  void StopFeederThread();
  // Moves the read position on by `frames` and asks the feeder for as many.
  void ConsumeFrames(long frames);
  ZzRingBuffer* Ring() const { return fRing.get(); }

 private:
  void FeederThread();

  long fChannels = 0;
  long fLatency = 0;
  std::unique_ptr<ZzRingBuffer> fRing;
  std::unique_ptr<ZzQueue> fQueue;
  std::thread fFeeder;
};

class MEMediaBufferMachine : public MEBufferMachine {
 public:
  using FeederCallback = void (*)(void* context, float* buf, long long pos, long frames);
  using MediaLengthCallback = long long (*)(void* context);

  ~MEMediaBufferMachine() override { StopFeederThread(); }

  void ReadFrames(float* out, long frames) override;
  void FeederFunction(float* buf, long frames) override;
  virtual void FeederFunction(float* buf, long long pos, long frames);
  virtual long long GetMediaNbFrames() const;

  void Seek(VostTime pos) { fMediaPosition.store(pos + LatencyNbFrames()); }
  VostTime GetPlayPos() const { return fMediaPosition.load() - LatencyNbFrames(); }
  long long GetMediaPosition() const { return fMediaPosition.load(); }
  void Play() { fPlaying.store(true); }
  void Stop() { fPlaying.store(false); }
  bool IsPlaying() const { return fPlaying.load(); }
  void SetLoop(bool looped) { fLooped.store(looped); }
  bool IsLooped() const { return fLooped.load(); }
  void Preroll(VostTime) {}
  void SetCallbacks(FeederCallback feeder, MediaLengthCallback mediaLength, void* context);

 private:
  std::atomic<bool> fLooped{false};
  std::atomic<bool> fPlaying{true};
  std::atomic<long long> fMediaPosition{0};
  FeederCallback fFeederCallback = nullptr;
  MediaLengthCallback fMediaLengthCallback = nullptr;
  void* fCallbackContext = nullptr;
};
