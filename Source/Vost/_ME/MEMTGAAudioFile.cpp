/*
 * Reads and writes sound files made of a fixed big-endian header followed by interleaved frames of
 * 32-bit float or 16-bit samples. An open call checks or writes the header, fills the header
 * fields and sets the open mode, which the frame calls test before they move data at the stream's
 * current position. Writing starts with a header that claims zero frames; Close counts the frames
 * from the file's size and rewrites it, so a file must be closed before its length can be read
 * back. Conversions share one staging buffer, so an object serves one thread at a time.
 */
#include "Source/Vost/_ME/MEMTGAAudioFile.h"

#include "Platform/BigEndian.h"
#include "Platform/NewFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <sstream>

namespace {

// Counted in samples of four bytes. It must not be smaller than kMaxChannels: ReadSInt16Frames
// divides it by the channel count, and a piece of zero frames would keep its loop running forever.
constexpr size_t kSwapSamples = 16384;

int16_t GetBE16(const uint8_t* p) { return int16_t(LoadBE16(p)); }

// Scales by 32768 and truncates toward zero: 0.5 gives 16384, -1.0 gives -32768, and 1.0 is
// clamped to 32767 because 32768 does not fit.
int16_t FloatToSInt16(float value) {
  const float scaled = std::clamp(value * 32768.0f, -32768.0f, 32767.0f);
  // NaN passes through the clamp and is the one value unequal to itself; converting it to an
  // integer would be undefined, so it becomes silence.
  return scaled == scaled ? int16_t(scaled) : 0;
}

// The header in memory. It is never written as a block: the compiler may pad before the 64-bit
// count, while in the file that count follows directly at byte 20.
struct Header {
  uint32_t magic = 0;
  uint32_t version = 0;
  uint32_t frameRate = 0;
  uint32_t channels = 0;
  int32_t fmt = 0;
  int64_t frames = 0;
};

// The offsets here and in DecodeHeader define the file format and must change together. Taking the
// array by reference lets only a buffer of the full header size through.
void EncodeHeader(const Header& h, uint8_t (&bytes)[MEMTGAAudioFile::kHeaderSize]) {
  StoreBE32(bytes + 0, h.magic);
  StoreBE32(bytes + 4, h.version);
  StoreBE32(bytes + 8, h.frameRate);
  StoreBE32(bytes + 12, h.channels);
  StoreBE32(bytes + 16, uint32_t(h.fmt));
  StoreBE64(bytes + 20, uint64_t(h.frames));
}

Header DecodeHeader(const uint8_t (&bytes)[MEMTGAAudioFile::kHeaderSize]) {
  Header h;
  h.magic = LoadBE32(bytes + 0);
  h.version = LoadBE32(bytes + 4);
  h.frameRate = LoadBE32(bytes + 8);
  h.channels = LoadBE32(bytes + 12);
  h.fmt = int32_t(LoadBE32(bytes + 16));
  // A count with its top bit set turns negative here and is refused by FieldsAreSound.
  h.frames = int64_t(LoadBE64(bytes + 20));
  return h;
}

// The -1 for an unknown format doubles as the validity test of FieldsAreSound and OpenWrite.
long SampleSizeOf(int32_t fmt) {
  if (fmt == kMEMTGAAudioFileFmtSInt16) return 2;
  if (fmt == kMEMTGAAudioFileFmtFloat32) return 4;
  return -1;
}

// Values no writer produces: they would divide by zero or size buffers absurdly.
bool FieldsAreSound(const Header& h) {
  return h.channels >= 1 && h.channels <= MEMTGAAudioFile::kMaxChannels && h.frameRate > 0 &&
         SampleSizeOf(h.fmt) > 0 && h.frames >= 0;
}

// Only regular files: a FIFO or a device named like an audio file would block for good.
std::FILE* OpenRegularFileForReading(const char* path) {
  // Without O_NONBLOCK the open itself would wait on a FIFO that has no writer, before its type
  // could be checked.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  // Tests the open descriptor, not the path, so the answer holds for the very file that will be
  // read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, "rb");
  // A failed fdopen leaves the descriptor with the caller; after a successful one, fclose on the
  // stream closes it too.
  if (file == nullptr) ::close(fd);
  return file;
}

// A new file is made new: whatever sits at its name (a stale file, or a link planted in a
// package someone shared to redirect the write) is neither followed, truncated nor removed.
std::FILE* CreateNewFile(int fd) {
  // Takes over the descriptor, or passes on the failure when it is negative. The creation itself
  // happens in the caller's argument; fdopen with "wb" does not truncate.
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) ::close(fd);
  return file;
}

