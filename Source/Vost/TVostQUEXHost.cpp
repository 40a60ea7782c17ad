/*
 * Creates the built-in effect set on the first load and keeps it as long as the host lives.
 */
#include "Source/Vost/TVostQUEXHost.h"

#include "Effects/BuiltinEffectsSet.h"

TVostQUEXHost::TVostQUEXHost() = default;

TVostQUEXHost::~TVostQUEXHost() = default;

void TVostQUEXHost::LoadPluginSets() {
  if (fBuiltinEffects) {
    return;
  }
  fBuiltinEffects = std::make_unique<BuiltinEffectsSet>();
  AddPluginSet(fBuiltinEffects.get());
}
