#pragma once
// Reading DV (IEC 61834) frames: the system a frame belongs to, whether its bytes are a
// plausible DIF frame, and the sound it carries. A frame is a run of DIF sequences of 150
// blocks of 80 bytes: 10 sequences for 525/60 (NTSC), 12 for 625/50 (PAL). The sound sits in
// the audio blocks of the sequences, shuffled as the standard lays down; 16-bit linear and
// 12-bit non-linear samples are decoded (the 12-bit case to its first stereo pair).

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t kDvBlockSize = 80;
constexpr size_t kDvBlocksPerSequence = 150;
constexpr size_t kDvSequenceSize = kDvBlockSize * kDvBlocksPerSequence;
constexpr size_t kDvPalFrameSize = 12 * kDvSequenceSize; // 144000
constexpr size_t kDvNtscFrameSize = 10 * kDvSequenceSize; // 120000

enum class DvSystem { kUnknown, kPal, kNtsc };

// The system of a frame from its first block (the header block of sequence 0); kUnknown
// when the bytes do not start with a DIF header block.
DvSystem DvSystemOfHeader(const uint8_t* data, size_t size);
size_t DvFrameSize(DvSystem system);
// Frames per second as a fraction: 25/1 or 30000/1001.
int DvRateNum(DvSystem system);
int DvRateDen(DvSystem system);

// Whether `size` bytes form one whole frame of `system`: every sequence starts with a header
// block of the same system, and the block types sit where the standard puts them.
bool DvIsWholeFrame(const uint8_t* data, size_t size, DvSystem system);

struct DvSound {
  int rate = 0;        // 48000, 44100 or 32000; 0 when the frame carries no sound
  int frames = 0;      // sample frames in this video frame
  std::vector<float> samples; // interleaved stereo, `frames` × 2
};

// Decodes the sound of a whole frame of `system` (checked with DvIsWholeFrame). A frame
// without a sound source pack, or with a quantisation other than 16 or 12 bits, yields rate 0
// and no samples. Answers false only when the pack describes an impossible sound.
bool DvDecodeSound(const uint8_t* frame, size_t size, DvSystem system, DvSound& sound);
