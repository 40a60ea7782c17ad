#include "Platform/Capture/DvTakeRecovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Platform/Capture/DvTakeWriter.h"
#include "Platform/NewFile.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// The longest sound of one frame looked for between two frames: 192 kHz at 25 frames per
// second, with room to spare.
constexpr int64_t kMaxSoundBytesPerFrame = 16384 * 8;
// What the rebuild reads at a time.
constexpr size_t kScanBlockSize = 8 << 20;

class TakeFile {
public:
  explicit TakeFile(const std::string& path)
  {
    fFd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fFd >= 0 && (::fstat(fFd, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fFd);
      fFd = -1;
    }
    fSize = fFd >= 0 ? int64_t(st.st_size) : 0;
  }
  ~TakeFile()
  {
    if (fFd >= 0)
      ::close(fFd);
  }
  TakeFile(const TakeFile&) = delete;
  TakeFile& operator=(const TakeFile&) = delete;

  bool IsOpen() const { return fFd >= 0; }
  int64_t Size() const { return fSize; }
  bool Read(int64_t offset, void* buffer, size_t size) const
  {
    auto* bytes = static_cast<uint8_t*>(buffer);
    while (size > 0) {
      const ssize_t n = ::pread(fFd, bytes, size, off_t(offset));
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return false;
      bytes += n;
      size -= size_t(n);
      offset += n;
    }
    return true;
  }

private:
  int fFd = -1;
  int64_t fSize = 0;
};

uint32_t Load32(const uint8_t* p)
{
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Reads a file forward in large blocks: each byte is read once, however many times the
// search looks at it. Bytes from the kept offset on stay in memory while the search moves on.
class TakeBlocks {
public:
  TakeBlocks(const TakeFile& file, int64_t end, size_t blockSize) : fFile(file), fEnd(end), fBlockSize(blockSize) {}

  // The lowest offset that later calls ask for again.
  void Keep(int64_t from) { fKeep = from; }
  // Bytes [offset, offset + size) lying before the end; nullptr beyond it or when the read fails.
  const uint8_t* At(int64_t offset, size_t size)
  {
    if (offset < 0 || size > uint64_t(fEnd) || offset > fEnd - int64_t(size))
      return nullptr;
    if (offset >= fStart && offset + int64_t(size) <= fStart + int64_t(fBuffer.size()))
      return fBuffer.data() + (offset - fStart);
    // Whatever of the buffer is still wanted moves to its front; the rest is read.
    const int64_t from = std::min(offset, std::max(fKeep, fStart));
    const int64_t keptEnd = fStart + int64_t(fBuffer.size());
    size_t kept = 0;
    if (from >= fStart && from < keptEnd) {
      kept = size_t(keptEnd - from);
      std::memmove(fBuffer.data(), fBuffer.data() + (from - fStart), kept);
    }
    const int64_t want = std::max<int64_t>(int64_t(fBlockSize), offset + int64_t(size) - from);
    const int64_t total = std::min(want, fEnd - from);
    fBuffer.resize(size_t(total));
    fStart = from;
    if (int64_t(kept) < total && !fFile.Read(from + int64_t(kept), fBuffer.data() + kept, size_t(total) - kept)) {
      fBuffer.clear();
      return nullptr;
    }
    return fBuffer.data() + (offset - fStart);
  }

private:
  const TakeFile& fFile;
  int64_t fEnd;
  size_t fBlockSize;
  int64_t fStart = 0;
  int64_t fKeep = 0;
  std::vector<uint8_t> fBuffer;
};

struct Layout {
  bool atoms = false; // the file is a run of well-formed atoms
  bool index = false;
  int64_t dataStart = -1;
  int64_t dataEnd = -1;
};

Layout LayoutOf(const TakeFile& file)
{
  Layout layout;
  TakeBlocks blocks(file, file.Size(), 64 * 1024);
  int64_t at = 0;
  while (at <= file.Size() - 8) {
    blocks.Keep(at);
    const uint8_t* head = blocks.At(at, 8);
    if (!head)
      return layout;
    const bool isIndex = std::memcmp(head + 4, "moov", 4) == 0, isData = std::memcmp(head + 4, "mdat", 4) == 0;
    int64_t size = Load32(head);
    int64_t headSize = 8;
    if (size == 1) {
      const uint8_t* large = blocks.At(at + 8, 8);
      if (!large)
        return layout;
      const uint64_t value = uint64_t(Load32(large)) << 32 | Load32(large + 4);
      // Sizes beyond what a file holds are only ever a cut or a damage: kept as such.
      size = value > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(value);
      headSize = 16;
    } else if (size == 0) {
      size = file.Size() - at; // to the end of the file: the data of a take cut short
    }
    if (size < headSize)
      return layout;
    const bool cut = size > file.Size() - at;
    if (isIndex && !cut)
      layout.index = true;
    if (isData && layout.dataStart < 0) {
      layout.dataStart = at + headSize;
      layout.dataEnd = cut ? file.Size() : at + size;
    }
    if (cut)
      break;
    at += size;
  }
  layout.atoms = layout.dataStart >= 0 || layout.index;
  return layout;
}

// Whether the `available` bytes (fewer than a frame, or its first sequence) start a frame of
// `system`: at least its first blocks, each of the section type the standard puts there
// (header, two subcode, three VAUX, then an audio block before every 15 video blocks), within
// the first sequence. So starts a frame cut short by the end of the data, and a frame whose
// later blocks are damaged.
bool FrameStartAt(const uint8_t* bytes, int64_t available, DvSystem system)
{
  available = std::min<int64_t>(available, int64_t(kDvSequenceSize));
  if (available < int64_t(kDvBlockSize) * 6 || DvSystemOfHeader(bytes, size_t(available)) != system)
    return false;
  for (size_t b = 0; (b + 1) * kDvBlockSize <= size_t(available); ++b) {
    const uint8_t section = bytes[b * kDvBlockSize] >> 5;
    const uint8_t expected = b == 0 ? 0 : b < 3 ? 1 : b < 6 ? 2 : (b - 6) % 16 == 0 ? 3 : 4;
    if (section != expected)
      return false;
  }
  return true;
}

int SnapRate(double estimate, int hint)
{
  if (hint > 0 && std::abs(estimate - hint) <= hint * 0.02)
    return hint;
  for (const int rate : {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000})
    if (std::abs(estimate - rate) <= rate * 0.02)
      return rate;
  return int(std::lround(estimate));
}

int64_t FramesOfVideoIn(const std::string& path)
{
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
    return -1;
  int64_t frames = -1;
  if (avformat_find_stream_info(format, nullptr) >= 0)
    for (unsigned i = 0; i < format->nb_streams; ++i)
      if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
          format->streams[i]->codecpar->codec_id == AV_CODEC_ID_DVVIDEO)
        frames = format->streams[i]->nb_frames;
  avformat_close_input(&format);
  return frames;
}

