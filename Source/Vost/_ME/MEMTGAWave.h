#pragma once
// A recording's internal audio file written out as a WAVE file that any player and the
// import open. A recorder that was killed leaves its file with the header's frame count
// still 0: the frames are those the file holds, whole frames only.
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>

struct MEMTGAWaveResult {
  bool ok = false;
  int64_t frames = 0;       // the frames written (and read back)
  uint32_t rate = 0;
  uint32_t channels = 0;
  std::string failure;      // why not, when !ok
};

// The frames the internal file at `path` holds after its header, whole frames only, whatever
// the header's count says; -1 when the file is not an internal audio file.
int64_t MEMTGAFramesPresent(const std::string& path);

// Writes the frames of the internal file `source` into a new WAVE file `destination` (which
// must not exist: nothing there is replaced) with its rate, channels and sample format
// (16-bit integers or 32-bit floats, unchanged), then reads the WAVE file back and compares
// every sample with the source. The file appears at `destination` only once it is complete
// and matches; on any failure nothing is left there. `progress`, when given, hears the
// fraction of the work done (0 to 1) as it goes.
MEMTGAWaveResult MEWriteMTGAAsWave(const std::string& source, const std::string& destination,
                                   const std::function<void(double)>& progress = {});

// True when the regular file `wave` (not a link) is a WAVE file holding every frame of the
// internal file `source`, sample for sample: a conversion made whole.
bool MEMTGAWaveMatches(const std::string& source, const std::string& wave,
                       const std::function<void(double)>& progress = {});

// Where the bytes of a WAVE file being written go: pwrite by default; tests install one that
// fails to fake a full disk. Answers the function installed before (empty: the default).
using MEWaveWriteFunction = std::function<ssize_t(int file, const void* data, size_t size, off_t offset)>;
MEWaveWriteFunction MESetWaveWriteFunction(MEWaveWriteFunction write);
