/*
 * Writes DV frames, each followed by its stereo sound, into a QuickTime movie through libavformat
 * with output callbacks of its own. WriteFrame prepares the sound, claims room for the frame and
 * for the index to come, and puts both packets; Close writes the index. The callbacks keep
 * position and end in step with the muxer even while bytes are discarded. That lets Close recover
 * from a failed write: it replays the recorded sound counts through a new muxer and writes the
 * index after the last whole frame. fFailure holds the first error and stops further frames, while
 * fWriteFailed tells Close that the muxer's output was lost.
 */
#include "Platform/Capture/DvTakeWriter.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace {

constexpr int kIOBufferSize = 256 * 1024;
// Room claimed at a time, and what the index of a take needs at most: a fixed part and the
// entries of each frame (sample sizes, chunk offsets of picture and sound, times).
constexpr int64_t kClaimStep = 16 * 1024 * 1024;
constexpr int64_t kIndexFixed = 256 * 1024;
constexpr int64_t kIndexPerFrame = 64;
constexpr int64_t kPacketSlack = 4096;

// Keeps the visible file size unchanged, so the claimed blocks lie beyond the end until they are
// written. The error number is returned because Reserve treats an unsupported call differently
// from a full disk.
int ClaimRoom(int file, off_t offset, off_t length)
{
  return ::fallocate(file, FALLOC_FL_KEEP_SIZE, offset, length) == 0 ? 0 : errno;
}

ssize_t WriteAt(int file, const void* data, size_t size, off_t offset)
{
  return ::pwrite(file, data, size, offset);
}

} // namespace

// Owns the format context and the output context; the two streams belong to the format. videoIndex
// counts pictures and soundIndex counts sample frames, each the time of the next packet.
// Destroying it writes no index: that takes av_write_trailer first.
struct DvTakeWriter::Muxer {
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVStream* video = nullptr;
  AVStream* sound = nullptr;
  int64_t videoIndex = 0;
  int64_t soundIndex = 0;

  ~Muxer()
  {
    if (io) {
      // libavformat may have replaced the buffer it was given, so the current one is freed through
      // the context, which does not free it itself.
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    if (format)
      avformat_free_context(format);
  }
};

// Kept from frame to frame, because the converter holds back samples that belong to the next
// output. An inRate of 0 means there is no usable context.
struct DvTakeWriter::Resampler {
  SwrContext* context = nullptr;
  int inRate = 0;
  ~Resampler() { swr_free(&context); }
};

DvTakeWriter::Storage DvTakeWriter::FileStorage()
{
  return Storage{&ClaimRoom, &WriteAt};
}

DvTakeWriter::DvTakeWriter() : DvTakeWriter(FileStorage()) {}

DvTakeWriter::DvTakeWriter(Storage storage) : fStorage(std::move(storage)) {}

DvTakeWriter::~DvTakeWriter()
{
  // The status is lost here; a caller that must know whether the take is playable calls Close
  // itself.
  Close();
}

// Reports every byte as written even after a failure, so the muxer keeps its state consistent.
// Callers must therefore look at fWriteFailed or fFailure, not at the muxer's result alone.
int DvTakeWriter::WriteBytes(void* opaque, uint8_t* data, int size)
{
  auto& writer = *static_cast<DvTakeWriter*>(opaque);
  if (!writer.fDiscarding) {
    size_t done = 0;
    while (done < size_t(size)) {
      const ssize_t n = writer.fStorage.write(writer.fFile, data + done, size_t(size) - done,
                                              off_t(writer.fPosition + int64_t(done)));
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0) {
        int expected = 0;
        // The exchange succeeds only from 0, so a later error does not hide the first one. A write
        // that takes no bytes counts as a full disk.
        writer.fFailure.compare_exchange_strong(expected, n < 0 ? errno : ENOSPC, std::memory_order_acq_rel);
        writer.fWriteFailed = true;
        writer.fDiscarding = true; // the muxer goes on; Close rebuilds the index
        break;
      }
      done += size_t(n);
    }
  }
  writer.fPosition += size;
  // The muxer also goes back to patch sizes it wrote earlier, so the end is the furthest position
  // reached, not the current one.
  writer.fEnd = std::max(writer.fEnd, writer.fPosition);
  return size;
}

// Moves no file offset: it sets the position that the next WriteBytes passes on with its data.
int64_t DvTakeWriter::Seek(void* opaque, int64_t offset, int whence)
{
  auto& writer = *static_cast<DvTakeWriter*>(opaque);
  switch (whence & ~AVSEEK_FORCE) {
  case SEEK_SET:
    writer.fPosition = offset;
    break;
  case SEEK_CUR:
    writer.fPosition += offset;
    break;
  case SEEK_END:
    writer.fPosition = writer.fEnd + offset;
    break;
  // A question about the size, which must leave the position as it is.
  case AVSEEK_SIZE:
    return writer.fEnd;
  default:
    return AVERROR(EINVAL);
  }
  return writer.fPosition;
}

