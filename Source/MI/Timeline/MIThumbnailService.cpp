/*
 * Makes thumbnails on a worker thread and hands them back to their clients on the interface
 * thread. A job from submit is queued under fMutex, decoded by run with the lock released, and its
 * image waits in fResults until a bridge packet leads onPacket to deliverResults. A delivered
 * image is not cached on the way: insert is a separate call. The clients, the cache and the
 * incomplete lists take no lock, so they must stay on the interface thread.
 */
#include "Source/MI/Timeline/MIThumbnailService.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>

#include "Source/MI/Shell/MIMainThreadBridge.h"

namespace {

constexpr unsigned long kRequestDue = 0;
constexpr unsigned long kResultsReady = 1;

MIThumbnailService* gCurrentService = nullptr;

std::set<const MIThumbnailService*>& LiveServices() {
  static std::set<const MIThumbnailService*> services;
  return services;
}

class MovieDecoder : public MIThumbnailDecoder {
public:
  QImage decode(const VostPictureSource& source, int width, int height) override {
    const QTImage picture = fDecoder.Decode(source, width, height);
    if (picture.IsNull())
      return {};
    // This constructor allocates the image's own pixels, so the copy outlives `picture`, which is
    // destroyed at the return.
    QImage image(picture.Width(), picture.Height(), QImage::Format_RGBA8888);
    for (int y = 0; y < picture.Height(); ++y)
      std::memcpy(image.scanLine(y), picture.Data() + picture.Stride() * size_t(y), picture.Stride());
    return image;
  }

private:
  VostPictureDecoder fDecoder;
};

}  // namespace

std::unique_ptr<MIThumbnailDecoder> MIMakeMovieThumbnailDecoder() { return std::make_unique<MovieDecoder>(); }

MIThumbnailService::MIThumbnailService(MIMainThreadBridge& bridge, DecoderFactory factory, size_t cacheBytes)
    : fBridge(bridge), fCacheCapacity(cacheBytes) {
  fReceiverId = fBridge.registerReceiver(this, [this](unsigned long code, void* param) { onPacket(code, param); });
  // Started only after fReceiverId is set, because run posts to that id.
  fWorker = std::thread([this, factory = std::move(factory)] { run(factory); });
  fPrevious = gCurrentService;
  gCurrentService = this;
  LiveServices().insert(this);
}

MIThumbnailService::~MIThumbnailService() {
  {
    // fStop is set under the lock so that the worker cannot miss the wake between testing its
    // condition and going to sleep.
    std::lock_guard lock(fMutex);
    fStop = true;
    fJobs.clear();
  }
  fWake.notify_all();
  // Joined before the receiver is unregistered: from here on the worker can no longer post to it.
  fWorker.join();
  fBridge.unregisterReceiver(fReceiverId);
  LiveServices().erase(this);
  if (gCurrentService == this)
    gCurrentService = fPrevious;
}

MIThumbnailService* MIThumbnailService::current() { return gCurrentService; }

// Compares addresses without following the pointer, so it can be asked about a service already
// destroyed.
bool MIThumbnailService::isAlive(const MIThumbnailService* service) { return LiveServices().count(service) != 0; }

// ---- the worker

void MIThumbnailService::run(DecoderFactory factory) {
  // GetPict reads the document's shared movie: a fault on this thread.
  VostMarkPictureWorkerThread();
  std::unique_ptr<MIThumbnailDecoder> decoder = factory ? factory() : nullptr;
  std::unique_lock lock(fMutex);
  for (;;) {
    fWake.wait(lock, [this] { return fStop || !fJobs.empty(); });
    if (fStop)
      break;
    Job job = std::move(fJobs.front());
    fJobs.pop_front();
    // Set under the same lock as the pop, so waitUntilIdle never sees an empty queue while a job
    // is in hand.
    fBusy = true;
    // Unlocked for the decode, so that submit and removeClient need not wait for it.
    lock.unlock();
    fDecodesStarted.fetch_add(1, std::memory_order_relaxed);
    // Without a decoder the result is a null image, still delivered, so the client gets its
    // answer.
    QImage image = decoder ? decoder->decode(job.source, job.width, job.height) : QImage();
    lock.lock();
    fBusy = false;
    fResults.push_back({job.client, job.slot, job.generation, std::move(image)});
    // One packet stands for every result that waits: the bridge's queue never fills with them.
    if (!fResultsPosted.exchange(true, std::memory_order_acq_rel))
      fBridge.post(kResultsReady, fReceiverId, nullptr);
    fIdle.notify_all();
  }
  lock.unlock();
  decoder.reset();
}

// ---- the interface thread

uint64_t MIThumbnailService::addClient(MIThumbnailClient* client) {
  // Ids only count up, so a late packet or result cannot reach a newer client by mistake.
  const uint64_t id = fNextClient++;
  fClients.emplace(id, client);
  return id;
}

