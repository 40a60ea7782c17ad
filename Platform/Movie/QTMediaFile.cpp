#include "Platform/Movie/QTMediaFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/MediaClaims.h"
#include "Platform/Movie/QTMovie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cctype>

namespace {

constexpr const char* kAllowedDemuxers =
    "mov,mp4,m4a,3gp,3g2,mj2,dv,avi,matroska,webm,aiff,wav,mp3,jpeg_pipe,png_pipe,bmp_pipe,tiff_pipe";

QTFourCC SwapTag(uint32_t tag)
{
  return __builtin_bswap32(tag);
}

// The rule on a file's header, before any demuxer sees it.
std::string HeaderRefusal(const std::string& path)
{
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return {};
  std::string refusal = MediaFileHeaderRefusal(fd);
  ::close(fd);
  return refusal;
}

// The rule on every sound stream as far as the demuxer has described it: a rate or a
// channel count not yet known is judged once probing has found it.
std::string StreamRefusal(const AVFormatContext& format, int64_t fileBytes)
{
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    const AVStream& stream = *format.streams[i];
    const AVCodecParameters& codec = *stream.codecpar;
    if (codec.codec_type != AVMEDIA_TYPE_AUDIO)
      continue;
    if (codec.sample_rate == 0 && codec.ch_layout.nb_channels == 0)
      continue;
    MediaSoundClaims claims;
    claims.sampleRate = codec.sample_rate;
    claims.channels = codec.ch_layout.nb_channels;
    std::string refusal = MediaClaimsRefusal(claims, fileBytes);
    if (!refusal.empty())
      return refusal;
    // Bits per sample are fixed only for uncoded sound; whole bytes per frame, or no bound.
    const int bits = av_get_bits_per_sample(codec.codec_id);
    const int64_t frameBits = int64_t(bits) * claims.channels;
    claims.bytesPerFrame = bits > 0 && frameBits % 8 == 0 ? frameBits / 8 : 0;
    if (stream.duration > 0 && stream.time_base.num > 0 && stream.time_base.den > 0) {
      claims.frames = av_rescale_q(stream.duration, stream.time_base, AVRational{1, codec.sample_rate});
    } else if (format.duration > 0) {
      // The file's length may be another stream's: only the bound of coded sound holds.
      claims.frames = av_rescale_q(format.duration, AVRational{1, AV_TIME_BASE}, AVRational{1, codec.sample_rate});
      claims.bytesPerFrame = 0;
    }
    refusal = MediaClaimsRefusal(claims, fileBytes);
    if (!refusal.empty())
      return refusal;
  }
  return {};
}

int64_t FileBytes(const AVFormatContext& format)
{
  return format.pb != nullptr ? avio_size(format.pb) : -1;
}

} // namespace

// A FIFO or a device would block the opening thread or never end: only regular files are
// handed to the demuxers, and the check itself opens without waiting.
QTStatus QTMediaFile::CheckRegularFile(const std::string& path)
{
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return errno == ENOENT ? kQTFileNotFoundErr : kQTBadMovieFileErr;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular ? kQTNoErr : kQTBadMovieFileErr;
}

QTStatus QTMediaFile::CheckPath(const std::string& path)
{
  if (path.empty() || path.find('\0') != std::string::npos)
    return kQTParamErr;
  // Anything of the form scheme: before the first slash would be taken as a protocol.
  const size_t colon = path.find(':');
  const size_t slash = path.find('/');
  if (colon != std::string::npos && (slash == std::string::npos || colon < slash))
    return kQTUnsupportedPathErr;
  if (path.find('|') != std::string::npos && path.rfind("concat", 0) == 0)
    return kQTUnsupportedPathErr;
  return kQTNoErr;
}

QTStatus QTMediaFile::OpenInput(const std::string& path, AVFormatContext** format, bool probe)
{
  *format = nullptr;
  QTStatus status = CheckPath(path);
  if (status == kQTNoErr)
    status = CheckRegularFile(path);
  if (status != kQTNoErr)
    return status;
  if (const std::string refusal = HeaderRefusal(path); !refusal.empty()) {
    LogMediaRefusal(path, refusal);
    return kQTInvalidMediaErr;
  }
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set(&options, "format_whitelist", kAllowedDemuxers, 0);
  av_dict_set(&options, "enable_drefs", "0", 0);
  av_dict_set(&options, "use_absolute_path", "0", 0);
  const std::string url = "file:" + path;
  const int opened = avformat_open_input(format, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) {
    *format = nullptr;
    return opened == AVERROR(ENOENT) ? kQTFileNotFoundErr : kQTBadMovieFileErr;
  }
  // What the header told is judged before probing decodes anything from it, and again with
  // what probing found.
  for (int pass = 0; pass < (probe ? 2 : 1); ++pass) {
    if (pass == 1 && avformat_find_stream_info(*format, nullptr) < 0) {
      avformat_close_input(format);
      return kQTBadMovieFileErr;
    }
    const int64_t fileBytes = FileBytes(**format);
    if (const std::string refusal = fileBytes >= 0 ? StreamRefusal(**format, fileBytes) : std::string();
        !refusal.empty()) {
      avformat_close_input(format);
      LogMediaRefusal(path, refusal);
      return kQTInvalidMediaErr;
    }
  }
  return kQTNoErr;
}

