#pragma once
// The arithmetic of the DV capture panel, kept apart from the widgets (its texts are the
// recorder's, in MIAudioRecorderRules.h): when a capture must stop for lack of disk
// space, the size of the live-sound ring, and where imported takes go (the takes
// themselves are MIDVTake).

#include <cstdint>
#include <string>
#include <vector>

// The vertical step between takes stacked one below the other:
// 2 × (space between clips + clip height + title height).
inline constexpr int64_t kMIDVTakeVerticalStep = 180;
// Seconds of margin beyond the next free-space check, and the fixed reserve, a capture keeps.
inline constexpr int64_t kMIDVCaptureMarginSeconds = 10;
inline constexpr int64_t kMIDVCaptureReserveBytes = 40 * 1024 * 1024;
// How often the free space is checked while capturing, in seconds.
inline constexpr int64_t kMIDVFreeSpacePollSeconds = 1;

// The bytes a capture must find free to go on: the data written until the check after next,
// plus a margin, at the rate measured so far (bytes a second).
int64_t MIDVCaptureNeed(double bytesPerSecond);
// Whether a capture with `freeBytes` available (-1: unknown) must stop now.
bool MIDVCaptureMustStop(int64_t freeBytes, double bytesPerSecond);

// The ring of the live sound: the smallest n (0–30) with 2^n ≥ 8 × the frames of one chunk;
// 32 when none is.
int MIDVMonitorLog2Frames(double chunkSeconds, int soundRate);

// A take's length in document frames: duration / timeScale × rate, rounded, in 64-bit
// integers so that long takes place exactly.
int64_t MIDVTakeLengthInFrames(int64_t duration, int64_t timeScale, int64_t documentRate);

// Where the kept takes go: stacked (0) each kMIDVTakeVerticalStep below the one before, or
// placed one after another in time (1), starting at (time, vertical).
struct MIDVTakePlace {
  int64_t time = 0;
  int64_t vertical = 0;
  bool operator==(const MIDVTakePlace&) const = default;
};
std::vector<MIDVTakePlace> MIDVTakePlaces(int method, MIDVTakePlace origin, const std::vector<int64_t>& lengthsInFrames);

// Why Record cannot start, or empty when it can.
std::string MIDVRecordRefusal(bool hasSource, bool hasDocument, const std::string& sourceMessage);
