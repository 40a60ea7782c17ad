#pragma once
// Carries engine notifications, raised on whatever thread, to an interface object on the
// GUI thread. The listener only hands each notification to the application's main-thread
// bridge; the bridge delivers it later, in order, to the receiver registered under the
// listener's id, and drops it when that receiver has gone meanwhile.

#include <cstdint>
#include <unordered_map>

#include "Zz/ZzBroadcaster.h"

// What receives the carried notifications, on the GUI thread; it filters by code itself.
class MINotificationTarget {
public:
  virtual ~MINotificationTarget() = default;
  virtual void notificationReceived(unsigned long code, void* param) = 0;
};

// The receivers the bridge delivers to, by id. GUI thread only.
class MINotificationReceivers {
public:
  static uint64_t Register(MINotificationTarget* target);
  static void Unregister(uint64_t id);
  // Delivers to the receiver of the id; nothing when it is no longer registered.
  static void Deliver(unsigned long code, uint64_t id, void* param);
  // Whether a delivery is running: deliveries also run inside modal passes, in the middle
  // of a command, so whatever changes the workspace tree can assert that none is.
  static bool IsDelivering() { return sDeliveryDepth > 0; }

private:
  static std::unordered_map<uint64_t, MINotificationTarget*>& Table();
  static inline int sDeliveryDepth = 0;
};

class MIObjCProxyListener : public ZzListener {
public:
  // Registers the target for as long as the listener lives.
  explicit MIObjCProxyListener(MINotificationTarget* target);
  ~MIObjCProxyListener() override;
  MIObjCProxyListener(const MIObjCProxyListener&) = delete;
  MIObjCProxyListener& operator=(const MIObjCProxyListener&) = delete;

  uint64_t receiverId() const { return fReceiverId; }
  // On the broadcasting thread: hands the notification on and returns at once.
  void NotificationReceived(ZzBroadcaster* broadcaster, unsigned long code, void* param) override;

private:
  uint64_t fReceiverId;
};
