// The shared class and instance shape, through a small effect made for the test.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Effects/BuiltinEffect.h"
#include "Effects/BuiltinEffectIO.h"
#include "Effects/EffectTestSupport.h"
#include "Source/QUEX/VQUEXPluginClassSig.h"

namespace {

// Exercises what an effect inherits from the shared class and plugin templates, through two tiny
// effects built from constant tables. A class object is constructed with a description, and each
// plugin it creates fetches that description back from it. The gain effect has presets and audible
// output; the plain one has neither, which opens the way to the fallback preset and to the setting
// of defaults. The name of this constant is also handed over as text, and the death tests look for
// it in the failure message.
constexpr long kTestGain_Params = 2;

// For the gain, the third and fourth numbers, -24 and 6, become the default preset's range and the
// fifth, 0, its value; the wider -60 and 12 come first.
constexpr QUEXParamInfo kTestGainParams[kTestGain_Params] = {
    {"Gain (dB)", kUnitDecibel, -60.0f, 12.0f, -24.0f, 6.0f, 0.0f, 0, nullptr},
    {"Swap", kUnitNone, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0, nullptr},
};

// Each parameter holds value, minimum, maximum and source index, in that order; the three numbers
// after them are the values of the sources.
constexpr BuiltinFactoryPreset<kTestGain_Params> kTestGainPresets[] = {
    {"Unity", {{{0.0f, -24.0f, 6.0f, 1}, {0.0f, 0.0f, 1.0f, 0}}}, 0.8f, 0.5f, 1.0f},
    {"Quiet Swapped", {{{-20.0f, -30.0f, 0.0f, 2}, {1.0f, 0.0f, 1.0f, 0}}}, 0.25f, 0.75f, 1.0f},
};

constexpr BuiltinEffectDescription<kTestGain_Params> kTestGainDescription{
    "Test Gain", "kTestGain_Params", kTestGainParams, kTestGainPresets};

// The empty list leads to the fallback preset, and the final true asks for the table's defaults on
// new instances.
constexpr BuiltinEffectDescription<kTestGain_Params> kTestPlainDescription{
    "Test Plain", "kTestGain_Params", kTestGainParams, {}, true};

class TestGainPlugin final : public BuiltinEffectPlugin<kTestGain_Params> {
 public:
  // A template, so that GetDescription is looked up only when a concrete class is passed in; the
  // class that creates this plugin is defined further down.
  template <class C>
  explicit TestGainPlugin(const C* pluginClass)
      : BuiltinEffectPlugin(pluginClass, pluginClass->GetDescription()) {}

  void ProcessFramesAdd(long n) override {
    const auto p = Params();
    // Gain and swap are worked out once per call and hold for the whole block: -20 dB gives 0.1,
    // and swap turns on from 0.5 upwards.
    const float gain = std::pow(10.0f, p[0] / 20.0f);
    const bool swap = p[1] >= 0.5f;
    BuiltinAddStereoFrames(*this, n, [&](float l, float r) {
      return swap ? BuiltinStereoFrame{gain * r, gain * l} : BuiltinStereoFrame{gain * l, gain * r};
    });
  }
};

// Handing itself and its plugin type to the base leaves the class only its description to supply.
class TestGainPluginClass final
    : public BuiltinEffectClass<TestGainPluginClass, TestGainPlugin, kTestGain_Params> {
 public:
  TestGainPluginClass() : BuiltinEffectClass(kTestGainDescription) {}
};

// An instance whose constructor starts its cache away from the table's defaults (0 and 0),
// as some effects do; its class asks for the defaults to be set on every new instance.
class TestOddStartPlugin final : public BuiltinEffectPlugin<kTestGain_Params> {
 public:
  template <class C>
  explicit TestOddStartPlugin(const C* pluginClass)
      : BuiltinEffectPlugin(pluginClass, pluginClass->GetDescription()) {
    SetParamValue(0, -12.0f);
    SetParamValue(1, 1.0f);
  }

