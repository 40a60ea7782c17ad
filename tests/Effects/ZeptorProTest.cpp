// The noise-reduction plug-in: its two classes, the conversions from parameters to core
// settings, the chain's routing and latency, what each stage removes, and parameter changes
// that reach the cores only between blocks.
#include "Effects/ZeptorPro.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Effects/EffectTestSupport.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The cast is unchecked. It holds because both plug-in classes create a ZeptorProPlugin, which the
// first test below proves with a dynamic_cast.
ZeptorProPlugin& AsZeptor(VQUEXPlugin& plugin) { return static_cast<ZeptorProPlugin&>(plugin); }

// The -1 stands where other tests pass a preset number: no preset is loaded, so the plug-in keeps
// its starting values, with the five stage switches at 0.
std::unique_ptr<VQUEXPlugin> MakeBare(const VQUEXPluginClass& pluginClass, long maxFrames = 512,
                                      float rate = kRate) {
  return EffectTest::MakeInstance(pluginClass, rate, maxFrames, -1);
}

// The zeros stay pending until the next block starts. Switching the stages off does not remove the
// delay: the signal still comes out ZeptorProPlugin::kLatency frames later.
void SwitchEverythingOff(VQUEXPlugin& plugin) {
  for (long index : {kZeptorNoiseEnable, kZeptorRumbleEnable, kZeptorHumEnable, kZeptorPopEnable,
                     kZeptorEnhancementEnable}) {
    plugin.SetParamValue(index, 0.0f);
  }
}

// One frame of silence through the plug-in: the block boundary at which pending values
// reach the cores.
void RunOneFrame(VQUEXPlugin& plugin) {
  EffectTest::Render(plugin, std::vector<float>(2, 0.0f), 2, 2, 1);
}

// Amplitude of the component at hz in one channel of an interleaved signal, over
// [start, start + count) frames (count a whole number of periods).
double Amplitude(const std::vector<float>& signal, int channels, long start, long count, double hz,
                 double rate = kRate) {
  // Correlates the signal with a cosine and a sine and takes the length of the pair, so the phase
  // does not matter and a delayed copy of a steady tone measures the same. The factor 2 / count
  // turns the sum for a sine of amplitude A into A. Stepping by channels from an even start reads
  // the first channel.
  double re = 0.0;
  double im = 0.0;
  for (long i = 0; i < count; ++i) {
    const double phase = 2.0 * M_PI * hz * static_cast<double>(i) / rate;
    const double x = signal[static_cast<size_t>((start + i) * channels)];
    re += x * std::cos(phase);
    im -= x * std::sin(phase);
  }
  return 2.0 * std::hypot(re, im) / static_cast<double>(count);
}

// Pink noise (about -3 dB per octave) from a fixed seed, mono.
std::vector<float> PinkNoise(size_t frames, uint32_t seed, float amplitude) {
  // Three one-pole low-passes with different corners and a direct share of the white noise add up
  // to the slope. Their states start at zero, so equal arguments give an equal signal.
  const std::vector<float> white = EffectTest::WhiteNoise(frames, seed, 1.0f);
  std::vector<float> pink(frames);
  double b0 = 0, b1 = 0, b2 = 0;
  for (size_t i = 0; i < frames; ++i) {
    b0 = 0.99765 * b0 + white[i] * 0.0990460;
    b1 = 0.96300 * b1 + white[i] * 0.2965164;
    b2 = 0.57000 * b2 + white[i] * 1.0526913;
    pink[i] = amplitude * static_cast<float>((b0 + b1 + b2 + white[i] * 0.1848) * 0.25);
  }
  return pink;
}

class ZeptorProTest : public testing::Test {
 protected:
  // A plug-in refers back to the class that made it, so the classes live in the fixture, where
  // they outlast the plug-ins held by a test body.
  ZeptorVanillaPluginClass fVanilla;
  ZeptorProPluginClass fPro;
};

// --- Classes, descriptors and presets -------------------------------------------------

TEST_F(ZeptorProTest, BothClassesShareOneInstanceTypeAndDescribeTheSameParameters) {
  EXPECT_STREQ(fVanilla.GetPluginName(), "Zeptor 1.6");
  EXPECT_STREQ(fPro.GetPluginName(), "Zeptor Pro");
  for (const VQUEXPluginClass* pluginClass : {static_cast<const VQUEXPluginClass*>(&fVanilla),
                                              static_cast<const VQUEXPluginClass*>(&fPro)}) {
    EXPECT_EQ(pluginClass->GetNbParams(), kZeptorPro_Params);
    std::unique_ptr<VQUEXPlugin> plugin(pluginClass->CreatePlugin());
    EXPECT_NE(dynamic_cast<ZeptorProPlugin*>(plugin.get()), nullptr);
    EXPECT_EQ(plugin->GetPluginClass(), pluginClass);
  }
  for (long i = 0; i < kZeptorPro_Params; ++i) {
    QUEXParamInfo a{}, b{};
    fVanilla.GetParamInfo(&a, i);
    fPro.GetParamInfo(&b, i);
    // The bytewise comparison takes the option list by address, so both classes have to hand out
    // the same list and not merely equal texts.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i;
    EXPECT_EQ(std::memcmp(&a, &g_paramInfos[i], sizeof a), 0) << i;
    // One range serves as the absolute and the control range.
    EXPECT_EQ(a.minVal, a.absMinVal) << a.name;
    EXPECT_EQ(a.maxVal, a.absMaxVal) << a.name;
    EXPECT_EQ(a.nbOptions, i == kZeptorNoiseSignature ? 11 : 0) << a.name;
  }
}

TEST_F(ZeptorProTest, TheUnusedSlotIsEmptyAndTheSignatureListsItsElevenShapes) {
  QUEXParamInfo info{};
  fPro.GetParamInfo(&info, kZeptorUnused);
  EXPECT_STREQ(info.name, "");
  EXPECT_EQ(info.absMinVal, 0.0f);
  EXPECT_EQ(info.absMaxVal, 0.0f);
  EXPECT_EQ(info.optionList, nullptr);

  fPro.GetParamInfo(&info, kZeptorNoiseSignature);
  EXPECT_STREQ(info.name, "Noise Signature");
  EXPECT_EQ(info.unit, kUnitChoice);
  ASSERT_EQ(info.nbOptions, 11);
  EXPECT_EQ(info.optionList, g_noiseSigNames);
  EXPECT_STREQ(info.optionList[0], "Vinyl (33/45 rpm)");
  EXPECT_STREQ(info.optionList[6], "White noise");
  EXPECT_STREQ(info.optionList[10], "+6 dB/octave (purple)");
}