// The frames of a take's data, found in one pass and handed to the writer as soon as the
// sound of each is known: a frame's sound ends where the next frame starts.
class TakeScan {
public:
  TakeScan(TakeBlocks& blocks, int64_t end, DvSystem system)
      : fBlocks(blocks), fEnd(end), fSystem(system), fFrameSize(int64_t(DvFrameSize(system)))
  {
  }

  // The offset of the next whole frame at or after `from`, on the 8-byte steps the muxer
  // writes in; -1 when none is left.
  int64_t NextWholeFrame(int64_t from)
  {
    for (int64_t at = from; at <= fEnd - fFrameSize; at += 8) {
      fBlocks.Keep(at);
      const uint8_t* head = fBlocks.At(at, kDvBlockSize);
      if (!head)
        return -1;
      if (DvSystemOfHeader(head, kDvBlockSize) != fSystem)
        continue;
      const uint8_t* frame = fBlocks.At(at, size_t(fFrameSize));
      if (frame && DvIsWholeFrame(frame, size_t(fFrameSize), fSystem))
        return at;
    }
    return -1;
  }

  // Looks at the bytes after the whole frame at `at`: answers the sound frames that belong
  // to it and where the search goes on (-1: the data ends there). True when the sound ends
  // where a next frame starts, false when its length was taken from the frames before.
  bool SoundAfter(int64_t at, int64_t& soundFrames, int64_t& next)
  {
    const int64_t soundStart = at + fFrameSize;
    next = -1;
    for (int64_t k = 0; k <= kMaxSoundBytesPerFrame && soundStart + k <= fEnd - int64_t(kDvBlockSize); k += 8) {
      const int64_t offset = soundStart + k;
      fBlocks.Keep(at);
      const uint8_t* head = fBlocks.At(offset, kDvBlockSize);
      if (!head || DvSystemOfHeader(head, kDvBlockSize) != fSystem)
        continue;
      const int64_t available = std::min(fEnd - offset, fFrameSize);
      const uint8_t* bytes = fBlocks.At(offset, size_t(available));
      if (!bytes)
        break;
      if (available < fFrameSize) {
        // The next frame, cut short by the end of the data.
        if (FrameStartAt(bytes, available, fSystem)) {
          soundFrames = k / 8;
          return true;
        }
        continue;
      }
      // The next frame, whole or with a damaged stretch after its first blocks.
      if (DvIsWholeFrame(bytes, size_t(fFrameSize), fSystem) || FrameStartAt(bytes, int64_t(kDvSequenceSize), fSystem)) {
        soundFrames = k / 8;
        next = offset;
        return true;
      }
    }
    // No frame starts within the reach of a sound: the data ends with this frame's sound, or
    // the next frame lost its first blocks. Where the data ends, the rest is this frame's
    // sound, as long as the frames before had (what there is of it when the data ends short
    // of that). Where it goes on, only the bytes every sound so far has filled are sound for
    // sure: past them may lie the damaged frame's picture. Without a sound before it, none.
    const int64_t rest = (fEnd - soundStart) / 8;
    if (fEnd - soundStart <= kMaxSoundBytesPerFrame + int64_t(kDvBlockSize)) {
      const int64_t usual = fDelimited > 0 ? std::llround(double(fSoundTotal) / double(fDelimited))
                                           : kMaxSoundBytesPerFrame / 8;
      soundFrames = std::max<int64_t>(0, std::min(rest, usual));
      return false;
    }
    soundFrames = fDelimited > 0 ? std::max<int64_t>(0, std::min(rest, fShortestSound)) : 0;
    next = soundStart + soundFrames * 8;
    return false;
  }

