/*
 * Gives a frame sink its default scratch store in the system's temporary folder and clips blocks
 * to the output's range before they reach WriteFrames.
 */
#include "OfflineProcessing/OfflineAudioWriter.h"

#include <algorithm>
#include <system_error>

#include "OfflineProcessing/OfflineAudioScratch.h"

std::unique_ptr<OfflineAudioScratch> OfflineAudioWriter::CreateScratch(long channels, VostErr* err) {
  return OfflineAudioScratch::Create(GetScratchFolder(), channels, err);
}

std::filesystem::path OfflineAudioWriter::GetScratchFolder() const {
  std::error_code ignored;
  return std::filesystem::temp_directory_path(ignored);
}

VostErr OfflineAudioWriter::WriteFramesSafe(const float* src, VostTime start, VostTime n) {
  if (n <= 0) return OfflineErr(kVostOK);
  if (start < 0) {
    // Start -3 with 10 frames skips 3 and leaves 7 for frame 0; a block wholly before 0 skips all
    // n.
    const VostTime skipped = start <= -n ? n : -start;
    src += skipped * GetNbChannels();
    n -= skipped;
    start = 0;
  }
  n = std::min(n, GetDuration() - start);
  if (n <= 0) return OfflineErr(kVostOK);
  return WriteFrames(src, start, n);
}
