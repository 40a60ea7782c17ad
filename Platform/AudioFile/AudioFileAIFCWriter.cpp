/*
 * Writes an AIFC file through a stdio stream in three stages: a header with zero sizes, raw audio
 * at offsets the caller picks, then the header again with the real sizes. Open does the first and
 * records where the audio begins. WriteBytes places data relative to that start and tracks the
 * furthest byte reached, from which Close works out the final sizes. Samples are stored as given,
 * so they must already have the byte order and layout of the format.
 */
#include "Platform/AudioFile/AudioFileAIFCWriter.h"

#include "Platform/BigEndian.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The AIFC version stamp every AIFC file carries in its FVER chunk.
constexpr uint32_t kAIFCVersion1 = 0xA2805140;

void PutTag(BigEndianWriter& out, const char (&tag)[5]) { out.Put32(AudioFourCC(tag)); }

// 80-bit IEEE extended: sign and 15-bit exponent, then a 64-bit mantissa whose top bit is
// the explicit integer bit.
void PutExtended(BigEndianWriter& out, double value) {
  int exponent = 0;
  const double mantissa = std::frexp(value, &exponent);  // value = mantissa * 2^exponent
  const uint64_t bits = uint64_t(std::ldexp(mantissa, 64));
  // frexp returns a mantissa in [0.5, 1) while the format counts from [1, 2), hence the 1 taken
  // off beside the bias of 16383. For 44100 the exponent is 16, so 16398 is stored, and the
  // mantissa is 0xAC44 followed by zero bits. The value must be positive.
  out.Put16(uint16_t(16383 + exponent - 1));
  out.Put64(bits);
}

// A Pascal string padded to an even length.
void PutPString(BigEndianWriter& out, const std::string& text) {
  // The length byte leaves out the padding: "not compressed" stores 14, and its 15 bytes get one
  // zero to make 16.
  out.Put8(uint8_t(text.size()));
  out.PutText(text);
  if ((text.size() + 1) % 2 != 0) out.Put8(0);
}

const char* CompressionName(uint32_t type) {
  if (type == AudioFourCC("fl32")) return "32-bit floating point";
  if (type == AudioFourCC("fl64")) return "64-bit floating point";
  return "not compressed";
}

AudioFileStatus StatusFromErrno(int error) {
  return (error == ENOSPC || error == EDQUOT) ? kAudioFileStatusDiskFull : kAudioFileStatusIOError;
}

}  // namespace

uint32_t AudioFileAIFCWriter::CompressionTypeFor(const AudioStreamBasicDescription& f) {
  if (f.formatID != kAudioStreamFormatLinearPCM || f.channelsPerFrame == 0 ||
      f.channelsPerFrame > 65535 || f.framesPerPacket != 1 || f.sampleRate < 1.0) {
    return 0;
  }
  // Samples must be packed: 24-bit stereo needs 6 bytes per frame, not 8. An accepted format
  // therefore has a nonzero bytesPerFrame, which later divisions rely on.
  if (f.bytesPerFrame != f.channelsPerFrame * (f.bitsPerChannel / 8)) return 0;
  const bool isFloat = (f.formatFlags & kAudioStreamFlagFloat) != 0;
  const bool isSigned = (f.formatFlags & kAudioStreamFlagSignedInteger) != 0;
  const bool big = (f.formatFlags & kAudioStreamFlagBigEndian) != 0;
  const uint32_t bits = f.bitsPerChannel;
  if (isFloat) {
    if (!big) return 0;
    return bits == 32 ? AudioFourCC("fl32") : bits == 64 ? AudioFourCC("fl64") : 0;
  }
  // Byte order means nothing for single-byte samples, so 8-bit passes without the big-endian flag.
  if (!isSigned || (!big && bits > 8)) return 0;
  return (bits == 8 || bits == 16 || bits == 24 || bits == 32) ? AudioFourCC("NONE") : 0;
}

AudioFileAIFCWriter::AudioFileAIFCWriter(std::FILE* stream, const AudioStreamBasicDescription& f)
    : fStream(stream), fFormat(f) {}

// The status is lost here, so a caller that needs to know whether the file was completed must call
// Close itself.
AudioFileAIFCWriter::~AudioFileAIFCWriter() { Close(); }

AudioFileStatus AudioFileAIFCWriter::Open(int fd, const AudioStreamBasicDescription& format,
                                          std::unique_ptr<AudioFile>& file) {
  std::FILE* stream = fdopen(fd, "w+b");
  if (stream == nullptr) {
    ::close(fd);
    return kAudioFileStatusIOError;
  }
  std::unique_ptr<AudioFileAIFCWriter> writer(new AudioFileAIFCWriter(stream, format));
  const AudioFileStatus status = writer->WriteHeader(0, 0);
  // The stream owns fd by now; returning destroys the writer, whose destructor closes both.
  if (status != kAudioFileStatusOK) return status;
  writer->fDataStart = std::ftell(stream);
  file = std::move(writer);
  return kAudioFileStatusOK;
}

