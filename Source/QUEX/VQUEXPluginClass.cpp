/*
 * Supplies the defaults an effect class can keep or override: a signature made from its two names,
 * one input and one output bus, and a single factory preset derived from its parameter
 * descriptions.
 */
#include "Source/QUEX/VQUEXPluginClass.h"

#include <algorithm>
#include <memory>

#include "Source/QUEX/QUEXRuroVudoriPreset.h"

VQUEXPluginClass::~VQUEXPluginClass() = default;

VQUEXPluginClassSig VQUEXPluginClass::GetSig() const {
  return VQUEXPluginClassSig::FromNames(GetManufacturerName(), GetPluginName());
}

long VQUEXPluginClass::GetNbAudioInputs() const { return 1; }

long VQUEXPluginClass::GetNbAudioOutputs() const { return 1; }

long VQUEXPluginClass::GetNbFactoryPresets() const { return 1; }

const char* VQUEXPluginClass::GetFactoryPresetName(long) const { return kDefaultFactoryPresetName; }

// The index is ignored, so every index yields the same preset.
QUEXRuroVudoriPreset* VQUEXPluginClass::CreatePresetFromFactoryPreset(long) const {
  auto preset = std::make_unique<QUEXRuroVudoriPreset>();
  preset->SetName(kDefaultPresetName);
  preset->AddSource(0.5f);
  preset->AddSource(0.5f);
  preset->AddSource(1.0f);
  // Parameters past the preset's 32 slots are left out.
  const long count = std::clamp(GetNbParams(), 0L, QUEXRuroVudoriPreset::kMaxParams);
  for (long i = 0; i < count; ++i) {
    QUEXParamInfo info{};
    GetParamInfo(&info, i);
    // The initialisers follow the field order value, minimum, maximum, source; the range comes
    // from minVal and maxVal, not the absolute limits.
    const QUEXRuroVudoriParamState state{info.defVal, info.minVal, info.maxVal,
                                         QUEXRuroVudoriParamState::kSourceNone};
    preset->AddParam(&state);
  }
  return preset.release();
}
