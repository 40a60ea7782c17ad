/*
 * Decodes a DV frame with libavcodec and scales it to the fixed preview size. The codec objects
 * are built on the first valid frame and reused afterwards.
 */
#include "Platform/Capture/DvPreviewDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "Platform/Movie/QTScaler.h"

struct DvPreviewDecoder::State {
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* scale = nullptr;
  // These free functions accept null, so a State that was only partly built is released correctly.
  ~State()
  {
    sws_freeContext(scale);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
  }
};

DvPreviewDecoder::DvPreviewDecoder(int width, int height) : fWidth(width), fHeight(height) {}

// Defined here because unique_ptr needs the complete State to delete it.
DvPreviewDecoder::~DvPreviewDecoder() = default;

bool DvPreviewDecoder::Decode(const uint8_t* frame, size_t size, QTImage& picture)
{
  if (fWidth <= 0 || fHeight <= 0 || DvSystemOfHeader(frame, size) == DvSystem::kUnknown ||
      size != DvFrameSize(DvSystemOfHeader(frame, size)))
    return false;
  if (!fState) {
    // Kept local until the codec is open, so after a failure the next call tries again.
    auto state = std::make_unique<State>();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVVIDEO);
    state->codec = codec ? avcodec_alloc_context3(codec) : nullptr;
    state->packet = av_packet_alloc();
    state->frame = av_frame_alloc();
    if (!state->codec || !state->packet || !state->frame)
      return false;
    // Frame threading could hold pictures back, and the receive directly after the send would then
    // find none.
    state->codec->thread_count = 1;
    if (avcodec_open2(state->codec, codec, nullptr) < 0)
      return false;
    fState = std::move(state);
  }
  State& s = *fState;
  // The packet only borrows the frame: the decoder copies what it keeps.
  s.packet->data = const_cast<uint8_t*>(frame);
  s.packet->size = int(size);
  const bool decoded = avcodec_send_packet(s.codec, s.packet) >= 0 && avcodec_receive_frame(s.codec, s.frame) >= 0;
  s.packet->data = nullptr;
  s.packet->size = 0;
  if (!decoded)
    return false;
  // Asked for with each frame's own size and format, as PAL and NTSC may alternate.
  s.scale = QTGetScaler(s.scale, s.frame->width, s.frame->height, AVPixelFormat(s.frame->format), s.frame->color_range,
                        fWidth, fHeight, AV_PIX_FMT_RGBA, AVCOL_RANGE_JPEG, SWS_BILINEAR);
  if (!s.scale) {
    av_frame_unref(s.frame);
    return false;
  }
  // Built apart from picture, which is replaced only on success.
  QTImage out = QTImage::ForOverwrite(fWidth, fHeight);
  uint8_t* planes[1] = {out.MakeWritable()};
  const int strides[1] = {int(out.Stride())};
  sws_scale(s.scale, s.frame->data, s.frame->linesize, 0, s.frame->height, planes, strides);
  av_frame_unref(s.frame);
  picture = std::move(out);
  return true;
}
