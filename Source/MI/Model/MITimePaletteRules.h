#pragma once
// What the time palette shows and what a typed start or end does, as plain functions over
// the feedback the timeline gives it. The palette widget gathers the inputs (selection,
// tracker times, play-bar time, the player's position) and applies the decisions.
//
// Feedback types:
//   0  nothing dragged (also after a document went)   start 0, end 0, main = play position
//   3  mouse down in the ruler                         start 0, end 0, main = play position
//   5  a selection                                      its bounds, main = play-bar time
//   6  a move, resize, locator, stretch or trim drag    the tracker's times; its main time,
//                                                       or the play-bar time when that is 0
// Object selections are measured on the document's timeline (absolute frames) both for
// what is shown and for the offset of a typed value, so objects inside containers move by
// exactly the typed difference.

#include <cstdint>
#include <optional>
#include <string>

#include "Source/MI/Model/MIGeometry.h"

class MITime;
class MIWSSelection;

inline constexpr int32_t kMITimeFeedbackNone = 0;
inline constexpr int32_t kMITimeFeedbackRuler = 3;
inline constexpr int32_t kMITimeFeedbackSelection = 5;
inline constexpr int32_t kMITimeFeedbackTracker = 6;

// The refresh period of the palette while the document plays, in milliseconds.
inline constexpr int kMITimePaletteTickMilliseconds = 50;

struct MITimeFeedbackInputs {
  int32_t type = kMITimeFeedbackNone;
  // Type 5: the selection (null: none).
  const MIWSSelection* selection = nullptr;
  // Type 6: the tracker's times (absent: no tracker).
  bool hasTracker = false;
  VostTime trackerStart = 0;
  VostTime trackerEnd = 0;
  VostTime trackerMain = 0;
  // The timeline view's play bar.
  VostTime playBarTime = 0;
  // The player's position, read under the document's read lock.
  VostTime realPlayPosition = 0;
};

struct MITimePaletteTimes {
  VostTime start = 0;
  VostTime end = 0;
  VostTime big = 0;
  bool operator==(const MITimePaletteTimes&) const = default;
};

// The three times for the feedback; a feedback object of another kind than its type wants
// leaves the start and end at 0.
MITimePaletteTimes MIComputeTimePaletteTimes(const MITimeFeedbackInputs& in);

// The union of the absolute frames of an object selection's members (zero for none).
MIRect MIAbsoluteSelectionFrame(const MIWSSelection& selection);

// The fields of one row. SMPTE: hours, minutes, seconds, video frames, milliseconds.
// Bars and beats: bars, beats, sixteenths and ticks; a duration counts bars, beats and
// sixteenths from zero.
struct MITimeFields {
  int64_t hours = 0;
  int32_t minutes = 0;
  int32_t seconds = 0;
  int32_t frames = 0;
  int32_t milliseconds = 0;
  int64_t bars = 0;
  int32_t beats = 0;
  int32_t sixteenths = 0;
  int32_t ticks = 0;
};
MITimeFields MITimeFieldsOf(const MITime& time, bool isDuration);

// The secondary main-time field: SMPTE text, then ";" at the drop-frame rate (code 3) or
// ":" otherwise, then three digits of milliseconds. The main SMPTE field always uses ":".
std::string MISecondaryBigText(const MITime& time);
std::string MIMainSMPTEBigText(const MITime& time);

// A typed field: an integer, or a finite number truncated toward zero; blanks around it are
// allowed. Nothing for text that is no number or not finite (the field keeps its value).
std::optional<int64_t> MIParseTimeField(const std::string& text);

enum class MITypedTimeAction {
  kNothing,
  kLeftLocator,
  kRightLocator,
  kPlayBar,
  kMoveSelection,
  kSliceStart,
  kSliceEnd,
};

struct MITypedTimeDecision {
  MITypedTimeAction action = MITypedTimeAction::kNothing;
  // The typed time (locators, play bar, slice edges).
  VostTime time = 0;
  // The move of an object selection, in sample frames.
  VostTime offset = 0;
};

// What a typed start (or end) does for the feedback type: types 0 and 6 move the left (or
// right) locator, type 3 the play bar, type 5 moves an object selection by the typed time
// minus its absolute start (or end), truncated toward zero (nothing when that is 0), or
// sets a time slice's start (or end). Any other type does nothing.
MITypedTimeDecision MIDecideTypedTime(int32_t feedbackType, bool isStart, double typed,
                                      const MIWSSelection* selection);
