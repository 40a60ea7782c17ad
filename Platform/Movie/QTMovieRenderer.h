#pragma once
// Pictures of tracks and of whole movies at a movie time: decoded source frames, effect
// tracks fed by their source tracks, text samples, composed in layer order (lower layer
// numbers in front) through each track's matrix. Keeps its decoders open between calls,
// so stepping through a movie decodes forward instead of seeking.

#include "Platform/Movie/QTImage.h"
#include "Platform/Movie/QTTypes.h"

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

class QTFrameDecoder;
class QTMovie;
class QTTrack;

// Where a video track's picture at a movie time comes from: the media file, its video stream
// (counting from 1, as QTFrameDecoder::Open takes it), the time in that stream as
// value/scale seconds, and the size the track shows the picture at.
struct QTTrackSource {
  std::string path;
  int streamOrdinal = 0;
  int64_t value = 0;
  int32_t scale = 0;
  int width = 0;
  int height = 0;
};

class QTMovieRenderer {
public:
  QTMovieRenderer();
  ~QTMovieRenderer();
  QTMovieRenderer(const QTMovieRenderer&) = delete;
  QTMovieRenderer& operator=(const QTMovieRenderer&) = delete;

  // The track's own picture, of the track's size; null in an empty edit, past the end or
  // when its media cannot be read.
  QTImage GetTrackPicture(const QTTrack& track, QTTimeValue movieTime);
  // The movie as shown: every enabled visual track that does not feed an effect track,
  // drawn back to front over black, in the movie's box.
  QTImage GetMoviePicture(const QTMovie& movie, QTTimeValue movieTime);
  // The decoded source frame (before any conversion) when the movie as shown at that time is
  // exactly that one opaque frame: its front track shows a source frame of the movie box's
  // size, unmoved, in a pixel format without alpha. Null otherwise; then only
  // GetMoviePicture tells the picture. Valid until the next call on this renderer.
  const struct AVFrame* GetMovieFrame(const QTMovie& movie, QTTimeValue movieTime);
  // The decoded source frame when the movie as shown at that time is that one opaque frame
  // stretched to the movie box: its front track fills the box, unmoved, showing a source
  // frame no larger than the box, in a pixel format without alpha. Scaled back down to its own
  // size, the box's picture is this frame (up to the rounding of the two scalings), so a
  // picture of the frame's size can be taken from it directly. Null otherwise. Valid until
  // the next call on this renderer.
  const struct AVFrame* GetStretchedMovieFrame(const QTMovie& movie, QTTimeValue movieTime);
  // The two decoded source frames (before any conversion) and the weight of the second when
  // the movie as shown at that time is a cross-fade of them stretched to the movie box: its
  // front track is a cross-fade effect (QTEffectCatalog::FadeWeight) that fills the box,
  // unmoved, fed by two video tracks of the effect's size, each showing an opaque frame no
  // larger than the box, both of one size, pixel format and range. Fading the frames as they
  // stand, byte by byte with that weight, gives the box's picture scaled back down to the
  // frames' size, up to the rounding of the conversions. False otherwise; then only
  // GetMoviePicture tells the picture. The frames are valid until the next call.
  struct FadeFrames {
    const struct AVFrame* a = nullptr;
    const struct AVFrame* b = nullptr;
    uint32_t weight = 0;
  };
  bool GetCrossFadeFrames(const QTMovie& movie, QTTimeValue movieTime, FadeFrames& fade);
  // The movie's box: from the origin to the far corner of every visual track's matrix-mapped bounds.
  static void GetMovieBox(const QTMovie& movie, int& width, int& height);
  // Whether a shown track has a sample at that time. Where none has, GetMoviePicture is the
  // movie's box in black (null for an empty box) whatever the tracks hold elsewhere.
  static bool ShowsAnySample(const QTMovie& movie, QTTimeValue movieTime);

  // Where the track's own picture at a movie time comes from; false in an empty edit, past
  // the end, or where the track shows no decoded frame. A QTFrameDecoder of one's own,
  // opened on that file and stream, gives at that time the frame GetTrackPicture scales to
  // the track's size.
  static bool LocateTrackSource(const QTTrack& track, QTTimeValue movieTime, QTTrackSource& source);

  // Draws `picture` over `canvas` through a matrix (source-over).
  static void DrawOver(QTImage& canvas, const QTImage& picture, const struct QTMatrix& matrix);

private:
  struct Source;
  // The visual tracks shown, back to front.
  static std::vector<const QTTrack*> ShownTracks(const QTMovie& movie);
  // The decoder of a video track's source at a movie time and the source time to ask it
  // for; null when the track shows no source frame there.
  Source* VideoSource(const QTTrack& track, QTTimeValue movieTime, int64_t& value, int32_t& scale);
  QTImage TrackPicture(const QTTrack& track, QTTimeValue movieTime, int depth);
  QTImage SourcePicture(const QTTrack& track, Source& source, int64_t value, int32_t scale);
  // The decoded frame a video track shows at a movie time when it is opaque and no larger
  // than width × height; null otherwise.
  const struct AVFrame* OpaqueSourceFrame(const QTTrack& track, QTTimeValue movieTime, int width, int height);

  // One decoder per track and file stream, so that tracks showing different parts of one
  // file do not make each other seek.
  struct Source {
    std::unique_ptr<QTFrameDecoder> decoder;
    // The last decoded picture and its copy at the track's size: a still or a held frame
    // is scaled once.
    QTImage decoded;
    QTImage scaled;
  };
  std::map<std::tuple<uint32_t, std::string, int>, Source> fSources;
  // Whether a picture is opaque, remembered for the last one asked about: a still or a held
  // frame shown for many pictures is scanned once. The picture is held, so that its pixels,
  // shared, stay as they were scanned.
  bool IsOpaque(const QTImage& picture);
  QTImage fScanned;
  bool fScannedOpaque = false;
};
