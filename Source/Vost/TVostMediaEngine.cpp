#include "Source/Vost/TVostMediaEngine.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

std::atomic<TQUEXHost*> gHost{nullptr};
std::atomic<MECoreAudioPlayer*> gPlayer{nullptr};
std::atomic<MEApplicationServices*> gServices{nullptr};

struct DocList {
  std::mutex mutex;
  std::vector<TVostDoc*> docs;
};

DocList& Docs() {
  static DocList list;
  return list;
}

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

void TVostMediaEngine::AddDoc(TVostDoc* doc) {
  DocList& list = Docs();
  std::lock_guard lock(list.mutex);
  if (doc != nullptr && std::find(list.docs.begin(), list.docs.end(), doc) == list.docs.end())
    list.docs.push_back(doc);
}

void TVostMediaEngine::RemoveDoc(TVostDoc* doc) {
  DocList& list = Docs();
  std::lock_guard lock(list.mutex);
  list.docs.erase(std::remove(list.docs.begin(), list.docs.end(), doc), list.docs.end());
}

bool TVostMediaEngine::HasDoc(const TVostDoc* doc) {
  DocList& list = Docs();
  std::lock_guard lock(list.mutex);
  return std::find(list.docs.begin(), list.docs.end(), doc) != list.docs.end();
}

long TVostMediaEngine::GetDocCount() {
  DocList& list = Docs();
  std::lock_guard lock(list.mutex);
  return static_cast<long>(list.docs.size());
}
