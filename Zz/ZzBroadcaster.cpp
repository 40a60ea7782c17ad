/*
 * Delivers notifications to a list of listeners that may change while deliveries run on other
 * threads. Changes go one at a time under the mutex: each copies the current array with one entry
 * more or less, publishes the copy and waits out the deliveries that may hold the old one before
 * freeing it. A delivery only marks itself in one of two counters and reads the published pointer.
 */
#include "Zz/ZzBroadcaster.h"

#include <time.h>

#include <algorithm>
#include <memory>

struct ZzBroadcaster::ListenerList {
  long count = 0;
  std::unique_ptr<ZzListener*[]> items;
};

// Waits for no delivery, so each Notify must have returned before the broadcaster is destroyed.
ZzBroadcaster::~ZzBroadcaster() { delete fList.load(std::memory_order_acquire); }

void ZzBroadcaster::WaitForDeliveriesOf(int phase) {
  const timespec pause{0, 20000};
  while (fInFlight[phase].load(std::memory_order_seq_cst) != 0)
    nanosleep(&pause, nullptr);
}

// A delivery reads the phase, counts itself in it and only then reads the list. Once the
// list is swapped, a delivery that counts itself after a phase was seen drained reads the
// new list; two flips cover one that read the phase before the previous change.
void ZzBroadcaster::Replace(ListenerList* next) {
  ListenerList* old = fList.exchange(next, std::memory_order_seq_cst);
  for (int flip = 0; flip < 2; ++flip) {
    const int left = fPhase.load(std::memory_order_seq_cst);
    fPhase.store(1 - left, std::memory_order_seq_cst);
    WaitForDeliveriesOf(left);
  }
  delete old;
}

void ZzBroadcaster::Subscribe(ZzListener* listener) {
  std::lock_guard<std::mutex> guard(fChangeMutex);
  const ListenerList* current = fList.load(std::memory_order_acquire);
  const long count = current != nullptr ? current->count : 0;
  auto next = std::make_unique<ListenerList>();
  next->items = std::make_unique<ZzListener*[]>(static_cast<size_t>(count) + 1);
  if (count > 0)
    std::copy_n(current->items.get(), count, next->items.get());
  // Duplicates are not filtered: a listener subscribed twice is called twice per notification and
  // needs two Unsubscribe calls.
  next->items[count] = listener;
  next->count = count + 1;
  Replace(next.release());
}

void ZzBroadcaster::Unsubscribe(ZzListener* listener) {
  std::lock_guard<std::mutex> guard(fChangeMutex);
  const ListenerList* current = fList.load(std::memory_order_acquire);
  if (current == nullptr)
    return;
  ZzListener** begin = current->items.get();
  ZzListener** end = begin + current->count;
  ZzListener** found = std::find(begin, end, listener);
  if (found == end)
    return;
  // Stays null when the last entry goes, so an empty list is published as a null pointer.
  std::unique_ptr<ListenerList> next;
  if (current->count > 1) {
    next = std::make_unique<ListenerList>();
    next->items = std::make_unique<ZzListener*[]>(static_cast<size_t>(current->count) - 1);
    ZzListener** out = std::copy(begin, found, next->items.get());
    std::copy(found + 1, end, out);
    next->count = current->count - 1;
  }
  Replace(next.release());
}

void ZzBroadcaster::Notify(unsigned long code, void* param) {
  const int phase = fPhase.load(std::memory_order_seq_cst);
  // Counting must come before loading the list; otherwise a change could see zero and free the
  // array between the two steps.
  fInFlight[phase].fetch_add(1, std::memory_order_seq_cst);
  const ListenerList* list = fList.load(std::memory_order_seq_cst);
  if (list != nullptr) {
    for (long i = 0; i < list->count; ++i)
      list->items[i]->NotificationReceived(this, code, param);
  }
  // The release pairs with the load in WaitForDeliveriesOf, so reads of the array are over before
  // it is deleted.
  fInFlight[phase].fetch_sub(1, std::memory_order_release);
}

long ZzBroadcaster::GetNbListeners() {
  std::lock_guard<std::mutex> guard(fChangeMutex);
  const ListenerList* list = fList.load(std::memory_order_acquire);
  return list != nullptr ? list->count : 0;
}
