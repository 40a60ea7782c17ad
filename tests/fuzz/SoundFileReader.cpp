// Sound files from outside, read in place: whatever libsndfile makes of the bytes, the
// description checks, the converter and the piecewise reads must refuse or read it safely.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Source/Vost/_ME/MESFPAudioFile.h"
#include "tests/support/TestFolder.h"

namespace {

// The reader resolves its path to a file reference, so the input needs a real name: a
// file in a private folder made for this input and removed with it, so that nothing is left
// behind however the run ends between two inputs.
class ScratchInput {
 public:
  ScratchInput(const uint8_t* data, size_t size) {
    if (fFolder.Path().empty()) return;
    std::FILE* out = std::fopen(Path().c_str(), "wb");
    if (out == nullptr) return;
    const bool written = std::fwrite(data, 1, size, out) == size;
    fReady = std::fclose(out) == 0 && written;
  }
  bool Ready() const { return fReady; }
  std::string Path() const { return fFolder.File("input"); }

 private:
  TestFolder fFolder{"strovane-sfp-fuzz"};
  bool fReady = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ScratchInput input(data, size);
  if (!input.Ready()) return 0;
  const std::string path = input.Path();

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
