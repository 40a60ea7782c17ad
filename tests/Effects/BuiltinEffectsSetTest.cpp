// The catalogue of built-in effects: names, sizes and the fixed order of the menus.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Effects/BuiltinEffectsSet.h"
#include "Source/QUEX/VQUEXPluginClass.h"
#include "Source/QUEX/VQUEXPluginClassSig.h"

namespace {

// Holds the built-in effect set to a hand-written table of names, parameter counts and preset
// counts, so a class that is added, dropped, moved or resized must be matched by an edit here.
// Each test builds its own set and walks it by index from 0 up to the count the set reports. The
// other tests cover indices just outside that range and the signature each class hands out.
struct CatalogueRow {
  const char* name;
  long params;
  long presets;
};

// Every built-in effect in menu order, with its parameter and factory-preset counts.
constexpr CatalogueRow kCatalogue[] = {
    {"AutoPan", 3, 6},
    {"BandPass", 2, 5},
    {"BandReject", 2, 4},
    {"Bass Maximizer", 7, 7},
    {"Chorus", 5, 8},
    {"Compressor", 5, 5},
    {"Dispersion", 4, 5},
    {"Doppler", 6, 4},
    {"Double Chorus", 5, 5},
    {"Echo", 3, 5},
    {"EchoTranz", 4, 5},
    {"Flanger", 4, 7},
    {"Formant Pitch Shifter", 3, 5},
    {"Frequency Shifter", 4, 7},
    {"GranuDelay", 5, 9},
    {"Harmonic Exciter", 6, 4},
    {"Hall Reverb", 4, 6},
    {"HighPass", 2, 5},
    {"HighShelf", 2, 4},
    {"ZarpPhaser", 6, 4},
    {"ZarpVerb", 8, 11},
    {"Inharmoniques", 5, 7},
    {"Limiter", 4, 4},
    {"LowPass", 2, 4},
    {"LowShelf", 2, 4},
    {"Makka Delay", 9, 8},
    {"MoreStereo", 2, 4},
    {"MSMatrix", 4, 4},
    {"Multi Delay", 6, 5},
    {"MultiPhaser", 11, 1},
    {"Noise Gate", 4, 4},
    {"Noise Generator", 4, 4},
    {"Parametric EQ", 3, 4},
    {"Phaser", 5, 5},
    {"QuasiStereo", 3, 5},
    {"Zeptor 1.6", 23, 5},
    {"Zeptor Pro", 23, 5},
    {"Ring Modulator", 4, 4},
    {"Single Delay", 2, 5},
    {"Spectral Distortion", 5, 5},
    {"Sonic Decimator", 2, 6},
    {"Stereo Dynamics", 2, 3},
    {"Tremolo", 2, 4},
    {"Tube/Tape Saturation", 4, 10},
    {"Vibrato", 2, 4},
};

TEST(BuiltinEffectsSet, ListsItsClassesInCatalogueOrderWithTheirSizes) {
  // Every row, each at its own position: none left out, none added, none moved.
  const BuiltinEffectsSet set;
  // This has to be an ASSERT: the loop below runs to the set's own count and indexes kCatalogue
  // with it, so a longer set would read past the end of the table.
  ASSERT_EQ(set.GetNbPluginClasses(), static_cast<long>(std::size(kCatalogue)));
  for (long i = 0; i < set.GetNbPluginClasses(); ++i) {
    const VQUEXPluginClass* pluginClass = set.GetPluginClass(i);
    // Stops the test here, because the following lines call through the pointer.
    ASSERT_NE(pluginClass, nullptr);
    const CatalogueRow& row = kCatalogue[static_cast<size_t>(i)];
    // Held as a std::string so that EXPECT_EQ compares the characters and not two pointers.
    const std::string name = pluginClass->GetPluginName();
    EXPECT_EQ(name, row.name) << "position " << i;
    EXPECT_EQ(pluginClass->GetNbParams(), row.params) << name;
    EXPECT_EQ(pluginClass->GetNbFactoryPresets(), row.presets) << name;
  }
}

TEST(BuiltinEffectsSet, AnIndexOutsideTheListFindsNoClass) {
  const BuiltinEffectsSet set;
  EXPECT_EQ(set.GetPluginClass(-1), nullptr);
  // Valid indices end at count - 1, so the count itself is the first one past the end.
  EXPECT_EQ(set.GetPluginClass(set.GetNbPluginClasses()), nullptr);
  EXPECT_EQ(set.GetPluginClass(BuiltinEffectsSet::kMaxClasses), nullptr);
}

TEST(BuiltinEffectsSet, SignaturesCarryTheMakerAndTheDisplayName) {
  const BuiltinEffectsSet set;
  for (long i = 0; i < set.GetNbPluginClasses(); ++i) {
    const VQUEXPluginClass* pluginClass = set.GetPluginClass(i);
    const VQUEXPluginClassSig sig = pluginClass->GetSig();
    EXPECT_EQ(sig.kind, 0);
    EXPECT_EQ(sig.version, 0x00010000u);
    EXPECT_STREQ(sig.manufacturer, "Tolvarine Systems, Inc.");
    // The signature must repeat the class's own display name; EXPECT_STREQ compares the text, so
    // the two may live at different addresses.
    EXPECT_STREQ(sig.pluginName, pluginClass->GetPluginName());
  }
}

}  // namespace
