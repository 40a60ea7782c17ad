// ZarpVerb: the ring layout at every step pair and rate, the fast pointer addressing
// against plain modulo indexes, the quantised controls, the decay time and a
// double-precision model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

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
  // Restarts the frame count at zero and leaves the ring's contents alone, so after a new layout
  // old signal is read from new positions. The ring stays the caller's.
  void Place(float* ring, int32_t length, const ZarpVerbLayout& layout) {
    fRing = ring;
    fLength = length;
    fLayout = layout;
    fFrames = 0;
  }
  float& operator[](int pointer) { return fRing[Index(pointer)]; }
  void Advance() { ++fFrames; }
  // Subtracting the offset before adding the frames keeps the sum from going negative for offsets
  // up to the length. With length 140000 and offset 1 the index is 139999 at frame 0 and 0 at
  // frame 1: a pointer first wraps after as many frames as its offset.
  int64_t Index(int pointer) const {
    return (fLength - fLayout.offsets[pointer] + fFrames) % fLength;
  }

 private:
  float* fRing = nullptr;
  int64_t fLength = 0;
  ZarpVerbLayout fLayout;
  int64_t fFrames = 0;
};

// The depth is the last offset, and only the early taps in it grow with the rate. From 44100 to
// 48000 the outermost left and right taps move from 4663 and 4888 to 5076 and 5320, which adds
// 845. 139589 + 845 = 140434 exceeds the base of 140000, so the ring takes the depth as its
// length.
TEST(ZarpVerbLayout, LargestRoomNeedsMoreThanTheBaseRingAboveFortyFourKilohertz) {
  EXPECT_EQ(L::Make(10, 10, 44100.0f).Depth(), 139589);
  EXPECT_EQ(L::Make(10, 10, 48000.0f).Depth(), 140434);
  EXPECT_EQ(L::Make(10, 10, 96000.0f).Depth(), 150830);
  EXPECT_EQ(L::RingLengthFor(44100.0f), 140000);
  EXPECT_EQ(L::RingLengthFor(48000.0f), 140434);
  EXPECT_EQ(L::RingLengthFor(96000.0f), 150830);
}

// Strict order within the ring length means that no two pointers share a float, so a write through
// one cannot destroy what another still has to read in the same frame.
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
          // A float written at boundary k is met again at boundary k + 1 after as many frames as
          // their offsets differ, so the difference is the line's delay. In room 1 boundaries 0, 1
          // and 2 have offsets 1, 488 and 1105, giving 487 and 617.
          ASSERT_EQ(layout.offsets[L::Boundary(k + 1)] - layout.offsets[L::Boundary(k)],
                    L::LineLength(room, k));
          ASSERT_EQ(layout.offsets[L::Injection(k)] - layout.offsets[L::Boundary(k)],
                    L::LineLength(room, 0) - 1);
        }
      }
    }
  }
}

