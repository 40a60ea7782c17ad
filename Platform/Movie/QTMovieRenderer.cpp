/*
 * Renders a movie at a given time by turning each shown track into a picture and layering the
 * pictures in the movie's box. FindTrackSample maps the movie time to a media sample; TrackPicture
 * then decodes a video frame, renders text, or recurses into an effect's two inputs. ShownTracks
 * fixes the drawing order and DrawOver composes through a track's matrix. The calls that give out
 * AVFrames use the same lookups but skip composition when the front track alone settles the
 * picture. Open decoders, scaled pictures and the last opacity result stay in the renderer between
 * calls.
 */
#include "Platform/Movie/QTMovieRenderer.h"

#include "Platform/Movie/QTEffectCatalog.h"
#include "Platform/Movie/QTFrameDecoder.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTPixelKernels.h"
#include "Platform/Movie/QTScaler.h"
#include "Platform/Movie/QTTextSample.h"

#include <algorithm>
#include <cmath>
#include <set>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace {

// Effect tracks may feed each other; a crafted file could make them a loop.
constexpr int kMaxEffectDepth = 32;

// Rounds to the nearest pixel and clamps to 0..16384: 719.6 gives 720, -3 gives 0. Callers take 0
// as nothing to show.
int Dimension(double value)
{
  return std::clamp(int(std::lround(value)), 0, 16384);
}

// Resolves a named effect input to a track through the effect's source references, which count
// from 1. The fallback index counts only when the input map is empty: with references {5, 9},
// fallback 2 gives track 9. A map that lacks the name leaves the index at 0 and the input null.
const QTTrack* InputTrack(const QTTrack& effect, QTFourCC name, size_t fallbackIndex)
{
  const std::vector<uint32_t> refs = effect.GetReferences(kQTSourceReference);
  size_t index = 0;
  for (const QTInputMapEntry& entry : effect.GetInputMap())
    if (entry.sourceName == name)
      index = entry.referenceIndex;
  if (effect.GetInputMap().empty())
    index = fallbackIndex;
  // Index 0 has to be refused here, since index - 1 would wrap around in size_t.
  if (index < 1 || index > refs.size())
    return nullptr;
  return effect.GetMovie().GetTrack(refs[index - 1]);
}

// The comparison is exact, so a matrix even slightly off identity goes through DrawOver and not
// through the shortcuts.
bool IsIdentity(const QTMatrix& m)
{
  return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.tx == 0 && m.ty == 0;
}

// Where each canvas column (or row) centre falls in the picture along one axis of an
// axis-aligned matrix, nearest pixel; -1 outside. `offset` is the matrix's translation on
// this axis, `ownScale` its scale on this axis, `otherScale` the other axis's; the
// arithmetic is that of the general path with the cross terms zero.
std::vector<int> AxisMap(int canvasSize, int pictureSize, double offset, double ownScale, double otherScale)
{
  const double det = ownScale * otherScale;
  std::vector<int> map(static_cast<size_t>(canvasSize));
  for (int i = 0; i < canvasSize; ++i) {
    const double p = i + 0.5 - offset;
    // With scale 2 and offset 10, column 9 gives floor(-0.25) = -1 and is outside, columns 10 and
    // 11 give 0, and column 12 gives 1. Keeping the sign of det makes mirrored axes work too.
    const double at = std::floor(otherScale * p / det);
    map[size_t(i)] = at >= 0 && at < pictureSize ? int(at) : -1;
  }
  return map;
}

// Where a track is at a movie time: its media sample and that sample's description.
struct TrackSample {
  // The pointers are borrowed from the track's media and not owned. `exact` is the media time as a
  // double, from which an effect's progress within its sample is computed.
  QTSampleLookup lookup;
  const QTSampleRun* run = nullptr;
  const QTSampleDescription* desc = nullptr;
  double exact = 0;
};

