/*
 * Keeps the process-wide state of audio output in one lazily built object and gives the program
 * static access to it. Changing the device tears down the old player, builds and publishes the new
 * one, lets the open documents re-read it, and only then starts it. A player or host owned here is
 * also published through an atomic pointer, which is cleared before the object is deleted. Arrays
 * read by the output callback carry their own locks, and a background thread sends a regular tick
 * through the application services. Initialize only probes the device: a lasting player comes from
 * a later device change or check.
 */
#include "Source/Vost/TVostMediaEngine.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "Source/Vost/TVostQUEXHost.h"
#include "Source/Vost/VostMediaFileHandlerRegistry.h"
#include "Source/Vost/VostNotifications.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "Source/Vost/_ME/MECoreAudioPlayer.h"
#include "Source/Vost/_ME/MEOutputDocument.h"
#include "Zz/ZzArray.h"
#include "Zz/ZzLocker.h"
#include "Zz/ZzSplitTask.h"

namespace {

// An array the output callback reads, with its lock.
template <class T>
struct GuardedArray {
  // Plain pointers: the array owns nothing, so whoever adds an item must remove it before deleting
  // it.
  ZzArray<T*> items;
  ZzRwLocker lock;

  void Add(T* item) {
    ZzWriteLockGuard guard(lock);
    items.AddItem(item);
  }
  void Remove(T* item) {
    ZzWriteLockGuard guard(lock);
    const long index = items.IndexOf(item);
    // An item that was never added, or was already removed, gives a negative index, and the call
    // then changes nothing.
    if (index >= 0)
      items.RemoveItem(index);
  }
  // The lock answers 0 when it was taken. Only a true result may be followed by EndReadNoWait.
  bool TryReadNoWait() { return lock.TryLockReadNoWait() == 0; }
  void EndReadNoWait() { lock.UnlockReadNoWait(); }
};

// The mutex guards keepGoing. The condition variable exists so that a stop request cuts the pause
// between two ticks short instead of waiting it out.
struct SyncThread {
  std::mutex mutex;
  std::condition_variable wake;
  bool keepGoing = true;
  std::thread thread;
};

// Program lifetime: built on first use, never destroyed, so that a callback or a document
// torn down at exit never meets a destroyed array.
struct Engine {
  GuardedArray<MEOutputDocument> docs;
  GuardedArray<MEOutputSource> monitors;
  GuardedArray<MEOutputSource> mtgaPlayers;
  std::atomic<TQUEXHost*> host{nullptr};
  std::unique_ptr<TQUEXHost> ownedHost;
  VostMediaFileHandlerRegistry handlers;
  // What readers see, which may be a player installed from outside; ownedPlayer is the one this
  // engine must delete.
  std::atomic<MECoreAudioPlayer*> player{nullptr};
  std::unique_ptr<MECoreAudioPlayer> ownedPlayer;
  std::atomic<MEApplicationServices*> services{nullptr};
  // The device last asked for, kept even if its player failed, so that a restart or a check tries
  // the same one again.
  std::atomic<unsigned long> deviceID{0};
  // The buffer size the last probe or player settled on, offered again when the next player is
  // built.
  unsigned long suggestedFrames = 0;
  std::atomic<bool> alive{false};
  // Mutable because OutputDeviceInfo locks it through a const Engine.
  mutable std::mutex infoMutex;
  TVostOutputDeviceInfo info;
  SyncThread sync;
};

// The static initialisation runs once even if several threads arrive together, and the pointer is
// deliberately never deleted.
Engine& TheEngine() {
  static Engine* engine = new Engine;
  return *engine;
}

void PublishDeviceInfo(const MECoreAudioPlayer& player) {
  TVostOutputDeviceInfo info;
  info.frameRate = player.GetAudioFrameRate();
  info.outputChannels = player.GetChannelsPerFrame();
  // A negative frame count is raised to 0 before the conversion: -1 would otherwise become
  // 4294967295.
  info.bufferFrames = static_cast<uint32_t>(std::max(player.GetDeviceBufferFrames(), 0));
  info.shortName = player.GetDeviceShortName().getUTF8String();
  TVostMediaEngine::SetOutputDeviceInfo(info);
}

// Replaces the current player by a new one for the device; the old one's callback has
// stopped when its destructor returns, before the new one is built.
VostErr MakePlayer(unsigned long deviceID, unsigned long* frames) {
  Engine& engine = TheEngine();
  engine.deviceID = deviceID;
  // The published pointer goes first, so that CoreAudioPlayer() answers null rather than a player
  // being destroyed.
  engine.player = nullptr;
  engine.ownedPlayer.reset();
  auto player = std::make_unique<MECoreAudioPlayer>(deviceID, frames);
  // The constructor may have changed the requested frame count, so the value is read back after
  // it.
  engine.suggestedFrames = *frames;
  PublishDeviceInfo(*player);
  VostErr err = player->GetSetupError();
  // A player with a set-up error is never published; it is destroyed when this function returns,
  // though its device information has already been recorded.
  if (err.IsOK()) {
    engine.ownedPlayer = std::move(player);
    engine.player = engine.ownedPlayer.get();
  }
  // The documents re-read the device between publication and Start, so they have adapted to the
  // new player before it is set running. After a set-up error they find no player and are still
  // told.
  TVostMediaEngine::WarnDocsCoreAudioHasChanged();
  if (!err.IsOK())
    return err;
  err = engine.ownedPlayer->Start();
  if (!err.IsOK()) {
    engine.player = nullptr;
    engine.ownedPlayer.reset();
  }
  return err;
}

// Ticks at once, then pauses up to 50 ms after each Notify returns, so a Notify taking 5 ms gives
// a tick about every 55 ms.
void RunSyncThread() {
  SyncThread& sync = TheEngine().sync;
  std::unique_lock<std::mutex> lock(sync.mutex);
  while (sync.keepGoing) {
    // The mutex is let go during Notify, so that a stop request can set keepGoing while a slow
    // listener is still working.
    lock.unlock();
    if (MEApplicationServices* services = TVostMediaEngine::ApplicationServices())
      services->Notify(kVostNotifySyncTick, nullptr);
    lock.lock();
    // The predicate ignores spurious wake-ups and, if the stop came during Notify, returns without
    // waiting at all.
    sync.wake.wait_for(lock, std::chrono::microseconds(50000), [&] { return !sync.keepGoing; });
  }
}

}  // namespace

