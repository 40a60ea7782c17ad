// Start-up and shut-down: the order of the installs against a recording engine, the device
// and buffer-size fallbacks with their alerts, the synchronisation tick's subscription, and
// the real engine on the null audio device with every hook installed once and removed again.
#include "App/MIStartup.h"

#include <QAbstractButton>
#include <QMainWindow>
#include <QMessageBox>
#include <QMenuBar>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "App/MIApplicationShell.h"
#include "MIApplicationShellTestSupport.h"
#include "Source/MI/Shell/MIStartingPoint.h"
#include "App/MIStartupPreferencesStore.h"
#include "App/QtWidgetTestSupport.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Shell/MIDocumentController.h"
#include "Source/Vost/_ME/MECoreAudioPlayer.h"
#include "OfflineProcessing/OfflineAudioProcessorDialogs.h"
#include "Platform/Audio/AudioHardware.h"
#include "Source/MI/Model/MISyncTickHandler.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIMenuActions.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Timeline/MIMainViewController.h"
#include <QMenu>
#include "Source/MI/Shell/MIModalRun.h"
#include "Source/MI/Shell/MIShellApplication.h"
#include "Source/QUEX/QUEXHostServices.h"
#include "Source/QUEX/TQUEXHost.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzDialogs.h"
#include "Zz/ZzUserCommandLog.h"
#include "support/MIPortFakes.h"
#include "support/NoiseWave.h"
#include "support/TestFolder.h"

using namespace mi_app_test;

namespace {

// The notification code that CountingListener counts and that RecordingEngine sends from within
// Initialize.
constexpr unsigned long kTick = 1976;

// An engine that records what start-up and shut-down ask of it, in order.
class RecordingEngine final : public MIEngineFacade {
 public:
  // RecordingPreferences appends to this same list, so one comparison covers the order of engine
  // calls and preference calls together.
  std::vector<std::string> calls;
  // Maps a stored string code to a device ID. A code that is not here answers 0, which start-up
  // treats as a device that is not available; tests remove "usb" to unplug it.
  std::map<std::string, unsigned long> devices{{"default", 1}, {"usb", 7}};
  // The buffer size Initialize writes back on success. Setting it apart from the requested size
  // plays a device that cannot use the stored one.
  unsigned long acceptedFrames = 512;
  VostErr initializeError;

  void SetUserCommandsLogFileName(const char* path) override { calls.push_back(std::string("log ") + (path ? path : "")); }
  // Installing and removing are logged under different words, chosen by whether the pointer is
  // null. The other install methods do the same, so the shut-down list can tell a removal from a
  // second install.
  void SetDialogPresenter(ZzDialogPresenter* p) override { calls.push_back(p ? "dialogs" : "dialogs off"); }
  void SetProgressPresenter(MIProgressBarDlgPresenter* p) override { calls.push_back(p ? "progress" : "progress off"); }
  unsigned long DeviceIDFromStringCode(const ZzString& code) override {
    // Looked up with find, because operator[] would add the unknown code to the map and make the
    // device seem present later.
    const auto it = devices.find(code.getStdString());
    return it != devices.end() ? it->second : 0;
  }
  ZzString DefaultOutputStringCode() override { return ZzString("default"); }
  VostErr Initialize(MEApplicationServices* services, unsigned long device, unsigned long* frames) override {
    // Logged before the size is overwritten, so the entry shows what start-up asked for:
    // "Initialize 7 100" even when 256 is accepted.
    calls.push_back("Initialize " + std::to_string(device) + " " + std::to_string(*frames));
    // The synchronisation thread ticks at once.
    services->Notify(kTick, nullptr);
    // On failure the caller's size stays untouched, as the case of a device that fails to open
    // needs: 100 goes in and 100 remains stored.
    if (initializeError.IsOK()) *frames = acceptedFrames;
    return initializeError;
  }
  void SubscribeToTicks(MEApplicationServices* services, ZzListener* listener) override {
    calls.push_back("subscribe");
    // Really subscribes the listener and does not just log it, so that a later Notify on the
    // services shows whether ticks arrive.
    services->Subscribe(listener);
  }
  void UnsubscribeFromTicks(MEApplicationServices* services, ZzListener* listener) override {
    calls.push_back("unsubscribe");
    services->Unsubscribe(listener);
  }
  void InstallOfflineDialogs(OfflineAudioProcessorDialogs* d) override { calls.push_back(d ? "offline" : "offline off"); }
  void InstallViewFactory(QUEXViewFactory* f) override { calls.push_back(f ? "view factory" : "view factory off"); }
  bool SetHostViewFactory(QUEXViewFactory* f) override {
    calls.push_back(f ? "host view factory" : "host view factory off");
    return true;
  }
  bool SetHostObjectAccess(QUEXObjectAccess* a) override {
    calls.push_back(a ? "host object access" : "host object access off");
    return true;
  }
  void Deinitialize() override { calls.push_back("Deinitialize"); }
};

class RecordingPreferences final : public MIStartupPreferences {
 public:
  // Borrows the engine's call list without owning it; the list has to outlive this object.
  explicit RecordingPreferences(std::vector<std::string>* calls) : fCalls(calls) {}
  // The stored device code and buffer size are public, so tests set and check them directly. The
  // setters change them without a log entry; only applyTo and saveToUserSettings show up in the
  // call order.
  std::string code = "usb";
  unsigned long frames = 512;

