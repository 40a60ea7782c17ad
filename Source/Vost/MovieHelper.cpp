/*
 * Gathers the movie operations the rest of the program builds on: loading and checking files,
 * converting between audio-frame times and movie time values, editing tracks, and exporting
 * stills, previews and rendered spans. Rendering ties several of these together: a span is cut
 * from the working movie into a movie of its own, given a progress callback and exported to a file
 * the document supplies. VostTime values count audio frames, so converting them takes both the
 * audio rate and a movie's time scale. Failures come back in three ways: the track-editing helpers
 * throw through ThrowOnOSStatus, the export functions mainly return a status, and the noexcept
 * file checks turn exceptions into false or 0.
 */
#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/MovieHelper.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "Platform/Movie/QTEffectCatalog.h"
#include "Platform/NewFile.h"
#include "Platform/Movie/QTMedia.h"
#include "Platform/Movie/QTMediaFile.h"
#include "Platform/Movie/QTMovieExporter.h"
#include "Platform/Movie/QTMovieFile.h"
#include "Platform/Movie/QTTrack.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostQTFileHandler.h"
#include "Source/Vost/VostVideoDocumentServices.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzException.h"

MovieHelper::MovieHelper(QTProgressProc progressProc) : fProgressProc(std::move(progressProc))
{
  // A failure here throws out of the constructor, so the destructor does not run and there is no
  // list to dispose.
  ThrowOnOSStatus(QTEffectCatalog::GetEffectsList(0, 2, &fEffectsList));
}

MovieHelper::~MovieHelper()
{
  QTDisposeAtomContainer(fEffectsList);
}

MovieHelper& theMovieHelper()
{
  // Built on the first call. If the constructor throws, the static stays unbuilt and the next call
  // tries again.
  static MovieHelper helper;
  return helper;
}

namespace {

constexpr QTStatus kUserCanceled = -128;

}  // namespace

std::unique_ptr<QTMovie> VostLoadMovie(const std::string& path, VostErr* err) {
  std::unique_ptr<QTMovie> movie;
  // Loading alone is not enough: a movie without a video track or with no duration is refused too,
  // so callers may rely on both. On success `err` is left untouched.
  if (QTMediaFile::LoadMovie(path, movie) != kQTNoErr || !movie || !VostGetFirstVideoTrack(*movie) ||
      movie->GetDuration() <= 0) {
    if (err)
      *err = VostErr{kVostErrTVideoClipCannotOpenVideoFile, 0};
    return nullptr;
  }
  return movie;
}

bool VostFileReadsAsMovie(const std::string& path) noexcept {
  try {
    std::error_code error;
    // A pipe or a device is never opened: the read would wait on it.
    if (path.empty() || !std::filesystem::is_regular_file(path, error))
      return false;
    // The answer costs a full load, and the movie is dropped at once. A file with sound only gives
    // false.
    return VostLoadMovie(path, nullptr) != nullptr;
  } catch (...) {
    return false;
  }
}

QTTrack* VostGetFirstVideoTrack(const QTMovie& movie) {
  // Track indices run from 1 to the count inclusive. Whether a track is enabled plays no part
  // here.
  for (size_t i = 1; i <= movie.GetTrackCount(); ++i) {
    QTTrack* track = movie.GetIndTrack(i);
    if (track->GetKind() == QTTrackKind::Video)
      return track;
  }
  return nullptr;
}

long VostCountClippableTracksInFile(const std::string& path) noexcept {
  try {
    std::unique_ptr<QTMovie> movie;
    // Loads directly instead of through VostLoadMovie, which would turn away a movie that has no
    // video track before its tracks were counted.
    if (QTMediaFile::LoadMovie(path, movie) != kQTNoErr)
      return 0;
    return movie ? TVostQTFileHandler::CountClippableTracks(*movie) : 0;
  } catch (...) {
    return 0;
  }
}

