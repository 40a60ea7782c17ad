#pragma once
// An uncompressed sound file played in place: read through the sound-file services and
// delivered as native 32-bit float frames like an internal file. Only files with one frame
// per packet (fixed-size frames) and one or two channels qualify.
#include <cstdint>
#include <memory>

#include "Platform/Audio/AudioHardwareTypes.h"
#include "Platform/Files/FileManager.h"
#include "Zz/ZzException.h"
#include "Zz/ZzString.h"

class AudioFile;
class AudioConverter;

class MESFPAudioFile {
 public:
  // Reads go through one scratch buffer allocated with the object, in pieces large enough
  // that the file system and the conversion loop, not the calls per piece, set the pace.
  static constexpr long kScratchBytes = 262144;
  static constexpr long kMaxPieceFrames = 65536;
  // The engine's buffers hold stereo at most; wider files are converted on import instead.
  static constexpr uint32_t kMaxChannels = 2;

  MESFPAudioFile();
  ~MESFPAudioFile();
  MESFPAudioFile(const MESFPAudioFile&) = delete;
  MESFPAudioFile& operator=(const MESFPAudioFile&) = delete;

  VostErr OpenRead(const char* path);
  VostErr OpenRead(const ZzString& path);
  VostErr OpenRead(FSRef* ref, bool littleEndian);

  // True when the file holds 16-bit little-endian samples.
  static bool TryToCheckIfLittleEndianFile(const ZzString& path);
  static VostErr IsFileSuitableForRealTime(const ZzString& path);
  // Failures are thrown as ZzExceptionVostErr.
  static long long GetFileNbFrames(const ZzString& path);
  static long GetFileNbChannels(const ZzString& path);

  unsigned long GetNbChannels() const { return fSourceFormat.channelsPerFrame; }
  unsigned long GetFrameRate() const { return (unsigned long)fSourceFormat.sampleRate; }
  long long GetNbFrames() const { return (long long)fNbFrames; }
  double GetDurationSec() const;
  long SizeOfSample() const { return 4; }
  long SizeOfFrame() const { return 4 * long(GetNbChannels()); }
  bool IsOpen() const { return fAudioFile != nullptr; }
  const AudioStreamBasicDescription& GetSourceFormat() const { return fSourceFormat; }

  VostErr Seek(long long frame);
  // Frames the file cannot deliver are zeroed and reported as a read error.
  VostErr ReadFloat32Frames(float* buffer, long long* ioFrames);
  VostErr ReadFloat32ContentToFlatBuffer(float* buffer, long long pos, long long frames);
  VostErr ReadFloat32ContentToRingBuffer(float* ring, long log2Frames, long long ringPos,
                                         long long filePos, long long frames);
  // External files are never written.
  VostErr WriteFloat32Frames(const float* buffer, long long frames);
  VostErr WriteFloat32FramesFromFlatBuffer(const float* buffer, long long pos, long long frames);
  VostErr Close();

 private:
  static VostErr OpenPathForQuery(const ZzString& path, MESFPAudioFile& file);
  VostErr ReadPiece(float* buffer, long long frames, long long& delivered);
  void Abandon();

  std::unique_ptr<AudioFile> fAudioFile;
  AudioStreamBasicDescription fSourceFormat;
  AudioStreamBasicDescription fFloatFormat;
  uint64_t fNbFrames = 0;
  std::unique_ptr<AudioConverter> fConverter;
  int64_t fCurrentFrame = 0;
  std::unique_ptr<uint8_t[]> fScratch;
};
