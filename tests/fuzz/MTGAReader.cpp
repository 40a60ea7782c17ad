// Internal audio files from outside: the header probe and every read path must refuse or
// read whatever bytes they are given, never crash or run past a buffer.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Source/Vost/_ME/MEMTGAAudioFile.h"

namespace {

// The input lives in an anonymous in-memory file, reached by path through /proc: no
// temporary file is left behind, whatever way the run ends.
int ScratchFd() {
  static const int fd = memfd_create("mtga-fuzz", MFD_CLOEXEC);
  return fd;
}

std::string ScratchPath() { return "/proc/self/fd/" + std::to_string(ScratchFd()); }

bool PutInput(const uint8_t* data, size_t size) {
  const int fd = ScratchFd();
  if (fd < 0 || ftruncate(fd, 0) != 0) return false;
  return size == 0 || pwrite(fd, data, size, 0) == ssize_t(size);
}

void ExerciseReads(MEMTGAAudioFile& file, const uint8_t* data, size_t size) {
  const long long frames = file.GetNbFrames();
  const size_t channels = file.GetNbChannels();
  std::vector<float> floats(64 * channels);
  std::vector<short> shorts(64 * channels);
  const long long seek = size > 0 ? data[0] % 70 : 0;
  long long n = 64;
  file.Seek(seek);
  file.ReadFloat32Frames(floats.data(), &n);
  n = 64;
  file.Seek(frames > 0 ? frames - 1 : 0);
  file.ReadSInt16Frames(shorts.data(), &n);
  file.ReadFloat32ContentToFlatBuffer(floats.data(), seek, 64);
  file.ReadFloat32ContentToRingBuffer(floats.data(), 6, size > 1 ? data[1] : 0, seek, 64);
  file.ReadFloat32ContentToRingBuffer(floats.data(), 6, 63, frames + 5, 70);
  file.GetDurationSec();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!PutInput(data, size)) return 0;
  const std::string path = ScratchPath();

  long channels = 0;
  long long frames = 0;
  try {
    MEMTGAAudioFile::GetFileInfo(path.c_str(), &channels, &frames);
  } catch (ZzException* e) {
    delete e;
  }
  MEMTGAAudioFile file;
  if (file.OpenReadMTGA(path.c_str()).IsOK()) ExerciseReads(file, data, size);
  file.Close();
  return 0;
}