namespace {

// Sixtieths of a second since the program started.
uint64_t TickCount() {
  // The origin is set by the first call, so ticks count from then. The division drops the
  // remainder: exactly one second later the result is 59, as 1000000 / 16667 is just under 60.
  static const auto origin = std::chrono::steady_clock::now();
  return static_cast<uint64_t>((std::chrono::steady_clock::now() - origin) / std::chrono::microseconds(16667));
}

// The name format with its one integer conversion replaced by `tick`; false for any other
// conversion, for none or for more than one.
bool FormatName(const std::string& format, uint64_t tick, std::string& name) {
  // The format is parsed by hand and never handed to snprintf, so it cannot ask for arguments that
  // are not there. With tick 255, "100%%_%x" becomes "100%_ff". Flags, widths and a second 'l'
  // fall into the default case and fail, as does a lone '%' at the end.
  name.clear();
  int conversions = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      name += format[i];
      continue;
    }
    if (++i < format.size() && format[i] == '%') {
      name += '%';
      continue;
    }
    if (i < format.size() && format[i] == 'l')
      ++i;
    if (i >= format.size())
      return false;
    // Room enough for the 20 digits of the largest 64-bit value and the NUL.
    char digits[24];
    switch (format[i]) {
      case 'd':
      case 'u': std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(tick)); break;
      case 'x': std::snprintf(digits, sizeof digits, "%llx", static_cast<unsigned long long>(tick)); break;
      default: return false;
    }
    name += digits;
    ++conversions;
  }
  return conversions == 1;
}

QTStatus StatusOfErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return kQTFileNotFoundErr;
    case ENOSPC: return -34;  // disk full
    default: return kQTIOErr;
  }
}

}  // namespace

QTStatus VostMakeUniqueFile(std::string& path, const std::string& folder, const std::string& nameFormat) {
  path.clear();
  std::error_code error;
  if (folder.empty() || !std::filesystem::is_directory(folder, error))
    return kQTFileNotFoundErr;
  // The name depends only on the tick, so a taken name is retried after waiting one tick for a new
  // one. 26 attempts mean 25 waits, a little over 0.4 seconds in all.
  for (int attempt = 0; attempt < 26; ++attempt) {
    if (attempt > 0)
      std::this_thread::sleep_for(std::chrono::microseconds(16667));
    std::string name;
    // A slash would lead out of `folder` or into a subfolder, and an embedded NUL would cut the C
    // string passed to open short. Such a name is a parameter error and is not retried.
    if (!FormatName(nameFormat, TickCount(), name) || name.empty() || name == "." || name == ".." ||
        name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
      return kQTParamErr;
    const std::string candidate = (std::filesystem::path(folder) / name).string();
    // O_EXCL makes the test for an existing file and the creation a single step, so two processes
    // cannot both get the same name. The empty file stays on disk to hold the name for the caller.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      path = candidate;
      return kQTNoErr;
    }
    // Only a name already in use is worth another attempt; other errors would come back with the
    // next name as well.
    if (errno != EEXIST)
      return StatusOfErrno(errno);
  }
  return kVostNoUniqueNameErr;
}

bool VostSavePlaybackHintsToMovie(const std::string& path, bool highQuality, bool singleField) noexcept {
  constexpr uint32_t kHighQuality = 0x100;
  constexpr uint32_t kSingleField = 0x100000;
  try {
    std::unique_ptr<QTMovie> movie;
    if (QTMediaFile::CheckRegularFile(path) != kQTNoErr || QTMovieFile::Read(path, movie) != kQTNoErr || !movie)
      return false;
    QTTrack* shown = nullptr;
    // Looks for the first enabled visual track that has media, which is a wider test than
    // VostGetFirstVideoTrack makes.
    for (size_t i = 1; i <= movie->GetTrackCount() && !shown; ++i) {
      QTTrack* track = movie->GetIndTrack(i);
      if (track->IsEnabled() && track->IsVisual() && track->GetMedia())
        shown = track;
    }
    if (!shown)
      return false;
    const uint32_t hints = (highQuality ? kHighQuality : 0) | (singleField ? kSingleField : 0);
    // The second argument is the mask of bits to change. Naming both means a false argument clears
    // its hint instead of leaving the old one: with only singleField true, 0x100000 is set and
    // 0x100 is cleared.
    shown->GetMedia()->SetPlayHints(hints, kHighQuality | kSingleField);
    return QTMovieFile::Write(*movie, path) == kQTNoErr;
  } catch (...) {
    return false;
  }
}

