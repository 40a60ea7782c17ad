/*
 * Checks how a broadcaster delivers notifications to its subscribed listeners, first on one thread
 * and then with several. The listeners defined here either log what they are handed, count calls
 * or block inside a delivery, and the tests compare that with the calls made to Subscribe,
 * Unsubscribe and Notify. The broadcaster holds plain pointers to listeners owned by the tests, so
 * a listener must be unsubscribed before it is destroyed while notifications still run.
 */
#include "Zz/ZzBroadcaster.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

class Doc : public ZzBroadcaster {};

// Records what it receives; the log is only read after the notifying threads are joined.
class RecordingListener : public ZzListener {
public:
  struct Received {
    ZzBroadcaster* broadcaster;
    unsigned long code;
    void* param;
  };

  // With a null order the listener logs only to fReceived. With a shared order several listeners
  // append their ids to one vector, which shows the sequence across listeners.
  explicit RecordingListener(std::vector<int>* order = nullptr, int id = 0)
      : fOrder(order), fId(id) {}

  void NotificationReceived(ZzBroadcaster* broadcaster, unsigned long code,
                            void* param) override {
    fReceived.push_back({broadcaster, code, param});
    if (fOrder != nullptr)
      fOrder->push_back(fId);
  }

  std::vector<Received> fReceived;

private:
  std::vector<int>* fOrder;
  int fId;
};

class CountingListener : public ZzListener {
public:
  // The counter is atomic because two notifying threads can be inside this method of the same
  // listener at once.
  void NotificationReceived(ZzBroadcaster*, unsigned long, void*) override { ++fCount; }
  std::atomic<long> fCount{0};
};

TEST(ZzBroadcaster, NotifiesInSubscriptionOrderWithCodeAndParam) {
  Doc doc;
  std::vector<int> order;
  RecordingListener first(&order, 1);
  RecordingListener second(&order, 2);
  doc.Subscribe(&first);
  doc.Subscribe(&second);
  int param = 0;
  doc.Notify(1974, &param);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  ASSERT_EQ(first.fReceived.size(), 1u);
  EXPECT_EQ(first.fReceived[0].broadcaster, &doc);
  EXPECT_EQ(first.fReceived[0].code, 1974u);
  EXPECT_EQ(first.fReceived[0].param, &param);
}

TEST(ZzBroadcaster, SubscribingTwiceDeliversTwiceAndUnsubscribeRemovesOneOccurrence) {
  Doc doc;
  RecordingListener listener;
  doc.Subscribe(&listener);
  doc.Subscribe(&listener);
  doc.Notify(1976, nullptr);
  // Two entries for one listener give 2 deliveries. After one entry is removed the next Notify
  // adds 1, making 3, and after the second removal it adds none.
  EXPECT_EQ(listener.fReceived.size(), 2u);
  doc.Unsubscribe(&listener);
  doc.Notify(1976, nullptr);
  EXPECT_EQ(listener.fReceived.size(), 3u);
  doc.Unsubscribe(&listener);
  doc.Notify(1976, nullptr);
  EXPECT_EQ(listener.fReceived.size(), 3u);
}

