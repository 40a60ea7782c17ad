/*
 * Checks that a tracker maps a reported fraction into its current range, and that one thread can
 * read the progress while another sets it.
 */
#include "Zz/ZzProgressTracker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(ZzProgressTracker, MapsProgressIntoItsRange) {
  ZzProgressTracker tracker;
  tracker.SetProgress(0.25f);
  EXPECT_FLOAT_EQ(tracker.GetProgress(), 0.25f);
  tracker.SetProgressRange(0.5f, 1.0f);
  // Half of the range 0.5 to 1.0 is 0.5 + 0.5 * 0.5 = 0.75.
  tracker.SetProgress(0.5f);
  EXPECT_FLOAT_EQ(tracker.GetProgress(), 0.75f);
  float start = 0.0f;
  float span = 0.0f;
  tracker.SetProgressRange(0.2f, 0.6f);
  // The second output is the length of the range, not its end: 0.6 - 0.2 = 0.4.
  tracker.GetProgressRange(&start, &span);
  EXPECT_FLOAT_EQ(start, 0.2f);
  EXPECT_FLOAT_EQ(span, 0.4f);
}

TEST(ZzProgressTracker, StartsAtZeroOverTheWholeRange) {
  ZzProgressTracker tracker;
  float start = -1.0f;
  float span = -1.0f;
  tracker.GetProgressRange(&start, &span);
  EXPECT_EQ(start, 0.0f);
  EXPECT_EQ(span, 1.0f);
  EXPECT_EQ(tracker.GetProgress(), 0.0f);
}

// A worker sets the progress while another thread reads it: every value read is one that
// was set, and the last one is seen.
TEST(ZzProgressTracker, WorkerSetsWhileAnotherThreadReads) {
  ZzProgressTracker tracker;
  tracker.SetProgressRange(0.0f, 1.0f);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i <= 20000; ++i)
      tracker.SetProgress(static_cast<float>(i) / 20000.0f);
    done = true;
  });
  float last = 0.0f;
  bool monotonic = true;
  while (!done) {
    const float now = tracker.GetProgress();
    monotonic = monotonic && now >= last;
    last = now;
  }
  // The loop may stop before it has read the final value, so 1.0 is checked only after the join.
  worker.join();
  EXPECT_TRUE(monotonic);
  EXPECT_FLOAT_EQ(tracker.GetProgress(), 1.0f);
}

}  // namespace
