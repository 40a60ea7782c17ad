// Internal audio files from outside: the header probe and every read path must refuse or
// read whatever bytes they are given, never crash or run past a buffer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Source/Vost/_ME/MEMTGAAudioFile.h"

namespace {

const std::string& ScratchPath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir != nullptr ? dir : "/tmp") + "/strovane-mtga-fuzz-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd >= 0) close(fd);
    return pattern;
  }();
  return path;
}

struct RemoveScratchAtExit {
  ~RemoveScratchAtExit() { std::remove(ScratchPath().c_str()); }
} gRemoveScratch;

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
  const std::string& path = ScratchPath();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);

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
