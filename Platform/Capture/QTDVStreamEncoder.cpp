/*
 * Encodes pictures and float sound to DV through libavcodec and libavformat and delivers the muxed
 * bytes to a QTDVSink in whole frames. Open builds the codec, the muxer with its two streams and a
 * custom I/O context. WriteFrame then feeds one frame's sound followed by its picture, and the
 * muxer's output comes back through State::Write, which cuts it to frame size. A sink failure is
 * kept in the state, so that callers get the sink's own status rather than a general encoder
 * error. An open encoder must be closed before it can be opened again; the destructor closes it
 * too.
 */
#include "Platform/Capture/QTDVStreamEncoder.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kAVIOBufferSize = 144000;

struct FormatDeleter {
  void operator()(AVFormatContext* format) const { avformat_free_context(format); }
};
struct CodecDeleter {
  void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct FrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleDeleter {
  void operator()(SwsContext* scale) const { sws_freeContext(scale); }
};
// avio_context_free releases only the context, so the buffer goes first. It is taken from
// io->buffer because libavformat may have replaced the one given at allocation.
struct IODeleter {
  void operator()(AVIOContext* io) const
  {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};

} // namespace

// The format context only borrows the I/O context through pb; this struct owns both. Its address
// is the opaque pointer handed to Write, so it has to stay in one place on the heap: moving the
// unique_ptr is fine, moving the struct is not.
struct QTDVStreamEncoder::State {
  std::unique_ptr<AVFormatContext, FormatDeleter> format;
  std::unique_ptr<AVIOContext, IODeleter> io;
  std::unique_ptr<AVCodecContext, CodecDeleter> video;
  std::unique_ptr<AVFrame, FrameDeleter> frame;
  std::unique_ptr<AVPacket, PacketDeleter> packet;
  std::unique_ptr<SwsContext, ScaleDeleter> scale;
  AVStream* videoStream = nullptr;
  AVStream* soundStream = nullptr;
  // Source size the scaler was built for; a picture of another size makes WriteFrame rebuild it.
  int scaleWidth = 0;
  int scaleHeight = 0;
  std::vector<uint8_t> muxed; // bytes of the muxer not yet a whole frame
  size_t frameBytes = 0;
  QTDVSink* sink = nullptr;
  // Sticky: after the first failure the sink is handed nothing more until the encoder is opened
  // anew.
  QTStatus sinkStatus = kQTNoErr;
  bool headerWritten = false;

