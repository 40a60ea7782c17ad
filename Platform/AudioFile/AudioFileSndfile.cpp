/*
 * Moves sound data through libsndfile as raw bytes, so samples cross in the file's own layout and
 * byte order. The two open functions build an object around a descriptor, and its constructor
 * derives the stream description from SF_INFO. ReadBytes and WriteBytes use that description's
 * bytesPerFrame to turn byte offsets into frame seeks, and share fPosition so that consecutive
 * transfers skip the seek. Once Close has run, data calls answer kAudioFileStatusNotOpen.
 */
#include "Platform/AudioFile/AudioFileSndfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/MediaClaims.h"

namespace {

constexpr bool kHostIsLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

struct PCMSubtype {
  int subtype;
  uint32_t bits;
  bool isFloat;
  bool isSigned;
};

// Holds only subtypes with a fixed sample size. For a subtype absent here FindSubtype returns
// null, and DescribeData then reports ulaw, alaw or cmpr instead of linear PCM.
constexpr PCMSubtype kPCMSubtypes[] = {
    {SF_FORMAT_PCM_S8, 8, false, true},   {SF_FORMAT_PCM_U8, 8, false, false},
    {SF_FORMAT_PCM_16, 16, false, true},  {SF_FORMAT_PCM_24, 24, false, true},
    {SF_FORMAT_PCM_32, 32, false, true},  {SF_FORMAT_FLOAT, 32, true, true},
    {SF_FORMAT_DOUBLE, 64, true, true},
};

const PCMSubtype* FindSubtype(int subtype) {
  for (const PCMSubtype& p : kPCMSubtypes) {
    if (p.subtype == subtype) return &p;
  }
  return nullptr;
}

AudioFileStatus SndfileStatusFromErrno(int error) {
  if (error == ENOSPC || error == EDQUOT) return kAudioFileStatusDiskFull;
  if (error == ENOENT) return kAudioFileStatusNotFound;
  return kAudioFileStatusIOError;
}

}  // namespace

// DescribeData queries the open handle, so it runs after fFile and fInfo are set. fFd stays -1
// until the open function assigns it.
AudioFileSndfile::AudioFileSndfile(SNDFILE* file, const SF_INFO& info, bool writing)
    : fFile(file), fInfo(info), fWriting(writing) {
  DescribeData();
}

// The status of Close is lost here; a writer that must know whether closing succeeded calls Close
// itself first.
AudioFileSndfile::~AudioFileSndfile() { Close(); }

// A path can name a FIFO or a device, whose open or read would block the reading thread
// for good: only regular files are opened, and the open itself never waits.
AudioFileStatus AudioFileSndfile::OpenRead(const std::string& path,
                                           std::unique_ptr<AudioFile>& file) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? kAudioFileStatusNotFound : kAudioFileStatusIOError;
  struct stat st {};
  // Asking about the descriptor, not the path, means the file examined is the very one that was
  // opened.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kAudioFileStatusInvalidFile;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The header's own claims first: libsndfile would take an absurd rate as it stands and
  // quietly cut a data size past the file's end.
  if (const std::string refusal = MediaFileHeaderRefusal(fd); !refusal.empty()) {
    ::close(fd);
    LogMediaRefusal(path, refusal);
    return kAudioFileStatusImplausibleClaims;
  }
  SF_INFO info{};
  // SF_FALSE keeps the descriptor ours: sf_close will not close it, so the failure path below
  // must.
  SNDFILE* handle = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
  if (handle == nullptr) {
    ::close(fd);
    return kAudioFileStatusInvalidFile;
  }
  auto* opened = new AudioFileSndfile(handle, info, false);
  // From here the object owns both handle and descriptor, so the later refusals only reset `file`,
  // whose destructor closes the two.
  opened->fFd = fd;
  file.reset(opened);
  if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0) {
    file.reset();
    return kAudioFileStatusInvalidFile;
  }
  // Then what libsndfile understood, for every other kind of file it reads.
  MediaSoundClaims claims;
  claims.sampleRate = info.samplerate;
  claims.channels = info.channels;
  claims.frames = info.frames;
  // A frame size is passed on only where one packet is as large as one frame: stereo 16-bit PCM
  // has 4 and 4, so 4.
  claims.bytesPerFrame = opened->fFormat.bytesPerFrame == opened->fFormat.bytesPerPacket ? opened->fFormat.bytesPerFrame : 0;
  if (const std::string refusal = MediaClaimsRefusal(claims, int64_t(st.st_size)); !refusal.empty()) {
    file.reset();
    LogMediaRefusal(path, refusal);
    return kAudioFileStatusImplausibleClaims;
  }
  return kAudioFileStatusOK;
}