// The whole layout from its tables, copied here rather than taken from the code:
// line lengths, diffusion-chain offsets, early-reflection taps, spread factors and gaps, laid
// out step by step for every room and spread step.
TEST(ZarpVerbLayout, EveryPointerSitsWhereTheTablesPlaceIt) {
  // One row per room step, one column per line. The first entry is the smallest of its row, which
  // keeps the injection point of a line before the next boundary. The rows need not be sorted
  // beyond that: rooms 7 and 8 have 6637 before 6521.
  static const int32_t kLengths[10][16] = {
      {487, 617, 653, 733, 797, 853, 929, 1013, 1151, 1217, 1319, 1429, 1553, 1621, 1721, 1847},
      {607, 709, 733, 821, 977, 1097, 1217, 1373, 1429, 1553, 1667, 1783, 1931, 2089, 2179, 2281},
      {733, 821, 937, 1049, 1217, 1373, 1553, 1847, 2089, 2207, 2417, 2617, 2843, 3049, 3169, 3221},
      {937, 1049, 1217, 1553, 1847, 2207, 2617, 3049, 3169, 3221, 3433, 3599, 3701, 3911, 4159, 4339},
      {1317, 1553, 1621, 1741, 1847, 2153, 2207, 2617, 3049, 3221, 3599, 3701, 3911, 4159, 4517, 4817},
      {1621, 1741, 1847, 2153, 2207, 2617, 3049, 3221, 3599, 3911, 4159, 4517, 4933, 5297, 5471, 5641},
      {1847, 2089, 2221, 2617, 2819, 3067, 3599, 3917, 4339, 4703, 4933, 5297, 5641, 6637, 6521, 7351},
      {2089, 2221, 2819, 3067, 3599, 3917, 4339, 4703, 4933, 5297, 5641, 6637, 6521, 7867, 7351, 9743},
      {3067, 3599, 3917, 4339, 4703, 4933, 5297, 5641, 5987, 6521, 6917, 7351, 7949, 8629, 9337, 10243},
      {4339, 4703, 4933, 5297, 5641, 5987, 6521, 6917, 7351, 7949, 8629, 9337, 10243, 11093, 12071, 14011}};
  // Ten offsets for the left chain, then ten for the right, each counted from that chain's own
  // base. Both halves have to rise strictly, or the pointers would lose their order.
  static const int32_t kChains[10][20] = {
      {2, 41, 44, 45, 142, 217, 230, 381, 390, 427, 2, 45, 46, 47, 146, 225, 230, 387, 390, 421},
      {2, 57, 58, 59, 156, 257, 260, 417, 420, 457, 2, 57, 58, 59, 158, 255, 260, 411, 420, 451},
      {2, 75, 76, 77, 244, 357, 360, 571, 575, 622, 2, 75, 78, 79, 242, 355, 360, 559, 575, 618},
      {2, 75, 76, 77, 244, 357, 360, 571, 575, 622, 2, 75, 78, 79, 242, 355, 360, 559, 575, 618},
      {2, 111, 114, 115, 356, 547, 560, 913, 915, 988, 2, 109, 114, 115, 356, 557, 560, 909, 915, 994},
      {2, 111, 114, 115, 356, 547, 560, 913, 915, 988, 2, 109, 114, 115, 356, 557, 560, 909, 915, 994},
      {2, 139, 144, 145, 452, 565, 570, 923, 925, 1142, 2, 141, 144, 145, 454, 563, 570, 919, 925, 1144},
      {2, 139, 144, 145, 452, 665, 669, 1022, 1025, 1342, 2, 141, 144, 145, 454, 667, 671, 1020, 1025, 1344},
      {2, 139, 144, 145, 562, 665, 955, 1304, 1310, 1789, 2, 141, 143, 145, 562, 666, 955, 1308, 1310, 1781},
      {2, 139, 142, 145, 666, 951, 955, 1304, 1310, 2227, 2, 141, 142, 144, 667, 953, 955, 1308, 1310, 2229}};
  // Even entries belong to the left side, odd ones to the right. The table as a whole is not in
  // order (1687 comes before 1489), but the pointer order just needs each side to rise.
  static const float kTapTable[16] = {1, 501, 1687, 1489, 2385, 2085, 2646, 3171, 3687, 3733, 4094, 3995, 4257, 4343, 4434, 4647};
  static const float kSpread[10] = {0.40186787f, 0.5051368f, 0.6013579f, 0.7051868f, 0.80186784f,
                                    0.85186785f, 0.90316784f, 0.9551679f, 1.0f, 1.0518688f};
  static const int32_t kGapLeft[10] = {43, 43, 43, 93, 113, 153, 193, 217, 213, 213};
  static const int32_t kGapRight[10] = {47, 47, 47, 97, 117, 157, 197, 213, 217, 217};
  for (float rate : {44100.0f, 48000.0f}) {
    for (int room = 1; room <= 10; ++room) {
      const int32_t* lengths = kLengths[room - 1];
      const int32_t* chains = kChains[room - 1];
      for (int spread = 1; spread <= 10; ++spread) {
        std::vector<int32_t> want;
        int32_t s = 0;
        // s is the summed length of the lines before k. The pushes have to follow the pointer
        // numbering, because the comparison goes index by index: 32 line pointers, the closing
        // boundary, 20 for the chains and 11 for the early part of each side make 75.
        for (int k = 0; k < 16; ++k) {
          want.push_back(s + 1);
          want.push_back(s + lengths[0]);
          s += lengths[k];
        }
        want.push_back(s + 1);
        const int32_t leftBase = s + 1;
        const int32_t rightBase = leftBase + chains[9] + 2;
        for (int j = 0; j < 10; ++j) {
          want.push_back(leftBase + chains[j]);
        }
        for (int j = 0; j < 10; ++j) {
          want.push_back(rightBase + chains[10 + j]);
        }
        // Spread and rate scale the taps together, and the cast below cuts the fraction off.
        // Spread step 9 has factor 1, so at 44100 the table values stand, while at 48000 tap 15
        // goes from 4647 to 5057.
        const float f = kSpread[spread - 1] * rate / 44100.0f;
        int32_t e[16];
        // Tap 0 is fixed instead of scaled: 1 times a factor such as 0.40 would be cut to 0 and
        // put the tap on top of the head pointer.
        e[0] = 1;
        for (int i = 1; i < 16; ++i) {
          e[i] = static_cast<int32_t>(kTapTable[i] * f);
        }
        const int32_t leftComb = rightBase + chains[19] + 2;
        const int32_t leftHead = leftComb + kGapLeft[spread - 1];
        want.push_back(leftComb);
        want.push_back(leftHead);
        for (int i = 0; i < 16; i += 2) {
          want.push_back(leftHead + e[i]);
        }
        want.push_back(leftHead + e[14] + 63);
        const int32_t rightComb = leftHead + e[14] + 64;
        const int32_t rightHead = rightComb + kGapRight[spread - 1];
        want.push_back(rightComb);
        want.push_back(rightHead);
        for (int i = 1; i < 16; i += 2) {
          want.push_back(rightHead + e[i]);
        }
        want.push_back(rightHead + e[15] + 61);
        ASSERT_EQ(want.size(), static_cast<size_t>(L::kPointers));
        const auto layout = L::Make(room, spread, rate);
        for (int i = 0; i < L::kPointers; ++i) {
          ASSERT_EQ(layout.offsets[i], want[static_cast<size_t>(i)])
              << "room " << room << " spread " << spread << " at " << rate << ", pointer " << i;
        }
        for (int k = 0; k < 16; ++k) {
          ASSERT_EQ(L::LineLength(room, k), lengths[k]) << "room " << room << " line " << k;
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
        // A pointer with offset o stands on the last float at frame o - 1, on the first at frame
        // o, and on the first again at frame o + length. These stops check both sides of a wrap
        // and one full turn later.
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

// The order is the one in which the model's Prepare reads them: pre-delay, diffusion, filter
// frequency, reverb time, balance of late against early part, wet share, room, spread.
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
    // Prepare runs before each block because its result depends on the call before: a block that
    // changes a step gets zero line targets, and the next one with the same settings gets the real
    // ones.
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
        // Confirms that the run used the layout it is meant for; otherwise equal output could come
        // from testing one layout a hundred times.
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
    // At 100 percent both steps are 10, the deepest layout, and constant settings leave it in
    // place. Ring length plus 5000 frames therefore takes every pointer past a wrap, which the
    // 10000 frames per layout in the test above do not.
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
  // The steps agree with the model's division by 10.01: 10 gives 0.999 and step 1, 10.01 gives 1
  // and step 2, 100 gives 9.99 and step 10. Clamping first brings 250 to step 10 and -3 to step 1.
  for (const auto& s : steps) {
    EXPECT_EQ(PointerEngine::Step(BuiltinClamp(s.percent, 0.0f, 100.0f)), s.step) << s.percent;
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
  // Up to 50 only kB grows, from there on it stays at 0.65 and kA grows: 25 gives kB = 2 * 0.25 *
  // 0.65 = 0.325, and 75 gives kA = (1.5 - 1) * 0.65 = 0.325. At the low ends the engine holds a
  // tiny value where the model has 0.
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
  auto plugin = MakeWithValues(pluginClass, rate, {0, 100, 20000, reverbTime, 100, 100, 60, 60}, 512);
  // Silence first lets the gains glide to their targets. Without it the impulse would meet the
  // zero line targets that follow the step change.
  Render(*plugin, std::vector<float>(2 * 48000, 0.0f), 2, 2, 512);
  // 1.2 times the reverb time is the expected fall to -60 dB. Another 30 percent takes the
  // response to about -78 dB, so its cut end hardly disturbs the sum at -35 dB.
  const long frames = static_cast<long>(rate * reverbTime * 1.2f * 1.3f);
  std::vector<float> impulse(2 * frames, 0.0f);
  impulse[0] = impulse[1] = 1.0f;
  const auto out = Render(*plugin, impulse, 2, 2, 512);
  std::vector<double> energy(frames + 1, 0.0);
  // Summing from the end makes energy[i] what is still to come from frame i on. It cannot rise
  // with i, so the first crossing of a level is the one that counts.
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
  // The marks are 30 dB apart, so twice their distance is the time for 60 dB. A level that is not
  // reached leaves its mark at -1, and the result then misses the tolerance.
  return (at35 - at5) / static_cast<double>(rate) * 2.0;
}

TEST(ZarpVerb, LateDecayMatchesTheReverbTime) {
  for (float time : {0.5f, 2.0f}) {
    const double expected = 1.2 * time;
    EXPECT_NEAR(MeasuredT60(time, 48000.0f), expected, 0.15 * expected) << time;
  }
}

// The reverb written out plainly in double precision: one ring indexed modulo its length,
// the same block preparation, glide and per-frame order.
class ZarpVerbModel {
 public:
  explicit ZarpVerbModel(double rate) : fRate(rate), fRing(L::RingLengthFor(static_cast<float>(rate)), 0.0) {
    fC.fill(0.4);
    Layout();
  }

  std::vector<double> Run(const std::vector<float>& in, const std::array<float, 8>& p, long block) {
    std::vector<double> out;
    const long frames = static_cast<long>(in.size()) / 2;
    for (long start = 0; start < frames; start += block) {
      Prepare(p);
      for (long i = start; i < std::min(frames, start + block); ++i) {
        double l, r;
        // Frame goes first because it may glide fWet and fDry, and the mix of this frame has to
        // use the new values.
        Frame(in[2 * i], in[2 * i + 1], l, r);
        out.push_back(l * fWet + in[2 * i] * fDry);
        out.push_back(r * fWet + in[2 * i + 1] * fDry);
      }
    }
    return out;
  }

 private:
  double& At(int pointer) {
    const int64_t length = static_cast<int64_t>(fRing.size());
    return fRing[(length - fLayout.offsets[pointer] + fT) % length];
  }
  void Layout() {
    fLayout = L::Make(fRoom, fSpread, static_cast<float>(fRate));
    fT = 0;
  }
  void Prepare(const std::array<float, 8>& p) {
    const int room = static_cast<int>(p[6] / 10.01f) + 1, spread = static_cast<int>(p[7] / 10.01f) + 1;
    double time = p[3];
    if (room != fRoom || spread != fSpread) {
      fRoom = room;
      fSpread = spread;
      Layout();
      // A zero time gives zero line targets for this block alone; the next call finds the steps
      // unchanged and computes the real gains.
      time = 0;
    }
    // The small addend keeps a product just under a whole number from losing a frame to the cast:
    // 20 at 44100 is meant to give 882.
    fPreDelay = static_cast<int>(p[0] / 500.0 * (fRate / 96000.0) * 48000.0 + 1e-9);
    const double delta = p[1] / 100.0;
    fKBT = (delta < 0.5 ? 2 * delta : 1.0) * 0.65;
    fKAT = (delta < 0.5 ? 0.0 : 2 * delta - 1) * 0.65;
    const double w = p[2] / fRate;
    fF = std::min(std::sin(std::numbers::pi * w), 1.0);
    const double a = std::min(1 - std::exp(-2 * std::numbers::pi * w), 1.0);
    fDT = 1 - a;
    for (int k = 0; k < 16; ++k) {
      // Frame low-passes each line with feedback 1 - a, so the factor a makes the gain at zero
      // frequency 0.5 times the decay term. That term falls by 60 dB over 1.2 times the reverb
      // time, whatever the line's length. The 0.5 balances the matrix, whose rows of four signs
      // have length 2.
      fCT[k] = time > 0 ? 0.5 * a * std::pow(10.0, L::LineLength(fRoom, k) * -3.0 / (1.2 * time) / fRate) : 0.0;
    }
    fWetT = p[5] / 100.0;
    fET = p[4] / 100.0;
  }
  // Both slots are read before either is written. The out slot receives the output, and the in
  // slot stores the input plus k times that output, to return at the out slot after as many frames
  // as the two offsets differ.
  void AllPass(int in, int out, double k) {
    const double x = At(in), y = At(out);
    At(out) = y - k * x;
    At(in) = x + k * (y - k * x);
  }
  // Each call changes the ring, so a chain must run once a frame. The diffusion setting reaches
  // the first two and the last two stages; the middle one keeps 0.5.
  double Chain(int base) {
    AllPass(base + L::kIn1, base + L::kOut1, fKA);
    AllPass(base + L::kIn2, base + L::kOut2, fKA);
    AllPass(base + L::kIn3, base + L::kOut3, 0.5);
    AllPass(base + L::kIn4, base + L::kOut4, fKB);
    AllPass(base + L::kIn5, base + L::kOut5, fKB);
    return At(base + L::kOut5);
  }
  void Frame(double left, double right, double& outLeft, double& outRight) {
    // The count is tested before it is lowered, so the very first frame glides and after that one
    // frame in 45. With a wet target of 0.6 the first glide takes fWet from 0.5 to 0.52 and fDry
    // to 0.48.
    if (fCountdown-- <= 0) {
      fCountdown = 44;
      for (int k = 0; k < 16; ++k) {
        fC[k] = 0.95 * fC[k] + 0.05 * fCT[k];
      }
      fD = 0.8 * fD + 0.2 * fDT;
      fKA = 0.8 * fKA + 0.2 * fKAT;
      fKB = 0.8 * fKB + 0.2 * fKBT;
      fWet = 0.8 * fWet + 0.2 * fWetT;
      fDry = 1 - fWet;
      fE = 0.8 * fE + 0.2 * fET;
    }
    double s[16];
    // Boundary k + 1 is the end of line k and the start of line k + 1. All sixteen ends have to be
    // read here, before the loop that writes the boundaries, or a line would hand on a value just
    // stored.
    for (int k = 0; k < 16; ++k) {
      At(L::Injection(k)) += k % 2 ? right : left;
      s[k] = fS[k] = fC[k] * At(L::Boundary(k + 1)) + fD * fS[k];
    }
    // Dividing by the line gain evens out the level, and the 0.005 keeps the divisor above zero
    // while the gains glide to zero.
    At(L::kLeftChain) = (s[0] - s[2] + s[4] - s[6] + s[8] - s[10] + s[12] - s[14]) * 0.3 / (fC[0] + 0.005);
    At(L::kRightChain) = (s[1] - s[3] + s[5] - s[7] + s[9] - s[11] + s[13] - s[15]) * 0.3 / (fC[1] + 0.005);
    // Line k's stored value: group g = k % 4 of four states, signs from row k / 4 of a
    // 4-point sum-and-difference matrix (line 0 and 15 swap their sources).
    const int signs[4][4] = {{1, 1, 1, 1}, {-1, -1, 1, 1}, {-1, 1, -1, 1}, {1, -1, -1, 1}};
    for (int k = 0; k < 16; ++k) {
      const int group = k == 0 ? 3 : (k == 15 ? 0 : k % 4);
      const int row = k == 0 ? 3 : (k == 15 ? 0 : k / 4);
      double v = 0;
      for (int j = 0; j < 4; ++j) {
        v += signs[row][j] * s[4 * group + j];
      }
      At(L::Boundary(k)) = v;
    }
    const auto t = [&](int i) { return i % 2 == 0 ? At(L::LeftTap(i)) : At(L::RightTap(i)); };
    const double cl = At(L::kLeftComb), cr = At(L::kRightComb);
    // Taps 10 and 11 are crossed: the left sum takes right tap 11, the right sum left tap 10. Both
    // sums must be formed before the writes below replace taps 14 and 15.
    const double el = 0.25 * (t(0) - 0.75 * t(2) - 0.5 * t(4) + 0.35 * t(6) + 0.24 * t(8) + 0.17 * t(11) + 0.13 * t(12) + 0.1 * t(14));
    const double er = 0.25 * (t(1) + 0.75 * t(3) + 0.5 * t(5) + 0.35 * t(7) + 0.24 * t(9) + 0.17 * t(10) - 0.13 * t(13) + 0.1 * t(15));
    At(L::LeftTap(14)) = el - 0.62 * cl;
    At(L::RightTap(15)) = er - 0.62 * cr;
    // The heads are read before the new input is added to them, so the input combs subtract the
    // old content and not the current input.
    const double hl = At(L::kLeftHead), hr = At(L::kRightHead);
    At(L::kLeftInputComb) = left - 0.62 * hl;
    At(L::kRightInputComb) = right - 0.62 * hr;
    At(L::kLeftHead) += left;
    At(L::kRightHead) += right;
    const double wet[2] = {Chain(L::kLeftChain) * fE + (el + cl + 0.2 * cr) * (1 - fE),
                           Chain(L::kRightChain) * fE + (er + cr + 0.2 * cl) * (1 - fE)};
    double filtered[2];
    for (int c = 0; c < 2; ++c) {
      fLow[c] += fF * fBand[c];
      fBand[c] += fF * (wet[c] - fLow[c] - fBand[c]);
      filtered[c] = fLow[c];
    }
    // The write index runs downwards, so a sample written n frames ago lies n places higher. The
    // new sample is stored before the read because a pre-delay of 0 reads the slot just written.
    const int read = (fWrite + fPreDelay) % 48000;
    for (int c = 0; c < 2; ++c) {
      fPre[c][fWrite] = filtered[c];
    }
    fWrite = fWrite == 0 ? 47999 : fWrite - 1;
    outLeft = fPre[0][read];
    outRight = fPre[1][read];
    ++fT;
  }

  double fRate;
  std::vector<double> fRing;
  ZarpVerbLayout fLayout;
  int64_t fT = 0;
  int fRoom = 3, fSpread = 4;
  std::array<double, 16> fC{}, fCT{}, fS{};
  double fD = 0, fDT = 0, fKA = 0.5, fKB = 0.5, fKAT = 0, fKBT = 0, fWet = 0.5, fDry = 0, fWetT = 0;
  double fE = 0.5, fET = 0, fF = 0, fLow[2] = {}, fBand[2] = {};
  std::vector<double> fPre[2] = {std::vector<double>(48000), std::vector<double>(48000)};
  int fWrite = 0, fPreDelay = 0;
  int fCountdown = 0;
};

TEST(ZarpVerb, MatchesADoublePrecisionModel) {
  const ZarpVerbPluginClass pluginClass;
  // Both cases leave the starting steps 3 and 4, for 2 and 4 and for 1 and 9, so the glide up from
  // zero line targets is compared too. Model and plug-in must use the same blocks of 512, since
  // targets change at block starts.
  const std::array<float, 8> cases[] = {{20, 70, 9000, 1.0f, 40, 60, 15, 35},
                                        {0, 30, 15000, 0.3f, 80, 100, 0, 90}};
  for (const auto& p : cases) {
    for (float rate : {44100.0f, 96000.0f}) {
      auto plugin = MakeWithValues(pluginClass, rate, {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]}, 512);
      const auto in = WhiteNoise(2 * 4096, 67);
      ZarpVerbModel model(rate);
      EXPECT_LT(MaxError(Render(*plugin, in, 2, 2, 512), model.Run(in, p, 512)), 1e-5) << rate;
    }
  }
}

TEST(ZarpVerb, ResetKeepsThePreDelayLines) {
  const ZarpVerbPluginClass pluginClass;
  auto kept = MakeWithValues(pluginClass, 48000.0f, {100, 100, 10000, 1, 50, 100, 50, 50}, 512);
  auto reset = MakeWithValues(pluginClass, 48000.0f, {100, 100, 10000, 1, 50, 100, 50, 50}, 512);
  const auto noise = WhiteNoise(2 * 20000, 63);
  Render(*kept, noise, 2, 2, 512);
  Render(*reset, noise, 2, 2, 512);
  reset->Reset();
  const auto more = WhiteNoise(2 * 6000, 64);
  const auto a = Render(*kept, more, 2, 2, 512);
  const auto b = Render(*reset, more, 2, 2, 512);
  // A pre-delay of 100 is 4800 frames, so for that long the wet output is sound that entered the
  // delay lines before the reset. What follows was made after it, and there the two must part.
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
  EXPECT_LE(MonoAgainstDoubledStereo(*mono, *stereo, in), 1e-6);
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

TEST(ZarpVerb, NewInstanceStartsFromItsOwnCacheValues) {
  const ZarpVerbPluginClass pluginClass;
  std::unique_ptr<VQUEXPlugin> plugin(pluginClass.CreatePlugin());
  const float expected[] = {25, 100, 10000, 1.5f, 50, 50, 18.75f, 4};
  for (long i = 0; i < 8; ++i) {
    EXPECT_EQ(plugin->GetParamValue(i), expected[i]) << i;
  }
}

}  // namespace