  void NoteSound(int64_t frames)
  {
    fSoundTotal += frames;
    fShortestSound = fDelimited > 0 ? std::min(fShortestSound, frames) : frames;
    ++fDelimited;
  }
  bool KnowsSound() const { return fDelimited > 0; }
  double UsualSound() const { return fDelimited > 0 ? double(fSoundTotal) / double(fDelimited) : 0.0; }

private:
  TakeBlocks& fBlocks;
  int64_t fEnd;
  DvSystem fSystem;
  int64_t fFrameSize;
  int64_t fSoundTotal = 0;
  int64_t fShortestSound = 0;
  int64_t fDelimited = 0;
};

// Where the sound of `frames` frames of the system ends at `rate`, in sample frames: the
// end of the frames' time, as the take writer gives a frame without sound its silence.
int64_t FrameSoundEnd(int64_t frames, DvSystem system, int rate)
{
  return frames * rate * DvRateDen(system) / DvRateNum(system);
}

// Sound samples as read from the take: a value no sound holds (not a number, beyond full
// scale) is a damaged sample and becomes silence.
void ReadSamples(const uint8_t* bytes, int64_t soundFrames, std::vector<float>& samples)
{
  samples.resize(size_t(soundFrames) * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    const float value = std::bit_cast<float>(Load32(bytes + 4 * int64_t(i)));
    samples[i] = std::isfinite(value) && std::abs(value) <= 1.0f ? value : 0.0f;
  }
}

} // namespace

DvTakeIndexState DvTakeIndexStateOf(const std::string& path)
{
  TakeFile file(path);
  if (!file.IsOpen())
    return DvTakeIndexState::kNotATake;
  const Layout layout = LayoutOf(file);
  if (!layout.atoms)
    return DvTakeIndexState::kNotATake;
  if (layout.index)
    return DvTakeIndexState::kIndexed;
  return layout.dataStart >= 0 ? DvTakeIndexState::kMissingIndex : DvTakeIndexState::kNotATake;
}

