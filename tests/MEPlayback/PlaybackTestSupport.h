#pragma once
// Shared pieces of the playback tests: a document in a temporary project folder with ramp
// chunk files, whose every frame tells its own position.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "ME/MEAudioTestSupport.h"

namespace playback_test {

// Frame f of a ramp file: f + 1 on the left, -(f + 1) on the right; exact in float up to
// 2^24 frames.
inline float Ramp(long long frame, long channel) {
  const float v = static_cast<float>(frame + 1);
  return channel == 0 ? v : -v;
}

// Polls until the condition holds (at most five seconds); false on time-out.
inline bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

}  // namespace playback_test
