#pragma once

#include <memory>

#include "Effects/BuiltinEffect.h"
#include "Effects/ZarpVerbEngine.h"

// The large stereo reverb: a 16-line feedback delay network with diffusion chains and a
// tapped early-reflection section, all in one ring laid out by two stepped controls
// (room size and early-reflection spread).

inline constexpr long kZarpVerb_Params = 8;

class ZarpVerbPlugin final : public BuiltinEffectPlugin<kZarpVerb_Params> {
 public:
  using Engine = ZarpVerbEngine<ZarpVerbPointerRing>;

  explicit ZarpVerbPlugin(const class ZarpVerbPluginClass* pluginClass);
  bool FormatChange() override;
  void ProcessFramesAdd(long n) override;
  void Reset() override;

  const Engine& GetEngine() const { return *fEngine; }

 private:
  // On the heap: the ring and the pre-delay lines are about a megabyte.
  std::unique_ptr<Engine> fEngine;
};

class ZarpVerbPluginClass final
    : public BuiltinEffectClass<ZarpVerbPluginClass, ZarpVerbPlugin, kZarpVerb_Params> {
 public:
  ZarpVerbPluginClass();
};
