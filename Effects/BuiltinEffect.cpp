/*
 * Holds the non-template half of the built-in effect shape: the abort that ends a bad table index,
 * and the step that turns a constant preset record into a preset object.
 */
#include "Effects/BuiltinEffect.h"

#include <cstdio>
#include <cstdlib>

void BuiltinEffectBadIndex(const char* paramCountName) {
  std::fprintf(stderr, "Assertion failed: param >= 0 && param < %s\n", paramCountName);
  std::abort();
}

QUEXRuroVudoriPreset BuiltinEffectMakePreset(const char* name,
                                             std::span<const QUEXRuroVudoriParamState> params,
                                             float horizontal, float vertical, float pressure) {
  QUEXRuroVudoriPreset preset;
  preset.SetName(name);
  // AddParam gets no index, so the order of the span alone ties each state to its parameter.
  for (const QUEXRuroVudoriParamState& state : params) {
    preset.AddParam(&state);
  }
  preset.AddSource(horizontal);
  preset.AddSource(vertical);
  preset.AddSource(pressure);
  return preset;
}
