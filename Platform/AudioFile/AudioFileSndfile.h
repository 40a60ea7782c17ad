#pragma once
// A sound file handled by libsndfile: every file opened for reading, and the WAVE and AIFF
// files created for writing.
#include <sndfile.h>

#include "Platform/AudioFile/AudioFile.h"

class AudioFileSndfile final : public AudioFile {
 public:
  static AudioFileStatus OpenRead(const std::string& path, std::unique_ptr<AudioFile>& file);
  // Takes over `fd`, a new empty file (closed on failure too); the format has been checked
  // by the caller.
  static AudioFileStatus OpenWrite(int fd, int sndfileFormat,
                                   const AudioStreamBasicDescription& format,
                                   std::unique_ptr<AudioFile>& file);
  ~AudioFileSndfile() override;

  AudioFileStatus GetDataFormat(AudioStreamBasicDescription& format) const override;
  AudioFileStatus GetPacketCount(uint64_t& packets) const override;
  AudioFileStatus ReadBytes(int64_t offset, uint32_t& ioBytes, void* buffer) override;
  AudioFileStatus WriteBytes(int64_t offset, uint32_t bytes, const void* buffer) override;
  AudioFileStatus Close() override;

  // The sndfile format code for a stream description in a file type, or 0 when the type
  // cannot hold it.
  static int SndfileFormatFor(uint32_t fileType, const AudioStreamBasicDescription& format);

 private:
  AudioFileSndfile(SNDFILE* file, const SF_INFO& info, bool writing);
  void DescribeData();

  SNDFILE* fFile = nullptr;
  SF_INFO fInfo{};
  bool fWriting = false;
  int fFd = -1;  // our descriptor of the file, closed after libsndfile is done with it
  AudioStreamBasicDescription fFormat;
  int64_t fPosition = 0;  // byte offset into the audio data where the stream stands
};
