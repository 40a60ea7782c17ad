// Checks every registered built-in effect against the contract all of them share.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <thread>

#include "Effects/BuiltinEffectsSet.h"
#include "Effects/EffectTestSupport.h"

namespace {

const BuiltinEffectsSet& Set() {
  static const BuiltinEffectsSet set;
  return set;
}

std::vector<long> AllIndexes() {
  std::vector<long> indexes;
  for (long i = 0; i < Set().GetNbPluginClasses(); ++i) {
    indexes.push_back(i);
  }
  return indexes;
}

std::string NameOf(const testing::TestParamInfo<long>& info) {
  std::string name = Set().GetPluginClass(info.param)->GetPluginName();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      c = '_';
    }
  }
  return name;
}

constexpr long kBlock = 512;
constexpr long kFrames = 4096;

class BuiltinEffectContract : public testing::TestWithParam<long> {
 protected:
  const VQUEXPluginClass& Class() const { return *Set().GetPluginClass(GetParam()); }
};

TEST_P(BuiltinEffectContract, ZeroFramesTouchesNeitherOutputNorState) {
  auto touched = EffectTest::MakeInstance(Class(), 48000.0f, kBlock);
  auto untouched = EffectTest::MakeInstance(Class(), 48000.0f, kBlock);
  std::vector<float> in(kBlock * 2, 0.25f), out(kBlock * 2, 0.75f);
  touched->fInBufferPtr[0] = in.data();
  touched->fOutBufferPtr[0] = out.data();
  touched->fNbInChannels[0] = touched->fNbOutChannels[0] = 2;
  touched->ProcessFramesAdd(0);
  for (float s : out) {
    ASSERT_EQ(s, 0.75f);
  }
  const auto noise = EffectTest::WhiteNoise(kFrames * 2, 7);
  EXPECT_EQ(EffectTest::Render(*touched, noise, 2, 2, kBlock),
            EffectTest::Render(*untouched, noise, 2, 2, kBlock));
}

TEST_P(BuiltinEffectContract, AddsIntoWhatTheOutputHolds) {
  auto a = EffectTest::MakeInstance(Class(), 48000.0f, kBlock);
  auto b = EffectTest::MakeInstance(Class(), 48000.0f, kBlock);
  const auto noise = EffectTest::WhiteNoise(kBlock * 2, 11);
  const auto alone = EffectTest::Render(*a, noise, 2, 2, kBlock);

  std::vector<float> in = noise, out(kBlock * 2);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = (i % 2 ? 0.5f : -0.25f);
  }
  const std::vector<float> before = out;
  b->fInBufferPtr[0] = in.data();
  b->fOutBufferPtr[0] = out.data();
  b->fNbInChannels[0] = b->fNbOutChannels[0] = 2;
  b->ProcessFramesAdd(kBlock);
  for (size_t i = 0; i < out.size(); ++i) {
    ASSERT_NEAR(out[i] - before[i], alone[i], 1e-5f + 1e-5f * std::fabs(alone[i])) << "at " << i;
  }
}

TEST_P(BuiltinEffectContract, EveryPresetGivesFiniteOutputAtEveryRateAndChannelLayout) {
  const float rates[] = {44100.0f, 48000.0f, 96000.0f};
  const int layouts[][2] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}};
  for (long preset = 0; preset < Class().GetNbFactoryPresets(); ++preset) {
    for (float rate : rates) {
      for (const auto& layout : layouts) {
        auto plugin = EffectTest::MakeInstance(Class(), rate, kBlock, preset);
        const auto noise = EffectTest::WhiteNoise(kFrames * layout[0], 3, 0.9f);
        const auto out = EffectTest::Render(*plugin, noise, layout[0], layout[1], kBlock);
        ASSERT_TRUE(EffectTest::AllFinite(out))
            << "preset " << preset << " at " << rate << " Hz, " << layout[0] << " in, "
            << layout[1] << " out";
      }
    }
  }
}

TEST_P(BuiltinEffectContract, ValuesOutsideEveryRangeNeverReachTheMixAsNaN) {
  const float inf = std::numeric_limits<float>::infinity();
  for (long param = 0; param < Class().GetNbParams(); ++param) {
    QUEXParamInfo info{};
    Class().GetParamInfo(&info, param);
    const float extremes[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf,
                              info.absMinVal - 1e6f, info.absMaxVal + 1e6f, 0.0f};
    for (float value : extremes) {
      auto plugin = EffectTest::MakeInstance(Class(), 48000.0f, kBlock);
      plugin->SetParamValue(param, value);
      EXPECT_EQ(std::isnan(plugin->GetParamValue(param)), std::isnan(value));
      const auto noise = EffectTest::WhiteNoise(kFrames * 2, 5);
      const auto out = EffectTest::Render(*plugin, noise, 2, 2, kBlock);
      ASSERT_TRUE(EffectTest::AllFinite(out)) << info.name << " = " << value;
    }
  }
}

