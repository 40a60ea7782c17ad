// Working storage of the length-changing algorithms stays bounded whatever the lengths:
// the heap in use during a run is measured by counting every allocation of this program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <string>

#include "OfflineProcessing/OfflineAudioResampling.h"
#include "OfflineProcessing/OfflineTestIO.h"
#include "support/TestFolder.h"

#define STROVANE_WATCH_ALLOCATIONS
#include "support/AllocationWatch.h"

namespace {

// Heap bytes allocated and not yet released, counted over the whole program, so what the test
// framework holds is in here too. gPeak keeps the highest value this total reached since
// PeakDuring last reset it.
std::atomic<long long> gInUse{0};
std::atomic<long long> gPeak{0};

}  // namespace

// fetch_add returns the total before the addition, so the size is added once more to get the total
// this call produced.
void WatchAllocation(void*, std::size_t size) {
  const long long now = gInUse.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
  long long peak = gPeak.load();
  // A failed exchange reloads peak with the current value, so the loop ends once this total is
  // stored or another thread has stored one at least as high. The peak therefore never falls here.
  while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
  }
}
void WatchRelease(void*, std::size_t size) { gInUse.fetch_sub(static_cast<long long>(size)); }

namespace {

// The most heap in use at once during one run, beyond what was in use before it.
template <class Run>
long long PeakDuring(Run run) {
  const long long before = gInUse.load();
  // Starting the peak at the present use makes the result 0 when the run allocates nothing. With
  // 1000 bytes in use before and a highest total of 1500 during the run, the result is 500.
  gPeak.store(before);
  run();
  return gPeak.load() - before;
}

// 2 << 20 is 2097152 bytes, or 2 MiB.
constexpr long long kBound = 2 << 20;

// The sample follows from its position alone, so a long source needs no stored samples. The
// remainder is 0 to 100, which keeps values from 0 to just under 0.25.
float Hum(VostTime f, long c) { return 0.25f * float((f * 7 + c * 3) % 101) / 101.0f; }

TEST(OfflineResamplingMemory, ShrinkingByInterpolationNeedsTheSameSmallStorageForAnyLength) {
  TestFolder folder;
  long long peaks[2] = {};
  int i = 0;
  // The shorter source is 2000000 bytes as floats and would fit under kBound even if held whole.
  // The longer one is 8000000 and would not, and the last comparison allows it only a quarter more
  // than the shorter one used.
  for (VostTime frames : {VostTime(500000), VostTime(2000000)}) {
    OfflineAudioDurationParams params;
    params.AdoptReader(new OfflineGeneratedReader(frames, 1, Hum));
    auto* writer = new OfflineSummingWriter(1, folder.Path());
    params.AdoptWriter(writer);
    // Reader and writer are created before the measurement starts, so their construction is not
    // counted.
    peaks[i++] = PeakDuring([&] { EXPECT_TRUE(OfflinePerformLagrangeResample(params, 4097).IsOK()); });
    EXPECT_EQ(writer->frames, 4097);
  }
  RecordProperty("peak_bytes_500k", std::to_string(peaks[0]));
  RecordProperty("peak_bytes_2M", std::to_string(peaks[1]));
  EXPECT_GT(peaks[0], 0);
  EXPECT_LT(peaks[0], kBound);
  EXPECT_LT(peaks[1], kBound);
  EXPECT_LT(peaks[1], peaks[0] + peaks[0] / 4);
}

TEST(OfflineResamplingMemory, NearestFramesOfAnHourOfStereoNeedLittleStorage) {
  // 172800000 stereo frames would take 1382400000 bytes as floats.
  constexpr VostTime kHour = 3600LL * 48000;
  OfflineAudioDurationParams params;
  params.AdoptReader(new OfflineGeneratedReader(kHour, 2, Hum));
  auto* writer = new OfflineSummingWriter(2);
  params.AdoptWriter(writer);
  const long long peak = PeakDuring([&] { EXPECT_TRUE(OfflinePerformNearestResample(params, 4097).IsOK()); });
  EXPECT_EQ(writer->frames, 4097);
  RecordProperty("peak_bytes", std::to_string(peak));
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, kBound);
}

TEST(OfflineResamplingMemory, StretchStorageDoesNotGrowWithTheRatio) {
  OfflineAudioDurationParams params;
  // Going from 2000000 frames to 4097 is a ratio of about 488, and the source would be 16000000
  // bytes if held whole.
  params.AdoptReader(new OfflineGeneratedReader(2000000, 2, Hum));
  auto* writer = new OfflineSummingWriter(2);
  params.AdoptWriter(writer);
  const long long peak = PeakDuring([&] { EXPECT_TRUE(OfflinePerformWSOLA(params, 4097, true).IsOK()); });
  EXPECT_EQ(writer->frames, 4097);
  RecordProperty("peak_bytes", std::to_string(peak));
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, kBound);
}

}  // namespace
