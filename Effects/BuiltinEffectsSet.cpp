#include "Effects/BuiltinEffectsSet.h"

#include "Effects/FShifter.h"
#include "Effects/Formant.h"
#include "Effects/GranDelay.h"
#include "Effects/Hall.h"
#include "Effects/Limiter.h"
#include "Effects/MSMatrix.h"
#include "Effects/MoreStereo.h"
#include "Effects/MultiDelay.h"
#include "Effects/QuasiStereo.h"
#include "Effects/SingleDelay.h"
#include "Effects/Sonic.h"
#include "Effects/SpecMax.h"
#include "Effects/StereoDyn.h"
#include "Effects/TubeTape.h"
#include "Effects/ZarpVerb.h"
#include "Source/QUEX/VQUEXPluginClass.h"

namespace {

using ClassMaker = std::unique_ptr<VQUEXPluginClass> (*)();

template <class PluginClass>
std::unique_ptr<VQUEXPluginClass> Make() {
  return std::make_unique<PluginClass>();
}

// The order in which the classes are created and listed.
constexpr ClassMaker kClassMakers[] = {
    &Make<FormantPluginClass>,      // 13 "Formant Pitch Shifter"
    &Make<FShifterPluginClass>,     // 14 "Frequency Shifter"
    &Make<GranDelayPluginClass>,    // 15 "GranuDelay"
    &Make<HallPluginClass>,         // 17 "Hall Reverb"
    &Make<ZarpVerbPluginClass>,     // 21 "ZarpVerb"
    &Make<LimiterPluginClass>,      // 23 "Limiter"
    &Make<MoreStereoPluginClass>,   // 27 "MoreStereo"
    &Make<MSMatrixPluginClass>,     // 28 "MSMatrix"
    &Make<MultiDelayPluginClass>,   // 29 "Multi Delay"
    &Make<NoisegatePluginClass>,    // 31 "Noise Gate"
    &Make<QuasiStereoPluginClass>,  // 35 "QuasiStereo"
    &Make<SingleDelayPluginClass>,  // 39 "Single Delay"
    &Make<SpecMaxPluginClass>,      // 40 "Spectral Distortion"
    &Make<SonicPluginClass>,        // 41 "Sonic Decimator"
    &Make<StereoDynPluginClass>,    // 42 "Stereo Dynamics"
    &Make<TubeTapePluginClass>,     // 44 "Tube/Tape Saturation"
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
