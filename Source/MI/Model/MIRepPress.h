#pragma once
// What a press on a clip or a container asks for, once the base representation's own press
// handling (handles, title bar, buttons, move) has answered 0: a time-slice selection, or at
// an audio clip's corners a trim or a time stretch. Qt-free: the representation gathers the
// input, the view makes the tracker named by the answer.
//
// Answers as the view reads them: 0 not handled, 1 handled, 2 a tracker is ready.

#include <optional>
#include <utility>

#include "Source/MI/Model/MIRepGeometry.h"
#include "Source/Vost/VostTime.h"

enum class MIRepPressTracker { None, SliceSelection, Trim, TimeStretch };

struct MIRepPressAnswer {
  int answer = 0;
  MIRepPressTracker tracker = MIRepPressTracker::None;
  // Where the tracker starts, in the view's coordinates; its modifier flags are always 0.
  MIPixelPoint start;
  // Trim and time stretch: the edge dragged (0 left, 2 right).
  int edge = -1;
  // A slice tracker whose origin is fixed at once.
  std::optional<VostTime> startTime;
  bool operator==(const MIRepPressAnswer&) const = default;
};

struct MIRepPressInput {
  // The pressed point in the representation's own coordinates (origin at its lower-left).
  MIPixelPoint local;
  // The representation's origin in the view: local + origin is the view point.
  MIPixelPoint origin;
  MIRepZoneShape shape;
  // The height of the title bar's centre picture: the band a press leaves alone.
  double titleImageHeight = 10.0;
  // The Option (Alt) key is held.
  bool option = false;
  // The time slice's start and end in view pixels, when the selection is a time slice that
  // holds this object.
  std::optional<std::pair<double, double>> slice;
};

// A clip's body starts a slice selection at the press, or at the far edge of an existing
// slice when pressed within 5 pixels of one of its edges; the title band answers 0; a text
// clip never answers here.
MIRepPressAnswer MIClipPressAnswer(const MIRepPressInput& in, bool textClip);
// A container's body starts a slice selection only with Option, and never moves the start
// to an edge of an existing slice.
MIRepPressAnswer MIContainerPressAnswer(const MIRepPressInput& in);
// An audio clip's corner squares and end strips, tested before anything else: the bottom
// corners trim (with Option, time-stretch) the right (edge 2) or left (edge 0) end; the end
// strips start a slice at the clip's absolute end or start. None elsewhere.
std::optional<MIRepPressAnswer> MIAudioClipEndPress(const MIRepPressInput& in, VostTime absoluteStart,
                                                    VostTime duration);
