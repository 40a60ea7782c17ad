#pragma once

#include <array>

#include "Effects/BuiltinEffect.h"

// Single-sideband frequency shifter: per channel the analytic signal (the input delayed,
// and its Hilbert transform by a 512-tap FIR applied through half-overlapping 1024-point
// real FFTs) is turned by a rotating carrier, with a sine LFO sweeping the shift and a
// feedback path from the output. Fully wet, 1,280 frames late.

inline constexpr long kFShifter_Params = 4;

class FShifterPlugin final : public BuiltinEffectPlugin<kFShifter_Params> {
 public:
  static constexpr int kFrameLength = 1024;
  static constexpr int kLatency = 1280;
  static constexpr int kControlInterval = 44;
  // Feedback is held below a loop gain of 1.
  static constexpr float kMaxFeedback = 0.99f;

  explicit FShifterPlugin(const class FShifterPluginClass* pluginClass);
  void ProcessFramesAdd(long n) override;
  long LatencyNbFrames() const override { return kLatency; }

 private:
  struct Targets {
    float lfoRate;
    float base;
    float depth;
    float feedback;
  };
  using Frame = std::array<float, kFrameLength>;

  void ControlTick(const Targets& targets);
  void Convolve(Frame& frame);

  Frame fKernel{};
  Frame fSin{};
  Frame fCos{};
  Frame fFrame1[2]{};
  Frame fFrame2[2]{};
  int fFrame1Position = 512;
  int fFrame2Position = 0;
  std::array<float, kLatency + 1> fDelay[2]{};
  int fDelayWrite = 0;
  // The carrier runs in double precision, so that its phase error stays far below
  // anything audible over hours of play.
  double fCarrierCos = 1.0;
  double fCarrierSin = 0.0;
  double fOneMinusCos = 0.0;
  double fSinTheta = 0.0;
  float fLfoPhase = 0.0f;
  Targets fSmoothed{0.0f, 0.0f, 0.0f, 0.0f};
  int fCountdown = 0;
  float fPrevious[2] = {0.0f, 0.0f};
};

class FShifterPluginClass final
    : public BuiltinEffectClass<FShifterPluginClass, FShifterPlugin, kFShifter_Params> {
 public:
  FShifterPluginClass();
};
