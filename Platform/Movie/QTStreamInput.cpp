#include "Platform/Movie/QTStreamInput.h"

#include "Platform/Movie/QTMediaFile.h"

QTStreamInput::~QTStreamInput()
{
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
}

namespace {

// The ordinal-th stream of a type, or -1.
int FindStream(const AVFormatContext& format, AVMediaType type, int ordinal)
{
  int seen = 0;
  for (unsigned i = 0; i < format.nb_streams; ++i)
    if (format.streams[i]->codecpar->codec_type == type && ++seen == ordinal)
      return int(i);
  return -1;
}

// Whether the file has told all that decoding a picture stream needs: its codec, its size
// (a DV frame tells its own) and its frame rate.
bool Described(const AVStream& stream)
{
  const AVCodecParameters& p = *stream.codecpar;
  const bool sized = (p.width > 0 && p.height > 0) || p.codec_id == AV_CODEC_ID_DVVIDEO;
  return p.codec_type == AVMEDIA_TYPE_VIDEO && p.codec_id != AV_CODEC_ID_NONE && sized && stream.time_base.num > 0 &&
         stream.time_base.den > 0 && (stream.r_frame_rate.num > 0 || stream.avg_frame_rate.num > 0);
}

// Reads the first few packets of a file whose header leaves a stream undescribed (a DV
// stream describes itself in its first frame), then goes back to the start; true once the
// stream is described.
bool ReadUntilDescribed(AVFormatContext& format, int stream)
{
  if (Described(*format.streams[stream]))
    return true;
  constexpr int kMostPackets = 8;
  AVPacket* packet = av_packet_alloc();
  if (!packet)
    return false;
  for (int i = 0; i < kMostPackets && !Described(*format.streams[stream]); ++i) {
    const bool read = av_read_frame(&format, packet) >= 0;
    av_packet_unref(packet);
    if (!read)
      break;
  }
  av_packet_free(&packet);
  return Described(*format.streams[stream]) && av_seek_frame(&format, stream, 0, AVSEEK_FLAG_BACKWARD) >= 0;
}

} // namespace

QTStatus QTStreamInput::Open(const std::string& path, AVMediaType type, int ordinal, QTStatus missingStream)
{
  // A picture stream that the file describes in its header or first frames is decoded
  // without probing: probing reads, copies and decodes megabytes of packets only to learn
  // what the model of the file (probed when it was loaded) already knows. Anything else is
  // probed in full.
  QTStatus status = QTMediaFile::OpenInput(path, &format, type != AVMEDIA_TYPE_VIDEO);
  if (status == kQTNoErr && type == AVMEDIA_TYPE_VIDEO) {
    const int found = FindStream(*format, type, ordinal);
    if (found < 0 || !ReadUntilDescribed(*format, found)) {
      avformat_close_input(&format);
      status = QTMediaFile::OpenInput(path, &format);
    }
  }
  if (status != kQTNoErr)
    return status;
  stream = FindStream(*format, type, ordinal);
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
