/*
 * Converts an internal audio file to WAVE through libsndfile and proves the result by reading it
 * back. OpenMTGASource checks the header and works out the frame count, and ReadSourceBlock then
 * supplies native samples both to the writing loop and to WaveMatches. Output goes to a temporary
 * file through the WaveFileIO callbacks, and gets its final name only after closing, syncing and
 * comparing have succeeded, in that order. The replaceable write function is shared by every
 * conversion in the process.
 */
#include "Source/Vost/_ME/MEMTGAWave.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "Platform/BigEndian.h"
#include "Platform/NewFile.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"

namespace {

// Frames read, written and compared at a time: blocks of a few megabytes, so that the
// conversion costs about what copying the file costs.
constexpr int64_t kWaveBlockFrames = 1 << 18;

// Owns the descriptor and closes it when it goes out of scope, so pass it by reference: a copy
// would close the same descriptor a second time. After a successful OpenMTGASource, sampleBytes is
// 2 or 4, and the readers choose between shorts and floats by it.
struct MTGASource {
  int fd = -1;
  uint32_t rate = 0;
  uint32_t channels = 0;
  int32_t fmt = 0;
  int64_t frames = 0;
  long sampleBytes = 0;
  ~MTGASource() {
    if (fd >= 0) ::close(fd);
  }
};

// Loops because pread may return fewer bytes than asked. An interrupted call is retried; an error
// or the end of the file before `size` bytes gives false, with the buffer perhaps partly filled.
bool ReadFully(int fd, void* buffer, size_t size, off_t offset) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    const ssize_t n = ::pread(fd, bytes, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= size_t(n);
    offset += n;
  }
  return true;
}

