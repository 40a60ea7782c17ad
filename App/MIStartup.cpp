/*
 * Starts the engine with the caller's hooks and takes it down again, each engine call going
 * through the facade, whose real version forwards to the engine's static functions. Start-up sets
 * the log and the presenters first, so that later steps can be recorded and can alert the user,
 * then finds the device, starts the engine and installs the remaining hooks. A failed engine start
 * is reported in the result and does not end start-up. Shut-down takes the same hooks and must run
 * before the caller frees them.
 */
#include "App/MIStartup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "OfflineProcessing/OfflineAudioProcessorDialogs.h"
#include "Source/QUEX/QUEXHostServices.h"
#include "Source/QUEX/TQUEXHost.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "Source/Vost/_ME/MEAudioDeviceDesc.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzDialogs.h"
#include "Zz/ZzUserCommandLog.h"
#include "Zz/Zz_PathHelpers.h"

// ---- the real engine ----

void MIRealEngineFacade::SetUserCommandsLogFileName(const char* path) { ZzSetUserCommandsLogFileName(path); }

void MIRealEngineFacade::SetDialogPresenter(ZzDialogPresenter* presenter) { ZzSetDialogPresenter(presenter); }

void MIRealEngineFacade::SetProgressPresenter(MIProgressBarDlgPresenter* presenter) {
  MIProgressBarDlgManager::SetPresenter(presenter);
}

unsigned long MIRealEngineFacade::DeviceIDFromStringCode(const ZzString& code) {
  return MEAudioDeviceDesc::GetAudioDeviceIDFromStringCode(code);
}

ZzString MIRealEngineFacade::DefaultOutputStringCode() { return MEAudioDeviceDesc::GetDefaultOutputStringCode(); }

VostErr MIRealEngineFacade::Initialize(MEApplicationServices* services, unsigned long deviceID,
                                       unsigned long* frames) {
  // Set before the engine starts, so that the services are already in place while Initialize runs.
  TVostMediaEngine::SetApplicationServices(services);
  return TVostMediaEngine::Initialize(services, deviceID, frames);
}

void MIRealEngineFacade::SubscribeToTicks(MEApplicationServices* services, ZzListener* listener) {
  services->Subscribe(listener);
}

void MIRealEngineFacade::UnsubscribeFromTicks(MEApplicationServices* services, ZzListener* listener) {
  services->Unsubscribe(listener);
}

void MIRealEngineFacade::InstallOfflineDialogs(OfflineAudioProcessorDialogs* dialogs) {
  OfflineAudioProcessorDialogs::Install(dialogs);
}

void MIRealEngineFacade::InstallViewFactory(QUEXViewFactory* factory) { QUEXViewFactory::Install(factory); }

bool MIRealEngineFacade::SetHostViewFactory(QUEXViewFactory* factory) {
  TQUEXHost* host = TVostMediaEngine::QUEXHost();
  // The host belongs to the engine, so this answers false when the engine has none, and the
  // factory is then not kept for later.
  if (host == nullptr) return false;
  host->SetViewFactory(factory);
  return true;
}

bool MIRealEngineFacade::SetHostObjectAccess(QUEXObjectAccess* access) {
  TQUEXHost* host = TVostMediaEngine::QUEXHost();
  if (host == nullptr) return false;
  host->SetObjectAccess(access);
  return true;
}

void MIRealEngineFacade::Deinitialize() {
  // The engine stops while its services are still set; only then is the pointer cleared, so it
  // does not outlast them.
  TVostMediaEngine::Deinitialize();
  TVostMediaEngine::SetApplicationServices(nullptr);
}

// ---- start-up and shut-down ----

namespace {

// The device of the preferences, or the default output when it is gone (told to the user
// and written back).
unsigned long ResolveOutputDevice(MIEngineFacade& engine, MIStartupPreferences& preferences, bool* fellBack) {
  const ZzString preferred = preferences.audioOutputDeviceStringCode();
  const unsigned long device = engine.DeviceIDFromStringCode(preferred);
  // 0 means that no device matches the code. The flag is not touched on this path, so the caller
  // must pass it in as false, as a fresh MIStartupResult does.
  if (device != 0) return device;
  ZzWarningMessageBox(kMIDeviceUnavailableMessage);
  const ZzString fallback = engine.DefaultOutputStringCode();
  // Once this is saved, the next start looks up the default device directly and does not warn
  // about the old one again.
  preferences.setAudioOutputDeviceStringCode(fallback);
  *fellBack = true;
  LogUserCommandF("Output device \"%s\" not found, using \"%s\"", preferred.getUTF8String(),
                  fallback.getUTF8String());
  return engine.DeviceIDFromStringCode(fallback);
}

// Only whether the pointer is null matters here, so a hook of any type can be passed; a null one
// is logged as "none".
void LogInstalled(const char* hook, const void* object) {
  LogUserCommandF("Installed %s (%s)", hook, object != nullptr ? "set" : "none");
}

} // namespace

