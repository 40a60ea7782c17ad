// Engine notifications raised on a worker thread reach their interface receiver on the GUI
// thread, in order, and never after the receiver has gone.

#include "Source/MI/Model/MIObjCProxyListener.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "support/MIPortFakes.h"
#include "Zz/ZzBroadcaster.h"

using namespace mi_test;

namespace {

// Checks that MIObjCProxyListener carries notifications from the raising thread to the one that
// runs the posted work. Each goes from Notify to the subscribed listener, waits until RunPosted,
// and then reaches RecordingTarget, which notes its code, parameter and thread. The listener is
// unsubscribed before it is destroyed.
class RecordingTarget : public MINotificationTarget {
public:
  void notificationReceived(unsigned long code, void* param) override {
    fReceived.emplace_back(code, param);
    fThreads.push_back(std::this_thread::get_id());
  }
  std::vector<std::pair<unsigned long, void*>> fReceived;
  std::vector<std::thread::id> fThreads;
};

TEST(MIObjCProxyListenerTest, WorkerNotificationsArriveInOrderOnTheMainQueue) {
  FakeAppServices app;
  RecordingTarget target;
  ZzBroadcaster broadcaster;
  MIObjCProxyListener listener(&target);
  broadcaster.Subscribe(&listener);
  int params[10];
  std::thread worker([&] {
    for (int i = 0; i < 10; ++i)
      broadcaster.Notify(1974 + static_cast<unsigned long>(i), &params[i]);
  });
  // After the join all ten have been raised, so the target's vectors can be read without a lock.
  worker.join();
  EXPECT_TRUE(target.fReceived.empty());  // nothing is delivered on the raising thread
  app.RunPosted();
  ASSERT_EQ(target.fReceived.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(target.fReceived[static_cast<size_t>(i)].first, 1974u + static_cast<unsigned long>(i));
    EXPECT_EQ(target.fReceived[static_cast<size_t>(i)].second, &params[i]);
    EXPECT_EQ(target.fThreads[static_cast<size_t>(i)], std::this_thread::get_id());
  }
  broadcaster.Unsubscribe(&listener);
}

TEST(MIObjCProxyListenerTest, NotificationsForAGoneReceiverAreDropped) {
  FakeAppServices app;
  RecordingTarget target;
  ZzBroadcaster broadcaster;
  {
    MIObjCProxyListener listener(&target);
    broadcaster.Subscribe(&listener);
    // Raised while the listener lives but still waiting when the scope ends. The target outlives
    // RunPosted, so its empty list shows that the delivery was dropped.
    broadcaster.Notify(1989, nullptr);
    broadcaster.Unsubscribe(&listener);
  }
  app.RunPosted();
  EXPECT_TRUE(target.fReceived.empty());
}

}  // namespace
