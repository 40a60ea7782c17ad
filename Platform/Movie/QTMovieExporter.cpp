#include "Platform/Movie/QTMovieExporter.h"

#include "Platform/Movie/QTMediaFile.h"
#include "Platform/Movie/QTMovieRenderer.h"
#include "Platform/Movie/QTMovieSound.h"
#include "Platform/Movie/QTPixelKernels.h"
#include "Platform/Movie/QTScaler.h"
#include "Platform/LeftBehind.h"
#include "Platform/NewFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

bool QTMovieExporter::GetFormat(int type, QTExportFormat& f)
{
  using C = QTExportFormat::Container;
  const QTFourCC fl32 = QTMakeFourCC("fl32");
  switch (type) {
  case 0:
  case 4:
    f = {C::DVStream, QTMakeFourCC("dvcp"), 720, 576, 25, 1, QTMakeFourCC("sowt"), 48000};
    return true;
  case 1:
  case 5:
    f = {C::DVStream, QTMakeFourCC("dvc "), 720, 480, 30000, 1001, QTMakeFourCC("sowt"), 48000};
    return true;
  case 2:
  case 8:
    f = {C::QuickTime, QTMakeFourCC(type == 2 ? "mjpa" : "jpeg"), 320, 240, 30, 1, fl32, 44100};
    return true;
  case 3:
  case 9:
    f = {C::QuickTime, QTMakeFourCC(type == 3 ? "mjpa" : "jpeg"), 160, 120, 24, 1, fl32, 44100};
    return true;
  case 6:
    f = {C::QuickTime, QTMakeFourCC("jpeg"), 720, 576, 30, 1, fl32, 44100};
    return true;
  case 10:
    // DV PAL is 25 frames a second by definition; no DV encoder takes 30.
    f = {C::QuickTime, QTMakeFourCC("dvcp"), 720, 576, 25, 1, fl32, 44100};
    return true;
  case 7:
  case 11:
    f = {C::QuickTime, QTMakeFourCC(type == 7 ? "jpeg" : "dvc "), 720, 480, 2997, 100, fl32, 44100};
    return true;
  case 12:
    f = {C::AIFF, 0, 0, 0, 0, 1, fl32, 44100};
    return true;
  default:
    return false;
  }
}

QTStatus QTMovieExporter::Export(const QTMovie& movie, const std::string& path, int workingCodecType)
{
  QTExportFormat format;
  if (!GetFormat(workingCodecType, format))
    return kQTParamErr;
  return Export(movie, path, format);
}

QTStatus QTMovieExporter::Export(const QTMovie& movie, PlatformReplacementFile& file, int workingCodecType)
{
  QTExportFormat format;
  if (!GetFormat(workingCodecType, format)) {
    file.Discard();
    return kQTParamErr;
  }
  return Export(movie, file, format);
}

namespace {

uint32_t LittleTag(QTFourCC tag)
{
  return __builtin_bswap32(tag);
}

// FFmpeg's output over a descriptor the exporter created itself: FFmpeg opens no name, so it
// can neither follow a link nor truncate a file that was there before.
class DescriptorOutput {
public:
  explicit DescriptorOutput(int fd) : fFd(fd) {}
  DescriptorOutput(const DescriptorOutput&) = delete;
  DescriptorOutput& operator=(const DescriptorOutput&) = delete;
  ~DescriptorOutput() { Release(); }

  // A write context over the descriptor, or null when FFmpeg has no memory for one.
  AVIOContext* Open()
  {
    constexpr int kBufferSize = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (!buffer)
      return nullptr;
    fContext = avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, &Write, &Seek);
    if (!fContext)
      av_free(buffer);
    return fContext;
  }

  // Pushes out what FFmpeg still buffers; false when any write failed.
  bool Flush()
  {
    if (!fContext)
      return false;
    avio_flush(fContext);
    return fContext->error >= 0 && !fFailed;
  }

