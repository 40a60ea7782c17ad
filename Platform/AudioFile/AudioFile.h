#pragma once
// Sound files: AIFF, AIFC and WAVE (and whatever else libsndfile reads) opened in place for
// reading raw audio bytes with their stream description, and AIFF, AIFC and WAVE files
// created for writing raw bytes in a given linear PCM format.
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/AudioFile/AudioFileTypes.h"

class AudioFile {
 public:
  virtual ~AudioFile() = default;

  // Opens an existing sound file read-only.
  static AudioFileStatus Open(const std::string& path, std::unique_ptr<AudioFile>& file);
  // Creates a new file of the type (kAudioFileTypeAIFF, AIFC or WAVE). A file already at the
  // path gives kAudioFileStatusNameTaken; a format the type cannot hold gives
  // kAudioFileStatusUnsupportedDataFormat.
  static AudioFileStatus Create(const std::string& path, uint32_t fileType,
                                const AudioStreamBasicDescription& format,
                                std::unique_ptr<AudioFile>& file);

  // The format of the audio data as stored. Compressed data of variable size reports 0 in
  // its packet and frame sizes.
  virtual AudioFileStatus GetDataFormat(AudioStreamBasicDescription& format) const = 0;
  virtual AudioFileStatus GetPacketCount(uint64_t& packets) const = 0;
  // Raw audio bytes from a byte offset into the audio data (a whole number of frames);
  // `ioBytes` receives what was read, less at the end of the data.
  virtual AudioFileStatus ReadBytes(int64_t offset, uint32_t& ioBytes, void* buffer) = 0;
  // Raw bytes at a byte offset into the audio data, in the file's format.
  virtual AudioFileStatus WriteBytes(int64_t offset, uint32_t bytes, const void* buffer) = 0;
  // Completes the header of a written file; the object may be destroyed afterwards.
  virtual AudioFileStatus Close() = 0;
};
