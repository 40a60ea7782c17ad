#include "Platform/Movie/QTSoundReader.h"

#include "Platform/MediaClaims.h"
#include "Platform/Movie/QTStreamInput.h"

extern "C" {
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

struct QTSoundReader::State : QTStreamInput {
  SwrContext* resampler = nullptr;
  int rate = 0;
  int channels = 0;
  bool flushed = false;
  int64_t position = 0; // output frames delivered since the last seek target
  std::vector<float> buffered;
  size_t bufferedStart = 0;

  // What the resampler was made for: decoders may change a stream's layout, sample format
  // or rate from one frame to the next (and a damaged stream often does).
  AVChannelLayout inLayout{};
  int inFormat = -1;
  int inRate = 0;
  // The frames already come as asked for (interleaved float at the output rate and channel
  // count): the resampler would copy them unchanged, with no delay, so they are taken as
  // they stand.
  bool asAsked = false;

  ~State()
  {
    swr_free(&resampler);
    av_channel_layout_uninit(&inLayout);
  }

  bool MakeResampler() { return MakeResampler(codec->ch_layout, codec->sample_fmt, codec->sample_rate); }

  bool MakeResampler(const AVChannelLayout& layout, int format, int sourceRate)
  {
    swr_free(&resampler);
    av_channel_layout_uninit(&inLayout);
    inFormat = -1;
    inRate = 0;
    AVChannelLayout out;
    av_channel_layout_default(&out, channels);
    const int made = swr_alloc_set_opts2(&resampler, &out, AV_SAMPLE_FMT_FLT, rate, const_cast<AVChannelLayout*>(&layout),
                                         AVSampleFormat(format), sourceRate, 0, nullptr);
    const bool defaultLayout = av_channel_layout_compare(&layout, &out) == 0;
    av_channel_layout_uninit(&out);
    asAsked = false;
    if (made < 0 || swr_init(resampler) < 0 || av_channel_layout_copy(&inLayout, &layout) < 0) {
      swr_free(&resampler);
      return false;
    }
    inFormat = format;
    inRate = sourceRate;
    // The resampler reads a layout of unspecified order as the default one of its count.
    asAsked = format == AV_SAMPLE_FMT_FLT && sourceRate == rate && layout.nb_channels == channels &&
              (layout.order == AV_CHANNEL_ORDER_UNSPEC || defaultLayout);
    return true;
  }

  // Converts a decoded frame, first making the resampler anew (after draining what the old
  // one holds) when the frame is not in the form it was made for. A frame that cannot be
  // converted is dropped.
  void ConvertFrame(const AVFrame* decoded)
  {
    if (decoded->format != inFormat || decoded->sample_rate != inRate ||
        av_channel_layout_compare(&decoded->ch_layout, &inLayout) != 0) {
      Convert(nullptr, 0);
      if (!MakeResampler(decoded->ch_layout, decoded->format, decoded->sample_rate))
        return;
    }
    Convert(decoded->extended_data, decoded->nb_samples);
  }

  // Decodes and converts more frames into `buffered`; false at the end.
  bool Fill()
  {
    while (true) {
      const int received = avcodec_receive_frame(codec, frame);
      if (received >= 0) {
        ConvertFrame(frame);
        av_frame_unref(frame);
        return true;
      }
      if (received != AVERROR(EAGAIN)) {
        if (!flushed) {
          flushed = true;
          Convert(nullptr, 0);
          return buffered.size() > bufferedStart;
        }
        return false;
      }
      if (!FeedDecoder())
        return false;
    }
  }

  void Convert(uint8_t** in, int count)
  {
    if (resampler == nullptr)
      return;
    if (asAsked) {
      if (in && count > 0) {
        const auto* samples = reinterpret_cast<const float*>(in[0]);
        buffered.insert(buffered.end(), samples, samples + size_t(count) * size_t(channels));
      }
      return;
    }
    const int room = swr_get_out_samples(resampler, count);
    if (room <= 0)
      return;
    const size_t old = buffered.size();
    buffered.resize(old + size_t(room) * size_t(channels));
    uint8_t* out = reinterpret_cast<uint8_t*>(buffered.data() + old);
    const int made = swr_convert(resampler, &out, room, const_cast<const uint8_t**>(in), count);
    buffered.resize(old + size_t(std::max(made, 0)) * size_t(channels));
  }
};

QTSoundReader::QTSoundReader(std::unique_ptr<State> state) : fState(std::move(state)) {}
QTSoundReader::~QTSoundReader() = default;

QTStatus QTSoundReader::Open(const std::string& path, int streamIndex, int rate, int channels,
                             std::unique_ptr<QTSoundReader>& reader)
{
  if (rate < kMediaLowestRate || rate > kMediaHighestRate || channels < 1 || channels > 8 || streamIndex < 1)
    return kQTParamErr;
  auto state = std::make_unique<State>();
  const QTStatus status = state->Open(path, AVMEDIA_TYPE_AUDIO, streamIndex, kQTInvalidTrackErr);
  if (status != kQTNoErr)
    return status;
  state->rate = rate;
  state->channels = channels;
  if (!state->MakeResampler())
    return kQTCantFindHandlerErr;
  reader.reset(new QTSoundReader(std::move(state)));
  return kQTNoErr;
}

int QTSoundReader::Rate() const
{
  return fState->rate;
}

int QTSoundReader::Channels() const
{
  return fState->channels;
}

int QTSoundReader::SourceChannels() const
{
  return fState->codec->ch_layout.nb_channels;
}

int64_t QTSoundReader::DurationFrames() const
{
  const AVStream* stream = fState->format->streams[fState->stream];
  if (stream->duration > 0)
    return av_rescale_q(stream->duration, stream->time_base, AVRational{1, fState->rate});
  if (fState->format->duration > 0)
    return av_rescale_q(fState->format->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, fState->rate});
  return 0;
}

