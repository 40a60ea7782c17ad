#include "Zz/ZzBroadcaster.h"

#include <gtest/gtest.h>

#include <atomic>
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
  for (RecordingListener& l : listeners)
    doc.Subscribe(&l);
  doc.Unsubscribe(&listeners[0]);
  doc.Notify(1975, nullptr);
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
  EXPECT_EQ(steady.fCount, 2 * kPerThread);
  EXPECT_EQ(doc.GetNbListeners(), 1);
}

} // namespace
