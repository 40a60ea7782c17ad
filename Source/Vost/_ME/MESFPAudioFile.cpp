/*
 * Reads an audio file at any frame position as interleaved 32-bit floats in the host's byte order.
 * OpenRead accepts only layouts where a frame's byte offset is a plain multiplication, then builds
 * the converter; Seek sets the position, and ReadFloat32Frames cuts a request into pieces that
 * ReadPiece loads into a scratch buffer and converts. The flat and ring readers are a seek
 * followed by such reads. All of them share the current frame and the scratch buffer, so two reads
 * on one object must not overlap.
 */
#include "Source/Vost/_ME/MESFPAudioFile.h"

#include <algorithm>

#include "Platform/AudioFile/AudioConverter.h"
#include "Platform/AudioFile/AudioFile.h"
#include "Platform/AudioFile/AudioFileProbe.h"
#include "Zz/ZzFileHelpers.h"

namespace {

// The frame size is a divisor when reads are cut into pieces, and the sample rate when the
// duration is computed, so a zero must not get past opening.
bool DescriptionIsComplete(const AudioStreamBasicDescription& d) {
  return d.sampleRate > 0.0 && d.bytesPerPacket != 0 && d.framesPerPacket != 0 &&
         d.bytesPerFrame != 0 && d.channelsPerFrame != 0 && d.bitsPerChannel != 0;
}

// The engine's native float frames: float and packed, in the host's byte order.
AudioStreamBasicDescription NativeFloatFormat(const AudioStreamBasicDescription& source) {
  // Starting from a copy carries over the sample rate and channel count, so the converter changes
  // only the sample format. Stereo gives 2 x 4 = 8 bytes per frame.
  AudioStreamBasicDescription f = source;
  f.formatID = kAudioStreamFormatLinearPCM;
  f.formatFlags = kAudioStreamFlagFloat | kAudioStreamFlagPacked;
  if (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) f.formatFlags |= kAudioStreamFlagBigEndian;
  f.bitsPerChannel = 32;
  f.framesPerPacket = 1;
  f.bytesPerFrame = source.channelsPerFrame * 4;
  f.bytesPerPacket = f.bytesPerFrame;
  return f;
}

}  // namespace

// Allocated once and reused by each piece, so the read methods here allocate no buffer of their
// own.
MESFPAudioFile::MESFPAudioFile() : fScratch(new uint8_t[kScratchBytes]) {}

MESFPAudioFile::~MESFPAudioFile() {
  if (IsOpen()) Close();
}

VostErr MESFPAudioFile::OpenRead(const char* path) {
  return OpenRead(ZzString(path != nullptr ? path : ""));
}

// The description the file is opened with already carries its byte order, which is all the
// little-endian probe would report: probing first would only open and parse the file twice.
VostErr MESFPAudioFile::OpenRead(const ZzString& path) {
  FSRef ref;
  const OSErr status = ZzPathToFSRef(path, &ref);
  if (status != noErr) return VostErr{kVostAudioFileCannotOpen, status};
  return OpenRead(&ref, false);
}

// Used before an open and on its failure paths. Unlike Close, it ignores the closing status and
// drops the file and converter regardless.
void MESFPAudioFile::Abandon() {
  if (fAudioFile != nullptr) fAudioFile->Close();
  fAudioFile.reset();
  fConverter.reset();
}