double VostGetMovieDurationSec(const QTMovie& movie) {
  return static_cast<double>(movie.GetDuration()) / movie.GetTimeScale();
}

double VostGetMovieTimeSec(const QTMovie& movie) {
  return static_cast<double>(movie.GetClock().GetValue()) / movie.GetTimeScale();
}

VostTime VostGetMovieVostTime(const QTMovie& movie, uint32_t rate) {
  // Turns the clock into audio frames: value 300 at time scale 600 and rate 48000 is 24000.
  return QTRescale(movie.GetClock().GetValue(), rate, movie.GetTimeScale());
}

namespace {

// The video frame nearest t, in the movie's own time scale.
int64_t MovieFrameValueOf(const QTMovie& movie, const TVostMasterMovie& working, VostTime t) {
  // Two steps: the working movie turns the time into a value in its own scale, which is then
  // rescaled because `movie` may use a different one.
  return QTRescale(working.TimeValueFromVostTime(t), movie.GetTimeScale(), working.GetTimeScale());
}

}  // namespace

void VostSetMovieVostTime(QTMovie& movie, const TVostMasterMovie& working, VostTime t,
                          const VostSeekContext& context) {
  const int64_t tv = MovieFrameValueOf(movie, working, t);
  movie.GetClock().SetValue(tv);
  // The poster follows the seek only while no audio is playing and the context asks for it.
  if (!context.audioIsPlaying && context.posterOnSeek)
    movie.SetPosterTime(tv);
}

bool VostAdjustMovieVostTime(QTMovie& movie, const TVostMasterMovie& working, VostTime t,
                             const VostSeekContext& context) {
  // `rate` is the number of VostTime units per second, which the comparison needs to bring audio
  // and movie time together.
  const uint32_t rate = working.GetDoc()->GetAudioFrameRate();
  // Exact comparison in movie units: drift = movie - audio, against one frame.
  const __int128 movieUnits = static_cast<__int128>(movie.GetClock().GetValue()) * rate * working.GetTimeScale();
  // All three products count units of 1 / (rate * movie scale * working scale) second, so nothing
  // is divided or rounded; 128 bits leave room for the triple products. With rate 48000, both
  // scales 600 and a frame of 24, audio at 24000 matches movie value 300. A clock at 324 is
  // exactly one frame ahead and is left alone, while 325 causes a seek.
  const __int128 audioUnits = static_cast<__int128>(t) * movie.GetTimeScale() * working.GetTimeScale();
  const __int128 frameUnits = static_cast<__int128>(working.GetFrameDuration()) * rate * movie.GetTimeScale();
  const __int128 drift = movieUnits - audioUnits;
  if (drift <= frameUnits && drift >= -frameUnits)
    return false;
  VostSetMovieVostTime(movie, working, t, context);
  return true;
}

void VostPrerollMovieVostTime(QTMovie& movie, const TVostMasterMovie& working, VostTime t) {
  // Uses the same conversion as VostSetMovieVostTime, so the preroll is for the position a later
  // seek to `t` will set.
  movie.GetClock().Preroll(MovieFrameValueOf(movie, working, t));
}

int64_t VostTimeValueFromVostTime2(const QTMovie& movie, uint32_t rate, VostTime t) {
  const QTTimeValue t1 = movie.GetNextInterestingTime(kQTNextTimeMediaSample | kQTNextTimeVisualOnly, 0);
  const QTTimeValue t2 =
      t1 < 0 ? -1 : movie.GetNextInterestingTime(kQTNextTimeMediaSample | kQTNextTimeVisualOnly, t1);
  // The distance between two successive picture times stands for the frame length of the whole
  // movie, so the result suits movies with an even picture rate. If either time is missing the
  // frame is 1 and the value is not snapped to a grid.
  const int64_t frame = t1 >= 0 && t2 > t1 ? t2 - t1 : 1;
  const int64_t value = static_cast<int64_t>(static_cast<__int128>(t) * movie.GetTimeScale() / rate);
  const int64_t half = frame / 2;
  // Rounds to the nearest frame, with halves going away from zero on both sides. At scale 600,
  // rate 48000 and frame 24, t = 10000 gives value 125, then (125 + 12) / 24 = 5 frames, so 120 is
  // returned; t = -10000 gives -120.
  const int64_t frames = value >= 0 ? (value + half) / frame : (value - half) / frame;
  return frames * frame;
}