  // The status of a failed write: a full disk apart from other errors.
  QTStatus WriteFailure() const { return fError == ENOSPC || fError == EDQUOT ? kQTDiskFullErr : kQTIOErr; }

  void Release()
  {
    if (!fContext)
      return;
    av_freep(&fContext->buffer);
    avio_context_free(&fContext);
  }

private:
  static int Write(void* opaque, uint8_t* data, int size)
  {
    auto* self = static_cast<DescriptorOutput*>(opaque);
    for (int done = 0; done < size;) {
      const ssize_t n = ::write(self->fFd, data + done, size_t(size - done));
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0) {
        self->fFailed = true;
        self->fError = n < 0 ? errno : EIO;
        return AVERROR(n < 0 ? errno : EIO);
      }
      done += int(n);
    }
    return size;
  }

  static int64_t Seek(void* opaque, int64_t offset, int whence)
  {
    auto* self = static_cast<DescriptorOutput*>(opaque);
    if (whence & AVSEEK_SIZE) {
      struct stat info {};
      return ::fstat(self->fFd, &info) == 0 ? int64_t(info.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(self->fFd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
  }

  int fFd;
  AVIOContext* fContext = nullptr;
  bool fFailed = false;
  int fError = 0;
};

// One export run; the destructor releases everything FFmpeg holds.
class ExportJob {
public:
  // Into `path`, or into `file` when one is given (`path` then unused).
  ExportJob(const QTMovie& movie, const std::string& path, PlatformReplacementFile* file, const QTExportFormat& format)
      : fMovie(movie), fPath(path), fFile(file), fFormat(format),
        fSound(movie, format.soundRate > 0 ? format.soundRate : 44100, 2)
  {
  }

  ~ExportJob()
  {
    sws_freeContext(fScaler);
    av_frame_free(&fVideoFrame);
    av_frame_free(&fAudioFrame);
    av_frame_free(&fPassedFrame);
    av_frame_free(&fBlack);
    av_frame_free(&fLastFrame);
    av_packet_free(&fPacket);
    av_packet_free(&fRepeat);
    avcodec_free_context(&fVideo);
    avcodec_free_context(&fAudio);
    if (fOutput)
      fOutput->pb = nullptr;
    avformat_free_context(fOutput);
    // fWriter releases its context, then fTemporary removes an unfinished file.
  }

  QTStatus Run();

private:
  QTStatus OpenVideo();
  QTStatus OpenAudio();
  QTStatus Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame);
  QTStatus WriteVideoFrame(int64_t index);
  QTStatus ConvertAndEncode(const uint8_t* const planes[], const int strides[], AVPixelFormat format,
                            AVColorRange range, int width, int height, int64_t index);
  QTStatus EncodeDecodedFrame(const AVFrame* decoded, int64_t index);
  // Whether a decoded frame is a picture of the export's size in the encoder's own format
  // and range, of 8-bit planes only: then a cross-fade of two such frames is made in them.
  bool FadesInPlanes(const AVFrame* frame) const;
  QTStatus EncodeFade(const QTMovieRenderer::FadeFrames& fade, int64_t index);
  // The picture of a time where no track shows anything.
  QTStatus EncodeBlack(int64_t index);
  // Whether the picture about to be written is the one written last and its packet was kept
  // (then RepeatLast writes that packet again), and what the one just written was made from.
  // A decoded frame (the black included) is known by its buffers, held here so that they
  // cannot be recycled for another frame meanwhile; a composed picture by its shared pixels,
  // held likewise.
  bool IsLast(const AVFrame* frame) const;
  bool IsLast(const QTImage& picture) const;
  void RememberLast(const AVFrame* frame);
  void RememberLast(const QTImage& picture);
  // The picture about to be written is made anew in the export's own frame: none is last.
  void ForgetLast();
  QTStatus RepeatLast(int64_t index);
  QTStatus WriteAudioUpTo(int64_t frames);
  QTStatus Report(double fraction);

  const QTMovie& fMovie;
  std::string fPath;
  // Written first, under a new name of its own beside the target, and renamed over the
  // target at the end, so that a failed or cancelled export leaves an earlier file of that
  // name as it was. Noted while it exists (PlatformLeftBehindNote), so that what a killed
  // export left is removed later; the note goes after the file.
  std::unique_ptr<PlatformLeftBehindNote> fTemporaryNote;
  std::unique_ptr<PlatformReplacementFile> fTemporary;
  // The file written: fTemporary, or the one the caller made.
  PlatformReplacementFile* fFile = nullptr;
  std::unique_ptr<DescriptorOutput> fWriter;
  QTExportFormat fFormat;
  QTMovieSound fSound;
  QTMovieRenderer fRenderer;
  AVFormatContext* fOutput = nullptr;
  AVCodecContext* fVideo = nullptr;
  AVCodecContext* fAudio = nullptr;
  AVStream* fVideoStream = nullptr;
  AVStream* fAudioStream = nullptr;
  AVFrame* fVideoFrame = nullptr;
  AVFrame* fAudioFrame = nullptr;
  // A reference to a decoded frame while the encoder takes it.
  AVFrame* fPassedFrame = nullptr;
  AVPacket* fPacket = nullptr;
  SwsContext* fScaler = nullptr;
  // The black picture in the encoder's format, and the size of the black it was made from.
  AVFrame* fBlack = nullptr;
  int fBlackWidth = 0;
  int fBlackHeight = 0;
  // Repeated pictures: whether the encoder allows copying a frame's bytes, the last picture
  // (one of the two, or neither) and the packet the encoder made of it, in its time base.
  bool fCanRepeat = false;
  AVFrame* fLastFrame = nullptr;
  QTImage fLastPicture;
  AVPacket* fRepeat = nullptr;
  std::vector<float> fMix;
  int64_t fAudioWritten = 0;
};

QTStatus ExportJob::OpenVideo()
{
  const bool dv = fFormat.videoTag == QTMakeFourCC("dvcp") || fFormat.videoTag == QTMakeFourCC("dvc ");
  const AVCodec* codec = avcodec_find_encoder(dv ? AV_CODEC_ID_DVVIDEO : AV_CODEC_ID_MJPEG);
  if (!codec)
    return kQTCantFindHandlerErr;
  fVideoStream = avformat_new_stream(fOutput, nullptr);
  fVideo = avcodec_alloc_context3(codec);
  if (!fVideoStream || !fVideo)
    return kQTEncoderErr;
  fVideo->width = fFormat.width;
  fVideo->height = fFormat.height;
  fVideo->time_base = AVRational{fFormat.rateDen, fFormat.rateNum};
  fVideo->framerate = AVRational{fFormat.rateNum, fFormat.rateDen};
  fVideo->sample_aspect_ratio = AVRational{1, 1};
  // JPEG pictures hold full-range values: the plain format tagged with the range.
  fVideo->pix_fmt = !dv ? AV_PIX_FMT_YUV420P : (fFormat.height == 576 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV411P);
  fVideo->color_range = dv ? AVCOL_RANGE_MPEG : AVCOL_RANGE_JPEG;
  if (!dv) {
    fVideo->flags |= AV_CODEC_FLAG_QSCALE;
    fVideo->global_quality = FF_QP2LAMBDA * 3;
  }
  if (fOutput->oformat->flags & AVFMT_GLOBALHEADER)
    fVideo->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(fVideo, codec, nullptr) < 0 || avcodec_parameters_from_context(fVideoStream->codecpar, fVideo) < 0)
    return kQTEncoderErr;
  // Each frame of an intra-only encoder without delay is made from its picture alone, so the
  // same picture gives the same bytes wherever it stands.
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->id);
  fCanRepeat = fFormat.reuseRepeatedPictures && descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) &&
               !(codec->capabilities & AV_CODEC_CAP_DELAY);
  if (fCanRepeat && (!(fRepeat = av_packet_alloc()) || !(fLastFrame = av_frame_alloc())))
    return kQTEncoderErr;
  if (fFormat.container == QTExportFormat::Container::QuickTime)
    fVideoStream->codecpar->codec_tag = LittleTag(fFormat.videoTag);
  fVideoStream->time_base = fVideo->time_base;
  fVideoStream->avg_frame_rate = fVideo->framerate;
  fVideoFrame = av_frame_alloc();
  if (!fVideoFrame)
    return kQTEncoderErr;
  fVideoFrame->format = fVideo->pix_fmt;
  fVideoFrame->color_range = fVideo->color_range;
  fVideoFrame->width = fVideo->width;
  fVideoFrame->height = fVideo->height;
  return av_frame_get_buffer(fVideoFrame, 0) < 0 ? kQTEncoderErr : kQTNoErr;
}