// ---- lifecycle ----

VostErr TVostMediaEngine::Initialize(MEApplicationServices* services, unsigned long deviceID,
                                     unsigned long* frames) {
  Engine& engine = TheEngine();
  RegisterMediaFileHandlers();
  if (!engine.ownedHost) {
    // The plug-in sets are loaded before the host is published, so no reader finds it half filled.
    // A second Initialize keeps the existing host.
    auto host = std::make_unique<TVostQUEXHost>();
    host->LoadPluginSets();
    engine.ownedHost = std::move(host);
    engine.host = engine.ownedHost.get();
  }
  engine.deviceID = deviceID;
  engine.suggestedFrames = *frames;
  VostErr err;
  {
    // The probe lives only in this block. It is gone before the synchronisation thread starts, and
    // no player is left published by it.
    MECoreAudioPlayer probe(deviceID, &engine.suggestedFrames);
    PublishDeviceInfo(probe);
    err = probe.GetSetupError();
  }
  *frames = engine.suggestedFrames;
  // Stored before the thread starts, so that its first tick already finds the services.
  engine.services = services;
  CreateAudioVideoSyncThread();
  // Set even when the probe reported an error: the engine runs without a usable device, and the
  // caller learns of it from the result.
  engine.alive = true;
  return err;
}