TEST_F(ZeptorProTest, DescriptorRowsCarryNameUnitRangeAndDefault) {
  struct Row {
    long index;
    const char* name;
    int32_t unit;
    float lo, hi, def;
  };
  // The default in a descriptor is separate from what a new instance holds: the threshold is -96
  // here but starts at -36, and the rumble frequency is 53 here but starts at 40.
  const Row rows[] = {
      {kZeptorNoiseEnable, "Noise Enable", kUnitNone, 0, 1, 1},
      {kZeptorNoiseThreshold, "Noise Threshold", kUnitDecibel, -96, 0, -96},
      {kZeptorNoiseAdjustHigh, "Noise Adjust High", kUnitDecibel, -18, 18, 0},
      {kZeptorNoiseAttack, "Noise Attack", kUnitPercent, 0, 1, 0},
      {kZeptorRumbleFreq, "Rumble Freq.", kUnitHertz, 5, 100, 53},
      {kZeptorRumblePeak, "Rumble Peak", kUnitDecibel, -6, 6, 0},
      {kZeptorHumFreq, "Hum Freq.", kUnitHertz, 40, 70, 60},
      {kZeptorHumFreqFine, "Hum Freq. Fine", kUnitHertz, -1, 1, 0},
      {kZeptorEnhancementStereo, "Enhancement Stereo", kUnitPercent, 0, 1, 0},
  };
  for (const Row& row : rows) {
    QUEXParamInfo info{};
    fVanilla.GetParamInfo(&info, row.index);
    EXPECT_STREQ(info.name, row.name);
    EXPECT_EQ(info.unit, row.unit) << row.name;
    EXPECT_EQ(info.absMinVal, row.lo) << row.name;
    EXPECT_EQ(info.absMaxVal, row.hi) << row.name;
    EXPECT_EQ(info.defVal, row.def) << row.name;
  }
}

TEST_F(ZeptorProTest, ANewInstanceHoldsTheStartingValuesNotTheDefaults) {
  std::unique_ptr<VQUEXPlugin> plugin(fPro.CreatePlugin());
  // A position in the list is a parameter index: the 6 at index 2 selects the signature "White
  // noise", and the -36 at index 3 is the threshold. The switches start at 0, although the default
  // of Noise Enable is 1.
  const float initial[kZeptorPro_Params] = {0, 0,  6, -36,  0, 0,    0, -24,  0.3f, 0.5f, 0, 40,
                                            0, 0, 60,   0, 0.3f, 0, 0.5f,   0,  0,    0,    0};
  for (long i = 0; i < kZeptorPro_Params; ++i) {
    EXPECT_EQ(plugin->GetParamValue(i), initial[i]) << g_paramInfos[i].name;
  }
}

TEST_F(ZeptorProTest, EachClassOffersItsFivePresetsInMenuOrder) {
  const char* vanilla[] = {"Zeptor Basic - 60Hz", "Zeptor Basic - 50Hz", "Mild Noise Attenuation",
                           "Low Noise, High Rumble", "Strong Noise Reduction"};
  const char* pro[] = {"Slow Noise Dynamics", "Vinyl + 60Hz + Mild Enhance",
                       "Rumble + White Noise + 50Hz", "Noisy Drums + Strong Enhance",
                       "Mild High Frequency Hiss"};
  ASSERT_EQ(fVanilla.GetNbFactoryPresets(), 5);
  ASSERT_EQ(fPro.GetNbFactoryPresets(), 5);
  for (long k = 0; k < 5; ++k) {
    EXPECT_STREQ(fVanilla.GetFactoryPresetName(k), vanilla[k]);
    EXPECT_STREQ(fPro.GetFactoryPresetName(k), pro[k]);
    // The caller owns the preset it is given, hence the unique_ptr. It carries the same name as
    // the menu entry.
    std::unique_ptr<QUEXRuroVudoriPreset> copy(fPro.CreatePresetFromFactoryPreset(k));
    EXPECT_STREQ(copy->GetName(), pro[k]);
  }
}

TEST_F(ZeptorProTest, PresetStatesSpanZeroToOneWithoutSourceAndThePadRestsAtItsCentre) {
  for (const VQUEXPluginClass* pluginClass : {static_cast<const VQUEXPluginClass*>(&fVanilla),
                                              static_cast<const VQUEXPluginClass*>(&fPro)}) {
    for (long k = 0; k < 5; ++k) {
      std::unique_ptr<QUEXRuroVudoriPreset> preset(pluginClass->CreatePresetFromFactoryPreset(k));
      SCOPED_TRACE(preset->GetName());
      ASSERT_EQ(preset->GetNbParams(), kZeptorPro_Params);
      ASSERT_EQ(preset->GetNbSources(), 3);
      EXPECT_EQ(preset->GetSourceValue(0), 0.5f);
      EXPECT_EQ(preset->GetSourceValue(1), 0.5f);
      EXPECT_EQ(preset->GetSourceValue(2), 1.0f);
      EXPECT_EQ(preset->GetParamValue(kZeptorUnused), 0.5f);
      EXPECT_EQ(preset->GetParamValue(kZeptorNoiseEnable), 1.0f);
      for (long i = 0; i < kZeptorPro_Params; ++i) {
        // Minimum and maximum run from 0 to 1 even where the parameter's own value is in decibels
        // or hertz, such as the attenuation of -18.165136 in one of the presets.
        EXPECT_EQ(preset->GetParamMinValue(i), 0.0f);
        EXPECT_EQ(preset->GetParamMaxValue(i), 1.0f);
        EXPECT_EQ(preset->GetParamSource(i), 0);
      }
    }
  }
}