TEST(ZzBroadcaster, UnsubscribingAStrangerChangesNothing) {
  Doc doc;
  std::vector<int> order;
  RecordingListener a(&order, 1);
  RecordingListener b(&order, 2);
  RecordingListener stranger(&order, 3);
  doc.Subscribe(&a);
  doc.Subscribe(&b);
  doc.Unsubscribe(&stranger);
  EXPECT_EQ(doc.GetNbListeners(), 2);
  doc.Notify(1989, nullptr);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(ZzBroadcaster, ManyListenersGrowTheListAndKeepOrder) {
  Doc doc;
  std::vector<int> order;
  std::vector<RecordingListener> listeners;
  listeners.reserve(40);
  for (int i = 0; i < 40; ++i)
    listeners.emplace_back(&order, i);
  // Subscribing starts only once the vector is filled. Growth after that would move the elements
  // and leave the broadcaster with dangling pointers.
  for (RecordingListener& l : listeners)
    doc.Subscribe(&l);
  doc.Unsubscribe(&listeners[0]);
  doc.Notify(1975, nullptr);
  // Ids 0 to 39 were subscribed and id 0 was removed, so 39 calls remain and position i holds id i
  // + 1.
  ASSERT_EQ(order.size(), 39u);
  for (int i = 0; i < 39; ++i)
    EXPECT_EQ(order[static_cast<size_t>(i)], i + 1);
}

// Threads notify while another subscribes and unsubscribes: no notification is lost for a
// listener that stays subscribed, and nothing races.
TEST(ZzBroadcaster, ConcurrentNotifyAndSubscribe) {
  Doc doc;
  CountingListener steady;
  CountingListener coming;
  doc.Subscribe(&steady);
  constexpr int kPerThread = 2000;
  auto notifier = [&] {
    for (int i = 0; i < kPerThread; ++i)
      doc.Notify(1976, nullptr);
  };
  std::thread a(notifier);
  std::thread b(notifier);
  for (int i = 0; i < 500; ++i) {
    doc.Subscribe(&coming);
    doc.Unsubscribe(&coming);
  }
  a.join();
  b.join();
  // Two threads of 2000 notifications give 4000. The count of the other listener depends on
  // timing, so it is not checked.
  EXPECT_EQ(steady.fCount, 2 * kPerThread);
  EXPECT_EQ(doc.GetNbListeners(), 1);
}

// A delivery in flight keeps the list it read: Unsubscribe returns only after it ended,
// so the caller may then destroy the listener.
TEST(ZzBroadcaster, UnsubscribeWaitsForADeliveryInFlight) {
  class GateListener : public ZzListener {
  public:
    // Keeps the delivery open until the test sets fRelease. fLeft is set last, so it proves that
    // the delivery ran to its end.
    void NotificationReceived(ZzBroadcaster*, unsigned long, void*) override {
      fEntered = true;
      while (!fRelease)
        std::this_thread::yield();
      fLeft = true;
    }
    std::atomic<bool> fEntered{false};
    std::atomic<bool> fRelease{false};
    std::atomic<bool> fLeft{false};
  };
  Doc doc;
  GateListener gate;
  doc.Subscribe(&gate);
  std::thread notifier([&] { doc.Notify(1989, nullptr); });
  // The remover may start only when the delivery is inside the listener. Otherwise it could
  // unsubscribe first and there would be no delivery to wait for.
  while (!gate.fEntered)
    std::this_thread::yield();
  std::atomic<bool> unsubscribed{false};
  std::thread remover([&] {
    doc.Unsubscribe(&gate);
    unsubscribed = true;
  });
  // Gives the remover time to reach Unsubscribe. The flag must still be false, since the gate is
  // closed.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(unsubscribed);
  // Must come before the joins, as both threads are held up by the gate.
  gate.fRelease = true;
  remover.join();
  notifier.join();
  EXPECT_TRUE(gate.fLeft);
  EXPECT_EQ(doc.GetNbListeners(), 0);
}

// Listeners that come and go while two threads notify without pause: a removed listener
// is destroyed right after Unsubscribe, which must never be reached by a delivery.
TEST(ZzBroadcaster, ListenersDestroyedAfterUnsubscribeAreNeverCalledUnderSteadyNotifying) {
  Doc doc;
  std::atomic<bool> stop{false};
  auto notifier = [&] {
    while (!stop)
      doc.Notify(1976, nullptr);
  };
  std::thread a(notifier);
  std::thread b(notifier);
  for (int i = 0; i < 300; ++i) {
    // The listener dies at the end of each pass, right after Unsubscribe, so a late delivery would
    // touch freed memory.
    auto listener = std::make_unique<CountingListener>();
    doc.Subscribe(listener.get());
    doc.Unsubscribe(listener.get());
  }
  stop = true;
  a.join();
  b.join();
  EXPECT_EQ(doc.GetNbListeners(), 0);
}

} // namespace