// A header may claim more frames than follow it; only the whole frames present count.
int64_t FramesPresent(std::FILE* file, const Header& h) {
  struct stat st {};
  if (::fstat(::fileno(file), &st) != 0) return 0;
  // The header must have passed FieldsAreSound, or this could be zero and the division below would
  // fail.
  const int64_t frameSize = SampleSizeOf(h.fmt) * int64_t(h.channels);
  const int64_t whole =
      std::max<int64_t>(0, (int64_t(st.st_size) - MEMTGAAudioFile::kHeaderSize) / frameSize);
  // With stereo float frames of 8 bytes, 100 bytes after the header hold 12 whole frames, so a
  // header claiming 20 is cut to 12.
  return std::min(h.frames, whole);
}

bool ReadHeaderBytes(std::FILE* file, uint8_t (&bytes)[MEMTGAAudioFile::kHeaderSize]) {
  return std::fread(bytes, 1, sizeof bytes, file) == sizeof bytes;
}

// Closes the stream first, since nobody else could after the throw. The line comes from the caller
// so that the exception points at the check that failed.
[[noreturn]] void ThrowImport(std::FILE* file, const char* text, int line) {
  if (file != nullptr) std::fclose(file);
  throw new ZzAudioClipImportException(text, __FILE__, line);
}

}  // namespace

MEMTGAAudioFile::MEMTGAAudioFile() : fSwapBuffer(new uint32_t[kSwapSamples]) {}

// Close can fail while writing and leave the stream open, so the stream is closed here in that
// case. A destructor cannot report the error: callers who need the result call Close themselves.
MEMTGAAudioFile::~MEMTGAAudioFile() {
  if (fOpenMode != kClosed) Close();
  if (fFile != nullptr) std::fclose(fFile);
}

// The index is written in hexadecimal without leading zeros: 26 gives "mtgaudiochunk0x1a.mtga".
// The name is how a chunk is found again, so the pattern must stay stable.
std::string MEMTGAAudioFile::GetChunkFilePath(const std::string& folder,
                                              MEAudioChunkFileIndex index) {
  std::ostringstream name;
  name << folder << "/mtgaudiochunk0x" << std::hex << static_cast<unsigned long>(long(index))
       << ".mtga";
  return name.str();
}

// With no channels SizeOfFrame is 0, which makes Seek refuse.
void MEMTGAAudioFile::ResetHeader() {
  fMagic = fVersion = fFrameRate = fNbChannels = 0;
  fFmt = kMEMTGAAudioFileFmtFloat32;
  fNbFrames = 0;
}

// Nothing of the new file is stored until its header has passed every check. On success the stream
// stands just behind the header, at frame 0, ready to read without a seek.
VostErr MEMTGAAudioFile::OpenRead(const std::string& path, OpenMode mode) {
  if (fOpenMode != kClosed) Close();
  std::FILE* file = OpenRegularFileForReading(path.c_str());
  if (file == nullptr) return VostErr{kVostErrCannotOpenFileForReading};
  uint8_t bytes[kHeaderSize];
  if (!ReadHeaderBytes(file, bytes)) {
    std::fclose(file);
    return VostErr{kVostErrErrorReadingInFile};
  }
  const Header h = DecodeHeader(bytes);
  if (h.magic != kMagic || h.version != kVersion || !FieldsAreSound(h)) {
    std::fclose(file);
    return VostErr{kVostErrFormatUnsupported};
  }
  fMagic = h.magic;
  fVersion = h.version;
  fFrameRate = h.frameRate;
  fNbChannels = h.channels;
  fFmt = h.fmt;
  fNbFrames = FramesPresent(file, h);
  fFile = file;
  fOpenMode = mode;
  return VostErr{kVostOK};
}

VostErr MEMTGAAudioFile::OpenReadMTGA(const char* path) {
  if (path == nullptr) return VostErr{kVostErrCannotOpenFileForReading};
  return OpenRead(path, kReadingPath);
}