  ZzString audioOutputDeviceStringCode() const override { return ZzString(code.c_str()); }
  void setAudioOutputDeviceStringCode(const ZzString& c) override { code = c.getStdString(); }
  unsigned long audioOutputDeviceBufferNbFrames() const override { return frames; }
  void setAudioOutputDeviceBufferNbFrames(unsigned long f) override { frames = f; }
  void applyTo(MEApplicationServices&) const override { fCalls->push_back("preferences to engine"); }
  void saveToUserSettings() override { fCalls->push_back("save preferences"); }

 private:
  std::vector<std::string>* fCalls;
};

struct CountingListener final : ZzListener {
  int ticks = 0;
  // Other codes leave the count alone, which lets a test send kTick + 1 and expect no change.
  void NotificationReceived(ZzBroadcaster*, unsigned long code, void*) override { ticks += code == kTick ? 1 : 0; }
};

// Distinct non-null stand-ins for the objects start-up installs; the recording engine
// never touches them.
template <class T>
T* Dummy(int n) {
  // Each type T gets its own eight bytes, so n must stay from 0 to 7; the fixture uses 0 to 4. The
  // result may be compared and passed on but not dereferenced, as no T lives there.
  static char storage[8];
  return reinterpret_cast<T*>(&storage[n]);
}

class MIStartupTest : public ::testing::Test {
 protected:
  MIStartupHooks Hooks() {
    MIStartupHooks hooks;
    hooks.userCommandsLogPath = "/private/log.txt";
    hooks.dialogs = Dummy<ZzDialogPresenter>(0);
    hooks.progress = Dummy<MIProgressBarDlgPresenter>(1);
    hooks.services = &fServices;
    hooks.offlineDialogs = Dummy<OfflineAudioProcessorDialogs>(2);
    hooks.viewFactory = Dummy<QUEXViewFactory>(3);
    hooks.objectAccess = Dummy<QUEXObjectAccess>(4);
    hooks.tickListener = &fListener;
    return hooks;
  }

  void TearDown() override {
    // The log file name is global state and would otherwise carry over into the next test.
    ZzSetUserCommandsLogFileName(nullptr);
    // Members are destroyed in reverse order, so fListener goes before fServices. Unsubscribing
    // here keeps the services from holding a pointer to a listener that is gone, whatever the test
    // did.
    fServices.Unsubscribe(&fListener);
  }

