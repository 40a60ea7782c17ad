#pragma once
// The internal audio file: a 28-byte big-endian header ("MTGA", version, frame rate,
// channels, sample format, frame count) followed by interleaved big-endian frames. A
// frame's byte position follows from its index, so feeders seek and read directly; a
// writer appends frames and the frame count is fixed when the file is closed.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "Source/Vost/_ME/MEAudioChunk.h"
#include "Zz/ZzException.h"

enum MEMTGAAudioFileFmt : int32_t {
  kMEMTGAAudioFileFmtSInt16 = 0,
  kMEMTGAAudioFileFmtFloat32 = 1,
};

class MEMTGAAudioFile : public MEAudioChunk {
 public:
  static constexpr uint32_t kMagic = 0x4D544741;  // "MTGA"
  static constexpr uint32_t kVersion = 0x00010000;
  static constexpr long kHeaderSize = 28;
  // More channels than any device offers mark a damaged header.
  static constexpr uint32_t kMaxChannels = 64;

  enum OpenMode : int {
    kClosed = 0,
    kReadingPath = 1,
    kReadingChunk = 2,
    kWritingPath = 3,
    kWritingChunk = 4,
  };

  MEMTGAAudioFile();
  ~MEMTGAAudioFile() override;
  MEMTGAAudioFile(const MEMTGAAudioFile&) = delete;
  MEMTGAAudioFile& operator=(const MEMTGAAudioFile&) = delete;

  // The name of chunk file `index` in a project folder: "<folder>/mtgaudiochunk0x<hex>.mtga".
  static std::string GetChunkFilePath(const std::string& folder, MEAudioChunkFileIndex index);

  VostErr OpenReadMTGA(const char* path);
  VostErr OpenReadChunk(MEChunkFileDocument* doc, const MEAudioChunk& chunk);
  // Both writers create the file new: a name that is taken (by a file, a link or anything
  // else) is kVostErrCannotOpenFileForWriting, and nothing there is followed or replaced.
  VostErr OpenSaveNewChunkFile(MEChunkFileDocument* doc, const MEAudioChunk& chunk,
                               long channels);
  VostErr OpenSaveMTGA(const char* path, unsigned long rate, unsigned long channels,
                       MEMTGAAudioFileFmt fmt);
  VostErr OpenAppend(const char* path);

  // Channel and frame count of a file's header; failures throw ZzAudioClipImportException.
  static void GetFileInfo(const char* path, long* channels, long long* frames);

  const MEAudioChunk& GetOpenChunk() const { return *this; }
  int GetOpenMode() const { return fOpenMode; }
  MEMTGAAudioFileFmt GetFmt() const { return MEMTGAAudioFileFmt(fFmt); }
  unsigned long GetNbChannels() const { return fNbChannels; }
  unsigned long GetFrameRate() const { return fFrameRate; }
  long long GetNbFrames() const { return fNbFrames; }
  double GetDurationSec() const;
  long SizeOfSample() const;
  long SizeOfFrame() const;

  VostErr Seek(long long frame);
  // Float reads of a 16-bit file convert its samples to floats in [-1, 1).
  VostErr ReadFloat32Frames(float* buffer, long long* ioFrames);
  VostErr ReadSInt16Frames(short* buffer, long long* ioFrames);
  VostErr ReadSInt24Frames(void* buffer, long long* ioFrames);
  VostErr ReadSInt24PaddedFrames(void* buffer, long long* ioFrames);
  VostErr WriteSInt16Frames(const short* buffer, long long frames);
  VostErr WriteFloat32Frames(const float* buffer, long long frames);
  // Frames the file does not hold are zeroed and reported as a read error.
  VostErr ReadFloat32ContentToFlatBuffer(float* buffer, long long pos, long long frames);
  VostErr WriteFloat32FramesFromFlatBuffer(const float* buffer, long long pos, long long frames);
  VostErr ReadFloat32ContentToRingBuffer(float* ring, long log2Frames, long long ringPos,
                                         long long filePos, long long frames);
  VostErr Close();

 private:
  VostErr OpenRead(const std::string& path, OpenMode mode);
  // Writes a new file: the chunk file `maker` makes in its folder when one is given, else a
  // file made new at `path`.
  VostErr OpenWrite(const std::string& path, OpenMode mode, uint32_t rate, uint32_t channels,
                    int32_t fmt, const MEChunkFileDocument* maker = nullptr);
  VostErr WriteHeader();
  void ResetHeader();

  int fOpenMode = kClosed;
  std::FILE* fFile = nullptr;
  uint32_t fMagic = 0;
  uint32_t fVersion = 0;
  uint32_t fFrameRate = 0;
  uint32_t fNbChannels = 0;
  int32_t fFmt = kMEMTGAAudioFileFmtFloat32;
  int64_t fNbFrames = 0;
  // Byte-order staging for writes, so that writing never allocates.
  std::unique_ptr<uint32_t[]> fSwapBuffer;
};