VostTime VostVostTimeFromTimeValue2(const QTMovie& movie, uint32_t rate, int64_t value) {
  // Converts without snapping to a frame and drops the fraction. It does not undo
  // VostTimeValueFromVostTime2 exactly: 10000 became 120 there, and 120 comes back as 9600.
  return static_cast<VostTime>(static_cast<__int128>(value) * rate / movie.GetTimeScale());
}

QTProgressProc VostMovieProgressProc(MIProgressBarDlgManager* progress) {
  // The callback keeps the bare pointer, so the dialog must outlive the movie's use of it. A null
  // dialog gives a callback that reports nothing and lets the work go on.
  return [progress](double fraction) -> QTStatus {
    if (!progress || fraction <= 0.01)
      return kQTNoErr;
    try {
      progress->Update(static_cast<float>(fraction));
    } catch (ZzException* cancel) {
      // Update signals a cancel by throwing, and the exception becomes a status so that it does
      // not unwind through the code calling back. One thrown by pointer belongs to the catcher and
      // is deleted here.
      delete cancel;
      return kUserCanceled;
    } catch (ZzException&) {
      return kUserCanceled;
    }
    return kQTNoErr;
  };
}

VostFittedRect VostFitStillPicture(int32_t type, int32_t pictureWidth, int32_t pictureHeight, int32_t frameWidth,
                                   int32_t frameHeight) {
  // For the listed types the picture's width is first scaled to the width units of the frame; the
  // height stays as it is. With type 0 a 768 by 576 picture counts as 720 by 576 and fills a frame
  // of that size completely.
  double width = pictureWidth;
  switch (type) {
    case 0: width = width / 768.0 * 720.0; break;
    case 1: width = width / 768.0 * 864.0; break;
    case 4: width = width / 1024.0 * 720.0; break;
    case 5: width = width / 1024.0 * 864.0; break;
    default: break;
  }
  // Keeps the divisions below away from zero; a picture or frame without a usable size gets the
  // whole frame.
  if (pictureHeight <= 0 || frameHeight <= 0 || width <= 0)
    return {0, 0, frameWidth, frameHeight};
  const double a = width / pictureHeight;
  const double frameAspect = static_cast<double>(frameWidth) / frameHeight;
  // A picture narrower than the frame keeps the full height and is centred across; a wider one
  // keeps the full width and is centred down. In a 720 by 576 frame, whose aspect is 1.25, an
  // adjusted size of 360 by 576 gives x 180 and width 360, and 1440 by 576 gives y 144 and height
  // 288.
  if (a <= frameAspect) {
    const auto w = static_cast<int32_t>(frameWidth * a / frameAspect);
    return {(frameWidth - w) / 2, 0, w, frameHeight};
  }
  const auto h = static_cast<int32_t>(frameHeight * frameAspect / a);
  return {0, (frameHeight - h) / 2, frameWidth, h};
}