TEST_F(ZeptorProTest, PresetValuesThatSetThemApart) {
  struct Row {
    const VQUEXPluginClass* pluginClass;
    long preset;
    long index;
    float value;
  };
  // The values are compared with ==, so a literal here has to give the same float as the preset
  // table, down to the last digit shown.
  const Row rows[] = {
      {&fVanilla, 0, kZeptorHumFreq, 60.0f},
      {&fVanilla, 1, kZeptorHumFreq, 50.0f},
      {&fVanilla, 2, kZeptorNoiseAttenuation, -18.165136f},
      {&fVanilla, 3, kZeptorRumbleFreq, 90.41284f},
      {&fVanilla, 4, kZeptorRumblePeak, 6.0f},
      {&fPro, 0, kZeptorNoiseAdjustLow, 5.614679f},
      {&fPro, 1, kZeptorHumFreqFine, -0.018349f},
      {&fPro, 2, kZeptorHumFreq, 50.04587f},
      {&fPro, 3, kZeptorNoiseAttack, 0.993151f},
      {&fPro, 3, kZeptorEnhancementTreble, 0.610092f},
      {&fPro, 3, kZeptorEnhancementBass, 0.495413f},
      {&fPro, 4, kZeptorNoiseSignature, 10.0f},
      {&fPro, 4, kZeptorNoiseAdjustHigh, 15.357799f},
      {&fPro, 4, kZeptorRumbleEnable, 0.0f},
  };
  for (const Row& row : rows) {
    std::unique_ptr<QUEXRuroVudoriPreset> preset(
        row.pluginClass->CreatePresetFromFactoryPreset(row.preset));
    EXPECT_EQ(preset->GetParamValue(row.index), row.value)
        << preset->GetName() << " / " << g_paramInfos[row.index].name;
  }
}

// --- Conversions -----------------------------------------------------------------------

TEST_F(ZeptorProTest, ParameterValuesReachTheCoresConverted) {
  // The readers below capture nothing, which is what lets them convert to the plain function
  // pointer in this struct.
  struct Row {
    long index;
    float value;
    float expected;
    float (*read)(const ZeptorProPlugin&);
  };
  const auto attack = [](const ZeptorProPlugin& p) { return p.NoiseReduction()->fAttackTime.load(); };
  const auto decay = [](const ZeptorProPlugin& p) { return p.NoiseReduction()->fDecayTime.load(); };
  const auto width = [](const ZeptorProPlugin& p) { return p.Hum()->getWidth(); };
  const auto treble = [](const ZeptorProPlugin& p) { return p.Exciter()->fHarmonics.load(); };
  const auto bass = [](const ZeptorProPlugin& p) { return p.BassMax()->fHarmonics.load(); };
  const auto stereo = [](const ZeptorProPlugin& p) { return p.QuasiStereo()->fAmount.load(); };
  // The signature is an index, so its fraction is cut off. A value past the list goes to 0 and not
  // to the last entry: 10.9 gives 10, but 11 and 1e30 give 0.
  const auto signature = [](const ZeptorProPlugin& p) {
    return static_cast<float>(p.NoiseReduction()->fSignatureIndex.load());
  };
  const auto threshold = [](const ZeptorProPlugin& p) { return p.NoiseReduction()->fThreshold.load(); };
  const auto floor = [](const ZeptorProPlugin& p) { return p.NoiseReduction()->fAttenuation.load(); };
  const auto rumble = [](const ZeptorProPlugin& p) { return p.Rumble()->getFrequency(); };
  const auto peak = [](const ZeptorProPlugin& p) { return p.Rumble()->getPeak(); };
  const auto pop = [](const ZeptorProPlugin& p) { return p.Pop()->getThreshold(); };
  // Attack follows 5 * 40^v and decay 20 * 50^v, so the middle of the attack range is 5 *
  // sqrt(40), about 31.6. Hum width falls from 5 to 0.5 as the sensitivity rises, and treble
  // follows 8 + 92v. For these continuous settings, values outside the range are clamped, and NaN
  // gives the low end.
  const Row rows[] = {
      {kZeptorNoiseAttack, 0.0f, 5.0f, attack},
      {kZeptorNoiseAttack, 1.0f, 200.0f, attack},
      {kZeptorNoiseAttack, 0.5f, static_cast<float>(5.0 * std::sqrt(40.0)), attack},
      {kZeptorNoiseAttack, kNaN, 5.0f, attack},
      {kZeptorNoiseDecay, 0.0f, 20.0f, decay},
      {kZeptorNoiseDecay, 1.0f, 1000.0f, decay},
      {kZeptorNoiseDecay, 7.0f, 1000.0f, decay},
      {kZeptorHumSensitivity, 0.0f, 5.0f, width},
      {kZeptorHumSensitivity, 1.0f, 0.5f, width},
      {kZeptorHumSensitivity, -3.0f, 5.0f, width},
      {kZeptorEnhancementTreble, 0.0f, 8.0f, treble},
      {kZeptorEnhancementTreble, 1.0f, 100.0f, treble},
      {kZeptorEnhancementBass, 0.25f, 25.0f, bass},
      {kZeptorEnhancementStereo, 0.5f, 50.0f, stereo},
      {kZeptorEnhancementStereo, kNaN, 0.0f, stereo},
      {kZeptorNoiseSignature, 10.9f, 10.0f, signature},
      {kZeptorNoiseSignature, 11.0f, 0.0f, signature},
      {kZeptorNoiseSignature, 3.7f, 3.0f, signature},
      {kZeptorNoiseSignature, -0.5f, 0.0f, signature},
      {kZeptorNoiseSignature, -3.0f, 0.0f, signature},
      {kZeptorNoiseSignature, kNaN, 0.0f, signature},
      {kZeptorNoiseSignature, 1e30f, 0.0f, signature},
      {kZeptorNoiseThreshold, -40.5f, -40.5f, threshold},
      {kZeptorNoiseThreshold, -500.0f, -96.0f, threshold},
      {kZeptorNoiseAttenuation, kNaN, -96.0f, floor},
      {kZeptorRumbleFreq, 33.0f, 33.0f, rumble},
      {kZeptorRumbleFreq, 1e6f, 100.0f, rumble},
      {kZeptorRumblePeak, -std::numeric_limits<float>::infinity(), -6.0f, peak},
      {kZeptorPopSensitivity, 1.0f, 1.0f / 2048.0f, pop},
  };
  // One instance serves for all rows. That works because a row reads back the setting it has just
  // written, whatever the earlier rows left in the others.
  auto plugin = MakeBare(fPro);
  for (const Row& row : rows) {
    plugin->SetParamValue(row.index, row.value);
    RunOneFrame(*plugin);
    // The tolerance is relative to the expected value, so a row that expects 0 has to match
    // exactly.
    EXPECT_NEAR(row.read(AsZeptor(*plugin)), row.expected, 1e-6f * std::fabs(row.expected))
        << g_paramInfos[row.index].name << " = " << row.value;
    // The cache keeps what was given, unclamped.
    EXPECT_EQ(std::isnan(plugin->GetParamValue(row.index)), std::isnan(row.value));
    // NaN is unequal to itself, so for it the check above stops at both sides being NaN.
    if (!std::isnan(row.value)) {
      EXPECT_EQ(plugin->GetParamValue(row.index), row.value);
    }
  }
}