  // Receives whatever the I/O buffer holds, which need not end at a frame's edge. With NTSC frames
  // of 120000 bytes, a chunk of 144000 sends one frame and leaves 24000 in muxed for the next
  // call.
  static int Write(void* opaque, uint8_t* data, int size)
  {
    State& state = *static_cast<State*>(opaque);
    state.muxed.insert(state.muxed.end(), data, data + size);
    size_t done = 0;
    while (state.sinkStatus == kQTNoErr && state.muxed.size() - done >= state.frameBytes) {
      state.sinkStatus = state.sink->WriteFrame(state.muxed.data() + done, state.frameBytes);
      done += state.frameBytes;
    }
    state.muxed.erase(state.muxed.begin(), state.muxed.begin() + ptrdiff_t(done));
    // The error marks the I/O context as failed for libavformat; the real reason stays in
    // sinkStatus.
    return state.sinkStatus == kQTNoErr ? size : AVERROR(EIO);
  }
};

QTDVStreamEncoder::QTDVStreamEncoder() = default;

QTDVStreamEncoder::~QTDVStreamEncoder()
{
  Close();
}

// Everything is built in a local state that moves to fState only after the header is written, so a
// failure at any step frees what was made and leaves the encoder closed.
QTStatus QTDVStreamEncoder::Open(QTDVSink& sink, bool pal, int soundRate)
{
  if (fState)
    return kQTParamErr;
  if (!CarriesSoundRate(pal, soundRate))
    return kQTParamErr;
  auto state = std::make_unique<State>();
  state->sink = &sink;
  // A DIF sequence is 12000 bytes; PAL has 12 of them in a frame, NTSC 10.
  state->frameBytes = pal ? 144000 : 120000;

  AVFormatContext* format = nullptr;
  if (avformat_alloc_output_context2(&format, nullptr, "dv", nullptr) < 0)
    return kQTEncoderErr;
  state->format.reset(format);
  uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kAVIOBufferSize));
  AVIOContext* io = buffer ? avio_alloc_context(buffer, kAVIOBufferSize, 1, state.get(), nullptr, &State::Write, nullptr) : nullptr;
  // Until avio_alloc_context succeeds the buffer belongs to this function; later IODeleter frees
  // it. av_free accepts null, which covers a failed av_malloc.
  if (!io) {
    av_free(buffer);
    return kQTEncoderErr;
  }
  state->io.reset(io);
  format->pb = io;
  format->flags |= AVFMT_FLAG_CUSTOM_IO;

  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVVIDEO);
  AVCodecContext* video = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!video)
    return kQTEncoderErr;
  state->video.reset(video);
  // The DV encoder finds its profile from size, pixel format and time base together, so these have
  // to agree or avcodec_open2 fails.
  video->width = 720;
  video->height = pal ? 576 : 480;
  video->pix_fmt = pal ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV411P;
  video->time_base = pal ? AVRational{1, 25} : AVRational{1001, 30000};
  video->framerate = av_inv_q(video->time_base);
  // Both give a 4:3 picture: 720 × 16/15 = 768 against 576 lines, and 720 × 8/9 = 640 against 480.
  video->sample_aspect_ratio = pal ? AVRational{16, 15} : AVRational{8, 9};
  if (avcodec_open2(video, codec, nullptr) < 0)
    return kQTEncoderErr;

  state->videoStream = avformat_new_stream(format, nullptr);
  state->soundStream = avformat_new_stream(format, nullptr);
  if (!state->videoStream || !state->soundStream ||
      avcodec_parameters_from_context(state->videoStream->codecpar, video) < 0)
    return kQTEncoderErr;
  state->videoStream->time_base = video->time_base;
  AVCodecParameters* sound = state->soundStream->codecpar;
  sound->codec_type = AVMEDIA_TYPE_AUDIO;
  sound->codec_id = AV_CODEC_ID_PCM_S16LE;
  sound->sample_rate = soundRate;
  av_channel_layout_default(&sound->ch_layout, 2);
  sound->bits_per_coded_sample = 16;
  // Sound timestamps count sound frames, which lets WriteFrame use fSoundFramesWritten as a
  // packet's pts directly.
  state->soundStream->time_base = AVRational{1, soundRate};

  state->frame.reset(av_frame_alloc());
  state->packet.reset(av_packet_alloc());
  if (!state->frame || !state->packet)
    return kQTEncoderErr;
  state->frame->format = video->pix_fmt;
  state->frame->width = video->width;
  state->frame->height = video->height;
  if (av_frame_get_buffer(state->frame.get(), 0) < 0)
    return kQTEncoderErr;

  if (avformat_write_header(format, nullptr) < 0)
    return kQTEncoderErr;
  state->headerWritten = true;
  fState = std::move(state);
  fSink = &sink;
  fPal = pal;
  fSoundRate = soundRate;
  fFrameIndex = 0;
  fSoundFramesWritten = 0;
  return kQTNoErr;
}

bool QTDVStreamEncoder::CarriesSoundRate(bool pal, int soundRate)
{
  return soundRate == 48000 || (pal && (soundRate == 32000 || soundRate == 44100));
}

// Takes the difference of two rounded running totals. NTSC at 48000 needs 1601.6 sound frames a
// picture: the totals 0, 1602, 3203, 4805, 6406, 8008 give 1602, 1601, 1602, 1601, 1602. PAL
// divides evenly, 1920 at 48000.
int64_t QTDVStreamEncoder::SoundFramesForFrame(int64_t index) const
{
  // Cumulative rounding keeps the sound in step over any length (NTSC alternates counts).
  const int64_t num = fPal ? 1 : 1001;
  const int64_t den = fPal ? 25 : 30000;
  const auto upTo = [&](int64_t frames) { return (frames * fSoundRate * num + den / 2) / den; };
  return upTo(index + 1) - upTo(index);
}

