#pragma once
// Fade in (from an attenuation up to full level) and fade out (full level down to the
// attenuation) over the whole of every clip range, on a linear or a logarithmic curve.
#include "OfflineProcessing/OfflineAudioProcessor.h"

// The settings both fades share.
class OfflineAudioFadeParams : public OfflineAudioProcessorParams {
 public:
  static constexpr int32_t kFadeLinear = 0;
  static constexpr int32_t kFadeLogarithmic = 1;

  float fAttenuationDB = 60.0f;
  // kFadeLogarithmic selects the logarithmic curve; every other value the linear one.
  int32_t fFadeType = kFadeLinear;
};

class OfflineAudioProcessorFadeInParams : public OfflineAudioFadeParams {};
class OfflineAudioProcessorFadeOutParams : public OfflineAudioFadeParams {};

class OfflineAudioProcessorFadeIn : public OfflineAudioProcessorBase<OfflineAudioProcessorFadeIn> {
 public:
  std::unique_ptr<OfflineAudioProcessorParams> CreateDefaultParams() override;
  bool DisplayAudioProcessorConfiguration(OfflineAudioProcessorParams* params) override;
  VostErr PerformAudioProcessing(OfflineAudioProcessorParams* params) override;
};

class OfflineAudioProcessorFadeOut : public OfflineAudioProcessorBase<OfflineAudioProcessorFadeOut> {
 public:
  std::unique_ptr<OfflineAudioProcessorParams> CreateDefaultParams() override;
  bool DisplayAudioProcessorConfiguration(OfflineAudioProcessorParams* params) override;
  VostErr PerformAudioProcessing(OfflineAudioProcessorParams* params) override;
};
