// The renderer's shortcuts held against the plain way: axis-aligned and translated drawing
// against per-pixel matrix mapping, the opaque full-box layer against drawing every layer,
// and decoded frames handed out (and exported, a cross-fade of two faded in their planes) only
// when they are the movie's picture.
#include "MovieTestSupport.h"
#include "Platform/Movie/QTEffectCatalog.h"
#include "Platform/Movie/QTMediaFile.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTMovieExporter.h"
#include "Platform/Movie/QTMovieRenderer.h"
#include "Platform/Movie/QTPixelKernels.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// The sequence comes from the seed alone, so a failing comparison can be repeated. With
// `translucent` set, about a third of the pixels are opaque, a third fully clear and the rest have
// a random alpha. Clear pixels keep random colour bytes, so a drawing loop that let the colour of
// an invisible pixel through would show up in the comparison.
QTImage RandomPicture(int width, int height, uint32_t seed, bool translucent)
{
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  QTImage picture(width, height);
  uint8_t* p = picture.MakeWritable();
  for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
    for (size_t c = 0; c < 3; ++c)
      p[i * 4 + c] = uint8_t(byte(random));
    const int kind = byte(random) % 3;
    p[i * 4 + 3] = !translucent || kind == 0 ? 255 : kind == 1 ? 0 : uint8_t(byte(random));
  }
  return picture;
}

// Every canvas pixel centre mapped back through the matrix into the picture, nearest
// pixel, drawn source-over.
QTImage PlainDrawOver(const QTImage& canvas, const QTImage& picture, const QTMatrix& m)
{
  QTImage out = canvas;
  uint8_t* o = out.MakeWritable();
  // The matrix maps picture to canvas as x' = a·x + c·y + tx and y' = b·x + d·y + ty, so going
  // back needs its 2×2 part inverted, which requires a determinant other than zero. Mirrored cases
  // have a negative one, and the division below then restores the sign.
  const double det = m.a * m.d - m.b * m.c;
  for (int y = 0; y < canvas.Height(); ++y)
    for (int x = 0; x < canvas.Width(); ++x) {
      // Pixel centres are mapped, not corners. With {2, 0, 0, 2, 0.5, 0.5}, canvas columns 0 and 1
      // give px 0 and 1 and land in picture column 0, while column 2 gives px 2 and lands in
      // column 1. With the mirrored {-1, 0, 0, 1, 40, 0}, canvas column 3 gives px -36.5 and lands
      // in column 36, the last of a picture 37 wide.
      const double px = x + 0.5 - m.tx;
      const double py = y + 0.5 - m.ty;
      const double fx = std::floor((m.d * px - m.c * py) / det);
      const double fy = std::floor((-m.b * px + m.a * py) / det);
      // The range is tested on doubles, before the casts to int: a move of -1e12 gives coordinates
      // that no int holds, and converting those is undefined. The negated form also skips a NaN.
      if (!(fx >= 0 && fy >= 0 && fx < picture.Width() && fy < picture.Height()))
        continue;
      const int ix = int(fx);
      const int iy = int(fy);
      const QTPixel s = picture.At(ix, iy);
      uint8_t* d = o + (size_t(y) * size_t(canvas.Width()) + size_t(x)) * 4;
      const int a = s.a;
      const uint8_t sc[3] = {s.r, s.g, s.b};
      // Straight alpha, rounded to nearest by the 127: source 200 at alpha 128 over 100 gives
      // (25600 + 12700 + 127) / 255 = 150. Alpha 255 gives the source byte exactly and alpha 0
      // leaves the canvas byte as it was. The canvas alpha has no part in the colour, which suits
      // the opaque canvas the test passes in.
      for (int c = 0; c < 3; ++c)
        d[c] = uint8_t((sc[c] * a + d[c] * (255 - a) + 127) / 255);
      // Over an opaque canvas this comes to a + (255 - a), so the canvas stays at 255 whatever is
      // drawn.
      d[3] = uint8_t(a + (d[3] * (255 - a) + 127) / 255);
    }
  return out;
}

