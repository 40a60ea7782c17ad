#pragma once
// The waveform picture of an audio clip, without Qt: the ramps that give a column its soft
// edges, one channel's lane drawn column by column into an RGBA bitmap, the stereo layout,
// and the rules that decide which frames the picture covers and when it is rebuilt.
//
// Bitmaps are rows of 4-byte pixels written red, green, blue, alpha in that byte order,
// whatever the machine's word order; row 0 is the top row. Higher sample values go to
// higher row numbers.

#include <cstdint>
#include <optional>

#include "Source/MI/Model/MITimelineScale.h"
#include "Source/Vost/VostTime.h"
#include "Source/Vost/_ME/MEAudioClipData.h"

// A pixel as a word: red in the most significant byte, then green, blue, alpha.
using MIWaveformPixel = uint32_t;
inline constexpr MIWaveformPixel MIMakeWaveformPixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return (uint32_t{r} << 24) | (uint32_t{g} << 16) | (uint32_t{b} << 8) | a;
}
inline constexpr MIWaveformPixel kMIWaveformRulePixel = MIMakeWaveformPixel(128, 128, 128);
// The fewest rows a waveform bitmap has; a lower body gets this many, drawn squeezed.
inline constexpr int kMIWaveformMinRows = 16;

// Adds to each of the `n` cells its share of a function that is 0 before x0, rises
// linearly to `a` at x1 and stays at `a` after it. Positions are held to [0, n) first, so no
// input writes outside the buffer.
void MIWaveformAddRamp(int n, float* cells, float x0, float x1, float a);

// The row position of a sample value in a lane `h` rows high, from `base`: values beyond
// ±1 stay at the lane's ends, and a value that is not a number or infinite counts as 0.
float MIWaveformRowPosition(float value, float base, int h);

// A bitmap to draw into: `rowBytes` bytes a row (at least 4 × width).
struct MIWaveformBitmap {
  uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  long rowBytes = 0;
};

// Draws one channel into rows [row, row + h) of every column: column c blends from the
// background to the waveform colour by how much of each row lies between the minimum and
// the maximum line from point c to point c + 1 (points[c × stride]); so `width` + 1 points
// are read. A silent column draws a band about 1.5 rows thick across the lane's middle.
void MIDrawWaveformLane(const MIWaveformBitmap& bitmap, int row, int h, const MEAudioClipDataPreviewPoint* points,
                        long stride, MIWaveformPixel waveform, MIWaveformPixel background);

// The rows of a stereo bitmap H rows high: the second channel on top, one background row,
// the first channel, two grey rules at the bottom.
struct MIStereoLayout {
  int secondChannelRows = 0;  // A = ⌈(H − 3) / 2⌉, from row 0
  int firstChannelRows = 0;   // B = ⌊(H − 3) / 2⌋, from row A + 1
};
MIStereoLayout MIStereoWaveformLayout(int H);

// Fills a whole bitmap: every pixel background, then (with points) the stereo layout with
// point stride 2, or one lane over all rows with stride 1. `points` holds (width + 1) ×
// channels points; none leaves the plain background.
void MIDrawWaveformBitmap(const MIWaveformBitmap& bitmap, int channels, const MEAudioClipDataPreviewPoint* points,
                          MIWaveformPixel waveform, MIWaveformPixel background);

// What an existing picture covers: frames [start, endx) from the clip's start, over
// `width` columns and `height` pixels as requested.
struct MIWaveformCoverage {
  VostTime start = 0;
  VostTime endx = 0;
  double width = 0.0;
  double height = 0.0;
};

// The picture to build for frames [from, to) drawn `width` × `height` pixels, or none when
// the present one serves (it is at least as fine, covers the range and has that height) or
// when a frame takes two pixels or more (then nothing is built).
struct MIWaveformBuild {
  int64_t framesPerColumn = 1;  // F
  int64_t firstColumn = 0;
  int64_t columns = 0;
  int rows = kMIWaveformMinRows;  // H, at least 16
  double height = 0.0;            // as requested: the picture's own height
  VostTime start = 0;             // what the new picture covers
  VostTime endx = 0;
};
std::optional<MIWaveformBuild> MIPlanWaveformImage(VostTime from, VostTime to, double width, double height,
                                                   const std::optional<MIWaveformCoverage>& present);

// The frames a redraw of `redrawX`..+`redrawWidth` needs from a body at `bodyX`, `bodyWidth`
// wide, showing a clip of `duration` frames, and the width to draw them at; none for an
// empty clip or body.
struct MIWaveformRange {
  VostTime from = 0;
  VostTime to = 0;
  double width = 0.0;
  double framesPerPixel = 0.0;
};
std::optional<MIWaveformRange> MIWaveformRedrawRange(VostTime duration, double bodyX, double bodyWidth, double redrawX,
                                                     double redrawWidth);

// The part of a picture (in its own units, x from the left, y from the bottom) that shows
// frames [from, to) at rows `y`..+`h` of the body.
MIPixelRect MIWaveformSourceRect(const MIWaveformCoverage& picture, VostTime from, VostTime to, double y, double h);
