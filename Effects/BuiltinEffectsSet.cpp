/*
 * Creates one class object for each maker in a constant table and serves them by position for as
 * long as the set lives. The constructor walks the table once and fills the slots from the front,
 * so a class's index is its row's place in the table, and nothing is added or reordered
 * afterwards. The lookup methods only read that state.
 */
#include "Effects/BuiltinEffectsSet.h"

#include "Effects/AutoPan.h"
#include "Effects/BandPass.h"
#include "Effects/BassMax.h"
#include "Effects/Chorus.h"
#include "Effects/Compressor.h"
#include "Effects/Dispersion.h"
#include "Effects/Doppler.h"
#include "Effects/DoubleChorus.h"
#include "Effects/DubDelay.h"
#include "Effects/Echo.h"
#include "Effects/EchoTranz.h"
#include "Effects/Exciter.h"
#include "Effects/FShifter.h"
#include "Effects/Flanger.h"
#include "Effects/Formant.h"
#include "Effects/GranDelay.h"
#include "Effects/Hall.h"
#include "Effects/Limiter.h"
#include "Effects/MSMatrix.h"
#include "Effects/MoreStereo.h"
#include "Effects/Morvel.h"
#include "Effects/MultiDelay.h"
#include "Effects/MultiPhaser.h"
#include "Effects/ParamEQNoiseEQ.h"
#include "Effects/Phasers.h"
#include "Effects/QuasiStereo.h"
#include "Effects/SingleDelay.h"
#include "Effects/Sonic.h"
#include "Effects/SpecMax.h"
#include "Effects/StereoDyn.h"
#include "Effects/TremoloVibratoRingMod.h"
#include "Effects/TubeTape.h"
#include "Effects/TwoPoleFilterEffects.h"
#include "Effects/ZarpVerb.h"
#include "Effects/ZeptorPro.h"
#include "Source/QUEX/VQUEXPluginClass.h"

namespace {

using ClassMaker = std::unique_ptr<VQUEXPluginClass> (*)();

// Gives each effect class a maker of the same plain signature, so that different types can sit in
// one constexpr table. The class must be default-constructible and derive from VQUEXPluginClass,
// or the returned pointer does not convert.
template <class PluginClass>
std::unique_ptr<VQUEXPluginClass> Make() {
  return std::make_unique<PluginClass>();
}

// The order in which the classes are created and listed.
constexpr ClassMaker kClassMakers[] = {
    &Make<AutoPanPluginClass>,      // 1 "AutoPan"
    &Make<BandPassPluginClass>,     // 2 "BandPass"
    &Make<BandRejectPluginClass>,   // 3 "BandReject"
    &Make<BassMaxPluginClass>,      // 4 "Bass Maximizer"
    &Make<ChorusPluginClass>,       // 5 "Chorus"
    &Make<CompressorPluginClass>,   // 6 "Compressor"
    &Make<DispersionPluginClass>,   // 7 "Dispersion"
    &Make<DopplerPluginClass>,      // 8 "Doppler"
    &Make<DoubleChorusPluginClass>, // 9 "Double Chorus"
    &Make<EchoPluginClass>,         // 10 "Echo"
    &Make<EchoTranzPluginClass>,    // 11 "EchoTranz"
    &Make<FlangerPluginClass>,      // 12 "Flanger"
    &Make<FormantPluginClass>,      // 13 "Formant Pitch Shifter"
    &Make<FShifterPluginClass>,     // 14 "Frequency Shifter"
    &Make<GranDelayPluginClass>,    // 15 "GranuDelay"
    &Make<ExciterPluginClass>,      // 16 "Harmonic Exciter"
    &Make<HallPluginClass>,         // 17 "Hall Reverb"
    &Make<HighPassPluginClass>,     // 18 "HighPass"
    &Make<HighShelfPluginClass>,    // 19 "HighShelf"
    &Make<ZarpPhaserPluginClass>,   // 20 "ZarpPhaser"
    &Make<ZarpVerbPluginClass>,     // 21 "ZarpVerb"
    &Make<MorvelPluginClass>,       // 22 "Inharmoniques"
    &Make<LimiterPluginClass>,      // 23 "Limiter"
    &Make<LowPassPluginClass>,      // 24 "LowPass"
    &Make<LowShelfPluginClass>,     // 25 "LowShelf"
    &Make<DubDelayPluginClass>,     // 26 "Makka Delay"
    &Make<MoreStereoPluginClass>,   // 27 "MoreStereo"
    &Make<MSMatrixPluginClass>,     // 28 "MSMatrix"
    &Make<MultiDelayPluginClass>,   // 29 "Multi Delay"
    &Make<MultiPhaserPluginClass>,  // 30 "MultiPhaser"
    &Make<NoisegatePluginClass>,    // 31 "Noise Gate"
    &Make<NoiseEQPluginClass>,      // 32 "Noise Generator"
    &Make<ParamEQPluginClass>,      // 33 "Parametric EQ"
    &Make<PhaserPluginClass>,       // 34 "Phaser"
    &Make<QuasiStereoPluginClass>,  // 35 "QuasiStereo"
    &Make<ZeptorVanillaPluginClass>, // 36 "Zeptor 1.6"
    &Make<ZeptorProPluginClass>,    // 37 "Zeptor Pro"
    &Make<RingModPluginClass>,      // 38 "Ring Modulator"
    &Make<SingleDelayPluginClass>,  // 39 "Single Delay"
    &Make<SpecMaxPluginClass>,      // 40 "Spectral Distortion"
    &Make<SonicPluginClass>,        // 41 "Sonic Decimator"
    &Make<StereoDynPluginClass>,    // 42 "Stereo Dynamics"
    &Make<TremoloPluginClass>,      // 43 "Tremolo"
    &Make<TubeTapePluginClass>,     // 44 "Tube/Tape Saturation"
    &Make<VibratoPluginClass>,      // 45 "Vibrato"
};

}  // namespace

BuiltinEffectsSet::BuiltinEffectsSet() {
  for (ClassMaker make : kClassMakers) {
    // make() finishes before fCount is raised, so a slot is counted only once it is filled; if a
    // maker throws, the classes already made are freed with the array. Nothing here checks the
    // capacity: the 45 rows fit in kMaxClasses (128), and a table grown past that needs the
    // constant raised too.
    fClasses[fCount++] = make();
  }
}

// Frees every class through its unique_ptr, so pointers obtained from GetPluginClass end with the
// set.
BuiltinEffectsSet::~BuiltinEffectsSet() = default;

long BuiltinEffectsSet::GetNbPluginClasses() const { return fCount; }

VQUEXPluginClass* BuiltinEffectsSet::GetPluginClass(long index) const {
  // Slots from fCount up to kMaxClasses exist but are empty, and anything further lies outside the
  // array. The numbers beside the table rows start at 1 while indexes start at 0: "Chorus", marked
  // 5, is index 4.
  if (index < 0 || index >= fCount) {
    return nullptr;
  }
  // The set keeps ownership; the caller must not delete the result.
  return fClasses[index].get();
}