QTStatus DvTakeWriter::Open(const std::string& path, DvSystem system, int soundRate)
{
  // Checked before the file is created, so bad arguments leave nothing at the path.
  if (fFile >= 0 || system == DvSystem::kUnknown || soundRate < 8000 || soundRate > 384000)
    return kQTParamErr;
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (file < 0)
    return OpenFailure(errno);
  const QTStatus status = Open(file, system, soundRate);
  // The descriptor is already closed by the other Open; the new name is what remains to be
  // removed.
  if (status != kQTNoErr)
    ::unlink(path.c_str());
  return status;
}

QTStatus DvTakeWriter::OpenFailure(int error)
{
  return error == EEXIST || error == ELOOP ? kQTParamErr : kQTIOErr;
}

// Takes over the descriptor: it is closed here on failure and by Close after success.
QTStatus DvTakeWriter::Open(int file, DvSystem system, int soundRate)
{
  if (file < 0)
    return kQTIOErr;
  if (fFile >= 0 || system == DvSystem::kUnknown || soundRate < 8000 || soundRate > 384000) {
    ::close(file);
    return kQTParamErr;
  }
  fFile = file;
  fSystem = system;
  fSoundRate = soundRate;
  fFailure.store(0);
  fFrames.store(0);
  fGoodEnd.store(0);
  fSoundCounts.clear();
  fReserving = true;
  fReserved = 0;
  fWriteFailed = false;
  fMuxer = OpenMuxer(false);
  // A failed header write does not show in the muxer's result, hence the second test.
  if (!fMuxer || fWriteFailed) {
    fMuxer.reset();
    ::close(fFile);
    fFile = -1;
    return kQTIOErr;
  }
  // With no frames yet the good end is the end of the header, which is what Rebuild compares with
  // for an empty take.
  fGoodEnd.store(fPosition);
  return kQTNoErr;
}

// Starts the output again at position 0. With `replay` even the header is discarded, since the
// file already holds it, and the position alone advances.
std::unique_ptr<DvTakeWriter::Muxer> DvTakeWriter::OpenMuxer(bool replay)
{
  auto muxer = std::make_unique<Muxer>();
  fPosition = 0;
  fEnd = 0;
  fDiscarding = replay;
  if (avformat_alloc_output_context2(&muxer->format, nullptr, "mov", nullptr) < 0)
    return nullptr;
  const bool pal = fSystem == DvSystem::kPal;
  muxer->video = avformat_new_stream(muxer->format, nullptr);
  muxer->sound = avformat_new_stream(muxer->format, nullptr);
  if (!muxer->video || !muxer->sound)
    return nullptr;
  AVCodecParameters* video = muxer->video->codecpar;
  video->codec_type = AVMEDIA_TYPE_VIDEO;
  video->codec_id = AV_CODEC_ID_DVVIDEO;
  video->codec_tag = MKTAG('d', 'v', 'c', pal ? 'p' : ' ');
  video->width = 720;
  video->height = pal ? 576 : 480;
  video->format = pal ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV411P;
  // Both give a 4:3 picture: 720 * 16 / 15 = 768 by 576, and 720 * 8 / 9 = 640 by 480.
  video->sample_aspect_ratio = pal ? AVRational{16, 15} : AVRational{8, 9};
  muxer->video->time_base = AVRational{DvRateDen(fSystem), DvRateNum(fSystem)};
  muxer->video->avg_frame_rate = AVRational{DvRateNum(fSystem), DvRateDen(fSystem)};

  AVCodecParameters* sound = muxer->sound->codecpar;
  sound->codec_type = AVMEDIA_TYPE_AUDIO;
  sound->codec_id = AV_CODEC_ID_PCM_F32BE;
  sound->codec_tag = MKTAG('f', 'l', '3', '2');
  sound->sample_rate = fSoundRate;
  av_channel_layout_default(&sound->ch_layout, 2);
  sound->bits_per_coded_sample = 32;
  sound->block_align = 8;
  muxer->sound->time_base = AVRational{1, fSoundRate};

  auto* buffer = static_cast<uint8_t*>(av_malloc(kIOBufferSize));
  if (!buffer)
    return nullptr;
  muxer->io = avio_alloc_context(buffer, kIOBufferSize, 1, this, nullptr, &DvTakeWriter::WriteBytes,
                                 &DvTakeWriter::Seek);
  if (!muxer->io) {
    // No Muxer owns the buffer until the context exists, so it is freed by hand.
    av_free(buffer);
    return nullptr;
  }
  muxer->format->pb = muxer->io;
  // Bit-exact output leaves out volatile data, which a replay needs to arrive at the same offsets.
  muxer->format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
  if (avformat_write_header(muxer->format, nullptr) < 0)
    return nullptr;
  // Brings the header through WriteBytes now, so that Open sees its failure and its true end.
  avio_flush(muxer->io);
  return muxer;
}

