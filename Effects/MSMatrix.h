#pragma once

#include "Effects/BuiltinEffect.h"

// Decodes a mid/side pair (left input mid, right input side) to left/right with an
// adjustable side level, places the result with a cosine/sine position law, and swaps
// the input and the output channels by degrees.

inline constexpr long kMSMatrix_Params = 4;

class MSMatrixPlugin final : public BuiltinEffectPlugin<kMSMatrix_Params> {
 public:
  explicit MSMatrixPlugin(const class MSMatrixPluginClass* pluginClass);
  void ProcessFramesAdd(long n) override;

 private:
  float fLeftGain = 1.0f;
  float fRightGain = 1.0f;
  float fSideGain = 1.0f;
  float fInputSwap = 0.0f;
  float fOutputSwap = 0.0f;
};

class MSMatrixPluginClass final
    : public BuiltinEffectClass<MSMatrixPluginClass, MSMatrixPlugin, kMSMatrix_Params> {
 public:
  MSMatrixPluginClass();
};
