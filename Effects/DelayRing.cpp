#include "Effects/DelayRing.h"

#include <algorithm>
#include <cmath>

namespace {

// 64 MB: 8 s of stereo delay at 1 MHz, far past any rate the engine runs at.
constexpr uint32_t kMaxBits = 24;

}  // namespace

DelayRing::DelayRing(uint32_t capacityFloats)
    : fRing(static_cast<int32_t>(std::min(BitsFor(capacityFloats), kMaxBits))) {
  UpdateReach();
}

uint32_t DelayRing::BitsFor(uint64_t capacityFloats) {
  uint32_t bits = 1;
  for (uint64_t rest = (capacityFloats - (capacityFloats > 0 ? 1 : 0)) >> 1; rest != 0;
       rest >>= 1) {
    ++bits;
  }
  return bits;
}

void DelayRing::EnsureReach(double maxDelayFrames) {
  if (!(maxDelayFrames >= 0.0)) {
    return;
  }
  // A read at d touches floor(d) + 1 frames back, which must stay short of a full turn.
  const double frames = std::floor(maxDelayFrames) + 2.0;
  const uint32_t bits = std::min(BitsFor(static_cast<uint64_t>(2.0 * std::min(frames, 0x1p30))),
                                 kMaxBits);
  if (bits > Bits()) {
    Allocate(bits);
  }
}

void DelayRing::Clear() { fRing.Clear(); }

void DelayRing::Allocate(uint32_t bits) {
  bits = std::min(bits, kMaxBits);
  fRing.Allocate(static_cast<int32_t>(bits));
  UpdateReach();
}

void DelayRing::UpdateReach() {
  // Frames in the ring minus the one a read needs past its whole part; as a float just
  // below that, so that the whole part plus one never reaches a full turn.
  const uint32_t frames = uint32_t{1} << (Bits() - 1);
  fReach = std::nextafter(static_cast<float>(frames - 1), 0.0f);
}
