/*
 * Tells whether a sound file holds little-endian 16-bit integer PCM, judging by its stream
 * description alone, and gives a separate answer when the file cannot be opened or described.
 */
#include "Platform/AudioFile/AudioFileProbe.h"

#include <memory>

#include "Platform/AudioFile/AudioFile.h"

int AudioFileProbeSampleFormat(const std::string& path) {
  std::unique_ptr<AudioFile> file;
  if (AudioFile::Open(path, file) != kAudioFileStatusOK) return kAudioFileProbeNoAnswer;
  AudioStreamBasicDescription format;
  if (file->GetDataFormat(format) != kAudioFileStatusOK) return kAudioFileProbeNoAnswer;
  const bool isShort = format.formatID == kAudioStreamFormatLinearPCM &&
                       (format.formatFlags & kAudioStreamFlagFloat) == 0 &&
                       format.bitsPerChannel == 16;
  // Little-endian is the absence of the big-endian flag, so it counts only together with isShort.
  const bool little = (format.formatFlags & kAudioStreamFlagBigEndian) == 0;
  return isShort && little ? kAudioFileProbeLittleEndianShort : kAudioFileProbeOtherFormat;
}
