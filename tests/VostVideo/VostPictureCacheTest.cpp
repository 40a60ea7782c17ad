// The working movie's picture cache: bounded by bytes, least recently used out first, and
// a picture handed out stays whole after the cache lets it go.
#include "Source/Vost/VostPictureCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Movie/MovieTestSupport.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostMasterMovieParts.h"
#include "Source/Vost/TVostTLC.h"
#include "VostVideo/VostVideoTestSupport.h"
#include "support/TestFolder.h"

using namespace vost_video_test;
namespace fs = std::filesystem;

namespace {

// 10 x 10 RGBA: 400 bytes.
QTImage Picture(uint8_t shade) { return QTImage(10, 10, QTPixel{shade, shade, shade, 255}); }
constexpr size_t kPictureBytes = 400;

TEST(PictureCacheTest, KeepsWithinItsLimitDroppingTheLeastRecentlyUsedFirst) {
  VostPictureCache cache(3 * kPictureBytes);
  cache.Insert(0, 10, Picture(1));
  cache.Insert(0, 20, Picture(2));
  cache.Insert(1, 10, Picture(3));
  EXPECT_EQ(cache.GetBytes(), 3 * kPictureBytes);
  // Using the oldest makes the second one the least recently used.
  EXPECT_EQ(cache.Find(0, 10).At(0, 0).r, 1);
  cache.Insert(1, 20, Picture(4));
  EXPECT_TRUE(cache.Contains(0, 10));
  EXPECT_FALSE(cache.Contains(0, 20));
  EXPECT_TRUE(cache.Contains(1, 10));
  EXPECT_TRUE(cache.Contains(1, 20));
  EXPECT_EQ(cache.GetBytes(), 3 * kPictureBytes);
  EXPECT_TRUE(cache.Find(0, 20).IsNull());

  // A picture bigger than the whole limit is not kept and pushes nothing out.
  cache.Insert(2, 0, QTImage(40, 40));
  EXPECT_FALSE(cache.Contains(2, 0));
  EXPECT_EQ(cache.GetCount(), 3u);
  // Keeping a picture again under the same key replaces it without counting it twice.
  cache.Insert(1, 10, Picture(5));
  EXPECT_EQ(cache.GetBytes(), 3 * kPictureBytes);
  EXPECT_EQ(cache.Find(1, 10).At(0, 0).r, 5);
  // Null pictures are not kept.
  cache.Insert(3, 0, QTImage());
  EXPECT_FALSE(cache.Contains(3, 0));

  cache.ForgetPosition(1);
  EXPECT_EQ(cache.GetCount(), 1u);
  EXPECT_TRUE(cache.Contains(0, 10));
  EXPECT_EQ(cache.GetBytes(), kPictureBytes);

  cache.Insert(1, 30, Picture(6));
  cache.SetLimit(kPictureBytes);
  EXPECT_EQ(cache.GetCount(), 1u);
  EXPECT_TRUE(cache.Contains(1, 30));
  cache.Clear();
  EXPECT_EQ(cache.GetBytes(), 0u);
  EXPECT_EQ(cache.GetCount(), 0u);
}

TEST(PictureCacheTest, APictureHandedOutOutlivesItsEviction) {
  VostPictureCache cache(kPictureBytes);
  cache.Insert(0, 0, Picture(7));
  const QTImage held = cache.Find(0, 0);
  cache.Insert(0, 1, Picture(8));
  ASSERT_FALSE(cache.Contains(0, 0));
  EXPECT_EQ(held.At(9, 9), (QTPixel{7, 7, 7, 255}));
}

// Walking 10,000 distinct frames of a clip through GetPict keeps the working movie's cache
// under its bound, and every picture still held afterwards is whole.
TEST(PictureCacheWalkTest, TenThousandFramesStayUnderTheBound) {
  constexpr int kFrames = 10000;
  TestFolder folder("picture-cache-walk");
  const std::string source = folder.Path() + "/long.mov";
  // Frames of the working size below, so that none needs scaling: the walk stays quick.
  ASSERT_TRUE(WriteColourMovie(source, kFrames, 161, 121, 24, 1));
  const std::string project = folder.Path() + "/project";
  fs::create_directory(project);
  TVostDoc doc{kRate};
  TVostTLC tlc{"tlc", &doc};
  TestVideoDocument document{&doc, &tlc, project};
  // 161 x 121 at 24 frames a second.
  auto movie = std::make_unique<TVostMasterMovie>(&document, 3);
  const VostTime frame = doc.GetVideoFrameVostDuration();
  VostErr err;
  TVostWSObjPos pos{&tlc, 0, 0, 0};
  auto* clip = new TVideoClip("long", source, &document, nullptr, &err, pos);
  ASSERT_TRUE(err.IsOK());
  ASSERT_EQ(clip->GetDuration(), kFrames * frame);

  VostPictureCache& cache = movie->GetOriginalTrack()->GetPictureCache();
  const size_t pictureBytes = size_t(movie->GetWidth()) * movie->GetHeight() * 4;
  const size_t bound = 16 * pictureBytes + pictureBytes / 2;
  cache.SetLimit(bound);

  std::vector<QTImage> held;
  std::vector<QTImage> copies;
  size_t most = 0;
  for (int k = 0; k < kFrames; ++k) {
    const QTImage picture = clip->GetPict(k * frame);
    ASSERT_FALSE(picture.IsNull()) << "frame " << k;
    most = std::max(most, cache.GetBytes());
    if (k % 1000 == 0) {
      held.push_back(picture);
      copies.push_back(QTImage(picture.Width(), picture.Height()));
      std::memcpy(copies.back().MakeWritable(), picture.Data(), picture.Stride() * size_t(picture.Height()));
    }
  }
  EXPECT_LE(most, bound);
  EXPECT_EQ(cache.GetCount(), 16u);
  // The most recent frame is asked again from the cache, the first long gone.
  EXPECT_EQ(clip->GetPict((kFrames - 1) * frame).Data(), clip->GetPict((kFrames - 1) * frame).Data());
  EXPECT_FALSE(cache.Contains(0, 0));
  for (size_t i = 0; i < held.size(); ++i)
    EXPECT_EQ(std::memcmp(held[i].Data(), copies[i].Data(), held[i].Stride() * size_t(held[i].Height())), 0)
        << "picture " << i;

  movie.reset();
  while (tlc.GetChildrenCount() > 0)
    delete tlc.GetChild(0);
}

}  // namespace
