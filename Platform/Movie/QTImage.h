#pragma once
// A reference-counted RGBA picture (8 bits per channel, straight alpha, rows top first).
// Copies share the pixels; MakeWritable gives this copy pixels of its own first.

#include <cstdint>
#include <memory>

struct QTPixel {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const QTPixel&) const = default;
};

class QTImage {
public:
  QTImage() = default;
  QTImage(int width, int height, QTPixel fill = QTPixel{});
  // A picture whose pixels the caller writes in full before anyone reads them.
  static QTImage ForOverwrite(int width, int height);

  bool IsNull() const { return !fPixels; }
  explicit operator bool() const { return !IsNull(); }
  int Width() const { return fWidth; }
  int Height() const { return fHeight; }
  size_t Stride() const { return size_t(fWidth) * 4; }

  const uint8_t* Data() const { return fPixels.get(); }
  uint8_t* MakeWritable();
  QTPixel At(int x, int y) const;
  long UseCount() const { return fPixels.use_count(); }
  // True when every pixel has alpha 255 (and for a null picture).
  bool IsOpaque() const;

  // A copy of this picture at another size (bilinear; the same picture when the size agrees).
  QTImage Scaled(int width, int height) const;

private:
  size_t ByteCount() const { return size_t(fWidth) * size_t(fHeight) * 4; }

  int fWidth = 0;
  int fHeight = 0;
  std::shared_ptr<uint8_t[]> fPixels;
};
