#pragma once
// Video thumbnails for the timeline. The interface thread maps a clip time to where its
// picture comes from (VostGetPictureSource); one worker thread of the interface decodes it
// with a decoder of its own and hands the picture back through the main-thread bridge; the
// pictures are kept in one cache for every representation, least recently used first out
// once it holds more than its memory cap.
//
// Representations are clients known by id: a delivery for a client that has gone (its
// representation destroyed, its document closed) is dropped, never delivered. Each document
// keeps its own list of the clients whose strips are incomplete, so that the start, pause or
// stop of its playback makes them go on.

#include <QImage>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Source/Vost/VostPictureSource.h"

class MIMainThreadBridge;

// Decodes pictures on the worker thread; made on that thread and used only there.
class MIThumbnailDecoder {
public:
  virtual ~MIThumbnailDecoder() = default;
  // The picture of the source at width × height, or a null image when there is none.
  virtual QImage decode(const VostPictureSource& source, int width, int height) = 0;
};

// The real decoder: the movie files through the engine's picture decoder.
std::unique_ptr<MIThumbnailDecoder> MIMakeMovieThumbnailDecoder();

class MIThumbnailClient {
public:
  virtual ~MIThumbnailClient() = default;
  // The request noted by a drawing comes due (posted, never run from inside the drawing).
  virtual void thumbnailRequestDue() = 0;
  // The picture of a slot was made for `generation` of the client's slots; a null image when
  // it could not be made.
  virtual void thumbnailDelivered(int64_t slot, uint64_t generation, const QImage& image) = 0;
  // The document's playback started, paused or stopped while the strip was incomplete.
  virtual void thumbnailGenerationRestarted() = 0;
};

class MIThumbnailService : public QObject {
public:
  using DecoderFactory = std::function<std::unique_ptr<MIThumbnailDecoder>()>;

  // The memory the kept pictures may take.
  static constexpr size_t kDefaultCacheBytes = size_t{64} << 20;

  // Made on the interface thread over a bridge that outlives it; starts the worker.
  explicit MIThumbnailService(MIMainThreadBridge& bridge, DecoderFactory factory = MIMakeMovieThumbnailDecoder,
                              size_t cacheBytes = kDefaultCacheBytes);
  // Stops the worker (a decode under way is finished and dropped).
  ~MIThumbnailService() override;

  // The service representations use: the one made last and still alive (the one before it
  // again once it goes); null while there is none (they then ask for nothing).
  static MIThumbnailService* current();
  // Whether `service` is a service that has not been destroyed (interface thread).
  static bool isAlive(const MIThumbnailService* service);

  // ---- clients (interface thread)
  uint64_t addClient(MIThumbnailClient* client);
  // Forgets the client: its pictures, its place in its document's list, anything posted or
  // decoded for it.
  void removeClient(uint64_t id);
  bool hasClient(uint64_t id) const { return fClients.count(id) != 0; }

  // Posts the client's due request through the bridge (thumbnailRequestDue comes later).
  void postRequestDue(uint64_t id);
  // Hands a source to the worker; the result comes back as thumbnailDelivered.
  void submit(uint64_t id, int64_t slot, uint64_t generation, const VostPictureSource& source, int width, int height);

  // ---- the cache (interface thread)
  const QImage* find(uint64_t id, int64_t slot);
  void insert(uint64_t id, int64_t slot, QImage image);
  void dropImagesOf(uint64_t id);
  size_t cacheBytes() const { return fCacheBytes; }
  size_t cacheCapacity() const { return fCacheCapacity; }
  size_t cachedImageCount() const { return fCacheIndex.size(); }

  // ---- each document's incompletely drawn strips (interface thread)
  void noteIncomplete(const void* document, uint64_t id);
  void noteComplete(const void* document, uint64_t id);
  std::vector<uint64_t> incompleteClients(const void* document) const;
  // Every client in the document's list redraws, which starts its requests again.
  void restartGenerationOfThumbnails(const void* document);
  // The document is closing: its list goes.
  void forgetDocument(const void* document);

  // ---- counters, for tests and benchmarks
  long decodesStarted() const { return fDecodesStarted.load(std::memory_order_relaxed); }
  long deliveries() const { return fDeliveries; }
  // Waits (interface thread) until the worker has nothing queued or in hand, then delivers
  // what came back; false after `timeoutMs`.
  bool waitUntilIdle(int timeoutMs = 10000);

private:
  struct Job {
    uint64_t client = 0;
    int64_t slot = 0;
    uint64_t generation = 0;
    VostPictureSource source;
    int width = 0;
    int height = 0;
  };
  struct Result {
    uint64_t client = 0;
    int64_t slot = 0;
    uint64_t generation = 0;
    QImage image;
  };
  struct Key {
    uint64_t client;
    int64_t slot;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const noexcept { return std::hash<uint64_t>()(k.client * 1000003u ^ uint64_t(k.slot)); }
  };
  struct Entry {
    Key key;
    QImage image;
    size_t bytes;
  };

  void run(DecoderFactory factory);
  void onPacket(unsigned long code, void* param);
  void deliverResults();
  void evict(std::list<Entry>::iterator it);

  MIMainThreadBridge& fBridge;
  uint64_t fReceiverId = 0;
  uint64_t fNextClient = 1;
  std::unordered_map<uint64_t, MIThumbnailClient*> fClients;
  std::map<const void*, std::vector<uint64_t>> fIncomplete;

  // LRU: most recently used at the front.
  std::list<Entry> fCache;
  std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> fCacheIndex;
  size_t fCacheBytes = 0;
  size_t fCacheCapacity;
  long fDeliveries = 0;

  // Shared with the worker, under fMutex.
  std::mutex fMutex;
  std::condition_variable fWake;
  std::condition_variable fIdle;
  std::deque<Job> fJobs;
  std::vector<Result> fResults;
  bool fBusy = false;
  bool fStop = false;
  std::atomic<long> fDecodesStarted{0};
  std::atomic<bool> fResultsPosted{false};
  std::thread fWorker;
  MIThumbnailService* fPrevious = nullptr;
};