// The thread is joined before the player and the host go, so no tick is delivered while they are
// torn down. The arrays, the handlers and the services pointer stay as they are.
void TVostMediaEngine::Deinitialize() {
  Engine& engine = TheEngine();
  engine.alive = false;
  DestroyAudioVideoSyncThread();
  engine.player = nullptr;
  engine.ownedPlayer.reset();
  if (engine.ownedHost) {
    engine.host = nullptr;
    engine.ownedHost.reset();
  }
}

// ---- media-file handlers ----

void TVostMediaEngine::RegisterMediaFileHandlers() {
  Engine& engine = TheEngine();
  // Registers only into an empty registry, so that repeated calls do not list the handlers twice.
  if (engine.handlers.GetMediaFileHandlerCount() == 0) {
    MERegisterMediaFileHandlers(engine.handlers);
  }
}

const VostMediaFileHandlerRegistry& TVostMediaEngine::MediaFileHandlers() { return TheEngine().handlers; }

long TVostMediaEngine::GetMediaFileHandlerCount() { return MediaFileHandlers().GetMediaFileHandlerCount(); }

VVostMediaFileHandler* TVostMediaEngine::GetMediaFileHandler(long index) {
  return MediaFileHandlers().GetMediaFileHandler(index);
}

long TVostMediaEngine::GetSupportedExtensionsCount() { return MediaFileHandlers().GetSupportedExtensionsCount(); }

const char* TVostMediaEngine::GetSupportedExtension(long index) {
  return MediaFileHandlers().GetSupportedExtension(index);
}

bool TVostMediaEngine::IsAlive() { return TheEngine().alive; }

// ---- output device ----

// Whatever became of the device, the mixer, the recorder and the preferences read it
// again: they hear of it once, on the calling thread, once the new player runs or is
// known to be missing.
VostErr TVostMediaEngine::ChangeOutputDevice(unsigned long deviceID, unsigned long* frames) {
  const auto announce = [] {
    if (MEApplicationServices* services = ApplicationServices())
      services->Notify(kVostNotifyOutputDeviceChanged, nullptr);
  };
  VostErr err;
  try {
    err = MakePlayer(deviceID, frames);
  } catch (...) {
    // A listener must drop what it knew of the old device even when building the new player threw,
    // so the broadcast comes before the exception travels on.
    announce();
    throw;
  }
  announce();
  return err;
}

VostErr TVostMediaEngine::ForceRestartOutputDevice() {
  // A local copy, because MakePlayer writes the accepted count back through the pointer and then
  // stores it in the engine itself.
  unsigned long frames = TheEngine().suggestedFrames;
  return ChangeOutputDevice(TheEngine().deviceID, &frames);
}

VostErr TVostMediaEngine::CheckForCoreAudioPlayer() {
  // An existing player is left alone, whether owned or installed. Otherwise one is built for the
  // remembered device without the broadcast that ChangeOutputDevice makes.
  if (CoreAudioPlayer() != nullptr)
    return {};
  unsigned long frames = TheEngine().suggestedFrames;
  return MakePlayer(TheEngine().deviceID, &frames);
}

void TVostMediaEngine::WarnDocsCoreAudioHasChanged() {
  Engine& engine = TheEngine();
  const MECoreAudioPlayer* player = engine.player.load(std::memory_order_acquire);
  const uint32_t deviceRate = player != nullptr ? player->GetAudioFrameRate() : 0;
  // A set, so that each rate is reported once: documents at 48000, 48000 and 96000 on a 44100
  // device give two alerts, not three.
  std::set<uint32_t> refusedRates;
  bool unheard = false;
  {
    ZzReadLockGuard guard(engine.docs.lock);
    unheard = player != nullptr && player->GetChannelsPerFrame() == 1 && engine.docs.items.CountItems() > 0;
    for (MEOutputDocument* doc : engine.docs.items) {
      doc->CoreAudioHasChanged();
      const uint32_t rate = doc->GetOutputFrameRate();
      // A rate of 0 on either side means there is nothing to compare, so no mismatch is reported.
      if (deviceRate != 0 && rate != 0 && rate != deviceRate)
        refusedRates.insert(rate);
    }
  }
  // Told once the documents are let go of: the alert runs an event loop.
  MEApplicationServices* services = ApplicationServices();
  // Without services the alerts are dropped, but the documents have already re-read the device.
  if (services == nullptr)
    return;
  for (uint32_t rate : refusedRates)
    services->ShowWarning(OutputRateMismatchText(rate, deviceRate));
  if (unheard)
    services->ShowWarning(OutputSingleChannelText());
}

