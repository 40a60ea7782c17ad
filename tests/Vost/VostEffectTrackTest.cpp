// Effect descriptions laid into movie tracks, and effect tracks fed by source tracks.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Platform/Movie/MovieTestSupport.h"
#include "Platform/Movie/QTEffectCatalog.h"
#include "Platform/Movie/QTMediaFile.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTMovieRenderer.h"
#include "Source/Vost/VostEffectDesc.h"
#include "Source/Vost/VostEffectDocumentServices.h"
#include "support/AtomContainerOwner.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 48 kHz audio frames, a PAL working movie at 600 units a second, 24 units a frame.
class PalDocument : public VostEffectDocumentServices {
public:
  // 80 audio frames make one movie unit, so 48000 frames become 600 units, one second.
  QTTimeValue TimeValueFromVostTime(VostTime time) const override { return QTRescale(time, 600, 48000); }
  int32_t GetWorkingMovieWidth() const override { return 720; }
  int32_t GetWorkingMovieHeight() const override { return 576; }
  QTTimeValue GetWorkingMovieFrameDuration() const override { return 24; }
};

// The track begins as one empty edit of 6000 units, ten seconds, so whatever a description adds
// shows as a change in the edit list. Movie and media share the scale of 600, so a span has the
// same length in both.
class EffectTrackTest : public testing::Test {
protected:
  void SetUp() override {
    track = movie.NewTrack(720, 576, 0);
    track->NewMedia(kQTVideoMediaType, 600);
    ASSERT_EQ(track->InsertEmptySegment(0, 6000), kQTNoErr);
    FillFadeEffectDesc(fade.c, 0, 100);
  }
  QTMovie movie{600};
  QTTrack* track = nullptr;
  AtomContainerOwner fade;
  PalDocument doc;
};

}  // namespace

TEST_F(EffectTrackTest, DescriptionBecomesOneEffectSampleOverItsSpan) {
  CopyEffectDescIntoTrack(doc, track, fade.c, 48000, 96000);
  const QTMedia& media = *track->GetMedia();
  ASSERT_EQ(media.GetRuns().size(), 1u);
  const QTSampleRun& run = media.GetRuns()[0];
  EXPECT_EQ(run.count, 1);
  EXPECT_EQ(run.sampleDuration, 600);
  ASSERT_TRUE(run.data);
  EXPECT_EQ(*run.data, fade.Flat());
  const QTSampleDescription* image = media.GetSampleDescription(run.descIndex);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->dataFormat, QTMakeFourCC("rgbb"));
  EXPECT_EQ(image->vendor, QTMakeFourCC("appl"));
  EXPECT_EQ(image->width, 720);
  EXPECT_EQ(image->height, 576);
  // An edit is its track duration, media start and media duration, with a media start of -1 for an
  // empty stretch. Frames 48000 to 96000 are units 600 to 1200, so the sample splits the empty
  // edit into 600 before and 4800 after, and the total stays 6000.
  EXPECT_EQ(track->GetEdits(), (std::vector<QTEdit>{{600, -1, 0}, {600, 0, 600}, {4800, -1, 0}}));
}

TEST_F(EffectTrackTest, SpanShorterThanAVideoFrameAddsNoSample) {
  // 23 movie units: one unit short of a frame.
  CopyEffectDescIntoTrack(doc, track, fade.c, 48000, 48000 + 1840);
  EXPECT_TRUE(track->GetMedia()->GetRuns().empty());
  EXPECT_EQ(track->GetEdits(), (std::vector<QTEdit>{{6000, -1, 0}}));
  // 1920 audio frames are 24 units, exactly one video frame, which is already long enough for a
  // sample.
  CopyEffectDescIntoTrack(doc, track, fade.c, 48000, 48000 + 1920);
  EXPECT_EQ(track->GetMedia()->GetRuns().size(), 1u);
}

