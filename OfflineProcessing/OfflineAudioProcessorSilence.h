#pragma once
// Replaces every clip range with silence of its own length, or puts silence of an entered
// length in its place.
#include "OfflineProcessing/OfflineAudioProcessor.h"

class MIDocumentPort;

// Every sentinel is negative, so that no real length equals one.
inline constexpr VostTime kOfflineSilenceUninitializedTime = -3;
inline constexpr VostTime kOfflineSilenceInsertSilenceWithDlg = -2;
inline constexpr VostTime kOfflineSilenceReplaceSelWithSilence = -1;

class OfflineSilenceParams : public OfflineAudioProcessorParams {
 public:
  VostTime fSilenceDuration = kOfflineSilenceUninitializedTime;
  // The document whose rates the dialog's fields count in; the command sets it.
  MIDocumentPort* fDocument = nullptr;
};

class OfflineAudioProcessorSilence : public OfflineAudioProcessorBase<OfflineAudioProcessorSilence> {
 public:
  std::unique_ptr<OfflineAudioProcessorParams> CreateDefaultParams() override;
  // Without a dialog for kOfflineSilenceReplaceSelWithSilence; otherwise asks for the
  // length and proceeds only with a positive one, which it stores.
  bool DisplayAudioProcessorConfiguration(OfflineAudioProcessorParams* params) override;
  // Needs a positive length or kOfflineSilenceReplaceSelWithSilence; any other value is
  // refused with kVostAudioProcFailed.
  VostErr PerformAudioProcessing(OfflineAudioProcessorParams* params) override;
};