// An object can be opened again: the previous file is dropped and the position, length and format
// are cleared first, even when the new open then fails.
VostErr MESFPAudioFile::OpenRead(FSRef* ref, bool littleEndian) {
  Abandon();
  fCurrentFrame = 0;
  fNbFrames = 0;
  fSourceFormat = AudioStreamBasicDescription{};
  if (ref == nullptr) return VostErr{kVostAudioFileCannotOpen};
  AudioFileStatus status = AudioFile::Open(ref->path, fAudioFile);
  if (status != kAudioFileStatusOK) return VostErr{kVostAudioFileCannotOpen, status};

  status = fAudioFile->GetDataFormat(fSourceFormat);
  if (status != kAudioFileStatusOK) {
    Abandon();
    return VostErr{kVostAudioFileCannotGetInfo, status};
  }
  if (!DescriptionIsComplete(fSourceFormat)) {
    Abandon();
    return VostErr{kVostAudioFileCannotGetInfo};
  }
  const uint32_t flags = fSourceFormat.formatFlags;
  // Overrides the byte order for signed integer samples only; float files keep what their
  // description says. It has to happen before the converter is created from this format.
  if (littleEndian && (flags & kAudioStreamFlagSignedInteger) && !(flags & kAudioStreamFlagFloat)) {
    fSourceFormat.formatFlags &= ~kAudioStreamFlagBigEndian;
  }
  // With equal packet and frame sizes, frame n starts at byte n x bytesPerFrame, which ReadPiece
  // relies on. Formats that pack many frames into one packet are refused here.
  if (fSourceFormat.bytesPerPacket != fSourceFormat.bytesPerFrame ||
      fSourceFormat.channelsPerFrame > kMaxChannels) {
    Abandon();
    return VostErr{kVostAudioFileNotSuitableForRealTime};
  }
  uint64_t packets = 0;
  status = fAudioFile->GetPacketCount(packets);
  if (status != kAudioFileStatusOK) {
    Abandon();
    return VostErr{kVostAudioFileCannotGetInfo, status};
  }
  // A count with the top bit set would turn negative in the signed frame positions used by the
  // read methods.
  if (packets >> 63) {
    Abandon();
    return VostErr{kVostAudioFileTooBigAFile};
  }
  // Packets can stand for frames because a packet was just required to be the size of one frame.
  fNbFrames = packets;
  fFloatFormat = NativeFloatFormat(fSourceFormat);
  status = AudioConverter::Create(fSourceFormat, fFloatFormat, fConverter);
  if (status != kAudioFileStatusOK) {
    Abandon();
    return VostErr{kVostErrorCreatingSFPAudioFileConverter, status};
  }
  return VostErr{kVostOK};
}

bool MESFPAudioFile::TryToCheckIfLittleEndianFile(const ZzString& path) {
  return AudioFileProbeSampleFormat(path.getUTF8String()) == kAudioFileProbeLittleEndianShort;
}

VostErr MESFPAudioFile::OpenPathForQuery(const ZzString& path, MESFPAudioFile& file) {
  FSRef ref;
  if (ZzPathToFSRef(path, &ref) != noErr) return VostErr{kVostAudioFileCannotOpen};
  return file.OpenRead(&ref, false);
}

// Suitable means that OpenRead succeeds: the file is really opened and its converter created, so
// this costs a full open.
VostErr MESFPAudioFile::IsFileSuitableForRealTime(const ZzString& path) {
  MESFPAudioFile file;
  const VostErr err = OpenPathForQuery(path, file);
  if (err.IsOK()) file.Close();
  return err;
}

// Failures are thrown rather than returned. If one is, the local object's destructor still closes
// the file.
long long MESFPAudioFile::GetFileNbFrames(const ZzString& path) {
  MESFPAudioFile file;
  ThrowOnVostErr(OpenPathForQuery(path, file));
  const long long frames = file.GetNbFrames();
  ThrowOnVostErr(file.Close());
  return frames;
}

long MESFPAudioFile::GetFileNbChannels(const ZzString& path) {
  MESFPAudioFile file;
  ThrowOnVostErr(OpenPathForQuery(path, file));
  const long channels = long(file.GetNbChannels());
  ThrowOnVostErr(file.Close());
  return channels;
}

// The rate is zero after a failed or cleared open, and the test then avoids a division by zero.
// 96000 frames at 48000 give 2.0 seconds.
double MESFPAudioFile::GetDurationSec() const {
  return fSourceFormat.sampleRate > 0.0 ? double(fNbFrames) / double(GetFrameRate()) : 0.0;
}

// The end is not a valid position: in a file of 1000 frames, 999 is accepted and 1000 refused, and
// an empty file refuses every seek. A refused seek leaves the position as it was.
VostErr MESFPAudioFile::Seek(long long frame) {
  if (!IsOpen() || frame < 0 || uint64_t(frame) >= fNbFrames) {
    return VostErr{kVostErrErrorSeekingInFile};
  }
  fCurrentFrame = frame;
  return VostErr{kVostOK};
}

// A piece never holds more source bytes than the scratch buffer, however wide the frames.
// `delivered` receives the frames converted into `buffer`, fewer than asked at the end.
VostErr MESFPAudioFile::ReadPiece(float* buffer, long long frames, long long& delivered) {
  delivered = 0;
  const uint32_t sourceFrameBytes = fSourceFormat.bytesPerFrame;
  // The caller limits a piece to what the scratch buffer holds, which also keeps this product
  // small enough for 32 bits.
  uint32_t bytes = uint32_t(frames) * sourceFrameBytes;
  const int64_t offset = fCurrentFrame * int64_t(sourceFrameBytes);
  // The position moves by the frames asked for, before the read. After a failed or short piece the
  // next read goes on behind it unless Seek is called.
  fCurrentFrame += frames;
  AudioFileStatus status = fAudioFile->ReadBytes(offset, bytes, fScratch.get());
  if (status != kAudioFileStatusOK) return VostErr{kVostErrorReadingUsingAudioFileAPI, status};
  uint32_t outBytes = uint32_t(frames) * fFloatFormat.bytesPerFrame;
  status = fConverter->ConvertBuffer(bytes, fScratch.get(), outBytes, buffer);
  if (status != kAudioFileStatusOK) return VostErr{kVostAudioFileAudioConverterError, status};
  // Set even when the result is an error, so the caller keeps the good frames. If 1000 stereo
  // frames are asked for and 2400 bytes come out, 2400 / 8 = 300 are delivered.
  delivered = outBytes / fFloatFormat.bytesPerFrame;
  return delivered == frames ? VostErr{kVostOK} : VostErr{kVostErrorReadingUsingAudioFileAPI};
}

