#pragma once
// An I/O procedure for tests: counts cycles and frames, writes a running ramp into the
// output, and flags any call made after the test declared the procedure stopped.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "Platform/Audio/AudioHardwareTypes.h"

struct AudioProbe {
  std::atomic<uint64_t> cycles{0};
  std::atomic<uint64_t> frames{0};
  std::atomic<uint64_t> inputFrames{0};
  std::atomic<bool> declaredStopped{false};
  std::atomic<uint64_t> callsAfterStop{0};
  std::atomic<float> firstInputSample{0.0f};
  // When the first and the latest call began, in steady-clock nanoseconds.
  std::atomic<int64_t> firstCallNs{0};
  std::atomic<int64_t> lastCallNs{0};
  float ramp = 0.0f;  // touched only by the I/O thread

  static AudioStatus Proc(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList* in,
                          const AudioTimeStamp*, AudioBufferList* out, const AudioTimeStamp*,
                          void* client) {
    auto* probe = static_cast<AudioProbe*>(client);
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();
    if (probe->cycles.load() == 0) probe->firstCallNs.store(now);
    probe->lastCallNs.store(now);
    if (probe->declaredStopped.load()) probe->callsAfterStop.fetch_add(1);
    probe->cycles.fetch_add(1);
    if (in != nullptr && in->buffers[0].numberChannels > 0) {
      const AudioBuffer& b = in->buffers[0];
      probe->inputFrames.fetch_add(b.dataByteSize / (4 * b.numberChannels));
      if (b.dataByteSize > 0) probe->firstInputSample.store(static_cast<const float*>(b.data)[0]);
    }
    if (out != nullptr) {
      const AudioBuffer& b = out->buffers[0];
      const uint32_t n = b.dataByteSize / (4 * b.numberChannels);
      auto* samples = static_cast<float*>(b.data);
      for (uint32_t f = 0; f < n; ++f) {
        for (uint32_t c = 0; c < b.numberChannels; ++c) samples[f * b.numberChannels + c] = probe->ramp;
        probe->ramp += 1.0f;
      }
      probe->frames.fetch_add(n);
    }
    return kAudioStatusOK;
  }

  // Waits until at least `count` cycles have run, or the timeout passes.
  bool WaitForCycles(uint64_t count, std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (cycles.load() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
};
