// Sound files from outside, read in place: whatever libsndfile makes of the bytes, the
// description checks, the converter and the piecewise reads must refuse or read it safely.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Source/Vost/_ME/MESFPAudioFile.h"

namespace {

const std::string& ScratchPath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir != nullptr ? dir : "/tmp") + "/strovane-sfp-fuzz-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd >= 0) close(fd);
    return pattern;
  }();
  return path;
}

struct RemoveScratchAtExit {
  ~RemoveScratchAtExit() { std::remove(ScratchPath().c_str()); }
} gRemoveScratch;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = ScratchPath();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);

  const ZzString name(path.c_str());
  MESFPAudioFile::IsFileSuitableForRealTime(name);
  MESFPAudioFile file;
  if (!file.OpenRead(name).IsOK()) return 0;
  const long long frames = file.GetNbFrames();
  std::vector<float> buffer(size_t(5000) * file.GetNbChannels());
  const long long start = frames > 0 ? (size > 0 ? data[0] : 0) % frames : 0;
  file.ReadFloat32ContentToFlatBuffer(buffer.data(), start, std::min<long long>(5000, frames - start));
  file.ReadFloat32ContentToRingBuffer(buffer.data(), 12, 4000, frames > 0 ? frames - 1 : 0, 200);
  file.Close();
  return 0;
}
