#pragma once
// The application's own receiver of engine notifications: at each synchronisation tick
// (1976, about every 50 ms from the engine's synchronisation thread, delivered here on the
// GUI thread by the main-thread bridge) every open document whose working movie follows
// the audio has its movie brought to the play position of its transport player. Every
// other code is ignored.

#include <cstdint>

#include "Source/MI/Model/MIObjCProxyListener.h"

class MISyncTickHandler : public MINotificationTarget {
public:
  void notificationReceived(unsigned long code, void* param) override;

  // Ticks handled, and the movies a tick moved (a movie within one video frame of the
  // audio stays where it is).
  uint64_t ticksHandled() const { return fTicks; }
  uint64_t moviesAdjusted() const { return fAdjusted; }
  // Documents looked at by the last tick.
  long documentsWalked() const { return fWalked; }

private:
  uint64_t fTicks = 0;
  uint64_t fAdjusted = 0;
  long fWalked = 0;
};
