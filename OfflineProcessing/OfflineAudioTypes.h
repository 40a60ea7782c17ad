#pragma once
// What every offline processing file shares: frame times, error helpers and block sizes.
#include <cstdint>

#include "Zz/ZzException.h"

using VostTime = int64_t;

// Frames moved per block by the sample-wise processors, and the most any block holds.
inline constexpr VostTime kOfflineBlockFrames = 32768;

inline VostErr OfflineErr(int32_t code) { return VostErr{code, 0}; }
