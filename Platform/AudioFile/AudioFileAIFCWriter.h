#pragma once
// Writes AIFC files ourselves: uncompressed big-endian integers ('NONE') and big-endian
// floats ('fl32', 'fl64'), which libsndfile only writes as plain AIFF or not at all.
#include <cstdio>

#include "Platform/AudioFile/AudioFile.h"

class AudioFileAIFCWriter final : public AudioFile {
 public:
  // The compression type for the format, or 0 when AIFC cannot hold it here.
  static uint32_t CompressionTypeFor(const AudioStreamBasicDescription& format);
  // Takes over `fd`, a new empty file, and writes the header.
  static AudioFileStatus Open(int fd, const AudioStreamBasicDescription& format,
                              std::unique_ptr<AudioFile>& file);
  ~AudioFileAIFCWriter() override;

  AudioFileStatus GetDataFormat(AudioStreamBasicDescription& format) const override;
  AudioFileStatus GetPacketCount(uint64_t& packets) const override;
  AudioFileStatus ReadBytes(int64_t offset, uint32_t& ioBytes, void* buffer) override;
  AudioFileStatus WriteBytes(int64_t offset, uint32_t bytes, const void* buffer) override;
  AudioFileStatus Close() override;

 private:
  AudioFileAIFCWriter(std::FILE* stream, const AudioStreamBasicDescription& format);
  AudioFileStatus WriteHeader(uint32_t frames, uint32_t dataBytes);

  std::FILE* fStream = nullptr;
  AudioStreamBasicDescription fFormat;
  long fDataStart = 0;
  uint64_t fDataEnd = 0;  // bytes of audio data written so far, furthest offset
  bool fFailed = false;
};