bool DvTakeWriter::Reserve(off_t end)
{
  if (!fReserving || end <= fReserved)
    return true;
  // Claims a step more than asked, so most frames need no call: a first need of 425664 bytes
  // claims up to 17202880, and the next claim comes when a need exceeds that.
  const off_t to = end + kClaimStep;
  const int error = fStorage.reserve(fFile, off_t(fReserved), to - off_t(fReserved));
  if (error == EOPNOTSUPP || error == ENOSYS) {
    // The file system cannot claim room; the take goes on without, and is not asked again.
    fReserving = false;
    return true;
  }
  if (error != 0) {
    int expected = 0;
    fFailure.compare_exchange_strong(expected, error, std::memory_order_acq_rel);
    // fWriteFailed stays clear, since nothing was lost: Close can finish with the same muxer.
    return false;
  }
  fReserved = to;
  return true;
}

// Puts the picture and then its sound, in the order of the calls, without interleaving. WriteFrame
// and Rebuild must both come through here, or the replay would not match the file. A null `sound`
// with a count gives silence.
bool DvTakeWriter::PutFrame(Muxer& muxer, const uint8_t* frame, size_t size, const float* sound, int soundFrames)
{
  AVPacket* packet = av_packet_alloc();
  if (!packet)
    return false;
  // The packet borrows the caller's bytes and holds no reference to them, so releasing it does not
  // free them.
  packet->data = const_cast<uint8_t*>(frame);
  packet->size = int(size);
  packet->stream_index = muxer.video->index;
  packet->pts = packet->dts = av_rescale_q(muxer.videoIndex, AVRational{DvRateDen(fSystem), DvRateNum(fSystem)},
                                           muxer.video->time_base);
  packet->duration = av_rescale_q(1, AVRational{DvRateDen(fSystem), DvRateNum(fSystem)}, muxer.video->time_base);
  packet->flags = AV_PKT_FLAG_KEY;
  bool ok = av_write_frame(muxer.format, packet) >= 0;
  ++muxer.videoIndex;
  if (ok && soundFrames > 0) {
    // The file holds big-endian floats.
    std::vector<uint32_t> bytes(size_t(soundFrames) * 2);
    if (sound)
      for (size_t i = 0; i < bytes.size(); ++i) {
        uint32_t bits;
        std::memcpy(&bits, &sound[i], sizeof bits);
        bytes[i] = std::endian::native == std::endian::little ? __builtin_bswap32(bits) : bits;
      }
    av_packet_unref(packet);
    packet->data = reinterpret_cast<uint8_t*>(bytes.data());
    packet->size = int(bytes.size() * sizeof(uint32_t));
    packet->stream_index = muxer.sound->index;
    packet->pts = packet->dts = av_rescale_q(muxer.soundIndex, AVRational{1, fSoundRate}, muxer.sound->time_base);
    packet->duration = av_rescale_q(soundFrames, AVRational{1, fSoundRate}, muxer.sound->time_base);
    packet->flags = AV_PKT_FLAG_KEY;
    ok = av_write_frame(muxer.format, packet) >= 0;
    muxer.soundIndex += soundFrames;
  }
  packet->data = nullptr;
  packet->size = 0;
  av_packet_free(&packet);
  // Without this flush part of the frame could still sit in the buffer, and fPosition would not be
  // the frame's end.
  avio_flush(muxer.format->pb);
  return ok;
}

