/*
 * Reads a DV file with FFmpeg's libraries, so that files written by the project are judged by an
 * independent reader. ProbeDV opens the container, copies the stream facts into a DVProbe, and
 * then has MiddleColour decode up to the first picture. What cannot be found keeps its default in
 * the result, and a file that does not open returns with opened still false.
 */
#include "DVProbe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

// Leaves the colour untouched if the decoder does not open or no packet yields a picture. It reads
// packets from the format context and so moves its position forward.
void MiddleColour(AVFormatContext* format, int videoIndex, DVProbe& probe) {
  const AVCodecParameters* par = format->streams[videoIndex]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, par);
  if (avcodec_open2(decoder, codec, nullptr) < 0) {
    avcodec_free_context(&decoder);
    return;
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool done = false;
  while (!done && av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == videoIndex && avcodec_send_packet(decoder, packet) >= 0 &&
        avcodec_receive_frame(decoder, frame) == 0) {
      // Source and target have the same size, so this converts only the pixel format and no
      // neighbouring pixels are mixed by scaling.
      SwsContext* scale = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                         frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
      uint8_t* rgb[1] = {static_cast<uint8_t*>(av_malloc(size_t(frame->width) * 3 * size_t(frame->height)))};
      int stride[1] = {frame->width * 3};
      sws_scale(scale, frame->data, frame->linesize, 0, frame->height, rgb, stride);
      // Rows are packed at three bytes a pixel. For a 720 by 576 picture this is row 288, column
      // 360, at offset 288 * 2160 + 1080 = 623160.
      const uint8_t* p = rgb[0] + size_t(frame->height / 2) * size_t(stride[0]) + size_t(frame->width / 2) * 3;
      probe.r = p[0];
      probe.g = p[1];
      probe.b = p[2];
      av_free(rgb[0]);
      sws_freeContext(scale);
      done = true;
    }
    // av_read_frame hands over a reference on each call, which must be released for skipped
    // streams as well.
    av_packet_unref(packet);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
}

}  // namespace

DVProbe ProbeDV(const std::string& path) {
  av_log_set_level(AV_LOG_ERROR);
  DVProbe probe;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
    return probe;
  probe.opened = true;
  avformat_find_stream_info(format, nullptr);
  probe.format = format->iformat->name;
  int videoIndex = -1;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    const AVCodecParameters* par = stream->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
      videoIndex = int(i);
      probe.videoCodec = avcodec_get_name(par->codec_id);
      probe.videoTag = par->codec_tag;
      probe.width = par->width;
      probe.height = par->height;
      // The average rate can be unset; the numerator then decides that both parts come from
      // r_frame_rate, never one from each.
      probe.rateNum = stream->avg_frame_rate.num ? stream->avg_frame_rate.num : stream->r_frame_rate.num;
      probe.rateDen = stream->avg_frame_rate.num ? stream->avg_frame_rate.den : stream->r_frame_rate.den;
      // The target time base is one frame long, the rate turned upside down: two seconds at 25/1
      // become 50 frames. An unknown duration is not positive and gives 0.
      probe.frames = stream->duration > 0 ? av_rescale_q(stream->duration, stream->time_base,
                                                         AVRational{probe.rateDen, probe.rateNum})
                                          : 0;
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
      probe.soundCodec = avcodec_get_name(par->codec_id);
      probe.soundRate = par->sample_rate;
      probe.channels = par->ch_layout.nb_channels;
      if (stream->duration > 0)
        probe.soundFrames = av_rescale_q(stream->duration, stream->time_base, AVRational{1, par->sample_rate});
    }
  }
  if (videoIndex >= 0)
    MiddleColour(format, videoIndex, probe);
  avformat_close_input(&format);
  return probe;
}
