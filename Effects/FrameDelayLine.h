#pragma once

#include <cstdint>
#include <memory>

// An interleaved stereo delay line of a power-of-two number of frames. The write index
// names the left sample of the newest frame; it only grows and is masked with the pair
// mask on every access, so frames stay on even indexes with the right sample next.
class FrameDelayLine {
 public:
  // 2^bits floats, that is 2^(bits − 1) frames, cleared.
  explicit FrameDelayLine(int bits)
      : fMask((uint32_t{1} << bits) - 1),
        fPairMask(fMask - 1),
        fBuffer(std::make_unique<float[]>(size_t{1} << bits)) {}

  long Frames() const { return static_cast<long>(fMask + 1) / 2; }
  uint32_t WriteIndex() const { return fWriteIndex; }

  // Advances to the next frame and stores it there.
  void Write(float left, float right) {
    fWriteIndex += 2;
    const uint32_t at = fWriteIndex & fPairMask;
    fBuffer[at] = left;
    fBuffer[at + 1] = right;
  }

  // Channel 0 (left) or 1 (right) of the frame at buffer index `index`, masked.
  float At(uint32_t index, int channel) const { return fBuffer[(index & fPairMask) + channel]; }

  // The value `frames` + `fraction` frames before the frame at `from`, interpolated
  // linearly between the two frames around it.
  float Tap(uint32_t from, uint32_t frames, float fraction, int channel) const {
    return (1.0f - fraction) * At(from - 2 * frames, channel) +
           fraction * At(from - 2 * frames - 2, channel);
  }

 private:
  uint32_t fMask;
  uint32_t fPairMask;
  uint32_t fWriteIndex = 0;
  std::unique_ptr<float[]> fBuffer;
};