bool DvTakeWriter::WriteFrame(const uint8_t* frame, size_t size, const DvSound& sound)
{
  if (!fMuxer || GetFailure() != 0)
    return false;
  if (DvSystemOfHeader(frame, size) != fSystem || size != DvFrameSize(fSystem))
    return true; // a frame of another system has no place in this take

  // The sound of this frame at the take's rate.
  const int64_t index = fFrames.load(std::memory_order_relaxed);
  int count = 0;
  if (sound.rate == fSoundRate && sound.frames > 0 && sound.samples.size() >= size_t(sound.frames) * 2) {
    fSound.assign(sound.samples.begin(), sound.samples.begin() + ptrdiff_t(sound.frames) * 2);
    count = sound.frames;
  } else if (sound.rate > 0 && sound.frames > 0 && sound.samples.size() >= size_t(sound.frames) * 2) {
    if (!fResampler)
      fResampler = std::make_unique<Resampler>();
    // A new converter is made only when the incoming rate changes; making one for each frame would
    // drop the samples held back.
    if (fResampler->inRate != sound.rate) {
      swr_free(&fResampler->context);
      AVChannelLayout stereo;
      av_channel_layout_default(&stereo, 2);
      if (swr_alloc_set_opts2(&fResampler->context, &stereo, AV_SAMPLE_FMT_FLT, fSoundRate, &stereo,
                              AV_SAMPLE_FMT_FLT, sound.rate, 0, nullptr) < 0 ||
          swr_init(fResampler->context) < 0) {
        swr_free(&fResampler->context);
        fResampler->inRate = 0;
      } else {
        fResampler->inRate = sound.rate;
      }
    }
    if (fResampler->context) {
      const int room = swr_get_out_samples(fResampler->context, sound.frames) + 16;
      fSound.resize(size_t(room) * 2);
      uint8_t* out[1] = {reinterpret_cast<uint8_t*>(fSound.data())};
      const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(sound.samples.data())};
      count = std::max(0, swr_convert(fResampler->context, out, room, in, sound.frames));
    }
  } else {
    // No sound in the frame: silence for its duration keeps the sound in step.
    const int64_t num = DvRateNum(fSystem);
    const int64_t den = DvRateDen(fSystem);
    // Taking the difference of two rounded-down ends keeps rounding from adding up: at 48000 Hz
    // and 30000/1001 frames per second the counts run 1601, 1602, 1601, 1602, 1602, which is
    // exactly 8008 for five frames.
    const int64_t before = index * fSoundRate * den / num;
    const int64_t after = (index + 1) * fSoundRate * den / num;
    count = int(after - before);
    fSound.assign(size_t(count) * 2, 0.0f);
  }

  // Room for the index is claimed along with the frame, so that a full disk stops the take while
  // it can still be finished. A first PAL frame of 144000 bytes with 1920 sample frames needs
  // 144000 + 15360 + 4096 + 262144 + 64 = 425664 bytes beyond the header.
  const int64_t need = fPosition + int64_t(size) + int64_t(count) * 8 + kPacketSlack + kIndexFixed +
                       kIndexPerFrame * (index + 1);
  if (!Reserve(off_t(need)))
    return false;
  if (!PutFrame(*fMuxer, frame, size, fSound.data(), count) || GetFailure() != 0) {
    int expected = 0;
    // Has an effect only when the muxer itself refused the packet; a write error has already left
    // its own number.
    fFailure.compare_exchange_strong(expected, EIO, std::memory_order_acq_rel);
    fWriteFailed = true;
    return false;
  }
  fSoundCounts.push_back(count);
  fGoodEnd.store(fPosition, std::memory_order_release);
  // Stored last with release order, so a thread that loads the count with acquire order also sees
  // a good end that covers those frames.
  fFrames.store(index + 1, std::memory_order_release);
  return true;
}

bool DvTakeWriter::Rebuild()
{
  // The muxer's output depends only on the packets' sizes and times, so muxing the whole
  // frames again, without writing their bytes, lands exactly on the frames in the file; the
  // index then follows the last whole frame.
  fMuxer.reset();
  fWriteFailed = false;
  std::unique_ptr<Muxer> muxer = OpenMuxer(true);
  if (!muxer)
    return false;
  const std::vector<uint8_t> picture(DvFrameSize(fSystem));
  std::vector<float> silence;
  for (const int count : fSoundCounts) {
    if (silence.size() < size_t(count) * 2)
      silence.resize(size_t(count) * 2);
    PutFrame(*muxer, picture.data(), picture.size(), silence.data(), count);
  }
  // A replay that ends elsewhere would give an index pointing at the wrong bytes, so nothing is
  // written.
  if (fPosition != fGoodEnd.load())
    return false;
  // From here the output reaches the file again, over whatever a broken frame left after the last
  // whole one.
  fDiscarding = false;
  const bool written = av_write_trailer(muxer->format) >= 0;
  avio_flush(muxer->io);
  return written && !fWriteFailed;
}

QTStatus DvTakeWriter::Close()
{
  // A second call, or one without an open file, does nothing and reports success.
  if (fFile < 0)
    return kQTNoErr;
  bool playable = false;
  if (fMuxer && !fWriteFailed) {
    // Also after a claim for room failed: nothing of this muxer's output was lost.
    fDiscarding = false;
    playable = av_write_trailer(fMuxer->format) >= 0;
    avio_flush(fMuxer->io);
    playable = playable && !fWriteFailed;
  }
  // Also reached when writing the index itself failed; the replay then tries it once more.
  if (!playable)
    playable = Rebuild();
  fMuxer.reset();
  // The converter is tied to this take's rate, and the next Open may choose another.
  fResampler.reset();
  // Gives back the room claimed beyond the end.
  if (::ftruncate(fFile, off_t(fEnd)) != 0 && playable)
    playable = false;
  ::close(fFile);
  fFile = -1;
  return playable ? kQTNoErr : kQTIOErr;
}
