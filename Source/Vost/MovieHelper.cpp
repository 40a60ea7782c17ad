#include "Source/Vost/MovieHelper.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Platform/Movie/QTEffectCatalog.h"
#include "Platform/Movie/QTMedia.h"
#include "Platform/Movie/QTMediaFile.h"
#include "Platform/Movie/QTMovieExporter.h"
#include "Platform/Movie/QTTrack.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/VostVideoDocumentServices.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzException.h"

MovieHelper::MovieHelper(QTProgressProc progressProc) : fProgressProc(std::move(progressProc))
{
  ThrowOnOSStatus(QTEffectCatalog::GetEffectsList(0, 2, &fEffectsList));
}

MovieHelper::~MovieHelper()
{
  QTDisposeAtomContainer(fEffectsList);
}

MovieHelper& theMovieHelper()
{
  static MovieHelper helper;
  return helper;
}

namespace {

constexpr QTStatus kUserCanceled = -128;

}  // namespace

std::unique_ptr<QTMovie> VostLoadMovie(const std::string& path, VostErr* err) {
  std::unique_ptr<QTMovie> movie;
  if (QTMediaFile::LoadMovie(path, movie) != kQTNoErr || !movie || !VostGetFirstVideoTrack(*movie) ||
      movie->GetDuration() <= 0) {
    if (err)
      *err = VostErr{kVostErrTVideoClipCannotOpenVideoFile, 0};
    return nullptr;
  }
  return movie;
}

QTTrack* VostGetFirstVideoTrack(const QTMovie& movie) {
  for (size_t i = 1; i <= movie.GetTrackCount(); ++i) {
    QTTrack* track = movie.GetIndTrack(i);
    if (track->GetKind() == QTTrackKind::Video)
      return track;
  }
  return nullptr;
}

double VostGetMovieDurationSec(const QTMovie& movie) {
  return static_cast<double>(movie.GetDuration()) / movie.GetTimeScale();
}

double VostGetMovieTimeSec(const QTMovie& movie) {
  return static_cast<double>(movie.GetClock().GetValue()) / movie.GetTimeScale();
}

VostTime VostGetMovieVostTime(const QTMovie& movie, uint32_t rate) {
  return QTRescale(movie.GetClock().GetValue(), rate, movie.GetTimeScale());
}

void VostSetMovieVostTime(QTMovie& movie, const TVostMasterMovie& working, VostTime t,
                          const VostSeekContext& context) {
  const int64_t tv = QTRescale(working.TimeValueFromVostTime(t), movie.GetTimeScale(), working.GetTimeScale());
  movie.GetClock().SetValue(tv);
  if (!context.audioIsPlaying && context.posterOnSeek)
    movie.SetPosterTime(tv);
}

bool VostAdjustMovieVostTime(QTMovie& movie, const TVostMasterMovie& working, VostTime t,
                             const VostSeekContext& context) {
  const uint32_t rate = working.GetDoc()->GetAudioFrameRate();
  // Exact comparison in movie units: drift = movie - audio, against one frame.
  const __int128 movieUnits = static_cast<__int128>(movie.GetClock().GetValue()) * rate * working.GetTimeScale();
  const __int128 audioUnits = static_cast<__int128>(t) * movie.GetTimeScale() * working.GetTimeScale();
  const __int128 frameUnits = static_cast<__int128>(working.GetFrameDuration()) * rate * movie.GetTimeScale();
  const __int128 drift = movieUnits - audioUnits;
  if (drift <= frameUnits && drift >= -frameUnits)
    return false;
  VostSetMovieVostTime(movie, working, t, context);
  return true;
}

