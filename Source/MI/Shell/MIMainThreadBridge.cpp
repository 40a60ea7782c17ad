#include "Source/MI/Shell/MIMainThreadBridge.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "Platform/Audio/AudioDevice.h"
#include "Source/MI/Model/MIObjCProxyListener.h"
#include "Zz/ZzException.h"
#include "Zz/ZzUserCommandLog.h"

namespace {

std::atomic<MIMainThreadBridge*> gCurrentBridge{nullptr};

void* Word(uintptr_t value) { return reinterpret_cast<void*>(value); }
uintptr_t Value(void* word) { return reinterpret_cast<uintptr_t>(word); }

}  // namespace

// Holds the object weakly: a packet that arrives after the object died finds a null
// pointer even before the unregistration caused by its death has run.
class MIMainThreadBridge::QObjectReceiver : public MINotificationTarget {
public:
  QObjectReceiver(QObject* object, Handler handler)
      : fObject(object), fHandler(std::move(handler)), fId(MINotificationReceivers::Register(this)) {}
  ~QObjectReceiver() override {
    QObject::disconnect(fDestroyed);
    MINotificationReceivers::Unregister(fId);
  }
  QObjectReceiver(const QObjectReceiver&) = delete;
  QObjectReceiver& operator=(const QObjectReceiver&) = delete;

  void notificationReceived(unsigned long code, void* param) override {
    if (fObject.isNull() || !fHandler)
      return;
    // A copy: the handler may destroy its own object, and with it this record.
    const Handler handler = fHandler;
    handler(code, param);
  }

  QPointer<QObject> fObject;
  Handler fHandler;
  uint64_t fId;
  QMetaObject::Connection fDestroyed;
};

MIMainThreadBridge::MIMainThreadBridge(int log2Capacity) : fQueue(log2Capacity) {
  fWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fWakeFd < 0)
    throw std::runtime_error("the main-thread bridge cannot make its wake-up descriptor");
  fNotifier = std::make_unique<QSocketNotifier>(fWakeFd, QSocketNotifier::Read);
  QObject::connect(fNotifier.get(), &QSocketNotifier::activated, fNotifier.get(), [this] { onWake(); });
  fPickUpTimer = std::make_unique<QTimer>();
  fPickUpTimer->setTimerType(Qt::CoarseTimer);
  QObject::connect(fPickUpTimer.get(), &QTimer::timeout, fPickUpTimer.get(), [this] {
    if (fQueue.GetNbPending() != 0)
      deliverPending();
  });
  fPickUpTimer->start(kPickUpIntervalMs);
  fPrevious = gCurrentBridge.exchange(this, std::memory_order_acq_rel);
}

MIMainThreadBridge::~MIMainThreadBridge() {
  MIMainThreadBridge* self = this;
  gCurrentBridge.compare_exchange_strong(self, fPrevious, std::memory_order_acq_rel);
  fPickUpTimer.reset();
  fNotifier.reset();
  fReceivers.clear();
  ::close(fWakeFd);
}

MIMainThreadBridge* MIMainThreadBridge::Current() { return gCurrentBridge.load(std::memory_order_acquire); }

bool MIMainThreadBridge::post(unsigned long code, uint64_t receiverId, void* param) noexcept {
  // The id is split in two words so that it survives where a pointer is 32 bits.
  const bool queued = fQueue.Notify(Word(code), Word(static_cast<uintptr_t>(receiverId & 0xFFFFFFFFu)),
                                    param, Word(static_cast<uintptr_t>(receiverId >> 32)));
  // A full queue still wakes the GUI thread: it drains, and reports the loss.
  if (!AudioDevice::IsInsideCycle())
    wake();
  return queued;
}

void MIMainThreadBridge::wake() noexcept {
  // Only the producer that finds no wake pending writes; the GUI thread clears the flag
  // before it drains, so a packet published after that drain began has its own wake. The
  // fence pairs with the GUI thread's: either this load sees the flag cleared, or that
  // drain sees the packet. While a wake is pending, as it mostly is under load, the flag
  // is only read, which keeps producers from fighting over its cache line.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (fWakePending.load(std::memory_order_relaxed))
    return;
  if (fWakePending.exchange(true, std::memory_order_acq_rel))
    return;
  const uint64_t one = 1;
  ssize_t written;
  do {
    written = ::write(fWakeFd, &one, sizeof one);
  } while (written < 0 && errno == EINTR);
}

void MIMainThreadBridge::onWake() {
  uint64_t count = 0;
  while (::read(fWakeFd, &count, sizeof count) < 0 && errno == EINTR) {
  }
  fWakePending.exchange(false, std::memory_order_acq_rel);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  deliverPending();
}

long MIMainThreadBridge::deliverPending() {
  // Only what is there now: a receiver that hands over packets of its own, or producers
  // faster than the handlers, cannot keep the GUI thread here for ever.
  uint32_t budget = fQueue.GetNbPending();
  long delivered = 0;
  void* w[4] = {};
  while (budget-- > 0 && fQueue.TryWait(&w[0], &w[1], &w[2], &w[3])) {
    const uint64_t id = static_cast<uint64_t>(Value(w[1])) | (static_cast<uint64_t>(Value(w[3])) << 32);
    deliver(static_cast<unsigned long>(Value(w[0])), id, w[2]);
    ++delivered;
  }
  reportDrops();
  return delivered;
}

void MIMainThreadBridge::deliver(unsigned long code, uint64_t receiverId, void* param) {
  // Exceptions never cross the event loop: each ends here, reported the usual way.
  try {
    MINotificationReceivers::Deliver(code, receiverId, param);
  } catch (ZzException* e) {
    e->DefaultCatcher();
    delete e;
  } catch (const std::exception& e) {
    LogUserCommandF("Notification %lu failed: %s", code, e.what());
  } catch (...) {
    LogUserCommandF("Notification %lu failed", code);
  }
}

void MIMainThreadBridge::reportDrops() {
  const uint64_t drops = fQueue.GetNbOverruns();
  if (drops == fDropsReported)
    return;
  LogUserCommandF("Main-thread bridge full: %llu notifications dropped",
                  static_cast<unsigned long long>(drops - fDropsReported));
  fDropsReported = drops;
}

uint64_t MIMainThreadBridge::registerReceiver(QObject* receiver, Handler handler) {
  auto entry = std::make_unique<QObjectReceiver>(receiver, std::move(handler));
  const uint64_t id = entry->fId;
  if (receiver != nullptr) {
    entry->fDestroyed = QObject::connect(receiver, &QObject::destroyed, fNotifier.get(),
                                         [this, id] { unregisterReceiver(id); });
  }
  fReceivers.emplace(id, std::move(entry));
  return id;
}

void MIMainThreadBridge::unregisterReceiver(uint64_t id) { fReceivers.erase(id); }
