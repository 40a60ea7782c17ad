/*
 * Tests the movie model without any real media files: edit list arithmetic, mapping of movie time
 * to media time, copying between movies, track ids, input maps, file references and the clock. The
 * edit tests share a fixture with one video track whose media is filled but not yet inserted, so
 * each test begins with an empty edit list and builds its own. Times are integers in units of a
 * movie's or a media's scale, and the expected values are exact.
 */
#include "Platform/Movie/QTMovie.h"

#include <gtest/gtest.h>

// GoogleTest finds this by argument-dependent lookup, so it stands in the global namespace beside
// QTEdit and not in the unnamed one below. The fields print in the order used by the expected
// lists.
void PrintTo(const QTEdit& edit, std::ostream* os)
{
  *os << "{" << edit.duration << ", " << edit.mediaTime << ", " << edit.mediaDuration << "}";
}

namespace {

// A movie at scale 600 with one video track whose media holds 10 one-frame samples of
// 24 units (25 frames per second) referring to a source file.
struct EditFixture : ::testing::Test {
  QTMovie movie{600};
  QTTrack* track = nullptr;
  QTMedia* media = nullptr;

  void SetUp() override
  {
    track = movie.NewTrack(64, 48, 0);
    media = track->NewMedia(kQTVideoMediaType, 600);
    QTSampleDescription desc;
    desc.dataFormat = QTMakeFourCC("raw ");
    desc.dataRefIndex = media->AddDataRef("/media/source.mov");
    QTSampleRun run;
    // Ten samples of 24 units give a media duration of 240, the figure the tests insert and
    // overrun.
    run.sampleDuration = 24;
    run.count = 10;
    run.descIndex = media->AddSampleDescription(desc);
    // Sample n refers to source frame n at 25 per second, and 24/600 s is exactly one such frame.
    // Media time 72, for example, is source frame 3.
    run.sourceStart = 0;
    run.sourceStep = 1;
    run.sourceScale = 25;
    media->AddSampleRun(run);
  }
};

using Edits = std::vector<QTEdit>;

// Each step edits the list left by the one before, so the order of the table matters. An edit with
// media time -1 and media duration 0 is empty.
TEST_F(EditFixture, EditOperationsGiveExactSegmentLists)
{
  struct Step {
    const char* what;
    std::function<QTStatus(QTTrack&)> apply;
    Edits expected;
  };
  // Deleting 48 to 72 leaves 168 units that resume at media time 72. After the empty insert, that
  // edit starts at 24 + 100 + 24 = 148; scaling it to 84 keeps its 168 media units. The delete at
  // 200 then leaves 52 track units, hence 104 of media. The track now ends at 200, so an insert at
  // 300 first adds 100 empty units, and the two empty edits stay separate. Removing the first 124
  // units drops exactly the first two edits.
  const std::vector<Step> steps = {
      {"insert media", [](QTTrack& t) { return t.InsertMedia(0, 0, 240); }, {{240, 0, 240}}},
      {"delete middle", [](QTTrack& t) { return t.DeleteSegment(48, 24); }, {{48, 0, 48}, {168, 72, 168}}},
      {"insert empty", [](QTTrack& t) { return t.InsertEmptySegment(24, 100); },
       {{24, 0, 24}, {100, -1, 0}, {24, 24, 24}, {168, 72, 168}}},
      {"scale to double speed", [](QTTrack& t) { return t.ScaleSegment(148, 168, 84); },
       {{24, 0, 24}, {100, -1, 0}, {24, 24, 24}, {84, 72, 168}}},
      {"delete past end is clipped", [](QTTrack& t) { return t.DeleteSegment(200, 1000); },
       {{24, 0, 24}, {100, -1, 0}, {24, 24, 24}, {52, 72, 104}}},
      {"insert empty beyond end pads", [](QTTrack& t) { return t.InsertEmptySegment(300, 10); },
       {{24, 0, 24}, {100, -1, 0}, {24, 24, 24}, {52, 72, 104}, {100, -1, 0}, {10, -1, 0}}},
      {"delete from the start", [](QTTrack& t) { return t.DeleteSegment(0, 124); },
       {{24, 24, 24}, {52, 72, 104}, {100, -1, 0}, {10, -1, 0}}},
      {"offset puts one empty edit first", [](QTTrack& t) { return t.SetOffset(30); },
       {{30, -1, 0}, {24, 24, 24}, {52, 72, 104}, {100, -1, 0}, {10, -1, 0}}},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(step.apply(*track), kQTNoErr) << step.what;
    EXPECT_EQ(track->GetEdits(), step.expected) << step.what;
  }
}

TEST_F(EditFixture, BadArgumentsAreRefusedAndChangeNothing)
{
  ASSERT_EQ(track->InsertMedia(0, 0, 240), kQTNoErr);
  const Edits before = track->GetEdits();
  EXPECT_EQ(track->InsertMedia(0, 200, 100), kQTInvalidDurationErr); // past the media's end
  EXPECT_EQ(track->InsertMedia(-1, 0, 24), kQTParamErr);
  // The range 200 to 300 runs past the track's end at 240. Scaling refuses that, whereas deleting
  // clips it.
  EXPECT_EQ(track->ScaleSegment(200, 100, 50), kQTInvalidDurationErr);
  EXPECT_EQ(track->DeleteSegment(-5, 10), kQTParamErr);
  EXPECT_EQ(track->GetEdits(), before);
}

TEST_F(EditFixture, ScaledSegmentMapsMovieTimeToMediaTime)
{
  ASSERT_EQ(track->InsertMedia(0, 0, 240), kQTNoErr);
  ASSERT_EQ(track->ScaleSegment(0, 240, 120), kQTNoErr);
  // 240 media units now play in 120, so movie time 24 lands on media time 48 and every second
  // sample is skipped.
  for (int k = 0; k < 5; ++k) {
    QTTimeValue mediaTime = -1;
    ASSERT_TRUE(track->GetMediaTimeAt(24 * k, mediaTime));
    EXPECT_EQ(mediaTime, 48 * k) << "frame " << k;
  }
  QTTimeValue unused = 0;
  // The end is exclusive: 120 is the first time outside the track.
  EXPECT_FALSE(track->GetMediaTimeAt(120, unused));
}

TEST_F(EditFixture, SegmentCopiedFromAnotherMovieKeepsItsSourceFrames)
{
  ASSERT_EQ(track->InsertMedia(0, 0, 240), kQTNoErr);
  QTMovie other(2997);
  QTTrack* dest = other.NewTrack(64, 48, 0);
  // The new media is empty and has another time scale, so the copy must bring its own runs and
  // file reference and convert the durations.
  dest->NewMedia(kQTVideoMediaType, 2997);
  ASSERT_EQ(dest->InsertSegmentFrom(*track, 48, 72, 0), kQTNoErr);
  // 72 units at 600 are 3 frames: 359.64 units at 2997, rounded to 360.
  EXPECT_EQ(dest->GetDuration(), 360);
  const QTMedia& copied = *dest->GetMedia();
  ASSERT_EQ(copied.GetRuns().size(), 1u);
  // The copied 72 units hold 72 / 24 = 3 samples, and starting at 48 skips 48 / 24 = 2 source
  // frames.
  EXPECT_EQ(copied.GetRuns()[0].count, 3);
  EXPECT_EQ(copied.GetRuns()[0].sourceStart, 2);
  EXPECT_EQ(copied.GetDataRefs(), std::vector<std::string>{"/media/source.mov"});
}

TEST_F(EditFixture, NextInterestingTimeStepsThroughSamplesAndEdits)
{
  ASSERT_EQ(track->InsertEmptySegment(0, 100), kQTNoErr);
  ASSERT_EQ(track->InsertMedia(100, 0, 72), kQTNoErr);
  const uint32_t flags = kQTNextTimeMediaSample | kQTNextTimeVisualOnly;
  // The answer is strictly later than the start: 100 gives 124, not 100. The leading empty edit is
  // passed over, the track's end at 172 still counts, and -1 means nothing follows.
  const std::vector<std::pair<QTTimeValue, QTTimeValue>> cases = {
      {-1, 100}, {0, 100}, {100, 124}, {123, 124}, {124, 148}, {148, 172}, {172, -1}};
  for (const auto& [start, next] : cases)
    EXPECT_EQ(movie.GetNextInterestingTime(flags, start), next) << "from " << start;
  // A disabled track offers no times at all.
  track->SetEnabled(false);
  EXPECT_EQ(movie.GetNextInterestingTime(flags, 0), -1);
}

TEST(QTMovieTest, TrackIdsStayStableWhenTracksGo)
{
  QTMovie movie;
  QTTrack* first = movie.NewTrack(10, 10, 0);
  QTTrack* second = movie.NewTrack(10, 10, 0);
  EXPECT_EQ(first->GetID(), 1u);
  EXPECT_EQ(second->GetID(), 2u);
  movie.DisposeTrack(first);
  // The id 1 just freed is not given out again, so an old reference to it can't reach a newer
  // track.
  EXPECT_EQ(movie.NewTrack(10, 10, 0)->GetID(), 3u);
  // GetTrack looks up by id, not by position: the surviving track is now first but still answers
  // to 2.
  EXPECT_EQ(movie.GetTrack(2), second);
  EXPECT_EQ(movie.GetTrack(1), nullptr);
  // Asking for an id in use yields null and no track.
  EXPECT_EQ(movie.NewTrackWithID(2, 1, 1, 0), nullptr);
}

TEST(QTMovieTest, InsertMovieSegmentMakesTracksAndRepointsReferences)
{
  QTMovie source(600);
  QTTrack* picture = source.NewTrack(64, 48, 0);
  QTMedia* media = picture->NewMedia(kQTVideoMediaType, 600);
  QTSampleDescription desc{QTMakeFourCC("raw "), media->AddDataRef("/a.mov")};
  // The same run as in the fixture: 24 units per sample, 10 samples, source frames from 0 in steps
  // of 1 at 25 per second.
  QTSampleRun run{24, 10, media->AddSampleDescription(desc), 0, 1, 25, nullptr};
  media->AddSampleRun(run);
  ASSERT_EQ(picture->InsertMedia(0, 0, 240), kQTNoErr);
  QTTrack* effect = source.NewTrack(64, 48, 0);
  QTMedia* effectMedia = effect->NewMedia(kQTVideoMediaType, 600);
  const uint32_t effectDesc = effectMedia->AddSampleDescription({QTMakeFourCC("dslv"), effectMedia->AddDataRef("")});
  effectMedia->AddMediaSample({1, 2, 3}, 240, effectDesc);
  ASSERT_EQ(effect->InsertMedia(0, 0, 240), kQTNoErr);
  // The returned index ties the input map entry to this reference, so the map itself holds no
  // track id and can be copied unchanged.
  const uint32_t index = effect->AddReference(kQTSourceReference, picture->GetID());
  effect->SetInputMap({{index, kQTVideoMediaType, QTMakeFourCC("srcA")}});

  QTMovie dest(600);
  dest.NewTrack(8, 8, 1)->NewMedia(kQTSoundMediaType, 48000); // matched by index, other type
  // The source's first track can't go into the sound track at the same position, so both source
  // tracks get new ones, three in all. In the destination, id 1 belongs to the sound track, so the
  // copied reference has to be rewritten to the id of the copied picture.
  ASSERT_EQ(dest.InsertSegmentFrom(source, 24, 96, 0), kQTNoErr);
  ASSERT_EQ(dest.GetTrackCount(), 3u);
  const QTTrack* copiedPicture = dest.GetIndTrack(2);
  const QTTrack* copiedEffect = dest.GetIndTrack(3);
  EXPECT_EQ(copiedPicture->GetDuration(), 96);
  EXPECT_EQ(copiedEffect->GetReferences(kQTSourceReference), std::vector<uint32_t>{copiedPicture->GetID()});
  EXPECT_EQ(copiedEffect->GetInputMap(), effect->GetInputMap());
  EXPECT_EQ(copiedEffect->GetKind(), QTTrackKind::Effect);
}

TEST(QTMovieTest, InputMapInAtomFormBecomesEntries)
{
  QTMovie movie;
  QTTrack* effect = movie.NewTrack(8, 8, 0);
  QTAtomContainer map = nullptr;
  ASSERT_EQ(QTNewAtomContainer(&map), kQTAtomNoErr);
  const char* names[2] = {"srcA", "srcB"};
  for (int i = 0; i < 2; ++i) {
    QTAtom input = 0;
    // The child's id, 1 or 2, becomes the index of the resulting entry.
    ASSERT_EQ(QTInsertChild(map, kParentAtomIsContainer, 0x696E, i + 1, 0, 0, nullptr, &input), kQTAtomNoErr);
    ASSERT_EQ(QTInsertChild(map, input, 0x7479, 1, 0, 4, "vide", nullptr), kQTAtomNoErr);
    ASSERT_EQ(QTInsertChild(map, input, QTMakeFourCC("dtst"), 1, 0, 4, names[i], nullptr), kQTAtomNoErr);
  }
  ASSERT_EQ(effect->SetInputMap(map), kQTNoErr);
  EXPECT_EQ(effect->GetInputMap(), (std::vector<QTInputMapEntry>{{1, kQTVideoMediaType, QTMakeFourCC("srcA")},
                                                                 {2, kQTVideoMediaType, QTMakeFourCC("srcB")}}));
  // An input without its name is refused and the map stays as it was.
  QTAtom broken = 0;
  ASSERT_EQ(QTInsertChild(map, kParentAtomIsContainer, 0x696E, 3, 0, 0, nullptr, &broken), kQTAtomNoErr);
  ASSERT_EQ(QTInsertChild(map, broken, 0x7479, 1, 0, 4, "vide", nullptr), kQTAtomNoErr);
  // The third input has a type but no name. Refusing the whole container keeps the two entries set
  // earlier, rather than a partly replaced map.
  EXPECT_EQ(effect->SetInputMap(map), kQTParamErr);
  EXPECT_EQ(effect->GetInputMap().size(), 2u);
  // SetInputMap does not take over the container, which was extended and passed again after the
  // first call, so it is disposed of here.
  QTDisposeAtomContainer(map);
}

TEST(QTMovieTest, ReplaceMediaReferencesMatchesWholePathsOnly)
{
  QTMovie movie;
  QTMedia* media = movie.NewTrack(1, 1, 0)->NewMedia(kQTVideoMediaType, 600);
  media->AddDataRef("/x/clip.mov");
  media->AddDataRef("/x/clip.mov2");
  // The result is the number of references changed. The second path merely begins with the
  // searched one and has to survive.
  EXPECT_EQ(movie.ReplaceMediaReferences("/x/clip.mov", "/y/background.mov"), 1);
  EXPECT_EQ(media->GetDataRefs(), (std::vector<std::string>{"/y/background.mov", "/x/clip.mov2"}));
}

TEST(QTMovieTest, ClockRunsAtTheMovieScaleAndStops)
{
  QTMovieClock clock(600);
  // Passing explicit time points keeps the test independent of how fast it runs.
  const auto t0 = QTMovieClock::Clock::now();
  clock.SetValueAt(1200, t0);
  clock.StartAt(t0);
  // Half a second at 600 units per second adds 300 to 1200.
  EXPECT_EQ(clock.GetValueAt(t0 + std::chrono::milliseconds(500)), 1500);
  clock.StopAt(t0 + std::chrono::seconds(1));
  // The value froze one second in, at 1200 + 600, however late it is asked for.
  EXPECT_EQ(clock.GetValueAt(t0 + std::chrono::seconds(5)), 1800);
  EXPECT_FALSE(clock.IsRunning());
  // Changing the scale keeps the moment and converts the value: 1800 / 600 = 3 s, and 3 * 2997 =
  // 8991.
  clock.SetScale(2997);
  EXPECT_EQ(clock.GetValue(), 8991);
}

} // namespace
