#pragma once
// The time ruler's arithmetic: which tick spacings fit the zoom, where ticks and captions
// go in a strip, and what a press in the ruler is aimed at. Ruler coordinates have y up;
// the baseline is at 18.5, the locator band below it and the caption band above.

#include <cstdint>
#include <optional>
#include <vector>

#include "Source/MI/Model/MITime.h"
#include "Source/MI/Model/MITimelineScale.h"

inline constexpr double kMIRulerBaseline = 18.5;
inline constexpr double kMIMinSpaceBetweenTicks = 15.0;
inline constexpr double kMIMinSpaceBetweenCaption = 90.0;
inline constexpr int kMIRulerTickHeights[4] = {5, 10, 15, 20};

// What the ruler counts in, taken from the document and the time display preference.
struct MIRulerTimeFormat {
  int32_t audioRate = 48000;
  int32_t videoRateIndex = MITime::kVideoRate30;
  int32_t tempo = 120;
  double signatureNum = 4.0;
  double signatureDen = 4.0;
  bool musical = false;

  // The same format with a tempo, signature or rate that cannot measure anything replaced
  // by 120, 4/4 and 48 kHz, so that unit searches always end.
  MIRulerTimeFormat sanitized() const;
  // A time of this format holding `frames`.
  MITime makeTime(double frames) const;
  bool operator==(const MIRulerTimeFormat&) const = default;
};

// Tick spacings in sample frames; no sub spacing in the musical display or when a video
// frame is narrower than the tick spacing.
struct MIRulerUnits {
  double mainUnit = 441.0;
  std::optional<double> subUnit;
  bool operator==(const MIRulerUnits&) const = default;
};

// The largest main unit the musical search tries: a bar times 10^kMIMaxBarMultiplePasses.
inline constexpr int kMIMaxBarMultiplePasses = 20;

MIRulerUnits MIChooseRulerUnits(const MITimelineScale& scale, const MIRulerTimeFormat& format);

// 0 to 3: how significant the tick at a time is (a whole hour or the start of a bar is 3).
int MIRulerTickLevel(const MITime& t, bool musical);

struct MIRulerTick {
  enum Kind { kMain, kMainCaption, kSub, kSubCaption };
  double x = 0.0;
  double time = 0.0;
  int level = 0;
  Kind kind = kMain;
};

// The ticks to draw over the pixel range [minX, maxX], in drawing order (main pass, then
// sub pass). A spacing under two pixels draws nothing (a far zoom on a very slow rate
// would otherwise draw without end), and no strip draws more than kMIMaxRulerTicks.
inline constexpr size_t kMIMaxRulerTicks = 200000;
std::vector<MIRulerTick> MIRulerTicksInRange(const MITimelineScale& scale, const MIRulerTimeFormat& format,
                                             const MIRulerUnits& units, double minX, double maxX);

// What a press in the ruler aims at.
enum class MIRulerTarget : int {
  kLeftLocator = 1,
  kRightLocator = 2,
  kPlayPosition = 3,
  kMarker = 4,
};

struct MIRulerPress {
  MIRulerTarget target = MIRulerTarget::kPlayPosition;
  // The marker's index; −1 for a new marker; 0 otherwise.
  long index = 0;
  // A press on nothing in the locator band: the play position jumps to the press.
  bool movesPlayPositionAtOnce = false;
  bool operator==(const MIRulerPress&) const = default;
};

struct MIRulerPressContext {
  double boundsX = 0.0;
  double boundsWidth = 0.0;
  // Pixel positions (truncated as the ruler draws them or not; the caller decides).
  double playX = 0.0;
  double leftX = 0.0;
  double rightX = 0.0;
  // Marker times, their image's width in pixels and the scale that maps them.
  std::vector<VostTime> markers;
  double markerImageWidth = 0.0;
  MITimelineScale scale;
};

inline constexpr double kMILeftLocatorIndicatorY = 2.0;
inline constexpr double kMIRightLocatorIndicatorY = 11.0;

MIRulerPress MIClassifyRulerPress(const MIPixelPoint& p, const MIRulerPressContext& context);