// Whatever piece fails, every frame of the request after the last one delivered is zeroed,
// so the caller never plays what its buffer held before.
VostErr MESFPAudioFile::ReadFloat32Frames(float* buffer, long long* ioFrames) {
  if (!IsOpen()) return VostErr{kVostErrorReadingUsingAudioFileAPI};
  const long long pieceFrames =
      std::min<long long>(kMaxPieceFrames, kScratchBytes / fSourceFormat.bytesPerFrame);
  const long channels = long(GetNbChannels());
  // The count is only read, never written back: a shortfall shows in the returned error.
  const long long wanted = *ioFrames;
  long long done = 0;
  VostErr err = VostErr{kVostOK};
  while (done < wanted && err.IsOK()) {
    long long delivered = 0;
    // Frames are scaled by the channel count because the buffer is indexed in samples. With pieces
    // of 1000 frames, a request for 2500 runs as 1000, 1000 and 500.
    err = ReadPiece(buffer + done * channels, std::min(wanted - done, pieceFrames), delivered);
    done += delivered;
  }
  if (done < wanted) std::fill(buffer + done * channels, buffer + wanted * channels, 0.0f);
  return err;
}

VostErr MESFPAudioFile::ReadFloat32ContentToFlatBuffer(float* buffer, long long pos,
                                                       long long frames) {
  const VostErr seek = Seek(pos);
  if (!seek.IsOK()) return seek;
  long long n = frames;
  return ReadFloat32Frames(buffer, &n);
}

VostErr MESFPAudioFile::ReadFloat32ContentToRingBuffer(float* ring, long log2Frames,
                                                       long long ringPos, long long filePos,
                                                       long long frames) {
  if (!IsOpen()) return VostErr{kVostErrorReadingUsingAudioFileAPI};
  const VostErr seek = Seek(filePos);
  if (!seek.IsOK()) return seek;
  // Bounds the shift below, which is undefined for a negative count or one as wide as the type.
  if (log2Frames < 0 || log2Frames > 40) return VostErr{kVostErrorReadingUsingAudioFileAPI};
  const long long ringFrames = 1LL << log2Frames;
  // A longer request would wrap onto frames it had just written.
  if (frames < 0 || frames > ringFrames) return VostErr{kVostErrorReadingUsingAudioFileAPI};
  // The mask works because the ring length is a power of two. In a ring of 8 frames, position 14
  // gives slot 6; a request for 5 frames puts 2 in slots 6 and 7, and the other 3 at the start.
  const long long slot = ringPos & (ringFrames - 1);
  const long channels = long(GetNbChannels());
  long long first = std::min(frames, ringFrames - slot);
  long long rest = frames - first;
  const VostErr err = ReadFloat32Frames(ring + slot * channels, &first);
  // The second read needs no seek, as the first has moved the file position to where it continues.
  if (err.IsOK()) return rest > 0 ? ReadFloat32Frames(ring, &rest) : err;
  // The failed read has zeroed its own part; the wrapped part was not attempted and is silenced
  // here.
  std::fill(ring, ring + rest * channels, 0.0f);
  return err;
}

VostErr MESFPAudioFile::WriteFloat32Frames(const float*, long long) { return VostErr{kVostOK}; }

VostErr MESFPAudioFile::WriteFloat32FramesFromFlatBuffer(const float* buffer, long long pos,
                                                         long long frames) {
  const VostErr seek = Seek(pos);
  if (!seek.IsOK()) return seek;
  return WriteFloat32Frames(buffer, frames);
}

// Closing a file that is not open succeeds. When the close itself fails, the file and converter
// are kept rather than released.
VostErr MESFPAudioFile::Close() {
  if (!IsOpen()) return VostErr{kVostOK};
  const AudioFileStatus status = fAudioFile->Close();
  if (status != kAudioFileStatusOK) return VostErr{kVostErrorClosingSFPAudioFile, status};
  fAudioFile.reset();
  fConverter.reset();
  return VostErr{kVostOK};
}
