#pragma once
// The one way from other threads into the interface: any thread hands over a packet
// {notification code, receiver id, pointer-sized parameter}; the GUI thread delivers the
// packets later, in the order they were handed over, to the receivers registered under
// those ids (MINotificationReceivers), and drops a packet whose receiver has gone.
//
// Handing over never waits, locks or allocates: the packets go into a preallocated
// lock-free queue (ZzQueue), and an eventfd watched by a QSocketNotifier wakes the GUI
// thread, written only by the producer that finds no wake pending. Inside an audio
// device's cycle not even that system call is made: such packets are picked up by the
// next wake or by the pick-up timer. Delivery runs in every event loop, modal passes and
// dialogs included, and a receiver's exception ends at the bridge.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "Zz/ZzQueue.h"

class QObject;
class QSocketNotifier;
class QTimer;

class MIMainThreadBridge {
public:
  using Handler = std::function<void(unsigned long code, void* param)>;

  // Room for 2^log2Capacity packets in flight; a packet handed over to a full queue is
  // dropped and counted. Made on the GUI thread, with the application object in place.
  explicit MIMainThreadBridge(int log2Capacity = kDefaultLog2Capacity);
  ~MIMainThreadBridge();
  MIMainThreadBridge(const MIMainThreadBridge&) = delete;
  MIMainThreadBridge& operator=(const MIMainThreadBridge&) = delete;

  static constexpr int kDefaultLog2Capacity = 13;
  // How often packets handed over without a wake are looked for.
  static constexpr int kPickUpIntervalMs = 50;

  // The bridge made last and still alive (the one before it again once it goes), or null.
  static MIMainThreadBridge* Current();

  // Any thread: hands the packet over and returns at once; false when the queue was full.
  bool post(unsigned long code, uint64_t receiverId, void* param) noexcept;

  // GUI thread. A receiver that is a QObject: the handler runs for its packets for as long
  // as the object lives; its destruction unregisters it.
  uint64_t registerReceiver(QObject* receiver, Handler handler);
  void unregisterReceiver(uint64_t id);

  // GUI thread: delivers the packets complete now (those handed over meanwhile wait for
  // the next wake) and answers how many reached a receiver.
  long deliverPending();

  // Packets refused because the queue was full.
  uint64_t droppedCount() const { return fQueue.GetNbOverruns(); }
  // Packets handed over and not yet taken.
  uint32_t pendingCount() const { return fQueue.GetNbPending(); }

private:
  class QObjectReceiver;

  void wake() noexcept;
  void onWake();
  void deliver(unsigned long code, uint64_t receiverId, void* param);
  void reportDrops();

  ZzQueue fQueue;
  int fWakeFd = -1;
  std::atomic<bool> fWakePending{false};
  std::unique_ptr<QSocketNotifier> fNotifier;
  std::unique_ptr<QTimer> fPickUpTimer;
  std::unordered_map<uint64_t, std::unique_ptr<QObjectReceiver>> fReceivers;
  uint64_t fDropsReported = 0;
  MIMainThreadBridge* fPrevious = nullptr;
};
