#pragma once
// The arithmetic of the edit and ruler trackers, apart from their widgets: how a drag point
// is constrained, where a moved selection lands and into which container, the frame a
// resize, trim or time stretch gives an object, and what a release in the ruler does with
// markers. Times are sample frames and stay integers end to end: pixels enter only as the
// pointer's travel, converted once.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/MI/Model/MITimelineScale.h"

class MIObject;
class MISnapper;

// ---- move

// The drag point after the axis rules: with Shift only the larger travel is kept (a tie
// keeps the horizontal one); an object locked to the timeline moves vertically only.
MIPixelPoint MIConstrainMovePoint(MIPixelPoint p, MIPixelPoint start, bool shift, bool horizontalLock);

// The time offset of a move, clamped so that the earliest selected start lands at 0 and
// never before: exact in frames whatever the start.
VostTime MIClampMoveOffset(VostTime offset, VostTime earliestStart);

// The container a selection dropped on `hit` goes into: the innermost container under the
// pointer that is neither selected nor inside a selected object. Null `hit` gives null;
// `topLevel` ends every climb.
MIObject* MIMoveDestination(MIObject* hit, const std::vector<MIObject*>& selected, MIObject* topLevel);

// ---- resize

// Which edges a resize drags: `horizontal` 0 (start) or 2 (end), `vertical` 1 (bottom) or
// 3 (top); any other value drags none.
struct MIResizeEdges {
  int32_t horizontal = 3;
  int32_t vertical = 2;
  void set(int32_t edge) {
    if (edge == 0 || edge == 2)
      horizontal = edge;
    else
      vertical = edge;
  }
};

// Snaps a time or a position; an empty function leaves it as it is.
using MISnapTimeFn = std::function<VostTime(VostTime)>;
using MISnapVPosFn = std::function<MIVPos(MIVPos)>;

// The frame `start` (absolute) takes when the dragged edges travel by `dt` frames and `dv`
// positions, each dragged edge snapped; the opposite edge stays exactly where it was. The
// size never falls below `minDuration` and `minHeight`: an edge dragged past the other stops
// there. A minimum of 0 or less leaves that size unclamped (the time stretch refuses an
// empty size itself).
MIRect MIResizeFrame(const MIRect& start, const MIResizeEdges& edges, VostTime dt, MIVPos dv, const MISnapTimeFn& snapTime,
                     const MISnapVPosFn& snapVPos, VostTime minDuration, MIVPos minHeight);

// A resize is worth a command only once the mouse moved and the frame changed.
bool MIResizeChangesFrame(bool hasMoved, const MIRect& before, const MIRect& after);

// ---- trim

// The media around a clip's visible part: its absolute start A, duration D, hidden head S
// and hidden tail E.
struct MITrimClip {
  VostTime start = 0;
  VostTime duration = 0;
  VostTime startTrim = 0;
  VostTime endTrim = 0;
};

struct MITrimLimits {
  VostTime minStart = 0;  // A - S
  VostTime maxStart = 0;  // A + D - min(100, D)
  VostTime minEndx = 0;   // A + min(100, D)
  VostTime maxEndx = 0;   // A + D + E
};

inline constexpr VostTime kMIMinimalTrimLength = 100;

MITrimLimits MITrimLimitsFor(const MITrimClip& clip);
// The frame the drag proposes with only the dragged edge's limits applied: the start edge
// (0) keeps the end, the end edge (2) keeps the start.
MIRect MITrimFrame(const MIRect& proposed, int32_t edge, const MITrimClip& clip);

struct MITrims {
  VostTime start = 0;
  VostTime end = 0;
  bool operator==(const MITrims&) const = default;
};
// The absolute trims a trimmed frame gives the clip (never negative for a frame from
// MITrimFrame).
MITrims MITrimsFor(const MITrimClip& clip, const MIRect& frame);
bool MITrimChanges(bool hasMoved, const MITrimClip& clip, const MITrims& trims);

// ---- time stretch

enum class MIStretchClipKind { kAudio, kVideo, kText };

enum class MIStretchVerdict {
  kRefuseEmpty,          // "You cannot stretch an object to an empty size"
  kRefuseUnderOneFrame,  // "You cannot stretch a video clip to less than one frame"
  kUnchanged,            // no command; the frame goes back to the model's
  kAskRender,            // the render question, then the stretch
  kStretch,
};

inline constexpr const char* kMIStretchEmptyMessage = "You cannot stretch an object to an empty size";
inline constexpr const char* kMIStretchUnderOneFrameMessage = "You cannot stretch a video clip to less than one frame";
inline constexpr const char* kMIStretchRenderMessage =
    "Stretching a video clip to less than half its original size can make the playback irregular.  Clicking the "
    "Render button below will give you a much better result but could take a long time to process depending on "
    "the size of the clip.\n ";

// `newDuration` is the dragged duration d1, `oldDuration` d0, `roundedToVideoFrame` d1 brought
// to the nearest video frame boundary. Text clips are refused under one frame like video.
MIStretchVerdict MIDecideStretch(MIStretchClipKind kind, VostTime newDuration, VostTime oldDuration,
                                 VostTime roundedToVideoFrame);

// The part of a cached picture `imageWidth` wide drawn into the visible rectangle of a
// stretched frame: x and width in the picture. None when either width is not positive.
struct MIStretchSource {
  double x = 0.0;
  double width = 0.0;
};
std::optional<MIStretchSource> MIStretchedImageSource(double imageWidth, const MIPixelRect& frame,
                                                      const MIPixelRect& clip);

// ---- ruler: locators and markers

enum class MILocatorType : int32_t { kNone = 0, kLeft = 1, kRight = 2, kPlayBar = 3, kMarker = 4 };

// The locator the snapper leaves out while one is dragged.
int32_t MILocatorAvoidIndex(MILocatorType type);

// Where a point of the ruler lies: its lower band (markers), its upper band, or outside.
enum class MIRulerBand { kLower, kUpper, kOutside };

// What a marker drag's release does to the list, which the drag put back as it was.
struct MIMarkerRelease {
  enum Kind { kNothing, kCreate, kMove, kDelete } kind = kNothing;
  VostTime from = 0;
  VostTime to = 0;
  bool operator==(const MIMarkerRelease&) const = default;
};
// `create` for a new marker, else `initial` is the grabbed marker's time; `t` the snapped
// release time; `live` whether the dragged marker is in the list at the release (it is not
// after the pointer went up into the upper band). Outside both bands a live marker counts
// as released in the lower band, and without one nothing changes.
MIMarkerRelease MIDecideMarkerRelease(bool create, MIRulerBand band, bool live, VostTime initial, VostTime t);

// The user-command log lines of the trackers, with times in full.
std::string MIMoveLogLine(bool copy, VostTime offset);
std::string MITrimLogLine(VostTime startTrim, VostTime endTrim);
std::string MIStretchLogLine(VostTime duration);
std::string MIMarkerLogLine(const MIMarkerRelease& release);
