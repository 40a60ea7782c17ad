#pragma once
// The arithmetic of the mixer window and its strips, kept apart from the widgets: the
// divider that snaps to whole strips, the split between the two panes, the quantised
// level meter, the clip indicators of a strip and the user-command log lines of every
// strip action. Lengths are in points, y grows upwards.

#include <string>
#include <string_view>

// The three kinds of strip: a real stereo output of the device, a stereo virtual output
// and a mono virtual output.
enum class MIMixerStripKind { kRealOutput, kStereoVirtual, kMonoVirtual };

namespace mi_mixer {

// Strips are this wide and overlap their neighbours by one point.
inline constexpr double kStripWidth = 100.0;
inline constexpr double kStripPitch = 99.0;

// The divider lands between whole strips: p -> rint(p / 100) x 99 + 3.
double SnapDivider(double p);
// The furthest right the divider may go: min(bounds - 100 - d, 100 x nV), snapped.
double DividerMax(double boundsWidth, double dividerThickness, long nVirtual);
// The furthest left: bounds - 100 x nR - d, at least 100, snapped.
double DividerMin(double boundsWidth, double dividerThickness, long nReal);
// Where the divider goes when the split view lays itself out: neither pane narrower than
// one strip nor wider than its strips (the virtual pane's width wins when both cannot).
double SplitPosition(double proposed, double boundsWidth, double virtualWidth, double realWidth);
// The window never grows wider than all strips.
double MaxWindowWidth(double proposedWidth, long nVirtual, long nReal, double dividerThickness);
// Width of a row of n strips laid 99 points apart (the first one full, then 99 each).
double StripsWidth(long n);

// A level meter of length L (height when vertical): the pitch of its 15 segments is
// (L - 3) / 15; a level lights n = trunc(L x level / pitch) of them, and the lit part
// is trunc(n x pitch) points long from the bottom (or the left).
inline constexpr int kMeterSegments = 15;
inline constexpr int kMeterGreenSegments = 10;
inline constexpr int kMeterAmberSegments = 2;
struct MeterSplit {
  int segments = 0;
  double litLength = 0.0;
};
MeterSplit MeterSplitForLevel(float level, double length);

// The clip indicators of one strip. "Clear" is the indicator's state 1 (no clip shown).
struct ClipIndicators {
  bool leftClear = true;
  bool rightClear = true;
  bool resetEnabled = false;
  // The flags the meter pass keeps: the last state shown by each indicator.
  bool leftFlag = true;
  bool rightFlag = true;

  // One meter pass with the saturation flags of the mixing model (a mono strip passes the
  // same flag twice and its two indicators move together). True when anything changed.
  bool update(bool stereo, bool leftSaturated, bool rightSaturated);
  // The user cleared one side (the indicator already shows clear); mono strips clear both.
  void clearLeft(bool stereo);
  void clearRight(bool stereo);
};

// The user-command log lines of the strip actions, built whole: a name of any length
// gives a line of its own, never a cut buffer.
std::string MuteLogLine(MIMixerStripKind kind, long index, bool muted);
std::string SoloLogLine(MIMixerStripKind kind, long soloed);
// Empty for a mono strip (its lock never changes).
std::string LockLogLine(MIMixerStripKind kind, long index, bool locked);
std::string NameLogLine(MIMixerStripKind kind, long index, std::string_view name);
std::string FaderLogLine(MIMixerStripKind kind, long index, bool left, float faderValue);
// Empty for a real-output strip (it has no routing).
std::string RoutingLogLine(MIMixerStripKind kind, long index, long realOutput);

// The title a strip shows: "<device> 1/2", "Internal Stereo 1", "Internal Mono 1".
std::string StripTitle(MIMixerStripKind kind, long index, std::string_view deviceShortName);
// A real output's name in the routing pop-ups, "Output 3/4" when it has none.
std::string RoutingItemTitle(long realOutput, std::string_view name);

}  // namespace mi_mixer
