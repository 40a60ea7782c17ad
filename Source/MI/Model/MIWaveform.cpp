/*
 * Turns minimum and maximum sample points into antialiased RGBA rows, and works out which frames a
 * picture should cover. On the drawing side, MIDrawWaveformBitmap() splits the bitmap into lanes,
 * and each lane maps samples to row positions, adds two opposite ramps into a coverage column and
 * blends two colours by it. On the planning side, a redraw area becomes a frame range, the range
 * becomes a picture to build unless the present one serves, and a source rectangle picks the
 * wanted part of a picture. The functions keep no state between calls.
 */
#include "Source/MI/Model/MIWaveform.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

void MIWaveformAddRamp(int n, float* cells, float x0, float x1, float a) {
  if (n <= 0)
    return;
  // The lane's callers keep 0 <= x0 <= x1 < n; holding them there keeps any input, a
  // damaged overview's included, inside the buffer.
  const float top = std::nextafter(static_cast<float>(n), 0.0f);
  // Finiteness is tested before the clamp, because a NaN would pass through it and has no defined
  // conversion to int. The upper limit is the largest float below n, so truncation gives n − 1 at
  // most.
  auto hold = [&](float x) { return std::isfinite(x) ? std::clamp(x, 0.0f, top) : 0.0f; };
  x0 = hold(x0);
  x1 = hold(x1);
  if (x1 < x0)
    std::swap(x0, x1);
  const int i0 = static_cast<int>(x0);
  const int i1 = static_cast<int>(x1);
  assert(0 <= i0 && i0 <= i1 && i1 < n);
  // The ramp lies within one cell, whose share is `a` times the distance from the ramp's midpoint
  // to the cell's end. From 2.25 to 2.75 with a = 1, cell 2 gets 3 − 2.5 = 0.5.
  if (i0 == i1) {
    cells[i0] += a * (static_cast<float>(i0) + 1.0f - (x0 + x1) / 2.0f);
  } else {
    const float k = 1.0f / (x1 - x0);
    // The part of the first cell that lies after x0; the ramp covers a triangle of that width
    // there.
    const float d = static_cast<float>(i0) + 1.0f - x0;
    float s = a * k * d * d / 2.0f;
    cells[i0] += s;
    for (int i = i0 + 1; i < i1; ++i) {
      s += a * k;
      cells[i] += s;
    }
    // The last cell is full except for the triangle still missing before x1. For a ramp from 0 to
    // 1.5 with a = 1, cell 0 gets 1/3 and cell 1 gets 1 − 1/12, together the 1.25 under the ramp.
    const float e = x1 - static_cast<float>(i1);
    cells[i1] += a * (1.0f - k * e * e / 2.0f);
  }
  // Cells past the ramp get exactly `a`, which lets two opposite ramps cancel to exactly 0 in the
  // lane drawing.
  for (int i = i1 + 1; i < n; ++i)
    cells[i] += a;
}

float MIWaveformRowPosition(float v, float base, int h) {
  if (!std::isfinite(v))
    v = 0.0f;
  // Keeps the upper line inside the lane: with base 1.75 and the 0.25 added for the soft edge, a
  // sample of 1 reaches h − 0.05, just under h.
  const float span = static_cast<float>(h) - 2.05f;
  if (v < -1.0f)
    return base;
  if (v > 1.0f)
    return base + span;
  return base + (v + 1.0f) / 2.0f * span;
}

namespace {

// Shifts take the bytes out by value, so red is written first on any machine; copying the word
// would depend on its byte order.
void PutPixel(uint8_t* p, MIWaveformPixel pixel) {
  p[0] = static_cast<uint8_t>(pixel >> 24);
  p[1] = static_cast<uint8_t>(pixel >> 16);
  p[2] = static_cast<uint8_t>(pixel >> 8);
  p[3] = static_cast<uint8_t>(pixel);
}

uint8_t Component(MIWaveformPixel p, int shift) { return static_cast<uint8_t>(p >> shift); }

}  // namespace

