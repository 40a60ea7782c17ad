#pragma once

#include "Effects/BuiltinEffect.h"
#include "Effects/FrameDelayLine.h"

class BuiltinBus;

// A stereo-linked look-ahead compressor: one gain per block of at most 64 frames from the
// smoothed block peak, applied to the signal 64 frames late and crossfaded from the
// previous block's gain along a half cosine.
inline constexpr long kCompressor_Params = 5;

class CompressorPlugin final : public BuiltinEffectPlugin<kCompressor_Params> {
 public:
  explicit CompressorPlugin(const class CompressorPluginClass* pluginClass);

  void ProcessFramesAdd(long n) override;
  long LatencyNbFrames() const override { return kBlock; }

  static constexpr long kBlock = 64;

 private:
  struct Settings {
    float inverseThreshold;
    float level;
    float ratio;
    float attackMs;
    float releaseMs;
  };
  void ProcessBlock(const BuiltinBus& bus, long first, long len, const Settings& settings);

  float fEnvelope = 0.0f;
  float fPreviousPeak = 0.0f;
  float fPreviousGain = 1.0f;
  float fPhasorX = 0.0f;
  float fPhasorY = 0.0f;
  float fPhasorCos = 0.0f;
  float fPhasorSin = 0.0f;
  FrameDelayLine fLine{8};
  int32_t fLookAhead = kBlock;
};

class CompressorPluginClass final
    : public BuiltinEffectClass<CompressorPluginClass, CompressorPlugin, kCompressor_Params> {
 public:
  CompressorPluginClass();
};