QTStatus ExportJob::OpenAudio()
{
  const bool s16 = fFormat.soundTag == QTMakeFourCC("sowt");
  const AVCodec* codec = avcodec_find_encoder(s16 ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_PCM_F32BE);
  if (!codec)
    return kQTCantFindHandlerErr;
  fAudioStream = avformat_new_stream(fOutput, nullptr);
  fAudio = avcodec_alloc_context3(codec);
  if (!fAudioStream || !fAudio)
    return kQTEncoderErr;
  fAudio->sample_fmt = s16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT;
  fAudio->sample_rate = fFormat.soundRate;
  av_channel_layout_default(&fAudio->ch_layout, 2);
  fAudio->time_base = AVRational{1, fFormat.soundRate};
  if (avcodec_open2(fAudio, codec, nullptr) < 0 || avcodec_parameters_from_context(fAudioStream->codecpar, fAudio) < 0)
    return kQTEncoderErr;
  if (fFormat.container == QTExportFormat::Container::QuickTime)
    fAudioStream->codecpar->codec_tag = LittleTag(fFormat.soundTag);
  fAudioStream->time_base = fAudio->time_base;
  fAudioFrame = av_frame_alloc();
  return fAudioFrame ? kQTNoErr : kQTEncoderErr;
}

QTStatus ExportJob::Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame)
{
  // Only a picture that gave exactly one packet can be repeated by copying it.
  const bool keep = fCanRepeat && codec == fVideo && frame;
  if (keep)
    av_packet_unref(fRepeat);
  if (avcodec_send_frame(codec, frame) < 0)
    return kQTEncoderErr;
  for (int packets = 0;; ++packets) {
    const int received = avcodec_receive_packet(codec, fPacket);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
      return kQTNoErr;
    if (received < 0)
      return kQTEncoderErr;
    if (keep && packets == 0) {
      // Shared with the muxer's copy, which it would make counted anyway.
      if (av_packet_make_refcounted(fPacket) < 0 || av_packet_ref(fRepeat, fPacket) < 0)
        return kQTEncoderErr;
    } else if (keep) {
      av_packet_unref(fRepeat);
    }
    av_packet_rescale_ts(fPacket, codec->time_base, stream->time_base);
    fPacket->stream_index = stream->index;
    if (av_interleaved_write_frame(fOutput, fPacket) < 0)
      return fWriter->WriteFailure();
  }
}

