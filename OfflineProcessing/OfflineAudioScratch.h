#pragma once
// Intermediate frames of one run (the band-limited copy of a clip range, say) in an
// unnamed temporary file: it has no name on disk, so it cannot be left behind whatever
// way the run ends. Read back, it is a frame source like a clip range.
#include <filesystem>
#include <memory>

#include "OfflineProcessing/OfflineAudioReader.h"

class OfflineAudioScratch : public OfflineAudioReader {
 public:
  // An empty store of `channels` channels in `folder`; null with *err set on failure.
  static std::unique_ptr<OfflineAudioScratch> Create(const std::filesystem::path& folder, long channels,
                                                     VostErr* err);
  ~OfflineAudioScratch() override;

  VostErr ReadFrames(float* dst, VostTime start, VostTime n) const override;
  VostTime GetDuration() const override { return fDuration; }
  long GetNbChannels() const override { return fChannels; }

  // Writes n frames at frame start; the duration grows to cover them.
  VostErr WriteFrames(const float* src, VostTime start, VostTime n);

 private:
  OfflineAudioScratch(int fd, long channels) : fFd(fd), fChannels(channels) {}

  int fFd;
  long fChannels;
  VostTime fDuration = 0;
};
