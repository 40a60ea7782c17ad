/*
 * Works in two directions for a time display. Timeline feedback becomes three times, which can
 * then be split into fields or formatted as SMPTE text; typed text becomes a number, and a typed
 * number becomes a decision. The decision is only returned as an action with a time or offset, so
 * the caller has to carry it out. Both directions measure object selections through
 * MIAbsoluteSelectionFrame, and no state is kept between calls.
 */
#include "Source/MI/Model/MITimePaletteRules.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MITime.h"
#include "Source/MI/Model/MIWSSelection.h"

MIRect MIAbsoluteSelectionFrame(const MIWSSelection& selection) {
  MIRect running = MIZeroRect;
  for (const MISelectionEntry& entry : selection.objArray()) {
    MIObject* object = entry.object.get();
    if (object == nullptr) continue;
    const MIRect frame = object->absoluteModelFrame();
    // MIZeroRect stands for "nothing collected yet": the first frame is taken as it is, so the
    // empty starting value cannot pull the union's left edge to time 0.
    running = running == MIZeroRect ? frame : MIUnionRect(running, frame);
  }
  return running;
}

MITimePaletteTimes MIComputeTimePaletteTimes(const MITimeFeedbackInputs& in) {
  MITimePaletteTimes times;
  switch (in.type) {
    case kMITimeFeedbackSelection:
      if (in.selection != nullptr) {
        if (in.selection->type() == MIWSSelection::kObjectsType) {
          const MIRect frame = MIAbsoluteSelectionFrame(*in.selection);
          times.start = MIMinX(frame);
          times.end = MIMaxX(frame);
        } else {
          times.start = in.selection->startTime();
          times.end = in.selection->endxTime();
        }
      }
      times.big = in.playBarTime;
      break;
    case kMITimeFeedbackTracker:
      if (in.hasTracker) {
        times.start = in.trackerStart;
        times.end = in.trackerEnd;
      }
      // A tracker main time of 0 counts as absent: with trackerMain 0 and playBarTime 48000 the
      // result is 48000.
      times.big = in.hasTracker && in.trackerMain != 0 ? in.trackerMain : in.playBarTime;
      break;
    default:
      times.big = in.realPlayPosition;
      break;
  }
  return times;
}

MITimeFields MITimeFieldsOf(const MITime& time, bool isDuration) {
  MITimeFields f;
  f.hours = time.getHours();
  f.minutes = time.getMinutes();
  f.seconds = time.getSeconds();
  f.frames = time.getVideoFrames();
  f.milliseconds = time.getMiliseconds();
  // Positions count from one, durations from zero: bar 3, beat 1, sixteenth 1 becomes 2, 0, 0 for
  // a duration. Ticks already start at zero and are not shifted.
  const int offset = isDuration ? 1 : 0;
  f.bars = time.getBars() - offset;
  f.beats = time.getBeats() - offset;
  f.sixteenths = time.get16ths() - offset;
  f.ticks = time.getPPQs();
  return f;
}

namespace {

std::string BigText(const MITime& time, char separator) {
  char ms[16];
  std::snprintf(ms, sizeof ms, "%c%.3d", separator, time.getMiliseconds());
  return time.getSMPTEString() + ms;
}

} // namespace

std::string MISecondaryBigText(const MITime& time) {
  return BigText(time, time.getVideoFrameRate() == MITime::kVideoRate2997 ? ';' : ':');
}

std::string MIMainSMPTEBigText(const MITime& time) { return BigText(time, ':'); }

std::optional<int64_t> MIParseTimeField(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so a stale ERANGE would
  // reject a good number.
  errno = 0;
  const double value = std::strtod(begin, &end);
  if (end == begin || errno == ERANGE || !std::isfinite(value)) return std::nullopt;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0') return std::nullopt;
  // Far beyond any document length; keeps the conversion defined.
  if (std::fabs(value) > 9.0e15) return std::nullopt;
  // The fraction is dropped on both sides of zero: "12.9" gives 12 and "-12.9" gives -12.
  return static_cast<int64_t>(std::trunc(value));
}

MITypedTimeDecision MIDecideTypedTime(int32_t feedbackType, bool isStart, double typed,
                                      const MIWSSelection* selection) {
  MITypedTimeDecision d;
  // The same limit as in MIParseTimeField, repeated because this takes a double from the caller;
  // the casts below rely on it.
  if (!std::isfinite(typed) || std::fabs(typed) > 9.0e15) return d;
  const VostTime time = static_cast<VostTime>(std::trunc(typed));
  switch (feedbackType) {
    case kMITimeFeedbackNone:
    case kMITimeFeedbackTracker:
      d.action = isStart ? MITypedTimeAction::kLeftLocator : MITypedTimeAction::kRightLocator;
      d.time = time;
      break;
    case kMITimeFeedbackRuler:
      d.action = MITypedTimeAction::kPlayBar;
      d.time = time;
      break;
    case kMITimeFeedbackSelection:
      if (selection == nullptr) break;
      if (selection->type() == MIWSSelection::kObjectsType) {
        const MIRect frame = MIAbsoluteSelectionFrame(*selection);
        const double base = static_cast<double>(isStart ? MIMinX(frame) : MIMaxX(frame));
        // With the start at 48000, typing 50000 moves the selection by 2000, while 48000.4
        // truncates to 0 and does nothing. A typed end is measured from the right edge and also
        // moves the whole selection.
        const VostTime offset = static_cast<VostTime>(std::trunc(typed - base));
        // An empty selection has a zero frame, so without the count check the typed time itself
        // would become the offset.
        if (offset != 0 && selection->count() > 0) {
          d.action = MITypedTimeAction::kMoveSelection;
          d.offset = offset;
        }
      } else if (selection->type() == MIWSSelection::kTimeSliceType) {
        d.action = isStart ? MITypedTimeAction::kSliceStart : MITypedTimeAction::kSliceEnd;
        d.time = time;
      }
      break;
    default:
      break;
  }
  return d;
}
