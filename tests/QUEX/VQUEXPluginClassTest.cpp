/*
 * Checks what a plug-in class answers about its buses, names and factory presets, through a small
 * test class given names and a parameter list. CreatePresetFromFactoryPreset turns that list into
 * a preset, whose values, ranges and sources are then read back. The caller owns each preset it
 * gets.
 */
#include "Source/QUEX/VQUEXPluginClass.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QUEX/QUEXTestPlugins.h"
#include "Source/QUEX/QUEXRuroVudoriPreset.h"

namespace {

using quex_test::TestParam;
using quex_test::TestPluginClass;

TEST(VQUEXPluginClassTest, BaseAnswersOneBusEachWayAndOneDefaultFactoryPreset) {
  const TestPluginClass pluginClass("Tests", "Gain");
  EXPECT_EQ(pluginClass.GetNbAudioInputs(), 1);
  EXPECT_EQ(pluginClass.GetNbAudioOutputs(), 1);
  EXPECT_EQ(pluginClass.GetNbFactoryPresets(), 1);
  EXPECT_STREQ(pluginClass.GetFactoryPresetName(0), "Default Preset");
  // The index is not held against the count of 1: 7 gives the same name as 0.
  EXPECT_STREQ(pluginClass.GetFactoryPresetName(7), "Default Preset");
}

TEST(VQUEXPluginClassTest, SignatureCarriesTheClassNames) {
  const TestPluginClass pluginClass("Tests Inc.", "Gain");
  const VQUEXPluginClassSig sig = pluginClass.GetSig();
  EXPECT_STREQ(sig.manufacturer, "Tests Inc.");
  EXPECT_STREQ(sig.pluginName, "Gain");
  EXPECT_EQ(sig.version, 0x00010000u);
}

TEST(VQUEXPluginClassTest, DefaultPresetHoldsDefaultsAndRangesWithNoSourceLinked) {
  const TestPluginClass pluginClass("Tests", "Gain",
                                    {{"Gain (dB)", -24.0f, 12.0f, 0.0f}, {"Mix (%)", 10.0f, 90.0f, 50.0f}});
  // Index 3 lies past the single preset and still gives the default one.
  for (long index : {0L, 3L}) {
    const std::unique_ptr<QUEXRuroVudoriPreset> preset(pluginClass.CreatePresetFromFactoryPreset(index));
    // The preset's own name has a small p, unlike the "Default Preset" that GetFactoryPresetName
    // gives.
    EXPECT_STREQ(preset->GetName(), "Default preset");
    ASSERT_EQ(preset->GetNbSources(), 3);
    EXPECT_EQ(preset->GetSourceValue(0), 0.5f);
    EXPECT_EQ(preset->GetSourceValue(1), 0.5f);
    EXPECT_EQ(preset->GetSourceValue(2), 1.0f);
    ASSERT_EQ(preset->GetNbParams(), 2);
    EXPECT_EQ(preset->GetParamValue(0), 0.0f);
    EXPECT_EQ(preset->GetParamMinValue(0), -24.0f);
    EXPECT_EQ(preset->GetParamMaxValue(0), 12.0f);
    EXPECT_EQ(preset->GetParamValue(1), 50.0f);
    EXPECT_EQ(preset->GetParamMinValue(1), 10.0f);
    EXPECT_EQ(preset->GetParamMaxValue(1), 90.0f);
    EXPECT_EQ(preset->GetParamSource(0), 0);
    EXPECT_EQ(preset->GetParamSource(1), 0);
  }
}

TEST(VQUEXPluginClassTest, DefaultPresetStopsAtThePresetsParameterLimit) {
  // With 40 parameters against a limit of 32, 8 are left out and the preset is still made.
  std::vector<TestParam> params(40, TestParam{"P", 0.0f, 1.0f, 0.5f});
  const TestPluginClass pluginClass("Tests", "Wide", params);
  const std::unique_ptr<QUEXRuroVudoriPreset> preset(pluginClass.CreatePresetFromFactoryPreset(0));
  EXPECT_EQ(preset->GetNbParams(), 32);
}

TEST(VQUEXPluginClassTest, EachDefaultPresetIsAnIndependentCopy) {
  const TestPluginClass pluginClass("Tests", "Gain", {{"Gain", 0.0f, 1.0f, 0.5f}});
  const std::unique_ptr<QUEXRuroVudoriPreset> first(pluginClass.CreatePresetFromFactoryPreset(0));
  // The change to 0.9 must stay in the first preset; one shared between calls would make the
  // second read 0.9 too.
  first->SetParamValue(0, 0.9f);
  const std::unique_ptr<QUEXRuroVudoriPreset> second(pluginClass.CreatePresetFromFactoryPreset(0));
  EXPECT_EQ(second->GetParamValue(0), 0.5f);
}

}  // namespace
