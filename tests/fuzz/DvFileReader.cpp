// The DV reading on arbitrary bytes: the frame checks and the sound decoder on the bytes as a
// frame, then the replay source on them as a file. Nothing may crash; what is delivered must
// be whole frames with sound of a sane size.
#include "Platform/Capture/DvFileSource.h"

#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const DvSystem system = DvSystemOfHeader(data, size);
  DvSound sound;
  if (DvDecodeSound(data, size, system, sound)) {
    if (sound.samples.size() != size_t(sound.frames) * 2 || (sound.rate == 0) != sound.samples.empty())
      std::abort();
  }

  const int file = memfd_create("dv", 0);
  if (file < 0)
    return 0;
  if (::write(file, data, size) == ssize_t(size)) {
    DvFileSource source("/proc/self/fd/" + std::to_string(file), {.loop = false, .speed = 0});
    if (source.Start([](const DvSourceFrame& frame) {
          if (frame.size != DvFrameSize(frame.system) || frame.sound->samples.size() != size_t(frame.sound->frames) * 2)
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
