#pragma once
// Numbered notifications with one untyped parameter, delivered on the notifying thread to
// every subscribed listener.

#include <atomic>
#include <cstdint>
#include <mutex>

class ZzBroadcaster;

class ZzListener {
public:
  virtual void NotificationReceived(ZzBroadcaster* broadcaster, unsigned long code,
                                    void* param) = 0;
  virtual ~ZzListener() = default;
};

// The broadcaster does not own its listeners. Notify takes no lock, allocates nothing and
// makes no system call, so the audio thread may notify: the listener list is an immutable
// array published through an atomic pointer, and each change builds a new array. A change
// returns only after every delivery that could still see the old array has ended, so once
// Unsubscribe returns the listener is never called again and may be destroyed. A listener
// must therefore not subscribe to or unsubscribe from the broadcaster that is notifying
// it, from inside NotificationReceived.
class ZzBroadcaster {
public:
  ZzBroadcaster() = default;
  ~ZzBroadcaster();
  ZzBroadcaster(const ZzBroadcaster&) = delete;
  ZzBroadcaster& operator=(const ZzBroadcaster&) = delete;

  void Subscribe(ZzListener* listener);
  // Removes the first occurrence; a listener that is not subscribed changes nothing.
  void Unsubscribe(ZzListener* listener);
  // Calls every listener in subscription order on this thread; several threads may notify
  // at once.
  void Notify(unsigned long code, void* param);

  long GetNbListeners();

private:
  struct ListenerList;

  // Publishes `next` and frees the list it replaces once no delivery can still read it.
  void Replace(ListenerList* next);
  void WaitForDeliveriesOf(int phase);

  std::mutex fChangeMutex;  // serialises changes; Notify never takes it
  std::atomic<ListenerList*> fList{nullptr};
  // Deliveries in flight, counted in the phase they started in; a change flips the phase
  // twice and waits each time for the phase it left to drain.
  std::atomic<int> fPhase{0};
  std::atomic<int32_t> fInFlight[2] = {0, 0};
};
