#pragma once

#include "Effects/BuiltinEffect.h"
#include "Effects/StereoDelayLine.h"

// "Makka Delay": a send/return tape-style echo. The input is sent into a stereo line; the
// delayed signal passes a resonant low-pass and a resonant high-pass, returns beside the
// dry signal and feeds back through a soft clipper. The delay glides slowly towards its
// setting, so moving it bends the pitch of what is already in the line.

constexpr long kDubDelay_Params = 9;

extern const BuiltinEffectDescription<kDubDelay_Params> kDubDelayDescription;

class DubDelayPlugin final : public BuiltinEffectPlugin<kDubDelay_Params> {
 public:
  enum Param : long {
    kSend, kDelay, kFrequencyHigh, kFrequencyLow, kResoHigh, kResoLow, kFeedback, kReturn, kDry
  };

  static constexpr float kMaxDelayMs = 4000.0f;

  // A two-pole section in rotation form: two states per channel turned by c·I + s·J, and
  // output weights d0..d2; every coefficient glides 1 % per frame towards its target.
  struct Section {
    enum Coefficient { kS, kC, kD0, kD1, kD2, kCount };

    // Designs the targets of a low-pass (unity gain at 0 Hz) or a high-pass (unity gain at
    // half the rate) for a normalised frequency and a resonance in dB.
    void Design(bool highPass, float frequency, float resonanceDb);
    float Run(int channel, float u) {
      const float y = current[kD0] * u + current[kD1] * x1[channel] + current[kD2] * x2[channel];
      const float a = x1[channel], b = x2[channel];
      x1[channel] = current[kC] * a + current[kS] * b + u;
      x2[channel] = current[kC] * b - current[kS] * a;
      return y;
    }
    void Glide() {
      for (int k = 0; k < kCount; ++k) {
        current[k] += 0.01f * (target[k] - current[k]);
      }
    }
    void Flush();

    float x1[2] = {0.0f, 0.0f};
    float x2[2] = {0.0f, 0.0f};
    float target[kCount] = {};
    float current[kCount] = {};
  };

  explicit DubDelayPlugin(const VQUEXPluginClass* pluginClass);

  // Grows the line so that the longest Delay fits at the new sample rate.
  bool FormatChange() override;
  void ProcessFramesAdd(long n) override;
  // Clears the line and restarts the delay and the four gains from 0; the sections stay.
  void Reset() override;

  double CurrentDelay() const { return fDelay; }
  const StereoDelayLine& Line() const { return fLine; }
  const Section& LowPass() const { return fLowPass; }
  const Section& HighPass() const { return fHighPass; }

 private:
  enum Gain { kSendGain, kReturnGain, kDryGain, kFeedbackGain, kGainCount };

  template <class IO>
  void Run(long n, double targetDelay, const float targets[kGainCount]);

  StereoDelayLine fLine;
  Section fLowPass;
  Section fHighPass;
  // The delay's glide of 1/10000 per frame runs in double precision: in single precision it
  // would stall tens of frames short of a long setting.
  double fDelay = 0.0;
  float fGain[kGainCount] = {};
};

class DubDelayPluginClass final
    : public BuiltinEffectClass<DubDelayPluginClass, DubDelayPlugin, kDubDelay_Params> {
 public:
  DubDelayPluginClass() : BuiltinEffectClass(kDubDelayDescription) {}
};
