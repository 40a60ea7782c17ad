/*
 * Turns counts of bytes, seconds, frames and inputs into the texts, limits and positions that
 * recording code shows or acts on. No function keeps state or needs another called first: apart
 * from the volume query and the stacking question, results follow from the arguments alone.
 * Placement treats a stacking value other than horizontal as vertical.
 */
#include "Source/MI/Model/MIAudioRecorderRules.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>

#include "Source/MI/Model/MIPorts.h"

std::optional<int64_t> MIStatvfsFreeSpace(const std::string& path) {
  struct statvfs info {};
  if (path.empty() || statvfs(path.c_str(), &info) != 0) return std::nullopt;
  const unsigned long long bytes =
      static_cast<unsigned long long>(info.f_bavail) * static_cast<unsigned long long>(info.f_frsize);
  return static_cast<int64_t>(std::min<unsigned long long>(bytes, INT64_MAX));
}

std::string MIFreeDiskSpaceText(int64_t bytes) {
  static const char* const kUnits[] = {"bytes", "Kb", "Mb", "Gb", "Tb", "Hb"};
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  // Stops at the last unit however large the value still is, which keeps the index inside the
  // table. 1572864 bytes divide twice and give "1.50 Mb".
  while (unit + 1 < std::size(kUnits) && value >= 1024.0) {
    value /= 1024.0;
    ++unit;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.2lf %s", value, kUnits[unit]);
  return text;
}

std::string MIElapsedTimeText(int64_t seconds) {
  seconds = std::max<int64_t>(seconds, 0);
  const int64_t hours = seconds / 3600;
  const int64_t minutes = (seconds - hours * 3600) / 60;
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(hours),
                static_cast<long long>(minutes), static_cast<long long>(seconds % 60));
  return text;
}

// A rate of zero gives the placeholder instead of a division by zero. Part seconds are dropped:
// 95999 frames at 48000 show 00:00:01.
std::string MITakeDurationText(VostTime duration, unsigned long frameRate) {
  if (frameRate == 0) return kMINoDurationText;
  return MIElapsedTimeText(std::max<VostTime>(duration, 0) / static_cast<VostTime>(frameRate));
}

std::string MITakeTitle(long number, bool marked) {
  return "Take " + std::to_string(number) + (marked ? " - import" : "");
}

std::string MIInputStripTitle(long leftInput) {
  return "Input " + std::to_string(leftInput + 1) + "/" + std::to_string(leftInput + 2);
}

MIRecorderStripPlan MIPlanRecorderStrips(long nbInputs) {
  MIRecorderStripPlan plan;
  long i = 0;
  for (; i < nbInputs; i += 2) plan.strips.push_back({i, i + 1 < nbInputs});
  // Carries on from where the strips ended: three inputs leave i at 4, so one empty place is
  // added; seven leave it at 8, so none.
  for (; i <= 5; i += 2) ++plan.emptyPlaces;
  return plan;
}

int64_t MIRecordingSpaceMargin(long enabledInputs, unsigned long frameRate) {
  const int64_t tenSeconds = int64_t(10) * static_cast<int64_t>(frameRate) * std::max<long>(enabledInputs, 0) *
                             static_cast<int64_t>(sizeof(float));
  // The minimum wins for small set-ups: two inputs at 48000 come to 3840000 bytes, far below it.
  return std::max(kMIMinimalRecordingSpace, tenSeconds);
}

int64_t MIPlayRemainingMilliseconds(VostTime duration, VostTime position, unsigned long frameRate) {
  if (frameRate == 0 || position >= duration) return 0;
  const __int128 frames = static_cast<__int128>(duration) - position;
  const __int128 rate = static_cast<__int128>(frameRate);
  // Adding rate - 1 rounds up, so one frame left at 48000 gives 1 ms and not 0. The 128-bit
  // product with 1000 cannot overflow.
  return static_cast<int64_t>((frames * 1000 + rate - 1) / rate);
}

int MIResolveStackingMethod(int preference, long takes, const std::function<int()>& ask) {
  if (preference == kMIStackingHorizontal) return kMIStackingHorizontal;
  if (preference != kMIStackingAsk || takes <= 1) return kMIStackingVertical;
  const int answer = ask ? ask() : kMIStackingCancelled;
  return answer == kMIStackingVertical || answer == kMIStackingHorizontal ? answer : kMIStackingCancelled;
}

std::vector<std::vector<MIPoint>> MIPlaceTakes(MIPoint start, int stacking, const std::vector<MITakeShape>& takes,
                                              MITakeSpacing spacing) {
  std::vector<std::vector<MIPoint>> places;
  places.reserve(takes.size());
  MIPoint point = start;
  for (const MITakeShape& take : takes) {
    const MIPoint takeStart = point;
    std::vector<MIPoint>& files = places.emplace_back();
    for (long j = 0; j < take.nbFiles; ++j) {
      files.push_back(point);
      point.vpos -= spacing.betweenFiles;
    }
    if (stacking == kMIStackingHorizontal) {
      point.time = takeStart.time + take.duration;
      point.vpos = takeStart.vpos;
    } else {
      // The point is already one betweenFiles below the last file. From 100, with two files and
      // spacings 10 and 5, the clips go at 100 and 90 and the next take at 75.
      point.vpos -= spacing.betweenTakes;
    }
  }
  return places;
}