AudioFileStatus AudioFileSndfile::OpenWrite(int fd, int sndfileFormat,
                                            const AudioStreamBasicDescription& format,
                                            std::unique_ptr<AudioFile>& file) {
  SF_INFO info{};
  // The fraction is dropped: 22050.5 becomes 22050. The upper limit in SndfileFormatFor keeps any
  // rate it accepted within an int.
  info.samplerate = int(format.sampleRate);
  info.channels = int(format.channelsPerFrame);
  info.format = sndfileFormat;
  SNDFILE* handle = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
  if (handle == nullptr) {
    ::close(fd);
    return kAudioFileStatusUnsupportedDataFormat;
  }
  auto* written = new AudioFileSndfile(handle, info, true);
  written->fFd = fd;
  file.reset(written);
  return kAudioFileStatusOK;
}

int AudioFileSndfile::SndfileFormatFor(uint32_t fileType, const AudioStreamBasicDescription& f) {
  if (f.formatID != kAudioStreamFormatLinearPCM || f.channelsPerFrame == 0 ||
      f.framesPerPacket != 1 || f.sampleRate < 1.0 || f.sampleRate > 2147483647.0) {
    return 0;
  }
  const bool isFloat = (f.formatFlags & kAudioStreamFlagFloat) != 0;
  const bool isSigned = (f.formatFlags & kAudioStreamFlagSignedInteger) != 0;
  const bool big = (f.formatFlags & kAudioStreamFlagBigEndian) != 0;
  // Samples must be tightly packed: stereo 24-bit needs 2 * 3 = 6 bytes per frame, and the same
  // samples padded to 4 bytes each (8 per frame) are refused. An odd width such as 20 bits can
  // pass here as 2 bytes, but no case below accepts it.
  if (f.bytesPerFrame != f.channelsPerFrame * (f.bitsPerChannel / 8)) return 0;
  const uint32_t bits = f.bitsPerChannel;
  if (fileType == kAudioFileTypeWAVE) {
    // One-byte samples have no byte order, so the big-endian flag matters only for wider ones.
    if (big && bits > 8) return 0;
    if (isFloat) return bits == 32 ? SF_FORMAT_WAV | SF_FORMAT_FLOAT
                       : bits == 64 ? SF_FORMAT_WAV | SF_FORMAT_DOUBLE : 0;
    // WAVE stores 8-bit samples unsigned and wider integers signed, whereas the AIFF branch takes
    // signed samples at every width.
    if (bits == 8) return isSigned ? 0 : SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
    if (!isSigned) return 0;
    if (bits == 16) return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    if (bits == 24) return SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    if (bits == 32) return SF_FORMAT_WAV | SF_FORMAT_PCM_32;
    return 0;
  }
  // An explicit byte order makes libsndfile write AIFC; AIFF is big-endian by definition.
  if (fileType == kAudioFileTypeAIFF) {
    if (isFloat || !isSigned || (!big && bits > 8)) return 0;
    if (bits == 8) return SF_FORMAT_AIFF | SF_FORMAT_PCM_S8;
    if (bits == 16) return SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    if (bits == 24) return SF_FORMAT_AIFF | SF_FORMAT_PCM_24;
    if (bits == 32) return SF_FORMAT_AIFF | SF_FORMAT_PCM_32;
  }
  return 0;
}