// hooks.services must not be null, as it is dereferenced below; the other pointers may be logged
// as "none".
MIStartupResult MIStartUp(MIEngineFacade& engine, MIStartupPreferences& preferences, const MIStartupHooks& hooks) {
  MIStartupResult result;
  // An empty path, which MIPrepareUserCommandsLog answers when it cannot open the file, becomes a
  // null name.
  engine.SetUserCommandsLogFileName(hooks.userCommandsLogPath.empty() ? nullptr : hooks.userCommandsLogPath.c_str());
  LogUserCommandF("Installed ZzSetUserCommandsLogFileName (%s)", hooks.userCommandsLogPath.c_str());
  // Has to come before the device is resolved, which may already show a warning.
  engine.SetDialogPresenter(hooks.dialogs);
  LogInstalled("ZzSetDialogPresenter", hooks.dialogs);
  engine.SetProgressPresenter(hooks.progress);
  LogInstalled("MIProgressBarDlgManager::SetPresenter", hooks.progress);

  result.deviceID = ResolveOutputDevice(engine, preferences, &result.deviceFellBack);
  // Kept apart from frames, which Initialize may overwrite with the size the device accepts; the
  // two are compared afterwards.
  const unsigned long preferredFrames = preferences.audioOutputDeviceBufferNbFrames();
  unsigned long frames = preferredFrames;
  preferences.applyTo(*hooks.services);
  result.initializeError = engine.Initialize(hooks.services, result.deviceID, &frames);
  result.bufferFrames = frames;
  LogUserCommandF("TVostMediaEngine::Initialize(device %lu, %lu frames) -> %s (%d), %lu frames accepted",
                  result.deviceID, preferredFrames, VostGetStringFromError(result.initializeError),
                  int(result.initializeError.subCode), frames);
  // Ticks the engine sent before this point reached nobody.
  engine.SubscribeToTicks(hooks.services, hooks.tickListener);
  LogInstalled("synchronisation tick listener", hooks.tickListener);

  // After a fallback the user has already seen the device warning, so it is not shown a second
  // time.
  if (!result.initializeError.IsOK()) {
    // No player: the shell goes on without sound. The stored buffer size is kept, as the
    // device never said which size it takes.
    if (!result.deviceFellBack) ZzWarningMessageBox(kMIDeviceUnavailableMessage);
  } else if (frames != preferredFrames && !result.deviceFellBack) {
    // A stored size of 0 is replaced without a warning: 0 with 512 accepted just stores 512, while
    // 256 with 512 accepted warns and then stores 512. After a fallback this branch is skipped and
    // the stored size stays as it was.
    if (preferredFrames != 0) ZzWarningMessageBox(kMIBufferSizeRevertedMessage);
    preferences.setAudioOutputDeviceBufferNbFrames(frames);
  }

  // Reached after a failed start as well, so the dialogs and the view factory are installed even
  // without sound.
  engine.InstallOfflineDialogs(hooks.offlineDialogs);
  LogInstalled("OfflineAudioProcessorDialogs::Install", hooks.offlineDialogs);
  engine.InstallViewFactory(hooks.viewFactory);
  LogInstalled("QUEXViewFactory::Install", hooks.viewFactory);
  // When the engine has no host the log says "none", even if the caller supplied a factory.
  const bool hostFactory = engine.SetHostViewFactory(hooks.viewFactory);
  LogInstalled("TQUEXHost::SetViewFactory", hostFactory ? hooks.viewFactory : nullptr);
  const bool hostAccess = engine.SetHostObjectAccess(hooks.objectAccess);
  LogInstalled("TQUEXHost::SetObjectAccess", hostAccess ? hooks.objectAccess : nullptr);
  return result;
}

void MIShutDown(MIEngineFacade& engine, MIStartupPreferences& preferences, const MIStartupHooks& hooks,
                const std::function<void()>& closeDocument) {
  // Saved before anything is closed, so a preference changed while the document closes is not part
  // of this save.
  preferences.saveToUserSettings();
  if (closeDocument) closeDocument();
  // The host goes with the engine; its hooks point at objects the caller is about to free.
  engine.SetHostObjectAccess(nullptr);
  engine.SetHostViewFactory(nullptr);
  // The tick listener, the dialogs and the presenters are still installed here, so the engine can
  // use them while it stops.
  engine.Deinitialize();
  LogUserCommand("TVostMediaEngine::Deinitialize");
  if (hooks.services != nullptr) preferences.releaseEngine(*hooks.services);
  engine.UnsubscribeFromTicks(hooks.services, hooks.tickListener);
  engine.InstallViewFactory(nullptr);
  engine.InstallOfflineDialogs(nullptr);
  // The presenters go last, so the steps above can still show progress or an alert.
  engine.SetProgressPresenter(nullptr);
  engine.SetDialogPresenter(nullptr);
}

std::string MIPrepareUserCommandsLog() {
  const std::string folder = ZzGetLogFileFolder().getStdString();
  chmod(folder.c_str(), 0700);
  // The name is appended without a separator, so the folder has to end in a slash: "/logs/" gives
  // "/logs/Strovane-AV.txt".
  const std::string path = folder + "Strovane-AV.txt";
  // O_APPEND without O_TRUNC keeps what earlier runs wrote, and O_NOFOLLOW makes the open fail if
  // the name is a symbolic link.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return {};
  // The mode given to open applies only to a file it creates; this also narrows one that already
  // existed.
  fchmod(fd, 0600);
  // The descriptor served only to create the file and set its mode; the caller gets the path
  // alone.
  close(fd);
  return path;
}
