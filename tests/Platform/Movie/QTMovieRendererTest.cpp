/*
 * Renders tracks and whole movies at chosen times and checks single pixels against the colour that
 * belongs to the frame number expected there, so a wrong frame, layer, matrix or effect shows up
 * as a wrong colour. The fixture writes its colour movies once into a shared folder, and each test
 * builds its own movie from them by inserting clip segments and, where needed, an effect track fed
 * by those clips. Further tests go straight to the effect catalogue and to the movie made from a
 * still picture. The last group covers which paths, extensions and file contents the loader
 * accepts, and which status it gives for the rest.
 */
#include "MovieTestSupport.h"
#include "Platform/Movie/QTEffectCatalog.h"
#include "Platform/Movie/QTMediaFile.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTMovieFile.h"
#include "Platform/Movie/QTMovieExporter.h"
#include "Platform/Movie/QTMovieRenderer.h"
#include "Platform/Movie/QTSoundReader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
// Some tests rely on this count: the order list below names frame 11 outright, and the cross-fade
// reads up to frame 9 of the same clip (3 + 6). At time scale 600 the 25 fps clip lasts 12 * 24 =
// 288 units.
constexpr int kFrames = 12;

// A null picture ends only this helper, not the calling test, because ASSERT_ returns from the
// function it stands in. Alpha is not compared.
void ExpectColour(const QTImage& image, int x, int y, FrameColour c, int tolerance, const std::string& what)
{
  ASSERT_FALSE(image.IsNull()) << what;
  const QTPixel p = image.At(x, y);
  EXPECT_NEAR(p.r, c.r, tolerance) << what;
  EXPECT_NEAR(p.g, c.g, tolerance) << what;
  EXPECT_NEAR(p.b, c.b, tolerance) << what;
}

// Colour-coded movies written once for the whole suite, at 25 and at 29.97 frames/s.
class RendererTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    // The folder has to exist before Pal() and Ntsc() are called, since both build their paths
    // from it.
    sFolder = new TestFolder;
    ASSERT_TRUE(WriteColourMovie(Pal(), kFrames, kWidth, kHeight, 25, 1));
    ASSERT_TRUE(WriteColourMovie(Ntsc(), kFrames, kWidth, kHeight, 30000, 1001));
  }
  static void TearDownTestSuite()
  {
    delete sFolder;
    sFolder = nullptr;
  }
  static std::string Pal() { return sFolder->File("pal.mov"); }
  static std::string Ntsc() { return sFolder->File("ntsc.mov"); }

  // A track of `movie` showing the whole first video track of a file from time `at`.
  static QTTrack* AddClipTrack(QTMovie& movie, const std::string& path, QTTimeValue at = 0)
  {
    std::unique_ptr<QTMovie> source;
    // EXPECT_ and not ASSERT_, because the fatal macros need a function that returns void and this
    // one returns the track.
    EXPECT_EQ(QTMediaFile::LoadMovie(path, source), kQTNoErr);
    const QTTrack* from = source->GetIndTrackType(1, kQTVideoMediaType);
    QTTrack* track = movie.NewTrack(kWidth, kHeight, 0);
    track->NewMedia(kQTVideoMediaType, movie.GetTimeScale());
    // The source movie is destroyed when this function returns, so the new track has to stay
    // renderable without it.
    EXPECT_EQ(track->InsertSegmentFrom(*from, 0, from->GetDuration(), at), kQTNoErr);
    return track;
  }

  // An effect track over [0, duration) fed by the given tracks as srcA and srcB.
  static QTTrack* AddEffectTrack(QTMovie& movie, const std::vector<uint8_t>& description, QTTimeValue duration,
                                 std::vector<QTTrack*> sources)
  {
    QTTrack* effect = movie.NewTrack(kWidth, kHeight, 0);
    QTMedia* media = effect->NewMedia(kQTVideoMediaType, movie.GetTimeScale());
    QTSampleDescription desc;
    // The format code is the same for every effect; which effect runs is decided by the
    // description stored as the sample's data.
    desc.dataFormat = QTMakeFourCC("xxxx");
    desc.dataRefIndex = media->AddDataRef("");
    // One sample lasts the whole effect. The media time it was stored at is handed on to
    // InsertMedia, so the track shows exactly that sample from time 0.
    const QTTimeValue at = media->AddMediaSample(description, duration, media->AddSampleDescription(desc));
    EXPECT_EQ(effect->InsertMedia(0, at, duration), kQTNoErr);
    std::vector<QTInputMapEntry> map;
    // Order matters: the first source becomes srcA and the second srcB. There are two names, so at
    // most two sources may be passed.
    const QTFourCC names[2] = {QTMakeFourCC("srcA"), QTMakeFourCC("srcB")};
    for (size_t i = 0; i < sources.size(); ++i)
      map.push_back({effect->AddReference(kQTSourceReference, sources[i]->GetID()), kQTVideoMediaType, names[i]});
    effect->SetInputMap(map);
    return effect;
  }

  static TestFolder* sFolder;
  // GoogleTest builds a new fixture object for each test, so nothing the renderer keeps carries
  // over from one test to the next, while calls within a test share it.
  QTMovieRenderer renderer;
};

