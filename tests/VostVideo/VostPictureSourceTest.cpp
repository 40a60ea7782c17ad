// Thumbnails off the interface thread: the interface thread maps a clip time to a picture
// source, a worker decodes it with a decoder of its own, and gets, pixel for pixel, what the
// working movie gives on the interface thread.
#include "Source/Vost/VostPictureSource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Movie/MovieTestSupport.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostMasterMovieParts.h"
#include "Source/Vost/TVostTLC.h"
#include "VostVideo/VostVideoTestSupport.h"
#include "support/TestFolder.h"

using namespace vost_video_test;
namespace fs = std::filesystem;

namespace {

// 161 x 121 at 24 frames a second: small pictures keep the test quick.
constexpr int32_t kSmallCodecType = 3;
constexpr int kPictureSourceFrames = 48;
constexpr FrameColour kStillColour{200, 40, 40};

bool SamePicturePixels(const QTImage& a, const QTImage& b) {
  return !a.IsNull() && !b.IsNull() && a.Width() == b.Width() && a.Height() == b.Height() &&
         std::memcmp(a.Data(), b.Data(), a.Stride() * size_t(a.Height())) == 0;
}

bool NearColour(QTPixel p, FrameColour c) {
  return std::abs(p.r - c.r) <= 6 && std::abs(p.g - c.g) <= 6 && std::abs(p.b - c.b) <= 6;
}

// A document at 24 frames a second holding a moved clip, a trimmed clip, a clip inside a
// container and a still clip, each on its own stretch of the timeline, all made from
// FFmpeg-written sources.
class PictureSourceTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    sSources = new TestFolder("picture-source-sources");
    ASSERT_TRUE(WriteColourMovie(Source("movie.mov"), kPictureSourceFrames, 32, 24, 24, 1));
    ASSERT_TRUE(WriteStillPicture(Source("still.png"), 40, 30, kStillColour));
  }
  static void TearDownTestSuite() {
    delete sSources;
    sSources = nullptr;
  }
  static std::string Source(const std::string& name) { return sSources->Path() + "/" + name; }

  PictureSourceTest() {
    fs::create_directory(fProject);
    fMovie = std::make_unique<TVostMasterMovie>(&fDocument, kSmallCodecType);
    fFrame = fDoc.GetVideoFrameVostDuration();
  }
  ~PictureSourceTest() override {
    fMovie.reset();
    while (fTLC.GetChildrenCount() > 0)
      delete fTLC.GetChild(0);
  }

  // A clip of a source file placed at a frame of a parent; owned by the parent.
  TVideoClip* Import(const std::string& name, TVostWSObj* parent, VostTime startFrame) {
    VostErr err;
    TVostWSObjPos pos{parent, 0, startFrame * fFrame, 0};
    auto clip = std::make_unique<TVideoClip>(name.c_str(), Source(name), &fDocument, nullptr, &err, pos);
    EXPECT_TRUE(err.IsOK());
    EXPECT_EQ(clip->GetParent(), parent);
    return clip.release();
  }

  TestFolder fFolder{"picture-source"};
  std::string fProject = fFolder.Path() + "/project";
  TVostDoc fDoc{kRate};
  TVostTLC fTLC{"tlc", &fDoc};
  TestVideoDocument fDocument{&fDoc, &fTLC, fProject};
  std::unique_ptr<TVostMasterMovie> fMovie;
  VostTime fFrame = 0;
  static TestFolder* sSources;
};

TestFolder* PictureSourceTest::sSources = nullptr;

// One row of the mapping table: a clip, a time on it (in frames) and what it shows there.
struct Row {
  const char* what;
  TVideoObject* object;
  VostTime frame;
  // The source frame shown, -1 for the still, -2 for no picture at all.
  int shows;
  // The time is the clip's visible start, where the working movie can composite a still.
  bool atVisibleStart;
  TVideoObject* ancestor;
};