std::string TVostMediaEngine::OutputSingleChannelText() {
  return "The sound of the open documents is not played: the output device has one channel, and a document "
         "plays into pairs of channels. Choose an output device with two channels or more to hear it.";
}

std::string TVostMediaEngine::OutputRateMismatchText(uint32_t documentRate, uint32_t deviceRate) {
  const std::string document = std::to_string(documentRate) + " Hz";
  return "The sound of a document open at " + document + " is not played: the output device runs at " +
         std::to_string(deviceRate) + " Hz, and played there it would sound at the wrong pitch and " +
         "out of step with its pictures. Choose an output device running at " + document + " to hear it.";
}

unsigned long TVostMediaEngine::GetCurrentOutputDeviceID() { return TheEngine().deviceID; }

// Returns a copy made under the mutex, so the caller never sees the name of one device with the
// rate of another.
TVostOutputDeviceInfo TVostMediaEngine::OutputDeviceInfo() {
  const Engine& engine = TheEngine();
  std::lock_guard<std::mutex> guard(engine.infoMutex);
  return engine.info;
}

void TVostMediaEngine::SetOutputDeviceInfo(const TVostOutputDeviceInfo& info) {
  Engine& engine = TheEngine();
  std::lock_guard<std::mutex> guard(engine.infoMutex);
  engine.info = info;
}

// ---- services ----

TQUEXHost* TVostMediaEngine::QUEXHost() { return TheEngine().host.load(std::memory_order_acquire); }

// Ownership is not taken. The release store pairs with the acquire load in QUEXHost(), so a reader
// that sees the pointer also sees the finished host.
void TVostMediaEngine::SetQUEXHost(TQUEXHost* host) {
  TheEngine().host.store(host, std::memory_order_release);
}

MECoreAudioPlayer* TVostMediaEngine::CoreAudioPlayer() {
  return TheEngine().player.load(std::memory_order_acquire);
}

// Changes only what CoreAudioPlayer() returns; a player owned by the engine stays alive until the
// next MakePlayer or Deinitialize.
void TVostMediaEngine::SetCoreAudioPlayer(MECoreAudioPlayer* player) {
  TheEngine().player.store(player, std::memory_order_release);
}

MEApplicationServices* TVostMediaEngine::ApplicationServices() {
  return TheEngine().services.load(std::memory_order_acquire);
}

void TVostMediaEngine::SetApplicationServices(MEApplicationServices* services) {
  TheEngine().services.store(services, std::memory_order_release);
}

// ---- arrays ----

void TVostMediaEngine::AddDoc(MEOutputDocument* doc) { TheEngine().docs.Add(doc); }
void TVostMediaEngine::RemoveDoc(MEOutputDocument* doc) { TheEngine().docs.Remove(doc); }
// Neither the count nor GetDoc takes the lock: hold it across the whole loop, or an index may no
// longer match its document.
long TVostMediaEngine::GetNbDocs() { return TheEngine().docs.items.CountItems(); }
MEOutputDocument* TVostMediaEngine::GetDoc(long i) { return TheEngine().docs.items[i]; }
void TVostMediaEngine::LockReadDocArray() { TheEngine().docs.lock.LockRead(); }
void TVostMediaEngine::UnlockReadDocArray() { TheEngine().docs.lock.UnlockRead(); }
void TVostMediaEngine::LockWriteDocArray() { TheEngine().docs.lock.LockWrite(); }
void TVostMediaEngine::UnlockWriteDocArray() { TheEngine().docs.lock.UnlockWrite(); }
bool TVostMediaEngine::TryLockReadDocArrayNoWait() { return TheEngine().docs.TryReadNoWait(); }
void TVostMediaEngine::UnlockReadDocArrayNoWait() { TheEngine().docs.EndReadNoWait(); }

