#include "Platform/Movie/QTImage.h"

#include <gtest/gtest.h>

namespace {

TEST(QTImageTest, EmptyPictureScalesToAClearPictureOfTheAskedSize) {
  for (const auto& [w, h] : {std::pair{0, 0}, std::pair{0, 5}, std::pair{7, 0}}) {
    const QTImage empty(w, h, QTPixel{200, 100, 50, 255});
    const QTImage scaled = empty.Scaled(4, 3);
    ASSERT_FALSE(scaled.IsNull());
    EXPECT_EQ(scaled.Width(), 4);
    EXPECT_EQ(scaled.Height(), 3);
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

}  // namespace
