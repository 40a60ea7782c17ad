#pragma once
// The application-wide holder of the list of video effects the movie layer offers (every
// effect taking 0 to 2 sources) and of the progress procedure long movie operations report
// to. The one instance is theMovieHelper().
//
// Beside it, free functions on movies: opening media files, the time conversions of a movie against
// the audio clock, keeping a playing movie within a frame of it, the progress procedure of
// long movie operations, still pictures turned into movies, and conversions into files.

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Movie/QTAtomContainer.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTTypes.h"
#include "Source/Vost/VostTime.h"
#include "Zz/ZzException.h"

class MovieHelper {
public:
  explicit MovieHelper(QTProgressProc progressProc = {});
  ~MovieHelper();
  MovieHelper(const MovieHelper&) = delete;
  MovieHelper& operator=(const MovieHelper&) = delete;

  // Still owned by the helper; read only.
  QTAtomContainer GetEffectsList() const { return fEffectsList; }
  const QTProgressProc& GetProgressProc() const { return fProgressProc; }
  // Set once during start-up, before any movie operation reports progress.
  void SetProgressProc(QTProgressProc progressProc) { fProgressProc = std::move(progressProc); }

private:
  QTAtomContainer fEffectsList = nullptr;
  QTProgressProc fProgressProc;
};

// Made on first use and destroyed at exit, so that no other static's start-up order matters.
MovieHelper& theMovieHelper();

class MIProgressBarDlgManager;
class PlatformReplacementFile;
class TVostMasterMovie;

// ---- opening ----

// Opens a media file as a movie. A file that cannot be opened, or that holds no picture,
// gives kVostErrTVideoClipCannotOpenVideoFile in err and null.
std::unique_ptr<QTMovie> VostLoadMovie(const std::string& path, VostErr* err);
// Whether the file at `path` (where a link leads) is a regular file that opens as a movie
// with pictures, as a movie reference of a document is read; never throws.
bool VostFileReadsAsMovie(const std::string& path) noexcept;
// The first track that shows pictures, or null.
QTTrack* VostGetFirstVideoTrack(const QTMovie& movie);
// How many tracks of the media file at `path` can be cut into clips (its sound and picture
// streams, opened as an import opens them). 0 when the file does not open as a movie;
// never throws.
long VostCountClippableTracksInFile(const std::string& path) noexcept;
// Creates a new empty file in `folder` under a name not taken yet and answers its path. The
// name is `nameFormat` with its one integer conversion (%d, %u, %x, %ld, %lu or %lx; "%%" is a
// percent sign) replaced by the current tick count (sixtieths of a second). A taken name is
// tried again a tick later, 26 times at most (then kVostNoUniqueNameErr). The file is made
// with O_EXCL, so an existing file or link is never opened, let alone overwritten.
// kQTParamErr for a format without exactly one conversion or giving no plain file name;
// kQTFileNotFoundErr when the folder does not exist.
constexpr QTStatus kVostNoUniqueNameErr = -27;
QTStatus VostMakeUniqueFile(std::string& path, const std::string& folder, const std::string& nameFormat);
// Stores the playback hints (high quality, single field) with the first enabled visual
// track of our own movie file at `path`, rewriting the file safely. False, with the file
// untouched, when it cannot be read as our movie file, has no such track or cannot be
// written; never throws.
bool VostSavePlaybackHintsToMovie(const std::string& path, bool highQuality, bool singleField) noexcept;
// The movie's length in seconds.
double VostGetMovieDurationSec(const QTMovie& movie);

// ---- time ----

// The movie clock in seconds.
double VostGetMovieTimeSec(const QTMovie& movie);
// The movie clock in audio frames, rounded.
VostTime VostGetMovieVostTime(const QTMovie& movie, uint32_t rate);
// What a seek does besides moving the clock.
struct VostSeekContext {
  bool audioIsPlaying = false;
  bool posterOnSeek = false;
};
// Moves the clock to the video frame nearest t; a stopped document with poster-on-seek set
// shows that frame as the poster.
void VostSetMovieVostTime(QTMovie& movie, const TVostMasterMovie& working, VostTime t,
                          const VostSeekContext& context);
// The synchronisation tick: seeks only when the movie is more than one video frame away
// from the audio position t. True when it sought.
bool VostAdjustMovieVostTime(QTMovie& movie, const TVostMasterMovie& working, VostTime t,
                             const VostSeekContext& context);
// Readies the movie to play from the video frame nearest t; the clock stays where it is.
void VostPrerollMovieVostTime(QTMovie& movie, const TVostMasterMovie& working, VostTime t);
// At the movie's own time scale, rounded to the spacing of its pictures (one unit when it
// has fewer than two pictures).
int64_t VostTimeValueFromVostTime2(const QTMovie& movie, uint32_t rate, VostTime t);
VostTime VostVostTimeFromTimeValue2(const QTMovie& movie, uint32_t rate, int64_t value);

// ---- progress ----

// The progress procedure of long movie operations: reports above 1 % go to the reporter;
// a cancel thrown by it stops the operation.
QTProgressProc VostMovieProgressProc(MIProgressBarDlgManager* progress);

// ---- still pictures ----