TEST_F(ZeptorProTest, SwitchesAreOnForAnyValueButZero) {
  auto plugin = MakeBare(fPro);
  ZeptorProPlugin& z = AsZeptor(*plugin);
  const float values[] = {1.0f, 0.25f, -2.0f, 0.0f, kNaN};
  for (float v : values) {
    for (long index : {kZeptorNoiseEnable, kZeptorRumbleEnable, kZeptorHumEnable, kZeptorPopEnable,
                       kZeptorEnhancementEnable}) {
      plugin->SetParamValue(index, v);
    }
    RunOneFrame(*plugin);
    // NaN needs its own condition because NaN != 0 is true, yet a switch set to NaN has to be off.
    const bool on = v != 0.0f && !std::isnan(v);
    EXPECT_EQ(z.NoiseReduction()->fEnable.load() != 0, on) << v;
    EXPECT_EQ(z.RumbleOn(), on) << v;
    EXPECT_EQ(z.HumOn(), on) << v;
    EXPECT_EQ(z.PopOn(), on) << v;
    EXPECT_EQ(z.EnhancementOn(), on) << v;
  }
}

TEST_F(ZeptorProTest, HumFilterIsTunedToBasePlusFineWhicheverIsSetFirst) {
  auto first = MakeBare(fPro);
  // A frame is rendered after each setting, so base and fine reach the filter in separate blocks,
  // and the second has to be combined with the one already held.
  first->SetParamValue(kZeptorHumFreq, 50.0f);
  RunOneFrame(*first);
  first->SetParamValue(kZeptorHumFreqFine, 0.5f);
  RunOneFrame(*first);

  auto second = MakeBare(fPro);
  second->SetParamValue(kZeptorHumFreqFine, 0.5f);
  RunOneFrame(*second);
  second->SetParamValue(kZeptorHumFreq, 50.0f);
  RunOneFrame(*second);

  for (VQUEXPlugin* plugin : {first.get(), second.get()}) {
    DSPMFilterHum& hum = *AsZeptor(*plugin).Hum();
    EXPECT_EQ(hum.getFrequency(), 50.5f);
    for (int i = 0; i < DSPMFilterHum::kNotchCount; ++i) {
      // Notch i sits at i times the base frequency, so notch 0 is at 0 Hz and notch 1 at 50.5.
      // Because 50.5 is an exact float, the sum 50 + 0.5 can be compared with ==.
      EXPECT_EQ(hum.Notch(i).getFrequency(), static_cast<float>(i) * 50.5f);
    }
  }
}

TEST_F(ZeptorProTest, FixedEnhancementSettingsAreSetWhenTheCoresAreBuilt) {
  auto plugin = MakeBare(fVanilla);
  const ZeptorProPlugin& z = AsZeptor(*plugin);
  // These values are not tied to a parameter and are read before a block has run. The test that
  // builds the chain by hand repeats them, so a change to one of them has to be made there as
  // well.
  EXPECT_EQ(z.Exciter()->fDynamics.load(), 100.0f);
  EXPECT_EQ(z.Exciter()->fCrossover.load(), 2500.0f);
  EXPECT_EQ(z.Exciter()->fSpectralMix.load(), 0.0f);
  EXPECT_EQ(z.Exciter()->fHarmonicType.load(), 1);
  EXPECT_EQ(z.Exciter()->fQualityLevel.load(), 1);
  EXPECT_EQ(z.BassMax()->fCompression.load(), 5.0f);
  EXPECT_EQ(z.BassMax()->fCrossover.load(), 150.0f);
  EXPECT_EQ(z.BassMax()->fLowCut.load(), 40.0f);
  EXPECT_EQ(z.BassMax()->fResonance.load(), 0.707f);
  EXPECT_EQ(z.BassMax()->fMix.load(), 50.0f);
  EXPECT_EQ(z.BassMax()->fCurveSelect.load(), 1);
  EXPECT_EQ(z.QuasiStereo()->fDelay.load(), 10.0f);
  // The latency of 1536 frames that the impulse test expects is one and a half of these frame
  // lengths.
  EXPECT_EQ(z.NoiseReduction()->FrameLength(), 1024);
}

// --- When values reach the cores -------------------------------------------------------

