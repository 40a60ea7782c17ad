/*
 * Keeps the installed dialogs in one atomic pointer, so Install and Get may be called from
 * different threads without a data race.
 */
#include "OfflineProcessing/OfflineAudioProcessorDialogs.h"

#include <atomic>

namespace {

std::atomic<OfflineAudioProcessorDialogs*> gDialogs{nullptr};

}  // namespace

OfflineAudioProcessorDialogs* OfflineAudioProcessorDialogs::Install(OfflineAudioProcessorDialogs* dialogs) {
  return gDialogs.exchange(dialogs);
}

OfflineAudioProcessorDialogs* OfflineAudioProcessorDialogs::Get() { return gDialogs.load(); }