VostErr MEMTGAAudioFile::OpenReadChunk(MEChunkFileDocument*, const MEAudioChunk& chunk) {
  const std::string path = chunk.GetPathString();
  // Copies the chunk's identity into the base part of this object, even if the open fails
  // afterwards.
  static_cast<MEAudioChunk&>(*this) = chunk;
  if (path.empty()) return VostErr{kVostErrCannotOpenFileForReading};
  return OpenRead(path, kReadingChunk);
}

// With a maker the document creates the file from this object's file index and the path is not
// used, so the chunk must have been copied into the base before. Without one the file is created
// at the path.
VostErr MEMTGAAudioFile::OpenWrite(const std::string& path, OpenMode mode, uint32_t rate,
                                   uint32_t channels, int32_t fmt, const MEChunkFileDocument* maker) {
  if (fOpenMode != kClosed) Close();
  if (channels < 1 || channels > kMaxChannels || rate == 0 || SampleSizeOf(fmt) < 0) {
    return VostErr{kVostErrFormatUnsupported};
  }
  std::FILE* file =
      CreateNewFile(maker != nullptr ? maker->CreateChunkFile(GetFileIndex()) : PlatformCreateNewFile(path));
  if (file == nullptr) return VostErr{kVostErrCannotOpenFileForWriting};
  // Frames go out in staging-buffer pieces already, so a stream buffer would only add a copy.
  std::setvbuf(file, nullptr, _IONBF, 0);
  fFile = file;
  fMagic = kMagic;
  fVersion = kVersion;
  fFrameRate = rate;
  fNbChannels = channels;
  fFmt = fmt;
  fNbFrames = 0;
  // Reserves the header's place so that samples follow at the right offset; the final frame count
  // is filled in by Close.
  const VostErr err = WriteHeader();
  if (!err.IsOK()) {
    std::fclose(fFile);
    fFile = nullptr;
    ResetHeader();
    return err;
  }
  fOpenMode = mode;
  return VostErr{kVostOK};
}

VostErr MEMTGAAudioFile::OpenSaveNewChunkFile(MEChunkFileDocument* doc, const MEAudioChunk& chunk,
                                              long channels) {
  static_cast<MEAudioChunk&>(*this) = chunk;
  // The document passed in wins over the chunk's own; it supplies both the frame rate and the
  // file.
  MEChunkFileDocument* owner = doc != nullptr ? doc : chunk.GetDoc();
  const std::string path = chunk.GetPathString();
  if (owner == nullptr || path.empty()) return VostErr{kVostErrCannotOpenFileForWriting};
  const unsigned long rate = owner->GetAudioFrameRate();
  if (channels < 1 || channels > long(kMaxChannels) || rate > std::numeric_limits<uint32_t>::max()) {
    return VostErr{kVostErrFormatUnsupported};
  }
  // Made by the document, in the folder it holds, whatever the folder is called now.
  return OpenWrite(path, kWritingChunk, uint32_t(rate), uint32_t(channels), kMEMTGAAudioFileFmtFloat32, owner);
}

VostErr MEMTGAAudioFile::OpenSaveMTGA(const char* path, unsigned long rate, unsigned long channels,
                                      MEMTGAAudioFileFmt fmt) {
  if (path == nullptr) return VostErr{kVostErrCannotOpenFileForWriting};
  // Checked before the casts to 32 bits: a count of 2^32 + 1 would otherwise narrow to 1 and be
  // accepted. Zero values are left to OpenWrite.
  if (rate > std::numeric_limits<uint32_t>::max() || channels > kMaxChannels) {
    return VostErr{kVostErrFormatUnsupported};
  }
  return OpenWrite(path, kWritingPath, uint32_t(rate), uint32_t(channels), fmt);
}

VostErr MEMTGAAudioFile::OpenAppend(const char*) { return VostErr{kVostErrNYI}; }

// Reads the header through a stream of its own and touches no member. Unlike the open calls it
// reports failure by throwing, with both results left at 0.
void MEMTGAAudioFile::GetFileInfo(const char* path, long* channels, long long* frames) {
  *channels = 0;
  *frames = 0;
  std::FILE* file = path != nullptr ? OpenRegularFileForReading(path) : nullptr;
  if (file == nullptr) ThrowImport(nullptr, "Sorry, cannot open internal audio file", __LINE__);
  uint8_t bytes[kHeaderSize];
  if (!ReadHeaderBytes(file, bytes)) {
    ThrowImport(file, "Sorry, cannot read internal audio file header", __LINE__);
  }
  const Header h = DecodeHeader(bytes);
  if (h.magic != kMagic) ThrowImport(file, "Sorry, wrong internal audio file format", __LINE__);
  if (h.version != kVersion) ThrowImport(file, "Sorry, wrong internal audio file version", __LINE__);
  if (!FieldsAreSound(h)) ThrowImport(file, "Sorry, wrong internal audio file format", __LINE__);
  *channels = long(h.channels);
  *frames = FramesPresent(file, h);
  std::fclose(file);
}

