/*
 * Declares one plug-in template whose argument fixes the response at compile time, so each effect
 * gets a distinct plug-in type from the same code. Each class object ties one of those types to
 * its parameter count through BuiltinEffectClass, and its constructor supplies the matching
 * description.
 */
#pragma once

#include "Effects/BuiltinEffect.h"
#include "Effects/BuiltinOrthoFilter.h"

// "HighPass", "LowPass", "HighShelf" and "LowShelf": one resonant two-pole filter per
// channel, differing only in their tables and in the response they ask of the filter.

inline constexpr long kHighPass_Params = 2;
// The plug-in template derives from BuiltinEffectPlugin<2> with a literal 2, so these four counts
// have to stay equal to it.
inline constexpr long kLowPass_Params = 2;
inline constexpr long kHighShelf_Params = 2;
inline constexpr long kLowShelf_Params = 2;

enum class TwoPoleKind { kHighPass, kLowPass, kHighShelf, kLowShelf };

template <TwoPoleKind kKind>
class TwoPoleFilterPlugin final : public BuiltinEffectPlugin<2> {
 public:
  explicit TwoPoleFilterPlugin(const VQUEXPluginClass* pluginClass);

  void ProcessFramesAdd(long n) override;

 private:
  // Carries the filter's targets from ProcessFramesAdd into the filtering of the same block.
  BuiltinOrthoFilter fFilter;
};

using HighPassPlugin = TwoPoleFilterPlugin<TwoPoleKind::kHighPass>;
using LowPassPlugin = TwoPoleFilterPlugin<TwoPoleKind::kLowPass>;
using HighShelfPlugin = TwoPoleFilterPlugin<TwoPoleKind::kHighShelf>;
using LowShelfPlugin = TwoPoleFilterPlugin<TwoPoleKind::kLowShelf>;

class HighPassPluginClass final
    : public BuiltinEffectClass<HighPassPluginClass, HighPassPlugin, kHighPass_Params> {
 public:
  HighPassPluginClass();
};

class LowPassPluginClass final
    : public BuiltinEffectClass<LowPassPluginClass, LowPassPlugin, kLowPass_Params> {
 public:
  LowPassPluginClass();
};

class HighShelfPluginClass final
    : public BuiltinEffectClass<HighShelfPluginClass, HighShelfPlugin, kHighShelf_Params> {
 public:
  HighShelfPluginClass();
};

class LowShelfPluginClass final
    : public BuiltinEffectClass<LowShelfPluginClass, LowShelfPlugin, kLowShelf_Params> {
 public:
  LowShelfPluginClass();
};