QTStatus ExportJob::WriteVideoFrame(int64_t index)
{
  const QTTimeValue time = int64_t(__int128(index) * fMovie.GetTimeScale() * fFormat.rateDen / fFormat.rateNum);
  // A movie showing one opaque source frame at the export size goes to the encoder from the
  // decoded frame: as it stands when the pixel formats agree, else through one conversion
  // between them, instead of through RGBA and back. So does a movie that only stretches such
  // a frame to a box a little larger (the working movie's box is one pixel wider and taller
  // than its DV frames): scaled back down to the export size, the box is the frame again.
  const AVFrame* decoded = fRenderer.GetStretchedMovieFrame(fMovie, time);
  if (decoded && decoded->width == fFormat.width && decoded->height == fFormat.height) {
    if (IsLast(decoded))
      return RepeatLast(index);
    RememberLast(decoded);
    const AVPixelFormat format = AVPixelFormat(decoded->format);
    if (format == fVideo->pix_fmt &&
        QTIsFullRange(format, decoded->color_range) == QTIsFullRange(fVideo->pix_fmt, fVideo->color_range))
      return EncodeDecodedFrame(decoded, index);
    return ConvertAndEncode(decoded->data, decoded->linesize, format, decoded->color_range, decoded->width,
                            decoded->height, index);
  }
  // A cross-fade of two such frames is faded in their planes, as the composed picture would
  // be in its RGBA bytes, instead of converting both to RGBA and the result back.
  QTMovieRenderer::FadeFrames fade;
  if (fRenderer.GetCrossFadeFrames(fMovie, time, fade) && FadesInPlanes(fade.a) && FadesInPlanes(fade.b))
    return EncodeFade(fade, index);
  // Where no track shows anything (past the last picture of a longer sound, say) every
  // picture is the same black: converted once, then handed to the encoder as it stands.
  if (!QTMovieRenderer::ShowsAnySample(fMovie, time))
    return EncodeBlack(index);
  QTImage picture = fRenderer.GetMoviePicture(fMovie, time);
  if (picture.IsNull())
    picture = QTImage(fFormat.width, fFormat.height, QTPixel{0, 0, 0, 255});
  if (IsLast(picture))
    return RepeatLast(index);
  RememberLast(picture);
  const uint8_t* planes[4] = {picture.Data(), nullptr, nullptr, nullptr};
  const int strides[4] = {int(picture.Stride()), 0, 0, 0};
  return ConvertAndEncode(planes, strides, AV_PIX_FMT_RGBA, AVCOL_RANGE_JPEG, picture.Width(), picture.Height(),
                          index);
}

