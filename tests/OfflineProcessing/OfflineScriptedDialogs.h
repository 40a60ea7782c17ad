// Settings dialogs for tests: they answer with preset values and remember how they were
// asked; installed for the life of the object.
#pragma once

#include <string>

#include "OfflineProcessing/OfflineAudioProcessorDialogs.h"

// The Run methods fill the caller's outputs even when proceed is false, so a test can check that
// the values of a cancelled dialog go unused.
class OfflineScriptedDialogs : public OfflineAudioProcessorDialogs {
 public:
  // Install hands back the dialogs it replaces. Nested instances must therefore end in reverse
  // order of creation: if the outer one went first, the inner one's destructor would install a
  // dead object.
  OfflineScriptedDialogs() { fPrevious = Install(this); }
  ~OfflineScriptedDialogs() override { Install(fPrevious); }

  bool RunGainDialog(float* gainDB) override {
    ++runs;
    *gainDB = gain;
    return proceed;
  }
  bool RunFadeDialog(const char* title, float* attenuationDB, int32_t* fadeType) override {
    ++runs;
    lastTitle = title;
    *attenuationDB = attenuation;
    *fadeType = fadeTypeAnswer;
    return proceed;
  }
  bool RunNormalizeDialog(bool* acrossAllClips, float* levelDB) override {
    ++runs;
    *acrossAllClips = across;
    *levelDB = level;
    return proceed;
  }
  // Unlike the other dialogs this one ignores proceed: the silence field is its whole answer.
  VostTime RunInsertSilenceDialog(MIDocumentPort* document, VostTime) override {
    ++runs;
    silenceDocument = document;
    return silence;
  }
  bool RunDurationDialog(const char* layout, VostTime origDuration, VostTime* newDuration,
                         int32_t* algorithm) override {
    ++runs;
    lastTitle = layout;
    shownDuration = origDuration;
    *newDuration = duration;
    *algorithm = algorithmAnswer;
    return proceed;
  }

  int runs = 0;
  bool proceed = true;
  float gain = -3.0f;
  float attenuation = 60.0f;
  int32_t fadeTypeAnswer = 0;
  bool across = true;
  float level = 0.0f;
  VostTime silence = -1;
  // The document the insert-silence dialog was asked to count in.
  MIDocumentPort* silenceDocument = nullptr;
  VostTime duration = 0;
  int32_t algorithmAnswer = 0;
  VostTime shownDuration = -1;
  // Shared by the fade title and the duration layout, so the later call wins. It is a copy and
  // outlives the caller's text.
  std::string lastTitle;

 private:
  OfflineAudioProcessorDialogs* fPrevious = nullptr;
};