QTStatus QTSoundReader::Seek(int64_t frame)
{
  State& s = *fState;
  if (frame < 0)
    return kQTParamErr;
  const AVStream* stream = s.format->streams[s.stream];
  const int64_t target = av_rescale_q(frame, AVRational{1, s.rate}, stream->time_base);
  if (av_seek_frame(s.format, s.stream, target, AVSEEK_FLAG_BACKWARD) < 0)
    av_seek_frame(s.format, s.stream, 0, AVSEEK_FLAG_BACKWARD);
  avcodec_flush_buffers(s.codec);
  s.ended = false;
  s.flushed = false;
  s.buffered.clear();
  s.bufferedStart = 0;
  if (!s.MakeResampler())
    return kQTCantFindHandlerErr;
  // Decode from the packet before the target and drop what comes before it.
  int64_t at = -1;
  while (at < 0) {
    const int received = avcodec_receive_frame(s.codec, s.frame);
    if (received >= 0) {
      const int64_t pts = s.frame->best_effort_timestamp;
      at = pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(pts, stream->time_base, AVRational{1, s.rate});
      s.ConvertFrame(s.frame);
      av_frame_unref(s.frame);
      break;
    }
    if (av_read_frame(s.format, s.packet) < 0)
      return kQTNoErr;
    if (s.packet->stream_index == s.stream)
      avcodec_send_packet(s.codec, s.packet);
    av_packet_unref(s.packet);
  }
  int64_t skip = std::max<int64_t>(0, frame - at);
  while (skip > 0) {
    const int64_t have = int64_t(s.buffered.size() - s.bufferedStart) / s.channels;
    const int64_t drop = std::min(have, skip);
    s.bufferedStart += size_t(drop) * size_t(s.channels);
    skip -= drop;
    if (skip > 0 && !s.Fill())
      break;
  }
  return kQTNoErr;
}

int64_t QTSoundReader::Read(float* out, int64_t frames)
{
  State& s = *fState;
  int64_t done = 0;
  while (done < frames) {
    const int64_t have = int64_t(s.buffered.size() - s.bufferedStart) / s.channels;
    if (have == 0) {
      s.buffered.clear();
      s.bufferedStart = 0;
      if (!s.Fill())
        break;
      continue;
    }
    const int64_t take = std::min(have, frames - done);
    std::memcpy(out + done * s.channels, s.buffered.data() + s.bufferedStart, size_t(take * s.channels) * sizeof(float));
    s.bufferedStart += size_t(take * s.channels);
    done += take;
  }
  return done;
}