// The sizes are compared first, so buffers of different lengths are not read against each other.
// The stride of `x` then serves for both pictures.
bool SamePixels(const QTImage& x, const QTImage& y)
{
  return x.Width() == y.Width() && x.Height() == y.Height() &&
         std::equal(x.Data(), x.Data() + x.Stride() * size_t(x.Height()), y.Data());
}

TEST(QTMovieRendererFastPathTest, UnrotatedMatricesDrawAsPlainPerPixelMapping)
{
  // None of these matrices has a rotation or skew term. Some must leave the canvas untouched: in
  // the sliver case the first pixel centre maps back to column 0.5 / 1e-7 = 5,000,000, far past
  // the picture's 37 columns.
  const struct {
    const char* what;
    QTMatrix matrix;
  } cases[] = {
      {"in place", {1, 0, 0, 1, 0, 0}},
      {"moved right and down", {1, 0, 0, 1, 7, 3}},
      {"moved partly off the top left", {1, 0, 0, 1, -5, -9}},
      {"moved off the canvas", {1, 0, 0, 1, 200, 0}},
      {"doubled, half a pixel in", {2, 0, 0, 2, 0.5, 0.5}},
      {"halved across, stretched down", {0.5, 0, 0, 1.5, -3, 2}},
      {"mirrored", {-1, 0, 0, 1, 40, 0}},
      {"upside down and thinned", {0.75, 0, 0, -1, 2.25, 30}},
      {"a third, moved by a fraction", {1.0 / 3, 0, 0, 3, 1.2, -0.7}},
      {"moved beyond any int", {1, 0, 0, 1, -1e12, 3}},
      {"squeezed to a sliver far off", {1e-7, 0, 0, 1e7, 0, 0}},
  };
  const QTImage canvas = RandomPicture(40, 30, 1, false);
  for (bool translucent : {false, true}) {
    const QTImage picture = RandomPicture(37, 23, 2, translucent);
    for (const auto& c : cases) {
      // DrawOver changes its target, so every case starts from a new copy of the canvas. The match
      // must be exact to the byte, which ties the renderer's rounding to that of the plain
      // version.
      QTImage drawn = canvas;
      QTMovieRenderer::DrawOver(drawn, picture, c.matrix);
      EXPECT_TRUE(SamePixels(drawn, PlainDrawOver(canvas, picture, c.matrix)))
          << c.what << (translucent ? ", translucent" : ", opaque");
    }
  }
}

// googletest builds a new fixture object for each test, so neither files in the folder nor
// anything held by the renderer carries over from one test to the next.
class RendererFastPathMovies : public ::testing::Test {
protected:
  void SetUp() override
  {
    // At 25 frames a second a frame lasts 600 / 25 = 24 units of the 600-scale movies used below,
    // hence the times written as 24 * k. The four frames cover 0 to 96.
    ASSERT_TRUE(WriteColourMovie(folder.File("big.mov"), kFrames, 720, 576, 25, 1));
    ASSERT_TRUE(WriteColourMovie(folder.File("small.mov"), kFrames, 64, 48, 25, 1, 2));
  }

  // A track of `movie` showing the `ordinal`-th video track of a file, of the file's size.
  static QTTrack* AddClipTrack(QTMovie& movie, const std::string& path, int ordinal = 1)
  {
    // The source movie is gone when this method returns, so callers must work only with the track
    // it gives back, which belongs to `movie`.
    std::unique_ptr<QTMovie> source;
    EXPECT_EQ(QTMediaFile::LoadMovie(path, source), kQTNoErr);
    const QTTrack* from = source->GetIndTrackType(size_t(ordinal), kQTVideoMediaType);
    QTTrack* track = movie.NewTrack(from->GetWidth(), from->GetHeight(), 0);
    track->NewMedia(kQTVideoMediaType, movie.GetTimeScale());
    EXPECT_EQ(track->InsertSegmentFrom(*from, 0, from->GetDuration(), 0), kQTNoErr);
    return track;
  }