TestFolder* RendererTest::sFolder = nullptr;

TEST_F(RendererTest, FrameKComesBackExactlyAtBothTimeScales)
{
  struct Case {
    const char* what;
    std::string path;
    QTTimeScale scale;
    QTTimeValue frame;
  };
  // A frame lasts 600 / 25 = 24 units in the first case. In the second it is 2997 * 1001 / 30000 =
  // 99.9999, so 100 is a rounded length and the edge checks below would catch a lookup that slips
  // by one unit.
  const Case cases[] = {{"25 fps at 600", Pal(), 600, 24}, {"29.97 fps at 2997", Ntsc(), 2997, 100}};
  for (const Case& c : cases) {
    QTMovie movie(c.scale);
    const QTTrack* track = AddClipTrack(movie, c.path);
    // Forwards, then backwards and jumping, so that decoding on and seeking are both used.
    std::vector<int> order;
    for (int k = 0; k < kFrames; ++k)
      order.push_back(k);
    // Gives 11, 8, 5, 2.
    for (int k = kFrames - 1; k >= 0; k -= 3)
      order.push_back(k);
    // Back to the start, on to the last frame, the same frame twice running, then a single step
    // forward.
    order.insert(order.end(), {0, 11, 5, 5, 6});
    for (int k : order) {
      ExpectColour(renderer.GetTrackPicture(*track, c.frame * k), 5, 5, ColourOfFrame(k), 0,
                   std::string(c.what) + " frame " + std::to_string(k));
      // Just before the next frame still shows frame k.
      ExpectColour(renderer.GetTrackPicture(*track, c.frame * (k + 1) - 1), 5, 5, ColourOfFrame(k), 0,
                   std::string(c.what) + " end of frame " + std::to_string(k));
    }
    // The end is exclusive: at 600 the track covers 0 to 287, and time 288 gives no picture
    // instead of repeating the last frame.
    EXPECT_TRUE(renderer.GetTrackPicture(*track, c.frame * kFrames).IsNull()) << c.what;
  }
}