TEST_F(PictureSourceTest, AWorkerDecodingThroughTheMappingGetsTheWorkingMoviesPictures) {
  TVideoClip* moved = Import("movie.mov", &fTLC, 10);
  moved->SetPos({&fTLC, 0, 30 * fFrame, 0});
  TVideoClip* trimmed = Import("movie.mov", &fTLC, 100);
  trimmed->SetStartTrim(6 * fFrame);
  trimmed->SetEndTrim(4 * fFrame);
  trimmed->SetPos({&fTLC, 0, trimmed->GetTrimmedChunkList()->GetStartTime(), 0});
  auto* track = new TVostContainer("track", &fDoc);
  track->_SetPos({&fTLC, 0, 200 * fFrame, 1});
  TVideoClip* nested = Import("movie.mov", track, 10);
  TVideoClip* still = Import("still.png", &fTLC, 300);
  ASSERT_EQ(moved->GetAbsoluteStartTimeOfVideoClip(false), 30 * fFrame);
  ASSERT_EQ(trimmed->GetDuration(), (kPictureSourceFrames - 10) * fFrame);
  ASSERT_EQ(nested->GetAbsoluteStartTimeOfVideoClip(false), 210 * fFrame);
  ASSERT_GT(still->GetDuration(), 100 * fFrame);

  const Row rows[] = {
      {"moved, at its start", moved, 0, 0, true, &fTLC},
      {"moved, inside", moved, 5, 5, false, nullptr},
      {"moved, last frame", moved, kPictureSourceFrames - 1, kPictureSourceFrames - 1, false, nullptr},
      {"trimmed, at its start", trimmed, 0, 6, true, &fTLC},
      {"trimmed, inside", trimmed, 3, 9, false, nullptr},
      {"trimmed, last frame", trimmed, kPictureSourceFrames - 11, kPictureSourceFrames - 5, false, nullptr},
      {"nested, at its start", nested, 0, 0, true, track},
      {"nested, inside", nested, 7, 7, false, nullptr},
      {"still, at its start", still, 0, -1, true, &fTLC},
      {"still, far inside", still, 100, -1, false, nullptr},
      {"before the clip", moved, -1, -2, false, nullptr},
      {"at the clip's end", moved, kPictureSourceFrames, -2, false, nullptr},
      {"inside the trims", trimmed, kPictureSourceFrames - 10, -2, false, nullptr},
      {"a container", track, 12, -2, false, nullptr},
  };

  // The interface thread maps every row...
  std::vector<VostPictureSource> sources(std::size(rows));
  std::vector<bool> mapped(std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i)
    mapped[i] = VostGetPictureSource(*rows[i].object, rows[i].frame * fFrame, sources[i]);
  // ...and a worker decodes them with a decoder of its own.
  std::vector<QTImage> decoded(std::size(rows));
  std::thread worker([&] {
    VostPictureDecoder decoder;
    for (size_t i = 0; i < std::size(rows); ++i)
      if (mapped[i])
        decoded[i] = decoder.Decode(sources[i]);
  });
  worker.join();

  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.what);
    const QTImage shown = row.object->GetPict(row.frame * fFrame);
    if (row.shows == -2) {
      EXPECT_FALSE(mapped[i]);
      EXPECT_TRUE(shown.IsNull());
      continue;
    }
    ASSERT_TRUE(mapped[i]);
    const auto* clip = static_cast<const TVideoClip*>(row.object);
    EXPECT_EQ(sources[i].path, clip->GetTrimmedChunkList()->GetChunk(0).GetFile()->GetFilePath());
    EXPECT_EQ(sources[i].stream, 1);
    EXPECT_EQ(sources[i].width, fMovie->GetWidth());
    EXPECT_EQ(sources[i].height, fMovie->GetHeight());
    if (row.shows >= 0) {
      EXPECT_EQ(sources[i].sourceTime, row.shows * fFrame);
    }
    EXPECT_TRUE(SamePicturePixels(decoded[i], shown));
    ASSERT_FALSE(decoded[i].IsNull());
    const QTPixel centre = decoded[i].At(decoded[i].Width() / 2, decoded[i].Height() / 2);
    EXPECT_TRUE(NearColour(centre, row.shows >= 0 ? ColourOfFrame(row.shows) : kStillColour))
        << int(centre.r) << " " << int(centre.g) << " " << int(centre.b);
    if (row.atVisibleStart) {
      const QTImage composited = fMovie->GetPictAtTime(row.object, row.ancestor,
                                                       row.object->GetAbsoluteStartTimeOfVideoClip(false));
      EXPECT_TRUE(SamePicturePixels(decoded[i], composited));
    }
  }
}

// A worker asked for a source that is gone (the file was removed after the mapping) gets no
// picture, and the next good source still decodes.
TEST_F(PictureSourceTest, AMissingFileGivesNoPictureAndTheWorkerGoesOn) {
  TVideoClip* clip = Import("movie.mov", &fTLC, 0);
  VostPictureSource good;
  ASSERT_TRUE(VostGetPictureSource(*clip, 3 * fFrame, good));
  VostPictureSource gone = good;
  gone.path = fProject + "/no-such-file.mov";
  VostPictureSource badStream = good;
  badStream.stream = 2;
  VostPictureDecoder decoder;
  EXPECT_TRUE(decoder.Decode(gone).IsNull());
  EXPECT_TRUE(decoder.Decode(badStream).IsNull());
  EXPECT_TRUE(SamePicturePixels(decoder.Decode(good), clip->GetPict(3 * fFrame)));
}

}  // namespace
