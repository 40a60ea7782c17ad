/*
 * Passes a broadcaster's notification to its target by number instead of by pointer. The listener
 * registers the target and sends the id through the application services; Deliver looks it up on
 * arrival, so a message that outlives its listener finds no entry and is dropped.
 */
#include "Source/MI/Model/MIObjCProxyListener.h"

#include "Source/MI/Model/MIPorts.h"

std::unordered_map<uint64_t, MINotificationTarget*>& MINotificationReceivers::Table() {
  static std::unordered_map<uint64_t, MINotificationTarget*> table;
  return table;
}

uint64_t MINotificationReceivers::Register(MINotificationTarget* target) {
  // Ids are not reused, so a late message cannot reach a newer target.
  static uint64_t next = 1;
  const uint64_t id = next++;
  Table()[id] = target;
  return id;
}

void MINotificationReceivers::Unregister(uint64_t id) { Table().erase(id); }

void MINotificationReceivers::Deliver(unsigned long code, uint64_t id, void* param) {
  const auto it = Table().find(id);
  if (it == Table().end() || it->second == nullptr)
    return;
  // The destructor restores the depth even when the target throws.
  struct Depth {
    Depth() { ++sDeliveryDepth; }
    ~Depth() { --sDeliveryDepth; }
  } const depth;
  it->second->notificationReceived(code, param);
}

MIObjCProxyListener::MIObjCProxyListener(MINotificationTarget* target)
    : fReceiverId(MINotificationReceivers::Register(target)) {}

MIObjCProxyListener::~MIObjCProxyListener() { MINotificationReceivers::Unregister(fReceiverId); }

void MIObjCProxyListener::NotificationReceived(ZzBroadcaster*, unsigned long code, void* param) {
  if (MIAppServices* app = MIAppServices::Get())
    app->sendNotification(code, fReceiverId, param);
}