int64_t VostTimeValueFromVostTime2(const QTMovie& movie, uint32_t rate, VostTime t) {
  const QTTimeValue t1 = movie.GetNextInterestingTime(kQTNextTimeMediaSample | kQTNextTimeVisualOnly, 0);
  const QTTimeValue t2 =
      t1 < 0 ? -1 : movie.GetNextInterestingTime(kQTNextTimeMediaSample | kQTNextTimeVisualOnly, t1);
  const int64_t frame = t1 >= 0 && t2 > t1 ? t2 - t1 : 1;
  const int64_t value = static_cast<int64_t>(static_cast<__int128>(t) * movie.GetTimeScale() / rate);
  const int64_t half = frame / 2;
  const int64_t frames = value >= 0 ? (value + half) / frame : (value - half) / frame;
  return frames * frame;
}

VostTime VostVostTimeFromTimeValue2(const QTMovie& movie, uint32_t rate, int64_t value) {
  return static_cast<VostTime>(static_cast<__int128>(value) * rate / movie.GetTimeScale());
}

QTProgressProc VostMovieProgressProc(MIProgressBarDlgManager* progress) {
  return [progress](double fraction) -> QTStatus {
    if (!progress || fraction <= 0.01)
      return kQTNoErr;
    try {
      progress->Update(static_cast<float>(fraction));
    } catch (ZzException* cancel) {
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
  double width = pictureWidth;
  switch (type) {
    case 0: width = width / 768.0 * 720.0; break;
    case 1: width = width / 768.0 * 864.0; break;
    case 4: width = width / 1024.0 * 720.0; break;
    case 5: width = width / 1024.0 * 864.0; break;
    default: break;
  }
  if (pictureHeight <= 0 || frameHeight <= 0 || width <= 0)
    return {0, 0, frameWidth, frameHeight};
  const double a = width / pictureHeight;
  const double frameAspect = static_cast<double>(frameWidth) / frameHeight;
  if (a <= frameAspect) {
    const auto w = static_cast<int32_t>(frameWidth * a / frameAspect);
    return {(frameWidth - w) / 2, 0, w, frameHeight};
  }
  const auto h = static_cast<int32_t>(frameHeight * frameAspect / a);
  return {0, (frameHeight - h) / 2, frameWidth, h};
}

QTStatus VostConvertStillToMovie(const std::string& picturePath, const std::string& moviePath,
                                 const TVostMasterMovie& working, MIProgressBarDlgManager* progress) {
  VostErr err;
  std::unique_ptr<QTMovie> picture = VostLoadMovie(picturePath, &err);
  if (!picture)
    return kQTBadMovieFileErr;
  const QTTrack* source = VostGetFirstVideoTrack(*picture);
  const int32_t width = working.GetWidth();
  const int32_t height = working.GetHeight();
  QTMovie still(working.GetTimeScale());
  QTTrack* track = still.NewTrack(width, height, 0);
  track->NewMedia(kQTVideoMediaType, working.GetTimeScale());
  QTStatus status = track->InsertSegmentFrom(*source, 0, picture->GetDuration(), 0);
  if (status == kQTNoErr)
    status = track->ScaleSegment(0, track->GetDuration(), working.GetFrameDuration());
  if (status != kQTNoErr)
    return status;
  const VostFittedRect fit = VostFitStillPicture(working.GetWorkingCodecType(), static_cast<int32_t>(source->GetWidth()),
                                                 static_cast<int32_t>(source->GetHeight()), width, height);
  track->SetMatrix({static_cast<double>(fit.width) / width, 0, 0, static_cast<double>(fit.height) / height,
                    static_cast<double>(fit.x), static_cast<double>(fit.y)});
  track->SetLayer(1000);
  still.SetProgressProc(VostMovieProgressProc(progress));
  return QTMovieExporter::Export(still, moviePath, working.GetWorkingCodecTypeForPictures());
}

void VostExtendStill(QTMovie& movie, QTTimeValue until) {
  QTTrack* track = VostGetFirstVideoTrack(movie);
  if (!track)
    return;
  const QTTimeValue d0 = track->GetDuration();
  if (d0 <= 0)
    return;
  const std::vector<QTEdit> first = track->GetEdits();
  std::vector<QTEdit> edits = first;
  for (QTTimeValue total = d0; total < until; total += d0)
    edits.insert(edits.end(), first.begin(), first.end());
  track->SetEdits(std::move(edits));
}

namespace {

// The span as a movie of its own: each frame in the order asked, or the whole span.
std::unique_ptr<QTMovie> SpanMovie(const TVostMasterMovie& working, const VostRenderRequest& request) {
  const QTMovie& movie = *working.GetMovie();
  auto span = std::make_unique<QTMovie>(movie.GetTimeScale());
  const int64_t fps = std::max<int64_t>(static_cast<int64_t>(working.GetFPS()), 1);
  const int64_t step = std::max<int64_t>(movie.GetTimeScale() / fps, 1);
  const int64_t from = request.start < 0 ? 0 : VostTimeValueFromVostTime2(movie, working.GetDoc()->GetAudioFrameRate(), request.start);
  int64_t to = request.end > 0 ? VostTimeValueFromVostTime2(movie, working.GetDoc()->GetAudioFrameRate(), request.end)
                               : movie.GetDuration();
  if (!request.backwards && !request.frameByFrame) {
    if (to <= from)
      to = from + working.GetFrameDuration();
    if (span->InsertSegmentFrom(movie, from, to - from, 0) != kQTNoErr)
      return nullptr;
    return span;
  }
  if (to <= from)
    to = from + step;
  const int64_t count = (to - from + step - 1) / step;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t k = request.backwards ? count - 1 - i : i;
    if (span->InsertSegmentFrom(movie, from + k * step, step, i * step) != kQTNoErr)
      return nullptr;
  }
  return span;
}

QTStatus ExportSpan(const QTMovie& span, const std::string& path, const TVostMasterMovie& working,
                    const VostRenderRequest& request) {
  if (request.backwards || request.frameByFrame) {
    QTExportFormat format;
    format.container = QTExportFormat::Container::QuickTime;
    format.videoTag = QTMakeFourCC("mjpa");
    format.width = working.GetWidth() & ~1;
    format.height = working.GetHeight() & ~1;
    format.rateNum = std::max(static_cast<int>(working.GetFPS()), 1);
    return QTMovieExporter::Export(span, path, format);
  }
  const int32_t type = request.forPictures    ? working.GetWorkingCodecTypeForPictures()
                       : request.workingCodec ? working.GetWorkingCodecType()
                                              : working.GetPreviewCodecType();
  return QTMovieExporter::Export(span, path, type);
}

}  // namespace

VostChunkFile* VostRenderMovieIntoSingleTrackMovie(VostErr& err, TVostMasterMovie& working,
                                                   VostVideoDocument* document,
                                                   MIProgressBarDlgManager* progress,
                                                   const VostRenderRequest& request) {
  bool isNew = false;
  VostChunkFile* ref = document->GetNewVideoDataFileRef(std::string(), &isNew);
  if (!ref || !working.GetMovie()) {
    err = VostErr{kVostErrErrorWritingInFile, 0};
    return nullptr;
  }
  const std::string path = ref->GetFilePath();
  std::unique_ptr<QTMovie> span = SpanMovie(working, request);
  QTStatus status = span ? kQTNoErr : kQTInvalidDurationErr;
  if (span) {
    span->SetProgressProc(VostMovieProgressProc(progress));
    status = ExportSpan(*span, path, working, request);
  }
  if (status == kQTNoErr)
    return ref;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  if (isNew)
    document->DeleteNewVideoDataFileRef(ref);
  err = VostErr{kVostErrErrorWritingInFile, status};
  return nullptr;
}

QTStatus VostConvertMovie(const std::string& source, const std::string& destination, int32_t workingCodecType,
                          MIProgressBarDlgManager* progress) {
  std::unique_ptr<QTMovie> movie;
  const QTStatus status = QTMediaFile::LoadMovie(source, movie);
  if (status != kQTNoErr)
    return status;
  movie->SetProgressProc(VostMovieProgressProc(progress));
  return QTMovieExporter::Export(*movie, destination, workingCodecType);
}