QTStatus VostConvertStillToMovie(const std::string& picturePath, PlatformReplacementFile& movieFile,
                                 const TVostMasterMovie& working, MIProgressBarDlgManager* progress) {
  VostErr err;
  std::unique_ptr<QTMovie> picture = VostLoadMovie(picturePath, &err);
  if (!picture) {
    // Failures before the export discard the replacement file here, since the exporter never gets
    // to see it.
    movieFile.Discard();
    return kQTBadMovieFileErr;
  }
  const QTTrack* source = VostGetFirstVideoTrack(*picture);
  const int32_t width = working.GetWidth();
  const int32_t height = working.GetHeight();
  QTMovie still(working.GetTimeScale());
  QTTrack* track = still.NewTrack(width, height, 0);
  track->NewMedia(kQTVideoMediaType, working.GetTimeScale());
  QTStatus status = track->InsertSegmentFrom(*source, 0, picture->GetDuration(), 0);
  // The whole picture movie goes in first and is then squeezed or stretched to one working frame,
  // however long the picture lasted in its own file.
  if (status == kQTNoErr)
    status = track->ScaleSegment(0, track->GetDuration(), working.GetFrameDuration());
  if (status != kQTNoErr) {
    movieFile.Discard();
    return status;
  }
  const VostFittedRect fit = VostFitStillPicture(working.GetWorkingCodecType(), static_cast<int32_t>(source->GetWidth()),
                                                 static_cast<int32_t>(source->GetHeight()), width, height);
  // The track has the size of the frame, so the scale factors are the fitted size over the frame
  // size, followed by the offset. A fit of 720 by 288 at y 144 in a 720 by 576 frame gives 1
  // across, 0.5 down and a shift of 144.
  track->SetMatrix({static_cast<double>(fit.width) / width, 0, 0, static_cast<double>(fit.height) / height,
                    static_cast<double>(fit.x), static_cast<double>(fit.y)});
  track->SetLayer(1000);
  still.SetProgressProc(VostMovieProgressProc(progress));
  return QTMovieExporter::Export(still, movieFile, working.GetWorkingCodecTypeForPictures());
}

void VostExtendStill(QTMovie& movie, QTTimeValue until) {
  QTTrack* track = VostGetFirstVideoTrack(movie);
  if (!track)
    return;
  const QTTimeValue d0 = track->GetDuration();
  // Without this test a zero duration would never bring the loop below any closer to `until`.
  if (d0 <= 0)
    return;
  const std::vector<QTEdit> first = track->GetEdits();
  std::vector<QTEdit> edits = first;
  // Appends whole copies only, so the end may lie past `until`: a duration of 24 with `until` 60
  // ends at 72. Copying from `first` matters because a vector's insert may not take its range from
  // the vector itself.
  for (QTTimeValue total = d0; total < until; total += d0)
    edits.insert(edits.end(), first.begin(), first.end());
  track->SetEdits(std::move(edits));
}

void VostCopyTrackSegment(QTTrack& dest, const QTTrack& source, QTTimeValue destIn, QTTimeValue sourceIn,
                          QTTimeValue sourceDuration) {
  // Overwrites instead of inserting: the span goes in, then the same length of old picture after
  // it is deleted. In a track of 240, putting 24 in at 48 grows it to 264; deleting 72 to 96
  // brings it back to 240, and later material keeps its place.
  const QTTimeValue before = dest.GetDuration();
  ThrowOnOSStatus(dest.InsertSegmentFrom(source, sourceIn, sourceDuration, destIn));
  // The old picture starts where the inserted span ends, as long as it lasted in the source.
  const QTTimeValue insertedEnd = destIn + (dest.GetDuration() - std::max(before, destIn));
  // `sourceDuration` is in the source movie's scale and the deletion is in the destination's; the
  // cast drops a fraction.
  const auto length = static_cast<QTTimeValue>(static_cast<double>(sourceDuration) * dest.GetMovie().GetTimeScale() /
                                               source.GetMovie().GetTimeScale());
  ThrowOnOSStatus(dest.DeleteSegment(insertedEnd, length));
}

QTTrack* VostCreateNewTrackInMovie(QTMovie& movie, QTTimeScale timeScale, int32_t width, int32_t height,
                                   QTFourCC mediaType) {
  // Checked before NewTrack, so a refused call leaves the movie without a stray track.
  if (timeScale <= 0)
    ThrowOnOSStatus(kQTParamErr);
  QTTrack* track = movie.NewTrack(width, height, 0);
  track->NewMedia(mediaType, timeScale);
  return track;
}

namespace {

QTTrack* NewTrackWithSegment(QTMovie& dest, const QTTrack* source, QTTimeValue destIn, QTTimeValue sourceIn,
                             QTTimeValue duration, int32_t width, int32_t height) {
  // Callers pass on a null source when their search or index finds nothing, and it turns into an
  // exception here, before `dest` is changed.
  if (!source || !source->GetMedia())
    ThrowOnOSStatus(kQTInvalidTrackErr);
  QTTrack* track =
      VostCreateNewTrackInMovie(dest, dest.GetTimeScale(), width, height, source->GetMedia()->GetType());
  try {
    VostCopyTrackSegment(*track, *source, destIn, sourceIn, duration);
  } catch (...) {
    // A failed copy takes the new track out again before the exception goes on, so `dest` does not
    // keep an incomplete track.
    dest.DisposeTrack(track);
    throw;
  }
  return track;
}

}  // namespace

