#include "Source/Vost/TVostMediaEngine.h"

#include <atomic>

namespace {

std::atomic<TQUEXHost*> gHost{nullptr};
std::atomic<MECoreAudioPlayer*> gPlayer{nullptr};
std::atomic<MEApplicationServices*> gServices{nullptr};

}  // namespace

TQUEXHost* TVostMediaEngine::QUEXHost() { return gHost.load(std::memory_order_acquire); }

void TVostMediaEngine::SetQUEXHost(TQUEXHost* host) { gHost.store(host, std::memory_order_release); }

MECoreAudioPlayer* TVostMediaEngine::CoreAudioPlayer() {
  return gPlayer.load(std::memory_order_acquire);
}

void TVostMediaEngine::SetCoreAudioPlayer(MECoreAudioPlayer* player) {
  gPlayer.store(player, std::memory_order_release);
}

MEApplicationServices* TVostMediaEngine::ApplicationServices() {
  return gServices.load(std::memory_order_acquire);
}

void TVostMediaEngine::SetApplicationServices(MEApplicationServices* services) {
  gServices.store(services, std::memory_order_release);
}