QTStatus ExportJob::ConvertAndEncode(const uint8_t* const planes[], const int strides[], AVPixelFormat format,
                                     AVColorRange range, int width, int height, int64_t index)
{
  fScaler = QTGetScaler(fScaler, width, height, format, range, fFormat.width, fFormat.height,
                        AVPixelFormat(fVideoFrame->format), fVideo->color_range, SWS_BICUBIC);
  if (!fScaler || av_frame_make_writable(fVideoFrame) < 0)
    return kQTEncoderErr;
  sws_scale(fScaler, planes, strides, 0, height, fVideoFrame->data, fVideoFrame->linesize);
  fVideoFrame->pts = index;
  return Encode(fVideo, fVideoStream, fVideoFrame);
}

bool ExportJob::FadesInPlanes(const AVFrame* frame) const
{
  const AVPixelFormat format = AVPixelFormat(frame->format);
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  if (!descriptor || format != fVideo->pix_fmt || frame->width != fFormat.width || frame->height != fFormat.height ||
      QTIsFullRange(format, frame->color_range) != QTIsFullRange(fVideo->pix_fmt, fVideo->color_range) ||
      !(descriptor->flags & AV_PIX_FMT_FLAG_PLANAR) ||
      (descriptor->flags & (AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL |
                            AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_FLOAT)))
    return false;
  for (int c = 0; c < descriptor->nb_components; ++c)
    if (descriptor->comp[c].depth != 8 || descriptor->comp[c].step != 1 || descriptor->comp[c].shift != 0)
      return false;
  return true;
}

