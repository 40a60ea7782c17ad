#pragma once
// The audio engine's single point of contact, static members only: the plug-in host, the
// current output player, the application services (also the broadcaster of the
// synchronisation tick), the arrays of open documents, live input monitors and chunk-file
// players that the output callback reads, and the synchronisation thread.
//
// The arrays and their locks live for the whole program. Writers change an array under
// its write lock, which waits for a running callback pass to end, so once a Remove...
// returns the callback never reaches the removed entry again. The output callback reads
// each array with the lock's no-wait read and skips the pass when a writer holds it.
//
// Threads other than the main thread never touch the player: the device's rate, channel
// count, buffer size and name are kept in OutputDeviceInfo(), which any thread may read.

#include <cstdint>
#include <string>

#include "Zz/ZzException.h"

class MEApplicationServices;
class MECoreAudioPlayer;
class MEOutputDocument;
class MEOutputSource;
class TQUEXHost;
class VVostMediaFileHandler;
class VostMediaFileHandlerRegistry;
class ZzSplitTask;

// What is known of the current output device.
struct TVostOutputDeviceInfo {
  uint32_t frameRate = 0;
  uint32_t outputChannels = 0;
  uint32_t bufferFrames = 0;
  std::string shortName;
};

class TVostMediaEngine {
 public:
  TVostMediaEngine() = delete;

  // Lifecycle, on the main thread. Initialize probes the device (the accepted frames per
  // buffer are stored at `frames`), starts the synchronisation thread and returns the
  // probe's set-up error; Deinitialize stops the thread and deletes the player.
  static VostErr Initialize(MEApplicationServices* services, unsigned long deviceID,
                            unsigned long* frames);
  static void Deinitialize();
  static bool IsAlive();

  // The output device. Each returns the new player's set-up or start error; a failed
  // player is not kept running (there is then no player). ChangeOutputDevice (and so
  // ForceRestartOutputDevice) then broadcasts 1988 through the services on the calling
  // thread, after a failure too.
  static VostErr ChangeOutputDevice(unsigned long deviceID, unsigned long* frames);
  static VostErr ForceRestartOutputDevice();
  static VostErr CheckForCoreAudioPlayer();
  // Every open document re-reads the device; documents whose rate the new device does not
  // run at are not played on it, nor is any document on a device of one channel, and the
  // user is told so through the services.
  static void WarnDocsCoreAudioHasChanged();
  // The alert telling the user that documents at `documentRate` are not played on a
  // device running at `deviceRate`.
  static std::string OutputRateMismatchText(uint32_t documentRate, uint32_t deviceRate);
  // The alert telling the user that documents are not played on a device of one channel:
  // a document plays into pairs of channels.
  static std::string OutputSingleChannelText();
  static unsigned long GetCurrentOutputDeviceID();
  static TVostOutputDeviceInfo OutputDeviceInfo();
  // Stands in for a device in tests of the document model that run without one.
  static void SetOutputDeviceInfo(const TVostOutputDeviceInfo& info);

  // The media-file handlers in their fixed order (registered once, by Initialize) and the
  // lookups the shell makes of them.
  static void RegisterMediaFileHandlers();
  static const VostMediaFileHandlerRegistry& MediaFileHandlers();
  static long GetMediaFileHandlerCount();
  static VVostMediaFileHandler* GetMediaFileHandler(long index);
  static long GetSupportedExtensionsCount();
  static const char* GetSupportedExtension(long index);

  // The plug-in host: the engine's own from Initialize (with the built-in effects loaded)
  // to Deinitialize, or one installed by a test; null otherwise.
  static TQUEXHost* QUEXHost();
  static void SetQUEXHost(TQUEXHost* host);

  // The current output player, or null. For the main thread only.
  static MECoreAudioPlayer* CoreAudioPlayer();
  // Installs a player made elsewhere (a test's bare-format player); not owned.
  static void SetCoreAudioPlayer(MECoreAudioPlayer* player);

  // The application's services, or null before the application installed them.
  static MEApplicationServices* ApplicationServices();
  static void SetApplicationServices(MEApplicationServices* services);

  // Open documents, in the order they were added.
  static void AddDoc(MEOutputDocument* doc);
  static void RemoveDoc(MEOutputDocument* doc);
  static long GetNbDocs();
  static MEOutputDocument* GetDoc(long i);
  static void LockReadDocArray();
  static void UnlockReadDocArray();
  static void LockWriteDocArray();
  static void UnlockWriteDocArray();
  // For the output callback: false at once while a writer holds the array.
  static bool TryLockReadDocArrayNoWait();
  static void UnlockReadDocArrayNoWait();

  // Live input monitors and chunk-file players (not owned here).
  static void AddAudioMonitor(MEOutputSource* monitor);
  static void RemoveAudioMonitor(MEOutputSource* monitor);
  static long AudioMonitorArrayCountItems();
  static MEOutputSource* GetAudioMonitor(long i);
  static bool TryLockReadAudioMonitorArrayNoWait();
  static void UnlockReadAudioMonitorArrayNoWait();
  static void AddMTGAPlayer(MEOutputSource* player);
  static void RemoveMTGAPlayer(MEOutputSource* player);
  static long MTGAPlayerArrayCountItems();
  static MEOutputSource* GetMTGAPlayer(long i);
  static bool TryLockReadMTGAPlayerArrayNoWait();
  static void UnlockReadMTGAPlayerArrayNoWait();

  // Runs the task bit by bit to its end with no progress window (at least one bit, even
  // for a task already at 1.0; a failed or cancelled task ends the run), then deletes it.
  static void BlindlyExecuteAndDeleteSplitTask(ZzSplitTask* task);

  // The synchronisation thread: notification 1976 every 50 ms through the services.
  static void CreateAudioVideoSyncThread();
  static void DestroyAudioVideoSyncThread();
};
