#include "Platform/Movie/QTStreamInput.h"

#include "Platform/Movie/QTMediaFile.h"

QTStreamInput::~QTStreamInput()
{
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
}

QTStatus QTStreamInput::Open(const std::string& path, AVMediaType type, int ordinal, QTStatus missingStream)
{
  const QTStatus status = QTMediaFile::OpenInput(path, &format);
  if (status != kQTNoErr)
    return status;
  int seen = 0;
  for (unsigned i = 0; i < format->nb_streams && stream < 0; ++i) {
    if (format->streams[i]->codecpar->codec_type == type && ++seen == ordinal)
      stream = int(i);
  }
  if (stream < 0)
    return missingStream;
  const AVCodecParameters* parameters = format->streams[stream]->codecpar;
  const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
  if (!decoder)
    return kQTCantFindHandlerErr;
  codec = avcodec_alloc_context3(decoder);
  packet = av_packet_alloc();
  frame = av_frame_alloc();
  if (!codec || !packet || !frame || avcodec_parameters_to_context(codec, parameters) < 0)
    return kQTCantFindHandlerErr;
  codec->thread_count = 1;
  if (avcodec_open2(codec, decoder, nullptr) < 0)
    return kQTCantFindHandlerErr;
  return kQTNoErr;
}

bool QTStreamInput::FeedDecoder()
{
  if (av_read_frame(format, packet) < 0) {
    if (ended)
      return false;
    ended = true;
    avcodec_send_packet(codec, nullptr);
    return true;
  }
  if (packet->stream_index == stream)
    avcodec_send_packet(codec, packet);
  av_packet_unref(packet);
  return true;
}
