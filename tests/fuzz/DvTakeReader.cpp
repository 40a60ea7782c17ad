// The take play-back on arbitrary bytes taken as a take movie: one frame read on its own, then
// the whole take played as fast as it goes. Nothing may crash; what is delivered must be whole
// frames with sound of a sane size.
#include "Platform/Capture/DvTakeSource.h"

#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const int file = memfd_create("take", 0);
  if (file < 0)
    return 0;
  if (::write(file, data, size) == ssize_t(size)) {
    const std::string path = "/proc/self/fd/" + std::to_string(file);
    std::vector<uint8_t> frame;
    DvSystem system = DvSystem::kUnknown;
    if (DvTakeSource::ReadFrame(path, 0, frame, system) && frame.size() != DvFrameSize(system))
      std::abort();
    DvTakeSource source(path, 0);
    if (source.Start([](const DvSourceFrame& delivered) {
          if (delivered.size != DvFrameSize(delivered.system) ||
              delivered.sound->samples.size() != size_t(delivered.sound->frames) * 2)
            std::abort();
        })) {
      while (source.GetState() == DvSourceState::kRunning)
        ::usleep(100);
    }
    source.Stop();
  }
  ::close(file);
  return 0;
}
