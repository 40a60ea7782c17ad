/*
 * Opens the default camera bus on the first call and returns that same bus, or null, on later
 * calls; callers don't own it.
 */
#include "App/MIApplicationCamera.h"

#include <memory>

#include "Platform/Capture/AvcTransport.h"

AvcBus* MIApplicationCameraBus()
{
  static const std::unique_ptr<AvcBus> bus = AvcOpenDefaultBus();
  return bus.get();
}
