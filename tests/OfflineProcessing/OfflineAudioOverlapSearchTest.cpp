/*
 * Checks the search for the lag at which a reference segment best matches a longer candidate,
 * counted in frames of interleaved audio. Known answers come first: a segment cut from noise, then
 * inputs with no positive match. After that the result is compared with a direct search over a
 * long noisy tone.
 */
#include "OfflineProcessing/OfflineAudioOverlapSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "DSP/ZIKUwavesync.h"

namespace {

constexpr long kN = 1024;

// A fixed seed gives the same noise on every run, so a failure can be repeated.
std::vector<float> Noise(size_t count, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> x(count);
  for (float& v : x) v = dist(gen);
  return x;
}

TEST(OfflineAudioOverlapSearch, FindsTheLagWhereTheReferenceRecurs) {
  for (long channels : {1L, 2L, 3L}) {
    for (long lag : {0L, 1L, 337L, 1023L}) {
      std::vector<float> candidate = Noise(size_t(2 * kN * channels), unsigned(lag + 7 * channels));
      // The candidate is two segments long, which leaves room for the largest lag: 1023 + 1024 =
      // 2047 of its 2048 frames.
      const std::vector<float> reference(candidate.begin() + lag * channels, candidate.begin() + (lag + kN) * channels);
      OfflineAudioOverlapSearch search(kN, channels);
      EXPECT_EQ(search.FindOffset(reference.data(), candidate.data()), lag) << channels;
      ZIKUwavesync direct(int32_t(kN), int32_t(channels), 1.0f, 1.0f, int32_t(kN / 2));
      EXPECT_EQ(direct.GetSyncOffsetCircular(reference.data(), candidate.data(), 0, 0, -1, -1), lag);
    }
  }
}

TEST(OfflineAudioOverlapSearch, NoPositiveCorrelationGivesLagZero) {
  OfflineAudioOverlapSearch search(kN, 1);
  const std::vector<float> silence(2 * kN, 0.0f);
  const std::vector<float> up(2 * kN, 0.5f);
  const std::vector<float> down(2 * kN, -0.5f);
  // Silence correlates to zero at every lag, and opposite signs to less than zero; both must give
  // 0.
  EXPECT_EQ(search.FindOffset(silence.data(), up.data()), 0);
  EXPECT_EQ(search.FindOffset(up.data(), down.data()), 0);
  // A constant reference against a ramp that rises: the last lag has the most.
  std::vector<float> ramp(2 * kN);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i) / float(ramp.size());
  EXPECT_EQ(search.FindOffset(up.data(), ramp.data()), kN - 1);
}

// The same lags as the direct sum over every lag, on a tone in noise.
TEST(OfflineAudioOverlapSearch, AgreesWithTheDirectSearch) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
  std::vector<float> signal(40000 * 2);
  for (size_t f = 0; f < signal.size() / 2; ++f) {
    const float x = float(0.6 * std::sin(2.0 * M_PI * 441.0 * double(f) / 48000.0));
    signal[2 * f] = x + noise(gen);
    signal[2 * f + 1] = 0.5f * x + noise(gen);
  }
  OfflineAudioOverlapSearch search(kN, 2);
  ZIKUwavesync direct(int32_t(kN), 2, 1.0f, 1.0f, int32_t(kN / 2));
  // The candidate starts 700 frames after the reference and spans 2048, so it ends 2748 frames
  // past start, within the 3072 the loop condition keeps free.
  for (long start = 0; start + 3 * kN < 40000; start += 1500) {
    const float* reference = signal.data() + 2 * start;
    const float* candidate = signal.data() + 2 * (start + 700);
    EXPECT_EQ(search.FindOffset(reference, candidate), direct.GetSyncOffsetCircular(reference, candidate, 0, 0, -1, -1))
        << start;
  }
}

}  // namespace
