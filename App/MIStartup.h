#pragma once
// Bringing the engine up and down. Start-up installs, in this order and each once: the
// user-command log, the alert presenter, the progress presenter, the application services
// (with which the engine starts on the preferred output device), the offline processors'
// dialogs, the plug-in view factory (globally and in the host) and the host's access to
// the document's objects; then the synchronisation tick's listener subscribes. Shut-down
// saves the preferences, closes the document and stops the engine, then uninstalls.
//
// Every engine call goes through MIEngineFacade, so tests record the order with a fake.

#include <functional>
#include <string>

#include "Zz/ZzException.h"
#include "Zz/ZzString.h"

class MEApplicationServices;
class MIProgressBarDlgPresenter;
class OfflineAudioProcessorDialogs;
class QUEXObjectAccess;
class QUEXViewFactory;
class ZzDialogPresenter;
class ZzListener;

// The engine as start-up and shut-down see it.
class MIEngineFacade {
 public:
  virtual ~MIEngineFacade() = default;
  virtual void SetUserCommandsLogFileName(const char* path) = 0;
  virtual void SetDialogPresenter(ZzDialogPresenter* presenter) = 0;
  virtual void SetProgressPresenter(MIProgressBarDlgPresenter* presenter) = 0;
  virtual unsigned long DeviceIDFromStringCode(const ZzString& code) = 0;
  virtual ZzString DefaultOutputStringCode() = 0;
  virtual VostErr Initialize(MEApplicationServices* services, unsigned long deviceID, unsigned long* frames) = 0;
  virtual void SubscribeToTicks(MEApplicationServices* services, ZzListener* listener) = 0;
  virtual void UnsubscribeFromTicks(MEApplicationServices* services, ZzListener* listener) = 0;
  virtual void InstallOfflineDialogs(OfflineAudioProcessorDialogs* dialogs) = 0;
  virtual void InstallViewFactory(QUEXViewFactory* factory) = 0;
  // The plug-in host's own hooks; false when the engine has no host.
  virtual bool SetHostViewFactory(QUEXViewFactory* factory) = 0;
  virtual bool SetHostObjectAccess(QUEXObjectAccess* access) = 0;
  virtual void Deinitialize() = 0;
};

// The engine itself.
class MIRealEngineFacade final : public MIEngineFacade {
 public:
  void SetUserCommandsLogFileName(const char* path) override;
  void SetDialogPresenter(ZzDialogPresenter* presenter) override;
  void SetProgressPresenter(MIProgressBarDlgPresenter* presenter) override;
  unsigned long DeviceIDFromStringCode(const ZzString& code) override;
  ZzString DefaultOutputStringCode() override;
  VostErr Initialize(MEApplicationServices* services, unsigned long deviceID, unsigned long* frames) override;
  void SubscribeToTicks(MEApplicationServices* services, ZzListener* listener) override;
  void UnsubscribeFromTicks(MEApplicationServices* services, ZzListener* listener) override;
  void InstallOfflineDialogs(OfflineAudioProcessorDialogs* dialogs) override;
  void InstallViewFactory(QUEXViewFactory* factory) override;
  bool SetHostViewFactory(QUEXViewFactory* factory) override;
  bool SetHostObjectAccess(QUEXObjectAccess* access) override;
  void Deinitialize() override;
};

// The preferences start-up reads and corrects, and shut-down saves.
class MIStartupPreferences {
 public:
  virtual ~MIStartupPreferences() = default;
  virtual ZzString audioOutputDeviceStringCode() const = 0;
  virtual void setAudioOutputDeviceStringCode(const ZzString& code) = 0;
  virtual unsigned long audioOutputDeviceBufferNbFrames() const = 0;
  virtual void setAudioOutputDeviceBufferNbFrames(unsigned long frames) = 0;
  // Hands the engine's preferences to the services before the engine starts.
  virtual void applyTo(MEApplicationServices& services) const = 0;
  // The engine is down: the services need no more preferences.
  virtual void releaseEngine(MEApplicationServices&) {}
  virtual void saveToUserSettings() = 0;
};

// What start-up installs; owned by the caller, alive until shut-down has run.
struct MIStartupHooks {
  std::string userCommandsLogPath;
  ZzDialogPresenter* dialogs = nullptr;
  MIProgressBarDlgPresenter* progress = nullptr;
  MEApplicationServices* services = nullptr;
  OfflineAudioProcessorDialogs* offlineDialogs = nullptr;
  QUEXViewFactory* viewFactory = nullptr;
  QUEXObjectAccess* objectAccess = nullptr;
  ZzListener* tickListener = nullptr;
};

struct MIStartupResult {
  VostErr initializeError;
  unsigned long deviceID = 0;
  unsigned long bufferFrames = 0;
  // The preferred device could not be found and the default output was taken instead.
  bool deviceFellBack = false;
};

// The alerts of start-up, titled "Warning" with one "OK" button.
inline constexpr char kMIDeviceUnavailableMessage[] =
    "The Audio Output Device chosen in the preferences cannot be opened. Please open the preferences panel to "
    "choose another device. Strovane-AV now uses the default output device.";
inline constexpr char kMIBufferSizeRevertedMessage[] =
    "The number of audio output samples chosen in the preferences couldn't be used. Please open the preferences "
    "panel to choose another value. This setting has been reverted to a suitable value.";

MIStartupResult MIStartUp(MIEngineFacade& engine, MIStartupPreferences& preferences, const MIStartupHooks& hooks);

// `closeDocument` closes the open document, if any, between saving and stopping the engine.
void MIShutDown(MIEngineFacade& engine, MIStartupPreferences& preferences, const MIStartupHooks& hooks,
                const std::function<void()>& closeDocument);

// Makes the user-command log file private to the user (it names document paths) and
// answers its path: "Strovane-AV.txt" in the log folder.
std::string MIPrepareUserCommandsLog();