// On true, run and desc are set and the track is at least one pixel in each direction. On false,
// `found` may be partly filled and must not be used.
bool FindTrackSample(const QTTrack& track, QTTimeValue movieTime, TrackSample& found)
{
  const QTMedia* media = track.GetMedia();
  QTTimeValue mediaTime = 0;
  if (!media || !track.GetMediaTimeAt(movieTime, mediaTime, &found.exact) || !media->FindSample(mediaTime, found.lookup))
    return false;
  found.run = &media->GetRuns()[found.lookup.run];
  found.desc = media->GetSampleDescription(found.run->descIndex);
  return found.desc && Dimension(track.GetWidth()) > 0 && Dimension(track.GetHeight()) > 0;
}

} // namespace

// Constructor and destructor are defined here because the header only forward-declares
// QTFrameDecoder, and destroying the unique_ptr in Source needs the complete type.
QTMovieRenderer::QTMovieRenderer() = default;
QTMovieRenderer::~QTMovieRenderer() = default;

QTImage QTMovieRenderer::GetTrackPicture(const QTTrack& track, QTTimeValue movieTime)
{
  return TrackPicture(track, movieTime, 0);
}

bool QTMovieRenderer::LocateTrackSource(const QTTrack& track, QTTimeValue movieTime, QTTrackSource& source)
{
  TrackSample at;
  if (track.GetKind() != QTTrackKind::Video || !FindTrackSample(track, movieTime, at))
    return false;
  const QTMedia* media = track.GetMedia();
  // Data references count from 1, so the index is checked at both ends before 1 is subtracted
  // below. `source` is written only after the last check and stays untouched on false.
  if (!at.run->IsSource() || at.desc->dataRefIndex < 1 || at.desc->dataRefIndex > media->GetDataRefs().size())
    return false;
  source.path = media->GetDataRefs()[at.desc->dataRefIndex - 1];
  source.streamOrdinal = at.desc->streamOrdinal;
  // The samples of a run lie evenly spaced in the source: start 3003, step 1001 and sample 2 give
  // 5005, which at scale 30000 is 5005/30000 seconds.
  source.value = at.run->sourceStart + at.lookup.sample * at.run->sourceStep;
  source.scale = at.run->sourceScale;
  source.width = Dimension(track.GetWidth());
  source.height = Dimension(track.GetHeight());
  return true;
}

QTMovieRenderer::Source* QTMovieRenderer::VideoSource(const QTTrack& track, QTTimeValue movieTime, int64_t& value,
                                                      int32_t& scale)
{
  QTTrackSource located;
  if (!LocateTrackSource(track, movieTime, located))
    return nullptr;
  const auto key = std::make_tuple(track.GetID(), located.path, located.streamOrdinal);
  auto found = fSources.find(key);
  if (found == fSources.end()) {
    Source source;
    // A failed open is stored as an entry without a decoder, so an unreadable file is tried once
    // and not again for each picture.
    if (QTFrameDecoder::Open(located.path, located.streamOrdinal, source.decoder) != kQTNoErr)
      source.decoder.reset();
    found = fSources.emplace(key, std::move(source)).first;
  }
  if (!found->second.decoder)
    return nullptr;
  value = located.value;
  scale = located.scale;
  // The pointer stays valid when other sources are added later, because inserting into a std::map
  // does not move its elements.
  return &found->second;
}

// Needs a source with an open decoder, as VideoSource returns it. The scaled copy is reused while
// the decoder hands back the same pixels and the track's size is unchanged.
QTImage QTMovieRenderer::SourcePicture(const QTTrack& track, Source& source, int64_t value, int32_t scale)
{
  const QTImage picture = source.decoder->PictureAt(value, scale);
  const int width = Dimension(track.GetWidth());
  const int height = Dimension(track.GetHeight());
  // Comparing addresses is enough because `decoded` holds on to the last picture, so its memory
  // cannot be reused for a different one.
  if (picture.Data() != source.decoded.Data() || source.scaled.Width() != width || source.scaled.Height() != height) {
    source.decoded = picture;
    source.scaled = picture.Scaled(width, height);
  }
  return source.scaled;
}

