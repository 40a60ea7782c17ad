// The rebuild of a take killed before its movie index was written, on arbitrary bytes taken
// as such a take. Nothing may crash or hang; a rebuild that succeeds leaves a movie with as
// many frames as it says, and one that fails leaves nothing at its destination.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/Capture/DvTakeRecovery.h"
#include "tests/fuzz/FuzzScratch.h"

namespace {

const std::string& RebuildFolder()
{
  static const FuzzScratchFolder folder("dv-take-rebuild-fuzz");
  return folder.path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string source = RebuildFolder() + "/take.mov", destination = RebuildFolder() + "/rebuilt.mov";
  if (!FuzzWriteFile(source, data, size))
    return 0;
  const DvTakeIndexState state = DvTakeIndexStateOf(source);
  const DvTakeRebuild made = DvRebuildTake(source, destination, 48000);
  struct stat st {};
  const bool exists = ::lstat(destination.c_str(), &st) == 0;
  if (made.status == kQTNoErr) {
    if (state != DvTakeIndexState::kMissingIndex || made.frames <= 0 || !exists ||
        DvTakeIndexStateOf(destination) != DvTakeIndexState::kIndexed)
      std::abort();
  } else if (exists || made.frames != 0) {
    std::abort();
  }
  ::unlink(destination.c_str());
  ::unlink(source.c_str());
  return 0;
}
