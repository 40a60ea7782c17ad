#pragma once
// The arithmetic of the rubber band: the band between two points, the two strips to
// redraw when it changes, which frames it catches, and which objects the selection holds
// under each mode.

#include <cstdint>

#include "Source/MI/Model/MITimelineScale.h"

// How the band combines with the selection held at the press.
enum class MIRubberBandMode : int32_t { kReplace = 0, kToggle = 1, kExtend = 2 };

// The rectangle spanned by two points (origin at the smaller coordinates).
MIPixelRect MIRectWithPoints(MIPixelPoint a, MIPixelPoint b);
// The column strip and the row strip that together cover the difference between the band
// as drawn (`o`) and as it is now (`n`).
void MIRubberBandRedrawStrips(const MIPixelRect& o, const MIPixelRect& n, MIPixelRect* vRect, MIPixelRect* hRect);
// The band catches a frame it overlaps with some area, unless the frame holds the whole
// band (a container the band was drawn inside). Empty bands catch nothing.
bool MIRubberBandCatches(const MIPixelRect& band, const MIPixelRect& frame);
bool MIRubberBandSelects(MIRubberBandMode mode, bool caught, bool wasSelected);