QTTrack* VostInsertMovieSegmentAsNewTrackInMovie(QTMovie& dest, const QTMovie& source, QTTimeValue destIn,
                                                 QTTimeValue sourceIn, QTTimeValue duration, int32_t width,
                                                 int32_t height) {
  return NewTrackWithSegment(dest, VostGetFirstVideoTrack(source), destIn, sourceIn, duration, width, height);
}

QTTrack* VostInsertTrackSegmentAsNewTrackInMovie(QTMovie& dest, const QTMovie& source, size_t index,
                                                 QTTimeValue destIn, QTTimeValue sourceIn, QTTimeValue duration,
                                                 int32_t width, int32_t height) {
  // Indices start at 1; one outside the range becomes null, which NewTrackWithSegment answers with
  // kQTInvalidTrackErr.
  const QTTrack* from = index >= 1 && index <= source.GetTrackCount() ? source.GetIndTrack(index) : nullptr;
  QTTrack* track = NewTrackWithSegment(dest, from, destIn, sourceIn, duration, width, height);
  // `from` cannot be null here, because NewTrackWithSegment would have thrown.
  track->SetLayer(from->GetLayer());
  return track;
}

QTTrack* VostInsertTrackSegmentAsNewTrackInMovie(QTMovie& dest, const QTTrack& track, QTTimeValue destIn,
                                                 QTTimeValue sourceIn, QTTimeValue duration, int32_t width,
                                                 int32_t height) {
  // This overload duplicates a track within its own movie; a track belonging to another movie is
  // refused.
  if (&track.GetMovie() != &dest)
    ThrowOnOSStatus(kQTInvalidTrackErr);
  const int16_t layer = track.GetLayer();
  QTTrack* made = NewTrackWithSegment(dest, &track, destIn, sourceIn, duration, width, height);
  made->SetLayer(layer);
  return made;
}

void VostFillTrackWithPicture(QTTrack& track, const QTMovie& picture, QTTimeValue start, QTTimeValue duration) {
  const QTTrack* source = VostGetFirstVideoTrack(picture);
  if (!source || picture.GetDuration() <= 0 || start < 0 || duration <= 0)
    ThrowOnOSStatus(kQTParamErr);
  // The old content of the span is removed first, so that the picture takes its place instead of
  // pushing later material back.
  if (track.GetDuration() > start)
    ThrowOnOSStatus(track.DeleteSegment(start, duration));
  // A track ending before the span reaches it with an empty stretch.
  if (track.GetDuration() < start)
    ThrowOnOSStatus(track.InsertEmptySegment(track.GetDuration(), start - track.GetDuration()));
  const QTTimeValue before = track.GetDuration();
  ThrowOnOSStatus(track.InsertSegmentFrom(*source, 0, picture.GetDuration(), start));
  // The track's growth tells how long the picture came out in this movie's scale, and exactly that
  // stretch is scaled to `duration`. In a track of 240 with start 48 and duration 96, deletion
  // leaves 144, a picture of 24 makes 168, and scaling 24 to 96 restores 240.
  ThrowOnOSStatus(track.ScaleSegment(start, track.GetDuration() - before, duration));
}