bool QTMediaFile::CanOpenExtension(const std::string& extension)
{
  static const char* const kExtensions[] = {"mov", "qt",  "mp4", "m4v", "m4a",  "3gp", "dv",  "dif", "avi", "mkv",
                                            "webm", "aif", "aiff", "aifc", "wav", "mp3", "jpg", "jpeg", "png", "bmp",
                                            "tif", "tiff"};
  std::string lower;
  for (char c : extension)
    lower.push_back(char(std::tolower(static_cast<unsigned char>(c))));
  for (const char* known : kExtensions)
    if (lower == known)
      return true;
  return false;
}

bool QTMediaFile::CanOpenFile(const std::string& path)
{
  AVFormatContext* format = nullptr;
  if (OpenInput(path, &format) != kQTNoErr)
    return false;
  bool media = false;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVMediaType type = format->streams[i]->codecpar->codec_type;
    media = media || type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO;
  }
  avformat_close_input(&format);
  return media;
}

QTFourCC QTMediaFile::TagForStream(const AVCodecParameters& codec)
{
  switch (codec.codec_id) {
  case AV_CODEC_ID_DVVIDEO:
    return codec.height >= 576 ? QTMakeFourCC("dvcp") : QTMakeFourCC("dvc ");
  case AV_CODEC_ID_MJPEG:
    return QTMakeFourCC("jpeg");
  case AV_CODEC_ID_PNG:
    return QTMakeFourCC("png ");
  case AV_CODEC_ID_RAWVIDEO:
    return QTMakeFourCC("raw ");
  case AV_CODEC_ID_PCM_F32BE:
    return QTMakeFourCC("fl32");
  case AV_CODEC_ID_PCM_S16BE:
    return QTMakeFourCC("twos");
  case AV_CODEC_ID_PCM_S16LE:
    return QTMakeFourCC("sowt");
  default:
    return codec.codec_tag ? SwapTag(codec.codec_tag) : QTMakeFourCC("????");
  }
}