void MIThumbnailService::removeClient(uint64_t id) {
  fClients.erase(id);
  dropImagesOf(id);
  for (auto& [document, ids] : fIncomplete)
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
  std::lock_guard lock(fMutex);
  // Removes only queued jobs. One being decoded, or already in fResults, is dropped by
  // deliverResults when it no longer finds the id.
  fJobs.erase(std::remove_if(fJobs.begin(), fJobs.end(), [id](const Job& j) { return j.client == id; }), fJobs.end());
}

void MIThumbnailService::postRequestDue(uint64_t id) {
  // The id itself travels in the pointer, so there is nothing to free and a removed client is
  // simply not found.
  fBridge.post(kRequestDue, fReceiverId, reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
}

void MIThumbnailService::submit(uint64_t id, int64_t slot, uint64_t generation, const VostPictureSource& source,
                                int width, int height) {
  {
    std::lock_guard lock(fMutex);
    fJobs.push_back({id, slot, generation, source, width, height});
  }
  fWake.notify_one();
}

void MIThumbnailService::onPacket(unsigned long code, void* param) {
  if (code == kRequestDue) {
    const auto it = fClients.find(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(param)));
    if (it != fClients.end())
      it->second->thumbnailRequestDue();
  } else if (code == kResultsReady) {
    deliverResults();
  }
}

void MIThumbnailService::deliverResults() {
  std::vector<Result> results;
  {
    std::lock_guard lock(fMutex);
    // Swapped out so that clients are called without the lock: one that calls submit would
    // otherwise deadlock.
    results.swap(fResults);
    // Cleared in the same locked section as the swap, so a result added later posts a new packet.
    fResultsPosted.store(false, std::memory_order_release);
  }
  for (Result& r : results) {
    // A client may go while an earlier one is served.
    const auto it = fClients.find(r.client);
    if (it == fClients.end())
      continue;
    ++fDeliveries;
    it->second->thumbnailDelivered(r.slot, r.generation, r.image);
  }
}

bool MIThumbnailService::waitUntilIdle(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  {
    std::unique_lock lock(fMutex);
    if (!fIdle.wait_until(lock, deadline, [this] { return fJobs.empty() && !fBusy; }))
      return false;
  }
  fBridge.deliverPending();
  // Called directly too, and harmless if nothing is left. Jobs submitted during these deliveries
  // are not waited for.
  deliverResults();
  return true;
}

// ---- the cache

const QImage* MIThumbnailService::find(uint64_t id, int64_t slot) {
  const auto it = fCacheIndex.find({id, slot});
  if (it == fCacheIndex.end())
    return nullptr;
  // splice keeps list iterators valid, so the index needs no update.
  fCache.splice(fCache.begin(), fCache, it->second);
  return &it->second->image;
}

void MIThumbnailService::insert(uint64_t id, int64_t slot, QImage image) {
  if (image.isNull())
    return;
  const Key key{id, slot};
  if (const auto it = fCacheIndex.find(key); it != fCacheIndex.end())
    evict(it->second);
  const size_t bytes = static_cast<size_t>(image.sizeInBytes());
  fCache.push_front({key, std::move(image), bytes});
  fCacheIndex.emplace(key, fCache.begin());
  // With a cap of 100 and two images of 40 held, a third makes 120: the oldest goes and 80 remain.
  fCacheBytes += bytes;
  // The newest stays even alone past the cap: it is the one about to be drawn.
  while (fCacheBytes > fCacheCapacity && fCache.size() > 1)
    evict(std::prev(fCache.end()));
}

void MIThumbnailService::evict(std::list<Entry>::iterator it) {
  fCacheBytes -= it->bytes;
  // The index entry goes first, since its key is read from the node erased next.
  fCacheIndex.erase(it->key);
  fCache.erase(it);
}

void MIThumbnailService::dropImagesOf(uint64_t id) {
  for (auto it = fCache.begin(); it != fCache.end();) {
    auto next = std::next(it);
    if (it->key.client == id)
      evict(it);
    it = next;
  }
}

// ---- documents

void MIThumbnailService::noteIncomplete(const void* document, uint64_t id) {
  std::vector<uint64_t>& ids = fIncomplete[document];
  if (std::find(ids.begin(), ids.end(), id) == ids.end())
    ids.push_back(id);
}

void MIThumbnailService::noteComplete(const void* document, uint64_t id) {
  const auto it = fIncomplete.find(document);
  if (it == fIncomplete.end())
    return;
  it->second.erase(std::remove(it->second.begin(), it->second.end(), id), it->second.end());
}

std::vector<uint64_t> MIThumbnailService::incompleteClients(const void* document) const {
  const auto it = fIncomplete.find(document);
  return it != fIncomplete.end() ? it->second : std::vector<uint64_t>{};
}

void MIThumbnailService::restartGenerationOfThumbnails(const void* document) {
  // Walks a copy, so a client may change the list while it is called.
  for (uint64_t id : incompleteClients(document)) {
    const auto it = fClients.find(id);
    if (it != fClients.end())
      it->second->thumbnailGenerationRestarted();
  }
}

// Lists are keyed by address; a stale one would pass to a later document at the same address.
void MIThumbnailService::forgetDocument(const void* document) { fIncomplete.erase(document); }