QTStatus ExportJob::EncodeFade(const QTMovieRenderer::FadeFrames& fade, int64_t index)
{
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(fVideoFrame->format));
  if (!descriptor || av_frame_make_writable(fVideoFrame) < 0)
    return kQTEncoderErr;
  ForgetLast();
  // One byte per sample in every plane (FadesInPlanes): the chroma planes (1 and 2) are
  // subsampled, luma and alpha are not.
  int planes = 0;
  for (int c = 0; c < descriptor->nb_components; ++c)
    planes = std::max(planes, descriptor->comp[c].plane + 1);
  for (int plane = 0; plane < planes; ++plane) {
    const bool chroma = plane == 1 || plane == 2;
    const int rows = chroma ? AV_CEIL_RSHIFT(fVideoFrame->height, descriptor->log2_chroma_h) : fVideoFrame->height;
    const int bytes = chroma ? AV_CEIL_RSHIFT(fVideoFrame->width, descriptor->log2_chroma_w) : fVideoFrame->width;
    for (int y = 0; y < rows; ++y)
      QTPixelKernels::CrossFade(fade.a->data[plane] + ptrdiff_t(y) * fade.a->linesize[plane],
                                fade.b->data[plane] + ptrdiff_t(y) * fade.b->linesize[plane],
                                fVideoFrame->data[plane] + ptrdiff_t(y) * fVideoFrame->linesize[plane],
                                size_t(bytes), fade.weight);
  }
  fVideoFrame->pts = index;
  return Encode(fVideo, fVideoStream, fVideoFrame);
}

QTStatus ExportJob::EncodeBlack(int64_t index)
{
  int width = 0;
  int height = 0;
  QTMovieRenderer::GetMovieBox(fMovie, width, height);
  if (width == 0 || height == 0) {
    width = fFormat.width;
    height = fFormat.height;
  }
  if (!fBlack || fBlackWidth != width || fBlackHeight != height) {
    const QTImage black(width, height, QTPixel{0, 0, 0, 255});
    const uint8_t* planes[4] = {black.Data(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(black.Stride()), 0, 0, 0};
    fScaler = QTGetScaler(fScaler, width, height, AV_PIX_FMT_RGBA, AVCOL_RANGE_JPEG, fFormat.width, fFormat.height,
                          AVPixelFormat(fVideoFrame->format), fVideo->color_range, SWS_BICUBIC);
    av_frame_free(&fBlack);
    if (!fScaler || !(fBlack = av_frame_alloc()))
      return kQTEncoderErr;
    fBlack->format = fVideoFrame->format;
    fBlack->color_range = fVideoFrame->color_range;
    fBlack->width = fVideoFrame->width;
    fBlack->height = fVideoFrame->height;
    if (av_frame_get_buffer(fBlack, 0) < 0)
      return kQTEncoderErr;
    sws_scale(fScaler, planes, strides, 0, height, fBlack->data, fBlack->linesize);
    fBlackWidth = width;
    fBlackHeight = height;
  }
  if (IsLast(fBlack))
    return RepeatLast(index);
  RememberLast(fBlack);
  return EncodeDecodedFrame(fBlack, index);
}

bool ExportJob::IsLast(const AVFrame* frame) const
{
  if (!fCanRepeat || !fRepeat->data || !fLastFrame->buf[0] || !frame->buf[0] || frame->format != fLastFrame->format ||
      frame->width != fLastFrame->width || frame->height != fLastFrame->height ||
      frame->color_range != fLastFrame->color_range)
    return false;
  for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i)
    if (frame->data[i] != fLastFrame->data[i] || frame->linesize[i] != fLastFrame->linesize[i])
      return false;
  return true;
}

bool ExportJob::IsLast(const QTImage& picture) const
{
  return fCanRepeat && fRepeat->data && !fLastPicture.IsNull() && picture.Data() == fLastPicture.Data() &&
         picture.Width() == fLastPicture.Width() && picture.Height() == fLastPicture.Height();
}

void ExportJob::RememberLast(const AVFrame* frame)
{
  if (!fCanRepeat)
    return;
  fLastPicture = QTImage();
  av_frame_unref(fLastFrame);
  // A frame that cannot be held is never taken for the last one.
  if (frame->buf[0] && av_frame_ref(fLastFrame, frame) < 0)
    av_frame_unref(fLastFrame);
}

void ExportJob::RememberLast(const QTImage& picture)
{
  if (!fCanRepeat)
    return;
  av_frame_unref(fLastFrame);
  fLastPicture = picture;
}

void ExportJob::ForgetLast()
{
  if (!fCanRepeat)
    return;
  av_frame_unref(fLastFrame);
  fLastPicture = QTImage();
}

