/*
 * Opens sound files for reading through AudioFileSndfile, and creates new ones for writing. Create
 * checks type and format before it touches the disk, then hands the new file's descriptor to
 * AudioFileAIFCWriter for AIFC or to AudioFileSndfile for AIFF and WAVE. Both paths clear the
 * caller's pointer first, so an early error leaves it null.
 */
#include "Platform/AudioFile/AudioFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/AudioFile/AudioFileAIFCWriter.h"
#include "Platform/AudioFile/AudioFileSndfile.h"

AudioFileStatus AudioFile::Open(const std::string& path, std::unique_ptr<AudioFile>& file) {
  file.reset();
  return AudioFileSndfile::OpenRead(path, file);
}

AudioFileStatus AudioFile::Create(const std::string& path, uint32_t fileType,
                                  const AudioStreamBasicDescription& format,
                                  std::unique_ptr<AudioFile>& file) {
  file.reset();
  if (fileType != kAudioFileTypeAIFF && fileType != kAudioFileTypeAIFC &&
      fileType != kAudioFileTypeWAVE) {
    return kAudioFileStatusUnsupportedFileType;
  }
  const bool ownAIFC = fileType == kAudioFileTypeAIFC;
  const int sndfileFormat = ownAIFC ? 0 : AudioFileSndfile::SndfileFormatFor(fileType, format);
  // Zero from the chosen writer's lookup means it cannot hold the format. Refusing here, before
  // open, leaves no empty file behind.
  if (ownAIFC ? AudioFileAIFCWriter::CompressionTypeFor(format) == 0 : sndfileFormat == 0) {
    return kAudioFileStatusUnsupportedDataFormat;
  }
  // O_EXCL makes "the name is taken" an atomic answer, with no window for a race.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return kAudioFileStatusNameTaken;
    if (errno == ENOENT || errno == ENOTDIR) return kAudioFileStatusNotFound;
    if (errno == ENOSPC) return kAudioFileStatusDiskFull;
    return kAudioFileStatusIOError;
  }
  const AudioFileStatus status = ownAIFC
                                     ? AudioFileAIFCWriter::Open(fd, format, file)
                                     : AudioFileSndfile::OpenWrite(fd, sndfileFormat, format, file);
  // O_EXCL guarantees that this call created the file, so removing it after a failed start cannot
  // delete an earlier one.
  if (status != kAudioFileStatusOK) ::unlink(path.c_str());
  return status;
}
