// Faults for offline processing tests: a processor that throws half-way, and a file size
// limit that makes writes fail as on a full disk.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <stdexcept>
#include <vector>

#include "OfflineProcessing/OfflineAudioProcessor.h"
#include "OfflineProcessing/OfflineAudioProcessorParams.h"

// Writes a first block of silence to writer 0 (so that its file has grown), then throws.
class OfflineThrowingProcessor : public OfflineAudioProcessor {
 public:
  VostErr PerformAudioProcessing(OfflineAudioProcessorParams* params) override {
    OfflineAudioWriter* writer = params->GetWriter(0);
    std::vector<float> block(size_t(1024 * writer->GetNbChannels()));
    writer->SetDuration(1024);
    writer->WriteFrames(block.data(), 0, 1024);
    throw std::runtime_error("processing broke");
  }
};

// Files written by a process whose file size limit is `bytes` fail with EFBIG once they
// would grow past it, as on a full disk.
class OfflineFileSizeLimit {
 public:
  explicit OfflineFileSizeLimit(rlim_t bytes) {
    fPreviousHandler = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &fPrevious);
    rlimit limit = fPrevious;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~OfflineFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &fPrevious);
    ::signal(SIGXFSZ, fPreviousHandler);
  }
  OfflineFileSizeLimit(const OfflineFileSizeLimit&) = delete;
  OfflineFileSizeLimit& operator=(const OfflineFileSizeLimit&) = delete;

 private:
  rlimit fPrevious{};
  sighandler_t fPreviousHandler;
};
