#include "Effects/BuiltinEffectsSet.h"

#include "Effects/DoubleChorus.h"
#include "Effects/DubDelay.h"
#include "Effects/Echo.h"
#include "Effects/EchoTranz.h"
#include "Effects/Exciter.h"
#include "Effects/FShifter.h"
#include "Effects/Formant.h"
#include "Effects/GranDelay.h"
#include "Effects/Hall.h"
#include "Effects/Limiter.h"
#include "Effects/MSMatrix.h"
#include "Effects/MoreStereo.h"
#include "Effects/Morvel.h"
#include "Effects/MultiDelay.h"
#include "Effects/QuasiStereo.h"
#include "Effects/SingleDelay.h"
#include "Effects/Sonic.h"
#include "Effects/SpecMax.h"
#include "Effects/StereoDyn.h"
#include "Effects/TubeTape.h"
#include "Effects/ZarpVerb.h"
#include "Effects/ZeptorPro.h"
#include "Source/QUEX/VQUEXPluginClass.h"

namespace {

using ClassMaker = std::unique_ptr<VQUEXPluginClass> (*)();

template <class PluginClass>
std::unique_ptr<VQUEXPluginClass> Make() {
  return std::make_unique<PluginClass>();
}

// The order in which the classes are created and listed.
constexpr ClassMaker kClassMakers[] = {
    &Make<DoubleChorusPluginClass>, // 9 "Double Chorus"
    &Make<EchoPluginClass>,         // 10 "Echo"
    &Make<EchoTranzPluginClass>,    // 11 "EchoTranz"
    &Make<FormantPluginClass>,      // 13 "Formant Pitch Shifter"
    &Make<FShifterPluginClass>,     // 14 "Frequency Shifter"
    &Make<GranDelayPluginClass>,    // 15 "GranuDelay"
    &Make<ExciterPluginClass>,      // 16 "Harmonic Exciter"
    &Make<HallPluginClass>,         // 17 "Hall Reverb"
    &Make<ZarpVerbPluginClass>,     // 21 "ZarpVerb"
    &Make<MorvelPluginClass>,       // 22 "Inharmoniques"
    &Make<LimiterPluginClass>,      // 23 "Limiter"
    &Make<DubDelayPluginClass>,     // 26 "Makka Delay"
    &Make<MoreStereoPluginClass>,   // 27 "MoreStereo"
    &Make<MSMatrixPluginClass>,     // 28 "MSMatrix"
    &Make<MultiDelayPluginClass>,   // 29 "Multi Delay"
    &Make<NoisegatePluginClass>,    // 31 "Noise Gate"
    &Make<QuasiStereoPluginClass>,  // 35 "QuasiStereo"
    &Make<ZeptorVanillaPluginClass>, // 36 "Zeptor 1.6"
    &Make<ZeptorProPluginClass>,    // 37 "Zeptor Pro"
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