  static constexpr int kFrames = 4;
  TestFolder folder;
  QTMovieRenderer renderer;
};

TEST_F(RendererFastPathMovies, AnOpaqueLayerFillingTheBoxHidesWhatIsBehindIt)
{
  QTMovie movie(600);
  QTTrack* back = AddClipTrack(movie, folder.File("small.mov"), 2);
  QTTrack* front = AddClipTrack(movie, folder.File("small.mov"), 1);
  // The higher layer number lies behind: the front track stays at the 0 that the back one is moved
  // away from.
  back->SetLayer(1);
  const QTImage shown = renderer.GetMoviePicture(movie, 24 * 2);
  EXPECT_TRUE(SamePixels(shown, renderer.GetTrackPicture(*front, 24 * 2)));

  // Moved one pixel, the front layer no longer fills the box: the back one shows in the gap.
  front->SetMatrix({1, 0, 0, 1, 1, 0});
  back->SetMatrix({1, 0, 0, 1, 0, 0});
  const QTImage moved = renderer.GetMoviePicture(movie, 24 * 2);
  // The box is the union of both tracks: the back covers columns 0 to 63 and the front 1 to 64, so
  // it grows to 65 columns.
  ASSERT_EQ(moved.Width(), 65);
  // Frame k of the file's second track has colour number k + 20, which tells it apart from the
  // first track's frame at the same time. Only column 0 is free of the front layer, so that is
  // where it must appear.
  const FrameColour behind = ColourOfFrame(2 + 20);
  EXPECT_EQ(moved.At(0, 10), (QTPixel{behind.r, behind.g, behind.b, 255}));
  const FrameColour ahead = ColourOfFrame(2);
  EXPECT_EQ(moved.At(1, 10), (QTPixel{ahead.r, ahead.g, ahead.b, 255}));
  EXPECT_EQ(moved.At(64, 10), (QTPixel{ahead.r, ahead.g, ahead.b, 255}));
}

TEST_F(RendererFastPathMovies, TheDecodedFrameIsGivenOnlyWhenItIsTheWholePicture)
{
  QTMovie alone(600);
  AddClipTrack(alone, folder.File("big.mov"));
  // This is the accepted case that the refusals below depart from, each by one change, at the same
  // time 24.
  const AVFrame* frame = renderer.GetMovieFrame(alone, 24 * 1);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->width, 720);
  EXPECT_EQ(frame->height, 576);

  struct Case {
    const char* what;
    // A plain function pointer takes only lambdas without captures, so the path of the second file
    // is handed in as an argument.
    void (*change)(QTMovie& movie, QTTrack& track, const std::string& other);
  };
  const Case cases[] = {
      {"moved", [](QTMovie&, QTTrack& t, const std::string&) { t.SetMatrix({1, 0, 0, 1, 2, 0}); }},
      {"scaled", [](QTMovie&, QTTrack& t, const std::string&) { t.SetMatrix({0.5, 0, 0, 0.5, 0, 0}); }},
      {"shown at another size", [](QTMovie&, QTTrack& t, const std::string&) { t.SetDimensions(360, 288); }},
      {"in front of a wider track",
       [](QTMovie& m, QTTrack&, const std::string& other) {
         // The added track lies behind but makes the box 800 wide, so the 720-wide frame in front
         // no longer covers the whole picture.
         QTTrack* wide = AddClipTrack(m, other);
         wide->SetDimensions(800, 10);
         wide->SetLayer(1);
       }},
      {"past its end", [](QTMovie&, QTTrack& t, const std::string&) { t.DeleteSegment(0, 24 * kFrames); }},
  };
  for (const Case& c : cases) {
    QTMovie movie(600);
    QTTrack* track = AddClipTrack(movie, folder.File("big.mov"));
    c.change(movie, *track, folder.File("small.mov"));
    // A new renderer per case keeps a frame decoded for an earlier movie from having any bearing
    // on the answer.
    QTMovieRenderer fresh;
    EXPECT_EQ(fresh.GetMovieFrame(movie, 24 * 1), nullptr) << c.what;
  }
}

