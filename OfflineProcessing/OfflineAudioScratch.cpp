/*
 * Keeps interleaved float frames in a nameless temporary file, so that a range can be filtered in
 * several passes without being held in memory. Create opens the file and hands its descriptor to
 * the object, which closes it when destroyed; as no name is left, the system then frees the space.
 * Reads and writes pass their own offsets and depend on no shared file position.
 */
#include "OfflineProcessing/OfflineAudioScratch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace {

// O_TMPFILE where the file system has it; otherwise a named file removed at once.
int OpenUnnamedFile(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // mkostemp overwrites the X's in place, so pattern then holds the real name that unlink needs.
  std::string pattern = (folder / "offline-scratch-XXXXXX").string();
  const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(pattern.c_str());
  return named;
}

bool TransferAll(int fd, char* bytes, size_t size, off_t offset, bool writing) {
  while (size > 0) {
    const ssize_t done = writing ? ::pwrite(fd, bytes, size, offset) : ::pread(fd, bytes, size, offset);
    if (done < 0 && errno == EINTR) continue;
    // Short transfers are continued, but 0 bytes, as at the end of the file, counts as failure,
    // since repeating the call would make no headway.
    if (done <= 0) return false;
    bytes += done;
    size -= size_t(done);
    offset += done;
  }
  return true;
}

}  // namespace

std::unique_ptr<OfflineAudioScratch> OfflineAudioScratch::Create(const std::filesystem::path& folder,
                                                                 long channels, VostErr* err) {
  *err = OfflineErr(kVostOK);
  if (channels < 1) {
    *err = OfflineErr(kVostErrFormatUnsupported);
    return nullptr;
  }
  const int fd = OpenUnnamedFile(folder);
  if (fd < 0) {
    *err = OfflineErr(kVostErrCannotOpenFileForWriting);
    return nullptr;
  }
  return std::unique_ptr<OfflineAudioScratch>(new OfflineAudioScratch(fd, channels));
}

OfflineAudioScratch::~OfflineAudioScratch() { ::close(fFd); }

VostErr OfflineAudioScratch::ReadFrames(float* dst, VostTime start, VostTime n) const {
  if (!IsInside(start, n)) return OfflineErr(kVostErrErrorReadingInFile);
  const size_t frameBytes = sizeof(float) * size_t(fChannels);
  const bool ok = TransferAll(fFd, reinterpret_cast<char*>(dst), size_t(n) * frameBytes,
                              off_t(start) * off_t(frameBytes), false);
  return ok ? OfflineErr(kVostOK) : OfflineErr(kVostErrErrorReadingInFile);
}

VostErr OfflineAudioScratch::WriteFrames(const float* src, VostTime start, VostTime n) {
  if (start < 0 || n < 0) return OfflineErr(kVostErrErrorWritingInFile);
  const size_t frameBytes = sizeof(float) * size_t(fChannels);
  char* bytes = const_cast<char*>(reinterpret_cast<const char*>(src));
  if (!TransferAll(fFd, bytes, size_t(n) * frameBytes, off_t(start) * off_t(frameBytes), true)) {
    return OfflineErr(kVostErrErrorWritingInFile);
  }
  // Rewriting earlier frames keeps the length: after 10000 frames, a write of 1808 .. 5903 leaves
  // it at 10000.
  fDuration = std::max(fDuration, start + n);
  return OfflineErr(kVostOK);
}
