#pragma once
// Shared helpers of the movie layer's tests: colour-coded movies, effect descriptions and
// still pictures.

#include <cstdint>
#include <string>

#include "support/TestFolder.h"

// The colour of frame k of a colour-coded movie: every channel changes with k, and no two
// frames below 64 share a colour.
struct FrameColour {
  uint8_t r, g, b;
};
FrameColour ColourOfFrame(int k);

// Writes a lossless movie of `frames` frames, each filled with ColourOfFrame(k), at
// frameRateNum / frameRateDen frames per second. With more streams, frame k of stream s has
// ColourOfFrame(k + 20·s). Textured, every channel also runs up a diagonal ramp across the
// picture (±48 around the frame's colour, clamped), so that a misplaced row or column
// shows. Answers false on any FFmpeg failure.
bool WriteColourMovie(const std::string& path, int frames, int width, int height, int frameRateNum,
                      int frameRateDen, int streams = 1, bool textured = false);

#include "Platform/Movie/QTTypes.h"

#include <vector>

// A flattened effect description: 'what' = code, then each tweened parameter as an atom
// holding 'twnt' = 3 and 'data' = {from, to} (raw 32-bit values).
struct TweenedParam {
  QTFourCC type;
  int32_t from;
  int32_t to;
};
std::vector<uint8_t> EffectDescription(QTFourCC code, const std::vector<TweenedParam>& params);

// Writes one picture file (PNG) filled with a colour.
bool WriteStillPicture(const std::string& path, int width, int height, FrameColour colour);
