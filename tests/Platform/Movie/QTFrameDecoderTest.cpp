#include "Platform/Movie/QTFrameDecoder.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/TestFolder.h"

namespace {

// The picture planes and start of one decoded frame.
struct Decoded {
  int64_t pts = 0;
  int format = -1;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bytes;
  bool operator==(const Decoded&) const = default;
};

Decoded Copy(const AVFrame& frame, int64_t pts) {
  Decoded d{pts, frame.format, frame.width, frame.height, {}};
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame.format));
  for (int plane = 0; plane < 4 && frame.data[plane]; ++plane) {
    const int rows = plane == 0 || !desc ? frame.height : AV_CEIL_RSHIFT(frame.height, desc->log2_chroma_h);
    const int bytes = std::abs(frame.linesize[plane]) < 1 ? 0 : std::min(std::abs(frame.linesize[plane]), frame.width * 4);
    for (int y = 0; y < rows; ++y)
      d.bytes.insert(d.bytes.end(), frame.data[plane] + y * frame.linesize[plane],
                     frame.data[plane] + y * frame.linesize[plane] + bytes);
  }
  return d;
}

// Every frame of the first video stream, decoded the plain way: opened, fully probed, read
// from the start.
std::vector<Decoded> ReferenceFrames(const std::string& path) {
  std::vector<Decoded> frames;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
    return frames;
  const int stream = avformat_find_stream_info(format, nullptr) >= 0
                         ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                         : -1;
  const AVCodec* codec = stream >= 0 ? avcodec_find_decoder(format->streams[stream]->codecpar->codec_id) : nullptr;
  AVCodecContext* decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  if (decoder && avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar) >= 0 &&
      avcodec_open2(decoder, codec, nullptr) >= 0) {
    bool more = true;
    while (more) {
      more = av_read_frame(format, packet) >= 0;
      if (!more)
        avcodec_send_packet(decoder, nullptr);
      else if (packet->stream_index == stream)
        avcodec_send_packet(decoder, packet);
      av_packet_unref(packet);
      while (avcodec_receive_frame(decoder, frame) >= 0) {
        frames.push_back(Copy(*frame, frame->best_effort_timestamp));
        av_frame_unref(frame);
      }
    }
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return frames;
}

// Files whose headers describe their picture stream fully (QuickTime), partly (AVI: a
// frame rate only as an average) or not at all (a DV stream describes itself in its first
// frame), and a still picture, which needs probing.
TEST(QTFrameDecoderTest, DecodesTheFramesOfAFullyProbedDecodeInAnyOrder) {
  TestFolder folder("frame-decoder");
  const std::string source = "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 12 ";
  const struct {
    std::string name;
    std::string codec;
    int frames;
  } files[] = {
      {"a.dv", "-c:v dvvideo -pix_fmt yuv420p", 12},
      {"a.mov", "-c:v mjpeg -q:v 3", 12},
      {"a.avi", "-c:v mjpeg -q:v 3", 12},
      {"a.png", "-c:v png -frames:v 1", 1},
  };
  for (const auto& file : files) {
    const std::string path = folder.File(file.name);
    ASSERT_EQ(std::system(("ffmpeg -v error -y " + source + file.codec + " '" + path + "'").c_str()), 0) << file.name;
    const std::vector<Decoded> reference = ReferenceFrames(path);
    ASSERT_EQ(static_cast<int>(reference.size()), file.frames) << file.name;
    std::unique_ptr<QTFrameDecoder> decoder;
    ASSERT_EQ(QTFrameDecoder::Open(path, 1, decoder), kQTNoErr) << file.name;
    // Forwards, a jump back, a jump ahead and a repeat.
    std::vector<int> order;
    for (int k = 0; k < file.frames; ++k)
      order.push_back(k);
    for (int k : {2, file.frames - 1, 0, file.frames / 2, file.frames / 2})
      order.push_back(k % file.frames);
    for (int k : order) {
      // A quarter into frame k at 25 frames a second.
      const AVFrame* frame = decoder->FrameAt(4 * k + 1, 100);
      ASSERT_NE(frame, nullptr) << file.name << " frame " << k;
      const Decoded got = Copy(*frame, 0);
      Decoded expected = reference[size_t(k)];
      expected.pts = 0;
      EXPECT_TRUE(got == expected) << file.name << " frame " << k;
    }
    EXPECT_EQ(decoder->Width(), 720) << file.name;
  }
}

}  // namespace