TEST_F(RendererFastPathMovies, DVReExportKeepsEveryFrameInOrder)
{
  // The first export converts the decoded RGB frames; the second re-encodes decoded DV frames
  // as they stand. Both keep each frame's colour at its own time.
  QTMovie colours(600);
  AddClipTrack(colours, folder.File("big.mov"));
  const std::string first = folder.File("first.dv");
  ASSERT_EQ(QTMovieExporter::Export(colours, first, 0), kQTNoErr);
  QTMovie dv(600);
  AddClipTrack(dv, first);
  // The second export can only take the route for decoded frames if the DV movie hands them out,
  // so the test stops here if it doesn't.
  ASSERT_NE(renderer.GetMovieFrame(dv, 0), nullptr);
  const std::string second = folder.File("second.dv");
  ASSERT_EQ(QTMovieExporter::Export(dv, second, 0), kQTNoErr);

  for (const std::string& path : {first, second}) {
    QTMovie movie(600);
    const QTTrack* track = AddClipTrack(movie, path);
    EXPECT_EQ(track->GetDuration(), 24 * kFrames) << path;
    for (int k : {0, 1, 2, 3}) {
      // Reading at the middle of a frame keeps clear of its edges: k = 2 reads at 60, inside 48 to
      // 72. The tolerance of 12 leaves room for DV's lossy coding.
      const QTPixel p = renderer.GetTrackPicture(*track, 24 * k + 12).At(360, 288);
      const FrameColour c = ColourOfFrame(k);
      EXPECT_NEAR(p.r, c.r, 12) << path << " frame " << k;
      EXPECT_NEAR(p.g, c.g, 12) << path << " frame " << k;
      EXPECT_NEAR(p.b, c.b, 12) << path << " frame " << k;
    }
  }
}

TEST_F(RendererFastPathMovies, AFrameStretchedToABoxOnePixelLargerExportsAsItStands)
{
  // The working movie's box is one pixel wider and taller than its DV frames.
  QTMovie colours(600);
  AddClipTrack(colours, folder.File("big.mov"));
  const std::string dv = folder.File("frames.dv");
  ASSERT_EQ(QTMovieExporter::Export(colours, dv, 0), kQTNoErr);

  QTMovie stretched(600);
  AddClipTrack(stretched, dv)->SetDimensions(721, 577);
  // The strict query must still refuse a stretched frame. Only the stretched query accepts it, and
  // it gives the frame at its own 720×576, not at the size of the box.
  EXPECT_EQ(renderer.GetMovieFrame(stretched, 0), nullptr);
  const AVFrame* frame = renderer.GetStretchedMovieFrame(stretched, 0);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->width, 720);
  EXPECT_EQ(frame->height, 576);

  // Shrunk to the box, or not filling it, the frame is not the picture.
  QTMovie shrunk(600);
  AddClipTrack(shrunk, dv)->SetDimensions(360, 288);
  EXPECT_EQ(QTMovieRenderer().GetStretchedMovieFrame(shrunk, 0), nullptr);
  QTMovie moved(600);
  QTTrack* track = AddClipTrack(moved, dv);
  track->SetDimensions(721, 577);
  track->SetMatrix({1, 0, 0, 1, 1, 0});
  EXPECT_EQ(QTMovieRenderer().GetStretchedMovieFrame(moved, 0), nullptr);

  const std::string out = folder.File("stretched.dv");
  ASSERT_EQ(QTMovieExporter::Export(stretched, out, 0), kQTNoErr);
  QTMovie exported(600);
  const QTTrack* exportedTrack = AddClipTrack(exported, out);
  // The file keeps the frame's width, not the 721 of the box.
  EXPECT_EQ(exportedTrack->GetWidth(), 720);
  EXPECT_EQ(exportedTrack->GetDuration(), 24 * kFrames);
  for (int k : {0, 1, 2, 3})
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{360, 288}, std::pair{719, 575}}) {
      const QTPixel p = renderer.GetTrackPicture(*exportedTrack, 24 * k + 12).At(x, y);
      const FrameColour c = ColourOfFrame(k);
      EXPECT_NEAR(p.r, c.r, 12) << "frame " << k << " at " << x << "," << y;
      EXPECT_NEAR(p.g, c.g, 12) << "frame " << k << " at " << x << "," << y;
      EXPECT_NEAR(p.b, c.b, 12) << "frame " << k << " at " << x << "," << y;
    }
}