void AudioFileSndfile::DescribeData() {
  AudioStreamBasicDescription& d = fFormat;
  d = AudioStreamBasicDescription{};
  d.sampleRate = fInfo.samplerate;
  d.channelsPerFrame = uint32_t(fInfo.channels);
  const int subtype = fInfo.format & SF_FORMAT_SUBMASK;
  const int major = fInfo.format & SF_FORMAT_TYPEMASK;
  // These containers always code their samples, whatever sample type they report.
  const bool codedContainer =
      major == SF_FORMAT_FLAC || major == SF_FORMAT_OGG || major == SF_FORMAT_MPEG;
  const PCMSubtype* pcm = codedContainer ? nullptr : FindSubtype(subtype);
  if (pcm != nullptr) {
    const bool swapped = sf_command(fFile, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_TRUE;
    // The file's order is the host's unless a swap is needed. On a little-endian host a 16-bit
    // AIFF needs one, so true == true gives big-endian, while a WAVE file gives true == false,
    // little-endian. On a big-endian host no swap means big-endian, false == false. 8-bit samples
    // never get the flag.
    const bool big = pcm->bits > 8 && (kHostIsLittleEndian == swapped);
    d.formatID = kAudioStreamFormatLinearPCM;
    d.formatFlags = (pcm->isFloat ? kAudioStreamFlagFloat : 0) |
                    (!pcm->isFloat && pcm->isSigned ? kAudioStreamFlagSignedInteger : 0) |
                    (big ? kAudioStreamFlagBigEndian : 0) | kAudioStreamFlagPacked;
    d.bitsPerChannel = pcm->bits;
    d.framesPerPacket = 1;
    d.bytesPerFrame = d.channelsPerFrame * pcm->bits / 8;
    d.bytesPerPacket = d.bytesPerFrame;
    return;
  }
  if (!codedContainer && (subtype == SF_FORMAT_ULAW || subtype == SF_FORMAT_ALAW)) {
    // One byte per sample, one frame per packet, but not linear PCM.
    d.formatID = AudioFourCC(subtype == SF_FORMAT_ULAW ? "ulaw" : "alaw");
    d.bitsPerChannel = 8;
    d.framesPerPacket = 1;
    d.bytesPerFrame = d.channelsPerFrame;
    d.bytesPerPacket = d.bytesPerFrame;
    return;
  }
  // Any other coding packs a varying number of bytes per frame.
  d.formatID = AudioFourCC("cmpr");
}

AudioFileStatus AudioFileSndfile::GetDataFormat(AudioStreamBasicDescription& format) const {
  if (fFile == nullptr) return kAudioFileStatusNotOpen;
  format = fFormat;
  return kAudioFileStatusOK;
}

AudioFileStatus AudioFileSndfile::GetPacketCount(uint64_t& packets) const {
  if (fFile == nullptr) return kAudioFileStatusNotOpen;
  packets = uint64_t(fInfo.frames);
  return kAudioFileStatusOK;
}

AudioFileStatus AudioFileSndfile::ReadBytes(int64_t offset, uint32_t& ioBytes, void* buffer) {
  const uint32_t wanted = ioBytes;
  // Cleared before any check, so every failure reports zero bytes read.
  ioBytes = 0;
  if (fFile == nullptr || fWriting) return kAudioFileStatusNotOpen;
  const uint32_t frameBytes = fFormat.bytesPerFrame;
  if (frameBytes == 0 || offset < 0 || offset % frameBytes != 0 || buffer == nullptr) {
    return kAudioFileStatusBadParameter;
  }
  const int64_t frame = offset / frameBytes;
  // Reading at or past the end is no error: the caller sees OK with zero bytes.
  if (frame >= fInfo.frames) return kAudioFileStatusOK;
  if (offset != fPosition) {
    if (sf_seek(fFile, frame, SEEK_SET) < 0) return kAudioFileStatusIOError;
    fPosition = offset;
  }
  // Only whole frames are requested: with 4-byte frames a request for 10 bytes reads 8, and one
  // for 3 reads none.
  const sf_count_t got = sf_read_raw(fFile, buffer, wanted - wanted % frameBytes);
  if (got < 0) return kAudioFileStatusIOError;
  ioBytes = uint32_t(got);
  fPosition += got;
  return kAudioFileStatusOK;
}

AudioFileStatus AudioFileSndfile::WriteBytes(int64_t offset, uint32_t bytes, const void* buffer) {
  if (fFile == nullptr || !fWriting) return kAudioFileStatusNotOpen;
  const uint32_t frameBytes = fFormat.bytesPerFrame;
  // A partial frame is refused here, not rounded down as in ReadBytes, so no bytes are dropped
  // without the caller knowing.
  if (offset < 0 || offset % frameBytes != 0 || bytes % frameBytes != 0 || buffer == nullptr) {
    return kAudioFileStatusBadParameter;
  }
  if (offset != fPosition) {
    if (sf_seek(fFile, offset / frameBytes, SEEK_SET) < 0) return kAudioFileStatusIOError;
    fPosition = offset;
  }
  // Cleared so that a short write is not blamed on an older error, such as a stale ENOSPC read as
  // a full disk. If it is still 0 afterwards, the status is a plain I/O error.
  errno = 0;
  const sf_count_t put = sf_write_raw(fFile, buffer, bytes);
  if (put != sf_count_t(bytes)) return SndfileStatusFromErrno(errno);
  fPosition += put;
  return kAudioFileStatusOK;
}

// May be called again, as the destructor does after an explicit Close: a null fFile returns OK at
// once. libsndfile goes first because sf_close can still write through the descriptor, which must
// therefore be open. Both fields are cleared even on failure, so neither is closed twice, and an
// error from either close yields an I/O error.
AudioFileStatus AudioFileSndfile::Close() {
  if (fFile == nullptr) return kAudioFileStatusOK;
  if (fWriting) sf_write_sync(fFile);
  int err = sf_close(fFile);
  fFile = nullptr;
  if (fFd >= 0 && ::close(fFd) != 0) err = -1;
  fFd = -1;
  return err == 0 ? kAudioFileStatusOK : kAudioFileStatusIOError;
}