QTStatus ExportJob::RepeatLast(int64_t index)
{
  if (av_packet_ref(fPacket, fRepeat) < 0)
    return kQTEncoderErr;
  // As the encoder stamps a frame: its packet at the picture's time, decoded when shown.
  fPacket->dts = fPacket->dts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : fPacket->dts + (index - fPacket->pts);
  fPacket->pts = index;
  av_packet_rescale_ts(fPacket, fVideo->time_base, fVideoStream->time_base);
  fPacket->stream_index = fVideoStream->index;
  if (av_interleaved_write_frame(fOutput, fPacket) < 0)
    return fWriter->WriteFailure();
  return kQTNoErr;
}

QTStatus ExportJob::EncodeDecodedFrame(const AVFrame* decoded, int64_t index)
{
  if (!fPassedFrame && !(fPassedFrame = av_frame_alloc()))
    return kQTEncoderErr;
  if (av_frame_ref(fPassedFrame, decoded) < 0)
    return kQTEncoderErr;
  fPassedFrame->pts = index;
  const QTStatus status = Encode(fVideo, fVideoStream, fPassedFrame);
  av_frame_unref(fPassedFrame);
  return status;
}

QTStatus ExportJob::WriteAudioUpTo(int64_t frames)
{
  constexpr int64_t kChunk = 4096;
  const bool s16 = fAudio->sample_fmt == AV_SAMPLE_FMT_S16;
  while (fAudioWritten < frames) {
    const int64_t count = std::min(kChunk, frames - fAudioWritten);
    // One buffer of a whole chunk for the export, written again once the encoder let it go.
    if (!fAudioFrame->buf[0]) {
      fAudioFrame->format = fAudio->sample_fmt;
      fAudioFrame->sample_rate = fAudio->sample_rate;
      fAudioFrame->nb_samples = int(kChunk);
      if (av_channel_layout_copy(&fAudioFrame->ch_layout, &fAudio->ch_layout) < 0 ||
          av_frame_get_buffer(fAudioFrame, 0) < 0)
        return kQTEncoderErr;
    }
    fAudioFrame->nb_samples = int(kChunk);
    if (av_frame_make_writable(fAudioFrame) < 0)
      return kQTEncoderErr;
    fAudioFrame->nb_samples = int(count);
    // Float frames are mixed where the encoder takes them; 16-bit ones through the mix buffer.
    if (s16) {
      fMix.resize(size_t(count) * 2);
      fSound.Mix(fAudioWritten, count, fMix.data());
      auto* out = reinterpret_cast<int16_t*>(fAudioFrame->data[0]);
      for (size_t i = 0; i < fMix.size(); ++i)
        out[i] = int16_t(std::lround(std::clamp(fMix[i], -1.0f, 1.0f) * 32767.0f));
    } else {
      fSound.Mix(fAudioWritten, count, reinterpret_cast<float*>(fAudioFrame->data[0]));
    }
    fAudioFrame->pts = fAudioWritten;
    fAudioWritten += count;
    const QTStatus status = Encode(fAudio, fAudioStream, fAudioFrame);
    if (status != kQTNoErr)
      return status;
  }
  return kQTNoErr;
}

QTStatus ExportJob::Report(double fraction)
{
  const QTProgressProc& progress = fMovie.GetProgressProc();
  if (progress && progress(fraction) != kQTNoErr)
    return kQTProgressProcAborted;
  return kQTNoErr;
}