TEST_P(BuiltinEffectContract, DescribesOneAudioBusAndTheSharedMaker) {
  EXPECT_EQ(Class().GetNbAudioInputs(), 1);
  EXPECT_EQ(Class().GetNbAudioOutputs(), 1);
  EXPECT_STREQ(Class().GetManufacturerName(), "Tolvarine Systems, Inc.");
}

TEST_P(BuiltinEffectContract, TableValuesLieInsideTheirRanges) {
  for (long param = 0; param < Class().GetNbParams(); ++param) {
    QUEXParamInfo info{};
    Class().GetParamInfo(&info, param);
    SCOPED_TRACE(info.name);
    EXPECT_LT(std::strlen(info.name), sizeof info.name);
    EXPECT_LE(info.absMinVal, info.minVal);
    EXPECT_LE(info.minVal, info.maxVal);
    EXPECT_LE(info.maxVal, info.absMaxVal);
    EXPECT_GE(info.defVal, info.absMinVal);
    EXPECT_LE(info.defVal, info.absMaxVal);
  }
  for (long p = 0; p < Class().GetNbFactoryPresets(); ++p) {
    std::unique_ptr<QUEXRuroVudoriPreset> preset(Class().CreatePresetFromFactoryPreset(p));
    ASSERT_EQ(preset->GetNbParams(), Class().GetNbParams());
    for (long param = 0; param < Class().GetNbParams(); ++param) {
      QUEXParamInfo info{};
      Class().GetParamInfo(&info, param);
      // An unnamed slot with an empty range drives nothing; presets may carry any value
      // in it.
      if (info.name[0] == '\0' && info.absMinVal == info.absMaxVal) {
        continue;
      }
      SCOPED_TRACE(std::string(preset->GetName()) + " / " + info.name);
      EXPECT_GE(preset->GetParamValue(param), info.absMinVal);
      EXPECT_LE(preset->GetParamValue(param), info.absMaxVal);
    }
  }
}

TEST_P(BuiltinEffectContract, PresetCopiesAreIndependent) {
  const long last = Class().GetNbFactoryPresets() - 1;
  const std::string name = Class().GetFactoryPresetName(last);
  std::unique_ptr<QUEXRuroVudoriPreset> first(Class().CreatePresetFromFactoryPreset(last));
  first->SetName("changed");
  if (first->GetNbParams() > 0) {
    first->SetParamValue(0, 12345.0f);
  }
  std::unique_ptr<QUEXRuroVudoriPreset> second(Class().CreatePresetFromFactoryPreset(last));
  EXPECT_EQ(Class().GetFactoryPresetName(last), name);
  EXPECT_STRNE(second->GetName(), "changed");
  if (second->GetNbParams() > 0) {
    EXPECT_NE(second->GetParamValue(0), 12345.0f);
  }
}

// Values inside the absolute ranges, in any combination, keep the output finite: drawn at
// random between blocks here, and from a second thread while blocks run (which
// ThreadSanitizer checks for races).
TEST_P(BuiltinEffectContract, AnyValuesInsideTheRangesKeepTheOutputFinite) {
  auto plugin = EffectTest::MakeInstance(Class(), 48000.0f, kBlock);
  const auto setRandomValue = [&](std::mt19937& generator) {
    const long param = static_cast<long>(generator() % Class().GetNbParams());
    QUEXParamInfo info{};
    Class().GetParamInfo(&info, param);
    std::uniform_real_distribution<float> value(info.absMinVal, info.absMaxVal);
    plugin->SetParamValue(param, value(generator));
  };
  std::atomic<bool> done{false};
  std::thread editor([&] {
    std::mt19937 generator(3);
    while (!done.load(std::memory_order_acquire)) {
      setRandomValue(generator);
    }
  });
  std::mt19937 generator(5);
  std::vector<float> in = EffectTest::WhiteNoise(kBlock * 2, 13), out(kBlock * 2);
  plugin->fInBufferPtr[0] = in.data();
  plugin->fOutBufferPtr[0] = out.data();
  plugin->fNbInChannels[0] = plugin->fNbOutChannels[0] = 2;
  bool finite = true;
  for (int block = 0; block < 128 && finite; ++block) {
    setRandomValue(generator);
    std::fill(out.begin(), out.end(), 0.0f);
    plugin->ProcessFramesAdd(kBlock);
    finite = EffectTest::AllFinite(out);
  }
  done.store(true, std::memory_order_release);
  editor.join();
  EXPECT_TRUE(finite);
}

INSTANTIATE_TEST_SUITE_P(Registered, BuiltinEffectContract, testing::ValuesIn(AllIndexes()),
                         NameOf);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BuiltinEffectContract);

}  // namespace