TEST_F(RendererTest, DVStreamFramesComeBackInAnyOrder)
{
  // Five colour-coded frames through the DV PAL encoder: lossy, so colours within a margin.
  QTMovie colours(600);
  AddClipTrack(colours, Pal());
  // Everything from unit 120 on goes, which leaves frames 0 to 4.
  colours.GetIndTrack(1)->DeleteSegment(24 * 5, 24 * kFrames);
  const std::string dv = sFolder->File("colours.dv");
  ASSERT_EQ(QTMovieExporter::Export(colours, dv, 0), kQTNoErr);
  QTMovie movie(600);
  const QTTrack* track = AddClipTrack(movie, dv);
  EXPECT_EQ(track->GetDuration(), 24 * 5);
  for (int k : {4, 0, 3, 1, 2, 2, 4}) {
    // Asks half a frame in and looks at the middle of the picture, away from frame boundaries and
    // picture edges.
    const QTImage picture = renderer.GetTrackPicture(*track, 24 * k + 12);
    ExpectColour(picture, 32, 24, ColourOfFrame(k), 12, "DV frame " + std::to_string(k));
  }
}

TEST_F(RendererTest, EachVideoStreamOfAFileIsItsOwnTrack)
{
  const std::string path = sFolder->File("two-streams.mov");
  // The second stream's colours are numbered from 20, so its frame 3 has colour 23. The two
  // ranges, 0 to 3 and 20 to 23, do not overlap, so a picture taken from the wrong stream is
  // noticed.
  ASSERT_TRUE(WriteColourMovie(path, 4, 16, 16, 25, 1, 2));
  std::unique_ptr<QTMovie> source;
  ASSERT_EQ(QTMediaFile::LoadMovie(path, source), kQTNoErr);
  ASSERT_EQ(source->GetTrackCount(), 2u);
  QTMovie movie(600);
  for (size_t s = 1; s <= 2; ++s) {
    const QTTrack* from = source->GetIndTrack(s);
    QTTrack* track = movie.NewTrack(16, 16, 0);
    track->NewMedia(kQTVideoMediaType, 600);
    ASSERT_EQ(track->InsertSegmentFrom(*from, 0, from->GetDuration(), 0), kQTNoErr);
  }
  // The streams alternate within each frame, so one renderer has to keep its place in two streams
  // of the same file at once.
  for (int k = 0; k < 4; ++k)
    for (size_t s = 1; s <= 2; ++s)
      ExpectColour(renderer.GetTrackPicture(*movie.GetIndTrack(s), 24 * k), 2, 2, ColourOfFrame(k + 20 * int(s - 1)), 0,
                   "stream " + std::to_string(s) + " frame " + std::to_string(k));
}

TEST_F(RendererTest, SegmentScaledToDoubleSpeedShowsEveryOtherFrame)
{
  QTMovie movie(600);
  QTTrack* track = AddClipTrack(movie, Pal());
  // 288 units of media now play in 144. Track time 72 falls on media time 144, which is frame 6
  // and not frame 3.
  ASSERT_EQ(track->ScaleSegment(0, 24 * kFrames, 12 * kFrames), kQTNoErr);
  for (int k = 0; k < kFrames / 2; ++k)
    ExpectColour(renderer.GetTrackPicture(*track, 24 * k), 1, 1, ColourOfFrame(2 * k), 0, "frame " + std::to_string(k));
}