// The picture has the track's own size and ignores its matrix, which is applied only when the
// movie is composed. Effects call this again for their inputs with depth + 1; beyond the limit the
// result is null.
QTImage QTMovieRenderer::TrackPicture(const QTTrack& track, QTTimeValue movieTime, int depth)
{
  TrackSample at;
  if (depth > kMaxEffectDepth || !FindTrackSample(track, movieTime, at))
    return QTImage();
  const QTSampleRun& run = *at.run;
  const int width = Dimension(track.GetWidth());
  const int height = Dimension(track.GetHeight());

  switch (track.GetKind()) {
  case QTTrackKind::Video: {
    int64_t value = 0;
    int32_t scale = 0;
    Source* source = VideoSource(track, movieTime, value, scale);
    return source ? SourcePicture(track, *source, value, scale) : QTImage();
  }
  case QTTrackKind::Effect: {
    if (!run.data)
      return QTImage();
    // The run's data holds its samples back to back at equal size: 96 bytes for 3 samples make 32
    // each, and sample 2 starts at byte 64.
    const size_t bytes = run.data->size() / size_t(run.count);
    const std::span<const uint8_t> description(run.data->data() + bytes * size_t(at.lookup.sample), bytes);
    // Progress through the sample: an exact time of 150 in a sample starting at 100 and lasting
    // 200 gives 0.25.
    const double fraction = (at.exact - double(at.lookup.sampleStart)) / double(at.lookup.sampleDuration);
    const QTTrack* a = InputTrack(track, QTMakeFourCC("srcA"), 1);
    const QTTrack* b = InputTrack(track, QTMakeFourCC("srcB"), 2);
    // Both inputs are rendered at the effect's own movie time; a missing input is passed on as a
    // null image.
    const QTImage pa = a ? TrackPicture(*a, movieTime, depth + 1) : QTImage();
    const QTImage pb = b ? TrackPicture(*b, movieTime, depth + 1) : QTImage();
    return QTEffectCatalog::Render(description, fraction, pa, pb, width, height);
  }
  case QTTrackKind::Text: {
    QTTextSample sample;
    if (!run.data)
      return QTImage();
    const size_t bytes = run.data->size() / size_t(run.count);
    if (!QTTextSample::Decode(run.data->data() + bytes * size_t(at.lookup.sample), bytes, sample))
      return QTImage();
    return QTTextRenderer::Render(sample, width, height);
  }
  default:
    return QTImage();
  }
}

// Sources that only feed an effect count towards the box as well, unlike in ShownTracks. Starting
// from 0 means that parts left of or above the origin never enlarge it.
void QTMovieRenderer::GetMovieBox(const QTMovie& movie, int& width, int& height)
{
  double right = 0;
  double bottom = 0;
  for (size_t i = 1; i <= movie.GetTrackCount(); ++i) {
    const QTTrack& track = *movie.GetIndTrack(i);
    if (!track.IsVisual() || !track.IsEnabled())
      continue;
    const QTMatrix& m = track.GetMatrix();
    const double xs[2] = {0, track.GetWidth()};
    const double ys[2] = {0, track.GetHeight()};
    // All four corners are mapped because a rotation or mirroring can make any of them the
    // farthest. A width of 320 scaled by 2 and moved by 10 reaches 650.
    for (double x : xs)
      for (double y : ys) {
        right = std::max(right, m.a * x + m.c * y + m.tx);
        bottom = std::max(bottom, m.b * x + m.d * y + m.ty);
      }
  }
  // Rounded up so that a partly covered last column or row is still inside the box.
  width = Dimension(std::ceil(right));
  height = Dimension(std::ceil(bottom));
}

