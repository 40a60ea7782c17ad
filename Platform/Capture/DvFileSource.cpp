/*
 * Replays a DV file in two stages: Start validates it on the caller's thread, then Run plays it on
 * the thread of the base class. Start settles the descriptor, system and frame count before that
 * thread exists, so Run reads them without a lock. Each pass of Run waits for the due time, reads
 * a frame, decodes its sound and delivers it. An error or the end of the file finishes the thread,
 * but the descriptor stays open until Stop.
 */
#include "Platform/Capture/DvFileSource.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Reads exactly `size` bytes at `offset`; answers the count read (short at the end of the
// file) or -1 with errno set.
ssize_t ReadAt(int file, uint8_t* data, size_t size, off_t offset)
{
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(file, data + done, size - done, offset + off_t(done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return -1;
    if (n == 0)
      break;
    done += size_t(n);
  }
  return ssize_t(done);
}

} // namespace

DvFileSource::DvFileSource(std::string path) : DvFileSource(std::move(path), Options()) {}

DvFileSource::DvFileSource(std::string path, Options options)
    : DvPacedSource(options.speed), fPath(std::move(path)), fOptions(options) {}

DvFileSource::~DvFileSource()
{
  // The thread uses this object's members, so it has to be joined before they are destroyed.
  Stop();
}

std::string DvFileSource::GetName() const
{
  return "DV file " + DvBaseName(fPath);
}

bool DvFileSource::Start(Receiver receiver)
{
  Stop();
  ClearError();
  const std::string name = "\"" + DvBaseName(fPath) + "\"";
  fFile = ::open(fPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fFile < 0) {
    Fail(DvSourceError::kOpenFailed, "The DV file " + name + " could not be opened (" + std::strerror(errno) + ").");
    return false;
  }
  struct stat info {};
  uint8_t header[kDvBlockSize] = {};
  // The frame count comes from st_size, which tells nothing about the content of a pipe or device,
  // so these are refused.
  const bool regular = ::fstat(fFile, &info) == 0 && S_ISREG(info.st_mode);
  fSystem = regular && ReadAt(fFile, header, sizeof header, 0) == ssize_t(sizeof header)
                ? DvSystemOfHeader(header, sizeof header)
                : DvSystem::kUnknown;
  if (fSystem == DvSystem::kUnknown) {
    Fail(DvSourceError::kNotDV, "The file " + name + " is not a DV file.");
    ::close(fFile);
    fFile = -1;
    return false;
  }
  const off_t frameSize = off_t(DvFrameSize(fSystem));
  // For PAL, 1440000 bytes make 10 frames, while 1440080 leave 80 over and are refused.
  if (info.st_size % frameSize != 0) {
    Fail(DvSourceError::kTruncated, "The DV file " + name + " ends in the middle of a frame.");
    ::close(fFile);
    fFile = -1;
    return false;
  }
  fFrameCount = int64_t(info.st_size / frameSize);
  StartThread(std::move(receiver), [this] { Run(); });
  return true;
}

void DvFileSource::Stop()
{
  // Join first: Run may still be reading from the descriptor.
  StopThread();
  if (fFile >= 0)
    ::close(fFile);
  fFile = -1;
}

void DvFileSource::Run()
{
  const size_t frameSize = DvFrameSize(fSystem);
  std::vector<uint8_t> frame(frameSize);
  DvSound sound;
  const std::string name = "\"" + DvBaseName(fPath) + "\"";
  const auto start = std::chrono::steady_clock::now();
  int64_t position = 0; // frame in the file
  // When looping, index keeps growing while position wraps, so due times do not jump back: with
  // 100 frames in the file, index 100 reads position 0.
  for (int64_t index = 0;; ++index, ++position) {
    if (position == fFrameCount) {
      if (!fOptions.loop || fFrameCount == 0) {
        SetState(DvSourceState::kEnded);
        return;
      }
      position = 0;
    }
    if (!WaitForFrame(start, index, fSystem))
      return;
    const ssize_t got = ReadAt(fFile, frame.data(), frameSize, off_t(position) * off_t(frameSize));
    if (got < 0) {
      Fail(DvSourceError::kReadFailed, "Reading the DV file " + name + " failed (" + std::strerror(errno) + ").");
      return;
    }
    // Start found whole frames, so a short read here means the file has shrunk since.
    if (size_t(got) != frameSize) {
      Fail(DvSourceError::kTruncated, "The DV file " + name + " ends in the middle of a frame.");
      return;
    }
    if (!DvDecodeSound(frame.data(), frameSize, fSystem, sound)) {
      Fail(DvSourceError::kNotDV, "Frame " + std::to_string(position + 1) + " of " + name + " is not a DV frame.");
      return;
    }
    Deliver(frame.data(), frameSize, fSystem, index, sound);
  }
}