DvTakeRebuild DvRebuildTake(const std::string& source, const std::string& destination, int soundRateHint)
{
  DvTakeRebuild result;
  TakeFile file(source);
  if (!file.IsOpen()) {
    result.status = kQTFileNotFoundErr;
    return result;
  }
  const Layout layout = LayoutOf(file);
  if (!layout.atoms || layout.index || layout.dataStart < 0) {
    result.status = kQTBadMovieFileErr;
    return result;
  }
  const int64_t end = layout.dataEnd;
  TakeBlocks blocks(file, end, kScanBlockSize);
  const uint8_t* first = blocks.At(layout.dataStart, kDvBlockSize);
  const DvSystem system = first ? DvSystemOfHeader(first, kDvBlockSize) : DvSystem::kUnknown;
  result.system = system;
  if (system == DvSystem::kUnknown) {
    result.status = kQTBadMovieFileErr;
    return result;
  }
  struct stat st {};
  if (::lstat(destination.c_str(), &st) == 0) {
    result.status = kQTParamErr;
    return result;
  }
  const int64_t frameSize = int64_t(DvFrameSize(system));
  TakeScan scan(blocks, end, system);
  // The frames a damaged stretch of `bytes` held, by the length of a frame with its sound.
  const auto framesIn = [&scan, frameSize](int64_t bytes) {
    return std::max<int64_t>(1, std::llround(double(bytes) / (double(frameSize) + 8 * scan.UsualSound())));
  };
  int64_t at = scan.NextWholeFrame(layout.dataStart);
  if (at < 0) {
    result.status = kQTBadMovieFileErr;
    return result;
  }
  if (at > layout.dataStart)
    result.framesLeftOut += framesIn(at - layout.dataStart);

  const std::string temporary = PlatformTemporaryNameBeside(destination, "rebuilding");
  DvTakeWriter writer;
  bool written = true;
  DvSound sound;
  // Whole frames whose sound is lost, met before any sound showed the take's rate: they wait
  // for the writer, which gives each the silence of a frame at that rate.
  constexpr size_t kMostWaiting = 64;
  std::vector<std::vector<uint8_t>> waiting;
  // The sample frames of sound written so far.
  int64_t soundWritten = 0;
  const auto openWriter = [&](int rate) {
    result.soundRate = rate;
    result.status = writer.Open(temporary, system, rate);
    if (result.status != kQTNoErr)
      return false;
    sound.rate = rate;
    DvSound silence;
    silence.rate = rate;
    for (const std::vector<uint8_t>& frame : waiting)
      written = written && writer.WriteFrame(frame.data(), frame.size(), silence);
    soundWritten = FrameSoundEnd(writer.GetFramesWritten(), system, rate);
    waiting.clear();
    return true;
  };
  const int guessedRate = soundRateHint > 0 ? soundRateHint : 48000;
  while (at >= 0 && written) {
    int64_t soundFrames = 0, next = -1;
    const bool delimited = scan.SoundAfter(at, soundFrames, next);
    // Where the next frame lost its start and the data goes on, where this frame's sound ends
    // is not known: what is not sound for sure becomes silence.
    const bool soundLost = !delimited && next >= 0;
    if (!writer.IsOpen()) {
      if (soundLost && !scan.KnowsSound() && waiting.size() < kMostWaiting) {
        const uint8_t* bytes = blocks.At(at, size_t(frameSize));
        if (!bytes) {
          written = false;
          break;
        }
        waiting.emplace_back(bytes, bytes + frameSize);
      } else {
        // The rate the sound's length per frame shows, the hint when it agrees.
        const int rate = delimited && soundFrames > 0
                             ? SnapRate(double(soundFrames) * DvRateNum(system) / DvRateDen(system), soundRateHint)
                             : guessedRate;
        if (!openWriter(rate))
          return result;
      }
    }
    if (writer.IsOpen()) {
      if (delimited)
        scan.NoteSound(soundFrames);
      const uint8_t* bytes = blocks.At(at, size_t(frameSize + soundFrames * 8));
      if (!bytes) {
        written = false;
        break;
      }
      ReadSamples(bytes + frameSize, soundFrames, sound.samples);
      if (soundLost && scan.KnowsSound()) {
        // The length of the frames before, silence after what was sound for sure.
        const int64_t usual = std::llround(scan.UsualSound());
        if (usual > soundFrames)
          sound.samples.resize(size_t(usual) * 2, 0.0f);
      }
      // Damaged data may show a frame far more sound, or far less, than a frame brings: the
      // sound is held within a frame's length of the pictures, cut or made up with silence.
      const int64_t index = writer.GetFramesWritten();
      const int64_t reach = FrameSoundEnd(1, system, result.soundRate) + 1;
      const int64_t most = FrameSoundEnd(index + 1, system, result.soundRate) + reach - soundWritten;
      const int64_t least = FrameSoundEnd(index + 1, system, result.soundRate) - reach - soundWritten;
      if (int64_t(sound.samples.size() / 2) > most)
        sound.samples.resize(size_t(std::max<int64_t>(0, most)) * 2);
      else if (int64_t(sound.samples.size() / 2) < least)
        sound.samples.resize(size_t(least) * 2, 0.0f);
      sound.frames = int(sound.samples.size() / 2);
      // A frame without sound is given a frame's silence by the writer.
      soundWritten += sound.frames > 0 ? sound.frames
                                       : FrameSoundEnd(index + 1, system, result.soundRate) -
                                             FrameSoundEnd(index, system, result.soundRate);
      if (!writer.WriteFrame(bytes, size_t(frameSize), sound)) {
        written = false;
        break;
      }
    }
    if (next < 0)
      break;
    // A frame that is not whole is left out, up to the next whole one.
    const int64_t following = scan.NextWholeFrame(next);
    if (following != next)
      result.framesLeftOut += framesIn((following < 0 ? end : following) - next);
    at = following;
  }
  if (written && !writer.IsOpen() && !waiting.empty() && !openWriter(guessedRate))
    return result;
  const int64_t frames = writer.GetFramesWritten();
  written = writer.Close() == kQTNoErr && written && frames > 0;
  if (written) {
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    written = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
      ::close(fd);
    written = written && FramesOfVideoIn(temporary) == frames;
  }
  if (written && ::link(temporary.c_str(), destination.c_str()) != 0) {
    const bool noLinks = errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS;
    written = noLinks &&
              ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0;
  }
  ::unlink(temporary.c_str());
  result.status = written ? kQTNoErr : kQTIOErr;
  result.frames = written ? frames : 0;
  return result;
}
