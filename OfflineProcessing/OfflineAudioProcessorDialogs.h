#pragma once
// The settings dialogs of the offline processors. The engine has no interface toolkit:
// the application installs an implementation; with none installed a processor keeps the
// settings already in its parameters and proceeds.
#include <cstdint>

#include "OfflineProcessing/OfflineAudioTypes.h"

class MIDocumentPort;

class OfflineAudioProcessorDialogs {
 public:
  virtual ~OfflineAudioProcessorDialogs() = default;

  // Each answers true for OK. The values are stored through the pointers after OK and
  // after Cancel alike.
  virtual bool RunGainDialog(float* gainDB) = 0;
  // title: "Fade In" or "Fade Out".
  virtual bool RunFadeDialog(const char* title, float* attenuationDB, int32_t* fadeType) = 0;
  virtual bool RunNormalizeDialog(bool* acrossAllClips, float* levelDB) = 0;
  // The entered length in frames, or -1 after Cancel. The fields count in the rates of the
  // document (null: none known).
  virtual VostTime RunInsertSilenceDialog(MIDocumentPort* document, VostTime initialDuration) = 0;
  // The new-length dialogs of the resampler, the time stretcher and the dirty resampler,
  // told apart by their layout name; starts at origDuration and algorithm 0.
  virtual bool RunDurationDialog(const char* layout, VostTime origDuration, VostTime* newDuration,
                                 int32_t* algorithm) = 0;

  // Installs the application's dialogs (not owned; null for none); returns the previous.
  static OfflineAudioProcessorDialogs* Install(OfflineAudioProcessorDialogs* dialogs);
  static OfflineAudioProcessorDialogs* Get();
};
