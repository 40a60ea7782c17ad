/*
 * Reads the DV frames of a take movie through libavformat, either paced on a thread or one at a
 * time by number. Start opens the movie, seeks near the wanted position and then starts the
 * thread; Run drops the packets before that position, waits for each frame's time, checks the
 * frame and delivers it. The thread uses the format context without a lock, so the context is
 * opened before the thread starts and closed after it has stopped. ReadFrame shares the opening
 * and seeking but works on a context of its own, which leaves a running play-back alone.
 */
#include "Platform/Capture/DvTakeSource.h"

#include <chrono>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "Platform/Movie/QTMediaFile.h"

namespace {

// Opens a take movie: its DV picture stream and the system of its frames.
bool OpenTake(const std::string& path, AVFormatContext*& format, int& stream, DvSystem& system)
{
  format = nullptr;
  stream = -1;
  system = DvSystem::kUnknown;
  if (QTMediaFile::OpenInput(path, &format) != kQTNoErr)
    return false;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* codec = format->streams[i]->codecpar;
    if (codec->codec_type == AVMEDIA_TYPE_VIDEO && codec->codec_id == AV_CODEC_ID_DVVIDEO) {
      stream = int(i);
      system = codec->height >= 576 ? DvSystem::kPal : DvSystem::kNtsc;
      break;
    }
  }
  if (stream < 0) {
    // Closing also sets the pointer to null, so Stop finds nothing left to close after a failed
    // Start.
    avformat_close_input(&format);
    return false;
  }
  return true;
}

// The frame number of a packet of the picture stream.
int64_t FrameOfPacket(const AVStream* stream, const AVPacket& packet, DvSystem system)
{
  const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
  const int64_t pts = packet.pts == AV_NOPTS_VALUE ? packet.dts : packet.pts;
  // At 25 frames per second and a time base of 1/600, a packet 48 units after the start is frame
  // 48 * 25 / 600 = 2. The rescaling rounds to the nearest frame.
  return av_rescale_q(pts - start, stream->time_base, AVRational{DvRateDen(system), DvRateNum(system)});
}

// Puts the reading position at or before `frame`.
void SeekTo(AVFormatContext* format, int stream, int64_t frame, DvSystem system)
{
  const AVStream* s = format->streams[stream];
  const int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
  const int64_t target = start + av_rescale_q(frame, AVRational{DvRateDen(system), DvRateNum(system)}, s->time_base);
  // The seek may land before the target, so both callers skip the packets ahead of the frame they
  // want.
  av_seek_frame(format, stream, target, AVSEEK_FLAG_BACKWARD);
}

} // namespace

DvTakeSource::DvTakeSource(std::string path, double speed) : DvPacedSource(speed), fPath(std::move(path)) {}

DvTakeSource::~DvTakeSource()
{
  Stop();
}

std::string DvTakeSource::GetName() const
{
  return "Take " + DvBaseName(fPath);
}

void DvTakeSource::SetPosition(int64_t frame)
{
  fPosition.store(frame < 0 ? 0 : frame, std::memory_order_release);
}

bool DvTakeSource::Start(Receiver receiver)
{
  // An earlier thread still reads the context, stream and system that OpenTake is about to
  // overwrite.
  Stop();
  ClearError();
  if (!OpenTake(fPath, fFormat, fStream, fSystem)) {
    Fail(DvSourceError::kNotDV, "The take \"" + DvBaseName(fPath) + "\" is not a DV movie.");
    return false;
  }
  SeekTo(fFormat, fStream, GetPosition(), fSystem);
  StartThread(std::move(receiver), [this] { Run(); });
  return true;
}

void DvTakeSource::Stop()
{
  StopThread();
  if (fFormat)
    avformat_close_input(&fFormat);
}

void DvTakeSource::Run()
{
  const AVStream* stream = fFormat->streams[fStream];
  const int64_t first = GetPosition();
  const auto start = std::chrono::steady_clock::now();
  AVPacket* packet = av_packet_alloc();
  DvSound sound;
  // Counts the frames of this run from 0 for pacing, apart from their number in the movie: started
  // at frame 100, the first delivery has index 0 and leaves the position at 101.
  int64_t index = 0;
  for (;;) {
    const int read = av_read_frame(fFormat, packet);
    if (read < 0) {
      SetState(DvSourceState::kEnded);
      break;
    }
    if (packet->stream_index != fStream) {
      av_packet_unref(packet);
      continue;
    }
    const int64_t frame = FrameOfPacket(stream, *packet, fSystem);
    if (frame < first) {
      av_packet_unref(packet);
      continue;
    }
    if (!WaitForFrame(start, index, fSystem)) {
      av_packet_unref(packet);
      break;
    }
    const size_t size = size_t(packet->size);
    if (!DvIsWholeFrame(packet->data, size, fSystem) || !DvDecodeSound(packet->data, size, fSystem, sound)) {
      av_packet_unref(packet);
      Fail(DvSourceError::kNotDV, "Frame " + std::to_string(frame + 1) + " of the take \"" + DvBaseName(fPath) +
                                      "\" is not a DV frame.");
      break;
    }
    Deliver(packet->data, size, fSystem, index, sound);
    av_packet_unref(packet);
    // Stored after the delivery, so a run stopped while waiting starts again with the frame it had
    // not delivered.
    fPosition.store(frame + 1, std::memory_order_release);
    ++index;
  }
  av_packet_free(&packet);
}

bool DvTakeSource::ReadFrame(const std::string& path, int64_t index, std::vector<uint8_t>& frame, DvSystem& system)
{
  AVFormatContext* format = nullptr;
  int stream = -1;
  if (!OpenTake(path, format, stream, system))
    return false;
  SeekTo(format, stream, index, system);
  AVPacket* packet = av_packet_alloc();
  bool found = false;
  while (!found && av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream) {
      const int64_t at = FrameOfPacket(format->streams[stream], *packet, system);
      // Past the wanted number the search gives up instead of reading on to the end of the movie.
      if (at > index) {
        av_packet_unref(packet);
        break;
      }
      if (at == index && DvIsWholeFrame(packet->data, size_t(packet->size), system)) {
        frame.assign(packet->data, packet->data + packet->size);
        found = true;
      }
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  return found;
}
