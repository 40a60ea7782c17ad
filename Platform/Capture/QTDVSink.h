#pragma once
// Where a DV output stream goes: whole DIF frames (144000 bytes for PAL, 120000 for NTSC),
// in order, from the output's own thread.

#include <cstddef>
#include <cstdint>

#include "Platform/Movie/QTTypes.h"

class QTDVSink {
public:
  virtual ~QTDVSink() = default;
  // Prepares the sink for a stream of the given system. Non-zero fails.
  virtual QTStatus Open(bool pal) = 0;
  // One DIF frame. Non-zero fails; the stream then ends.
  virtual QTStatus WriteFrame(const uint8_t* frame, size_t size) = 0;
  // Flushes and releases; called once after a successful Open.
  virtual QTStatus Close() = 0;
};
