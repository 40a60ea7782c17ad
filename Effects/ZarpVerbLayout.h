#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

// Where the large reverb's 75 delay-line pointers sit in its shared ring, for one room
// step, one spread step and one sample rate. Offsets count back from the ring's end
// (offset 1 is the last float) and strictly increase in pointer order, so that the
// pointer nearest the end always wraps next.
struct ZarpVerbLayout {
  static constexpr int kPointers = 75;
  static constexpr int kSteps = 10;
  static constexpr int kLines = 16;
  // The ring's size at 44.1 kHz, which every layout at that rate fits.
  static constexpr int32_t kBaseRingLength = 140000;

  // Pointer indexes, in offset order.
  static constexpr int Boundary(int k) { return k == 0 ? 0 : 2 * k; }
  static constexpr int Injection(int k) { return 2 * k + 1; }
  static constexpr int kLeftChain = 33;
  static constexpr int kRightChain = 43;
  // Columns of a chain: inputs and outputs of stages 1, 3, 2, ... in ring order.
  enum ChainColumn { kIn1, kOut1, kIn3, kIn2, kOut2, kOut3, kIn4, kOut4, kIn5, kOut5 };
  static constexpr int kLeftInputComb = 53;
  static constexpr int kLeftHead = 54;
  static constexpr int LeftTap(int i) { return 55 + i / 2; }  // even taps 0 … 14
  static constexpr int kLeftComb = 63;
  static constexpr int kRightInputComb = 64;
  static constexpr int kRightHead = 65;
  static constexpr int RightTap(int i) { return 66 + i / 2; }  // odd taps 1 … 15
  static constexpr int kRightComb = 74;

  // Room and spread steps from 1 to 10.
  static ZarpVerbLayout Make(int roomStep, int spreadStep, float sampleRate);
  // The ring length that holds every layout at this rate (at least kBaseRingLength).
  static int32_t RingLengthFor(float sampleRate);
  static int LineLength(int roomStep, int line);

  // The floats the layout reaches back from the ring's end.
  int32_t Depth() const { return offsets[kPointers - 1]; }

  std::array<int32_t, kPointers> offsets{};
};

// The fast addressing of the ring: one float pointer per delay-line point, all moved by one
// float per frame, with a single wrap test per frame for the pointer whose turn it is.
class ZarpVerbPointerRing {
 public:
  void Place(float* ring, int32_t length, const ZarpVerbLayout& layout) {
    fBegin = ring;
    fEnd = ring + length;
    for (int i = 0; i < ZarpVerbLayout::kPointers; ++i) {
      assert(layout.offsets[i] >= 1 && layout.offsets[i] <= length);
      fPointers[i] = fEnd - layout.offsets[i];
    }
    fTurn = 0;
  }

  float& operator[](int pointer) { return *fPointers[pointer]; }

  void Advance() {
    for (float*& p : fPointers) {
      ++p;
    }
    if (fPointers[fTurn] == fEnd) {
      fPointers[fTurn] = fBegin;
      fTurn = fTurn + 1 == ZarpVerbLayout::kPointers ? 0 : fTurn + 1;
    }
  }

 private:
  float* fBegin = nullptr;
  float* fEnd = nullptr;
  std::array<float*, ZarpVerbLayout::kPointers> fPointers{};
  int fTurn = 0;
};
