#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Effects/VQUEXPluginClassBase.h"
#include "Source/QUEX/QUEXParamInfo.h"
#include "Source/QUEX/QUEXRuroVudoriPreset.h"
#include "Source/QUEX/VQUEXPlugin.h"

// The shape every built-in effect shares: a class object built from constant tables (the
// parameters and the factory presets) and an instance that caches its parameter values.
// An effect writes its tables, its instance's state and its ProcessFramesAdd; the rest
// is here.

inline constexpr const char* kBuiltinManufacturerName = "Tolvarine Systems, Inc.";

// What a parameter's value means; only the generic editor looks at it (kUnitHertz is shown
// on a logarithmic scale, every other unit linearly).
enum BuiltinParamUnit : int32_t {
  kUnitNone = 0,
  kUnitDecibel = 2,
  kUnitMillisecond = 3,
  kUnitMetre = 5,
  kUnitSecond = 6,
  kUnitPercent = 7,
  kUnitHertz = 8,
  kUnitCount = 10,
  kUnitMetresPerSecond = 12,
  kUnitSemitone = 13,
  kUnitDegree = 14,
  kUnitChoice = 15,
  kUnitSignedHertz = 16,
};

// One factory preset: its name, one state per parameter in table order, and the pad's
// horizontal, vertical and pressure positions.
template <long N>
struct BuiltinFactoryPreset {
  const char* name;
  std::array<QUEXRuroVudoriParamState, N> params;
  float horizontal;
  float vertical;
  float pressure;
};

// Everything the class object of one effect is made from.
template <long N>
struct BuiltinEffectDescription {
  const char* displayName;
  // The name of the effect's parameter count constant ("kFlanger_Params"), which a bad
  // parameter index reports.
  const char* paramCountName;
  std::span<const QUEXParamInfo, N> params;
  // Empty for an effect that keeps the single default preset built from the table.
  std::span<const BuiltinFactoryPreset<N>> presets;
  // New instances get every table default through SetParamValue once made.
  bool setsDefaultsOnCreate = false;
};

// Stops the program: a parameter or preset index outside the table is a caller's bug that
// must not turn into a read or write outside the tables.
[[noreturn]] void BuiltinEffectBadIndex(const char* paramCountName);

inline void BuiltinEffectCheckIndex(long index, long count, const char* paramCountName) {
  if (static_cast<unsigned long>(index) >= static_cast<unsigned long>(count)) {
    BuiltinEffectBadIndex(paramCountName);
  }
}

// A cached value held to [lo, hi] at block start. NaN fails both comparisons and becomes
// nanValue (lo unless the caller names a safer value), so it never reaches the signal.
constexpr float BuiltinClamp(float value, float lo, float hi) {
  return value >= lo ? (value <= hi ? value : hi) : lo;
}

constexpr float BuiltinClamp(float value, float lo, float hi, float nanValue) {
  return value != value ? nanValue : BuiltinClamp(value, lo, hi);
}

// A parameter value as processing may use it: held to the record's absolute range, with
// NaN read as the record's default. Presets, automation and the pad can all deliver values
// outside what the editor's sliders allow.
constexpr float BuiltinHeldParam(float value, const QUEXParamInfo& info) {
  return BuiltinClamp(value, info.absMinVal, info.absMaxVal, info.defVal);
}

// Builds one preset from its constant record.
QUEXRuroVudoriPreset BuiltinEffectMakePreset(const char* name,
                                             std::span<const QUEXRuroVudoriParamState> params,
                                             float horizontal, float vertical, float pressure);

// The class object of effect type Derived, whose instances are Plugin.
template <class Derived, class Plugin, long N>
class BuiltinEffectClass : public VQUEXPluginClassBase<Derived> {
 public:
  static constexpr long kNbParams = N;

  explicit BuiltinEffectClass(const BuiltinEffectDescription<N>& description)
      : fDescription(description) {
    std::copy(description.params.begin(), description.params.end(), fParams.begin());
    fPresets.reserve(description.presets.size());
    for (const BuiltinFactoryPreset<N>& preset : description.presets) {
      fPresets.push_back(BuiltinEffectMakePreset(preset.name, preset.params, preset.horizontal,
                                                 preset.vertical, preset.pressure));
    }
  }

