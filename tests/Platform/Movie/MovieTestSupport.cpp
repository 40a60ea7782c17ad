/*
 * Makes the media that the movie tests read: PNG-coded QuickTime movies, single PNG pictures and
 * flattened effect descriptions. The picture writers drive FFmpeg directly: they fill an RGB
 * frame, send it to an encoder and store the packets, through a muxer for movies and as a plain
 * file for stills. Frame colours come from a formula, so a test can work out which frame it got. A
 * failure is remembered in a flag, so later steps are skipped while the cleanup still runs.
 */
#include "MovieTestSupport.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include <vector>
#include <cstdio>
#include <cstring>

// Frame 2 is {16, 196, 74}. Red stays within a byte up to k = 81 (253) and wraps to 0 at 82, which
// matters for later streams because they start 20 * s further on.
FrameColour ColourOfFrame(int k)
{
  return FrameColour{uint8_t(10 + 3 * k), uint8_t(200 - 2 * k), uint8_t((37 * k) % 256)};
}

bool WriteColourMovie(const std::string& path, int frames, int width, int height, int frameRateNum,
                      int frameRateDen, int streams, bool textured)
{
  AVFormatContext* format = nullptr;
  if (avformat_alloc_output_context2(&format, nullptr, "mov", path.c_str()) < 0)
    return false;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  std::vector<AVCodecContext*> encoders;
  bool ok = true;
  for (int s = 0; s < streams; ++s) {
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* encoder = avcodec_alloc_context3(codec);
    encoders.push_back(encoder);
    encoder->width = width;
    encoder->height = height;
    encoder->pix_fmt = AV_PIX_FMT_RGB24;
    // The time base is the inverse of the frame rate, so a pts is simply the frame number: at
    // 25/1, frame 3 starts at 3/25 s.
    encoder->time_base = AVRational{frameRateDen, frameRateNum};
    encoder->framerate = AVRational{frameRateNum, frameRateDen};
    ok = ok && avcodec_open2(encoder, codec, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, encoder) >= 0;
    // Only a request: writing the header may choose another time base, which is why drain rescales
    // packets to the stream's final one.
    stream->time_base = encoder->time_base;
  }
  ok = ok && avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
  ok = ok && avformat_write_header(format, nullptr) >= 0;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  frame->width = width;
  frame->height = height;
  frame->format = AV_PIX_FMT_RGB24;
  ok = ok && av_frame_get_buffer(frame, 0) >= 0;
  // Takes packets until the encoder wants more input or is finished. The duration is set before
  // rescaling because that converts it along with the timestamps. The interleaved write takes over
  // the packet's data and leaves it blank, ready for the next round.
  const auto drain = [&](int s) {
    while (avcodec_receive_packet(encoders[size_t(s)], packet) >= 0) {
      packet->duration = 1;
      av_packet_rescale_ts(packet, encoders[size_t(s)]->time_base, format->streams[s]->time_base);
      packet->stream_index = s;
      ok = ok && av_interleaved_write_frame(format, packet) >= 0;
    }
  };
  for (int k = 0; ok && k < frames; ++k) {
    for (int s = 0; ok && s < streams; ++s) {
      // The encoder may still hold a reference to the previous picture, so the frame gets its own
      // buffer before being overwritten. Fetch data[0] only after this, as the buffer may have
      // moved.
      ok = av_frame_make_writable(frame) >= 0;
      const FrameColour c = ColourOfFrame(k + 20 * s);
      uint8_t* first = frame->data[0];
      for (int x = 0; x < width; ++x) {
        first[3 * x] = c.r;
        first[3 * x + 1] = c.g;
        first[3 * x + 2] = c.b;
      }
      // Rows are copied one by one because linesize can be larger than width * 3.
      for (int y = 1; y < height; ++y)
        std::memcpy(frame->data[0] + y * frame->linesize[0], first, size_t(width) * 3);
      for (int y = 0; textured && y < height; ++y)
        for (int x = 0; x < width * 3; ++x) {
          uint8_t& v = frame->data[0][y * frame->linesize[0] + x];
          // x counts bytes, so x / 3 is the pixel and its three channels shift alike. Pixel 10 in
          // row 5 gets 20 - 48 = -28: a green of 200 becomes 172, while a red of 10 clamps to 0.
          v = uint8_t(std::clamp(int(v) + (x / 3 + 2 * y) % 97 - 48, 0, 255));
        }
      frame->pts = k;
      ok = ok && avcodec_send_frame(encoders[size_t(s)], frame) >= 0;
      drain(s);
    }
  }
  for (int s = 0; ok && s < streams; ++s) {
    // A null frame ends the input, so that packets still held back come out before the trailer is
    // written.
    avcodec_send_frame(encoders[size_t(s)], nullptr);
    drain(s);
  }
  ok = ok && av_write_trailer(format) >= 0;
  av_packet_free(&packet);
  av_frame_free(&frame);
  for (AVCodecContext*& encoder : encoders)
    avcodec_free_context(&encoder);
  // pb is null if the file could not be opened. It is closed before the context that points to it
  // is freed.
  if (format->pb)
    avio_closep(&format->pb);
  avformat_free_context(format);
  return ok;
}