// The peak signal-to-noise ratio of y against x over their red, green and blue bytes, in
// decibels (pictures of one size).
double PSNR(const QTImage& x, const QTImage& y)
{
  double squares = 0;
  for (int row = 0; row < x.Height(); ++row)
    for (int col = 0; col < x.Width(); ++col) {
      const QTPixel p = x.At(col, row), q = y.At(col, row);
      for (const auto& [u, v] : {std::pair{p.r, q.r}, std::pair{p.g, q.g}, std::pair{p.b, q.b}})
        squares += (double(u) - double(v)) * (double(u) - double(v));
    }
  const double mean = squares / (3.0 * x.Width() * x.Height());
  // Identical pictures would divide by zero, so 99 stands for a perfect match. The 40 dB asked for
  // below corresponds to a mean squared error of about 6.5, or roughly 2.5 levels per byte.
  return mean == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

// Two DV sources (textured, of different colours) under a cross-fade running over their
// four frames, the tracks at `width` × `height` (the working movie's box is one pixel
// larger than its DV frames).
class CrossFadeExport : public RendererFastPathMovies {
protected:
  // This replaces the base SetUp without calling it, so big.mov and small.mov don't exist in these
  // tests. Each track of the textured file is exported to a DV file of its own, with `s` serving
  // as both track ordinal and file number.
  void SetUp() override
  {
    ASSERT_TRUE(WriteColourMovie(folder.File("textured.mov"), kFrames, 720, 576, 25, 1, 2, true));
    for (int s : {1, 2}) {
      QTMovie one(600);
      AddClipTrack(one, folder.File("textured.mov"), s);
      ASSERT_EQ(QTMovieExporter::Export(one, Source(s), 0), kQTNoErr);
    }
  }

  std::string Source(int s) const { return folder.File("source" + std::to_string(s) + ".dv"); }

  // The sources become tracks 1 and 2 and the effect track 3; callers rely on that order when they
  // fetch a source by index. The effect track is returned so that a test can alter it.
  QTTrack* AddFade(QTMovie& movie, int width, int height, QTFourCC code = QTEffectCatalog::kCrossFade)
  {
    QTTrack* a = AddClipTrack(movie, Source(1));
    QTTrack* b = AddClipTrack(movie, Source(2));
    QTTrack* effect = movie.NewTrack(width, height, 0);
    QTMedia* media = effect->NewMedia(kQTVideoMediaType, 600);
    const uint32_t desc = media->AddSampleDescription({QTMakeFourCC("xxxx"), media->AddDataRef("")});
    const QTTimeValue duration = 24 * kFrames;
    // The percentage runs from 0 to 65536 over the 96 units of the sample, so the fade is a
    // quarter done at time 24 and half done at 48.
    media->AddMediaSample(EffectDescription(code, {{QTMakeFourCC("pcnt"), 0, 65536}}), duration, desc);
    EXPECT_EQ(effect->InsertMedia(0, 0, duration), kQTNoErr);
    // AddReference returns the index that the input map needs, so the references are made inside
    // the list. Braced lists are evaluated left to right, which puts the reference to `a` first.
    effect->SetInputMap({{effect->AddReference(kQTSourceReference, a->GetID()), kQTVideoMediaType, QTMakeFourCC("srcA")},
                         {effect->AddReference(kQTSourceReference, b->GetID()), kQTVideoMediaType, QTMakeFourCC("srcB")}});
    for (QTTrack* track : {a, b, effect})
      track->SetDimensions(width, height);
    return effect;
  }
};

TEST_F(CrossFadeExport, TheFadedPlanesExportAsTheComposedPictureWithinTheCodecsLoss)
{
  // What the export encoded before it faded in the planes: the composed picture of the fade
  // at the frames' own size. Stretched to a box one pixel larger and back, the picture is
  // meant to be the same.
  QTMovie plain(600);
  AddFade(plain, 720, 576);
  QTMovieRenderer composer;
  std::vector<QTImage> composed;
  // The pictures are composed at the start of each frame, not its middle, because the fade moves
  // on with time: frame 2 has to match the mix at 48, not at 60.
  for (int k = 0; k < kFrames; ++k)
    composed.push_back(composer.GetMoviePicture(plain, 24 * k));

  for (const auto& [width, height] : {std::pair{720, 576}, std::pair{721, 577}}) {
    const std::string where = std::to_string(width) + "x" + std::to_string(height);
    QTMovie movie(600);
    AddFade(movie, width, height);
    QTMovieRenderer::FadeFrames fade;
    ASSERT_TRUE(renderer.GetCrossFadeFrames(movie, 24 * 1, fade)) << where;
    // Time 24 of 96 is a quarter of the way through the fade.
    EXPECT_EQ(fade.weight, QTPixelKernels::kFadeUnit / 4) << where;
    const std::string out = folder.File("fade" + where + ".dv");
    ASSERT_EQ(QTMovieExporter::Export(movie, out, 0), kQTNoErr) << where;

    QTMovie exported(600);
    const QTTrack* track = AddClipTrack(exported, out);
    ASSERT_EQ(track->GetDuration(), 24 * kFrames) << where;
    for (int k = 0; k < kFrames; ++k) {
      const QTImage written = renderer.GetTrackPicture(*track, 24 * k + 12);
      // PSNR walks the size of its first picture and reads the second at the same places, so a
      // wrong width has to stop the test before that call.
      ASSERT_EQ(written.Width(), 720) << where;
      // Converted to RGBA, faded and converted back, the frames came out at 42–45 dB.
      EXPECT_GT(PSNR(composed[size_t(k)], written), 40.0) << where << " frame " << k;
    }
  }
}

TEST_F(CrossFadeExport, OnlyAPlainFadeOfTwoFramesFillingTheBoxIsFadedInThePlanes)
{
  struct Case {
    const char* what;
    void (*change)(QTMovie& movie, QTTrack& effect);
  };
  // Without any change the same fade at 720×576 is accepted at time 24 by the test above, so a
  // refusal here comes from the one thing that differs. The wipe has no change function, as it
  // differs in the effect code given to AddFade.
  const Case cases[] = {
      {"a wipe", nullptr},
      {"moved", [](QTMovie&, QTTrack& e) { e.SetMatrix({1, 0, 0, 1, 2, 0}); }},
      {"a source of another size",
       [](QTMovie& m, QTTrack&) { m.GetIndTrack(1)->SetDimensions(360, 288); }},
      {"past its end", [](QTMovie&, QTTrack& e) { e.DeleteSegment(0, 24 * kFrames); }},
  };
  for (const Case& c : cases) {
    QTMovie movie(600);
    QTTrack* effect = AddFade(movie, 720, 576, c.change ? QTEffectCatalog::kCrossFade : QTMakeFourCC("wipe"));
    if (c.change)
      c.change(movie, *effect);
    QTMovieRenderer::FadeFrames fade;
    EXPECT_FALSE(QTMovieRenderer().GetCrossFadeFrames(movie, 24 * 1, fade)) << c.what;
  }
}

} // namespace
