#include "Effects/BuiltinEffectsSet.h"

#include "Effects/AutoPan.h"
#include "Effects/BandPass.h"
#include "Effects/BassMax.h"
#include "Effects/Chorus.h"
#include "Effects/Compressor.h"
#include "Effects/Dispersion.h"
#include "Effects/Doppler.h"
#include "Source/QUEX/VQUEXPluginClass.h"

namespace {

using ClassMaker = std::unique_ptr<VQUEXPluginClass> (*)();

template <class PluginClass>
std::unique_ptr<VQUEXPluginClass> Make() {
  return std::make_unique<PluginClass>();
}

// The order in which the classes are created and listed.
constexpr ClassMaker kClassMakers[] = {
    &Make<AutoPanPluginClass>,
    &Make<BandPassPluginClass>,
    &Make<BandRejectPluginClass>,
    &Make<BassMaxPluginClass>,
    &Make<ChorusPluginClass>,
    &Make<CompressorPluginClass>,
    &Make<DispersionPluginClass>,
    &Make<DopplerPluginClass>,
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