// Builds each column as a +1 ramp at the minimum line and a −1 ramp at the maximum line, so their
// sum is the share of each row between the two. A lane that does not fit in the bitmap is not
// drawn at all.
void MIDrawWaveformLane(const MIWaveformBitmap& bitmap, int row, int h, const MEAudioClipDataPreviewPoint* points,
                        long stride, MIWaveformPixel waveform, MIWaveformPixel background) {
  if (h <= 0 || bitmap.width <= 0 || row < 0 || row + h > bitmap.height)
    return;
  std::vector<float> coverage(static_cast<size_t>(h));
  const float bg[3] = {static_cast<float>(Component(background, 24)), static_cast<float>(Component(background, 16)),
                       static_cast<float>(Component(background, 8))};
  const float wf[3] = {static_cast<float>(Component(waveform, 24)), static_cast<float>(Component(waveform, 16)),
                       static_cast<float>(Component(waveform, 8))};
  // Most rows of a column lie wholly outside or wholly inside the waveform: their pixel is
  // the background's or the waveform's, written whole.
  uint8_t plain[4];
  uint8_t full[4];
  // Setting the low byte forces alpha to 255, matching the blended pixels below.
  PutPixel(plain, background | 0xFFu);
  PutPixel(full, waveform | 0xFFu);
  uint8_t* const lane = bitmap.data + static_cast<long>(row) * bitmap.rowBytes;
  for (int c = 0; c < bitmap.width; ++c) {
    const MEAudioClipDataPreviewPoint& P = points[c * stride];
    // The right-hand point of one column is the left-hand point of the next, so the outline joins
    // up between columns.
    const MEAudioClipDataPreviewPoint& Q = points[(c + 1) * stride];
    float a1 = MIWaveformRowPosition(P.max, 1.75f, h);
    float a2 = MIWaveformRowPosition(Q.max, 1.75f, h);
    // Ordered because the line may fall as well as rise across the column; the ramp runs from the
    // lower to the higher position.
    if (a2 < a1)
      std::swap(a1, a2);
    float b1 = MIWaveformRowPosition(P.min, 0.25f, h);
    float b2 = MIWaveformRowPosition(Q.min, 0.25f, h);
    if (b2 < b1)
      std::swap(b1, b2);
    std::fill(coverage.begin(), coverage.end(), 0.0f);
    // The 0.25 on either side gives a flat line a ramp half a row wide, hence a soft edge. For
    // silence with h = 16 the lines lie at 8.725 and 7.225, and rows 7 and 8 get about 0.77 and
    // 0.73.
    MIWaveformAddRamp(h, coverage.data(), a1 - 0.25f, a2 + 0.25f, -1.0f);
    MIWaveformAddRamp(h, coverage.data(), b1 - 0.25f, b2 + 0.25f, 1.0f);
    uint8_t* p = lane + 4L * c;
    for (int r = 0; r < h; ++r, p += bitmap.rowBytes) {
      const float k = coverage[static_cast<size_t>(r)];
      // Exact comparison works because rows away from both ramps hold only sums of 0, 1 and −1.
      if (k == 0.0f) {
        std::memcpy(p, plain, 4);
      } else if (k == 1.0f) {
        std::memcpy(p, full, 4);
      } else {
        uint8_t blend[4];
        for (int i = 0; i < 3; ++i)
          blend[i] = static_cast<uint8_t>(static_cast<int>(bg[i] + k * (wf[i] - bg[i])) & 0xFF);
        blend[3] = 255;
        std::memcpy(p, blend, 4);
      }
    }
  }
}

MIStereoLayout MIStereoWaveformLayout(int H) {
  // Three rows are set aside for the separator and the two rules; an odd remainder favours the
  // second channel. H = 16 leaves 13 rows, split 7 and 6, and H below 3 gives two empty lanes.
  const int rows = std::max(H - 3, 0);
  return {rows - rows / 2, rows / 2};
}

void MIDrawWaveformBitmap(const MIWaveformBitmap& bitmap, int channels, const MEAudioClipDataPreviewPoint* points,
                          MIWaveformPixel waveform, MIWaveformPixel background) {
  // Any channel count other than 2 is drawn as one lane with consecutive points.
  if (points != nullptr && channels != 2) {
    // The lane covers every row.
    MIDrawWaveformLane(bitmap, 0, bitmap.height, points, 1, waveform, background);
    return;
  }
  uint8_t plain[4];
  PutPixel(plain, background);
  // Needed before the stereo lanes, since the row between them is drawn by neither.
  for (int y = 0; y < bitmap.height; ++y)
    for (int x = 0; x < bitmap.width; ++x)
      std::memcpy(bitmap.data + static_cast<long>(y) * bitmap.rowBytes + 4L * x, plain, 4);
  if (points == nullptr)
    return;
  const MIStereoLayout layout = MIStereoWaveformLayout(bitmap.height);
  // The rules take the last two rows; the test on y matters for a bitmap one row high.
  for (int y = bitmap.height - 2; y < bitmap.height; ++y)
    for (int x = 0; x < bitmap.width; ++x)
      if (y >= 0)
        PutPixel(bitmap.data + static_cast<long>(y) * bitmap.rowBytes + 4L * x, kMIWaveformRulePixel);
  // Points alternate between channels, hence stride 2 and the second channel starting at points +
  // 1. With 16 rows, the second channel fills rows 0–6, row 7 stays background and the first
  // channel fills rows 8–13.
  MIDrawWaveformLane(bitmap, layout.secondChannelRows + 1, layout.firstChannelRows, points, 2, waveform, background);
  MIDrawWaveformLane(bitmap, 0, layout.secondChannelRows, points + 1, 2, waveform, background);
}

