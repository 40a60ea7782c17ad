/*
 * Recognises DV frames by the ID bytes of their blocks and turns their shuffled audio into
 * interleaved float samples. DvSystemOfHeader looks at the first block only, while DvIsWholeFrame
 * checks the size and the block layout of every sequence. DvDecodeSound runs that full check
 * first, and its later block addressing relies on it to stay inside the frame. Nothing is kept
 * between calls.
 */
#include "Platform/Capture/DvFrame.h"

#include <algorithm>

namespace {

// The values are the top three bits of a block's first byte: 0x70 >> 5 gives 3, an audio block.
enum SectionType : uint8_t { kHeader = 0, kSubcode = 1, kVAux = 2, kAudio = 3, kVideo = 4 };

constexpr size_t kAudioBlocksPerSequence = 9;
constexpr uint8_t kAudioSourcePack = 0x50;

uint8_t SectionOf(const uint8_t* block)
{
  return block[0] >> 5;
}

uint8_t SequenceOf(const uint8_t* block)
{
  return block[1] >> 4;
}

size_t SequencesOf(DvSystem system)
{
  return system == DvSystem::kPal ? 12 : 10;
}

// The audio block `index` (0–8) of sequence `sequence`: one in front of every 15 video blocks,
// after the header, two subcode and three VAUX blocks.
const uint8_t* AudioBlock(const uint8_t* frame, size_t sequence, size_t index)
{
  // Index 8 gives block 6 + 128 = 134, whose 15 video blocks end at 149, the last of the sequence.
  return frame + sequence * kDvSequenceSize + (6 + 16 * index) * kDvBlockSize;
}

// 12-bit non-linear sound codes to 16-bit linear: the codes near zero are linear, and each
// further segment of 256 codes doubles the step.
int16_t Expand12Bit(uint16_t code)
{
  // Extends the sign of the 12-bit code: 0xFFF becomes 0xFFFF, which is -1.
  uint16_t sample = code < 0x800 ? code : uint16_t(code | 0xF000);
  uint16_t segment = (sample & 0x0F00) >> 8;
  uint16_t result;
  if (segment < 2 || segment > 0xD) {
    result = sample;
  } else if (segment < 8) {
    // Code 0x300 lies in segment 3, so the shift is 2: (768 - 512) << 2 = 1024.
    --segment;
    result = uint16_t((sample - 256 * segment) << segment);
  } else {
    // The negative side mirrors this: 0xDFF extends to -513 with shift 1, and ((-513 + 256 + 1) <<
    // 1) - 1 is -513 again, joining the linear range without a step.
    segment = uint16_t(0xE - segment);
    result = uint16_t(((sample + 256 * segment + 1) << segment) - 1);
  }
  return int16_t(result);
}

// Indexed by the rate code, which must be 0 to 2. The table holds the smallest count; the sound
// pack adds the rest.
int MinimumSoundFrames(DvSystem system, int rateCode)
{
  static constexpr int kPal[3] = {1896, 1742, 1264};
  static constexpr int kNtsc[3] = {1580, 1452, 1053};
  return system == DvSystem::kPal ? kPal[rateCode] : kNtsc[rateCode];
}

} // namespace

DvSystem DvSystemOfHeader(const uint8_t* data, size_t size)
{
  if (!data || size < kDvBlockSize || SectionOf(data) != kHeader || SequenceOf(data) != 0 || data[2] != 0)
    return DvSystem::kUnknown;
  return (data[3] & 0x80) ? DvSystem::kPal : DvSystem::kNtsc;
}

size_t DvFrameSize(DvSystem system)
{
  switch (system) {
  case DvSystem::kPal:
    return kDvPalFrameSize;
  case DvSystem::kNtsc:
    return kDvNtscFrameSize;
  case DvSystem::kUnknown:
    break;
  }
  return 0;
}

int DvRateNum(DvSystem system)
{
  return system == DvSystem::kNtsc ? 30000 : 25;
}

int DvRateDen(DvSystem system)
{
  return system == DvSystem::kNtsc ? 1001 : 1;
}

