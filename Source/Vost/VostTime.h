#pragma once
// The three times with a fixed meaning throughout the document model, on top of VostTime
// (a signed count of audio sample frames).

#include <cstdint>
#include <limits>

#include "Source/Vost/Archive/VostArchiveHandler.h"

// Not given, or a cache not computed, or an object that shows nothing.
inline constexpr VostTime kVostUndefinedTime = std::numeric_limits<int64_t>::min() + 1;
// The start of a range that begins before anything; what a lookup finds when it finds nothing.
inline constexpr VostTime kVostEarliestTime = std::numeric_limits<int64_t>::min() + 2;
// The end of a range that ends after everything.
inline constexpr VostTime kVostLatestTime = std::numeric_limits<int64_t>::max();

// A slice bound that stands for "from the object's own start".
inline constexpr bool VostIsOpenStart(VostTime t) {
  return t == kVostUndefinedTime || t == kVostEarliestTime;
}

// A slice bound that stands for "to the object's own end".
inline constexpr bool VostIsOpenEnd(VostTime t) {
  return t == kVostUndefinedTime || t == kVostLatestTime;
}

// a + b held within the 64-bit range: times read from a document can be anything.
inline VostTime VostAddTimes(VostTime a, VostTime b) {
  VostTime sum = 0;
  if (!__builtin_add_overflow(a, b, &sum))
    return sum;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}
