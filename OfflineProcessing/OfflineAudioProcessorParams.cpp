/*
 * Looks up the readers and writers of a run by index, checks that they pair up, and adds up the
 * amount of work.
 */
#include "OfflineProcessing/OfflineAudioProcessorParams.h"

OfflineAudioReader* OfflineAudioProcessorParams::GetReader(long i) const {
  return i >= 0 && i < fReaders.count ? fReaders[i] : nullptr;
}

OfflineAudioWriter* OfflineAudioProcessorParams::GetWriter(long i) const {
  return i >= 0 && i < fWriters.count ? fWriters[i] : nullptr;
}

bool OfflineAudioProcessorParams::HasCompletePairs() const {
  if (fReaders.count != fWriters.count) return false;
  for (long i = 0; i < fReaders.count; ++i) {
    if (fReaders[i] == nullptr || fWriters[i] == nullptr) return false;
  }
  return true;
}

int64_t OfflineAudioProcessorParams::GetTotalSamples() const {
  int64_t total = 0;
  for (OfflineAudioReader* reader : fReaders) {
    // The channel count is widened first, so that the product is formed in 64 bits; a null reader
    // adds nothing.
    if (reader != nullptr) total += int64_t(reader->GetNbChannels()) * reader->GetDuration();
  }
  return total;
}
