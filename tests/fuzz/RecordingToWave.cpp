// The conversion of a recording's internal audio file to a WAVE file, on arbitrary bytes
// taken as such a file (a recorder killed part way leaves its header's frame count at 0).
// Nothing may crash; a conversion that succeeds leaves a WAVE file that holds every frame,
// one that fails leaves nothing at its destination.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Source/Vost/_ME/MEMTGAWave.h"
#include "tests/fuzz/FuzzScratch.h"

namespace {

const std::string& WaveFolder()
{
  static const FuzzScratchFolder folder("recording-wave-fuzz");
  return folder.path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string source = WaveFolder() + "/mtgaudiochunk0x0.mtga", destination = WaveFolder() + "/sound.wav";
  if (!FuzzWriteFile(source, data, size))
    return 0;
  const int64_t frames = MEMTGAFramesPresent(source);
  const MEMTGAWaveResult made = MEWriteMTGAAsWave(source, destination);
  struct stat st {};
  const bool exists = ::lstat(destination.c_str(), &st) == 0;
  if (made.ok) {
    if (!exists || made.frames != frames || !MEMTGAWaveMatches(source, destination))
      std::abort();
  } else if (exists) {
    std::abort();
  }
  ::unlink(destination.c_str());
  ::unlink(source.c_str());
  return 0;
}
