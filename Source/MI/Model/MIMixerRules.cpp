/*
 * Computes the mixer's divider positions, widths and meter segments, tracks clip indicators, and
 * builds titles and log lines. The divider limits and the split all go through SnapDivider, so
 * they land on one grid of 99 x k + 3. Only ClipIndicators keeps state between calls: update
 * compares the saturation with the flags of the pass before, while the clear methods change what
 * is shown and leave those flags alone.
 */
#include "Source/MI/Model/MIMixerRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mi_mixer {

// In the default rounding mode rint sends halves to the even number: 250 gives 2 strips and 201,
// 350 gives 4 strips and 399.
double SnapDivider(double p) { return std::rint(p / kStripWidth) * kStripPitch + 3.0; }

// Bounds 1000, thickness 8 and 4 virtual strips give min(892, 400) = 400, which snaps to 399.
double DividerMax(double boundsWidth, double dividerThickness, long nVirtual) {
  return SnapDivider(std::min(boundsWidth - kStripWidth - dividerThickness, kStripWidth * double(nVirtual)));
}

// Bounds 1000, thickness 8 and 6 real strips give 392, which snaps to 399. With 12 real strips the
// result is -208, so it is raised to 100 and snaps to 102.
double DividerMin(double boundsWidth, double dividerThickness, long nReal) {
  double p = boundsWidth - kStripWidth * double(nReal) - dividerThickness;
  if (p <= kStripWidth) p = kStripWidth;
  return SnapDivider(p);
}

// Each test works on the result of the one before, so a later one overrides an earlier one. With
// bounds 1000, virtual width 199 and real width 298, a proposed 500 snaps to 498 and the virtual
// limit brings it to 201. The real pane would then be 799 wide, so the third test moves the
// divider to 696 and the virtual pane takes the surplus.
double SplitPosition(double proposed, double boundsWidth, double virtualWidth, double realWidth) {
  double p = SnapDivider(proposed);
  if (p > virtualWidth) p = SnapDivider(virtualWidth);
  if (p < kStripWidth) p = SnapDivider(kStripWidth);
  if (boundsWidth - p > realWidth) p = SnapDivider(boundsWidth - realWidth);
  if (boundsWidth - p < kStripWidth) p = SnapDivider(boundsWidth - kStripWidth);
  return p;
}

double MaxWindowWidth(double proposedWidth, long nVirtual, long nReal, double dividerThickness) {
  return std::min(proposedWidth, kStripWidth * double(nVirtual + nReal) + dividerThickness);
}

// Three strips give 298. No strips must give 0, not the 1 the formula would leave.
double StripsWidth(long n) { return n <= 0 ? 0.0 : kStripPitch * double(n) + 1.0; }

MeterSplit MeterSplitForLevel(float level, double length) {
  MeterSplit split;
  // The pitch comes from the length less 3 but the level is scaled by the full length, so a short
  // meter can count past 15 and needs the cap below: length 10 at level 1 gives 21.
  const double pitch = (length - 3.0) / kMeterSegments;
  // Written as a negated test so that a NaN length is refused together with lengths of 3 or less.
  if (!(pitch > 0.0) || !std::isfinite(level)) return split;
  // Levels come from a scale of 0 to 1; anything outside lights nothing or everything.
  const double clamped = std::clamp(double(level), 0.0, 1.0);
  // A level given in single precision right on a segment's threshold (97/1500 on a meter
  // 100 high) lands a hair below it; the tolerance keeps it on the segment it names.
  split.segments = std::min(kMeterSegments, static_cast<int>(length * clamped / pitch + 1e-5));
  // On a meter 100 high the pitch is 6.47; level 0.5 gives 50 / 6.47 = 7.73, so 7 segments and
  // 45.27 cut to 45 points.
  split.litLength = std::trunc(split.segments * pitch);
  return split;
}

