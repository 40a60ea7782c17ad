#include "Platform/Movie/QTPixelKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Rows are taken in blocks of a fixed size so that the compiler vectorises each block.
constexpr size_t kBlock = 64;
constexpr size_t kBlockPixels = kBlock / 4;

uint8_t FadeByte(uint32_t a, uint32_t b, uint32_t keep, uint32_t weight)
{
  return uint8_t((a * keep + b * weight + QTPixelKernels::kFadeUnit / 2) >> 16);
}

} // namespace

uint32_t QTPixelKernels::FadeWeight(double progress)
{
  return uint32_t(std::lround(std::clamp(progress, 0.0, 1.0) * double(kFadeUnit)));
}

void QTPixelKernels::CrossFade(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t bytes, uint32_t weight)
{
  weight = std::min(weight, kFadeUnit);
  const uint32_t keep = kFadeUnit - weight;
  size_t i = 0;
  for (; i + kBlock <= bytes; i += kBlock) {
    uint8_t block[kBlock];
    for (size_t k = 0; k < kBlock; ++k)
      block[k] = FadeByte(a[i + k], b[i + k], keep, weight);
    std::memcpy(out + i, block, kBlock);
  }
  for (; i < bytes; ++i)
    out[i] = FadeByte(a[i], b[i], keep, weight);
}

bool QTPixelKernels::AllOpaque(const uint8_t* rgba, size_t pixels)
{
  uint8_t all = 255;
  size_t i = 0;
  for (; i + kBlockPixels <= pixels && all == 255; i += kBlockPixels)
    for (size_t k = 0; k < kBlockPixels; ++k)
      all &= rgba[(i + k) * 4 + 3];
  for (; i < pixels; ++i)
    all &= rgba[i * 4 + 3];
  return all == 255;
}

void QTPixelKernels::DrawOverPixel(uint8_t* d, const uint8_t* s)
{
  const int a = s[3];
  if (a == 255) {
    std::memcpy(d, s, 4);
    return;
  }
  if (a == 0)
    return;
  for (int c = 0; c < 3; ++c)
    d[c] = uint8_t((s[c] * a + d[c] * (255 - a) + 127) / 255);
  d[3] = uint8_t(a + (d[3] * (255 - a) + 127) / 255);
}

void QTPixelKernels::DrawOverRow(uint8_t* target, const uint8_t* source, size_t pixels)
{
  size_t i = 0;
  for (; i + kBlockPixels <= pixels; i += kBlockPixels) {
    const size_t offset = i * 4;
    if (AllOpaque(source + offset, kBlockPixels)) {
      std::memcpy(target + offset, source + offset, kBlock);
      continue;
    }
    for (size_t k = 0; k < kBlockPixels; ++k)
      DrawOverPixel(target + offset + k * 4, source + offset + k * 4);
  }
  for (; i < pixels; ++i)
    DrawOverPixel(target + i * 4, source + i * 4);
}
