#include "Effects/BuiltinEffectsSet.h"

#include "Effects/Flanger.h"
#include "Effects/MultiPhaser.h"
#include "Effects/ParamEQNoiseEQ.h"
#include "Effects/Phasers.h"
#include "Effects/TremoloVibratoRingMod.h"
#include "Effects/TwoPoleFilterEffects.h"
#include "Source/QUEX/VQUEXPluginClass.h"

namespace {

using ClassMaker = std::unique_ptr<VQUEXPluginClass> (*)();

template <class PluginClass>
std::unique_ptr<VQUEXPluginClass> Make() {
  return std::make_unique<PluginClass>();
}

// The order in which the classes are created and listed.
constexpr ClassMaker kClassMakers[] = {
    &Make<FlangerPluginClass>,      // 12
    &Make<HighPassPluginClass>,     // 18
    &Make<HighShelfPluginClass>,    // 19
    &Make<ZarpPhaserPluginClass>,   // 20
    &Make<LowPassPluginClass>,      // 24
    &Make<LowShelfPluginClass>,     // 25
    &Make<MultiPhaserPluginClass>,  // 30
    &Make<NoiseEQPluginClass>,      // 32
    &Make<ParamEQPluginClass>,      // 33
    &Make<PhaserPluginClass>,       // 34
    &Make<RingModPluginClass>,      // 38
    &Make<TremoloPluginClass>,      // 43
    &Make<VibratoPluginClass>,      // 45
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
