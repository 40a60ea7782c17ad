#pragma once
// The inner loops of picture composition over 8-bit RGBA rows, kept apart so that the
// compiler can vectorise them and tests can hold them against plain per-pixel arithmetic.

#include <cstddef>
#include <cstdint>

class QTPixelKernels {
public:
  // Cross-fade weights count in 1/32768 steps: 0 shows only the first picture, kFadeUnit
  // only the second. Fifteen bits keep every product inside sixteen-bit lanes' reach.
  static constexpr uint32_t kFadeUnit = 32768;
  // The weight of the second picture at `progress` (clamped to 0..1), rounded.
  static uint32_t FadeWeight(double progress);

  // out[i] = (a[i]·(kFadeUnit − weight) + b[i]·weight) / kFadeUnit, rounded half up, for
  // `bytes` bytes; `weight` is at most kFadeUnit. `out` may be `a` or `b`.
  static void CrossFade(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t bytes, uint32_t weight);

  // True when all `pixels` RGBA pixels have alpha 255.
  static bool AllOpaque(const uint8_t* rgba, size_t pixels);

  // Draws `pixels` straight-alpha RGBA pixels of `source` over `target` (source-over,
  // rounded to nearest): opaque runs are copied, clear ones left alone.
  static void DrawOverRow(uint8_t* target, const uint8_t* source, size_t pixels);
  // The same for one pixel.
  static void DrawOverPixel(uint8_t* target, const uint8_t* source);
};