// Only looks samples up and decodes nothing, so true does not promise that the sample yields a
// picture.
bool QTMovieRenderer::ShowsAnySample(const QTMovie& movie, QTTimeValue movieTime)
{
  for (const QTTrack* track : ShownTracks(movie)) {
    TrackSample at;
    if (FindTrackSample(*track, movieTime, at))
      return true;
  }
  return false;
}

void QTMovieRenderer::DrawOver(QTImage& canvas, const QTImage& picture, const QTMatrix& m)
{
  if (canvas.IsNull() || picture.IsNull())
    return;
  const double det = m.a * m.d - m.b * m.c;
  // A matrix that collapses the picture to a line or point draws nothing; the mappings below
  // divide by det.
  if (std::fabs(det) < 1e-12)
    return;
  // The canvas can share its pixels with a picture the renderer keeps, as GetMoviePicture adopts
  // opaque pictures without copying, so it must have its own before drawing.
  uint8_t* out = canvas.MakeWritable();
  const int cw = canvas.Width();
  const int ch = canvas.Height();
  const int pw = picture.Width();
  const uint8_t* in = picture.Data();
  // Whole-pixel moves within int reach are row copies; anything else is mapped.
  const bool translation = m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.tx == std::floor(m.tx) &&
                           m.ty == std::floor(m.ty) && std::fabs(m.tx) < 1e9 && std::fabs(m.ty) < 1e9;
  if (translation) {
    const int dx = int(m.tx);
    const int dy = int(m.ty);
    // Clips to the canvas: a 100-pixel picture moved by -10 over an 80-pixel canvas covers columns
    // 0 to 79, read from picture column 10 on.
    const int x0 = std::max(0, dx);
    const int x1 = std::min(cw, dx + pw);
    // The x0 < x1 test keeps a picture wholly beside the canvas from turning a negative width into
    // a huge size_t.
    for (int y = std::max(0, dy); y < std::min(ch, dy + picture.Height()) && x0 < x1; ++y)
      QTPixelKernels::DrawOverRow(out + (size_t(y) * size_t(cw) + size_t(x0)) * 4,
                                  in + (size_t(y - dy) * size_t(pw) + size_t(x0 - dx)) * 4, size_t(x1 - x0));
    return;
  }
  if (m.b == 0 && m.c == 0) {
    // Axis-aligned scaling: the picture column of each canvas column is the same on every row.
    const std::vector<int> columns = AxisMap(cw, pw, m.tx, m.a, m.d);
    // Rows take m.d as their own scale and m.a as the other, the reverse of the columns.
    const std::vector<int> rows = AxisMap(ch, picture.Height(), m.ty, m.d, m.a);
    for (int y = 0; y < ch; ++y) {
      if (rows[size_t(y)] < 0)
        continue;
      const uint8_t* row = in + size_t(rows[size_t(y)]) * size_t(pw) * 4;
      for (int x = 0; x < cw; ++x)
        if (columns[size_t(x)] >= 0)
          QTPixelKernels::DrawOverPixel(out + (size_t(y) * size_t(cw) + size_t(x)) * 4,
                                        row + size_t(columns[size_t(x)]) * 4);
    }
    return;
  }
  // General matrices: each canvas pixel centre mapped back into the picture, nearest pixel.
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      // Applies the inverse matrix to the pixel centre. For a quarter turn with b = 1, c = -1 and
      // tx = 100, canvas pixel (99, 0) has px = -0.5 and py = 0.5, which gives (0.5, 0.5) and so
      // picture pixel (0, 0).
      const double px = x + 0.5 - m.tx;
      const double py = y + 0.5 - m.ty;
      const double sx = (m.d * px - m.c * py) / det;
      const double sy = (-m.b * px + m.a * py) / det;
      const double fx = std::floor(sx);
      const double fy = std::floor(sy);
      // Compared before conversion: a far-off point may not fit an int.
      if (!(fx >= 0 && fy >= 0 && fx < pw && fy < picture.Height()))
        continue;
      const int ix = int(fx);
      const int iy = int(fy);
      QTPixelKernels::DrawOverPixel(out + (size_t(y) * size_t(cw) + size_t(x)) * 4,
                                    in + (size_t(iy) * size_t(pw) + size_t(ix)) * 4);
    }
}