TEST_F(RendererTest, LowerLayerIsInFrontAndMatricesPlaceTracks)
{
  QTMovie movie(600);
  QTTrack* first = AddClipTrack(movie, Pal());
  QTTrack* second = AddClipTrack(movie, Ntsc());
  // At 118 the first shows frame 4 (24 units a frame), the second frame 5 (20 units a frame).
  const QTTimeValue at = 118;
  // Frame 4 of the first covers 96 to 119 and frame 5 of the second starts at about 100, so 118
  // lies within both and the two tracks show different frame numbers.
  const FrameColour firstColour = ColourOfFrame(4);
  const FrameColour secondColour = ColourOfFrame(5);
  first->SetLayer(1);
  second->SetLayer(2);
  ExpectColour(renderer.GetMoviePicture(movie, at), 10, 10, firstColour, 0, "layer 1 over layer 2");
  first->SetLayer(3);
  ExpectColour(renderer.GetMoviePicture(movie, at), 10, 10, secondColour, 0, "layer 2 over layer 3");
  // Equal layers: the track that comes first is in front.
  first->SetLayer(2);
  ExpectColour(renderer.GetMoviePicture(movie, at), 10, 10, firstColour, 0, "equal layers");
  // The front track at half size in the lower right quarter: elsewhere the back one shows.
  first->SetLayer(1);
  // A point (x, y) lands at (x / 2 + 32, y / 2 + 24), so the 64 x 48 track covers x from 32 to 63
  // and y from 24 to 47. That holds (40, 30) but not (10, 10), and it ends exactly at the movie's
  // edge, so the picture size stays the same.
  first->SetMatrix(QTMatrix{0.5, 0, 0, 0.5, 32, 24});
  const QTImage picture = renderer.GetMoviePicture(movie, at);
  EXPECT_EQ(picture.Width(), kWidth);
  EXPECT_EQ(picture.Height(), kHeight);
  ExpectColour(picture, 40, 30, firstColour, 0, "inside the scaled track");
  ExpectColour(picture, 10, 10, secondColour, 0, "outside the scaled track");
  // A disabled track does not show.
  first->SetEnabled(false);
  // The same point showed the first track a moment ago, so the change comes from disabling it
  // alone.
  ExpectColour(renderer.GetMoviePicture(movie, at), 40, 30, secondColour, 0, "disabled");
}

TEST_F(RendererTest, RGBFadeAtHalfwayHalvesEachChannel)
{
  QTMovie movie(600);
  QTTrack* clip = AddClipTrack(movie, Pal());
  const QTTimeValue duration = 24 * kFrames;
  // Each multiplier runs from 0 to 100 over the length of the effect, so its value depends on the
  // time asked for: 50 at the middle.
  AddEffectTrack(movie,
                 EffectDescription(QTEffectCatalog::kRGBBalance, {{QTMakeFourCC("rmul"), 0, 100},
                                                                  {QTMakeFourCC("gmul"), 0, 100},
                                                                  {QTMakeFourCC("bmul"), 0, 100}}),
                 duration, {clip});
  // 288 / 2 = 144, and 144 / 24 = 6, so the clip shows frame 6 there.
  const QTTimeValue half = duration / 2;
  const FrameColour source = ColourOfFrame(int(half / 24));
  // Integer division drops the half, 255 / 2 giving 127, which is why the check allows a
  // difference of 1.
  const FrameColour expected{uint8_t(source.r / 2), uint8_t(source.g / 2), uint8_t(source.b / 2)};
  ExpectColour(renderer.GetMoviePicture(movie, half), 20, 20, expected, 1, "fade at 50 %");
  // All multipliers are 0 here, so the result is black whatever the clip shows. The clip must only
  // feed the effect; drawn in front as a track of its own, it would hide this.
  ExpectColour(renderer.GetMoviePicture(movie, 0), 20, 20, FrameColour{0, 0, 0}, 0, "fade at 0 %");
}

TEST_F(RendererTest, CrossFadeMixesTheKnownColoursOfBothSourcesInProportion)
{
  // Source B is the same movie with its first six frames cut, so that at every instant the two
  // sources show frames six apart, whose colours differ in every channel.
  constexpr int kOffset = 6;
  QTMovie movie(600);
  QTTrack* a = AddClipTrack(movie, Pal());
  QTTrack* b = AddClipTrack(movie, Pal());
  // The rest of the track moves up to time 0, so at 24 * k this source shows frame k + 6.
  ASSERT_EQ(b->DeleteSegment(0, 24 * kOffset), kQTNoErr);
  const QTTimeValue duration = 24 * 4;
  // The percentage runs from 0 to 65536 over 96 units. At frame 1, time 24, it stands at 16384, a
  // quarter of the way.
  AddEffectTrack(movie, EffectDescription(QTEffectCatalog::kCrossFade, {{QTMakeFourCC("pcnt"), 0, 65536}}),
                 duration, {a, b});
  // At the start of frame k the fade has gone k quarters of the way from A to B.
  for (int k = 0; k < 4; ++k) {
    const double amount = k / 4.0;
    const FrameColour ca = ColourOfFrame(k);
    const FrameColour cb = ColourOfFrame(k + kOffset);
    // Both bytes are promoted to int before subtracting, so a fade to a darker value works: from
    // 200 to 100 at 0.25 gives 175.
    const auto mix = [amount](uint8_t x, uint8_t y) { return uint8_t(std::lround(x + (y - x) * amount)); };
    const FrameColour expected{mix(ca.r, cb.r), mix(ca.g, cb.g), mix(ca.b, cb.b)};
    ExpectColour(renderer.GetMoviePicture(movie, 24 * k), 3, 3, expected, 1,
                 "cross-fade at " + std::to_string(25 * k) + " %");
  }
}