AudioFileStatus AudioFileAIFCWriter::WriteHeader(uint32_t frames, uint32_t dataBytes) {
  const uint32_t compression = CompressionTypeFor(fFormat);
  BigEndianWriter comm;
  comm.Put16(uint16_t(fFormat.channelsPerFrame));
  comm.Put32(frames);
  comm.Put16(uint16_t(fFormat.bitsPerChannel));
  PutExtended(comm, fFormat.sampleRate);
  comm.Put32(compression);
  PutPString(comm, CompressionName(compression));

  const uint32_t pad = dataBytes % 2;
  // Counts everything after the FORM tag and its size field: the AIFC tag, FVER, COMM, then SSND
  // with its two zero fields, data and pad. With "NONE" and no data that is 4 + 12 + 46 + 16 = 78,
  // for a file of 86 bytes.
  const uint32_t formSize = 4 + (8 + 4) + (8 + uint32_t(comm.Size())) + (8 + 8 + dataBytes + pad);
  BigEndianWriter header;
  PutTag(header, "FORM");
  header.Put32(formSize);
  PutTag(header, "AIFC");
  PutTag(header, "FVER");
  header.Put32(4);
  header.Put32(kAIFCVersion1);
  PutTag(header, "COMM");
  header.Put32(uint32_t(comm.Size()));
  header.PutBytes(comm.Bytes());
  PutTag(header, "SSND");
  header.Put32(8 + dataBytes);
  header.Put32(0);  // offset
  header.Put32(0);  // block size
  const std::vector<uint8_t>& bytes = header.Bytes();
  if (std::fseek(fStream, 0, SEEK_SET) != 0) return kAudioFileStatusIOError;
  // A short fwrite need not set errno; clearing it keeps a stale ENOSPC from being reported as a
  // full disk.
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), fStream) != bytes.size()) {
    return StatusFromErrno(errno);
  }
  return kAudioFileStatusOK;
}

AudioFileStatus AudioFileAIFCWriter::GetDataFormat(AudioStreamBasicDescription& format) const {
  format = fFormat;
  return kAudioFileStatusOK;
}

AudioFileStatus AudioFileAIFCWriter::GetPacketCount(uint64_t& packets) const {
  packets = fDataEnd / fFormat.bytesPerFrame;
  return kAudioFileStatusOK;
}

AudioFileStatus AudioFileAIFCWriter::ReadBytes(int64_t, uint32_t& ioBytes, void*) {
  ioBytes = 0;
  return kAudioFileStatusNotOpen;
}

AudioFileStatus AudioFileAIFCWriter::WriteBytes(int64_t offset, uint32_t bytes,
                                                const void* buffer) {
  if (fStream == nullptr) return kAudioFileStatusNotOpen;
  if (offset < 0 || buffer == nullptr || offset % fFormat.bytesPerFrame != 0 ||
      bytes % fFormat.bytesPerFrame != 0) {
    return kAudioFileStatusBadParameter;
  }
  // The whole file must stay below 4 GiB, the limit of its 32-bit chunk sizes.
  if (uint64_t(offset) + bytes + uint64_t(fDataStart) + 2 > 0xFFFFFFFFull) {
    return kAudioFileStatusBadParameter;
  }
  if (std::fseek(fStream, fDataStart + long(offset), SEEK_SET) != 0) return kAudioFileStatusIOError;
  errno = 0;
  if (std::fwrite(buffer, 1, bytes, fStream) != bytes) {
    fFailed = true;
    return StatusFromErrno(errno);
  }
  // Rewriting earlier audio must not shrink the total: 400 bytes at offset 0 after 4000 leave it
  // at 4000.
  fDataEnd = std::max<uint64_t>(fDataEnd, uint64_t(offset) + bytes);
  return kAudioFileStatusOK;
}

AudioFileStatus AudioFileAIFCWriter::Close() {
  if (fStream == nullptr) return kAudioFileStatusOK;
  const uint32_t dataBytes = uint32_t(fDataEnd);
  // The header's length depends only on the format, so this rewrite ends exactly where the audio
  // begins.
  AudioFileStatus status = WriteHeader(uint32_t(fDataEnd / fFormat.bytesPerFrame), dataBytes);
  if (status == kAudioFileStatusOK && dataBytes % 2 != 0) {
    const uint8_t zero = 0;
    if (std::fseek(fStream, fDataStart + long(dataBytes), SEEK_SET) != 0 ||
        std::fwrite(&zero, 1, 1, fStream) != 1) {
      status = kAudioFileStatusIOError;
    }
  }
  // Buffered data may fail to reach the disk only now. The first error is kept, and the stream is
  // closed regardless.
  if (std::fflush(fStream) != 0 && status == kAudioFileStatusOK) status = StatusFromErrno(errno);
  if (std::fclose(fStream) != 0 && status == kAudioFileStatusOK) status = kAudioFileStatusIOError;
  fStream = nullptr;
  if (fFailed && status == kAudioFileStatusOK) status = kAudioFileStatusIOError;
  return status;
}
