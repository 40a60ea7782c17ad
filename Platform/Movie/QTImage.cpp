#include "Platform/Movie/QTImage.h"

#include "Platform/Movie/QTPixelKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

QTImage::QTImage(int width, int height, QTPixel fill) : QTImage(ForOverwrite(width, height))
{
  const uint8_t pixel[4] = {fill.r, fill.g, fill.b, fill.a};
  uint32_t word = 0;
  std::memcpy(&word, pixel, 4);
  uint8_t* p = fPixels.get();
  const size_t count = size_t(fWidth) * size_t(fHeight);
  if (word == 0) {
    std::memset(p, 0, count * 4);
    return;
  }
  for (size_t i = 0; i < count; ++i)
    std::memcpy(p + i * 4, &word, 4);
}

QTImage QTImage::ForOverwrite(int width, int height)
{
  QTImage image;
  image.fWidth = std::max(width, 0);
  image.fHeight = std::max(height, 0);
  image.fPixels = std::make_shared_for_overwrite<uint8_t[]>(std::max<size_t>(image.ByteCount(), 1));
  return image;
}

uint8_t* QTImage::MakeWritable()
{
  if (!fPixels)
    return nullptr;
  if (fPixels.use_count() > 1) {
    auto own = std::make_shared_for_overwrite<uint8_t[]>(std::max<size_t>(ByteCount(), 1));
    std::memcpy(own.get(), fPixels.get(), ByteCount());
    fPixels = std::move(own);
  }
  return fPixels.get();
}

bool QTImage::IsOpaque() const
{
  return IsNull() || QTPixelKernels::AllOpaque(Data(), size_t(fWidth) * size_t(fHeight));
}

QTPixel QTImage::At(int x, int y) const
{
  if (!fPixels || x < 0 || y < 0 || x >= fWidth || y >= fHeight)
    return QTPixel{};
  const uint8_t* p = fPixels.get() + (size_t(y) * size_t(fWidth) + size_t(x)) * 4;
  return QTPixel{p[0], p[1], p[2], p[3]};
}

QTImage QTImage::Scaled(int width, int height) const
{
  if (IsNull() || (width == fWidth && height == fHeight))
    return *this;
  QTImage result(width, height);
  // An empty picture has no pixel to sample: it scales to a clear one.
  if (fWidth == 0 || fHeight == 0)
    return result;
  uint8_t* out = result.MakeWritable();
  const uint8_t* in = Data();
  const double sx = double(fWidth) / std::max(width, 1);
  const double sy = double(fHeight) / std::max(height, 1);
  for (int y = 0; y < height; ++y) {
    const double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, double(fHeight - 1));
    const int y0 = int(fy);
    const int y1 = std::min(y0 + 1, fHeight - 1);
    const double wy = fy - y0;
    for (int x = 0; x < width; ++x) {
      const double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, double(fWidth - 1));
      const int x0 = int(fx);
      const int x1 = std::min(x0 + 1, fWidth - 1);
      const double wx = fx - x0;
      const uint8_t* p00 = in + (size_t(y0) * size_t(fWidth) + size_t(x0)) * 4;
      const uint8_t* p01 = in + (size_t(y0) * size_t(fWidth) + size_t(x1)) * 4;
      const uint8_t* p10 = in + (size_t(y1) * size_t(fWidth) + size_t(x0)) * 4;
      const uint8_t* p11 = in + (size_t(y1) * size_t(fWidth) + size_t(x1)) * 4;
      uint8_t* o = out + (size_t(y) * size_t(width) + size_t(x)) * 4;
      for (int c = 0; c < 4; ++c) {
        const double top = p00[c] + (p01[c] - p00[c]) * wx;
        const double bottom = p10[c] + (p11[c] - p10[c]) * wx;
        o[c] = uint8_t(std::lround(top + (bottom - top) * wy));
      }
    }
  }
  return result;
}
