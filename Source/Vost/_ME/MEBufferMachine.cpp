/*
 * Keeps an output callback fed from a ring that a feeder thread refills. Each read takes frames
 * and posts a request for as many, and the feeder produces them through the virtual
 * FeederFunction, so the write position stays about one latency ahead of the read position. The
 * media variant maps those requests onto a moving media position and gives silence while stopped.
 * Initialize must run before the first read, because it makes the ring and queue.
 */
#include "Source/Vost/_ME/MEBufferMachine.h"

#include <algorithm>
#include <cstdint>

#include "Zz/ZzQueue.h"
#include "Zz/ZzRingBuffer.h"
#include "Zz/ZzThread.h"

MEBufferMachine::MEBufferMachine() = default;

MEBufferMachine::~MEBufferMachine() { StopFeederThread(); }

void MEBufferMachine::Initialize(long channels, long log2) {
  StopFeederThread();
  fChannels = std::max(1L, channels);
  fLatency = 1L << log2;
  // With log2 = 12 the latency is 4096 frames and the ring holds 8192, so half of it is free for
  // refilling.
  fRing = std::make_unique<ZzRingBuffer>(fChannels * long(sizeof(float)), log2 + 1,
                                         2 * fLatency);
  fRing->SetWritePosition(uint64_t(fLatency));
  fQueue = std::make_unique<ZzQueue>(kQueueLog2Slots);
  fFeeder = std::thread([this] { FeederThread(); });
  // Real-time, but below the output callback it feeds.
  ZzSetFeederThreadPriority(fFeeder.native_handle());
}

void MEBufferMachine::StopFeederThread() {
  // Covers a machine never initialized, whose queue is still null, and the second call when a
  // subclass destructor has already stopped the feeder.
  if (!fFeeder.joinable()) return;
  fQueue->Notify(nullptr, nullptr, nullptr, nullptr);
  fFeeder.join();
}

void MEBufferMachine::ReadFrames(float* out, long frames) {
  fRing->ReadFrames(out, frames);
  // The leading 1 keeps even a request for 0 frames distinct from the all-null quit message.
  fQueue->Notify(reinterpret_cast<void*>(intptr_t(1)), reinterpret_cast<void*>(intptr_t(frames)),
                 nullptr, nullptr);
}

void MEBufferMachine::ConsumeFrames(long frames) {
  fRing->SetReadPosition(fRing->GetReadPosition() + uint64_t(frames));
  fQueue->Notify(reinterpret_cast<void*>(intptr_t(1)), reinterpret_cast<void*>(intptr_t(frames)),
                 nullptr, nullptr);
}

void MEBufferMachine::FeederThread() {
  for (;;) {
    void* w[4] = {};
    if (fQueue->Wait(&w[0], &w[1], &w[2], &w[3]) != 0) continue;
    if (w[0] == nullptr && w[1] == nullptr && w[2] == nullptr && w[3] == nullptr) return;
    const long frames = long(reinterpret_cast<intptr_t>(w[1]));
    unsigned char* first = nullptr;
    unsigned char* second = nullptr;
    long firstFrames = 0;
    long secondFrames = 0;
    fRing->GetWriteFromFlatBufferInfo(frames, &first, &firstFrames, &second, &secondFrames);
    FeederFunction(reinterpret_cast<float*>(first), firstFrames);
    if (second != nullptr && secondFrames > 0) {
      FeederFunction(reinterpret_cast<float*>(second), secondFrames);
    }
    // Moved only after both parts are filled, so the position never covers frames still being
    // produced.
    fRing->SetWritePosition(fRing->GetWritePosition() + uint64_t(frames));
  }
}

void MEMediaBufferMachine::SetCallbacks(FeederCallback feeder, MediaLengthCallback mediaLength,
                                        void* context) {
  fFeederCallback = feeder;
  fMediaLengthCallback = mediaLength;
  fCallbackContext = context;
}

void MEMediaBufferMachine::ReadFrames(float* out, long frames) {
  // While stopped, nothing is taken from the ring and no request is posted, so the frames already
  // buffered stay there.
  if (!fPlaying.load()) {
    std::fill(out, out + frames * GetNbChannels(), 0.0f);
    return;
  }
  MEBufferMachine::ReadFrames(out, frames);
}

void MEMediaBufferMachine::FeederFunction(float* buf, long frames) {
  const long channels = GetNbChannels();
  if (!fPlaying.load()) {
    std::fill(buf, buf + frames * channels, 0.0f);
    return;
  }
  const long long length = GetMediaNbFrames();
  const long long position = fMediaPosition.load();
  if (position >= length) {
    std::fill(buf, buf + frames * channels, 0.0f);
    fPlaying.store(false);
    return;
  }
  if (position + frames <= length) {
    FeederFunction(buf, position, frames);
    fMediaPosition.store(position + frames);
    return;
  }
  // With length 1000, position 900 and 256 frames, 100 come from the media and 156 are silence;
  // the position then returns to 0 and playing stops.
  const long available = long(length - position);
  FeederFunction(buf, position, available);
  std::fill(buf + available * channels, buf + frames * channels, 0.0f);
  fMediaPosition.store(0);
  fPlaying.store(false);
}

void MEMediaBufferMachine::FeederFunction(float* buf, long long pos, long frames) {
  if (fFeederCallback != nullptr) {
    fFeederCallback(fCallbackContext, buf, pos, frames);
    return;
  }
  std::fill(buf, buf + frames * GetNbChannels(), 0.0f);
}

long long MEMediaBufferMachine::GetMediaNbFrames() const {
  // Without a callback the length is 0, so the first block fed while playing is silence and clears
  // the playing flag.
  return fMediaLengthCallback != nullptr ? fMediaLengthCallback(fCallbackContext) : 0;
}