// Acts only when a side's saturation differs from its flag, where true means the last pass was
// unsaturated. A clip the user has cleared therefore stays cleared while the same saturation
// lasts, and can light again only after an unsaturated pass has set the flag back.
bool ClipIndicators::update(bool stereo, bool leftSaturated, bool rightSaturated) {
  const ClipIndicators before = *this;
  if (stereo) {
    if (leftSaturated && leftFlag) {
      leftFlag = false;
      leftClear = false;
      resetEnabled = true;
    } else if (!leftSaturated && !leftFlag) {
      leftFlag = true;
      leftClear = true;
      // The reset stays enabled while the other side still shows a clip.
      if (rightClear) resetEnabled = false;
    }
    if (rightSaturated && rightFlag) {
      rightFlag = false;
      rightClear = false;
      resetEnabled = true;
    } else if (!rightSaturated && !rightFlag) {
      rightFlag = true;
      rightClear = true;
      if (leftClear) resetEnabled = false;
    }
  } else if (leftSaturated && (leftFlag || rightFlag)) {
    // Only the left input is read for mono. One differing flag is enough to enter, so sides left
    // unequal by stereo passes are brought together again.
    leftFlag = rightFlag = false;
    leftClear = rightClear = false;
    resetEnabled = true;
  } else if (!leftSaturated && (!leftFlag || !rightFlag)) {
    leftFlag = rightFlag = true;
    leftClear = rightClear = true;
    resetEnabled = false;
  }
  // The flags count as a change too: when saturation ends after the user has cleared the clip,
  // they alone differ.
  return before.leftClear != leftClear || before.rightClear != rightClear ||
         before.resetEnabled != resetEnabled || before.leftFlag != leftFlag || before.rightFlag != rightFlag;
}

void ClipIndicators::clearLeft(bool stereo) {
  leftClear = true;
  if (!stereo) rightClear = true;
  if (rightClear) resetEnabled = false;
}

void ClipIndicators::clearRight(bool stereo) {
  rightClear = true;
  if (!stereo) leftClear = true;
  if (leftClear) resetEnabled = false;
}

namespace {

const char* KindWord(MIMixerStripKind kind) {
  switch (kind) {
    case MIMixerStripKind::kRealOutput: return "Stereo RAO";
    case MIMixerStripKind::kStereoVirtual: return "Stereo VAO";
    case MIMixerStripKind::kMonoVirtual: return "Mono VAO";
  }
  return "";
}

// FaderLogLine passes a float with "%f", at most 47 characters with its sign, so 64 bytes hold it
// whole.
std::string Number(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

std::string MuteLogLine(MIMixerStripKind kind, long index, bool muted) {
  return std::string("Mixer : Set ") + KindWord(kind) + " Mute " + std::to_string(index) + " -> " +
         std::to_string(muted ? 1 : 0);
}

std::string SoloLogLine(MIMixerStripKind kind, long soloed) {
  return std::string("Mixer : Set Soloed ") + KindWord(kind) + " " + std::to_string(soloed);
}

std::string LockLogLine(MIMixerStripKind kind, long index, bool locked) {
  if (kind == MIMixerStripKind::kMonoVirtual) return {};
  return std::string("Mixer : Set ") + KindWord(kind) + " Lock " + std::to_string(index) + " -> " +
         std::to_string(locked ? 1 : 0);
}

std::string NameLogLine(MIMixerStripKind kind, long index, std::string_view name) {
  std::string line = std::string("Mixer : Set ") + KindWord(kind) + " Name " + std::to_string(index) + " -> ";
  line.append(name);
  return line;
}

std::string FaderLogLine(MIMixerStripKind kind, long index, bool left, float faderValue) {
  std::string line = "Mixer : Set ";
  // A mono strip has no sides, so `left` is ignored for it. A stereo line reads "Mixer : Set Left
  // Stereo RAO Fader Value 0 -> 0.500000".
  if (kind != MIMixerStripKind::kMonoVirtual) line += left ? "Left " : "Right ";
  return line + KindWord(kind) + " Fader Value " + std::to_string(index) + " -> " + Number("%f", faderValue);
}

std::string RoutingLogLine(MIMixerStripKind kind, long index, long realOutput) {
  if (kind == MIMixerStripKind::kRealOutput) return {};
  return std::string("Mixer : Set Stereo RAO For ") + KindWord(kind) + " " + std::to_string(index) + " -> " +
         std::to_string(realOutput);
}

std::string StripTitle(MIMixerStripKind kind, long index, std::string_view deviceShortName) {
  switch (kind) {
    case MIMixerStripKind::kRealOutput:
      // Strips count from 0 and channels from 1, so index 1 is shown as 3/4.
      return std::string(deviceShortName) + " " + std::to_string(2 * index + 1) + "/" + std::to_string(2 * index + 2);
    case MIMixerStripKind::kStereoVirtual: return "Internal Stereo " + std::to_string(index + 1);
    case MIMixerStripKind::kMonoVirtual: return "Internal Mono " + std::to_string(index + 1);
  }
  return {};
}

std::string RoutingItemTitle(long realOutput, std::string_view name) {
  if (!name.empty()) return std::string(name);
  return "Output " + std::to_string(2 * realOutput + 1) + "/" + std::to_string(2 * realOutput + 2);
}

}  // namespace mi_mixer
