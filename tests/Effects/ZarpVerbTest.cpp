// ZarpVerb: the ring layout at every step pair and rate, the fast pointer addressing
// against plain modulo indexes, the quantised controls, the decay time and a
// double-precision model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "Effects/BuiltinDenormalGuard.h"
#include "Effects/EffectReference.h"
#include "Effects/ZarpVerb.h"

namespace {

using namespace EffectTest;
using L = ZarpVerbLayout;

constexpr float kRates[] = {44100.0f, 48000.0f, 96000.0f};

// The reference addressing: each pointer is its layout offset turned into an index from
// the frames counted since the layout, taken modulo the ring length.
class ModuloRing {
 public:
  void Place(float* ring, int32_t length, const ZarpVerbLayout& layout) {
    fRing = ring;
    fLength = length;
    fLayout = layout;
    fFrames = 0;
  }
  float& operator[](int pointer) { return fRing[Index(pointer)]; }
  void Advance() { ++fFrames; }
  int64_t Index(int pointer) const {
    return (fLength - fLayout.offsets[pointer] + fFrames) % fLength;
  }

 private:
  float* fRing = nullptr;
  int64_t fLength = 0;
  ZarpVerbLayout fLayout;
  int64_t fFrames = 0;
};

TEST(ZarpVerbLayout, LargestRoomNeedsMoreThanTheBaseRingAboveFortyFourKilohertz) {
  EXPECT_EQ(L::Make(10, 10, 44100.0f).Depth(), 139589);
  EXPECT_EQ(L::Make(10, 10, 48000.0f).Depth(), 140434);
  EXPECT_EQ(L::Make(10, 10, 96000.0f).Depth(), 150830);
  EXPECT_EQ(L::RingLengthFor(44100.0f), 140000);
  EXPECT_EQ(L::RingLengthFor(48000.0f), 140434);
  EXPECT_EQ(L::RingLengthFor(96000.0f), 150830);
}

TEST(ZarpVerbLayout, EveryStepPairIsStrictlyOrderedAndInsideTheRing) {
  for (float rate : kRates) {
    const int32_t length = L::RingLengthFor(rate);
    for (int room = 1; room <= 10; ++room) {
      for (int spread = 1; spread <= 10; ++spread) {
        const auto layout = L::Make(room, spread, rate);
        ASSERT_EQ(layout.offsets[0], 1);
        for (int i = 1; i < L::kPointers; ++i) {
          ASSERT_GT(layout.offsets[i], layout.offsets[i - 1])
              << "room " << room << " spread " << spread << " at " << rate << ", pointer " << i;
        }
        ASSERT_LE(layout.Depth(), length);
        // Line k runs from its boundary to the next one, injected L0 - 1 frames in.
        for (int k = 0; k < 16; ++k) {
          ASSERT_EQ(layout.offsets[L::Boundary(k + 1)] - layout.offsets[L::Boundary(k)],
                    L::LineLength(room, k));
          ASSERT_EQ(layout.offsets[L::Injection(k)] - layout.offsets[L::Boundary(k)],
                    L::LineLength(room, 0) - 1);
        }
      }
    }
  }
}

// Over more than a whole turn of the ring, every pointer of the fast form addresses the
// float the modulo form addresses. Between two wraps all pointers move in step, so it is
// enough to compare them all at every wrap (and to touch each float, for the sanitizer).
TEST(ZarpVerbLayout, PointerRingFollowsModuloIndexesThroughEveryWrap) {
  for (float rate : kRates) {
    const int32_t length = L::RingLengthFor(rate);
    std::vector<float> ring(length, 0.0f);
    for (int room = 1; room <= 10; ++room) {
      for (int spread = 1; spread <= 10; ++spread) {
        const auto layout = L::Make(room, spread, rate);
        ZarpVerbPointerRing fast;
        ModuloRing plain;
        fast.Place(ring.data(), length, layout);
        plain.Place(ring.data(), length, layout);
        std::vector<int32_t> wraps;
        for (int i = 0; i < L::kPointers; ++i) {
          wraps.push_back(layout.offsets[i]);
          wraps.push_back(layout.offsets[i] - 1);
          wraps.push_back(layout.offsets[i] + length);
        }
        std::sort(wraps.begin(), wraps.end());
        int64_t frame = 0;
        for (int32_t stop : wraps) {
          for (; frame < stop; ++frame) {
            fast.Advance();
            plain.Advance();
          }
          for (int i = 0; i < L::kPointers; ++i) {
            fast[i] += 1.0f;
            ASSERT_EQ(&fast[i], &plain[i]) << "room " << room << " spread " << spread << " at "
                                           << rate << ", pointer " << i << ", frame " << frame;
          }
        }
      }
    }
  }
}

using PointerEngine = ZarpVerbEngine<ZarpVerbPointerRing>;
using ModuloEngine = ZarpVerbEngine<ModuloRing>;

std::array<float, 8> Settings(float room, float spread, float time = 1.5f) {
  return {25, 100, 10000, time, 50, 50, room, spread};
}

// Runs both addressings on the same input and settings; true when every output sample has
// the same bits.
template <class A, class B>
::testing::AssertionResult SameBits(A& a, B& b, const std::array<float, 8>& settings,
                                    const std::vector<float>& in, long block) {
  const BuiltinDenormalGuard denormals;
  const long frames = static_cast<long>(in.size()) / 2;
  std::vector<float> outA(in.size(), 0.0f), outB(in.size(), 0.0f);
  for (long start = 0; start < frames; start += block) {
    const long n = std::min(block, frames - start);
    a.Prepare(settings);
    b.Prepare(settings);
    a.Process(in.data() + 2 * start, 2, outA.data() + 2 * start, 2, n);
    b.Process(in.data() + 2 * start, 2, outB.data() + 2 * start, 2, n);
  }
  for (size_t i = 0; i < outA.size(); ++i) {
    if (std::memcmp(&outA[i], &outB[i], sizeof(float)) != 0) {
      return ::testing::AssertionFailure() << "sample " << i << ": " << outA[i] << " vs " << outB[i];
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(ZarpVerb, PointerFormIsBitIdenticalToModuloIndexesAtEveryStepPair) {
  const auto noise = WhiteNoise(2 * 10000, 61);
  for (float rate : kRates) {
    auto fast = std::make_unique<PointerEngine>();
    auto plain = std::make_unique<ModuloEngine>();
    fast->FormatChange(rate);
    plain->FormatChange(rate);
    // One long run through every step pair in turn, so that re-laying a ring that holds
    // signal is covered as well.
    for (int room = 1; room <= 10; ++room) {
      for (int spread = 1; spread <= 10; ++spread) {
        const auto settings = Settings(room * 10.0f - 5.0f, spread * 10.0f - 5.0f);
        ASSERT_TRUE(SameBits(*fast, *plain, settings, noise, 512))
            << "room " << room << " spread " << spread << " at " << rate;
        ASSERT_EQ(fast->RoomStep(), room);
        ASSERT_EQ(fast->SpreadStep(), spread);
      }
    }
  }
}

TEST(ZarpVerb, PointerFormStaysBitIdenticalBeyondAWholeTurnOfTheRing) {
  for (float rate : kRates) {
    auto fast = std::make_unique<PointerEngine>();
    auto plain = std::make_unique<ModuloEngine>();
    fast->FormatChange(rate);
    plain->FormatChange(rate);
    const auto noise = WhiteNoise(2 * (fast->RingLength() + 5000), 62);
    ASSERT_TRUE(SameBits(*fast, *plain, Settings(100, 100, 3), noise, 4096)) << rate;
  }
}

TEST(ZarpVerb, StepsAndPreDelayFollowTheirQuantisation) {
  auto engine = std::make_unique<PointerEngine>();
  engine->FormatChange(48000.0f);
  const struct {
    float percent;
    int step;
  } steps[] = {{0, 1}, {10.0f, 1}, {10.01f, 2}, {55, 6}, {100, 10}, {250, 10}, {-3, 1}};
  for (const auto& s : steps) {
    EXPECT_EQ(PointerEngine::Step(BuiltinHold(s.percent, 0.0f, 100.0f)), s.step) << s.percent;
  }
  std::array<float, 8> settings = {300, 100, 10000, 1.5f, 50, 50, 50, 50};
  engine->Prepare(settings);
  EXPECT_EQ(engine->PreDelayFrames(), 4800);
  settings[0] = 20;
  engine->Prepare(settings);
  EXPECT_EQ(engine->PreDelayFrames(), 960);
}

TEST(ZarpVerb, ReverbTimeZeroOrAStepChangeGivesZeroLineTargets) {
  auto engine = std::make_unique<PointerEngine>();
  engine->FormatChange(48000.0f);
  engine->Prepare(Settings(50, 50, 2));
  EXPECT_EQ(engine->LineTargetOf(0), 0.0f);  // the steps changed from 3 and 4
  engine->Prepare(Settings(50, 50, 2));
  EXPECT_GT(engine->LineTargetOf(0), 0.1f);
  engine->Prepare(Settings(50, 50, 0));
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(engine->LineTargetOf(k), 0.0f);
  }
}

TEST(ZarpVerb, DiffusionSplitsBetweenTheTwoCoefficientPairs) {
  auto engine = std::make_unique<PointerEngine>();
  const struct {
    float diffusion, kA, kB;
  } cases[] = {{50, 0.65e-25f, 0.65f}, {100, 0.65f, 0.65f}, {0, 0.65e-25f, 1.3e-25f},
               {25, 0.65e-25f, 0.325f}, {75, 0.325f, 0.65f}};
  for (const auto& c : cases) {
    auto s = Settings(20, 20);
    s[1] = c.diffusion;
    engine->Prepare(s);
    EXPECT_FLOAT_EQ(engine->KATarget(), c.kA) << c.diffusion;
    EXPECT_FLOAT_EQ(engine->KBTarget(), c.kB) << c.diffusion;
  }
}

// T60 of the late part from the Schroeder integral of an impulse response (slope between
// -5 and -35 dB).
double MeasuredT60(float reverbTime, float rate) {
  const ZarpVerbPluginClass pluginClass;
  auto plugin = MakeWithParams(pluginClass, rate, 512, {0, 100, 20000, reverbTime, 100, 100, 60, 60});
  Render(*plugin, std::vector<float>(2 * 48000, 0.0f), 2, 2, 512);
  const long frames = static_cast<long>(rate * reverbTime * 1.2f * 1.3f);
  std::vector<float> impulse(2 * frames, 0.0f);
  impulse[0] = impulse[1] = 1.0f;
  const auto out = Render(*plugin, impulse, 2, 2, 512);
  std::vector<double> energy(frames + 1, 0.0);
  for (long i = frames - 1; i >= 0; --i) {
    energy[i] = energy[i + 1] + out[2 * i] * out[2 * i] + out[2 * i + 1] * out[2 * i + 1];
  }
  long at5 = -1, at35 = -1;
  for (long i = 0; i < frames; ++i) {
    const double db = 10 * std::log10(energy[i] / energy[0]);
    if (at5 < 0 && db <= -5) {
      at5 = i;
    }
    if (at35 < 0 && db <= -35) {
      at35 = i;
    }
  }
  return (at35 - at5) / static_cast<double>(rate) * 2.0;
}

TEST(ZarpVerb, LateDecayMatchesTheReverbTime) {
  for (float time : {0.5f, 2.0f}) {
    const double expected = 1.2 * time;
    EXPECT_NEAR(MeasuredT60(time, 48000.0f), expected, 0.15 * expected) << time;
  }
}

TEST(ZarpVerb, ResetKeepsThePreDelayLines) {
  const ZarpVerbPluginClass pluginClass;
  auto kept = MakeWithParams(pluginClass, 48000.0f, 512, {100, 100, 10000, 1, 50, 100, 50, 50});
  auto reset = MakeWithParams(pluginClass, 48000.0f, 512, {100, 100, 10000, 1, 50, 100, 50, 50});
  const auto noise = WhiteNoise(2 * 20000, 63);
  Render(*kept, noise, 2, 2, 512);
  Render(*reset, noise, 2, 2, 512);
  reset->Reset();
  const auto more = WhiteNoise(2 * 6000, 64);
  const auto a = Render(*kept, more, 2, 2, 512);
  const auto b = Render(*reset, more, 2, 2, 512);
  for (long i = 0; i < 2 * 4800; ++i) {
    ASSERT_EQ(a[i], b[i]) << i;
  }
  bool differ = false;
  for (long i = 2 * 4800; i < 2 * 6000; ++i) {
    differ = differ || a[i] != b[i];
  }
  EXPECT_TRUE(differ);
}

TEST(ZarpVerb, MonoInputFeedsBothSidesAndMonoOutputTakesHalfOfEach) {
  const ZarpVerbPluginClass pluginClass;
  auto mono = MakeInstance(pluginClass, 48000.0f, 512, 6);
  auto stereo = MakeInstance(pluginClass, 48000.0f, 512, 6);
  const auto in = WhiteNoise(8192, 65);
  std::vector<float> doubled;
  for (float s : in) {
    doubled.push_back(s);
    doubled.push_back(s);
  }
  const auto a = Render(*mono, in, 1, 1, 512);
  const auto b = Render(*stereo, doubled, 2, 2, 512);
  for (size_t i = 0; i < in.size(); ++i) {
    ASSERT_NEAR(a[i], 0.5f * (b[2 * i] + b[2 * i + 1]), 1e-6);
  }
}

TEST(ZarpVerb, RingIsSizedForTheRateBeforeTheFirstBlock) {
  const ZarpVerbPluginClass pluginClass;
  for (float rate : kRates) {
    auto plugin = MakeInstance(pluginClass, rate, 512, 10);
    const auto& engine = static_cast<ZarpVerbPlugin&>(*plugin).GetEngine();
    EXPECT_EQ(engine.RingLength(), static_cast<size_t>(L::RingLengthFor(rate)));
    EXPECT_TRUE(AllFinite(Render(*plugin, WhiteNoise(2 * 20000, 66), 2, 2, 512)));
  }
}

}  // namespace
