// Movies and sound files from outside, converted track by track into internal audio files:
// whatever the demuxers and decoders make of the bytes, the conversion must either write a
// complete mono or stereo file or throw and leave no file behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "Source/Vost/_ME/MEMTGAAudioFile.h"
#include "Source/Vost/_ME/MEQTSCAudioReader.h"
#include "Zz/ZzException.h"
#include "Zz/ZzString.h"
#include "tests/support/TestFolder.h"

namespace {

void CheckConversion(const std::string& input, int track, unsigned long rate, const std::string& destination) {
  bool converted = true;
  try {
    ME_ConvertQTAudioTrackToMTGAFile(ZzString(input.c_str()), track, ZzString(destination.c_str()), rate, nullptr);
  } catch (ZzException* e) {
    converted = false;
    delete e;
  }
  if (!converted) {
    if (std::filesystem::exists(destination)) std::abort();
    return;
  }
  MEMTGAAudioFile file;
  if (!file.OpenReadMTGA(destination.c_str()).IsOK()) std::abort();
  const unsigned long channels = file.GetNbChannels();
  if (channels < 1 || channels > 2 || file.GetNbFrames() <= 0) std::abort();
  if (rate != 0 && file.GetFrameRate() != rate) std::abort();
  file.Close();
  std::filesystem::remove(destination);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  av_log_set_level(AV_LOG_QUIET);
  TestFolder folder("strovane-track-fuzz");
  const std::string input = folder.File("input");
  std::FILE* out = std::fopen(input.c_str(), "wb");
  if (out == nullptr) return 0;
  const bool written = std::fwrite(data, 1, size, out) == size;
  if (std::fclose(out) != 0 || !written) return 0;
  CheckConversion(input, 1, 48000, folder.File("one.mtga"));
  CheckConversion(input, 2, 0, folder.File("two.mtga"));
  return 0;
}