std::vector<const QTTrack*> QTMovieRenderer::ShownTracks(const QTMovie& movie)
{
  // Filled from enabled visual tracks only, so a disabled effect does not hide its sources.
  std::set<uint32_t> feeding;
  std::vector<const QTTrack*> shown;
  for (size_t i = 1; i <= movie.GetTrackCount(); ++i) {
    const QTTrack& track = *movie.GetIndTrack(i);
    if (!track.IsEnabled() || !track.IsVisual())
      continue;
    shown.push_back(&track);
    for (uint32_t id : track.GetReferences(kQTSourceReference))
      feeding.insert(id);
  }
  // Done after the loop because a source may come before the effect that refers to it.
  std::erase_if(shown, [&feeding](const QTTrack* t) { return feeding.count(t->GetID()) > 0; });
  // Back to front: larger layer numbers first; among equals the later track is further back.
  std::reverse(shown.begin(), shown.end());
  // Tracks 1, 2, 3 on layers 0, 0, -1 come out as 2, 1, 3. The sort must be stable to keep the
  // reversed order among equals, and callers rely on back() being the front track.
  std::stable_sort(shown.begin(), shown.end(), [](const QTTrack* x, const QTTrack* y) { return x->GetLayer() > y->GetLayer(); });
  return shown;
}

const AVFrame* QTMovieRenderer::GetMovieFrame(const QTMovie& movie, QTTimeValue movieTime)
{
  const AVFrame* frame = GetStretchedMovieFrame(movie, movieTime);
  if (!frame)
    return nullptr;
  int width = 0;
  int height = 0;
  GetMovieBox(movie, width, height);
  // The stretched case also admits smaller frames; here the frame must match the box exactly.
  return frame->width == width && frame->height == height ? frame : nullptr;
}

const AVFrame* QTMovieRenderer::OpaqueSourceFrame(const QTTrack& track, QTTimeValue movieTime, int width, int height)
{
  int64_t value = 0;
  int32_t scale = 0;
  Source* source = VideoSource(track, movieTime, value, scale);
  const AVFrame* frame = source ? source->decoder->FrameAt(value, scale) : nullptr;
  if (!frame || frame->width <= 0 || frame->height <= 0 || frame->width > width || frame->height > height)
    return nullptr;
  const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
  // Palette entries can carry alpha, and hardware frames hold handles in place of readable pixels,
  // so both are refused along with formats that have an alpha channel.
  if (!format || (format->flags & (AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL)))
    return nullptr;
  return frame;
}

const AVFrame* QTMovieRenderer::GetStretchedMovieFrame(const QTMovie& movie, QTTimeValue movieTime)
{
  int width = 0;
  int height = 0;
  GetMovieBox(movie, width, height);
  const std::vector<const QTTrack*> shown = ShownTracks(movie);
  if (shown.empty() || width == 0 || height == 0)
    return nullptr;
  const QTTrack& front = *shown.back();
  // Covering the whole box is what lets the tracks behind be ignored. A width of 719.2 fails: the
  // box rounds up to 720 while the track rounds to 719.
  if (!IsIdentity(front.GetMatrix()) || Dimension(front.GetWidth()) != width || Dimension(front.GetHeight()) != height)
    return nullptr;
  return OpaqueSourceFrame(front, movieTime, width, height);
}

