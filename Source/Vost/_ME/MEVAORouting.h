#pragma once
// Which virtual audio output an object feeds: its number, and whether it is one of the
// stereo outputs or one of the mono ones.

#include <cstdint>

struct MEVAORouting {
  int32_t index = 0;
  bool bStereo = true;
  bool operator==(const MEVAORouting&) const = default;
};