void TVostMediaEngine::AddAudioMonitor(MEOutputSource* monitor) { TheEngine().monitors.Add(monitor); }
void TVostMediaEngine::RemoveAudioMonitor(MEOutputSource* monitor) {
  TheEngine().monitors.Remove(monitor);
}
long TVostMediaEngine::AudioMonitorArrayCountItems() {
  // Takes no lock, like the document count; the caller brackets the count and the lookups with the
  // no-wait read.
  return TheEngine().monitors.items.CountItems();
}
MEOutputSource* TVostMediaEngine::GetAudioMonitor(long i) { return TheEngine().monitors.items[i]; }
bool TVostMediaEngine::TryLockReadAudioMonitorArrayNoWait() {
  return TheEngine().monitors.TryReadNoWait();
}
void TVostMediaEngine::UnlockReadAudioMonitorArrayNoWait() { TheEngine().monitors.EndReadNoWait(); }

void TVostMediaEngine::AddMTGAPlayer(MEOutputSource* player) { TheEngine().mtgaPlayers.Add(player); }
void TVostMediaEngine::RemoveMTGAPlayer(MEOutputSource* player) {
  TheEngine().mtgaPlayers.Remove(player);
}
long TVostMediaEngine::MTGAPlayerArrayCountItems() {
  return TheEngine().mtgaPlayers.items.CountItems();
}
MEOutputSource* TVostMediaEngine::GetMTGAPlayer(long i) { return TheEngine().mtgaPlayers.items[i]; }
bool TVostMediaEngine::TryLockReadMTGAPlayerArrayNoWait() {
  return TheEngine().mtgaPlayers.TryReadNoWait();
}
void TVostMediaEngine::UnlockReadMTGAPlayerArrayNoWait() {
  TheEngine().mtgaPlayers.EndReadNoWait();
}

// Blocks the caller until the task ends and does not report how it ended. The pointer is dead on
// return.
void TVostMediaEngine::BlindlyExecuteAndDeleteSplitTask(ZzSplitTask* task) {
  bool going = true;
  while (going) {
    task->_PerformNextBit();
    const int32_t state = task->GetState();
    going = task->GetProgress() < 1.0f && state != ZzSplitTask::kStateFailed &&
            state != ZzSplitTask::kStateCancelled;
  }
  delete task;
}

// ---- synchronisation thread ----

void TVostMediaEngine::CreateAudioVideoSyncThread() {
  SyncThread& sync = TheEngine().sync;
  // Assigning over a joinable std::thread would terminate the program, so a second call leaves the
  // running thread in place.
  if (sync.thread.joinable())
    return;
  {
    std::lock_guard<std::mutex> guard(sync.mutex);
    // An earlier stop left this false, and a new thread would then end before its first tick.
    sync.keepGoing = true;
  }
  sync.thread = std::thread(RunSyncThread);
}

void TVostMediaEngine::DestroyAudioVideoSyncThread() {
  SyncThread& sync = TheEngine().sync;
  {
    // Changing the flag under the mutex keeps the thread from missing the wake-up between testing
    // the flag and going to sleep.
    std::lock_guard<std::mutex> guard(sync.mutex);
    sync.keepGoing = false;
  }
  sync.wake.notify_all();
  // Joined outside the lock, since the thread needs the mutex to leave its loop. It must not be
  // called from a tick's listener, which would be joining its own thread.
  if (sync.thread.joinable())
    sync.thread.join();
}