std::optional<MIWaveformBuild> MIPlanWaveformImage(VostTime from, VostTime to, double width, double height,
                                                   const std::optional<MIWaveformCoverage>& present) {
  // Written as negated comparisons so that a NaN width is refused too.
  if (!(to > from) || !(width > 0.0))
    return std::nullopt;
  const double fpp = static_cast<double>(to - from) / width;
  if (!(fpp > 0.5))
    return std::nullopt;
  // Rounds to whole frames per column, at least 1; the cap keeps the value within int64_t before
  // the cast.
  const int64_t F = std::max<int64_t>(1, static_cast<int64_t>(std::min(fpp + 0.5, 9.0e18)));
  // The present picture serves if its frames per column do not exceed F; the factor 0.9999
  // forgives rounding in its stored width.
  if (present && present->width > 0.0 &&
      static_cast<double>(present->endx - present->start) / present->width * 0.9999 <= static_cast<double>(F) &&
      present->start <= from && present->endx >= to && present->height == height)
    return std::nullopt;
  MIWaveformBuild build;
  build.framesPerColumn = F;
  // Columns sit on multiples of F, so the picture may reach beyond the range asked for. Frames
  // 1005 to 4995 over 399 pixels give F = 10, columns 100 to 499, and coverage from 1000 to 5000.
  build.firstColumn = from / F;
  const int64_t lastColumn = (to - 1) / F;
  build.columns = lastColumn - build.firstColumn + 1;
  build.rows = std::max(kMIWaveformMinRows, static_cast<int>(std::clamp(height, 0.0, 1.0e6)));
  // Kept as requested, not as the row count, so that the height comparison above matches on the
  // next call even when rows were raised to the minimum.
  build.height = height;
  build.start = build.firstColumn * F;
  build.endx = (lastColumn + 1) * F;
  return build;
}

std::optional<MIWaveformRange> MIWaveformRedrawRange(VostTime duration, double bodyX, double bodyWidth, double redrawX,
                                                     double redrawWidth) {
  if (duration <= 0 || !(bodyWidth > 0.0) || !(redrawWidth > 0.0))
    return std::nullopt;
  const double fpp = static_cast<double>(duration) / bodyWidth;
  const double D = static_cast<double>(duration);
  // Clamped while still a double, so a redraw area far outside the body cannot overflow the cast.
  auto frames = [&](double pixels) { return std::clamp(std::trunc(pixels * fpp), -1.0, D); };
  // The left edge rounds down and the right edge up, to whole pixels. With 1000 frames over 100
  // pixels at x = 50, a redraw at 72.5 of width 20 covers pixels 22 to 43, so frames 220 to 430,
  // drawn 21 wide.
  const VostTime from = static_cast<VostTime>(std::max(0.0, frames(std::floor(redrawX - bodyX))));
  VostTime to = static_cast<VostTime>(frames(std::ceil(redrawX + redrawWidth - bodyX)));
  // When a frame is wider than a pixel, the first pixels truncate to 0: two pixels at 0.4 frames
  // each give 0.8. Raising the end to 1 still asks for the first frame.
  if (to <= 0)
    to = 1;
  // A very long duration may round up when turned into a double; this holds the end to the true
  // integer.
  to = std::min(to, duration);
  if (to <= from)
    return std::nullopt;
  return MIWaveformRange{from, to, static_cast<double>(to - from) / fpp, fpp};
}

MIPixelRect MIWaveformSourceRect(const MIWaveformCoverage& picture, VostTime from, VostTime to, double y, double h) {
  // Frames per unit of the picture's width, so that width must not be 0. A picture of frames 1000
  // to 5000, 400 wide, has 10 per unit, and frames 2000 to 3000 map to x = 100, width 100. Nothing
  // is clamped: the range should lie within the picture.
  const double g = static_cast<double>(picture.endx - picture.start) / picture.width;
  const double x = static_cast<double>(from - picture.start) / g;
  return {x, y, static_cast<double>(to - picture.start) / g - x, h};
}
