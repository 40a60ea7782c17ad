/*
 * Holds RGBA pictures whose copies share one pixel buffer until somebody writes. Buffers come from
 * a process-wide, locked shelf and return to it through the shared pointer's deleter when the last
 * picture lets go. Code that fills a picture creates it with undefined contents, asks for a
 * writable pointer and then sets every byte; scaling works this way and leaves its source
 * untouched.
 */
#include "Platform/Movie/QTImage.h"

#include "Platform/Movie/QTPixelKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Movie pictures are made and dropped at every frame. Their pixel buffers go back onto a
// small shelf and are handed out again at the same size, instead of being mapped and
// faulted in afresh by the allocator each time.
class BufferShelf {
public:
  // A 256 by 256 picture is exactly this large; smaller buffers bypass the shelf.
  static constexpr size_t kSmallest = size_t(256) << 10;
  // Both limits hold at once. Eight 1920x1080 buffers fit by size and are stopped by the count; of
  // 3840x2160 buffers three fit and a fourth exceeds the bytes.
  static constexpr size_t kMostBytes = size_t(96) << 20;
  static constexpr size_t kMostBuffers = 8;

  static BufferShelf& Shared()
  {
    // Never destroyed: pictures held in static objects may come back after exit begins.
    static BufferShelf* shelf = new BufferShelf;
    return *shelf;
  }

  std::shared_ptr<uint8_t[]> Take(size_t bytes)
  {
    // At least one byte, so an empty picture still has a non-null buffer and differs from one
    // without pixels.
    bytes = std::max<size_t>(bytes, 1);
    if (bytes < kSmallest)
      return std::make_shared_for_overwrite<uint8_t[]>(bytes);
    uint8_t* buffer = nullptr;
    {
      std::lock_guard<std::mutex> lock(fLock);
      const auto found = std::find_if(fFree.begin(), fFree.end(), [bytes](const Entry& e) { return e.bytes == bytes; });
      if (found != fFree.end()) {
        buffer = found->buffer;
        fFreeBytes -= bytes;
        fFree.erase(found);
      }
    }
    if (!buffer)
      buffer = new uint8_t[bytes];
    // The deleter carries the size because Take reuses a buffer only on an exact match.
    return std::shared_ptr<uint8_t[]>(buffer, [bytes](uint8_t* p) { Shared().Give(p, bytes); });
  }

private:
  struct Entry {
    uint8_t* buffer;
    size_t bytes;
  };

  void Give(uint8_t* buffer, size_t bytes)
  {
    {
      std::lock_guard<std::mutex> lock(fLock);
      if (fFree.size() < kMostBuffers && fFreeBytes + bytes <= kMostBytes) {
        fFree.push_back({buffer, bytes});
        fFreeBytes += bytes;
        return;
      }
    }
    delete[] buffer;
  }

  std::mutex fLock;
  std::vector<Entry> fFree;
  size_t fFreeBytes = 0;
};

} // namespace

QTImage::QTImage(int width, int height, QTPixel fill) : QTImage(ForOverwrite(width, height))
{
  const uint8_t pixel[4] = {fill.r, fill.g, fill.b, fill.a};
  uint32_t word = 0;
  // Copying the bytes in and out through memcpy keeps the channel order on any host.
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

// The pixels may be left over from an earlier picture, so the caller must write all of them.
// Negative sizes become 0.
QTImage QTImage::ForOverwrite(int width, int height)
{
  QTImage image;
  image.fWidth = std::max(width, 0);
  image.fHeight = std::max(height, 0);
  image.fPixels = BufferShelf::Shared().Take(image.ByteCount());
  return image;
}

// Detaches from other pictures before writing. Ask again after copying the picture: a pointer
// obtained earlier then leads to pixels the copy shares.
uint8_t* QTImage::MakeWritable()
{
  if (!fPixels)
    return nullptr;
  if (fPixels.use_count() > 1) {
    auto own = BufferShelf::Shared().Take(ByteCount());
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

namespace {

// lround for v >= 0 (half away from zero), without the library call: v - floor(v) is exact.
inline uint8_t RoundedChannel(double v)
{
  // Adding 0.5 before floor would round the largest double below 0.5 up to 1; testing the fraction
  // gives 0.
  const double whole = std::floor(v);
  return uint8_t(int(whole) + (v - whole >= 0.5 ? 1 : 0));
}

} // namespace

// Bilinear: each output pixel mixes at most four source pixels, however far the picture shrinks.
QTImage QTImage::Scaled(int width, int height) const
{
  if (IsNull() || (width == fWidth && height == fHeight))
    return *this;
  // An empty picture has no pixel to sample: it scales to a clear one.
  if (fWidth == 0 || fHeight == 0)
    return QTImage(width, height);
  QTImage result = ForOverwrite(width, height);
  uint8_t* out = result.MakeWritable();
  const uint8_t* in = Data();
  const double sx = double(fWidth) / std::max(width, 1);
  const double sy = double(fHeight) / std::max(height, 1);
  // Where each column samples, worked out once for all rows.
  struct Column {
    size_t x0, x1;
    double wx;
  };
  std::vector<Column> columns(size_t(std::max(width, 0)));
  for (int x = 0; x < width; ++x) {
    // Maps pixel centres. From 4 columns to 2, column 0 samples at 0.5, halfway between 0 and 1,
    // and column 1 at 2.5. Enlarging 2 to 4 puts column 0 at -0.25, which the clamp moves to 0.
    const double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, double(fWidth - 1));
    const int x0 = int(fx);
    // Offsets are in bytes; the right neighbour stops at the last column.
    columns[size_t(x)] = {size_t(x0) * 4, size_t(std::min(x0 + 1, fWidth - 1)) * 4, fx - x0};
  }
  for (int y = 0; y < height; ++y) {
    const double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, double(fHeight - 1));
    const int y0 = int(fy);
    const int y1 = std::min(y0 + 1, fHeight - 1);
    const double wy = fy - y0;
    const uint8_t* row0 = in + size_t(y0) * size_t(fWidth) * 4;
    const uint8_t* row1 = in + size_t(y1) * size_t(fWidth) * 4;
    uint8_t* o = out + size_t(y) * size_t(width) * 4;
    for (const Column& column : columns) {
      const uint8_t* p00 = row0 + column.x0;
      const uint8_t* p01 = row0 + column.x1;
      const uint8_t* p10 = row1 + column.x0;
      const uint8_t* p11 = row1 + column.x1;
      for (int c = 0; c < 4; ++c) {
        const double top = p00[c] + (p01[c] - p00[c]) * column.wx;
        const double bottom = p10[c] + (p11[c] - p10[c]) * column.wx;
        const double v = top + (bottom - top) * wy;
        // RoundedChannel is right only from 0 up, so a value below zero goes to lround.
        o[c] = v >= 0 ? RoundedChannel(v) : uint8_t(std::lround(v));
      }
      o += 4;
    }
  }
  return result;
}