// While a file is being written the frame count stays 0 until Close, and so does the duration.
double MEMTGAAudioFile::GetDurationSec() const {
  return fFrameRate == 0 ? 0.0 : double(fNbFrames) / double(fFrameRate);
}

long MEMTGAAudioFile::SizeOfSample() const { return SampleSizeOf(fFmt); }

long MEMTGAAudioFile::SizeOfFrame() const { return SizeOfSample() * long(fNbChannels); }

// Positions are frames, not bytes. A position past the last frame is accepted: a read there comes
// back short.
VostErr MEMTGAAudioFile::Seek(long long frame) {
  const long long frameSize = SizeOfFrame();
  // Divides the limit instead of multiplying the position, so the test itself cannot overflow.
  if (fFile == nullptr || frame < 0 || frameSize <= 0 ||
      frame > (std::numeric_limits<long long>::max() - kHeaderSize) / frameSize) {
    return VostErr{kVostErrErrorSeekingInFile};
  }
  if (::fseeko(fFile, off_t(kHeaderSize + frame * frameSize), SEEK_SET) != 0) {
    return VostErr{kVostErrErrorSeekingInFile};
  }
  return VostErr{kVostOK};
}

// ioFrames holds the wanted count on entry and the count read on return. Reaching the end is no
// error: the call returns OK with a smaller count, and the callers that need every frame compare
// the two.
VostErr MEMTGAAudioFile::ReadFloat32Frames(float* buffer, long long* ioFrames) {
  const long long wanted = *ioFrames;
  *ioFrames = 0;
  if (fFile == nullptr || (fOpenMode != kReadingPath && fOpenMode != kReadingChunk)) {
    return VostErr{kVostErrErrorReadingInFile};
  }
  if (wanted <= 0) return VostErr{kVostOK};
  // Raw file bytes go straight into the caller's buffer and are converted there. Since fread
  // counts whole items, a partial frame at the end is left out.
  const size_t got = std::fread(buffer, size_t(SizeOfFrame()), size_t(wanted), fFile);
  const size_t samples = got * fNbChannels;
  if (fFmt == kMEMTGAAudioFileFmtFloat32) {
    for (size_t i = 0; i < samples; ++i)
      buffer[i] = LoadBEFloat(reinterpret_cast<const uint8_t*>(buffer + i));
  } else {
    // The 16-bit samples sit in the first half of the buffer; widening from the last one
    // backwards never overwrites a sample not yet read.
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer);
    // Sample 3 is read from bytes 6 to 7 and stored in bytes 12 to 15, clear of samples 0 to 2 in
    // bytes 0 to 5. The decrement inside the test lets the unsigned index stop after 0.
    for (size_t i = samples; i-- > 0;) {
      const int16_t value = GetBE16(bytes + 2 * i);
      buffer[i] = float(value) / 32768.0f;
    }
  }
  *ioFrames = (long long)got;
  return VostErr{kVostOK};
}

VostErr MEMTGAAudioFile::ReadSInt16Frames(short* buffer, long long* ioFrames) {
  const long long wanted = *ioFrames;
  *ioFrames = 0;
  if (fFile == nullptr || (fOpenMode != kReadingPath && fOpenMode != kReadingChunk)) {
    return VostErr{kVostErrErrorReadingInFile};
  }
  if (wanted <= 0) return VostErr{kVostOK};
  if (fFmt == kMEMTGAAudioFileFmtSInt16) {
    const size_t got = std::fread(buffer, size_t(SizeOfFrame()), size_t(wanted), fFile);
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer);
    // File and memory samples have the same size here, so each is swapped in its own place and the
    // direction does not matter.
    for (size_t i = 0; i < got * fNbChannels; ++i) buffer[i] = GetBE16(bytes + 2 * i);
    *ioFrames = (long long)got;
    return VostErr{kVostOK};
  }
  // Float samples are narrowed piece by piece through the staging buffer.
  const size_t piece = kSwapSamples / fNbChannels;
  long long done = 0;
  while (done < wanted) {
    // For stereo a piece is 8192 frames, so 20000 wanted frames are read as 8192, 8192 and 3616.
    const size_t n = size_t(std::min<long long>(wanted - done, (long long)piece));
    const size_t got = std::fread(fSwapBuffer.get(), size_t(SizeOfFrame()), n, fFile);
    const auto* bytes = reinterpret_cast<const uint8_t*>(fSwapBuffer.get());
    for (size_t i = 0; i < got * fNbChannels; ++i)
      buffer[size_t(done) * fNbChannels + i] = FloatToSInt16(LoadBEFloat(bytes + 4 * i));
    done += (long long)got;
    // A short piece means the end or a read error; both end the loop, and the caller sees them
    // only as a smaller count.
    if (got < n) break;
  }
  *ioFrames = done;
  return VostErr{kVostOK};
}

