#include "Platform/Capture/DvTakeRecovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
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

struct Layout {
  bool atoms = false; // the file is a run of well-formed atoms
  bool index = false;
  int64_t dataStart = -1;
  int64_t dataEnd = -1;
};

Layout LayoutOf(const TakeFile& file)
{
  Layout layout;
  int64_t at = 0;
  while (at + 8 <= file.Size()) {
    uint8_t head[16];
    if (!file.Read(at, head, 8))
      return layout;
    int64_t size = Load32(head);
    int64_t headSize = 8;
    if (size == 1) {
      if (at + 16 > file.Size() || !file.Read(at + 8, head + 8, 8))
        return layout;
      size = int64_t(uint64_t(Load32(head + 8)) << 32 | Load32(head + 12));
      headSize = 16;
    } else if (size == 0) {
      size = file.Size() - at; // to the end of the file: the data of a take cut short
    }
    if (size < headSize)
      return layout;
    const bool cut = at + size > file.Size();
    if (std::memcmp(head + 4, "moov", 4) == 0 && !cut)
      layout.index = true;
    if (std::memcmp(head + 4, "mdat", 4) == 0 && layout.dataStart < 0) {
      layout.dataStart = at + headSize;
      layout.dataEnd = std::min(at + size, file.Size());
    }
    if (cut)
      break;
    at += size;
  }
  layout.atoms = layout.dataStart >= 0 || layout.index;
  return layout;
}

// Whether a whole frame of `system` starts at `offset`.
bool FrameAt(const TakeFile& file, int64_t offset, int64_t end, DvSystem system, std::vector<uint8_t>& frame)
{
  const size_t size = DvFrameSize(system);
  if (offset + int64_t(size) > end)
    return false;
  frame.resize(size);
  return file.Read(offset, frame.data(), size) && DvIsWholeFrame(frame.data(), size, system);
}

// Whether the bytes from `offset` to the end of the data, fewer than a frame, are the start
// of a frame of `system` cut short: at least its first blocks, each of the section type the
// standard puts there (header, two subcode, three VAUX, then an audio block before every 15
// video blocks), within the first sequence.
bool CutFrameAt(const TakeFile& file, int64_t offset, int64_t end, DvSystem system)
{
  const int64_t available = std::min<int64_t>(end - offset, int64_t(kDvSequenceSize));
  if (available < int64_t(kDvBlockSize) * 6)
    return false;
  std::vector<uint8_t> blocks(size_t(available / int64_t(kDvBlockSize)) * kDvBlockSize);
  if (!file.Read(offset, blocks.data(), blocks.size()) || DvSystemOfHeader(blocks.data(), blocks.size()) != system)
    return false;
  for (size_t b = 0; b * kDvBlockSize < blocks.size(); ++b) {
    const uint8_t section = blocks[b * kDvBlockSize] >> 5;
    const uint8_t expected = b == 0 ? 0 : b < 3 ? 1 : b < 6 ? 2 : (b - 6) % 16 == 0 ? 3 : 4;
    if (section != expected)
      return false;
  }
  return true;
}

struct FoundFrame {
  int64_t offset;
  int soundFrames;
};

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
  std::vector<uint8_t> frame(80);
  if (layout.dataStart + 80 > end || !file.Read(layout.dataStart, frame.data(), 80)) {
    result.status = kQTBadMovieFileErr;
    return result;
  }
  const DvSystem system = DvSystemOfHeader(frame.data(), 80);
  result.system = system;
  if (system == DvSystem::kUnknown) {
    result.status = kQTBadMovieFileErr;
    return result;
  }
  const int64_t frameSize = int64_t(DvFrameSize(system));

  // Each frame is followed by its sound (8 bytes a sample frame), then the next frame.
  std::vector<FoundFrame> found;
  std::vector<uint8_t> window;
  int64_t at = layout.dataStart;
  int64_t soundTotal = 0;
  while (FrameAt(file, at, end, system, frame)) {
    const int64_t soundStart = at + frameSize;
    const int64_t reach = std::min(end, soundStart + kMaxSoundBytesPerFrame + 80);
    window.resize(size_t(std::max<int64_t>(0, reach - soundStart)));
    if (!window.empty() && !file.Read(soundStart, window.data(), window.size()))
      break;
    int64_t next = -1;
    for (int64_t k = 0; k + 80 <= int64_t(window.size()); k += 8)
      // The next frame, whole, or cut short by the end of the data.
      if (DvSystemOfHeader(window.data() + k, 80) == system &&
          (soundStart + k + frameSize > end ? CutFrameAt(file, soundStart + k, end, system)
                                            : FrameAt(file, soundStart + k, end, system, frame))) {
        next = k;
        break;
      }
    if (next >= 0) {
      found.push_back({at, int(next / 8)});
      soundTotal += next / 8;
      at = soundStart + next;
      continue;
    }
    // The last frame: kept when the rest of the data is a whole sound of a plausible length
    // (as long as the frames before it had, within a tenth, or any length for a first frame).
    const int64_t rest = end - soundStart;
    const double usual = found.empty() ? double(rest / 8) : double(soundTotal) / double(found.size());
    if (rest % 8 == 0 && rest <= kMaxSoundBytesPerFrame && std::abs(double(rest / 8) - usual) <= usual * 0.1) {
      found.push_back({at, int(rest / 8)});
      soundTotal += rest / 8;
    }
    break;
  }
  if (found.empty()) {
    result.status = kQTBadMovieFileErr;
    return result;
  }
  const double perFrame = double(soundTotal) / double(found.size());
  const int rate = perFrame > 0 ? SnapRate(perFrame * DvRateNum(system) / DvRateDen(system), soundRateHint)
                                : (soundRateHint > 0 ? soundRateHint : 48000);
  result.soundRate = rate;

  struct stat st {};
  if (::lstat(destination.c_str(), &st) == 0) {
    result.status = kQTParamErr;
    return result;
  }
  const std::string temporary = PlatformTemporaryNameBeside(destination, "rebuilding");
  DvTakeWriter writer;
  result.status = writer.Open(temporary, system, rate);
  if (result.status != kQTNoErr)
    return result;
  bool written = true;
  std::vector<uint8_t> bytes;
  DvSound sound;
  sound.rate = rate;
  for (const FoundFrame& each : found) {
    bytes.resize(size_t(frameSize + int64_t(each.soundFrames) * 8));
    if (!file.Read(each.offset, bytes.data(), bytes.size())) {
      written = false;
      break;
    }
    sound.frames = each.soundFrames;
    sound.samples.resize(size_t(each.soundFrames) * 2);
    for (size_t i = 0; i < sound.samples.size(); ++i) {
      const uint8_t* p = bytes.data() + frameSize + 4 * int64_t(i);
      sound.samples[i] = std::bit_cast<float>(Load32(p));
    }
    if (!writer.WriteFrame(bytes.data(), size_t(frameSize), sound)) {
      written = false;
      break;
    }
  }
  const int64_t frames = writer.GetFramesWritten();
  written = writer.Close() == kQTNoErr && written && frames == int64_t(found.size());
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
