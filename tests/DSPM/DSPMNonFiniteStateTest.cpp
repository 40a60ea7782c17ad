// A NaN or an infinity that reaches a recursive filter (a bad sample from a plug-in or a
// damaged file) is heard in the block it arrives in, and is gone from the filter's state by
// the next block: the module does not have to be made again.
#include "DSP/DSPM/DSPMExciter.h"
#include "DSP/DSPM/DSPMFilterRumble.h"
#include "DSP/DSPM/DSPMQuasiStereo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBlock = 512;

// Runs one poisoned stereo block through `process`, then silent blocks: from the second of
// those on, every sample is a finite number.
void ExpectRecovers(const std::function<void(const float*, float*, int)>& process, float poison, int silentBlocks) {
  std::vector<float> in(2 * kBlock, 0.25f);
  std::vector<float> out(2 * kBlock);
  in[100] = poison;
  in[301] = poison;
  process(in.data(), out.data(), kBlock);
  std::fill(in.begin(), in.end(), 0.0f);
  for (int block = 0; block < silentBlocks; ++block)
    process(in.data(), out.data(), kBlock);
  for (int i = 0; i < 2 * kBlock; ++i)
    ASSERT_TRUE(std::isfinite(out[size_t(i)])) << "sample " << i;
}

const float kPoisons[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};

TEST(DSPMNonFiniteState, TheRumbleFilterRecovers) {
  for (float poison : kPoisons) {
    SCOPED_TRACE(std::to_string(poison));
    DSPMFilterRumble rumble(48000.0f);
    ExpectRecovers([&](const float* in, float* out, int n) { rumble.Process(in, out, 2, n); }, poison, 2);
    DSPMFilterRumble mono(48000.0f);
    ExpectRecovers([&](const float* in, float* out, int n) { mono.Process(in, out, 1, 2 * n); }, poison, 2);
  }
}

TEST(DSPMNonFiniteState, TheExcitersHighPassRecovers) {
  for (float poison : kPoisons) {
    SCOPED_TRACE(std::to_string(poison));
    auto exciter = std::make_unique<DSPMExciter>(48000.0f);
    ExpectRecovers([&](const float* in, float* out, int n) { exciter->ProcessStereo(in, out, n); }, poison, 2);
  }
}

TEST(DSPMNonFiniteState, QuasiStereoRecoversOnceItsDelayLineHasPassed) {
  for (float poison : kPoisons) {
    SCOPED_TRACE(std::to_string(poison));
    auto quasi = std::make_unique<DSPMQuasiStereo>(48000.0f);
    // The delay line itself holds the bad samples until it has been written over.
    ExpectRecovers([&](const float* in, float* out, int n) { quasi->ProcessStereo(in, out, n); }, poison, 12);
  }
}

}  // namespace