TEST_F(ZeptorProTest, ValuesSetBeforeTheFormatChangeWaitForItAndAreAllAppliedByIt) {
  std::unique_ptr<VQUEXPlugin> plugin(fPro.CreatePlugin());
  const ZeptorProPlugin& z = AsZeptor(*plugin);
  plugin->SetParamValue(kZeptorNoiseThreshold, -12.0f);
  plugin->SetParamValue(kZeptorHumFreqFine, 0.25f);
  plugin->SetParamValue(kZeptorHumFreq, 45.0f);
  plugin->SetParamValue(kZeptorPopEnable, 1.0f);
  EXPECT_FALSE(z.CoresBuilt());
  // The accessor returns null until the cores exist, so it must not be dereferenced before a
  // successful FormatChange.
  EXPECT_EQ(z.NoiseReduction(), nullptr);

  // The rate has to be in place before FormatChange, which builds no cores for a rate of 0.
  plugin->fSampleRate = kRate;
  plugin->fMaxFramesPerCall = 512;
  ASSERT_TRUE(plugin->FormatChange());
  EXPECT_TRUE(z.CoresBuilt());
  EXPECT_EQ(z.NoiseReduction()->fThreshold.load(), -12.0f);
  // 45 + 0.25: the fine part was set before the base, and both have survived the wait for the
  // cores.
  EXPECT_EQ(z.Hum()->getFrequency(), 45.25f);
  EXPECT_TRUE(z.PopOn());
  // The starting values of the parameters not set reach the cores too.
  EXPECT_EQ(z.NoiseReduction()->fSignatureIndex.load(), 6);
  EXPECT_EQ(z.NoiseReduction()->fAttenuation.load(), -24.0f);
  EXPECT_EQ(z.Rumble()->getFrequency(), 40.0f);
}

TEST_F(ZeptorProTest, ValuesSetLaterReachTheCoresAtTheNextBlockOnly) {
  auto plugin = MakeBare(fPro);
  const ZeptorProPlugin& z = AsZeptor(*plugin);
  plugin->SetParamValue(kZeptorNoiseThreshold, -20.0f);
  plugin->SetParamValue(kZeptorHumSensitivity, 1.0f);
  EXPECT_EQ(z.NoiseReduction()->fThreshold.load(), -36.0f);
  // The old width belongs to the starting sensitivity of 0.3 and is (1 - 0.3) * 4.5 + 0.5 = 3.65.
  EXPECT_EQ(z.Hum()->getWidth(), ZeptorProConvert::HumWidth(0.3f));
  // GetParamValue answers from the plug-in's own cache, so it gives the new value at once, ahead
  // of the cores.
  EXPECT_EQ(plugin->GetParamValue(kZeptorNoiseThreshold), -20.0f);

  // A call of no frames has no block to start.
  plugin->ProcessFramesAdd(0);
  EXPECT_EQ(z.NoiseReduction()->fThreshold.load(), -36.0f);

  RunOneFrame(*plugin);
  EXPECT_EQ(z.NoiseReduction()->fThreshold.load(), -20.0f);
  EXPECT_EQ(z.Hum()->getWidth(), 0.5f);
}

TEST_F(ZeptorProTest, TheUnusedSlotIsKeptButChangesNothing) {
  const auto noise = EffectTest::WhiteNoise(4096 * 2, 21);
  auto plain = EffectTest::MakeInstance(fPro, kRate, 512, 1);
  auto touched = EffectTest::MakeInstance(fPro, kRate, 512, 1);
  // Set before the first block, so the value would be taken over at once if it had an effect. The
  // two instances share preset and input, which leaves the slot as the one thing that could make
  // them differ.
  touched->SetParamValue(kZeptorUnused, 123.0f);
  EXPECT_EQ(touched->GetParamValue(kZeptorUnused), 123.0f);
  EXPECT_EQ(EffectTest::Render(*plain, noise, 2, 2, 512),
            EffectTest::Render(*touched, noise, 2, 2, 512));
}

// --- Routing and latency ---------------------------------------------------------------

TEST_F(ZeptorProTest, WithEveryStageOffAnImpulseComesOutOneAndAHalfThousandFramesLater) {
  constexpr long kFrames = 8192;
  constexpr long kAt = 100;
  // The sizes lie on both sides of the noise reducer's frame length of 1024, and 333 does not
  // divide it, so a delay that depended on where blocks and frames meet would show.
  const long blocks[] = {64, 333, 512, 4096};
  const int layouts[][2] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}};
  for (long block : blocks) {
    for (const auto& layout : layouts) {
      auto plugin = MakeBare(fVanilla, block);
      SwitchEverythingOff(*plugin);
      std::vector<float> in(kFrames * layout[0], 0.0f);
      for (int c = 0; c < layout[0]; ++c) {
        in[kAt * layout[0] + c] = 1.0f;
      }
      const auto out = EffectTest::Render(*plugin, in, layout[0], layout[1], block);
      SCOPED_TRACE("block " + std::to_string(block) + ", " + std::to_string(layout[0]) + " in, " +
                   std::to_string(layout[1]) + " out");
      for (long i = 0; i < kFrames; ++i) {
        for (int c = 0; c < layout[1]; ++c) {
          // The impulse from frame 100 is expected at frame 1636 and with height 1 in all four
          // layouts: mono input feeds both channels, and mono output takes half of 1 + 1.
          const float expected = i == kAt + ZeptorProPlugin::kLatency ? 1.0f : 0.0f;
          ASSERT_NEAR(out[i * layout[1] + c], expected, 1e-5f) << "frame " << i;
        }
      }
    }
  }
  EXPECT_EQ(ZeptorProPlugin::kLatency, 1536);
}

TEST_F(ZeptorProTest, MonoInputFeedsBothChannelsAndMonoOutputTakesHalfTheirSum) {
  // A preset with every stage on, the quasi-stereo widening making the channels differ.
  const auto mono = EffectTest::WhiteNoise(8192, 33, 0.3f);
  std::vector<float> doubled(mono.size() * 2);
  for (size_t i = 0; i < mono.size(); ++i) {
    doubled[2 * i] = doubled[2 * i + 1] = mono[i];
  }
  auto a = EffectTest::MakeInstance(fPro, kRate, 512, 1);
  auto b = EffectTest::MakeInstance(fPro, kRate, 512, 1);
  auto c = EffectTest::MakeInstance(fPro, kRate, 512, 1);
  const auto fromMono = EffectTest::Render(*a, mono, 1, 2, 512);
  const auto fromStereo = EffectTest::Render(*b, doubled, 2, 2, 512);
  const auto monoOut = EffectTest::Render(*c, mono, 1, 1, 512);
  EXPECT_EQ(fromMono, fromStereo);
  double difference = 0.0;
  for (size_t i = 0; i < monoOut.size(); ++i) {
    ASSERT_FLOAT_EQ(monoOut[i], 0.5f * (fromMono[2 * i] + fromMono[2 * i + 1])) << i;
    difference += std::fabs(fromMono[2 * i] - fromMono[2 * i + 1]);
  }
  // If the channels were equal, half their sum would equal either of them, and the loop above
  // could not tell a mix from a copy of one channel.
  EXPECT_GT(difference, 1.0) << "the widening should have made the channels differ";
}

