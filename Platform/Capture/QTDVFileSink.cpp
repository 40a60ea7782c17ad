#include "Platform/Capture/QTDVFileSink.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

QTDVFileSink::~QTDVFileSink()
{
  if (fFile >= 0)
    ::close(fFile);
}

QTStatus QTDVFileSink::Open(bool)
{
  if (fFile >= 0)
    return kQTParamErr;
  // The sink is a stream, not a document: it is written in place. A symbolic link in its
  // place is refused rather than followed.
  fFile = ::open(fPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  return fFile >= 0 ? kQTNoErr : (errno == ENOENT ? kQTFileNotFoundErr : kQTIOErr);
}

QTStatus QTDVFileSink::WriteFrame(const uint8_t* frame, size_t size)
{
  if (fFile < 0)
    return kQTParamErr;
  while (size > 0) {
    const ssize_t written = ::write(fFile, frame, size);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return kQTIOErr;
    frame += written;
    size -= size_t(written);
  }
  return kQTNoErr;
}

QTStatus QTDVFileSink::Close()
{
  if (fFile < 0)
    return kQTNoErr;
  const int file = fFile;
  fFile = -1;
  const bool flushed = ::fsync(file) == 0 || errno == EINVAL;
  return ::close(file) == 0 && flushed ? kQTNoErr : kQTIOErr;
}
