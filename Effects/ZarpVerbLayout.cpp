/*
 * Turns a room step, a spread step and a sample rate into ring offsets for the reverb's delay
 * points. Make walks back from the ring's end through the 16 lines, the two chains and the two
 * early-reflection sections, each part starting from where the previous one stopped. RingLengthFor
 * runs Make for every pair of steps and keeps the greatest depth, so a ring of that length can
 * change steps without growing.
 */
#include "Effects/ZarpVerbLayout.h"

#include <algorithm>

namespace {

// One row per room step, in frames. The first entry has to be the row's smallest, because Make
// uses it as the injection distance in all 16 lines; the others need not ascend.
constexpr int kLineLengths[ZarpVerbLayout::kSteps][ZarpVerbLayout::kLines] = {
    {487, 617, 653, 733, 797, 853, 929, 1013, 1151, 1217, 1319, 1429, 1553, 1621, 1721, 1847},
    {607, 709, 733, 821, 977, 1097, 1217, 1373, 1429, 1553, 1667, 1783, 1931, 2089, 2179, 2281},
    {733, 821, 937, 1049, 1217, 1373, 1553, 1847, 2089, 2207, 2417, 2617, 2843, 3049, 3169, 3221},
    {937, 1049, 1217, 1553, 1847, 2207, 2617, 3049, 3169, 3221, 3433, 3599, 3701, 3911, 4159,
     4339},
    {1317, 1553, 1621, 1741, 1847, 2153, 2207, 2617, 3049, 3221, 3599, 3701, 3911, 4159, 4517,
     4817},
    {1621, 1741, 1847, 2153, 2207, 2617, 3049, 3221, 3599, 3911, 4159, 4517, 4933, 5297, 5471,
     5641},
    {1847, 2089, 2221, 2617, 2819, 3067, 3599, 3917, 4339, 4703, 4933, 5297, 5641, 6637, 6521,
     7351},
    {2089, 2221, 2819, 3067, 3599, 3917, 4339, 4703, 4933, 5297, 5641, 6637, 6521, 7867, 7351,
     9743},
    {3067, 3599, 3917, 4339, 4703, 4933, 5297, 5641, 5987, 6521, 6917, 7351, 7949, 8629, 9337,
     10243},
    {4339, 4703, 4933, 5297, 5641, 5987, 6521, 6917, 7351, 7949, 8629, 9337, 10243, 11093, 12071,
     14011},
};

// Per room step, the left then the right chain, in the columns of ZarpVerbLayout::ChainColumn.
constexpr int kChainOffsets[ZarpVerbLayout::kSteps][2][10] = {
    {{2, 41, 44, 45, 142, 217, 230, 381, 390, 427}, {2, 45, 46, 47, 146, 225, 230, 387, 390, 421}},
    {{2, 57, 58, 59, 156, 257, 260, 417, 420, 457}, {2, 57, 58, 59, 158, 255, 260, 411, 420, 451}},
    {{2, 75, 76, 77, 244, 357, 360, 571, 575, 622}, {2, 75, 78, 79, 242, 355, 360, 559, 575, 618}},
    {{2, 75, 76, 77, 244, 357, 360, 571, 575, 622}, {2, 75, 78, 79, 242, 355, 360, 559, 575, 618}},
    {{2, 111, 114, 115, 356, 547, 560, 913, 915, 988},
     {2, 109, 114, 115, 356, 557, 560, 909, 915, 994}},
    {{2, 111, 114, 115, 356, 547, 560, 913, 915, 988},
     {2, 109, 114, 115, 356, 557, 560, 909, 915, 994}},
    {{2, 139, 144, 145, 452, 565, 570, 923, 925, 1142},
     {2, 141, 144, 145, 454, 563, 570, 919, 925, 1144}},
    {{2, 139, 144, 145, 452, 665, 669, 1022, 1025, 1342},
     {2, 141, 144, 145, 454, 667, 671, 1020, 1025, 1344}},
    {{2, 139, 144, 145, 562, 665, 955, 1304, 1310, 1789},
     {2, 141, 143, 145, 562, 666, 955, 1308, 1310, 1781}},
    {{2, 139, 142, 145, 666, 951, 955, 1304, 1310, 2227},
     {2, 141, 142, 144, 667, 953, 955, 1308, 1310, 2229}},
};

// Early-reflection taps in frames at 44.1 kHz and spread factor 1; even taps left, odd right.
constexpr float kTaps[16] = {1,    501,  1687, 1489, 2385, 2085, 2646, 3171,
                             3687, 3733, 4094, 3995, 4257, 4343, 4434, 4647};
constexpr float kSpreadFactors[ZarpVerbLayout::kSteps] = {
    0.40186787f, 0.5051368f, 0.6013579f, 0.7051868f, 0.80186784f,
    0.85186785f, 0.90316784f, 0.9551679f, 1.0f,       1.0518688f};
// Frames between a side's input comb and its head, picked by spread step and not scaled by the
// rate.
constexpr int kLeftGaps[ZarpVerbLayout::kSteps] = {43, 43, 43, 93, 113, 153, 193, 217, 213, 213};
constexpr int kRightGaps[ZarpVerbLayout::kSteps] = {47, 47, 47, 97, 117, 157, 197, 213, 217, 217};
constexpr int kLeftCombLength = 63;
constexpr int kRightCombLength = 61;

}  // namespace