// Where a still picture of w x h goes in a frame of W x H for a working codec type, kept in
// shape and centred: x, y, width, height.
struct VostFittedRect {
  int32_t x, y, width, height;
  bool operator==(const VostFittedRect&) const = default;
};
VostFittedRect VostFitStillPicture(int32_t workingCodecType, int32_t pictureWidth, int32_t pictureHeight,
                                   int32_t frameWidth, int32_t frameHeight);
// Writes the picture at `picturePath` as a one-frame movie of the working movie's format
// into `movieFile` (committed once complete, discarded on failure), fitted into the frame
// over black.
QTStatus VostConvertStillToMovie(const std::string& picturePath, PlatformReplacementFile& movieFile,
                                 const TVostMasterMovie& working, MIProgressBarDlgManager* progress);
// Repeats the first video track's whole length until the movie lasts at least `until`.
void VostExtendStill(QTMovie& movie, QTTimeValue until);

// ---- tracks and segments ----

// Overwrites a span of `dest` with a span of `source` (times in each track's movie scale):
// the source span goes in at destIn, then the destination's old picture of the same length
// after it is deleted. Failures throw.
void VostCopyTrackSegment(QTTrack& dest, const QTTrack& source, QTTimeValue destIn, QTTimeValue sourceIn,
                          QTTimeValue sourceDuration);
// A new track of width x height (no volume) with an empty media of `mediaType` at `timeScale`.
QTTrack* VostCreateNewTrackInMovie(QTMovie& movie, QTTimeScale timeScale, int32_t width, int32_t height,
                                   QTFourCC mediaType);
// A new track in `dest` (its media of the source track's type at the destination's scale,
// width x height) showing [sourceIn, sourceIn + duration) of a track from destIn on; answers
// it. Of `source`, the first visual track; or the track at `index` (from 1), whose layer the
// new track takes; or a track of `dest` itself. A missing track throws.
QTTrack* VostInsertMovieSegmentAsNewTrackInMovie(QTMovie& dest, const QTMovie& source, QTTimeValue destIn,
                                                 QTTimeValue sourceIn, QTTimeValue duration, int32_t width,
                                                 int32_t height);
QTTrack* VostInsertTrackSegmentAsNewTrackInMovie(QTMovie& dest, const QTMovie& source, size_t index,
                                                 QTTimeValue destIn, QTTimeValue sourceIn, QTTimeValue duration,
                                                 int32_t width, int32_t height);
QTTrack* VostInsertTrackSegmentAsNewTrackInMovie(QTMovie& dest, const QTTrack& track, QTTimeValue destIn,
                                                 QTTimeValue sourceIn, QTTimeValue duration, int32_t width,
                                                 int32_t height);
// Fills [start, start + duration) of a track with the one picture of `picture`'s first
// visual track, stretched over the span: what was there goes. Failures throw.
void VostFillTrackWithPicture(QTTrack& track, const QTMovie& picture, QTTimeValue start, QTTimeValue duration);

// A rectangle as top, left, bottom, right.
struct VostRect {
  int32_t top = 0, left = 0, bottom = 0, right = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool operator==(const VostRect&) const = default;
};
// `source` fitted into `dest` keeping its proportions: at dest's top left, or in its middle
// when `centre` is set. An empty source gives an empty rectangle there.
VostRect VostScaleRectToRect(const VostRect& source, const VostRect& dest, bool centre);

// A movie of the source's first visual track over its whole length, as one track of
// width x height, written to `path` as a Motion JPEG movie at the source's picture rate;
// answers the movie (its track refers to the source's files). Failures throw.
std::unique_ptr<QTMovie> VostCreatePreviewMovie(const QTMovie& source, const std::string& path, int32_t width,
                                                int32_t height);

// ---- rendering ----

class VostChunkFile;
class VostVideoDocument;

// What RenderMovieIntoSingleTrackMovie makes of a span of the working movie.
struct VostRenderRequest {
  VostTime start = 0;
  VostTime end = 0;
  // Frame by frame, from the end back to the start.
  bool backwards = false;
  // Frame by frame, from the start on.
  bool frameByFrame = false;
  // Otherwise (not frame by frame): the working codec type rather than the preview type.
  bool workingCodec = false;
  // Takes precedence: the working movie's codec type for pictures.
  bool forPictures = false;
};
// Renders a span of the working movie into a new movie file of the document (a new video
// file reference) and answers that reference. A span of zero length is one frame. Frame by
// frame, the frames are taken one video frame apart, in the order asked, into a Motion JPEG
// movie of the working size. On failure (a cancel included) nothing is left: the file is
// removed, the reference dropped, err set and null answered. Once the folder the document
// holds is gone, nothing is written and a ZzGenericException saying so
// (kVostProjectFolderLostMessage) is thrown.
VostChunkFile* VostRenderMovieIntoSingleTrackMovie(VostErr& err, TVostMasterMovie& working,
                                                   VostVideoDocument* document,
                                                   MIProgressBarDlgManager* progress,
                                                   const VostRenderRequest& request);

// ---- conversion ----

// Converts a movie file into another with the exporter of a working codec type. The
// destination is replaced only once complete; a cancel leaves it as it was.
QTStatus VostConvertMovie(const std::string& source, const std::string& destination, int32_t workingCodecType,
                          MIProgressBarDlgManager* progress);
