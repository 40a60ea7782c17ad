#pragma once
// A reference-counted RGBA picture (8 bits per channel, straight alpha, rows top first).
// Copies share the pixels; MakeWritable gives this copy pixels of its own first.

#include <cstdint>
#include <memory>
#include <vector>

struct QTPixel {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const QTPixel&) const = default;
};

class QTImage {
public:
  QTImage() = default;
  QTImage(int width, int height, QTPixel fill = QTPixel{});

  bool IsNull() const { return !fPixels; }
  explicit operator bool() const { return !IsNull(); }
  int Width() const { return fWidth; }
  int Height() const { return fHeight; }
  size_t Stride() const { return size_t(fWidth) * 4; }

  const uint8_t* Data() const { return fPixels ? fPixels->data() : nullptr; }
  uint8_t* MakeWritable();
  QTPixel At(int x, int y) const;
  long UseCount() const { return fPixels.use_count(); }

  // A copy of this picture at another size (bilinear; the same picture when the size agrees).
  QTImage Scaled(int width, int height) const;

private:
  int fWidth = 0;
  int fHeight = 0;
  std::shared_ptr<std::vector<uint8_t>> fPixels;
};
