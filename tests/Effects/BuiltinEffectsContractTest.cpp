// Checks every registered built-in effect against the contract all of them share.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <utility>

#include "Effects/BuiltinEffectsSet.h"
#include "Effects/EffectTestSupport.h"

namespace {

// Puts each registered effect through the same checks, with its index in the set as the gtest
// parameter. The set is built on first use, because gtest needs the indexes and names before a
// test body runs. The sound checks make instances, feed them noise, tones or an impulse, and judge
// the samples; the others read the class tables and presets. Two lookup tables tell the silence
// check how long to wait and which presets to leave out. A second suite reuses the fixture for
// those effects where an impulse has a clear peak.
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

// gtest accepts only letters, digits and underscores in test names, so "Hall Reverb" becomes
// "Hall_Reverb". Names that differ only in punctuation would collide.
std::string NameOf(const testing::TestParamInfo<long>& info) {
  std::string name = Set().GetPluginClass(info.param)->GetPluginName();
  for (char& c : name) {
    // The cast matters because isalnum is undefined for a negative char.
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
  // The parameter is an index, so the class is looked up in the shared set each time.
  const VQUEXPluginClass& Class() const { return *Set().GetPluginClass(GetParam()); }
};

TEST_P(BuiltinEffectContract, ZeroFramesTouchesNeitherOutputNorState) {
  auto touched = EffectTest::MakeInstance(Class(), 48000.0f, kBlock);
  auto untouched = EffectTest::MakeInstance(Class(), 48000.0f, kBlock);
  // A prefilled output of 0.75 reveals both a cleared buffer and added sound.
  std::vector<float> in(kBlock * 2, 0.25f), out(kBlock * 2, 0.75f);
  touched->fInBufferPtr[0] = in.data();
  touched->fOutBufferPtr[0] = out.data();
  touched->fNbInChannels[0] = touched->fNbOutChannels[0] = 2;
  touched->ProcessFramesAdd(0);
  for (float s : out) {
    ASSERT_EQ(s, 0.75f);
  }
  const auto noise = EffectTest::WhiteNoise(kFrames * 2, 7);
  // Only one instance has had the empty call, so any trace it left in delays, envelopes or
  // counters would make the two renders differ.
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
    // Left and right start from different values, so a result written to the wrong channel shows
    // as well.
    out[i] = (i % 2 ? 0.5f : -0.25f);
  }
  const std::vector<float> before = out;
  b->fInBufferPtr[0] = in.data();
  b->fOutBufferPtr[0] = out.data();
  b->fNbInChannels[0] = b->fNbOutChannels[0] = 2;
  b->ProcessFramesAdd(kBlock);
  for (size_t i = 0; i < out.size(); ++i) {
    // Adding to a nonzero value and subtracting it again loses low bits, hence a tolerance with an
    // absolute and a relative part.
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
        // The noise is interleaved, so its length grows with the number of input channels.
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
      // A fresh instance per value keeps a state upset by one extreme from spoiling the next case.
      auto plugin = EffectTest::MakeInstance(Class(), 48000.0f, kBlock);
      plugin->SetParamValue(param, value);
      // A NaN must come back as NaN and other values must not turn into one, so the protection has
      // to lie in the processing and not in the setter.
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
    // The name must leave room for its terminating null inside the fixed array.
    EXPECT_LT(std::strlen(info.name), sizeof info.name);
    // The ordinary range has to nest inside the absolute one; the default need only lie in the
    // absolute range and may fall outside the ordinary one.
    EXPECT_LE(info.absMinVal, info.minVal);
    EXPECT_LE(info.minVal, info.maxVal);
    EXPECT_LE(info.maxVal, info.absMaxVal);
    EXPECT_GE(info.defVal, info.absMinVal);
    EXPECT_LE(info.defVal, info.absMaxVal);
  }
  for (long p = 0; p < Class().GetNbFactoryPresets(); ++p) {
    std::unique_ptr<QUEXRuroVudoriPreset> preset(Class().CreatePresetFromFactoryPreset(p));
    // Stops here on a mismatch, because the loop below indexes the preset by the class's parameter
    // count.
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
  // Copied into a string first, so the later comparison is against the old text and not against
  // the same memory.
  const std::string name = Class().GetFactoryPresetName(last);
  std::unique_ptr<QUEXRuroVudoriPreset> first(Class().CreatePresetFromFactoryPreset(last));
  first->SetName("changed");
  if (first->GetNbParams() > 0) {
    // A marker value that the second copy must not show; if it did, both presets would share
    // storage.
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
  // The generator is passed in so that each thread uses its own; a shared one would itself be a
  // data race.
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
  // Stops at the first bad block but still falls through to the join, which an assertion in the
  // loop would skip.
  for (int block = 0; block < 128 && finite; ++block) {
    // Guarantees a change before each block even if the editor thread is slow to start.
    setRandomValue(generator);
    std::fill(out.begin(), out.end(), 0.0f);
    plugin->ProcessFramesAdd(kBlock);
    finite = EffectTest::AllFinite(out);
  }
  // Has to precede the join, or the editor would never leave its loop.
  done.store(true, std::memory_order_release);
  editor.join();
  EXPECT_TRUE(finite);
}

// Seconds after the input falls silent by which each effect's every preset is silent again
// (|x| < 1e-6): its longest delay, feedback or reverberation; 1 s for the rest.
double TailSeconds(const std::string& effect) {
  // Names must match the plugin names exactly; an effect not found here gets the 1 s at the end.
  static const std::pair<const char*, double> kTails[] = {
      {"Bass Maximizer", 3.5}, {"Chorus", 1.5},      {"Doppler", 11.5},
      {"Echo", 10.5},          {"EchoTranz", 2.5},   {"Frequency Shifter", 2.5},
      {"GranuDelay", 3.0},     {"Hall Reverb", 5.5}, {"Makka Delay", 4.5},
      {"Multi Delay", 1.5},    {"Single Delay", 2.5}, {"ZarpVerb", 7.0},
      {"Dispersion", 8.5},
  };
  for (const auto& [name, seconds] : kTails) {
    if (effect == name) {
      return seconds;
    }
  }
  return 1.0;
}

// What is not expected to fall silent: the generator, whose sound is its own, and presets
// that still sound 11.5 s after their input stops. GranuDelay's hopping taps turn part of the
// sound into an offset, which its loop keeps like the rest and lets fall at its gain per round.
bool SoundsOnInSilence(const std::string& effect, const std::string& preset) {
  // A null preset name covers all presets of that effect. A preset renamed elsewhere no longer
  // matches and is then held to silence.
  static const std::pair<const char*, const char*> kStillSounding[] = {
      {"Noise Generator", nullptr},
      // Loops whose feedback the preset sets at or near 1.
      {"Dispersion", "Chirp Sweep"},
      {"Dispersion", "Singing Steel Drum"},
      {"Dispersion", "Close Space"},
      {"EchoTranz", "Subtle Detune"},
      {"EchoTranz", "Heavy Detune"},
      // A 3 s echo, halved at every repeat.
      {"EchoTranz", "Glitch Delay"},
      {"GranuDelay", "Random Tap Delay"},
      {"GranuDelay", "Crackle Reverb"},
      {"GranuDelay", "Snow Crusher"},
      {"Makka Delay", "Lowpass Muffle Splash"},
      {"Makka Delay", "Bandpass Reso Sweep"},
      {"Makka Delay", "Bandpass Delay Sweep"},
      {"Makka Delay", "Lowpass Reso Splash"},
      // Reverberation times beyond 10 s.
      {"Hall Reverb", "Bright and Diffuse"},
      {"Hall Reverb", "Cheap Sci Fi"},
      {"Hall Reverb", "Large Bright Hall"},
      {"Hall Reverb", "Large Dark Airy Hall"},
      {"Hall Reverb", "Noisy Neighbors"},
      {"ZarpVerb", "Thunder Reverb"},
  };
  for (const auto& [name, presetName] : kStillSounding) {
    // The null test must come first, since comparing a std::string with a null pointer is
    // undefined.
    if (effect == name && (presetName == nullptr || preset == presetName)) {
      return true;
    }
  }
  return false;
}

// A quarter of a second of 100 Hz and 5 kHz at 0.45 each, then silence: once the effect's
// tail has passed, every preset gives silence (no DC, no hum of its own).
TEST_P(BuiltinEffectContract, SilenceInGivesSilenceAfterTheTail) {
  constexpr float kRate = 48000.0f;
  constexpr long kTone = 12000;
  constexpr long kLooked = 12000;
  const std::string effect = Class().GetPluginName();
  const long tail = static_cast<long>(TailSeconds(effect) * kRate);
  // Room for the tone, the tail and a quarter of a second to look at. For 11.5 s that is 12000 +
  // 552000 + 12000 frames, twice as many samples.
  std::vector<float> in(static_cast<size_t>(kTone + tail + kLooked) * 2, 0.0f);
  for (long i = 0; i < kTone; ++i) {
    const double t = i / static_cast<double>(kRate);
    // Both tones complete whole cycles, 25 and 1250, in the 12000 frames, so they stop at a zero
    // crossing without a click. Their sum stays within 0.9.
    in[2 * i] = in[2 * i + 1] = static_cast<float>(0.45 * std::sin(2.0 * M_PI * 100.0 * t) +
                                                   0.45 * std::sin(2.0 * M_PI * 5000.0 * t));
  }
  for (long preset = 0; preset < Class().GetNbFactoryPresets(); ++preset) {
    const std::string name = Class().GetFactoryPresetName(preset);
    if (SoundsOnInSilence(effect, name)) {
      continue;
    }
    auto plugin = EffectTest::MakeInstance(Class(), kRate, kBlock, preset);
    const auto out = EffectTest::Render(*plugin, in, 2, 2, kBlock);
    float worst = 0.0f;
    long worstAt = 0;
    // Starts where the tail is due to be over; sound before that point is not judged.
    for (long i = 2 * (kTone + tail); i < static_cast<long>(out.size()); ++i) {
      if (!(std::fabs(out[i]) <= worst)) {
        worst = std::fabs(out[i]);
        // The index counts interleaved samples, so half of it is the frame.
        worstAt = i / 2;
      }
    }
    EXPECT_LT(worst, 1e-6f) << "preset \"" << name << "\": " << worst << " at "
                            << (worstAt - kTone) / kRate << " s into the silence";
  }
}

// The effects whose output is their input, filtered or gained, behind a fixed delay: an
// impulse comes out largest at the latency the instance reports (a frame later where the
// preset's filter moves the peak), whatever the host's block size.
std::vector<long> EffectsWithAnImpulsePeak() {
  // Held as strings so that the search compares text and not pointers. A name that matches no
  // registered effect simply adds nothing to the list.
  const std::string names[] = {"Limiter",         "Noise Gate",     "Compressor",
                               "Harmonic Exciter", "Bass Maximizer", "Spectral Distortion",
                               "Inharmoniques",    "LowShelf",       "Parametric EQ",
                               "Stereo Dynamics",  "MSMatrix",       "Tremolo"};
  std::vector<long> indexes;
  for (long i = 0; i < Set().GetNbPluginClasses(); ++i) {
    if (std::find(std::begin(names), std::end(names), Set().GetPluginClass(i)->GetPluginName()) !=
        std::end(names)) {
      indexes.push_back(i);
    }
  }
  return indexes;
}

// A suite of its own, so that it can run on a shorter list of effects while keeping the lookup of
// the class.
class BuiltinEffectLatency : public BuiltinEffectContract {};

TEST_P(BuiltinEffectLatency, AnImpulsePeaksAtTheReportedLatency) {
  // Not a multiple of either block size: frame 3001 falls at offset 441 in blocks of 512 and at
  // offset 4 in blocks of 333.
  constexpr long kAt = 3001;
  // Hides the file's shorter length. It leaves 5190 frames after the impulse, which the latency
  // must fit into.
  constexpr long kFrames = 8192;
  std::vector<float> in(kFrames * 2, 0.0f);
  in[2 * kAt] = in[2 * kAt + 1] = 0.5f;
  long checked = 0;
  for (long preset = 0; preset < Class().GetNbFactoryPresets(); ++preset) {
    // The suffix on 333 gives both list elements the type long, without which the list would not
    // compile.
    for (long block : {kBlock, 333L}) {
      auto plugin = EffectTest::MakeInstance(Class(), 48000.0f, block, preset);
      // Asked of each new instance, so a latency that depends on the block limit or the preset is
      // compared with its own output.
      const long latency = plugin->LatencyNbFrames();
      const auto out = EffectTest::Render(*plugin, in, 2, 2, block);
      long peakAt = 0;
      float peak = 0.0f;
      for (long i = 0; i < kFrames; ++i) {
        const float a = std::max(std::fabs(out[2 * i]), std::fabs(out[2 * i + 1]));
        // The strict comparison keeps the earliest of several equal peaks.
        if (a > peak) {
          peak = a;
          peakAt = i;
        }
      }
      // A gate whose threshold lies above a lone impulse's envelope lets nothing through.
      if (peak < 0.01f) {
        continue;
      }
      ++checked;
      // For a latency of 512 the peak may come at frame 3513 or 3514 and nowhere else.
      EXPECT_GE(peakAt - kAt, latency) << Class().GetFactoryPresetName(preset) << ", blocks of "
                                       << block;
      EXPECT_LE(peakAt - kAt, latency + 1)
          << Class().GetFactoryPresetName(preset) << ", blocks of " << block;
    }
  }
  // Skipped presets are not counted, so without this an effect that stayed silent throughout would
  // pass.
  EXPECT_GT(checked, 0) << "no preset let the impulse through";
}

INSTANTIATE_TEST_SUITE_P(Registered, BuiltinEffectContract, testing::ValuesIn(AllIndexes()),
                         NameOf);
// gtest fails a parameterized suite left without parameters, which is what AllIndexes yields for
// an empty set; this lets that case pass.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BuiltinEffectContract);
INSTANTIATE_TEST_SUITE_P(Registered, BuiltinEffectLatency,
                         testing::ValuesIn(EffectsWithAnImpulsePeak()), NameOf);

}  // namespace
