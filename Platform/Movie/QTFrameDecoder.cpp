#include "Platform/Movie/QTFrameDecoder.h"

#include "Platform/Movie/QTStreamInput.h"

extern "C" {
#include <libswscale/swscale.h>
}

struct QTFrameDecoder::State : QTStreamInput {
  SwsContext* scaler = nullptr;
  // The picture decoded last and where it starts, in stream units.
  QTImage current;
  int64_t currentPts = AV_NOPTS_VALUE;
  // A frame decoded past the target, kept for the next request.
  QTImage pending;
  int64_t pendingPts = AV_NOPTS_VALUE;

  ~State() { sws_freeContext(scaler); }

  // Decodes the next frame into `frame`; false at the end or on an error.
  bool DecodeNext()
  {
    while (true) {
      const int received = avcodec_receive_frame(codec, frame);
      if (received >= 0)
        return true;
      if (received != AVERROR(EAGAIN) || ended)
        return false;
      FeedDecoder();
    }
  }

  QTImage Convert()
  {
    scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                  frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler)
      return QTImage();
    QTImage image(frame->width, frame->height);
    uint8_t* planes[4] = {image.MakeWritable(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(image.Stride()), 0, 0, 0};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    return image;
  }

  void Seek(int64_t target)
  {
    av_seek_frame(format, stream, target, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(codec);
    ended = false;
    current = QTImage();
    currentPts = AV_NOPTS_VALUE;
    pending = QTImage();
    pendingPts = AV_NOPTS_VALUE;
  }
};

QTFrameDecoder::QTFrameDecoder(std::unique_ptr<State> state) : fState(std::move(state)) {}

QTFrameDecoder::~QTFrameDecoder() = default;

QTStatus QTFrameDecoder::Open(const std::string& path, int streamOrdinal, std::unique_ptr<QTFrameDecoder>& decoder)
{
  auto state = std::make_unique<State>();
  const QTStatus status = state->Open(path, AVMEDIA_TYPE_VIDEO, streamOrdinal, kQTCantFindHandlerErr);
  if (status != kQTNoErr)
    return status;
  decoder.reset(new QTFrameDecoder(std::move(state)));
  return kQTNoErr;
}

int QTFrameDecoder::Width() const
{
  return fState->codec->width;
}

int QTFrameDecoder::Height() const
{
  return fState->codec->height;
}

QTImage QTFrameDecoder::PictureAt(int64_t value, int32_t scale)
{
  State& s = *fState;
  if (scale <= 0)
    return QTImage();
  const AVStream* stream = s.format->streams[s.stream];
  const AVRational tb = stream->time_base;
  const int64_t target = av_rescale_rnd(value, tb.den, int64_t(scale) * tb.num, AV_ROUND_NEAR_INF);
  const int64_t frameUnits = std::max<int64_t>(
      1, stream->r_frame_rate.num > 0 ? av_rescale_q(1, av_inv_q(stream->r_frame_rate), tb) : 1);

  if (!s.pending.IsNull() && s.pendingPts <= target) {
    s.current = s.pending;
    s.currentPts = s.pendingPts;
    s.pending = QTImage();
  }
  const bool have = !s.current.IsNull();
  if (have && s.currentPts <= target && target < s.currentPts + frameUnits)
    return s.current;
  if (!have || target < s.currentPts || target > s.currentPts + 16 * frameUnits)
    s.Seek(target);
  else if (!s.pending.IsNull())
    return s.current; // the next frame starts after the target

  while (s.DecodeNext()) {
    const int64_t pts = s.frame->best_effort_timestamp == AV_NOPTS_VALUE ? target : s.frame->best_effort_timestamp;
    QTImage picture = s.Convert();
    av_frame_unref(s.frame);
    if (pts > target && !s.current.IsNull()) {
      s.pending = picture;
      s.pendingPts = pts;
      return s.current;
    }
    s.current = picture;
    s.currentPts = pts;
    if (pts + frameUnits > target)
      return s.current;
  }
  return s.current;
}