VostErr MEMTGAAudioFile::ReadSInt24Frames(void*, long long*) { return VostErr{kVostErrNYI}; }
VostErr MEMTGAAudioFile::ReadSInt24PaddedFrames(void*, long long*) { return VostErr{kVostErrNYI}; }
VostErr MEMTGAAudioFile::WriteSInt16Frames(const short*, long long) { return VostErr{kVostErrNYI}; }

// Leaves fNbFrames alone, because Close takes the count from the file's size. After an error some
// samples may already be written and the position has moved.
VostErr MEMTGAAudioFile::WriteFloat32Frames(const float* buffer, long long frames) {
  if (fFile == nullptr || (fOpenMode != kWritingPath && fOpenMode != kWritingChunk) || frames < 0) {
    return VostErr{kVostErrErrorWritingInFile};
  }
  // Counts samples, not frames, so a piece may end in the middle of a frame; the next one
  // continues right there.
  const long long total = frames * (long long)fNbChannels;
  long long written = 0;
  while (written < total) {
    const size_t n = size_t(std::min<long long>(total - written, (long long)kSwapSamples));
    const float* src = buffer + written;
    size_t put = 0;
    auto* bytes = reinterpret_cast<uint8_t*>(fSwapBuffer.get());
    if (fFmt == kMEMTGAAudioFileFmtFloat32) {
      // The caller's buffer is const, so the byte order is changed in the staging buffer.
      for (size_t i = 0; i < n; ++i) StoreBEFloat(bytes + 4 * i, src[i]);
      put = std::fwrite(bytes, 4, n, fFile);
    } else {
      for (size_t i = 0; i < n; ++i) StoreBE16(bytes + 2 * i, uint16_t(FloatToSInt16(src[i])));
      put = std::fwrite(bytes, 2, n, fFile);
    }
    written += (long long)put;
    if (put < n) break;
  }
  return written < total ? VostErr{kVostErrErrorWritingInFile} : VostErr{kVostOK};
}

// Asking for 100 frames where 60 remain delivers 60 frames, 40 frames of silence and a reading
// error, so the buffer is usable although the call reports the shortage.
VostErr MEMTGAAudioFile::ReadFloat32ContentToFlatBuffer(float* buffer, long long pos,
                                                        long long frames) {
  const VostErr seek = Seek(pos);
  if (!seek.IsOK()) return seek;
  long long got = frames;
  const VostErr err = ReadFloat32Frames(buffer, &got);
  if (!err.IsOK()) return err;
  if (got >= frames) return VostErr{kVostOK};
  // Frames past the end must not keep whatever the caller's buffer held before.
  std::fill(buffer + got * fNbChannels, buffer + frames * fNbChannels, 0.0f);
  return VostErr{kVostErrErrorReadingInFile};
}

// Overwrites from the given position on. The open mode is tested only by the write itself, after
// the stream has moved.
VostErr MEMTGAAudioFile::WriteFloat32FramesFromFlatBuffer(const float* buffer, long long pos,
                                                          long long frames) {
  const VostErr seek = Seek(pos);
  if (!seek.IsOK()) return seek;
  return WriteFloat32Frames(buffer, frames);
}

