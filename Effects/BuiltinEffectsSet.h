#pragma once

#include <array>
#include <memory>

#include "Source/QUEX/VQUEXPluginSet.h"

// Every built-in effect class, created once in a fixed order (the order of the
// audio-processor menus). Documents find an effect by its signature, never by index.
class BuiltinEffectsSet final : public VQUEXPluginSet {
 public:
  static constexpr long kMaxClasses = 128;

  BuiltinEffectsSet();
  BuiltinEffectsSet(const BuiltinEffectsSet&) = delete;
  BuiltinEffectsSet& operator=(const BuiltinEffectsSet&) = delete;
  ~BuiltinEffectsSet();

  long GetNbPluginClasses() const override;
  // Null for an index outside 0..count-1.
  VQUEXPluginClass* GetPluginClass(long index) const override;

 private:
  std::array<std::unique_ptr<VQUEXPluginClass>, kMaxClasses> fClasses;
  long fCount = 0;
};
