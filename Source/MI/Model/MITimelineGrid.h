#pragma once
// The timeline's grid and the preferences it follows: the unit of the time grid (a
// preference in seconds, or the ruler's unit), the spacing of the position grid, and where
// their lines fall in a rectangle. The pending rectangle that collects the invalidations of
// every timeline view while a command runs is MIRedrawDeferral's.
//
// Values read from preferences are outside input: a spacing, index or unit that the tables
// do not know falls back to a known one, and a unit of zero draws nothing rather than loop.

#include <cstdint>
#include <optional>
#include <vector>

#include "Source/MI/Model/MIRedrawDeferral.h"
#include "Source/MI/Model/MITime.h"
#include "Source/MI/Model/MITimelineScale.h"

// The preference bits of "gridShowMask".
inline constexpr uint32_t kMIGridShowTime = 1;
inline constexpr uint32_t kMIGridShowVPos = 2;
inline constexpr uint32_t kMIGridShowObjectTimes = 4;
inline constexpr uint32_t kMIGridShowObjectVPos = 8;

// The preference bits of "snapOptionsMask".
inline constexpr uint32_t kMISnapTimeGrid = 1;
inline constexpr uint32_t kMISnapObjectTimes = 2;
inline constexpr uint32_t kMISnapPositions = 4;
inline constexpr uint32_t kMISnapVPosGrid = 8;
inline constexpr uint32_t kMISnapObjectVPos = 16;

// The preferences the timeline's drawing and snapping read, filled by the window from the
// user's settings.
struct MITimelinePreferences {
  uint32_t gridShowMask = 0;
  int32_t horizontalGridSpacing = 0;
  int32_t gridVSpacingIndex = 0;
  uint32_t snapOptionsMask = kMISnapTimeGrid | kMISnapObjectTimes | kMISnapPositions | kMISnapVPosGrid | kMISnapObjectVPos;
  // "perfOptionsMask" bit 4: the workspace colour alone, without the window's background.
  bool uniformBackground = true;
};

// The grid unit of a "horizontalGridSpacing" value from 1 to 5 (1, 10 or 30 seconds, 1 or
// 2 minutes; any other value is 1 second) in frames: a document time counted from 0 by the
// document's rates, `zero`'s. At 29.97 frames per second these are time-code seconds, so
// ten of them are 300 video frames: 480,480 frames at 48 kHz. The value 0 means the
// ruler's unit and is the caller's to handle.
double MIHorizontalGridUnit(int32_t spacing, MITime zero);
// The position-grid spacing of "gridVSpacingIndex" (27, 55, 110, 100), the index clamped
// to the table.
MIVPos MIGridVSpacing(int32_t index);
// The unit of the time grid in frames: `unitFrames` doubled while narrower than 10 pixels.
// None for a unit that is not a positive finite number, or one that never grows wide
// enough (a scale that maps everything to zero pixels).
std::optional<double> MIGridTimeUnit(double unitFrames, const MITimelineScale& scale);
// The times of the time-grid lines strictly inside (t0, t1), from one unit past t0's
// multiple of `unit` truncated toward zero (so no line at zero when t0 lies just left of
// it). Empty for a unit that is not positive; at most `maxLines` lines.
std::vector<double> MIGridTimeLines(double t0, double t1, double unit, size_t maxLines = 1 << 16);
// The positions of the position-grid lines from one spacing past B's multiple of `spacing`
// truncated toward zero (none at zero when B lies just below it), while below T. Empty for a spacing that is not positive; at most `maxLines`.
std::vector<MIVPos> MIGridVPosLines(MIVPos bottom, MIVPos top, MIVPos spacing, size_t maxLines = 1 << 16);

