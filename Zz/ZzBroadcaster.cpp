#include "Zz/ZzBroadcaster.h"

void ZzBroadcaster::Subscribe(ZzListener* listener) {
  ZzWriteLockGuard guard(m_listenerListMutex);
  m_listeners.AddItem(listener);
}

void ZzBroadcaster::Unsubscribe(ZzListener* listener) {
  ZzWriteLockGuard guard(m_listenerListMutex);
  const long index = m_listeners.IndexOf(listener);
  if (index >= 0)
    m_listeners.RemoveItem(index);
}

void ZzBroadcaster::Notify(unsigned long code, void* param) {
  ZzReadLockGuard guard(m_listenerListMutex);
  for (ZzListener* listener : m_listeners)
    listener->NotificationReceived(this, code, param);
}

long ZzBroadcaster::GetNbListeners() {
  ZzReadLockGuard guard(m_listenerListMutex);
  return m_listeners.CountItems();
}
