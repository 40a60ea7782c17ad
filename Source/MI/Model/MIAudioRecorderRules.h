#pragma once
// The arithmetic of the audio recorder and of the capture panels that share its takes:
// the texts of the free space, the elapsed time and the take list, the plan of the input
// strips, the free-space margin under which a recording stops, the time left in a take
// being played, and where the clips of imported takes go.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/Vost/VostTime.h"

// Free bytes an ordinary user may still write on the volume holding `path`; nothing when
// the volume cannot be queried.
using FreeSpaceProbe = std::function<std::optional<int64_t>(const std::string& path)>;
// statvfs: f_bavail × f_frsize (the blocks reserved for the superuser do not count).
std::optional<int64_t> MIStatvfsFreeSpace(const std::string& path);

// "%.2lf <unit>": bytes, Kb, Mb, Gb, Tb, Hb by powers of 1024 (1536 → "1.50 Kb"). From
// 1024⁶ bytes on the value stays in Hb.
std::string MIFreeDiskSpaceText(int64_t bytes);
inline constexpr char kMIFreeSpaceUnknownText[] = "???";
// "hh:mm:ss" of whole seconds.
std::string MIElapsedTimeText(int64_t seconds);
// A take's duration in whole seconds of the rate, as "hh:mm:ss".
std::string MITakeDurationText(VostTime duration, unsigned long frameRate);
inline constexpr char kMINoDurationText[] = "--:--:--";
// "Take 3 - import" (marked for import) or "Take 3"; `number` counts from 1.
std::string MITakeTitle(long number, bool marked);
inline constexpr char kMINoTakesTitle[] = "No Takes";
// "Input 1/2" for the strip whose left input is 0.
std::string MIInputStripTitle(long leftInput);

// One input strip per pair of inputs, the right side missing when the count is odd; empty
// places fill the row up to three strips.
struct MIRecorderStrip {
  long leftInput = 0;
  bool hasRightInput = true;
};
struct MIRecorderStripPlan {
  std::vector<MIRecorderStrip> strips;
  int emptyPlaces = 0;
};
MIRecorderStripPlan MIPlanRecorderStrips(long nbInputs);

// A recording stops while the volume still has this many bytes: ten seconds of the
// enabled inputs (32-bit samples), and at least 64 MiB.
inline constexpr int64_t kMIMinimalRecordingSpace = int64_t(64) << 20;
int64_t MIRecordingSpaceMargin(long enabledInputs, unsigned long frameRate);

// Milliseconds until a take playing from `position` reaches `duration`, rounded up; 0 at
// or past the end.
int64_t MIPlayRemainingMilliseconds(VostTime duration, VostTime position, unsigned long frameRate);

// Stacking of several new clips, as the preference and the stacking question number them
// (kMIStacking… of MIPorts.h). With "ask" the question is put only for more than one take;
// one take or none goes vertical. Answers kMIStackingCancelled when the question was.
int MIResolveStackingMethod(int preference, long takes, const std::function<int()>& ask);

// What a take brings to the timeline: its number of clips (one per file) and its length.
struct MITakeShape {
  long nbFiles = 0;
  VostTime duration = 0;
};
// How far apart the clips of takes go: each file of a take `betweenFiles` lower than the
// one before, and with vertical stacking the next take a further `betweenTakes` lower.
struct MITakeSpacing {
  MIVPos betweenFiles = 0;
  MIVPos betweenTakes = 0;
};
// Where each file of each take goes, from `start`. Vertical stacking keeps the time and
// goes down; horizontal stacking starts each take at the previous take's start plus its
// duration, at the first take's vertical position. Lower means a smaller vertical position.
std::vector<std::vector<MIPoint>> MIPlaceTakes(MIPoint start, int stacking, const std::vector<MITakeShape>& takes,
                                              MITakeSpacing spacing);
