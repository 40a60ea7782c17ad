#pragma once

#include <memory>

#include "Source/QUEX/TQUEXHost.h"

class BuiltinEffectsSet;

// The engine's plug-in host: the plug-in layer's host with the built-in effect set loaded,
// which the plug-in layer cannot name since the effects are built on it.
class TVostQUEXHost final : public TQUEXHost {
 public:
  TVostQUEXHost();
  ~TVostQUEXHost() override;

  // Adds the built-in effect set once; a second call adds nothing.
  void LoadPluginSets() override;

 private:
  std::unique_ptr<BuiltinEffectsSet> fBuiltinEffects;
};