namespace {

// What a video track is made from: a picture stream as FFmpeg describes it.
struct PictureStream {
  int width = 0, height = 0;
  QTFourCC tag = 0;
  AVRational timeBase{0, 1};
  AVRational rate{0, 1};  // the real base rate, or the average one, or none
  int64_t frames = 0;  // 0 when unknown
  int64_t duration = AV_NOPTS_VALUE;  // in timeBase
  int64_t start = AV_NOPTS_VALUE;  // in timeBase
};

PictureStream PictureStreamOf(const AVStream& stream)
{
  PictureStream picture;
  picture.width = stream.codecpar->width;
  picture.height = stream.codecpar->height;
  picture.tag = QTMediaFile::TagForStream(*stream.codecpar);
  picture.timeBase = stream.time_base;
  // The real base rate first: the average is skewed when the last sample's duration is missing.
  picture.rate = stream.r_frame_rate.num > 0 ? stream.r_frame_rate : stream.avg_frame_rate;
  picture.frames = stream.nb_frames;
  picture.duration = stream.duration;
  picture.start = stream.start_time;
  return picture;
}

void AddVideoTrack(QTMovie& movie, const PictureStream& stream, const std::string& path, uint16_t ordinal)
{
  QTTrack* track = movie.NewTrack(stream.width, stream.height, 0);
  const AVRational tb = stream.timeBase;
  AVRational rate = stream.rate;
  if (rate.num <= 0 || rate.den <= 0)
    rate = AVRational{25, 1};
  const int32_t scale = tb.den > 0 ? tb.den : 600;
  // One frame in media units: tb.den · rate.den / (rate.num) seconds·scale.
  const int64_t frame = std::max<int64_t>(1, QTRescale(int64_t(scale) * rate.den, 1, rate.num));
  QTMedia* media = track->NewMedia(kQTVideoMediaType, scale);
  QTSampleDescription desc;
  desc.dataFormat = stream.tag;
  desc.dataRefIndex = media->AddDataRef(path);
  desc.width = uint16_t(std::clamp(stream.width, 0, 65535));
  desc.height = uint16_t(std::clamp(stream.height, 0, 65535));
  desc.streamOrdinal = ordinal;
  int64_t count = stream.frames;
  if (count <= 0 && stream.duration > 0)
    count = std::max<int64_t>(1, QTRescale(stream.duration * tb.num, 1, frame));
  QTSampleRun run;
  run.sampleDuration = frame;
  run.count = std::max<int64_t>(count, 1);
  run.descIndex = media->AddSampleDescription(desc);
  run.sourceStart = stream.start != AV_NOPTS_VALUE ? stream.start * tb.num : 0;
  run.sourceStep = frame;
  run.sourceScale = scale;
  media->AddSampleRun(run);
  track->InsertMedia(0, 0, media->GetDuration());
}

void AddSoundTrack(QTMovie& movie, const AVStream& stream, const std::string& path, int64_t formatDuration,
                   uint16_t ordinal)
{
  const AVCodecParameters& codec = *stream.codecpar;
  const int rate = codec.sample_rate;
  if (rate <= 0)
    return;
  QTTrack* track = movie.NewTrack(0, 0, 1.0);
  QTMedia* media = track->NewMedia(kQTSoundMediaType, rate);
  QTSampleDescription desc;
  desc.dataFormat = QTMediaFile::TagForStream(codec);
  desc.dataRefIndex = media->AddDataRef(path);
  desc.channels = uint16_t(std::clamp(codec.ch_layout.nb_channels, 0, 65535));
  desc.sampleRate = uint32_t(rate);
  desc.streamOrdinal = ordinal;
  int64_t frames = 0;
  if (stream.duration > 0)
    frames = av_rescale_q(stream.duration, stream.time_base, AVRational{1, rate});
  else if (formatDuration > 0)
    frames = av_rescale_q(formatDuration, AVRational{1, AV_TIME_BASE}, AVRational{1, rate});
  if (frames <= 0)
    return;
  QTSampleRun run;
  run.sampleDuration = 1;
  run.count = frames;
  run.descIndex = media->AddSampleDescription(desc);
  run.sourceStart = stream.start_time != AV_NOPTS_VALUE ? av_rescale_q(stream.start_time, stream.time_base, AVRational{1, rate}) : 0;
  run.sourceStep = 1;
  run.sourceScale = rate;
  media->AddSampleRun(run);
  track->InsertMedia(0, 0, frames);
}

} // namespace

QTStatus QTMediaFile::LoadMovie(const std::string& path, std::unique_ptr<QTMovie>& movie)
{
  movie.reset();
  AVFormatContext* format = nullptr;
  const QTStatus status = OpenInput(path, &format);
  if (status != kQTNoErr)
    return status;
  // The movie runs at the time scale of its first picture stream, so that its edits hold
  // whole frames exactly.
  QTTimeScale scale = 600;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream& stream = *format->streams[i];
    if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && stream.time_base.num > 0 && stream.time_base.den > 0) {
      scale = stream.time_base.den;
      break;
    }
  }
  auto result = std::make_unique<QTMovie>(scale);
  uint16_t videoStreams = 0;
  uint16_t soundStreams = 0;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream& stream = *format->streams[i];
    if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && ++videoStreams &&
        !(stream.disposition & AV_DISPOSITION_ATTACHED_PIC))
      AddVideoTrack(*result, PictureStreamOf(stream), path, videoStreams);
    else if (stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO && ++soundStreams)
      AddSoundTrack(*result, stream, path, format->duration, soundStreams);
  }
  avformat_close_input(&format);
  movie = std::move(result);
  return kQTNoErr;
}

std::unique_ptr<QTMovie> QTMediaFile::StillPictureMovie(const std::string& path, int width, int height)
{
  // FFmpeg's picture reader gives a still picture as one frame of 1/25 s, with no duration.
  PictureStream picture;
  picture.width = width;
  picture.height = height;
  picture.tag = QTMakeFourCC("png ");
  picture.timeBase = AVRational{1, 25};
  picture.rate = AVRational{25, 1};
  auto movie = std::make_unique<QTMovie>(picture.timeBase.den);
  AddVideoTrack(*movie, picture, path, 1);
  return movie;
}