// The same chain built by hand from the cores, in the order and with the settings the
// plug-in is meant to use; the plug-in must match it exactly.
TEST_F(ZeptorProTest, ChainMatchesTheCoresRunInOrderByHand) {
  constexpr long kFrames = 6000;
  const auto input = EffectTest::WhiteNoise(kFrames * 2, 41, 0.4f);
  auto plugin = EffectTest::MakeInstance(fPro, kRate, 512, 1);
  // The plug-in is rendered in blocks of 512, and the loop below has to cut the signal the same
  // way. Another cut may change the last digits, which the next test allows for with a tolerance
  // but the == here does not.
  const auto out = EffectTest::Render(*plugin, input, 2, 2, 512);

  std::unique_ptr<QUEXRuroVudoriPreset> preset(fPro.CreatePresetFromFactoryPreset(1));
  // Parameters are fetched by plain number: 2 to 9 go to the noise reducer, 11 and 12 to rumble,
  // 14 to 16 to hum, 18 to pop, and 20 to 22 to the enhancement cores. A change in the parameter
  // order would have to be followed here.
  const auto p = [&](long i) { return preset->GetParamValue(i); };
  DSPMNoiseReduction noise;
  noise.Init(kRate, 10);
  noise.fEnable = 1;
  noise.fSignatureIndex = static_cast<int32_t>(p(2));
  noise.fThreshold = p(3);
  noise.fLowAdjust = p(4);
  noise.fMidAdjust = p(5);
  noise.fHighAdjust = p(6);
  noise.fAttenuation = p(7);
  // The power is taken in double and narrowed at the end. Taken in float it could round
  // differently, and the exact match would be lost.
  noise.fAttackTime = static_cast<float>(5.0 * std::pow(40.0, double{p(8)}));
  noise.fDecayTime = static_cast<float>(20.0 * std::pow(50.0, double{p(9)}));
  DSPMFilterRumble rumble(kRate);
  rumble.setFrequency(p(11));
  rumble.setPeak(p(12));
  DSPMFilterHum hum(kRate);
  // The filter takes a single frequency, so base and fine go in as one sum.
  hum.setFrequency(p(14) + p(15));
  hum.setWidth((1.0f - p(16)) * 4.5f + 0.5f);
  auto pop = std::make_unique<DSPMPopRemoval>(kRate);
  pop->setSensitivity(p(18));
  auto exciter = std::make_unique<DSPMExciter>(kRate);
  exciter->fDynamics = 100.0f;
  exciter->fCrossover = 2500.0f;
  exciter->fSpectralMix = 0.0f;
  exciter->fHarmonicType = 1;
  exciter->fQualityLevel = 1;
  exciter->fHarmonics = p(20) * 92.0f + 8.0f;
  auto bass = std::make_unique<DSPMBassMax>(kRate);
  bass->fCompression = 5.0f;
  bass->fCrossover = 150.0f;
  bass->fLowCut = 40.0f;
  bass->fResonance = 0.707f;
  bass->fMix = 50.0f;
  bass->fCurveSelect = 1;
  bass->fHarmonics = p(21) * 100.0f;
  auto quasi = std::make_unique<DSPMQuasiStereo>(kRate);
  quasi->fDelay = 10.0f;
  quasi->fAmount = p(22) * 100.0f;

  std::vector<float> expected(input.size());
  std::vector<float> a(1024), b(1024);
  for (long start = 0; start < kFrames; start += 512) {
    // 6000 is 11 * 512 + 368, so the last block is short and that case is compared too.
    const long n = std::min(512L, kFrames - start);
    std::copy_n(input.begin() + start * 2, n * 2, a.begin());
    // The stages pass the block back and forth between a and b, each reading what the one before
    // wrote. After seven stages the result is in b; with one stage more or fewer it would end in
    // a, and the copy below would have to change.
    rumble.Process(a.data(), b.data(), 2, n);
    hum.Process(b.data(), a.data(), 2, n);
    pop->Process(a.data(), b.data(), 2, n);
    noise.ProcessStereo(b.data(), a.data(), static_cast<int>(n));
    exciter->ProcessStereo(a.data(), b.data(), static_cast<int>(n));
    bass->ProcessStereo(b.data(), a.data(), static_cast<int>(n));
    quasi->ProcessStereo(a.data(), b.data(), static_cast<int>(n));
    std::copy_n(b.begin(), n * 2, expected.begin() + start * 2);
  }
  ASSERT_EQ(out.size(), expected.size());
  for (size_t i = 0; i < out.size(); ++i) {
    ASSERT_EQ(out[i], expected[i]) << "sample " << i;
  }
}

TEST_F(ZeptorProTest, OutputDoesNotDependOnHowTheCallsCutTheSignal) {
  const auto input = EffectTest::WhiteNoise(6000 * 2, 43, 0.4f);
  auto whole = EffectTest::MakeInstance(fPro, kRate, 6000, 1);
  const auto reference = EffectTest::Render(*whole, input, 2, 2, 6000);
  // A block of 1 makes each frame its own call, and the reference takes the 6000 frames in a
  // single one, far more than the noise reducer's frame length.
  for (long block : {1L, 7L, 333L, 512L}) {
    auto plugin = EffectTest::MakeInstance(fPro, kRate, block, 1);
    const auto out = EffectTest::Render(*plugin, input, 2, 2, block);
    for (size_t i = 0; i < out.size(); ++i) {
      ASSERT_NEAR(out[i], reference[i], 1e-5f) << "block " << block << ", sample " << i;
    }
  }
}

