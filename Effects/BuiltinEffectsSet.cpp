#include "Effects/BuiltinEffectsSet.h"

#include "Effects/GranDelay.h"
#include "Effects/Limiter.h"
#include "Effects/MultiDelay.h"
#include "Effects/SingleDelay.h"
#include "Effects/StereoDyn.h"
#include "Source/QUEX/VQUEXPluginClass.h"

namespace {

using ClassMaker = std::unique_ptr<VQUEXPluginClass> (*)();

template <class PluginClass>
std::unique_ptr<VQUEXPluginClass> Make() {
  return std::make_unique<PluginClass>();
}

// The order in which the classes are created and listed.
constexpr ClassMaker kClassMakers[] = {
    &Make<GranDelayPluginClass>,    // 15 "GranuDelay"
    &Make<LimiterPluginClass>,      // 23 "Limiter"
    &Make<MultiDelayPluginClass>,   // 29 "Multi Delay"
    &Make<NoisegatePluginClass>,    // 31 "Noise Gate"
    &Make<SingleDelayPluginClass>,  // 39 "Single Delay"
    &Make<StereoDynPluginClass>,    // 42 "Stereo Dynamics"
};

}  // namespace

BuiltinEffectsSet::BuiltinEffectsSet() {
  for (ClassMaker make : kClassMakers) {
    fClasses[fCount++] = make();
  }
}

BuiltinEffectsSet::~BuiltinEffectsSet() = default;

long BuiltinEffectsSet::GetNbPluginClasses() const { return fCount; }

VQUEXPluginClass* BuiltinEffectsSet::GetPluginClass(long index) const {
  if (index < 0 || index >= fCount) {
    return nullptr;
  }
  return fClasses[index].get();
}