QTStatus ExportJob::Run()
{
  QTStatus status = fFile ? kQTNoErr : QTMediaFile::CheckPath(fPath);
  if (status != kQTNoErr)
    return status;
  const bool video = fFormat.videoTag != 0;
  const bool audio = fFormat.soundTag != 0 && (fSound.HasSound() || !video);
  const char* muxer = fFormat.container == QTExportFormat::Container::DVStream ? "dv"
                      : fFormat.container == QTExportFormat::Container::AIFF   ? "aiff"
                                                                                : "mov";
  if (avformat_alloc_output_context2(&fOutput, nullptr, muxer, nullptr) < 0 || !fOutput)
    return kQTCantFindHandlerErr;
  fPacket = av_packet_alloc();
  if (!fPacket)
    return kQTEncoderErr;
  if (video && (status = OpenVideo()) != kQTNoErr)
    return status;
  if (audio && (status = OpenAudio()) != kQTNoErr)
    return status;
  if (!fFile) {
    fTemporary = std::make_unique<PlatformReplacementFile>(fPath, "exporting");
    fFile = fTemporary.get();
    if (fTemporary->IsOpen())
      fTemporaryNote = std::make_unique<PlatformLeftBehindNote>(fTemporary->Path());
  }
  if (!fFile->IsOpen())
    return fFile->Error() == ENOENT ? kQTFileNotFoundErr : kQTIOErr;
  fWriter = std::make_unique<DescriptorOutput>(fFile->Fd());
  if (!(fOutput->pb = fWriter->Open()))
    return kQTEncoderErr;
  AVDictionary* options = nullptr;
  if (fFormat.fastStart && fFormat.container == QTExportFormat::Container::QuickTime) {
    // The muxer moves its index to the front at the end, reading the file back by its name.
    fOutput->url = av_strdup(("file:" + fFile->Path()).c_str());
    if (!fOutput->url)
      return kQTEncoderErr;
    av_dict_set(&options, "movflags", "faststart", 0);
  }
  const int written = avformat_write_header(fOutput, &options);
  av_dict_free(&options);
  if (written < 0)
    return fWriter->WriteFailure();

  const QTTimeValue duration = fMovie.GetDuration();
  const QTTimeScale scale = fMovie.GetTimeScale();
  const int64_t soundFrames = audio ? int64_t(__int128(duration) * fFormat.soundRate / scale) : 0;
  if (video) {
    const int64_t frames =
        std::max<int64_t>(1, int64_t((__int128(duration) * fFormat.rateNum + __int128(scale) * fFormat.rateDen - 1) /
                                     (__int128(scale) * fFormat.rateDen)));
    for (int64_t i = 0; i < frames; ++i) {
      if ((status = Report(double(i) / double(frames))) != kQTNoErr)
        return status;
      if (audio) {
        const int64_t upTo = std::min(soundFrames, int64_t(__int128(i + 1) * fFormat.soundRate * fFormat.rateDen / fFormat.rateNum));
        if ((status = WriteAudioUpTo(upTo)) != kQTNoErr)
          return status;
      }
      if ((status = WriteVideoFrame(i)) != kQTNoErr)
        return status;
    }
    if ((status = Encode(fVideo, fVideoStream, nullptr)) != kQTNoErr)
      return status;
  }
  if (audio) {
    for (int64_t done = fAudioWritten; done < soundFrames; done = fAudioWritten) {
      if (!video && (status = Report(double(done) / double(soundFrames))) != kQTNoErr)
        return status;
      if ((status = WriteAudioUpTo(std::min(soundFrames, done + 44100))) != kQTNoErr)
        return status;
    }
    if ((status = Encode(fAudio, fAudioStream, nullptr)) != kQTNoErr)
      return status;
  }
  if (av_write_trailer(fOutput) < 0 || !fWriter->Flush())
    return fWriter->WriteFailure();
  if (!fFile->Commit())
    return kQTIOErr;
  static_cast<void>(Report(1.0)); // the file is complete: a late cancel changes nothing
  return kQTNoErr;
}

} // namespace

QTStatus QTMovieExporter::Export(const QTMovie& movie, const std::string& path, const QTExportFormat& format)
{
  ExportJob job(movie, path, nullptr, format);
  return job.Run();
}

QTStatus QTMovieExporter::Export(const QTMovie& movie, PlatformReplacementFile& file, const QTExportFormat& format)
{
  QTStatus status = kQTNoErr;
  {
    ExportJob job(movie, std::string(), &file, format);
    status = job.Run();
  }
  if (status != kQTNoErr)
    file.Discard();
  return status;
}