TEST_F(ZeptorProTest, ResetKeepsTheRumbleFilterMemoryAndFormatChangeClearsEverything) {
  const auto noise = EffectTest::WhiteNoise(4096 * 2, 45, 0.9f);
  const std::vector<float> silence(8192 * 2, 0.0f);
  // Returns the energy that comes out during silence after loud noise, with either Reset or
  // FormatChange in between. The 8192 silent frames are well over the latency of 1536, so a tail
  // that enters the noise reducer has time to leave it.
  const auto tailEnergy = [&](bool formatChange) {
    auto plugin = MakeBare(fPro);
    SwitchEverythingOff(*plugin);
    plugin->SetParamValue(kZeptorRumbleEnable, 1.0f);
    plugin->SetParamValue(kZeptorRumblePeak, 6.0f);
    EffectTest::Render(*plugin, noise, 2, 2, 512);
    if (formatChange) {
      plugin->FormatChange();
    } else {
      plugin->Reset();
    }
    double energy = 0.0;
    for (float s : EffectTest::Render(*plugin, silence, 2, 2, 512)) {
      energy += double{s} * s;
    }
    return energy;
  };
  EXPECT_GT(tailEnergy(false), 0.0);
  // The zero has to be exact: a sample of leftover signal would add its square to the energy.
  EXPECT_EQ(tailEnergy(true), 0.0);
}

TEST_F(ZeptorProTest, WithoutCoresNothingIsAdded) {
  std::unique_ptr<VQUEXPlugin> plugin(fPro.CreatePlugin());
  // ProcessFramesAdd adds to the output buffer. Starting it at 0.25 therefore shows an unwanted
  // addition as well as an unwanted clearing.
  std::vector<float> in(64, 0.5f), out(64, 0.25f);
  plugin->fInBufferPtr[0] = in.data();
  plugin->fOutBufferPtr[0] = out.data();
  plugin->fNbInChannels[0] = plugin->fNbOutChannels[0] = 2;
  plugin->ProcessFramesAdd(32);
  plugin->Reset();
  for (float s : out) {
    EXPECT_EQ(s, 0.25f);
  }
}

TEST_F(ZeptorProTest, WithoutAUsableRateNoCoresAreBuilt) {
  // Infinity is greater than zero and NaN fails every ordered comparison, so these rates need more
  // than a test for rate <= 0.
  for (float rate : {0.0f, -48000.0f, kNaN, std::numeric_limits<float>::infinity()}) {
    auto plugin = MakeBare(fPro, 512, rate);
    EXPECT_FALSE(AsZeptor(*plugin).CoresBuilt()) << rate;
    const auto out = EffectTest::Render(*plugin, EffectTest::WhiteNoise(1024, 3), 2, 2, 512);
    EXPECT_EQ(out, std::vector<float>(1024, 0.0f)) << rate;
  }
}

TEST(ZeptorProDeathTest, AParameterIndexOutsideTheTableStopsTheProgram) {
  ZeptorProPluginClass pluginClass;
  std::unique_ptr<VQUEXPlugin> plugin(pluginClass.CreatePlugin());
  // EXPECT_DEATH matches this text as a regular expression against the error output, so it has to
  // follow the wording of the asserted condition.
  const char* message = "param >= 0 && param < kZeptorPro_Params";
  // kZeptorPro_Params is the number of parameters and so the first index past the end; -1 tests
  // the other side.
  EXPECT_DEATH(plugin->SetParamValue(kZeptorPro_Params, 0.0f), message);
  EXPECT_DEATH(plugin->SetParamValue(-1, 0.0f), message);
  EXPECT_DEATH(plugin->GetParamValue(kZeptorPro_Params), message);
  QUEXParamInfo info{};
  EXPECT_DEATH(pluginClass.GetParamInfo(&info, -1), message);
}

// --- What the stages remove ------------------------------------------------------------

TEST_F(ZeptorProTest, TheSixtyHertzPresetTakesHumAndItsHarmonicsDownByTwentyDecibels) {
  constexpr long kFrames = 4 * 48000;
  auto input = PinkNoise(kFrames, 51, 0.2f);
  for (long i = 0; i < kFrames; ++i) {
    double hum = 0.0;
    // Adds 60, 120 and 180 Hz with amplitude 0.1 each. The phase shift of h radians keeps the
    // three from starting at zero together.
    for (int h = 1; h <= 3; ++h) {
      hum += 0.1 * std::sin(2.0 * M_PI * 60.0 * h * static_cast<double>(i) / kRate + h);
    }
    input[static_cast<size_t>(i)] += static_cast<float>(hum);
  }
  auto plugin = EffectTest::MakeInstance(fVanilla, kRate, 512, 0);
  const auto out = EffectTest::Render(*plugin, input, 1, 1, 512);
  // One second, well after the filters and the noise reducer have settled.
  constexpr long kStart = 2 * 48000;
  for (double hz : {60.0, 120.0, 180.0}) {
    const double before = Amplitude(input, 1, kStart, 48000, hz);
    const double after = Amplitude(out, 1, kStart, 48000, hz);
    // Makes sure that the tone of 0.1 really stands out in the input, so that the drop checked
    // next is not measured against noise.
    EXPECT_GT(before, 0.09) << hz;
    // -20 dB is a tenth of the amplitude, here from about 0.1 to below 0.01. The output lags
    // behind the input by the latency, which does not matter for a steady tone.
    EXPECT_LT(20.0 * std::log10(after / before), -20.0) << hz << " Hz";
  }
}

TEST_F(ZeptorProTest, RumbleBelowTheCornerIsReducedAndMusicAboveItPasses) {
  constexpr long kFrames = 2 * 48000;
  auto plugin = MakeBare(fVanilla);
  SwitchEverythingOff(*plugin);
  plugin->SetParamValue(kZeptorRumbleEnable, 1.0f);
  plugin->SetParamValue(kZeptorRumbleFreq, 52.5f);
  plugin->SetParamValue(kZeptorRumblePeak, -2.53211f);
  auto input = EffectTest::Sine(kFrames, 1, 20.0, kRate, 0.4f);
  const auto tone = EffectTest::Sine(kFrames, 1, 1000.0, kRate, 0.2f);
  for (long i = 0; i < kFrames; ++i) {
    input[i] += tone[i];
  }
  const auto out = EffectTest::Render(*plugin, input, 1, 1, 512);
  // Skips the first second, in which the filter settles, and reaches exactly to the last frame:
  // 48000 + 48000 = kFrames. The window holds 20 and 1000 whole periods of the two tones, so
  // neither leaks into the measurement of the other.
  constexpr long kStart = 48000;
  const double rumble = Amplitude(out, 1, kStart, 48000, 20.0) / Amplitude(input, 1, kStart, 48000, 20.0);
  const double music =
      Amplitude(out, 1, kStart, 48000, 1000.0) / Amplitude(input, 1, kStart, 48000, 1000.0);
  // -12 dB is about a quarter of the amplitude; the tone at 1000 Hz, far above the corner of 52.5
  // Hz, may change by 5 percent at most.
  EXPECT_LT(20.0 * std::log10(rumble), -12.0);
  EXPECT_NEAR(music, 1.0, 0.05);
}

