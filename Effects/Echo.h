#pragma once

#include "Effects/BuiltinEffect.h"
#include "Effects/StereoDelayLine.h"

// "Echo": a stereo feedback delay with a wet/dry mix. Mix and delay changes glide linearly
// across one block (the delay as a crossfade between the old and the new tap), so moving
// either never clicks.

constexpr long kEcho_Params = 3;

extern const BuiltinEffectDescription<kEcho_Params> kEchoDescription;

class EchoPlugin final : public BuiltinEffectPlugin<kEcho_Params> {
 public:
  enum Param : long { kMix, kDelay, kFeedback };

  // The longest Delay setting, in ms.
  static constexpr float kMaxDelayMs = 4000.0f;

  explicit EchoPlugin(const VQUEXPluginClass* pluginClass);

  // Grows the line so that the longest Delay fits at the new sample rate.
  bool FormatChange() override;
  void ProcessFramesAdd(long n) override;
  // Silences the line and fades the wet signal in again; the delay and the write position
  // stay.
  void Reset() override;

  float CurrentDelay() const { return fCurrentDelay; }
  float CurrentMix() const { return fCurrentMix; }
  uint32_t LineFrames() const { return fLine.Frames(); }

 private:
  template <bool kGlide, class IO>
  void Run(long n, float targetMix, float feedback, float targetDelay);

  StereoDelayLine fLine;
  float fCurrentDelay = 0.0f;
  float fCurrentMix = 0.0f;
};

class EchoPluginClass final : public BuiltinEffectClass<EchoPluginClass, EchoPlugin, kEcho_Params> {
 public:
  EchoPluginClass() : BuiltinEffectClass(kEchoDescription) {}
};