TEST_F(RendererTest, UnknownEffectRendersAsCrossFadeAndSaysSoOnce)
{
  std::vector<std::string> warnings;
  QTEffectCatalog::SetWarningHandler([&warnings](const std::string& text) { warnings.push_back(text); });
  // Red and blue run in opposite directions, so the half-way mix of 100 in each channel cannot be
  // mistaken for either source shown unmixed.
  QTImage a(4, 4, QTPixel{200, 100, 0, 255});
  QTImage b(4, 4, QTPixel{0, 100, 200, 255});
  const auto description = EffectDescription(QTMakeFourCC("zzzz"), {});
  for (int i = 0; i < 3; ++i) {
    // The description carries no parameters, so the progress of 0.5 passed here sets the mix.
    const QTImage out = QTEffectCatalog::Render(description, 0.5, a, b, 4, 4);
    EXPECT_EQ(out.At(1, 1), (QTPixel{100, 100, 100, 255}));
  }
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("zzzz"), std::string::npos);
  QTEffectCatalog::SetWarningHandler(nullptr);
}

TEST_F(RendererTest, EffectCatalogueListsEffectsBySourceCount)
{
  QTAtomContainer list = nullptr;
  ASSERT_EQ(QTEffectCatalog::GetEffectsList(2, 2, &list), kQTNoErr);
  // Types and names come in equal numbers, and child indices count from 1, hence the loop up to
  // and including count.
  const int16_t count = QTCountChildrenOfType(list, kParentAtomIsContainer, QTMakeFourCC("type"));
  EXPECT_EQ(count, QTCountChildrenOfType(list, kParentAtomIsContainer, QTMakeFourCC("name")));
  bool hasCrossFade = false;
  for (int16_t i = 1; i <= count; ++i) {
    const QTAtom type = QTFindChildByIndex(list, kParentAtomIsContainer, QTMakeFourCC("type"), i, nullptr);
    uint8_t code[4] = {};
    ASSERT_EQ(QTCopyAtomDataToPtr(list, type, false, 4, code, nullptr), kQTAtomNoErr);
    // The code is stored with its first character in the highest byte, so it is put together byte
    // by byte and the result does not depend on the machine's byte order.
    const QTFourCC value = QTFourCC(code[0]) << 24 | QTFourCC(code[1]) << 16 | QTFourCC(code[2]) << 8 | code[3];
    ASSERT_NE(QTEffectCatalog::Find(value), nullptr);
    EXPECT_EQ(QTEffectCatalog::Find(value)->sources, 2);
    hasCrossFade = hasCrossFade || value == QTEffectCatalog::kCrossFade;
  }
  EXPECT_TRUE(hasCrossFade);
  QTDisposeAtomContainer(list);
}

