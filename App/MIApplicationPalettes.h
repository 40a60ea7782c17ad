#pragma once
// The application's floating palettes over its shell: the registry and each palette, wired
// to the documents, the transport, the engine and the menus. main() makes it after the
// shell and before start-up, calls launchFinished() once the command line was opened, and
// applicationWillTerminate() when the event loop has ended (before the shell shuts down).

#include <memory>

class MIApplicationShell;
class MIUserDefaultsPort;
class MIPaletteController;
class MIPlayStopPauseController;
class MITimePaletteController;
class MIViewerController;
class MIInspectorController;
class MIMixerController;
class MIPerfMeter;
class MIOverviewController;
class QObject;

class MIApplicationPalettes {
public:
  MIApplicationPalettes(MIApplicationShell& shell, MIUserDefaultsPort& defaults);
  ~MIApplicationPalettes();
  MIApplicationPalettes(const MIApplicationPalettes&) = delete;
  MIApplicationPalettes& operator=(const MIApplicationPalettes&) = delete;

  // Shows the remembered palettes when a document is open (else when one comes).
  void launchFinished();
  void applicationWillTerminate();

  MIPaletteController& controller() { return *fController; }
  MIViewerController* viewer() const { return fViewer; }
  MIPlayStopPauseController* playback() const { return fPlayback; }
  MITimePaletteController* time() const { return fTime; }
  MIInspectorController* inspector() const { return fInspector; }
  MIPerfMeter* perfMeter() const { return fPerf; }
  MIMixerController* mixer() const { return fMixer; }
  MIOverviewController* overview() const { return fOverview; }

private:
  void wire();

  MIApplicationShell& fShell;
  std::unique_ptr<MIPaletteController> fController;
  MIViewerController* fViewer = nullptr;
  MIPlayStopPauseController* fPlayback = nullptr;
  MITimePaletteController* fTime = nullptr;
  MIInspectorController* fInspector = nullptr;
  MIMixerController* fMixer = nullptr;
  MIPerfMeter* fPerf = nullptr;
  MIOverviewController* fOverview = nullptr;
  std::unique_ptr<QObject> fConnections;
};