#include "Platform/Movie/QTAtomContainer.h"

namespace {

// Stores v big-endian whatever the host order. Negative parameters cast to uint32_t keep their
// two's complement bits: -1 becomes FF FF FF FF.
void PutBE(uint8_t* p, uint32_t v)
{
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

} // namespace

std::vector<uint8_t> EffectDescription(QTFourCC code, const std::vector<TweenedParam>& params)
{
  QTAtomContainer container = nullptr;
  QTNewAtomContainer(&container);
  uint8_t what[4];
  PutBE(what, code);
  QTInsertChild(container, kParentAtomIsContainer, QTMakeFourCC("what"), 1, 0, 4, what, nullptr);
  for (const TweenedParam& param : params) {
    QTAtom atom = 0;
    // Inserted without data, this atom serves as the parent of the two below, which need the
    // handle returned in atom.
    QTInsertChild(container, kParentAtomIsContainer, param.type, 1, 0, 0, nullptr, &atom);
    uint8_t tween[4];
    PutBE(tween, 3);
    QTInsertChild(container, atom, QTMakeFourCC("twnt"), 1, 0, 4, tween, nullptr);
    uint8_t pair[8];
    PutBE(pair, uint32_t(param.from));
    PutBE(pair + 4, uint32_t(param.to));
    QTInsertChild(container, atom, QTMakeFourCC("data"), 1, 0, 8, pair, nullptr);
  }
  std::vector<uint8_t> bytes;
  QTFlattenAtomContainer(container, &bytes);
  QTDisposeAtomContainer(container);
  return bytes;
}

bool WriteStillPicture(const std::string& path, int width, int height, FrameColour colour)
{
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  AVCodecContext* encoder = avcodec_alloc_context3(codec);
  encoder->width = width;
  encoder->height = height;
  encoder->pix_fmt = AV_PIX_FMT_RGB24;
  // A still has no timing, but FFmpeg won't open a video encoder without a time base.
  encoder->time_base = AVRational{1, 25};
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  frame->width = width;
  frame->height = height;
  frame->format = AV_PIX_FMT_RGB24;
  bool ok = avcodec_open2(encoder, codec, nullptr) >= 0 && av_frame_get_buffer(frame, 0) >= 0;
  for (int y = 0; ok && y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = frame->data[0] + y * frame->linesize[0] + 3 * x;
      p[0] = colour.r;
      p[1] = colour.g;
      p[2] = colour.b;
    }
  ok = ok && avcodec_send_frame(encoder, frame) >= 0 && avcodec_receive_packet(encoder, packet) >= 0;
  if (ok) {
    FILE* file = std::fopen(path.c_str(), "wb");
    // One PNG packet is a complete PNG file, so no muxer is needed. A short write counts as
    // failure.
    ok = file && std::fwrite(packet->data, 1, size_t(packet->size), file) == size_t(packet->size);
    if (file)
      std::fclose(file);
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&encoder);
  return ok;
}
