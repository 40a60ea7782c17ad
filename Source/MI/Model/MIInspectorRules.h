#pragma once
// What the Info palette shows for a selection, and the text dump of the audio-clip
// inspector. Every value is a time in sample frames, absent when the field is blank.
// Several objects show their range on the document's timeline (absolute starts), like
// the one-object case, so fields labelled absolute always hold absolute times.

#include <cstdint>
#include <optional>
#include <string>

#include "Source/MI/Model/MIGeometry.h"

class MIWSSelection;

// Check-box states: off, on, mixed.
inline constexpr int kMICheckOff = 0;
inline constexpr int kMICheckOn = 1;
inline constexpr int kMICheckMixed = -1;

struct MIInspectorValues {
  std::string title;
  std::optional<VostTime> relativeStart, relativeEnd;
  std::optional<VostTime> absoluteStart, absoluteEnd;
  std::optional<VostTime> duration;
  int mute = kMICheckOff;
  int solo = kMICheckOff;
  std::optional<VostTime> sliceStart, sliceEnd, sliceDuration;
};

// Null selection: no document window ("No document").
MIInspectorValues MIComputeInspectorValues(const MIWSSelection* selection);

// The dump of the selected objects' audio clip data; at most kMIAudioClipDumpLimit bytes,
// cut at a line end with a last line saying how much was left out.
inline constexpr size_t kMIAudioClipDumpLimit = 1048576;
std::string MIAudioClipDump(const MIWSSelection& selection, size_t limit = kMIAudioClipDumpLimit);