// Only regular files with a sound header; the frame count comes from the file's size.
bool OpenMTGASource(const std::string& path, MTGASource& source) {
  // O_NONBLOCK keeps the open from hanging on a pipe that has no writer, before fstat can reject
  // it as not regular. O_NOFOLLOW refuses a path whose last part is a symbolic link.
  source.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (source.fd < 0 || ::fstat(source.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  uint8_t header[MEMTGAAudioFile::kHeaderSize];
  if (st.st_size < MEMTGAAudioFile::kHeaderSize || !ReadFully(source.fd, header, sizeof header, 0)) return false;
  if (LoadBE32(header) != MEMTGAAudioFile::kMagic || LoadBE32(header + 4) != MEMTGAAudioFile::kVersion) return false;
  source.rate = LoadBE32(header + 8);
  source.channels = LoadBE32(header + 12);
  source.fmt = int32_t(LoadBE32(header + 16));
  source.sampleBytes = source.fmt == kMEMTGAAudioFileFmtSInt16 ? 2 : source.fmt == kMEMTGAAudioFileFmtFloat32 ? 4 : 0;
  if (source.sampleBytes == 0 || source.rate == 0 || source.rate > 1000000 || source.channels < 1 ||
      source.channels > MEMTGAAudioFile::kMaxChannels)
    return false;
  // The division drops an unfinished last frame. With two float channels a frame takes 8 bytes, so
  // a file of 1055 bytes holds (1055 - 28) / 8 = 128 frames and its last 3 bytes are ignored.
  source.frames = (int64_t(st.st_size) - MEMTGAAudioFile::kHeaderSize) / (source.sampleBytes * source.channels);
  return true;
}

// Frames [first, first + count) of the source as native samples: floats or shorts.
bool ReadSourceBlock(const MTGASource& source, int64_t first, int64_t count, std::vector<uint8_t>& raw,
                     std::vector<float>& floats, std::vector<short>& shorts) {
  const size_t samples = size_t(count) * source.channels;
  raw.resize(samples * size_t(source.sampleBytes));
  // Frames have a fixed size, so the offset is plain arithmetic: for 16-bit stereo, frame 262144
  // starts at 28 + 262144 * 4 = 1048604.
  const off_t at = off_t(MEMTGAAudioFile::kHeaderSize + first * source.sampleBytes * source.channels);
  if (!ReadFully(source.fd, raw.data(), raw.size(), at)) return false;
  if (source.sampleBytes == 4) {
    floats.resize(samples);
    for (size_t i = 0; i < samples; ++i) floats[i] = LoadBEFloat(raw.data() + 4 * i);
  } else {
    shorts.resize(samples);
    for (size_t i = 0; i < samples; ++i) shorts[i] = short(LoadBE16(raw.data() + 2 * i));
  }
  return true;
}

// Returns a reference to the one stored function, so that MESetWaveWriteFunction can replace it
// and WaveFileIO::Write sees the change on its next pass.
MEWaveWriteFunction& WaveWriteFunction() {
  static MEWaveWriteFunction write;
  return write;
}

// The WAVE file as libsndfile sees it: the temporary file, its bytes written through the
// write function in place.
struct WaveFileIO {
  int fd = -1;
  sf_count_t position = 0;
  // Stays set after the first failed write, so later Write calls store nothing and the conversion
  // can still see the failure once libsndfile has closed.
  bool failed = false;

  static WaveFileIO& Of(void* data) { return *static_cast<WaveFileIO*>(data); }
  static sf_count_t Length(void* data) {
    struct stat st {};
    return ::fstat(Of(data).fd, &st) == 0 ? sf_count_t(st.st_size) : -1;
  }
  static sf_count_t Seek(sf_count_t offset, int whence, void* data) {
    WaveFileIO& io = Of(data);
    // Any whence other than SEEK_SET and SEEK_CUR counts from the end of the file. A failed Length
    // gives -1, which the next check turns into a failed seek that leaves the position alone.
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? io.position : Length(data);
    if (base < 0 || base + offset < 0) return -1;
    io.position = base + offset;
    return io.position;
  }
  static sf_count_t Read(void* buffer, sf_count_t count, void* data) {
    WaveFileIO& io = Of(data);
    const ssize_t n = ::pread(io.fd, buffer, size_t(count), off_t(io.position));
    if (n <= 0) return 0;
    io.position += n;
    return n;
  }
  static sf_count_t Write(const void* buffer, sf_count_t count, void* data) {
    WaveFileIO& io = Of(data);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    sf_count_t done = 0;
    while (done < count && !io.failed) {
      const MEWaveWriteFunction& write = WaveWriteFunction();
      const size_t size = size_t(count - done);
      const off_t at = off_t(io.position + done);
      // A short write goes round again for the rest, while a result of 0 counts as failure, since
      // retrying it could loop forever. The position moves on by the bytes really stored, even
      // after a failure.
      const ssize_t n = write ? write(io.fd, bytes + done, size, at) : ::pwrite(io.fd, bytes + done, size, at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) io.failed = true;
      else done += n;
    }
    io.position += done;
    return done;
  }
  static sf_count_t Tell(void* data) { return Of(data).position; }
};

// Takes the result by value, so a rate and channel count filled in earlier survive in the failed
// answer.
MEMTGAWaveResult Failed(MEMTGAWaveResult result, const std::string& why) {
  result.ok = false;
  result.failure = why;
  return result;
}

// Reads `wave` back and compares it, block by block, with the source; reports the fraction
// compared.
bool WaveMatches(const std::string& wave, const MTGASource& source, const std::function<void(double)>& progress) {
  SF_INFO info{};
  SNDFILE* file = sf_open(wave.c_str(), SFM_READ, &info);
  if (file == nullptr) return false;
  // A differing rate, channel count or frame count settles the answer before any block is read.
  // With no frames at all, this header check is the whole comparison.
  bool same = info.samplerate == int(source.rate) && info.channels == int(source.channels) &&
              info.frames == source.frames;
  std::vector<uint8_t> raw;
  std::vector<float> floats, readFloats;
  std::vector<short> shorts, readShorts;
  for (int64_t at = 0; same && at < source.frames; at += kWaveBlockFrames) {
    const int64_t count = std::min(kWaveBlockFrames, source.frames - at);
    if (!ReadSourceBlock(source, at, count, raw, floats, shorts)) {
      same = false;
      break;
    }
    const size_t samples = size_t(count) * source.channels;
    if (source.sampleBytes == 4) {
      readFloats.resize(samples);
      // Compares bits, not values: a NaN matches the same NaN, and -0.0 differs from 0.0, which ==
      // on floats would judge the other way round.
      same = sf_readf_float(file, readFloats.data(), count) == count &&
             std::memcmp(readFloats.data(), floats.data(), samples * sizeof(float)) == 0;
    } else {
      readShorts.resize(samples);
      same = sf_readf_short(file, readShorts.data(), count) == count &&
             std::memcmp(readShorts.data(), shorts.data(), samples * sizeof(short)) == 0;
    }
    if (progress) progress(double(at + count) / double(source.frames));
  }
  sf_close(file);
  return same;
}

}  // namespace

MEWaveWriteFunction MESetWaveWriteFunction(MEWaveWriteFunction write) {
  MEWaveWriteFunction before = std::move(WaveWriteFunction());
  WaveWriteFunction() = std::move(write);
  return before;
}

int64_t MEMTGAFramesPresent(const std::string& path) {
  MTGASource source;
  return OpenMTGASource(path, source) ? source.frames : -1;
}

bool MEMTGAWaveMatches(const std::string& sourcePath, const std::string& wave,
                       const std::function<void(double)>& progress) {
  MTGASource source;
  struct stat st {};
  // Only a regular file, never through a link.
  if (!OpenMTGASource(sourcePath, source) || ::lstat(wave.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return WaveMatches(wave, source, progress);
}

MEMTGAWaveResult MEWriteMTGAAsWave(const std::string& sourcePath, const std::string& destination,
                                   const std::function<void(double)>& progress) {
  MEMTGAWaveResult result;
  MTGASource source;
  if (!OpenMTGASource(sourcePath, source)) return Failed(result, "it is not a readable recording");
  result.rate = source.rate;
  result.channels = source.channels;
  struct stat st {};
  // lstat does not follow links, so even a dangling link at the destination counts as taken.
  if (::lstat(destination.c_str(), &st) == 0) return Failed(result, "a file already lies at " + destination);

  PlatformReplacementFile temporary(destination, "converting");
  if (!temporary.IsOpen()) return Failed(result, std::string("no file could be made: ") + std::strerror(temporary.Error()));
  SF_INFO info{};
  info.samplerate = int(source.rate);
  info.channels = int(source.channels);
  // Plain WAVE while the data fits one (below 4 GB), RF64 beyond.
  const int64_t dataBytes = source.frames * source.sampleBytes * source.channels;
  // The limit is 2^32 - 2^20 = 4293918720 data bytes, which leaves 1 MiB of the 32-bit size range
  // for headers. Stereo float, at 8 bytes a frame, therefore turns to RF64 at 536739840 frames.
  info.format = (dataBytes < (int64_t(1) << 32) - (int64_t(1) << 20) ? SF_FORMAT_WAV : SF_FORMAT_RF64) |
                (source.sampleBytes == 4 ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
  SF_VIRTUAL_IO calls{&WaveFileIO::Length, &WaveFileIO::Seek, &WaveFileIO::Read, &WaveFileIO::Write, &WaveFileIO::Tell};
  WaveFileIO io;
  io.fd = temporary.Fd();
  SNDFILE* file = sf_open_virtual(&calls, SFM_WRITE, &info, &io);
  if (file == nullptr) return Failed(result, "the WAVE file could not be started");
  std::vector<uint8_t> raw;
  std::vector<float> floats;
  std::vector<short> shorts;
  bool written = true;
  for (int64_t at = 0; written && at < source.frames; at += kWaveBlockFrames) {
    const int64_t count = std::min(kWaveBlockFrames, source.frames - at);
    written = ReadSourceBlock(source, at, count, raw, floats, shorts) &&
              (source.sampleBytes == 4 ? sf_writef_float(file, floats.data(), count)
                                       : sf_writef_short(file, shorts.data(), count)) == count;
    // Writing is the first half of the work, reading back the second.
    if (progress) progress(0.5 * double(at + count) / double(source.frames));
  }
  // sf_close stands first so that it runs even when a block failed. It can still write through
  // `io` to finish the header, so io.failed is only final after it, and `io` has to outlive the
  // handle.
  written = sf_close(file) == 0 && written && !io.failed;
  if (!written) return Failed(result, "the WAVE file could not be written (is the disk full?)");
  // Data is flushed before the file gets its final name, so a crash cannot leave that name on
  // contents that never reached the disk.
  if (::fsync(temporary.Fd()) != 0) return Failed(result, "the WAVE file could not be written out");
  const auto checking = [&progress](double fraction) {
    if (progress) progress(0.5 + 0.5 * fraction);
  };
  if (!WaveMatches(temporary.Path(), source, checking)) return Failed(result, "the WAVE file read back differs");
  // Never over a name that something took in between.
  if (::link(temporary.Path().c_str(), destination.c_str()) != 0) {
    // File systems without hard links still rename without replacing.
    const bool noLinks = errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS;
    // An existing destination makes link fail with EEXIST, which is not among the fallback errors,
    // so it is reported at once. RENAME_NOREPLACE keeps the same guarantee for the rename.
    if (!noLinks || ::renameat2(AT_FDCWD, temporary.Path().c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) != 0)
      return Failed(result, std::string("the WAVE file could not be named: ") + std::strerror(errno));
  }
  result.ok = true;
  result.frames = source.frames;
  return result;
}