int ZarpVerbLayout::LineLength(int roomStep, int line) { return kLineLengths[roomStep - 1][line]; }

ZarpVerbLayout ZarpVerbLayout::Make(int roomStep, int spreadStep, float sampleRate) {
  const int r = std::clamp(roomStep, 1, kSteps) - 1;
  const int s = std::clamp(spreadStep, 1, kSteps) - 1;
  ZarpVerbLayout layout;
  auto& o = layout.offsets;
  const int32_t l0 = kLineLengths[r][0];
  int32_t start = 0;  // S_k
  o[Boundary(0)] = 1;
  for (int k = 0; k < kLines; ++k) {
    o[Injection(k)] = start + l0;
    start += kLineLengths[r][k];
    o[Boundary(k + 1)] = start + 1;
  }
  // The lines of room step 1 total 17940 frames, which puts the left base at 17941 and the right
  // base at 17941 + 427 + 2 = 18370.
  const int32_t leftBase = start + 1;
  const int32_t rightBase = leftBase + kChainOffsets[r][0][kOut5] + 2;
  for (int j = 0; j < 10; ++j) {
    o[kLeftChain + j] = leftBase + kChainOffsets[r][0][j];
    o[kRightChain + j] = rightBase + kChainOffsets[r][1][j];
  }
  // Only the taps follow the sample rate. At 44.1 kHz, spread step 3 puts tap 2 at 1687 *
  // 0.6013579, truncated to 1014.
  const float spread = kSpreadFactors[s] * sampleRate / 44100.0f;
  int32_t taps[16];
  // Tap 0 is set by hand because a factor below 1 would truncate it to 0 and place it on the head,
  // breaking the strictly increasing order.
  taps[0] = 1;
  for (int i = 1; i < 16; ++i) {
    taps[i] = static_cast<int32_t>(kTaps[i] * spread);
  }
  const int32_t leftComb = rightBase + kChainOffsets[r][1][kOut5] + 2;
  const int32_t leftHead = leftComb + kLeftGaps[s];
  o[kLeftInputComb] = leftComb;
  o[kLeftHead] = leftHead;
  for (int i = 0; i < 16; i += 2) {
    o[LeftTap(i)] = leftHead + taps[i];
  }
  o[kLeftComb] = leftHead + taps[14] + kLeftCombLength;
  const int32_t rightComb = leftHead + taps[14] + kLeftCombLength + 1;
  const int32_t rightHead = rightComb + kRightGaps[s];
  o[kRightInputComb] = rightComb;
  o[kRightHead] = rightHead;
  for (int i = 1; i < 16; i += 2) {
    o[RightTap(i)] = rightHead + taps[i];
  }
  o[kRightComb] = rightHead + taps[15] + kRightCombLength;
  return layout;
}

int32_t ZarpVerbLayout::RingLengthFor(float sampleRate) {
  // Room and spread step 10 at 44.1 kHz reach 139589, just inside the base length; higher rates
  // stretch the taps and can exceed it.
  int32_t length = kBaseRingLength;
  for (int room = 1; room <= kSteps; ++room) {
    for (int spread = 1; spread <= kSteps; ++spread) {
      length = std::max(length, Make(room, spread, sampleRate).Depth());
    }
  }
  return length;
}