  mi_test::AlertRecorder fAlerts;
  RecordingEngine fEngine;
  // Takes the address of fEngine.calls, so fEngine has to be declared before it.
  RecordingPreferences fPreferences{&fEngine.calls};
  MEApplicationServices fServices;
  CountingListener fListener;
};

TEST_F(MIStartupTest, StartUpInstallsEveryHookOnceInOrderAndTicksReachOnlyTheSubscribedListener) {
  const MIStartupResult result = MIStartUp(fEngine, fPreferences, Hooks());
  // Compares the complete list, so a call that is missing, repeated or out of place fails. The
  // stored code "usb" resolves to device 7, the preferences reach the services before Initialize,
  // and the subscription comes after it.
  EXPECT_EQ(fEngine.calls, (std::vector<std::string>{"log /private/log.txt", "dialogs", "progress",
                                                     "preferences to engine", "Initialize 7 512", "subscribe",
                                                     "offline", "view factory", "host view factory",
                                                     "host object access"}));
  EXPECT_TRUE(result.initializeError.IsOK());
  EXPECT_EQ(result.deviceID, 7u);
  EXPECT_TRUE(fAlerts.fMessages.empty());
  // The tick sent while the engine started found nobody listening.
  EXPECT_EQ(fListener.ticks, 0);
  // Two codes are sent and one tick is expected, which proves both that the subscription works and
  // that the listener filters by code.
  fServices.Notify(kTick, nullptr);
  fServices.Notify(kTick + 1, nullptr);
  EXPECT_EQ(fListener.ticks, 1);
}

TEST_F(MIStartupTest, DeviceAndBufferFallbacksAlertAsTheStoredPreferencesRequire) {
  // The fields from name to error set the scene; alerts, codeAfter, framesAfter and initialize are
  // what must come out of it.
  struct Case {
    const char* name;
    std::string code;
    unsigned long frames;
    bool usbPlugged;
    unsigned long accepted;
    VostErr error;
    std::vector<std::string> alerts;
    std::string codeAfter;
    unsigned long framesAfter;
    // A request for 100 frames answered with 256 is stored as 256 with an alert, while a request
    // for 0 takes the 256 without one. If "usb" is missing, device 1 is used and "default" stored;
    // the size stays at 100 although the engine accepted 256, so that the user gets just the
    // device alert.
    std::string initialize;
  } const cases[] = {
      {"all accepted", "usb", 512, true, 512, {}, {}, "usb", 512, "Initialize 7 512"},
      {"a zero buffer replaced silently", "usb", 0, true, 256, {}, {}, "usb", 256, "Initialize 7 0"},
      {"an unusable buffer reverted", "usb", 100, true, 256, {}, {kMIBufferSizeRevertedMessage}, "usb", 256,
       "Initialize 7 100"},
      {"a missing device and an unusable buffer: only the device alert", "usb", 100, false, 256, {},
       {kMIDeviceUnavailableMessage}, "default", 100, "Initialize 1 100"},
      {"the device fails to open: no player, stored size kept", "usb", 100, true, 256,
       VostErr{kCoreAudioError, -50}, {kMIDeviceUnavailableMessage}, "usb", 100, "Initialize 7 100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is shared by all cases, so the calls, alerts, preferences and engine answers are
    // set anew in each round.
    fEngine.calls.clear();
    fAlerts.fMessages.clear();
    fPreferences.code = c.code;
    fPreferences.frames = c.frames;
    fEngine.devices = {{"default", 1}};
    if (c.usbPlugged) fEngine.devices["usb"] = 7;
    fEngine.acceptedFrames = c.accepted;
    fEngine.initializeError = c.error;
    const MIStartupResult result = MIStartUp(fEngine, fPreferences, Hooks());
    // Every MIStartUp subscribes the same listener again, so it is taken off before the next case.
    fServices.Unsubscribe(&fListener);
    EXPECT_EQ(std::vector<std::string>(fAlerts.fMessages.begin(), fAlerts.fMessages.end()), c.alerts);
    EXPECT_EQ(fPreferences.code, c.codeAfter);
    EXPECT_EQ(fPreferences.frames, c.framesAfter);
    EXPECT_EQ(result.initializeError, c.error);
    // Checks only that the expected request is among the calls; the full order is the subject of
    // the test before.
    EXPECT_NE(std::find(fEngine.calls.begin(), fEngine.calls.end(), c.initialize), fEngine.calls.end());
    // The engine's failure changes nothing of what is installed after it.
    EXPECT_EQ(fEngine.calls.back(), "host object access");
  }
}

TEST_F(MIStartupTest, WithNoOutputDeviceAtAllTheEngineStartsOnDeviceZero) {
  // With an empty map the default code resolves to 0 as well. Start-up still goes on with device
  // 0, reports the fallback and stores the default code.
  fEngine.devices.clear();
  const MIStartupResult result = MIStartUp(fEngine, fPreferences, Hooks());
  EXPECT_EQ(result.deviceID, 0u);
  EXPECT_TRUE(result.deviceFellBack);
  EXPECT_EQ(fAlerts.fMessages, std::vector<std::string>{kMIDeviceUnavailableMessage});
  EXPECT_EQ(fPreferences.code, "default");
}

TEST_F(MIStartupTest, ShutDownSavesThePreferencesAndClosesTheDocumentBeforeTheEngineStops) {
  MIStartUp(fEngine, fPreferences, Hooks());
  // Drops the entries from start-up, so the list below holds shut-down alone.
  fEngine.calls.clear();
  // The callback stands in for closing the document and writes into the same list, which fixes its
  // place between saving the preferences and stopping the engine.
  MIShutDown(fEngine, fPreferences, Hooks(), [this] { fEngine.calls.push_back("close document"); });
  // What was set on the host is taken off while the engine is still up; the tick listener and the
  // other hooks follow after Deinitialize. Someone adding a hook has to decide on which side of
  // that call its removal belongs.
  EXPECT_EQ(fEngine.calls,
            (std::vector<std::string>{"save preferences", "close document", "host object access off",
                                      "host view factory off", "Deinitialize", "unsubscribe", "view factory off",
                                      "offline off", "progress off", "dialogs off"}));
  // A tick sent after shut-down must find no listener, so the count stays at 0.
  fServices.Notify(kTick, nullptr);
  EXPECT_EQ(fListener.ticks, 0);
}

// ---- the real engine ----

TEST_F(MIApplicationShellTest, AfterStartUpEveryEngineHookIsInstalledAndShutDownRemovesThem) {
  ASSERT_NE(MIShellApplication::instance(), nullptr);
  MIRealEngineFacade engine;
  MIStartupPreferencesStore preferences;
  const std::string logPath = fFolder.File("Strovane-AV.txt");
  {
    MIApplicationShell shell(*MIShellApplication::instance(), engine, preferences);
    const MIStartupResult result = shell.startUp(logPath);
    EXPECT_TRUE(result.initializeError.IsOK());
    EXPECT_TRUE(TVostMediaEngine::IsAlive());

    ASSERT_NE(UserCommandsLogFileName, nullptr);
    EXPECT_EQ(std::string(UserCommandsLogFileName), logPath);
    // The setter returns the presenter it replaces. The test reads the installed one by setting
    // null for a moment and puts it back two lines below, before anything can need a dialog.
    ZzDialogPresenter* presenter = ZzSetDialogPresenter(nullptr);
    EXPECT_EQ(presenter, shell.hooks().dialogs);
    ZzSetDialogPresenter(presenter);
    EXPECT_NE(shell.hooks().progress, nullptr);
    // The cast compares addresses as the presenter base class, which in an object with several
    // bases can differ from the address of the object itself.
    EXPECT_EQ(MIProgressBarDlgManager::GetPresenter(), static_cast<MIProgressBarDlgPresenter*>(&shell.progressWindow()));
    EXPECT_EQ(TVostMediaEngine::ApplicationServices(), &shell.services());
    EXPECT_NE(OfflineAudioProcessorDialogs::Get(), nullptr);
    EXPECT_EQ(OfflineAudioProcessorDialogs::Get(), shell.hooks().offlineDialogs);
    EXPECT_NE(QUEXViewFactory::Installed(), nullptr);
    TQUEXHost* host = TVostMediaEngine::QUEXHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->GetViewFactory(), QUEXViewFactory::Installed());
    EXPECT_NE(host->GetObjectAccess(), nullptr);
    // Exactly one: a second listener would mean that start-up had subscribed twice.
    EXPECT_EQ(TVostMediaEngine::ApplicationServices()->GetNbListeners(), 1);
    // The engine's synchronisation thread reaches the tick handler on this thread, through
    // the listener and the bridge.
    for (int i = 0; i < 300 && shell.tickHandler().ticksHandled() == 0; ++i) QTest::qWait(10);
    // The loop above waits up to 300 times 10 ms, about 3 seconds, and stops at the first tick. It
    // uses qWait because ticks from the other thread are handled only while this thread processes
    // events.
    EXPECT_GT(shell.tickHandler().ticksHandled(), 0u);

    // Every installed hook and the engine's answer are in the log.
    const std::string log = ReadFile(logPath);
    // The log is read while the engine is running, so these entries come from start-up; the one
    // for Deinitialize is looked for after shut-down.
    for (const char* line : {"ZzSetUserCommandsLogFileName", "ZzSetDialogPresenter",
                             "MIProgressBarDlgManager::SetPresenter", "TVostMediaEngine::Initialize",
                             "-> kVostOK", "OfflineAudioProcessorDialogs::Install", "QUEXViewFactory::Install",
                             "TQUEXHost::SetViewFactory (set)", "TQUEXHost::SetObjectAccess (set)",
                             "synchronisation tick listener (set)"})
      EXPECT_NE(log.find(line), std::string::npos) << line;

    // The menus and the key commands are in place; Ctrl+Q ends the event loop normally.
    EXPECT_EQ(MIShellApplication::instance()->keyCommands().size(), 9u);
    const QMenuBar& bar = *shell.window().menuBar();
    // Items carrying this tag must be gone from the menu bar once start-up is done, so the search
    // has to come back empty.
    EXPECT_EQ(MIActionRegistry::searchForMenuItemWithTag(bar, kMIRemovedAtStartUpTag), nullptr);
    EXPECT_TRUE(shell.actions().action(MIActionId::kQuit)->isEnabled());
    shell.window().show();
    // The key press below acts as a shortcut, which Qt delivers only in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell.window()));
    // Queued with no delay so that the key arrives once exec is running; a quit requested before
    // the loop starts would have no effect.
    QTimer::singleShot(0, [&] { QTest::keyClick(&shell.window(), Qt::Key_Q, Qt::ControlModifier); });
    // If Ctrl+Q does not end the loop, this does after 10 seconds with code 3, and the check for 0
    // fails where the test would otherwise hang.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(3); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    // Leaving the event loop does not save by itself. The count goes from 0 to 1 only through
    // shutDown.
    EXPECT_EQ(preferences.saves(), 0);
    shell.shutDown();
    EXPECT_EQ(preferences.saves(), 1);
  }
  // From here on the shell is both shut down and destroyed, and each global that start-up filled
  // must be back at null or empty.
  EXPECT_FALSE(TVostMediaEngine::IsAlive());
  EXPECT_EQ(TVostMediaEngine::ApplicationServices(), nullptr);
  EXPECT_EQ(OfflineAudioProcessorDialogs::Get(), nullptr);
  EXPECT_EQ(QUEXViewFactory::Installed(), nullptr);
  EXPECT_EQ(MIProgressBarDlgManager::GetPresenter(), nullptr);
  EXPECT_EQ(MIShellApplication::instance()->keyCommands().size(), 0u);
  EXPECT_NE(ReadFile(logPath).find("TVostMediaEngine::Deinitialize"), std::string::npos);
  // The path lies in the test's own folder, so the global name is cleared before that folder goes.
  ZzSetUserCommandsLogFileName(nullptr);
}

// A device the engine cannot use: no player, and still a shell in which a document is
// made, edited, saved and read back.

TEST_F(MIApplicationShellTest, AnUnusableDeviceLeavesNoPlayerAndAShellThatMakesEditsAndSavesDocuments) {
  AudioNullDeviceConfig broken;
  broken.name = "Encoded Output";
  broken.formatFlags = 0;
  broken.bitsPerChannel = 16;
  broken.formatID = 0x61632D33;  // not linear PCM
  fBrokenDevice = AudioHardware::AddNullDevice(broken);
  // Made the default output so that start-up meets this device when it looks for one to open.
  ASSERT_EQ(AudioHardware::SetDefaultOutputDevice(fBrokenDevice), kAudioStatusOK);

  MIRealEngineFacade engine;
  MIStartupPreferencesStore preferences;
  MIApplicationShell shell(*MIShellApplication::instance(), engine, preferences);
  QString alert;
  // Scheduled before startUp, because the alert is modal and comes up inside that call. The lambda
  // copies the text out, as the box is gone by the time the test can check it.
  WhenModalShows<QMessageBox>([&](QMessageBox& box) {
    // The box holds its text as HTML, so it is turned into plain text before it is compared with
    // the message constant.
    alert = QTextDocumentFragment::fromHtml(box.informativeText()).toPlainText();
    box.buttons().front()->click();
  });
  const MIStartupResult result = shell.startUp(fFolder.File("Strovane-AV.txt"));
  EXPECT_FALSE(result.initializeError.IsOK());
  EXPECT_EQ(alert.toStdString(), kMIDeviceUnavailableMessage);
  // The failure costs the player alone: the engine stays alive and its host keeps its object
  // access, on which the rest of the test builds.
  EXPECT_EQ(TVostMediaEngine::CoreAudioPlayer(), nullptr);
  EXPECT_TRUE(TVostMediaEngine::IsAlive());
  EXPECT_NE(TVostMediaEngine::QUEXHost()->GetObjectAccess(), nullptr);

  ScriptedNewDocument dialogs;
  dialogs.path = fFolder.File("Song");
  // Answers the file dialogs from a script, so New Document gets the path "Song" without waiting
  // for a person. The package is later found under that name with ".ZOK" added.
  shell.documents().setFileDialogs(&dialogs);
  shell.openCommandLineDocuments({});
  // With no document the first window is the starting point.
  EXPECT_TRUE(shell.window().isVisible());
  EXPECT_EQ(shell.window().centralWidget(), shell.startingPoint().panel());
  EXPECT_TRUE(shell.startingPoint().panel()->isVisible());
  // Item states are refreshed by validate. The test calls it before using an item whose state
  // depends on what has just changed.
  shell.actions().validate();
  // New Document goes through the starting point: its properties dialog, then the name.
  WhenModalShows<QDialog>([](QDialog& properties) { properties.accept(); });
  shell.actions().action(MIActionId::kNewDocument)->trigger();
  MIDivirizDocument* document = shell.documents().currentDocument();
  ASSERT_NE(document, nullptr);
  // The first window gives way to the document's own and returns when the document is closed, as
  // checked further down.
  EXPECT_FALSE(shell.window().isVisible());
  // "[*]" is Qt's placeholder for the mark of a modified document; windowTitle returns it as
  // written and not as drawn.
  EXPECT_EQ(document->window()->windowTitle(), "Song[*]");
  // No validate call lies between the trigger and this check, so opening a document has to refresh
  // the item by itself.
  EXPECT_FALSE(shell.actions().action(MIActionId::kNewDocument)->isEnabled());

  document->model()->addMarkerAtTime(4410);
  // The marker was added straight to the model, so the document is marked as edited by hand; Save
  // is expected to be enabled after that.
  document->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  shell.actions().validate();
  QAction* save = shell.actions().action(MIActionId::kSave);
  ASSERT_TRUE(save->isEnabled());
  save->trigger();
  EXPECT_FALSE(document->isDocumentEdited());
  shell.actions().action(MIActionId::kClose)->trigger();
  EXPECT_FALSE(shell.documents().hasDocument());
  EXPECT_TRUE(shell.window().isVisible());

  // Launched with a package, the application shows the document's window, not its first.
  shell.openCommandLineDocuments({fFolder.File("Song.ZOK/")});
  // Fetched anew, because the earlier pointer belongs to the document that was closed. The path
  // given above ends in a slash, and the package has to open all the same.
  document = shell.documents().currentDocument();
  ASSERT_NE(document, nullptr);
  EXPECT_FALSE(shell.window().isVisible());
  EXPECT_TRUE(document->window()->isVisible());
  // The one marker set before saving proves that the content was written and read back, not merely
  // that a window opened.
  EXPECT_EQ(document->model()->getMarkerCount(), 1);
  shell.shutDown();
  EXPECT_FALSE(shell.documents().hasDocument());
}

// File > Import through the real shell: the chosen sound becomes one clip of the top-level
// container, Undo takes it away, Redo brings it back, and it is in the package once saved
// and opened again. A media file after the package on the command line is imported too.
TEST_F(MIApplicationShellTest, ImportedSoundIsOneUndoableClipThatSurvivesSaveAndReopen) {
  MIRealEngineFacade engine;
  MIStartupPreferencesStore preferences;
  MIApplicationShell shell(*MIShellApplication::instance(), engine, preferences);
  shell.startUp(fFolder.File("Strovane-AV.txt"));
  const std::string wave = fFolder.File("tone.wav");
  ASSERT_TRUE(WriteNoiseWaveFile(wave, 24000, 7));

  ScriptedNewDocument dialogs;
  dialogs.path = fFolder.File("Song");
  shell.documents().setFileDialogs(&dialogs);
  int asked = 0;
  // Takes the place of the file chooser. The counter shows that the Import command asks once for
  // its files.
  shell.chooseImportFiles = [&] {
    ++asked;
    return std::vector<std::string>{wave};
  };
  shell.actions().validate();
  // There is no document yet to import into, so the item has to be disabled.
  EXPECT_FALSE(shell.actions().action(MIActionId::kImport)->isEnabled());
  WhenModalShows<QDialog>([](QDialog& properties) { properties.accept(); });
  shell.actions().action(MIActionId::kNewDocument)->trigger();
  MIDivirizDocument* document = shell.documents().currentDocument();
  ASSERT_NE(document, nullptr);
  MIObject* top = document->topLevelContainer();
  ASSERT_NE(top, nullptr);
  // Counted first, so the checks below speak of one clip more or less and do not depend on what a
  // new document contains.
  const size_t before = top->getChildren().size();
  shell.actions().validate();
  ASSERT_TRUE(shell.actions().action(MIActionId::kImport)->isEnabled());
  shell.actions().action(MIActionId::kImport)->trigger();
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(top->getChildren().size(), before + 1);
  EXPECT_EQ(top->getChildren().back()->WSObject()->GetName(), std::string("tone.wav"));
  EXPECT_TRUE(document->isDocumentEdited());

  // The import has changed what can be undone, so the items are refreshed before Undo is
  // triggered, and again before Redo and Save.
  shell.actions().validate();
  shell.actions().action(MIActionId::kUndo)->trigger();
  EXPECT_EQ(top->getChildren().size(), before);
  shell.actions().validate();
  shell.actions().action(MIActionId::kRedo)->trigger();
  EXPECT_EQ(top->getChildren().size(), before + 1);

  shell.actions().validate();
  shell.actions().action(MIActionId::kSave)->trigger();
  // Saving clears the edited state, so Close below has no unsaved changes to ask about.
  EXPECT_FALSE(document->isDocumentEdited());
  shell.actions().action(MIActionId::kClose)->trigger();
  // Stops here if the document is still open. From this point neither document nor top may be used
  // until they are fetched again.
  ASSERT_FALSE(shell.documents().hasDocument());

  // Reopened with a second copy of the sound after it: the saved clip and the new one.
  shell.openCommandLineDocuments({fFolder.File("Song.ZOK"), wave});
  document = shell.documents().currentDocument();
  ASSERT_NE(document, nullptr);
  // One clip was saved and one came from the command line, which makes before + 2.
  EXPECT_EQ(document->topLevelContainer()->getChildren().size(), before + 2);
  // A single undo takes away the clip from the command line and leaves the saved one, so that
  // import is a step of its own in the history of the reopened document.
  EXPECT_TRUE(document->undo());
  EXPECT_EQ(document->topLevelContainer()->getChildren().size(), before + 1);
  shell.shutDown();
}

// A package whose archive cannot be read and that has no backup, opened as a double-click
// opens it: the user sees an alert that names the package and why, and gets the starting
// point back, with the package left as it was.
TEST_F(MIApplicationShellTest, APackageThatCannotBeReadIsNamedInAnAlertWithTheReason) {
  MIRealEngineFacade engine;
  MIStartupPreferencesStore preferences;
  MIApplicationShell shell(*MIShellApplication::instance(), engine, preferences);
  shell.startUp(fFolder.File("Strovane-AV.txt"));
  const std::string package = fFolder.File("Damaged.ZOK");
  std::filesystem::create_directory(package);
  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file before the package is opened.
  std::ofstream(package + "/project.zov") << "not an archive";

  QString question;
  QString reason;
  // Stays 0 if no alert appears, so the check for 1 also catches a failure that is passed over in
  // silence.
  int shown = 0;
  WhenModalShows<QMessageBox>([&](QMessageBox& box) {
    ++shown;
    question = box.text();
    reason = box.informativeText();
    box.buttons().front()->click();
  });
  shell.openCommandLineDocuments({package});
  EXPECT_EQ(shown, 1);
  // The text is escaped for HTML, which is why the quotation marks are looked for as &quot;.
  EXPECT_TRUE(question.contains("Unable to open document &quot;Damaged.ZOK&quot;")) << question.toStdString();
  EXPECT_TRUE(reason.contains("The document &quot;Damaged.ZOK&quot; could not be opened: its archive is damaged"))
      << reason.toStdString();
  EXPECT_FALSE(shell.documents().hasDocument());
  EXPECT_TRUE(shell.window().isVisible());
  // Opening must not rewrite an archive it could not read, so the bytes are compared with those
  // written above.
  EXPECT_EQ(ReadFile(package + "/project.zov"), "not an archive");
  shell.shutDown();
}

// A file of the open package named after it on the command line (its own master movie) is
// refused as Add Media Files and drops refuse it, with the same alert; a sound after it is
// still imported.
TEST_F(MIApplicationShellTest, AFileOfTheOpenPackageOnTheCommandLineIsRefusedAsAnImportOfItWouldBe) {
  MIRealEngineFacade engine;
  MIStartupPreferencesStore preferences;
  MIApplicationShell shell(*MIShellApplication::instance(), engine, preferences);
  shell.startUp(fFolder.File("Strovane-AV.txt"));
  const std::string wave = fFolder.File("tone.wav");
  ASSERT_TRUE(WriteNoiseWaveFile(wave, 24000, 7));
  ScriptedNewDocument dialogs;
  dialogs.path = fFolder.File("Song");
  shell.documents().setFileDialogs(&dialogs);
  WhenModalShows<QDialog>([](QDialog& properties) { properties.accept(); });
  shell.actions().action(MIActionId::kNewDocument)->trigger();
  ASSERT_NE(shell.documents().currentDocument(), nullptr);
  // The document is created and closed again only to leave a real package on disk, with its master
  // movie inside.
  shell.actions().action(MIActionId::kClose)->trigger();
  ASSERT_FALSE(shell.documents().hasDocument());
  const std::string package = fFolder.File("Song.ZOK");
  // Makes sure the movie exists; otherwise the refusal below could be caused by a missing file and
  // not by its place in the package.
  ASSERT_TRUE(std::filesystem::exists(package + "/Master.mov"));

  QString text;
  int shown = 0;
  WhenModalShows<QMessageBox>([&](QMessageBox& box) {
    ++shown;
    text = box.text() + "\n" + box.informativeText();
    box.buttons().front()->click();
  });
  // The refused file stands between the package and the sound, so the sound arrives only if the
  // refusal does not end the list.
  shell.openCommandLineDocuments({package, package + "/Master.mov", wave});
  MIDivirizDocument* document = shell.documents().currentDocument();
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(text.contains("The file lies inside the document &quot;Song&quot;, which cannot import its own files."))
      << text.toStdString();
  EXPECT_TRUE(text.contains("Unable to open file &quot;Master.mov&quot;.")) << text.toStdString();
  // The single child is the sound: the movie left nothing behind in the container.
  ASSERT_EQ(document->topLevelContainer()->getChildren().size(), 1u);
  EXPECT_EQ(document->topLevelContainer()->getChildren().back()->WSObject()->GetName(), std::string("tone.wav"));
  shell.shutDown();
}

// Goes from the selection to the menu and on to the document and back. Each stage changes the
// state, calls validate and then reads titles and enabled states from the same QAction objects
// that the menus show.
TEST_F(MIApplicationShellTest, TheMenusFollowTheSelectionAndEachItemSendsWhatItShows) {
  MIRealEngineFacade engine;
  MIStartupPreferencesStore preferences;
  MIApplicationShell shell(*MIShellApplication::instance(), engine, preferences);
  shell.startUp(fFolder.File("Strovane-AV.txt"));
  // Start-up filled the run-time menus.
  EXPECT_EQ(shell.actions().menu(MIActionId::kProcessorMenu)->actions().size(), 45);
  EXPECT_GE(shell.actions().menu(MIActionId::kVirtualOutputMenu1)->actions().size(), 96);
  const std::string wave = fFolder.File("tone.wav");
  ASSERT_TRUE(WriteNoiseWaveFile(wave, 24000, 7));
  ScriptedNewDocument dialogs;
  dialogs.path = fFolder.File("Song");
  shell.documents().setFileDialogs(&dialogs);
  WhenModalShows<QDialog>([](QDialog& properties) { properties.accept(); });
  shell.actions().action(MIActionId::kNewDocument)->trigger();
  MIDivirizDocument* document = shell.documents().currentDocument();
  ASSERT_NE(document, nullptr);
  const size_t empty = document->topLevelContainer()->getChildren().size();
  // Calls the import directly, with no file chooser in between.
  EXPECT_TRUE(shell.importFiles({wave}));
  ASSERT_EQ(document->topLevelContainer()->getChildren().size(), empty + 1);
  // A plain pointer into a list that owns its objects, good only as long as the clip stays in the
  // container. It is last used before the first undo below.
  MIObject* clip = document->topLevelContainer()->getChildren().back().get();
  MIMenuActions& menus = shell.menuActions();
  QAction* selectAll = menus.item(QStringLiteral("selectAll:"));
  QAction* mute = menus.item(QStringLiteral("mute:"));
  QAction* render = menus.item(QStringLiteral("renderClip:"));
  shell.actions().validate();
  ASSERT_TRUE(selectAll->isEnabled());
  // The clip exists but is not selected, and that alone has to keep Mute disabled.
  EXPECT_FALSE(mute->isEnabled());
  selectAll->trigger();
  ASSERT_EQ(document->windowController()->selection()->count(), 1);
  shell.actions().validate();
  ASSERT_TRUE(mute->isEnabled());
  EXPECT_EQ(mute->text(), QStringLiteral("Mute"));
  // Either title will do here; the check is only that validate gave the item one of the two.
  EXPECT_TRUE(render->text() == QStringLiteral("Render Clip") || render->text() == QStringLiteral("Un-Render Clip"));
  mute->trigger();
  EXPECT_TRUE(clip->WSObject()->IsMutedFlag());
  // The title follows the clip's state at this call, not at the moment of muting.
  shell.actions().validate();
  EXPECT_EQ(mute->text(), QStringLiteral("Un-Mute"));
  // The item sends the meaning its title shows: "Un-Mute" un-mutes...
  mute->trigger();
  EXPECT_FALSE(clip->WSObject()->IsMutedFlag());
  // ...and so does any title but "Mute": on an unmuted clip that changes nothing.
  mute->setText(QStringLiteral("mute"));
  // Called directly, with no validate after setText, since that would put the proper title back
  // and the odd one would not be tried.
  menus.perform(mute);
  EXPECT_FALSE(clip->WSObject()->IsMutedFlag());

  // A processor chosen from the Effect menu is one undoable object, of that effect.
  const auto processors = [document] {
    // Walks the tree with its own stack. Each object taken off has its children checked and
    // pushed, so a processor is found at any depth; the top-level container itself is not checked.
    std::vector<const MIObject*> found;
    std::vector<const MIObject*> open{document->topLevelContainer()};
    while (!open.empty()) {
      const MIObject* object = open.back();
      open.pop_back();
      for (const auto& child : object->getChildren()) {
        if (child->WSObject()->GetType() == VostWSObjType::kAudioProcessor) found.push_back(child.get());
        open.push_back(child.get());
      }
    }
    return found;
  };
  ASSERT_TRUE(processors().empty());
  // Remembered so that one undo can be shown to bring back both the empty tree and the former
  // command name. Had the effect left two steps, the name would still differ.
  const std::string undoBefore = document->nameOfUndoCommand();
  shell.actions().validate();
  // The check of the name below uses this item's own text, so it does not depend on which effect
  // stands at this place in the menu.
  QAction* effect = shell.actions().menu(MIActionId::kProcessorMenu)->actions().at(3);
  ASSERT_TRUE(effect->isEnabled());
  effect->trigger();
  ASSERT_EQ(processors().size(), 1u);
  // Named after the effect, numbered among its kind ("Bass Maximizer 1").
  EXPECT_EQ(std::string(processors().front()->WSObject()->GetName()).rfind(effect->text().toStdString() + " ", 0), 0u);
  EXPECT_NE(document->nameOfUndoCommand(), undoBefore);
  ASSERT_TRUE(document->undo());
  EXPECT_TRUE(processors().empty());
  EXPECT_EQ(document->nameOfUndoCommand(), undoBefore);
  ASSERT_TRUE(document->redo());
  EXPECT_EQ(processors().size(), 1u);

  // Self-contained: the sound outside the package is copied in and the document saved.
  ZzSetUserCommandsLogFileName(fFolder.File("commands.log").c_str());
  // The log was pointed at a new file just before, so the entry found in it comes from this
  // command and not from start-up.
  menus.perform(menus.item(QStringLiteral("makeDocumentSelfContained:")));
  // The clip and the processor were never saved by the test itself, so a clean state here shows
  // that the command did the saving.
  EXPECT_FALSE(document->isDocumentEdited());
  EXPECT_NE(ReadFile(fFolder.File("commands.log")).find("Make the project self-contained"), std::string::npos);
  shell.shutDown();
}

} // namespace
