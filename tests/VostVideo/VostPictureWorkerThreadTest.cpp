// GetPict reads the working movie and its renderer, which belong to the interface thread: a
// call from a thread marked as a thumbnail worker is counted, and stops a debug build.
#include <gtest/gtest.h>

#include <thread>

#include "Source/Vost/VostPictureSource.h"
#include "VostVideo/VostVideoTestSupport.h"

namespace {

using vost_video_test::kRate;
using vost_video_test::TestTransition;

void GetPictOnAWorker(const TVideoObject& object) {
  std::thread([&object] {
    VostMarkPictureWorkerThread();
    EXPECT_TRUE(VostIsPictureWorkerThread());
    (void)object.GetPict(0);
  }).join();
}

TEST(VostPictureWorkerThreadTest, GetPictOnAThumbnailWorkerIsCaught) {
  TVostDoc doc(kRate);
  TestTransition object("object", &doc);
  EXPECT_FALSE(VostIsPictureWorkerThread());
  // The interface thread may ask.
  const long before = VostPictureWorkerGetPictCalls();
  (void)object.GetPict(0);
  EXPECT_EQ(VostPictureWorkerGetPictCalls(), before);
#ifdef NDEBUG
  GetPictOnAWorker(object);
  EXPECT_EQ(VostPictureWorkerGetPictCalls(), before + 1);
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(GetPictOnAWorker(object), "thumbnail worker");
#endif
}

}  // namespace