VostErr MEMTGAAudioFile::ReadFloat32ContentToRingBuffer(float* ring, long log2Frames,
                                                        long long ringPos, long long filePos,
                                                        long long frames) {
  const VostErr seek = Seek(filePos);
  if (!seek.IsOK()) return seek;
  // Bounds the exponent so that the shift below stays defined.
  if (log2Frames < 0 || log2Frames > 40) return VostErr{kVostErrErrorReadingInFile};
  const long long ringFrames = 1LL << log2Frames;
  // More frames than the ring holds would wrap around onto the ones just read.
  if (frames < 0 || frames > ringFrames) return VostErr{kVostErrErrorReadingInFile};
  // ringPos may keep counting up without being wrapped by the caller; the mask works because the
  // ring's length is a power of two. In a ring of 1024 frames, position 2000 is slot 976, so 100
  // frames split into 48 up to the ring's end and 52 at its start.
  const long long slot = ringPos & (ringFrames - 1);
  const long long first = std::min(frames, ringFrames - slot);
  float* firstDst = ring + slot * fNbChannels;
  long long got = first;
  VostErr err = ReadFloat32Frames(firstDst, &got);
  if (err.IsOK() && got < first) err = VostErr{kVostErrErrorReadingInFile};
  if (!err.IsOK() || first == frames) {
    // After a read error got is 0, so this whole piece is made silent.
    if (got < first) {
      std::fill(firstDst + got * fNbChannels, firstDst + first * fNbChannels, 0.0f);
    }
    return err;
  }
  const long long rest = frames - first;
  got = rest;
  // Needs no seek: the first read was complete, so the stream stands at the next frame.
  err = ReadFloat32Frames(ring, &got);
  if (err.IsOK() && got < rest) err = VostErr{kVostErrErrorReadingInFile};
  if (got < rest) std::fill(ring + got * fNbChannels, ring + rest * fNbChannels, 0.0f);
  return err;
}

// Writes at the current position, so the stream must stand at the start of the file: OpenWrite
// calls it on a new file, Close after seeking back.
VostErr MEMTGAAudioFile::WriteHeader() {
  Header h;
  h.magic = fMagic;
  h.version = fVersion;
  h.frameRate = fFrameRate;
  h.channels = fNbChannels;
  h.fmt = fFmt;
  h.frames = fNbFrames;
  uint8_t bytes[kHeaderSize];
  EncodeHeader(h, bytes);
  if (std::fwrite(bytes, 1, sizeof bytes, fFile) != sizeof bytes) {
    return VostErr{kVostErrErrorWritingInFile};
  }
  return VostErr{kVostOK};
}

// Closing a read file only releases the stream. For a written file, a failure up to the header
// update returns with the stream open and the mode unchanged, so Close can be called again.
VostErr MEMTGAAudioFile::Close() {
  if (fOpenMode == kClosed) return VostErr{kVostOK};
  if (fOpenMode == kReadingPath || fOpenMode == kReadingChunk) {
    std::fclose(fFile);
    fFile = nullptr;
    fOpenMode = kClosed;
    return VostErr{kVostOK};
  }
  if (::fseeko(fFile, 0, SEEK_END) != 0) return VostErr{kVostErrErrorSeekingInFile};
  const off_t size = ::ftello(fFile);
  if (size < kHeaderSize) return VostErr{kVostErrErrorSeekingInFile};
  // The size covers whatever order the frames were written in, including parts overwritten through
  // Seek, which a running counter would count twice.
  const int64_t frames = (int64_t(size) - kHeaderSize) / SizeOfFrame();
  if (::fseeko(fFile, 0, SEEK_SET) != 0) return VostErr{kVostErrErrorSeekingInFile};
  const int64_t previous = fNbFrames;
  fNbFrames = frames;
  VostErr err = WriteHeader();
  if (err.IsOK() && std::fflush(fFile) != 0) err = VostErr{kVostErrErrorWritingInFile};
  if (!err.IsOK()) {
    fNbFrames = previous;
    return err;
  }
  // A partial frame at the end is not audio: the file keeps whole frames only.
  const off_t whole = off_t(kHeaderSize + frames * SizeOfFrame());
  // With 8-byte frames, 100 bytes of samples count as 12 frames and the last 4 bytes are cut off.
  // Nothing is truncated when the size already fits.
  const bool truncated = whole == size || ::ftruncate(::fileno(fFile), whole) == 0;
  // fclose gives up the stream even when it fails, so the pointer and the mode are cleared either
  // way and the failure only shows in the result.
  const bool closed = std::fclose(fFile) == 0;
  fFile = nullptr;
  fOpenMode = kClosed;
  return truncated && closed ? VostErr{kVostOK} : VostErr{kVostErrErrorWritingInFile};
}