TEST_F(RendererTest, StillPictureOpensAsOneFrameMovieAndStretchesOverAGap)
{
  const std::string path = sFolder->File("white.png");
  // Three slightly different values, so that swapped channels or a small colour shift would fail
  // the exact comparison.
  ASSERT_TRUE(WriteStillPicture(path, 32, 32, FrameColour{250, 251, 252}));
  std::unique_ptr<QTMovie> still;
  ASSERT_EQ(QTMediaFile::LoadMovie(path, still), kQTNoErr);
  ASSERT_EQ(still->GetTrackCount(), 1u);
  const QTTrack* picture = still->GetIndTrack(1);
  ASSERT_EQ(picture->GetKind(), QTTrackKind::Video);
  // One run holding one sample: the picture is stored once, however long it is shown.
  ASSERT_EQ(picture->GetMedia()->GetRuns().size(), 1u);
  EXPECT_EQ(picture->GetMedia()->GetRuns()[0].count, 1);
  // As a background: the one picture scaled over ten seconds of a working-size track.
  QTMovie movie(600);
  QTTrack* background = movie.NewTrack(721, 577, 0);
  background->NewMedia(kQTVideoMediaType, 600);
  ASSERT_EQ(background->InsertSegmentFrom(*picture, 0, picture->GetDuration(), 0), kQTNoErr);
  ASSERT_EQ(background->ScaleSegment(0, background->GetDuration(), 6000), kQTNoErr);
  // The first unit, the middle and the last unit of the 6000, which are ten seconds at 600.
  for (QTTimeValue t : {0, 3000, 5999}) {
    const QTImage image = renderer.GetTrackPicture(*background, t);
    ASSERT_EQ(image.Width(), 721);
    // The point lies far outside 32 x 32, so it has the picture's colour only if the picture is
    // stretched to the track's size.
    ExpectColour(image, 700, 560, FrameColour{250, 251, 252}, 0, "at " + std::to_string(t));
  }
}

TEST_F(RendererTest, StillPictureMovieIsTheMovieThePictureReadsAs)
{
  // A document's background movie is made without reading its picture back; the movie file
  // written from it must be the one reading the picture gives.
  for (const auto& [width, height] : {std::pair{32, 32}, std::pair{720, 480}}) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string path = sFolder->File("still" + size + ".png");
    ASSERT_TRUE(WriteStillPicture(path, width, height, FrameColour{255, 255, 255}));
    std::unique_ptr<QTMovie> read;
    ASSERT_EQ(QTMediaFile::LoadMovie(path, read), kQTNoErr);
    // The size is passed in by the caller and has to be the picture's real one for the two files
    // to match.
    const std::unique_ptr<QTMovie> made = QTMediaFile::StillPictureMovie(path, width, height);
    const std::string readFile = sFolder->File("read" + size + ".mov");
    const std::string madeFile = sFolder->File("made" + size + ".mov");
    ASSERT_EQ(QTMovieFile::Write(*read, readFile), kQTNoErr);
    ASSERT_EQ(QTMovieFile::Write(*made, madeFile), kQTNoErr);
    // Comparing bytes covers everything the writer stores, so a change to the movie LoadMovie
    // builds for a picture has to be made in StillPictureMovie too.
    EXPECT_EQ(TestFolder::ReadBytes(madeFile), TestFolder::ReadBytes(readFile)) << size;
  }
}

TEST(QTMediaFileTest, OnlyPlainFilePathsAreOpened)
{
  struct Case {
    const char* path;
    QTStatus expected;
  };
  // The first six have a colon before any slash, which marks a protocol and not a file. The empty
  // path has its own status, and the last is a well-formed path that fails only because nothing is
  // there.
  const Case cases[] = {
      {"concat:/tmp/a.mov|/tmp/b.mov", kQTUnsupportedPathErr},
      {"http://example.com/movie.mov", kQTUnsupportedPathErr},
      {"subfile:,,start,0,end,100,,:/etc/passwd", kQTUnsupportedPathErr},
      {"pipe:0", kQTUnsupportedPathErr},
      {"file:/tmp/x.mov", kQTUnsupportedPathErr},
      {"data:video/quicktime;base64,AAAA", kQTUnsupportedPathErr},
      {"", kQTParamErr},
      {"/no/such/folder/movie.mov", kQTFileNotFoundErr},
  };
  for (const Case& c : cases) {
    std::unique_ptr<QTMovie> movie;
    EXPECT_EQ(QTMediaFile::LoadMovie(c.path, movie), c.expected) << c.path;
    EXPECT_FALSE(movie) << c.path;
  }
  // A colon after a slash belongs to a file name. The test creates neither file, so CheckPath
  // judges the text of the path and not whether it exists.
  EXPECT_EQ(QTMediaFile::CheckPath("folder/with:colon.mov"), kQTNoErr);
  EXPECT_EQ(QTMediaFile::CheckPath("/abs/a:b.mov"), kQTNoErr);
}

