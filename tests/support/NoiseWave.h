/*
 * Writes a 44-byte header and then the samples in one forward pass, so the sizes are worked out
 * from the frame count beforehand.
 */
#pragma once
// A 16-bit mono WAVE file of white noise, written byte by byte so no library is needed.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/WhiteNoise.h"

inline bool WriteNoiseWaveFile(const std::string& path, long frames, unsigned seed, uint32_t rate = 48000) {
  const std::vector<float> noise = WhiteNoise(static_cast<size_t>(frames), seed, 0.5f);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const auto u32 = [file](uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, file);
  };
  const auto u16 = [file](uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, file);
  };
  const uint32_t bytes = static_cast<uint32_t>(frames) * 2;
  std::fwrite("RIFF", 1, 4, file);
  // This size leaves out the first 8 bytes of the file: 100 frames make 200 data bytes, so 236 is
  // written.
  u32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, file);
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  std::fwrite("data", 1, 4, file);
  u32(bytes);
  // Scaling by 32767 keeps 1.0 within 16 bits; the cast drops the fraction, so 0.5 becomes 16383.
  for (float x : noise) u16(static_cast<uint16_t>(static_cast<int16_t>(x * 32767.0f)));
  return std::fclose(file) == 0;
}
