/*
 * Plain calculations for a DV capture, with no state: each result depends on the arguments and the
 * header's constants alone.
 */
#include "Source/MI/Model/MIDVCaptureRules.h"

#include <cstdio>

int64_t MIDVCaptureNeed(double bytesPerSecond)
{
  // Written as a negation so that NaN becomes 0 along with negative rates.
  if (!(bytesPerSecond > 0))
    bytesPerSecond = 0;
  // At 3600000 bytes a second: 11 × 3600000 + 41943040 = 81543040 bytes.
  return int64_t(double(kMIDVFreeSpacePollSeconds + kMIDVCaptureMarginSeconds) * bytesPerSecond) +
         kMIDVCaptureReserveBytes;
}

bool MIDVCaptureMustStop(int64_t freeBytes, double bytesPerSecond)
{
  return freeBytes >= 0 && MIDVCaptureNeed(bytesPerSecond) > freeBytes;
}

int MIDVMonitorLog2Frames(double chunkSeconds, int soundRate)
{
  // 0.5 s at 48000 gives 24000 frames; 8 times that is 192000, so n is 18 (262144).
  const int64_t frames = int64_t(chunkSeconds * soundRate);
  for (int n = 0; n <= 30; ++n)
    if ((int64_t(1) << n) >= 8 * frames)
      return n;
  return 32;
}

int64_t MIDVTakeLengthInFrames(int64_t duration, int64_t timeScale, int64_t documentRate)
{
  if (timeScale <= 0 || duration <= 0 || documentRate <= 0)
    return 0;
  // Doubling both sides rounds halves up: 5 / 2 at rate 1 gives (10 + 2) / 4 = 3.
  const __int128 scaled = __int128(duration) * documentRate * 2 + timeScale;
  return int64_t(scaled / (__int128(timeScale) * 2));
}

std::vector<MIDVTakePlace> MIDVTakePlaces(int method, MIDVTakePlace origin, const std::vector<int64_t>& lengthsInFrames)
{
  std::vector<MIDVTakePlace> places;
  places.reserve(lengthsInFrames.size());
  for (const int64_t length : lengthsInFrames) {
    // Stored before the step, so the first take lands on the origin itself.
    places.push_back(origin);
    if (method == 1)
      origin.time += length;
    else
      origin.vertical -= kMIDVTakeVerticalStep;
  }
  return places;
}

std::string MIDVRecordRefusal(bool hasSource, bool hasDocument, const std::string& sourceMessage)
{
  if (!hasDocument)
    return "No document is open.";
  if (!hasSource)
    return sourceMessage.empty() ? std::string("no input selected") : sourceMessage;
  return std::string();
}