TEST(QTMediaFileTest, OnlyRegularFilesAreOpenedAndNothingWaitsForAWriter)
{
  TestFolder folder;
  const std::string fifo = folder.File("pipe.mov");
  // Opening a FIFO for reading normally blocks until something opens it for writing. Nothing here
  // does, so a loader that simply opened the path would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::unique_ptr<QTMovie> movie;
  EXPECT_EQ(QTMediaFile::LoadMovie(fifo, movie), kQTBadMovieFileErr);
  // A folder exists too, but gets the same status as the FIFO, unlike a missing file.
  EXPECT_EQ(QTMediaFile::LoadMovie(folder.Path(), movie), kQTBadMovieFileErr);
  EXPECT_EQ(QTMediaFile::CheckRegularFile(fifo), kQTBadMovieFileErr);
  EXPECT_EQ(QTMediaFile::CheckRegularFile(folder.File("missing.mov")), kQTFileNotFoundErr);
  std::unique_ptr<QTSoundReader> reader;
  // Any error will do here; what matters is that the sound reader returns as well and leaves its
  // result empty.
  EXPECT_NE(QTSoundReader::Open(fifo, 1, 48000, 2, reader), kQTNoErr);
  EXPECT_FALSE(movie);
  EXPECT_FALSE(reader);
}

TEST(QTMediaFileTest, ExtensionsAndContentsWeOpen)
{
  // Extensions are given without the dot and matched whatever their case, but as a whole: "movx"
  // is refused although it begins with "mov".
  for (const char* known : {"mov", "MOV", "dv", "aif", "Wav", "jpg", "png"})
    EXPECT_TRUE(QTMediaFile::CanOpenExtension(known)) << known;
  for (const char* unknown : {"", "m3u8", "txt", "mpg", "movx"})
    EXPECT_FALSE(QTMediaFile::CanOpenExtension(unknown)) << unknown;
  TestFolder folder;
  ASSERT_TRUE(WriteColourMovie(folder.File("a.mov"), 1, 8, 8, 25, 1));
  EXPECT_TRUE(QTMediaFile::CanOpenFile(folder.File("a.mov")));
  EXPECT_FALSE(QTMediaFile::CanOpenFile(folder.File("missing.mov")));
  // The extension is a known one, so it is the address form that rules this path out.
  EXPECT_FALSE(QTMediaFile::CanOpenFile("http://example.com/a.mov"));
}

TEST(QTMediaFileTest, FilesOfOtherKindsAreRefused)
{
  TestFolder folder;
  const std::string path = folder.File("playlist.mov");
  // A text playlist named like a movie: no allowed reader takes it.
  FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("#EXTM3U\n#EXTINF:10,\nhttp://example.com/a.ts\n", file);
  // Closing flushes the buffered text to disk, so the loader finds the playlist and not an empty
  // file.
  std::fclose(file);
  std::unique_ptr<QTMovie> movie;
  // The path is plain, the file regular and the extension known, so the refusal rests on the
  // contents. The status is the one a FIFO or a folder gets.
  EXPECT_EQ(QTMediaFile::LoadMovie(path, movie), kQTBadMovieFileErr);
  EXPECT_FALSE(movie);
}

} // namespace
