/*
 * Checks how QTImage scales: empty sources, single-colour sources and noise. The noise results are
 * compared byte for byte with ReferenceScaled, a plain bilinear scaler written out here, so any
 * change to the sampling position or the rounding in QTImage::Scaled shows up as a difference.
 */
#include "Platform/Movie/QTImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

TEST(QTImageTest, EmptyPictureScalesToAClearPictureOfTheAskedSize) {
  for (const auto& [w, h] : {std::pair{0, 0}, std::pair{0, 5}, std::pair{7, 0}}) {
    const QTImage empty(w, h, QTPixel{200, 100, 50, 255});
    const QTImage scaled = empty.Scaled(4, 3);
    ASSERT_FALSE(scaled.IsNull());
    EXPECT_EQ(scaled.Width(), 4);
    EXPECT_EQ(scaled.Height(), 3);
    // Clear means zero in alpha too, though the source was given an opaque fill colour: it has no
    // pixel to take it from.
    for (int i = 0; i < 4 * 3 * 4; ++i)
      EXPECT_EQ(scaled.Data()[i], 0) << w << "x" << h << " byte " << i;
  }
}

TEST(QTImageTest, UniformPictureKeepsItsColourWhenScaled) {
  const QTImage picture(3, 2, QTPixel{10, 20, 30, 255});
  const QTImage scaled = picture.Scaled(8, 5);
  for (int i = 0; i < 8 * 5; ++i) {
    EXPECT_EQ(scaled.Data()[i * 4 + 0], 10);
    EXPECT_EQ(scaled.Data()[i * 4 + 1], 20);
    EXPECT_EQ(scaled.Data()[i * 4 + 2], 30);
    EXPECT_EQ(scaled.Data()[i * 4 + 3], 255);
  }
}

// Bilinear sampling at pixel centres, each channel rounded half away from zero: the
// scaling every picture of a track goes through, so thumbnails made elsewhere match it.
QTImage ReferenceScaled(const QTImage& in, int width, int height) {
  QTImage out(width, height);
  uint8_t* o = out.MakeWritable();
  const double sx = double(in.Width()) / width;
  const double sy = double(in.Height()) / height;
  for (int y = 0; y < height; ++y) {
    // Maps the centre of a target row to source rows. Halving 22 rows to 11 puts row 0 at 0.5 * 2
    // - 0.5 = 0.5, midway between two rows; doubling puts it at -0.25, which clamps to 0. As fy is
    // never negative, int() rounds down.
    const double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, double(in.Height() - 1));
    const int y0 = int(fy);
    // On the last row both neighbours are the same row, which keeps the read inside the picture.
    const int y1 = std::min(y0 + 1, in.Height() - 1);
    for (int x = 0; x < width; ++x) {
      const double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, double(in.Width() - 1));
      const int x0 = int(fx);
      const int x1 = std::min(x0 + 1, in.Width() - 1);
      const auto at = [&](int px, int py, int c) { return in.Data()[(size_t(py) * in.Width() + px) * 4 + c]; };
      for (int c = 0; c < 4; ++c) {
        const double top = at(x0, y0, c) + (at(x1, y0, c) - at(x0, y0, c)) * (fx - x0);
        const double bottom = at(x0, y1, c) + (at(x1, y1, c) - at(x0, y1, c)) * (fx - x0);
        // Blends the two rows after each was blended across. lround matters: a plain cast would
        // turn 0.5 into 0.
        o[(size_t(y) * width + x) * 4 + c] = uint8_t(std::lround(top + (bottom - top) * (fy - y0)));
      }
    }
  }
  return out;
}

TEST(QTImageTest, ScalingIsBilinearAtPixelCentresRoundingHalvesUp) {
  QTImage noise(36, 22);
  uint8_t* p = noise.MakeWritable();
  uint32_t seed = 12345;
  for (size_t i = 0; i < size_t(36 * 22 * 4); ++i) {
    // A fixed seed gives the same noise on each run. Unsigned overflow wraps by definition, and
    // the top byte is used because the low bits of such a generator repeat quickly.
    seed = seed * 1664525u + 1013904223u;
    p[i] = uint8_t(seed >> 24);
  }
  // Halving samples half way between pixels, where rounding halves up shows.
  for (const auto& [w, h] : {std::pair{18, 11}, std::pair{72, 44}, std::pair{721, 577}, std::pair{10, 7},
                             std::pair{37, 50}, std::pair{1, 1}, std::pair{36, 23}}) {
    const QTImage scaled = noise.Scaled(w, h);
    const QTImage expected = ReferenceScaled(noise, w, h);
    ASSERT_EQ(scaled.Width(), w);
    ASSERT_EQ(scaled.Height(), h);
    EXPECT_TRUE(std::equal(scaled.Data(), scaled.Data() + size_t(w) * h * 4, expected.Data())) << w << "x" << h;
  }
  // Two pixels 0 and 1 halved: 0.5 rounds to 1.
  QTImage pair(2, 1);
  // Byte 4 is the first channel of the second pixel. The single target pixel samples at 0.5 * 2 -
  // 0.5 = 0.5, giving 0 + 1 * 0.5.
  pair.MakeWritable()[4] = 1;
  EXPECT_EQ(pair.Scaled(1, 1).Data()[0], 1);
}

}  // namespace