  const char* GetManufacturerName() const override { return kBuiltinManufacturerName; }
  const char* GetPluginName() const override { return fDescription.displayName; }

  VQUEXPlugin* CreatePlugin() const override {
    auto plugin = std::make_unique<Plugin>(static_cast<const Derived*>(this));
    if (fDescription.setsDefaultsOnCreate) {
      for (long i = 0; i < N; ++i) {
        plugin->SetParamValue(i, fParams[i].defVal);
      }
    }
    return plugin.release();
  }

  void* CreateView(void*) const override { return nullptr; }
  long GetNbParams() const override { return N; }

  void GetParamInfo(QUEXParamInfo* info, long index) const override {
    BuiltinEffectCheckIndex(index, N, fDescription.paramCountName);
    *info = fParams[index];
  }

  long GetNbFactoryPresets() const override {
    return fPresets.empty() ? VQUEXPluginClass::GetNbFactoryPresets()
                            : static_cast<long>(fPresets.size());
  }

  const char* GetFactoryPresetName(long index) const override {
    if (fPresets.empty()) {
      return VQUEXPluginClass::GetFactoryPresetName(index);
    }
    BuiltinEffectCheckIndex(index, static_cast<long>(fPresets.size()), "factory preset");
    return fPresets[index].GetName();
  }

  QUEXRuroVudoriPreset* CreatePresetFromFactoryPreset(long index) const override {
    if (fPresets.empty()) {
      return VQUEXPluginClass::CreatePresetFromFactoryPreset(index);
    }
    BuiltinEffectCheckIndex(index, static_cast<long>(fPresets.size()), "factory preset");
    return new QUEXRuroVudoriPreset(fPresets[index]);
  }

  const BuiltinEffectDescription<N>& GetDescription() const { return fDescription; }

 private:
  const BuiltinEffectDescription<N>& fDescription;
  std::array<QUEXParamInfo, N> fParams{};
  std::vector<QUEXRuroVudoriPreset> fPresets;
};

// The instance side: the parameter cache. SetParamValue runs on the interface thread while
// processing runs on the audio thread, so each value is an atomic that a block reads once,
// at its start (Params()), and a change lands at the next block.
template <long N>
class BuiltinEffectPlugin : public VQUEXPlugin {
 public:
  static constexpr long kNbParams = N;

  bool SetParamValue(long index, float value) override {
    BuiltinEffectCheckIndex(index, N, fDescription.paramCountName);
    fParamCache[index].store(value, std::memory_order_relaxed);
    return true;
  }

  float GetParamValue(long index) const override {
    BuiltinEffectCheckIndex(index, N, fDescription.paramCountName);
    return fParamCache[index].load(std::memory_order_relaxed);
  }

 protected:
  // The cache starts at the table defaults; an effect with other starting values sets
  // them in its constructor.
  BuiltinEffectPlugin(const VQUEXPluginClass* pluginClass,
                      const BuiltinEffectDescription<N>& description)
      : VQUEXPlugin(pluginClass), fDescription(description) {
    for (long i = 0; i < N; ++i) {
      fParamCache[i].store(description.params[i].defVal, std::memory_order_relaxed);
    }
  }

  // One snapshot of every parameter, taken at the start of a block.
  std::array<float, N> Params() const {
    std::array<float, N> values;
    for (long i = 0; i < N; ++i) {
      values[i] = fParamCache[i].load(std::memory_order_relaxed);
    }
    return values;
  }

  float Param(long index) const { return fParamCache[index].load(std::memory_order_relaxed); }

  // The snapshot of Params() with every NaN replaced by the parameter's table default, so
  // that no clamp further on has to guess what a NaN means.
  std::array<float, N> SafeParams() const {
    std::array<float, N> values = Params();
    for (long i = 0; i < N; ++i) {
      if (std::isnan(values[i])) {
        values[i] = fDescription.params[i].defVal;
      }
    }
    return values;
  }

  // The snapshot of Params(), each value held to its absolute range.
  std::array<float, N> HeldParams() const {
    std::array<float, N> values = Params();
    for (long i = 0; i < N; ++i) {
      values[i] = BuiltinHeldParam(values[i], fDescription.params[i]);
    }
    return values;
  }

 private:
  const BuiltinEffectDescription<N>& fDescription;
  std::array<std::atomic<float>, N> fParamCache;
};