VostRect VostScaleRectToRect(const VostRect& source, const VostRect& dest, bool centre) {
  const int32_t sourceWidth = source.Width();
  const int32_t sourceHeight = source.Height();
  // Starts as an empty rectangle at the top left of `dest`, which remains the result when either
  // rectangle has no area.
  VostRect fitted{dest.top, dest.left, dest.top, dest.left};
  if (sourceWidth > 0 && sourceHeight > 0 && dest.Width() > 0 && dest.Height() > 0) {
    const double widthRatio = static_cast<double>(dest.Width()) / sourceWidth;
    const double heightRatio = static_cast<double>(dest.Height()) / sourceHeight;
    // The smaller ratio wins, so the result never exceeds `dest`. A 100 by 50 source in a 200 by
    // 200 target has ratios 2 and 4 and becomes 200 by 100; centring then moves it down by 50.
    if (widthRatio > heightRatio) {
      fitted.right = dest.left + static_cast<int32_t>(heightRatio * sourceWidth);
      fitted.bottom = dest.bottom;
    } else {
      fitted.right = dest.right;
      fitted.bottom = dest.top + static_cast<int32_t>(widthRatio * sourceHeight);
    }
  }
  if (centre) {
    const int32_t dx = (std::max(dest.Width(), 0) - fitted.Width()) / 2;
    const int32_t dy = (std::max(dest.Height(), 0) - fitted.Height()) / 2;
    fitted = {fitted.top + dy, fitted.left + dx, fitted.bottom + dy, fitted.right + dx};
  }
  return fitted;
}

std::unique_ptr<QTMovie> VostCreatePreviewMovie(const QTMovie& source, const std::string& path, int32_t width,
                                                int32_t height) {
  // Sizes are made even further down by clearing the lowest bit, which would turn 1 into 0.
  if (width < 2 || height < 2)
    ThrowOnOSStatus(kQTParamErr);
  const QTTrack* shown = VostGetFirstVideoTrack(source);
  if (!shown)
    ThrowOnOSStatus(kQTInvalidTrackErr);
  auto preview = std::make_unique<QTMovie>(600);
  VostInsertMovieSegmentAsNewTrackInMovie(*preview, source, 0, 0, shown->GetDuration(), width, height);
  QTExportFormat format;
  format.container = QTExportFormat::Container::QuickTime;
  format.videoTag = QTMakeFourCC("jpeg");
  format.width = width & ~1;
  format.height = height & ~1;
  // The source's picture rate: its media's scale over its samples' duration.
  format.rateNum = 25;
  format.rateDen = 1;
  // The 25 / 1 set above stays when the media has no runs or no sample duration. Otherwise only
  // the first run is looked at: time scale 600 with samples of 24 gives 600 / 24, or 25 pictures a
  // second.
  const QTMedia* media = shown->GetMedia();
  if (media && !media->GetRuns().empty() && media->GetRuns().front().sampleDuration > 0) {
    format.rateNum = media->GetTimeScale();
    format.rateDen = static_cast<int>(media->GetRuns().front().sampleDuration);
  }
  ThrowOnOSStatus(QTMovieExporter::Export(*preview, path, format));
  // The movie handed back is the one assembled here, not one read again from `path`.
  return preview;
}

namespace {

// The span as a movie of its own: each frame in the order asked, or the whole span.
std::unique_ptr<QTMovie> SpanMovie(const TVostMasterMovie& working, const VostRenderRequest& request) {
  const QTMovie& movie = *working.GetMovie();
  auto span = std::make_unique<QTMovie>(movie.GetTimeScale());
  const int64_t fps = std::max<int64_t>(static_cast<int64_t>(working.GetFPS()), 1);
  // The length of one picture in movie units, for example 600 / 25 = 24. Both this and the rate
  // are held to at least 1, so no later division meets a zero.
  const int64_t step = std::max<int64_t>(movie.GetTimeScale() / fps, 1);
  const int64_t from = request.start < 0 ? 0 : VostTimeValueFromVostTime2(movie, working.GetDoc()->GetAudioFrameRate(), request.start);
  // An end at or before the start is an empty span, which gives one frame (never the whole
  // movie, whatever the start).
  int64_t to = request.end > request.start
                   ? VostTimeValueFromVostTime2(movie, working.GetDoc()->GetAudioFrameRate(), request.end)
                   : from;
  // Plain forward playback copies the span as one piece; the other modes assemble it picture by
  // picture below.
  if (!request.backwards && !request.frameByFrame) {
    if (to <= from)
      to = from + working.GetFrameDuration();
    if (span->InsertSegmentFrom(movie, from, to - from, 0) != kQTNoErr)
      return nullptr;
    return span;
  }
  if (to <= from)
    to = from + step;
  // Rounds up so that a part frame at the end still gets a picture: a span of 50 with step 24
  // gives 3 pieces.
  const int64_t count = (to - from + step - 1) / step;
  for (int64_t i = 0; i < count; ++i) {
    // Going backwards reads the pieces from the last to the first while the target position i *
    // step still rises. With 3 pieces the source offsets are 2, 1 and 0 steps.
    const int64_t k = request.backwards ? count - 1 - i : i;
    if (span->InsertSegmentFrom(movie, from + k * step, step, i * step) != kQTNoErr)
      return nullptr;
  }
  return span;
}

QTStatus ExportSpan(const QTMovie& span, PlatformReplacementFile& file, const TVostMasterMovie& working,
                    const VostRenderRequest& request) {
  // Spans built picture by picture get a fixed format with even dimensions and ignore the
  // request's codec choices.
  if (request.backwards || request.frameByFrame) {
    QTExportFormat format;
    format.container = QTExportFormat::Container::QuickTime;
    format.videoTag = QTMakeFourCC("mjpa");
    format.width = working.GetWidth() & ~1;
    format.height = working.GetHeight() & ~1;
    format.rateNum = std::max(static_cast<int>(working.GetFPS()), 1);
    return QTMovieExporter::Export(span, file, format);
  }
  // forPictures takes precedence over workingCodec; with neither set the preview codec is used.
  const int32_t type = request.forPictures    ? working.GetWorkingCodecTypeForPictures()
                       : request.workingCodec ? working.GetWorkingCodecType()
                                              : working.GetPreviewCodecType();
  return QTMovieExporter::Export(span, file, type);
}

}  // namespace