  void ProcessFramesAdd(long) override {}
};

class TestPlainPluginClass final
    : public BuiltinEffectClass<TestPlainPluginClass, TestOddStartPlugin, kTestGain_Params> {
 public:
  TestPlainPluginClass() : BuiltinEffectClass(kTestPlainDescription) {}
};

TEST(BuiltinEffectSkeleton, ClassDescribesItselfFromItsTables) {
  const TestGainPluginClass pluginClass;
  EXPECT_EQ(TestGainPluginClass::Instance(), &pluginClass);
  EXPECT_STREQ(pluginClass.GetManufacturerName(), "Tolvarine Systems, Inc.");
  EXPECT_STREQ(pluginClass.GetPluginName(), "Test Gain");
  EXPECT_EQ(pluginClass.GetNbParams(), 2);
  QUEXParamInfo info{};
  pluginClass.GetParamInfo(&info, 1);
  EXPECT_STREQ(info.name, "Swap");
  EXPECT_EQ(info.maxVal, 1.0f);
  const VQUEXPluginClassSig sig = pluginClass.GetSig();
  EXPECT_STREQ(sig.manufacturer, "Tolvarine Systems, Inc.");
  EXPECT_STREQ(sig.pluginName, "Test Gain");
}

TEST(BuiltinEffectSkeleton, ClassInstancePointerClearsWithTheClass) {
  { const TestGainPluginClass pluginClass; }
  // The braces above end the object's life first; a pointer still set here would refer to a
  // destroyed class.
  EXPECT_EQ(TestGainPluginClass::fsInstance, nullptr);
}

TEST(BuiltinEffectSkeleton, FactoryPresetsCarryEveryValueAndSource) {
  const TestGainPluginClass pluginClass;
  ASSERT_EQ(pluginClass.GetNbFactoryPresets(), 2);
  EXPECT_STREQ(pluginClass.GetFactoryPresetName(1), "Quiet Swapped");
  // Preset 1 has a value, minimum, maximum and source that all differ, as do its three source
  // values, so a swapped column would show.
  std::unique_ptr<QUEXRuroVudoriPreset> preset(pluginClass.CreatePresetFromFactoryPreset(1));
  EXPECT_STREQ(preset->GetName(), "Quiet Swapped");
  ASSERT_EQ(preset->GetNbParams(), 2);
  EXPECT_EQ(preset->GetParamValue(0), -20.0f);
  EXPECT_EQ(preset->GetParamMinValue(0), -30.0f);
  EXPECT_EQ(preset->GetParamMaxValue(0), 0.0f);
  EXPECT_EQ(preset->GetParamSource(0), 2);
  ASSERT_EQ(preset->GetNbSources(), 3);
  EXPECT_EQ(preset->GetSourceValue(0), 0.25f);
  EXPECT_EQ(preset->GetSourceValue(1), 0.75f);
  EXPECT_EQ(preset->GetSourceValue(2), 1.0f);
}

TEST(BuiltinEffectSkeleton, EffectWithoutPresetsOffersTheDefaultOne) {
  const TestPlainPluginClass pluginClass;
  ASSERT_EQ(pluginClass.GetNbFactoryPresets(), 1);
  // The listed name and the preset's own name differ in the case of one letter, and both spellings
  // are held here.
  EXPECT_STREQ(pluginClass.GetFactoryPresetName(0), "Default Preset");
  std::unique_ptr<QUEXRuroVudoriPreset> preset(pluginClass.CreatePresetFromFactoryPreset(0));
  EXPECT_STREQ(preset->GetName(), "Default preset");
  EXPECT_EQ(preset->GetParamValue(0), 0.0f);
  EXPECT_EQ(preset->GetParamMinValue(0), -24.0f);
  EXPECT_EQ(preset->GetParamMaxValue(0), 6.0f);
  EXPECT_EQ(preset->GetParamSource(0), 0);
  EXPECT_EQ(preset->GetSourceValue(0), 0.5f);
  EXPECT_EQ(preset->GetSourceValue(1), 0.5f);
  EXPECT_EQ(preset->GetSourceValue(2), 1.0f);
}

TEST(BuiltinEffectSkeleton, ValuesAreStoredUnclamped) {
  const TestGainPluginClass pluginClass;
  std::unique_ptr<VQUEXPlugin> plugin(pluginClass.CreatePlugin());
  EXPECT_EQ(plugin->GetParamValue(0), 0.0f);
  // 1000 lies far above the absolute maximum of 12 and must still be stored, so limiting values is
  // left to the processing.
  EXPECT_TRUE(plugin->SetParamValue(0, 1000.0f));
  EXPECT_EQ(plugin->GetParamValue(0), 1000.0f);
}

TEST(BuiltinEffectSkeletonDeathTest, BadParameterIndexStopsWithTheConstantsName) {
  const TestGainPluginClass pluginClass;
  std::unique_ptr<VQUEXPlugin> plugin(pluginClass.CreatePlugin());
  QUEXParamInfo info{};
  // EXPECT_DEATH runs the statement in a child process, so the plugin stays usable for the next
  // check. Indexes -1 and 2 lie just outside the valid 0 and 1.
  EXPECT_DEATH(pluginClass.GetParamInfo(&info, 2), "param >= 0 && param < kTestGain_Params");
  EXPECT_DEATH(plugin->SetParamValue(-1, 0.0f), "kTestGain_Params");
  EXPECT_DEATH(plugin->GetParamValue(2), "kTestGain_Params");
}

TEST(BuiltinEffectSkeleton, ChannelRuleFeedsMonoToBothSidesAndHalvesIntoMono) {
  const TestGainPluginClass pluginClass;
  auto plugin = EffectTest::MakeInstance(pluginClass, 48000.0f, 64, 1);  // -20 dB, swapped
  // The same pow call the plugin makes for -20 / 20, which allows exact comparison below.
  const float g = std::pow(10.0f, -1.0f);
  const std::vector<float> stereo = {1.0f, 0.5f, -1.0f, 0.25f};
  const std::vector<float> mono = {1.0f, -0.5f};

  // One instance serves all four layouts because the gain keeps no state between calls.
  const auto ss = EffectTest::Render(*plugin, stereo, 2, 2, 64);
  EXPECT_EQ(ss, (std::vector<float>{g * 0.5f, g * 1.0f, g * 0.25f, g * -1.0f}));
  const auto sm = EffectTest::Render(*plugin, stereo, 2, 1, 64);
  // With g = 0.1 the first frame (1, 0.5) becomes (0.05, 0.1) after the swap, and half of each
  // adds up to 0.075.
  EXPECT_EQ(sm, (std::vector<float>{0.5f * g * 0.5f + 0.5f * g, 0.5f * g * 0.25f - 0.5f * g}));
  const auto ms = EffectTest::Render(*plugin, mono, 1, 2, 64);
  EXPECT_EQ(ms, (std::vector<float>{g, g, -0.5f * g, -0.5f * g}));
  const auto mm = EffectTest::Render(*plugin, mono, 1, 1, 64);
  // The input reaches both sides, and two halves of the same result give back the full gain.
  EXPECT_EQ(mm, (std::vector<float>{g, -0.5f * g}));
}

TEST(BuiltinEffectSkeleton, ClassThatAsksForDefaultsSetsThemOnNewInstances) {
  const TestPlainPluginClass pluginClass;
  std::unique_ptr<VQUEXPlugin> plugin(pluginClass.CreatePlugin());
  // The constructor started at -12 and 1; the class then set the table's defaults.
  EXPECT_EQ(plugin->GetParamValue(0), 0.0f);
  EXPECT_EQ(plugin->GetParamValue(1), 0.0f);
}

}  // namespace
