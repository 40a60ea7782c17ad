#pragma once
// Numbered notifications with one untyped parameter, delivered on the notifying thread to
// every subscribed listener.

#include "Zz/ZzArray.h"
#include "Zz/ZzLocker.h"

class ZzBroadcaster;

class ZzListener {
public:
  virtual void NotificationReceived(ZzBroadcaster* broadcaster, unsigned long code,
                                    void* param) = 0;
  virtual ~ZzListener() = default;
};

// The broadcaster does not own its listeners. A listener must not subscribe to or
// unsubscribe from the broadcaster that is notifying it, from inside NotificationReceived:
// the list's read lock is held during delivery.
class ZzBroadcaster {
public:
  ZzBroadcaster() = default;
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
  ZzArray<ZzListener*> m_listeners;
  ZzRwLocker m_listenerListMutex;
};
