#pragma once

#include "Effects/BuiltinEffect.h"
#include "Effects/StereoDelayLine.h"

// "EchoTranz": a stereo feedback echo whose delay glides towards its setting at an
// adjustable speed, so that moving the delay transposes what is already in the line.

constexpr long kEchoTranz_Params = 4;

extern const BuiltinEffectDescription<kEchoTranz_Params> kEchoTranzDescription;

class EchoTranzPlugin final : public BuiltinEffectPlugin<kEchoTranz_Params> {
 public:
  enum Param : long { kDelay, kFeedback, kSmoothness, kMix };

  // The line holds 262144 frames; the delay stays within it at every rate.
  static constexpr float kMinDelayFrames = 3.0f;
  static constexpr float kMaxDelayFrames = 262142.5f;

  explicit EchoTranzPlugin(const VQUEXPluginClass* pluginClass);

  void ProcessFramesAdd(long n) override;
  // Silences the line and fades the wet signal in again; the delay keeps gliding from where
  // it was.
  void Reset() override;

  float CurrentDelay() const { return fDelay; }
  float CurrentFeedback() const { return fFeedback; }
  float CurrentMix() const { return fMix; }

 private:
  template <class IO>
  void Run(long n, float targetDelay, float targetFeedback, float targetMix, float glide);

  StereoDelayLine fLine;
  float fDelay = kMinDelayFrames;
  float fFeedback = 0.62f;
  float fMix = 0.0f;
};

class EchoTranzPluginClass final
    : public BuiltinEffectClass<EchoTranzPluginClass, EchoTranzPlugin, kEchoTranz_Params> {
 public:
  EchoTranzPluginClass() : BuiltinEffectClass(kEchoTranzDescription) {}
};