VostChunkFile* VostRenderMovieIntoSingleTrackMovie(VostErr& err, TVostMasterMovie& working,
                                                   VostVideoDocument* document,
                                                   MIProgressBarDlgManager* progress,
                                                   const VostRenderRequest& request) {
  bool isNew = false;
  // `isNew` records whether this call made the reference, which decides below whether a failure
  // may delete it.
  VostChunkFile* ref = document->GetNewVideoDataFileRef(std::string(), &isNew);
  // No reference: the folder the document holds is gone, and the render has nowhere to go.
  if (!ref && VostProjectFolderLost(document->GetDoc()))
    throw new ZzGenericException(kVostProjectFolderLostMessage, __FILE__, __LINE__);
  if (!ref || !working.GetMovie()) {
    err = VostErr{kVostErrErrorWritingInFile, 0};
    return nullptr;
  }
  const std::string path = ref->GetFilePath();
  // The origin is noted before the export starts, so the document already knows the path while the
  // file is being written.
  VostNoteDocumentFileOrigin(document->GetDoc(), path, VostFileOrigin::kRender);
  std::unique_ptr<QTMovie> span = SpanMovie(working, request);
  QTStatus status = span ? kQTNoErr : kQTInvalidDurationErr;
  if (span) {
    span->SetProgressProc(VostMovieProgressProc(progress));
    // The tag a killed render's leftover is known by at the next open.
    const std::unique_ptr<PlatformReplacementFile> file = document->CreateMovieFile(path, "exporting");
    // `file` is destroyed at the end of this block, so the replacement file is finished with
    // before the failure handling below touches the path.
    status = ExportSpan(*span, *file, working, request);
  }
  if (status == kQTNoErr)
    return ref;
  // Reached only on failure. The document drops the path as its own file, and the reference is
  // deleted only if it was made for this render; one that existed before is kept.
  if (TVostDoc* doc = document->GetDoc()) doc->RemoveOwnFile(path);
  if (isNew)
    document->DeleteNewVideoDataFileRef(ref);
  err = VostErr{kVostErrErrorWritingInFile, status};
  return nullptr;
}

QTStatus VostConvertMovie(const std::string& source, const std::string& destination, int32_t workingCodecType,
                          MIProgressBarDlgManager* progress) {
  std::unique_ptr<QTMovie> movie;
  // Only a failed load stops the conversion here; unlike VostLoadMovie, this does not ask for a
  // video track or a duration.
  const QTStatus status = QTMediaFile::LoadMovie(source, movie);
  if (status != kQTNoErr)
    return status;
  movie->SetProgressProc(VostMovieProgressProc(progress));
  return QTMovieExporter::Export(*movie, destination, workingCodecType);
}
