#include "Platform/Movie/QTPixelKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Rows are taken in blocks of a fixed size so that the compiler vectorises each block.
constexpr size_t kBlock = 64;
constexpr size_t kBlockPixels = kBlock / 4;

// a·(unit − w) + b·w = a·unit + (b − a)·w, so the rounded quotient is a plus the rounded
// (floored, with half a unit added) share of the difference: one signed 16 × 16-bit
// product per byte.
uint8_t FadeByte(uint8_t a, uint8_t b, int16_t weight)
{
  const int32_t difference = int16_t(b - a);
  return uint8_t(a + int16_t((difference * weight + int32_t(QTPixelKernels::kFadeUnit / 2)) >> 15));
}

uint8_t AlphaOf(uint32_t pixel)
{
  uint8_t bytes[4];
  std::memcpy(bytes, &pixel, 4);
  return bytes[3];
}

} // namespace

namespace {

// The fade as the processor runs it fastest: the same integer arithmetic, in AVX2's wider
// lanes where the processor has them (chosen once, when the program is loaded). Sanitised
// builds keep the one plain version: their runtimes are not ready when the loader makes the
// choice.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("avx2", "default")))
#endif
void CrossFadeBytes(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t bytes, uint32_t weight)
{
  // The far end of the fade is the second picture: no share of any difference to add. (An
  // early return here makes the compiler widen the products to 32 bits.)
  const int16_t w = weight >= QTPixelKernels::kFadeUnit ? 0 : int16_t(weight);
  if (weight >= QTPixelKernels::kFadeUnit)
    a = b;
  size_t i = 0;
  for (; i + kBlock <= bytes; i += kBlock) {
    uint8_t block[kBlock];
    for (size_t k = 0; k < kBlock; ++k)
      block[k] = FadeByte(a[i + k], b[i + k], w);
    std::memcpy(out + i, block, kBlock);
  }
  for (; i < bytes; ++i)
    out[i] = FadeByte(a[i], b[i], w);
}

} // namespace

uint32_t QTPixelKernels::FadeWeight(double progress)
{
  return uint32_t(std::lround(std::clamp(progress, 0.0, 1.0) * double(kFadeUnit)));
}

void QTPixelKernels::CrossFade(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t bytes, uint32_t weight)
{
  CrossFadeBytes(a, b, out, bytes, weight);
}

bool QTPixelKernels::AllOpaque(const uint8_t* rgba, size_t pixels)
{
  // Whole pixels are ANDed together as words; the alpha byte of the result is 255 only if
  // every alpha byte is.
  uint32_t all = ~0u;
  size_t i = 0;
  for (; i + kBlockPixels <= pixels; i += kBlockPixels) {
    uint32_t words[kBlockPixels];
    std::memcpy(words, rgba + i * 4, kBlock);
    for (size_t k = 0; k < kBlockPixels; ++k)
      all &= words[k];
    if (AlphaOf(all) != 255)
      return false;
  }
  for (; i < pixels; ++i)
    if (rgba[i * 4 + 3] != 255)
      return false;
  return AlphaOf(all) == 255;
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