QTStatus QTDVStreamEncoder::WriteFrame(const QTImage& picture, const float* sound)
{
  if (!fState)
    return kQTParamErr;
  State& state = *fState;

  // Sound first: the muxer completes a DIF frame once its picture arrives.
  const int64_t soundFrames = SoundFramesForFrame(fFrameIndex);
  const int64_t firstSound = fSoundFramesWritten;
  // Four bytes a sound frame: two channels of 16 bits.
  std::vector<uint8_t> pcm(size_t(soundFrames) * 4);
  for (int64_t i = 0; i < soundFrames * 2; ++i) {
    // Null sound becomes silence. Clamping keeps louder samples from overflowing the 16-bit
    // conversion below.
    const float v = sound ? std::clamp(sound[i], -1.0f, 1.0f) : 0.0f;
    const int16_t s = int16_t(std::lround(v * 32767.0f));
    // Low byte first, as AV_CODEC_ID_PCM_S16LE demands, whatever the byte order of the machine.
    pcm[size_t(i) * 2] = uint8_t(s & 0xFF);
    pcm[size_t(i) * 2 + 1] = uint8_t((s >> 8) & 0xFF);
  }
  AVPacket* packet = state.packet.get();
  if (av_new_packet(packet, int(pcm.size())) < 0)
    return kQTEncoderErr;
  std::copy(pcm.begin(), pcm.end(), packet->data);
  packet->stream_index = state.soundStream->index;
  packet->pts = packet->dts = firstSound;
  packet->duration = soundFrames;
  int result = av_write_frame(state.format.get(), packet);
  av_packet_unref(packet);
  if (result < 0)
    return state.sinkStatus != kQTNoErr ? state.sinkStatus : kQTEncoderErr;

  AVFrame* frame = state.frame.get();
  // The codec may still hold a reference to the buffer from the previous picture; this gives the
  // frame one of its own before it is drawn over.
  if (av_frame_make_writable(frame) < 0)
    return kQTEncoderErr;
  if (picture.IsNull() || picture.Width() <= 0 || picture.Height() <= 0) {
    // av_image_fill_black takes ptrdiff_t line sizes where the frame has int, hence the copy.
    const ptrdiff_t lines[4] = {frame->linesize[0], frame->linesize[1], frame->linesize[2], 0};
    av_image_fill_black(frame->data, lines, AVPixelFormat(frame->format), AVCOL_RANGE_MPEG, frame->width,
                        frame->height);
  } else {
    if (!state.scale || state.scaleWidth != picture.Width() || state.scaleHeight != picture.Height()) {
      state.scale.reset(sws_getContext(picture.Width(), picture.Height(), AV_PIX_FMT_RGBA, frame->width, frame->height,
                                       AVPixelFormat(frame->format), SWS_BILINEAR, nullptr, nullptr, nullptr));
      state.scaleWidth = picture.Width();
      state.scaleHeight = picture.Height();
    }
    if (!state.scale)
      return kQTEncoderErr;
    const uint8_t* source[1] = {picture.Data()};
    const int stride[1] = {int(picture.Stride())};
    sws_scale(state.scale.get(), source, stride, 0, picture.Height(), frame->data, frame->linesize);
  }
  frame->pts = fFrameIndex;
  if (avcodec_send_frame(state.video.get(), frame) < 0)
    return kQTEncoderErr;
  while ((result = avcodec_receive_packet(state.video.get(), packet)) == 0) {
    packet->stream_index = state.videoStream->index;
    av_packet_rescale_ts(packet, state.video->time_base, state.videoStream->time_base);
    result = av_write_frame(state.format.get(), packet);
    av_packet_unref(packet);
    if (result < 0)
      return state.sinkStatus != kQTNoErr ? state.sinkStatus : kQTEncoderErr;
  }
  // Both counters move together and only after a whole frame went through; an earlier return
  // leaves them as they were.
  ++fFrameIndex;
  fSoundFramesWritten += soundFrames;
  return kQTNoErr;
}

// The state is moved out first, so the encoder counts as closed whatever follows, and a repeated
// call answers kQTNoErr.
QTStatus QTDVStreamEncoder::Close()
{
  if (!fState)
    return kQTNoErr;
  std::unique_ptr<State> state = std::move(fState);
  QTStatus status = kQTNoErr;
  if (state->headerWritten && av_write_trailer(state->format.get()) < 0)
    status = kQTEncoderErr;
  avio_flush(state->io.get());
  // Read only after the trailer and the flush, since both can still send bytes through Write. The
  // sink's status replaces the general one.
  if (state->sinkStatus != kQTNoErr)
    status = state->sinkStatus;
  fSink = nullptr;
  return status;
}
