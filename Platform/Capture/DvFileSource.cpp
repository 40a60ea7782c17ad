#include "Platform/Capture/DvFileSource.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string BaseName(const std::string& path)
{
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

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

DvFileSource::DvFileSource(std::string path, Options options) : fPath(std::move(path)), fOptions(options) {}

DvFileSource::~DvFileSource()
{
  Stop();
}

std::string DvFileSource::GetName() const
{
  return "DV file " + BaseName(fPath);
}

bool DvFileSource::Start(Receiver receiver)
{
  Stop();
  ClearError();
  const std::string name = "\"" + BaseName(fPath) + "\"";
  fFile = ::open(fPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fFile < 0) {
    Fail(DvSourceError::kOpenFailed, "The DV file " + name + " could not be opened (" + std::strerror(errno) + ").");
    return false;
  }
  struct stat info {};
  uint8_t header[kDvBlockSize] = {};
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
  if (info.st_size % frameSize != 0) {
    Fail(DvSourceError::kTruncated, "The DV file " + name + " ends in the middle of a frame.");
    ::close(fFile);
    fFile = -1;
    return false;
  }
  fFrameCount = int64_t(info.st_size / frameSize);
  fReceiver = std::move(receiver);
  fStopping = false;
  fDelivered.store(0);
  SetState(DvSourceState::kRunning);
  fThread = std::thread([this] { Run(); });
  return true;
}

void DvFileSource::Stop()
{
  {
    std::lock_guard<std::mutex> lock(fLock);
    fStopping = true;
  }
  fWake.notify_all();
  if (fThread.joinable())
    fThread.join();
  if (fFile >= 0)
    ::close(fFile);
  fFile = -1;
  fReceiver = nullptr;
  if (GetState() == DvSourceState::kRunning)
    SetState(DvSourceState::kIdle);
}

void DvFileSource::Run()
{
  const size_t frameSize = DvFrameSize(fSystem);
  const int64_t rateNum = DvRateNum(fSystem);
  const int64_t rateDen = DvRateDen(fSystem);
  std::vector<uint8_t> frame(frameSize);
  DvSound sound;
  const std::string name = "\"" + BaseName(fPath) + "\"";
  const auto start = std::chrono::steady_clock::now();
  int64_t position = 0; // frame in the file
  for (int64_t index = 0;; ++index, ++position) {
    if (position == fFrameCount) {
      if (!fOptions.loop || fFrameCount == 0) {
        SetState(DvSourceState::kEnded);
        return;
      }
      position = 0;
    }
    const int64_t dueMicros = index * 1000000 * rateDen / rateNum;
    {
      std::unique_lock<std::mutex> lock(fLock);
      if (fOptions.speed > 0) {
        const auto due = start + std::chrono::microseconds(int64_t(double(dueMicros) / fOptions.speed));
        fWake.wait_until(lock, due, [this] { return fStopping; });
      }
      if (fStopping)
        return;
    }
    const ssize_t got = ReadAt(fFile, frame.data(), frameSize, off_t(position) * off_t(frameSize));
    if (got < 0) {
      Fail(DvSourceError::kReadFailed, "Reading the DV file " + name + " failed (" + std::strerror(errno) + ").");
      return;
    }
    if (size_t(got) != frameSize) {
      Fail(DvSourceError::kTruncated, "The DV file " + name + " ends in the middle of a frame.");
      return;
    }
    if (!DvDecodeSound(frame.data(), frameSize, fSystem, sound)) {
      Fail(DvSourceError::kNotDV, "Frame " + std::to_string(position + 1) + " of " + name + " is not a DV frame.");
      return;
    }
    DvSourceFrame delivered;
    delivered.data = frame.data();
    delivered.size = frameSize;
    delivered.system = fSystem;
    delivered.index = index;
    delivered.timeStamp = dueMicros;
    delivered.sound = &sound;
    fReceiver(delivered);
    fDelivered.fetch_add(1, std::memory_order_relaxed);
  }
}