// `fade` is meaningful only on true, as the weight may already be written when a later check
// fails.
bool QTMovieRenderer::GetCrossFadeFrames(const QTMovie& movie, QTTimeValue movieTime, FadeFrames& fade)
{
  int width = 0;
  int height = 0;
  GetMovieBox(movie, width, height);
  const std::vector<const QTTrack*> shown = ShownTracks(movie);
  if (shown.empty() || width == 0 || height == 0)
    return false;
  const QTTrack& front = *shown.back();
  TrackSample at;
  if (front.GetKind() != QTTrackKind::Effect || !IsIdentity(front.GetMatrix()) ||
      Dimension(front.GetWidth()) != width || Dimension(front.GetHeight()) != height ||
      !FindTrackSample(front, movieTime, at) || !at.run->data)
    return false;
  // The description and position as TrackPicture reads them.
  const QTSampleRun& run = *at.run;
  const size_t bytes = run.data->size() / size_t(run.count);
  const std::span<const uint8_t> description(run.data->data() + bytes * size_t(at.lookup.sample), bytes);
  const double fraction = (at.exact - double(at.lookup.sampleStart)) / double(at.lookup.sampleDuration);
  if (!QTEffectCatalog::FadeWeight(description, fraction, fade.weight))
    return false;
  const QTTrack* inputs[2] = {InputTrack(front, QTMakeFourCC("srcA"), 1), InputTrack(front, QTMakeFourCC("srcB"), 2)};
  const AVFrame* frames[2] = {};
  for (int i = 0; i < 2; ++i) {
    // A source of another size is scaled to the effect's before the fade.
    const QTTrack* input = inputs[i];
    // The inputs' matrices are not checked because TrackPicture does not apply them to an effect's
    // inputs either. The frame is fetched last, so nothing is decoded for an unsuitable input.
    if (!input || input->GetKind() != QTTrackKind::Video || Dimension(input->GetWidth()) != width ||
        Dimension(input->GetHeight()) != height || !(frames[i] = OpaqueSourceFrame(*input, movieTime, width, height)))
      return false;
  }
  const AVFrame* a = frames[0];
  const AVFrame* b = frames[1];
  // Equal bytes must mean equal brightness for a bytewise fade: 8-bit luma black is 16 in limited
  // range but 0 in full range.
  if (a->width != b->width || a->height != b->height || a->format != b->format ||
      QTIsFullRange(AVPixelFormat(a->format), a->color_range) != QTIsFullRange(AVPixelFormat(b->format), b->color_range))
    return false;
  fade.a = a;
  fade.b = b;
  return true;
}

QTImage QTMovieRenderer::GetMoviePicture(const QTMovie& movie, QTTimeValue movieTime)
{
  int width = 0;
  int height = 0;
  GetMovieBox(movie, width, height);
  if (width == 0 || height == 0)
    return QTImage();
  QTImage canvas;
  for (const QTTrack* track : ShownTracks(movie)) {
    const QTImage picture = TrackPicture(*track, movieTime, 0);
    // An opaque picture that fills the box exactly hides the black and all below it: it
    // is the canvas as it stands, shared rather than copied.
    if (picture.Width() == width && picture.Height() == height && IsIdentity(track->GetMatrix()) &&
        IsOpaque(picture)) {
      canvas = picture;
      continue;
    }
    // The black background is made only once a picture needs it, so a single opaque picture
    // filling the box costs no fill.
    if (canvas.IsNull())
      canvas = QTImage(width, height, QTPixel{0, 0, 0, 255});
    DrawOver(canvas, picture, track->GetMatrix());
  }
  return canvas.IsNull() ? QTImage(width, height, QTPixel{0, 0, 0, 255}) : canvas;
}

// Remembers one picture only, so alternating between two pictures scans each of them again.
bool QTMovieRenderer::IsOpaque(const QTImage& picture)
{
  if (picture.IsNull() || picture.Data() != fScanned.Data() || picture.Width() != fScanned.Width() ||
      picture.Height() != fScanned.Height()) {
    fScanned = picture;
    fScannedOpaque = picture.IsOpaque();
  }
  return fScannedOpaque;
}
