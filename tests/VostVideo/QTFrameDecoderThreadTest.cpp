// The timeline decodes thumbnails on a worker thread while playback decodes on its own:
// each thread has its own decoder (and renderer) over the same files.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Platform/Movie/MovieTestSupport.h"
#include "Platform/Movie/QTFrameDecoder.h"
#include "Platform/Movie/QTMediaFile.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTMovieRenderer.h"
#include "support/TestFolder.h"

namespace {

constexpr int kFrames = 30;

// Null pictures never count as equal, so a decode that fails on both sides cannot pass as a match.
bool SamePixels(const QTImage& a, const QTImage& b) {
  return !a.IsNull() && !b.IsNull() && a.Width() == b.Width() && a.Height() == b.Height() &&
         std::memcmp(a.Data(), b.Data(), a.Stride() * a.Height()) == 0;
}

// Every frame, in an order of the thread's own, through a decoder of the thread's own.
std::vector<QTImage> DecodeAll(const std::string& path, bool backwards) {
  // Sized in advance so that a picture can be stored by frame number in either direction. If the
  // file cannot be opened, the null pictures returned make every comparison fail.
  std::vector<QTImage> pictures(kFrames);
  std::unique_ptr<QTFrameDecoder> decoder;
  if (QTFrameDecoder::Open(path, 1, decoder) != kQTNoErr)
    return pictures;
  for (int i = 0; i < kFrames; ++i) {
    // Backwards, i = 0 gives frame 29 and i = 29 gives frame 0, so the decoder has to seek against
    // the order of the file.
    const int k = backwards ? kFrames - 1 - i : i;
    pictures[k] = decoder->PictureAt(k, 25);
  }
  return pictures;
}

TEST(FrameDecoderThreadTest, DecodersOnSeveralThreadsGiveTheFramesOfOneThread) {
  TestFolder folder;
  const std::string path = folder.Path() + "/movie.mov";
  ASSERT_TRUE(WriteColourMovie(path, kFrames, 64, 48, 25, 1));
  const std::vector<QTImage> reference = DecodeAll(path, false);

  // Given its full size before the threads start: each thread writes only its own element, so no
  // lock is needed and the elements do not move.
  std::vector<std::vector<QTImage>> results(4);
  std::vector<std::thread> threads;
  // The index is captured by value because the loop changes it while threads run. Odd threads
  // decode backwards.
  for (size_t t = 0; t < results.size(); ++t)
    threads.emplace_back([&, t] { results[t] = DecodeAll(path, t % 2 == 1); });
  for (std::thread& thread : threads)
    thread.join();
  for (size_t t = 0; t < results.size(); ++t)
    for (int k = 0; k < kFrames; ++k)
      EXPECT_TRUE(SamePixels(results[t][k], reference[k])) << "thread " << t << " frame " << k;
}

TEST(FrameDecoderThreadTest, RenderersOnTwoThreadsReadOneMovieModel) {
  TestFolder folder;
  const std::string path = folder.Path() + "/movie.mov";
  ASSERT_TRUE(WriteColourMovie(path, kFrames, 64, 48, 25, 1));
  std::unique_ptr<QTMovie> movie;
  ASSERT_EQ(QTMediaFile::LoadMovie(path, movie), kQTNoErr);
  // The length of one frame in the movie's own time units.
  const QTTimeValue frame = movie->GetTimeScale() / 25;
  std::vector<QTImage> shown[2];
  // Both threads read the same movie without a lock, but each has its own renderer and fills its
  // own vector. The vectors are compared only after both joins.
  std::thread thumbnails([&] {
    QTMovieRenderer renderer;
    for (int k = 0; k < kFrames; k += 3)
      shown[0].push_back(renderer.GetMoviePicture(*movie, k * frame));
  });
  std::thread playback([&] {
    QTMovieRenderer renderer;
    for (int k = 0; k < kFrames; k += 3)
      shown[1].push_back(renderer.GetMoviePicture(*movie, k * frame));
  });
  thumbnails.join();
  playback.join();
  ASSERT_EQ(shown[0].size(), shown[1].size());
  for (size_t i = 0; i < shown[0].size(); ++i)
    EXPECT_TRUE(SamePixels(shown[0][i], shown[1][i])) << "picture " << i;
}

}  // namespace