TEST_F(ZeptorProTest, AClickOnATuneIsRepaired) {
  constexpr long kFrames = 16384;
  constexpr long kClick = 9000;
  auto plugin = MakeBare(fPro);
  SwitchEverythingOff(*plugin);
  plugin->SetParamValue(kZeptorPopEnable, 1.0f);
  plugin->SetParamValue(kZeptorPopSensitivity, 0.5f);
  const auto clean = EffectTest::Sine(kFrames, 1, 440.0, kRate, 0.3f);
  auto clicked = clean;
  const float click[] = {0.8f, -0.6f, 0.5f, -0.3f};
  for (size_t k = 0; k < std::size(click); ++k) {
    clicked[kClick + k] += click[k];
  }
  const auto out = EffectTest::Render(*plugin, clicked, 1, 1, 512);
  // The pop stage holds the signal back by its history, the noise reducer by its framing.
  const long delay = DSPMPopRemoval::kHistoryLength + ZeptorProPlugin::kLatency;
  double clickError = 0.0;
  double repairedError = 0.0;
  // The loop reads the output up to frame 9063 + delay, so the delay must not exceed 7320 for the
  // 16384 rendered frames to suffice.
  for (long i = kClick - 64; i < kClick + 64; ++i) {
    clickError = std::max(clickError, double{std::fabs(clicked[i] - clean[i])});
    repairedError = std::max(repairedError, double{std::fabs(out[i + delay] - clean[i])});
  }
  // Checks the test signal itself. The largest click sample is 0.8, so an error below 0.1 after
  // the repair cannot come from a click that was too small to matter.
  EXPECT_GT(clickError, 0.7);
  EXPECT_LT(repairedError, 0.1);
}

// --- Threads ---------------------------------------------------------------------------

// The interface thread keeps changing parameters while the audio thread processes. The
// cores only ever see whole changes: after every block the hum notches are tuned to
// multiples of one frequency, and that frequency is one that was set as base + fine.
TEST_F(ZeptorProTest, ChangesFromAnotherThreadLandWholeBetweenBlocksAndOutputStaysFinite) {
  auto plugin = EffectTest::MakeInstance(fPro, kRate, 512, 1);
  ZeptorProPlugin& z = AsZeptor(*plugin);
  plugin->SetParamValue(kZeptorHumFreq, 40.0f);
  // Set before the thread starts, because the preset's own fine value of -0.018349 would fail the
  // check for a half in the first blocks.
  plugin->SetParamValue(kZeptorHumFreqFine, 0.5f);
  std::atomic<bool> stop{false};
  std::thread editor([&] {
    const float bases[] = {40.0f, 55.0f, 70.0f};
    for (unsigned k = 0; !stop.load(std::memory_order_relaxed); ++k) {
      // Base and fine are two calls, so a block may catch a new base with the previous fine. The
      // result is still 40, 55 or 70 plus or minus 0.5, which the check accepts.
      plugin->SetParamValue(kZeptorHumFreq, bases[k % 3]);
      plugin->SetParamValue(kZeptorHumFreqFine, (k % 2) ? 0.5f : -0.5f);
      plugin->SetParamValue(kZeptorNoiseThreshold, -90.0f + static_cast<float>(k % 90));
      // k % 13 also yields 11 and 12, which lie past the signature list, and the rumble frequency
      // below is NaN at every seventh pass, so unusable values arrive while audio runs.
      plugin->SetParamValue(kZeptorNoiseSignature, static_cast<float>(k % 13));
      plugin->SetParamValue(kZeptorEnhancementEnable, static_cast<float>(k % 2));
      plugin->SetParamValue(kZeptorRumbleFreq, (k % 7 == 0) ? kNaN : 5.0f + static_cast<float>(k % 96));
      plugin->SetParamValue(kZeptorHumSensitivity, static_cast<float>(k % 5) * 0.25f);
    }
  });
  const auto noise = EffectTest::WhiteNoise(512 * 2, 61, 0.5f);
  std::vector<float> out(512 * 2);
  plugin->fNbInChannels[0] = plugin->fNbOutChannels[0] = 2;
  bool finite = true;
  for (int block = 0; block < 400; ++block) {
    // Processing adds to the output, so without clearing it 400 blocks would pile up.
    std::fill(out.begin(), out.end(), 0.0f);
    plugin->fInBufferPtr[0] = const_cast<float*>(noise.data());
    plugin->fOutBufferPtr[0] = out.data();
    plugin->ProcessFramesAdd(512);
    finite = finite && EffectTest::AllFinite(out);
    // Read on the processing thread between two calls. Pending values reach the filter inside
    // ProcessFramesAdd, so the notches hold still while they are compared.
    const float f1 = z.Hum()->Notch(1).getFrequency();
    for (int i = 2; i < DSPMFilterHum::kNotchCount; ++i) {
      ASSERT_EQ(z.Hum()->Notch(i).getFrequency(), static_cast<float>(i) * f1) << "block " << block;
    }
    // The three bases are multiples of 5, so rounding to the nearest multiple recovers the base:
    // 54.5 / 5 = 10.9 rounds to 11, the base is 55 and the rest -0.5.
    const float fine = f1 - std::round(f1 / 5.0f) * 5.0f;
    EXPECT_EQ(std::fabs(fine), 0.5f) << f1;
  }
  // The flag has to be set before join, since the editor loops until it sees it. It carries no
  // other data, so the relaxed load there is enough.
  stop = true;
  editor.join();
  EXPECT_TRUE(finite);
}

}  // namespace
