// The rebuild of a take killed before its movie index was written, on arbitrary bytes taken
// as such a take. Nothing may crash or hang; a rebuild that succeeds leaves a movie with as
// many frames as it says, whose sound lasts as long as its pictures (to within a frame) and
// holds only samples a sound holds (numbers within full scale); one that fails leaves
// nothing at its destination.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/Capture/DvTakeRecovery.h"
#include "tests/fuzz/FuzzScratch.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

const std::string& RebuildFolder()
{
  static const FuzzScratchFolder folder("dv-take-rebuild-fuzz");
  return folder.path();
}

// The sound of the rebuilt take: its sample frames, and whether every sample is a number
// within full scale. False when the movie does not play.
bool SoundOf(const std::string& path, int64_t& soundFrames, bool& allInRange)
{
  soundFrames = 0;
  allInRange = true;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
    return false;
  bool played = avformat_find_stream_info(format, nullptr) >= 0;
  AVPacket* packet = av_packet_alloc();
  while (played && packet && av_read_frame(format, packet) >= 0) {
    const AVCodecParameters* par = format->streams[packet->stream_index]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
      if (par->codec_id != AV_CODEC_ID_PCM_F32BE || par->ch_layout.nb_channels != 2)
        played = false;
      soundFrames += packet->size / 8;
      for (int i = 0; i + 4 <= packet->size; i += 4) {
        const uint8_t* p = packet->data + i;
        const float value = std::bit_cast<float>(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
        allInRange = allInRange && std::isfinite(value) && std::abs(value) <= 1.0f;
      }
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  return played;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
  (void)quiet;
  const std::string source = RebuildFolder() + "/take.mov", destination = RebuildFolder() + "/rebuilt.mov";
  if (!FuzzWriteFile(source, data, size))
    return 0;
  const DvTakeIndexState state = DvTakeIndexStateOf(source);
  const DvTakeRebuild made = DvRebuildTake(source, destination, 48000);
  struct stat st {};
  const bool exists = ::lstat(destination.c_str(), &st) == 0;
  if (made.status == kQTNoErr) {
    if (state != DvTakeIndexState::kMissingIndex || made.frames <= 0 || !exists ||
        DvTakeIndexStateOf(destination) != DvTakeIndexState::kIndexed)
      std::abort();
    int64_t soundFrames = 0;
    bool inRange = true;
    if (!SoundOf(destination, soundFrames, inRange) || !inRange)
      std::abort();
    // Whatever sound lies between the frames, the rebuilt take's sound stays in step with
    // its pictures: within one frame's length of where their time ends.
    if (made.soundRate <= 0)
      std::abort();
    const int64_t num = DvRateNum(made.system), den = DvRateDen(made.system);
    const int64_t oneFrame = (int64_t(made.soundRate) * den + num - 1) / num;
    const int64_t inStep = made.frames * made.soundRate * den / num;
    if (soundFrames > inStep + oneFrame + 1 || soundFrames < inStep - oneFrame - 1)
      std::abort();
  } else if (exists || made.frames != 0) {
    std::abort();
  }
  ::unlink(destination.c_str());
  ::unlink(source.c_str());
  return 0;
}