bool DvIsWholeFrame(const uint8_t* data, size_t size, DvSystem system)
{
  // The size is settled first, so every block looked at below lies within the data.
  if (system == DvSystem::kUnknown || !data || size != DvFrameSize(system))
    return false;
  const uint8_t dsf = system == DvSystem::kPal ? 0x80 : 0x00;
  for (size_t sequence = 0; sequence < SequencesOf(system); ++sequence) {
    const uint8_t* header = data + sequence * kDvSequenceSize;
    if (SectionOf(header) != kHeader || SequenceOf(header) != sequence || (header[3] & 0x80) != dsf)
      return false;
    if (SectionOf(header + kDvBlockSize) != kSubcode || SectionOf(header + 3 * kDvBlockSize) != kVAux)
      return false;
    for (size_t k = 0; k < kAudioBlocksPerSequence; ++k) {
      const uint8_t* audio = AudioBlock(data, sequence, k);
      if (SectionOf(audio) != kAudio || SectionOf(audio + kDvBlockSize) != kVideo)
        return false;
    }
  }
  return true;
}

bool DvDecodeSound(const uint8_t* frame, size_t size, DvSystem system, DvSound& sound)
{
  // Cleared at once, so no early return leaves the sound of a previous frame behind.
  sound = DvSound();
  if (!DvIsWholeFrame(frame, size, system))
    return false;
  const size_t half = SequencesOf(system) / 2; // the sequences of the first channel pair
  const uint8_t* pack = nullptr;
  for (size_t sequence = 0; sequence < half && !pack; ++sequence)
    for (size_t k = 0; k < kAudioBlocksPerSequence && !pack; ++k) {
      const uint8_t* block = AudioBlock(frame, sequence, k);
      // The pack follows the three ID bytes of the block.
      if (block[3] == kAudioSourcePack)
        pack = block + 3;
    }
  if (!pack)
    return true;
  const int rateCode = (pack[4] >> 3) & 0x07;
  const int quantisation = pack[4] & 0x07;
  // Tested before the rate code, so an unsupported quantisation means no sound even when the rate
  // code is out of range.
  if (quantisation > 1)
    return true;
  if (rateCode > 2)
    return false;
  static constexpr int kRates[3] = {48000, 44100, 32000};
  sound.rate = kRates[rateCode];
  // A PAL frame at 48000 Hz with 24 in the low six bits has 1896 + 24 = 1920 samples per channel.
  sound.frames = MinimumSoundFrames(system, rateCode) + (pack[1] & 0x3F);
  sound.samples.assign(size_t(sound.frames) * 2, 0.0f);

  // Sample n of a channel lies in sequence (n/3 + 2·(n mod 3)) mod half, audio block
  // 3·(n mod 3) + (n mod 9·half) / (3·half), at sample place n / (9·half) of that block.
  const int perPlace = int(9 * half);
  // Each block has 72 bytes of sound after 8 bytes of ID and pack: 36 two-byte samples or 24
  // three-byte pairs. The count can exceed the room, as in PAL 1896 + 63 = 1959 against 54 * 36 =
  // 1944; the excess stays silent.
  const int places = quantisation == 0 ? 36 : 24;
  const int frames = std::min(sound.frames, perPlace * places);
  for (int n = 0; n < frames; ++n) {
    // For PAL and n = 100 this gives sequence (33 + 2) % 6 = 5, block 3 + 46 / 18 = 5 and place 1.
    const size_t sequence = size_t(n / 3 + 2 * (n % 3)) % half;
    const size_t block = size_t(3 * (n % 3) + (n % perPlace) / (3 * int(half)));
    const int place = n / perPlace;
    float* out = &sound.samples[size_t(n) * 2];
    if (quantisation == 0) {
      for (size_t channel = 0; channel < 2; ++channel) {
        // The left channel lies in the first half of the sequences, the right in the second.
        const uint8_t* d = AudioBlock(frame, sequence + channel * half, block) + 8 + 2 * place;
        const uint16_t code = uint16_t(d[0] << 8 | d[1]);
        // 0x8000 marks an invalid sample; it becomes silence instead of -1.0.
        out[channel] = code == 0x8000 ? 0.0f : float(int16_t(code)) / 32768.0f;
      }
    } else {
      // Three bytes hold both channels: 0x12 0x34 0x56 gives left 0x125 and right 0x346.
      const uint8_t* d = AudioBlock(frame, sequence, block) + 8 + 3 * place;
      const uint16_t left = uint16_t(d[0] << 4 | d[2] >> 4);
      const uint16_t right = uint16_t(d[1] << 4 | (d[2] & 0x0F));
      out[0] = left == 0x800 ? 0.0f : float(Expand12Bit(left)) / 32768.0f;
      out[1] = right == 0x800 ? 0.0f : float(Expand12Bit(right)) / 32768.0f;
    }
  }
  return true;
}
