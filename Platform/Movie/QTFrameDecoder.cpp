#include "Platform/Movie/QTFrameDecoder.h"

#include "Platform/Movie/QTScaler.h"
#include "Platform/Movie/QTStreamInput.h"

#include <utility>

extern "C" {
#include <libswscale/swscale.h>
}

struct QTFrameDecoder::State : QTStreamInput {
  SwsContext* scaler = nullptr;
  // The frame decoded last and where it starts, in stream units, with its RGBA picture once
  // asked for.
  AVFrame* current = av_frame_alloc();
  int64_t currentPts = AV_NOPTS_VALUE;
  QTImage picture;
  // A frame decoded past the target, kept for the next request.
  AVFrame* pending = av_frame_alloc();
  int64_t pendingPts = AV_NOPTS_VALUE;
  // Where the stream's first frame starts, once a seek found nothing before a time: the
  // picture of every earlier time. `sought`: a seek landed, and its first frame is to come.
  int64_t firstPts = AV_NOPTS_VALUE;
  bool sought = false;

  ~State()
  {
    av_frame_free(&current);
    av_frame_free(&pending);
    sws_freeContext(scaler);
  }

  bool HasCurrent() const { return current && current->buf[0]; }
  bool HasPending() const { return pending && pending->buf[0]; }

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

  void MakeCurrent(AVFrame* from, int64_t pts)
  {
    av_frame_unref(current);
    av_frame_move_ref(current, from);
    currentPts = pts;
    picture = QTImage();
  }

  QTImage Convert()
  {
    scaler = QTGetScaler(scaler, current->width, current->height, AVPixelFormat(current->format), current->color_range,
                         current->width, current->height, AV_PIX_FMT_RGBA, AVCOL_RANGE_JPEG, SWS_BILINEAR);
    if (!scaler)
      return QTImage();
    QTImage image = QTImage::ForOverwrite(current->width, current->height);
    uint8_t* planes[4] = {image.MakeWritable(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(image.Stride()), 0, 0, 0};
    if (sws_scale(scaler, current->data, current->linesize, 0, current->height, planes, strides) != current->height)
      return QTImage();
    return image;
  }

  void Seek(int64_t target)
  {
    const bool landed = av_seek_frame(format, stream, target, AVSEEK_FLAG_BACKWARD) >= 0;
    avcodec_flush_buffers(codec);
    ended = false;
    av_frame_unref(current);
    currentPts = AV_NOPTS_VALUE;
    picture = QTImage();
    av_frame_unref(pending);
    pendingPts = AV_NOPTS_VALUE;
    sought = landed;
  }

  // Makes `current` the frame shown at value/scale seconds; false when there is none. The
  // same time asked again has the same answer, found once (a frame, or none): a damaged file
  // need not decode alike twice, and a time past the end would be sought and decoded to the
  // end each time.
  bool Locate(int64_t value, int32_t scale);
  // The same for `target` in stream units.
  bool Find(int64_t target);
  int64_t lastTarget = AV_NOPTS_VALUE;
  bool lastFound = false;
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

bool QTFrameDecoder::State::Locate(int64_t value, int32_t scale)
{
  if (scale <= 0 || !current || !pending)
    return false;
  const AVRational tb = format->streams[stream]->time_base;
  const int64_t target = av_rescale_rnd(value, tb.den, int64_t(scale) * tb.num, AV_ROUND_NEAR_INF);
  if (target == lastTarget && lastFound == HasCurrent())
    return lastFound;
  lastFound = Find(target);
  lastTarget = target;
  return lastFound;
}

bool QTFrameDecoder::State::Find(int64_t target)
{
  const AVStream* info = format->streams[stream];
  const AVRational tb = info->time_base;
  const AVRational rate = info->r_frame_rate.num > 0 ? info->r_frame_rate : info->avg_frame_rate;
  const int64_t frameUnits = std::max<int64_t>(1, rate.num > 0 ? av_rescale_q(1, av_inv_q(rate), tb) : 1);

  if (HasPending() && pendingPts <= target)
    MakeCurrent(pending, pendingPts);
  const bool have = HasCurrent();
  if (have && currentPts <= target && target < currentPts + frameUnits)
    return true;
  // Before the first frame, the first frame is shown: seeking again would find it again.
  if (have && target < currentPts && currentPts == firstPts)
    return true;
  if (!have || target < currentPts || target > currentPts + 16 * frameUnits)
    Seek(target);
  else if (HasPending())
    return true; // the next frame starts after the target

  while (DecodeNext()) {
    const int64_t pts = frame->best_effort_timestamp == AV_NOPTS_VALUE ? target : frame->best_effort_timestamp;
    // A seek lands on a frame at or before its time when there is one.
    if (std::exchange(sought, false) && pts > target)
      firstPts = pts;
    if (pts > target && HasCurrent()) {
      av_frame_move_ref(pending, frame);
      pendingPts = pts;
      return true;
    }
    MakeCurrent(frame, pts);
    if (pts + frameUnits > target)
      return true;
  }
  return HasCurrent();
}

QTImage QTFrameDecoder::PictureAt(int64_t value, int32_t scale)
{
  State& s = *fState;
  if (!s.Locate(value, scale))
    return QTImage();
  if (s.picture.IsNull())
    s.picture = s.Convert();
  return s.picture;
}

const AVFrame* QTFrameDecoder::FrameAt(int64_t value, int32_t scale)
{
  State& s = *fState;
  return s.Locate(value, scale) ? s.current : nullptr;
}
