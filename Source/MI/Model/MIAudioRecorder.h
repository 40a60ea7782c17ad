#pragma once
// The audio recorder's state machine: it drives the engine's recording manager and keeps
// the list of takes the user sees, with its modes (ready, recording, a take shown), the
// texts and enabling of the window's controls, the elapsed-time, free-space and
// end-of-take timers, and closing with or without importing the marked takes.
//
// The window shows what the recorder holds and forwards its controls' actions; the host
// gives it timers, the beep, the document and the stacking question, so that the rules
// run without a display and on a fake clock.
//
// A recording stops (keeping every frame written) when the engine reports a failure, or
// when the free space of the document's volume falls under MIRecordingSpaceMargin; the
// engine shows its own alert for a failure, the recorder one for the disk. When the failure
// is a new default input device, the recorder moves to that device and keeps every take. Takes are deleted
// only by Discard, by closing after the user confirmed it, or after their import succeeded:
// cancelling the stacking question and a failed import keep every take.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Source/MI/Model/MIAudioRecorderRules.h"
#include "Source/MI/Model/MIGeometry.h"

class MEAudioRecordManager;
class MICommand;
class MIDocumentPort;
class MIPreferences;
class TVostDoc;

enum class MIRecorderTimer { kTime, kFreeSpace, kPlay };

class MIAudioRecorderHost {
 public:
  virtual ~MIAudioRecorderHost() = default;

  // kTime and kFreeSpace repeat, kPlay fires once; starting a running timer restarts it.
  virtual void startRecorderTimer(MIRecorderTimer timer, int64_t milliseconds) = 0;
  virtual void stopRecorderTimer(MIRecorderTimer timer) = 0;
  virtual void beep() {}
  // The mode, take list, texts or enabling changed.
  virtual void controlsChanged() {}
  // The manager moved to another input device (a new default input): rebuild the strips.
  virtual void inputsChanged() {}

  // The document recorded into; null when there is none.
  virtual MIDocumentPort* document() = 0;
  // Where the first imported clip goes.
  virtual MIPoint newObjectLocation() { return {}; }
  // Runs the command for undo; kMICommandDone when it was done.
  virtual long doCmd(MICommand* command) = 0;
  // After a successful import: redraw and scroll to the new clips.
  virtual void importDone() {}
  virtual int stackingMethodPreference();
  virtual int chooseStackingMethod();
};

struct MIAudioRecorderTake {
  long engineIndex = -1;  // the take's index in the manager
  bool marked = false;    // to be imported
};

enum class MIRecorderClose {
  kStay,        // the user went back
  kDiscardAll,  // close and delete every take
  kImport,      // close and import the marked takes
};

class MIAudioRecorder {
 public:
  enum Mode { kReady = 0, kRecording = 1, kTake = 2 };
  static constexpr int64_t kTimeTimerMilliseconds = 1000;
  static constexpr int64_t kFreeSpaceTimerMilliseconds = 5000;

  MIAudioRecorder(MEAudioRecordManager* manager, MIAudioRecorderHost* host, FreeSpaceProbe probe = MIStatvfsFreeSpace);
  ~MIAudioRecorder();
  MIAudioRecorder(const MIAudioRecorder&) = delete;
  MIAudioRecorder& operator=(const MIAudioRecorder&) = delete;

  // The device a string code names now (0: none); the engine's device list by default.
  using DeviceLookup = std::function<unsigned long(const std::string& code)>;
  // The input device of the preference, else the default input (written back into the
  // preference, after a "Warning"); nothing after the "Error" alert when there is none.
  static std::optional<unsigned long> chooseInputDevice(MIPreferences& preferences, const DeviceLookup& lookup = {});
  // Prepares the manager for the document on the device. False after the warning when the
  // device has fewer than two inputs, the manager idle again. A sample-rate mismatch is
  // only a warning.
  bool prepare(TVostDoc* document, unsigned long device);
  // The window opens (or opens again after a failed import): the take list, the texts, the
  // free-space timer and the live monitor.
  void begin();

  // ---- the controls ----
  void record();
  // Stop: ends the recording, or stops and rewinds the take shown.
  void stop();
  void stopRecording();
  void stopTake();
  void playTake();
  void pauseTake();
  void takeSelected(int item);
  void keepTake();
  void keepAllTakes(bool marked);
  void discardTake();
  // The user's wish to close; may ask (discard question, stacking question).
  MIRecorderClose importAndClose();
  MIRecorderClose cancelAndClose();
  // The window closes: ready mode, no timer.
  void cleanup();
  // Deletes every take still listed and puts the manager back to idle, removing the files
  // it recorded or made ready that no clip kept; the document's other files are left to the
  // clean-up of its next save.
  void finalCleanup();
  // Imports the marked takes with the stacking chosen at importAndClose; on success the
  // takes are cleaned up. False when the command failed: the takes are kept.
  bool importSelectedTakes();

  // ---- the timers ----
  void timeTimer();
  void freeSpaceTimer();
  void playTimer();

  // ---- what the window shows ----
  Mode mode() const { return fMode; }
  const std::vector<MIAudioRecorderTake>& takes() const { return fTakes; }
  int currentTakeIndex() const { return fCurrentTakeIndex; }
  bool isPlaying() const { return fPlaying; }
  const std::vector<std::string>& takeItems() const { return fTakeItems; }
  int selectedTakeItem() const { return fSelectedTakeItem; }
  const std::string& durationText() const { return fDurationText; }
  const std::string& freeSpaceText() const { return fFreeSpaceText; }
  bool keepChecked() const { return fKeepChecked; }
  bool takeControlsEnabled() const { return fTakeControlsEnabled; }  // pop-up, Discard, Keep
  bool playEnabled() const { return fPlayEnabled; }
  bool pauseEnabled() const { return fPauseEnabled; }
  bool stopEnabled() const { return fStopEnabled; }
  bool closeEnabled() const { return fCloseEnabled; }                 // Import, Cancel
  bool inputTogglesEnabled() const { return fMode != kRecording; }   // strips' enable and join
  int chosenStacking() const { return fStacking; }
  MEAudioRecordManager* manager() const { return fManager; }

 private:
  void setMode(Mode mode);
  void warnOfRateMismatch();
  // After the engine stopped a recording because another device became the default input:
  // moves the manager and the strips to that device, every take kept. A device without
  // two inputs is refused with the warning of opening, and the manager goes back to the
  // device it had.
  void followDefaultInput();
  void updateTakesPopupButton();
  void finishTake(long engineIndex);
  void checkFreeSpace();
  long enabledInputs() const;
  unsigned long documentRate() const;
  TVostDoc* vostDocument() const;
  void changed();

  MEAudioRecordManager* fManager;
  MIAudioRecorderHost* fHost;
  FreeSpaceProbe fProbe;
  TVostDoc* fPreparedDocument = nullptr;
  Mode fMode = kReady;
  std::vector<MIAudioRecorderTake> fTakes;
  bool fRecording = false;  // a take is being recorded (fCurrentTake)
  int fCurrentTakeIndex = -1;
  bool fPlaying = false;    // the end-of-take timer runs
  int64_t fTime = 0;
  int fStacking = 0;
  std::vector<std::string> fTakeItems;
  int fSelectedTakeItem = -1;
  std::string fDurationText = kMINoDurationText;
  std::string fFreeSpaceText;
  bool fKeepChecked = false;
  bool fTakeControlsEnabled = false;
  bool fPlayEnabled = false;
  bool fPauseEnabled = false;
  bool fStopEnabled = false;
  bool fCloseEnabled = true;
};
