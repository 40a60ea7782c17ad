#pragma once
// Which virtual audio output an object feeds: its number, and whether it is one of the
// stereo outputs or one of the mono ones. Archived as SInt32 index, then Bool stereo flag.

#include <cstdint>

class VostArchiveHandler;

inline constexpr int32_t kMEVAOCount = 64;

struct MEVAORouting {
  int32_t index = 0;
  bool bStereo = true;
  bool operator==(const MEVAORouting&) const = default;

  bool WriteToArchive(VostArchiveHandler* handler) const;
  // Refuses (ends the read) an index outside 0 to 63.
  void ReadFromArchive(VostArchiveHandler* handler);
};