TEST_F(EffectTrackTest, SecondDescriptionReplacesThePartItCovers) {
  CopyEffectDescIntoTrack(doc, track, fade.c, 0, 96000);
  AtomContainerOwner out;
  FillFadeEffectDesc(out.c, 100, 0);
  CopyEffectDescIntoTrack(doc, track, out.c, 48000, 96000);
  // The first description fills units 0 to 1200 with media 0 to 1200. The second appends its own
  // 600 units of media at 1200 and takes over track units 600 to 1200, so the first edit is cut to
  // 600 and nothing after it shifts.
  EXPECT_EQ(track->GetEdits(), (std::vector<QTEdit>{{600, 0, 600}, {600, 1200, 600}, {4800, -1, 0}}));
  EXPECT_EQ(track->GetDuration(), 6000);
}

TEST(EffectTrack, TwoSourceEffectTrackIsFedBySourceAAndSourceB) {
  TestFolder folder;
  const std::string path = folder.Path() + "/two.mov";
  ASSERT_TRUE(WriteColourMovie(path, 8, 16, 16, 25, 1, 2));
  std::unique_ptr<QTMovie> movie;
  ASSERT_EQ(QTMediaFile::LoadMovie(path, movie), kQTNoErr);
  QTTrack* a = movie->GetIndTrackType(1, kQTVideoMediaType);
  QTTrack* b = movie->GetIndTrackType(2, kQTVideoMediaType);
  ASSERT_TRUE(a && b);

  AtomContainerOwner desc;
  AtomContainerOwner source;
  // The code is spelled out byte by byte, so its order in the atom does not depend on the
  // machine's byte order.
  uint8_t code[4] = {'d', 's', 'l', 'v'};
  QTInsertChild(source.c, kParentAtomIsContainer, kVostEffectWhatAtom, 1, 0, 4, code, nullptr);
  QTAtomContainer made = nullptr;
  GetCopyOfTransitionEffect(source.c, made, 0.0f, 1.0f);
  // The swap hands the new container to desc and leaves the one desc held before in made, where
  // the next line disposes of it; a plain assignment would lose that handle.
  std::swap(desc.c, made);
  QTDisposeAtomContainer(made);
  AddEffectSources(desc.c, 2);

  QTTrack* effect = CreateTrackForEffect(*movie, a, b, desc.c);
  ASSERT_NE(effect, nullptr);
  // The order matters: input map entries 1 and 2 below refer to these references by position, so a
  // feeds srcA and b feeds srcB.
  EXPECT_EQ(effect->GetReferences(kQTSourceReference), (std::vector<uint32_t>{a->GetID(), b->GetID()}));
  EXPECT_EQ(effect->GetInputMap(),
            (std::vector<QTInputMapEntry>{{1, kQTVideoMediaType, QTMakeFourCC("srcA")},
                                          {2, kQTVideoMediaType, QTMakeFourCC("srcB")}}));
  EXPECT_EQ(effect->GetDuration(), std::min(a->GetDuration(), b->GetDuration()));
  EXPECT_EQ(effect->GetWidth(), a->GetWidth());

  // The movie shows the catalogue's rendering of the two sources at each time.
  QTMovieRenderer renderer;
  const QTTimeValue duration = effect->GetDuration();
  // The transition runs from 0 to 1 over the track's duration, so these times are rendered at
  // about 0, a quarter and a half of its progress.
  for (const QTTimeValue t : {QTTimeValue(0), duration / 4, duration / 2}) {
    const QTImage pa = renderer.GetTrackPicture(*a, t);
    const QTImage pb = renderer.GetTrackPicture(*b, t);
    const QTImage expected =
        QTEffectCatalog::Render(desc.Flat(), double(t) / double(duration), pa, pb, 16, 16);
    const QTImage shown = renderer.GetMoviePicture(*movie, t);
    ASSERT_FALSE(shown.IsNull());
    EXPECT_EQ(shown.At(8, 8), expected.At(8, 8)) << t;
  }
  // Guards the comparisons above: they could also hold for a picture that stays the same
  // throughout, so the centre pixel must change between the start and the middle.
  EXPECT_NE(renderer.GetMoviePicture(*movie, 0).At(8, 8), renderer.GetMoviePicture(*movie, duration / 2).At(8, 8));
}
