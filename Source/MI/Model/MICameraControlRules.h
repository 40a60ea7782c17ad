#pragma once
// The rules of the camera's tape transport in the DV capture panel: what a poll of the
// transport state does to the panel's mode, the button highlights and a recording; what a
// tape button sends; which controls are enabled; and how the tape is started before a
// recording. Kept apart from the widgets so the whole table is tested without a display.

#include <chrono>
#include <cstdint>

class AvcTransport;

// The capture panel's modes.
inline constexpr int kMICaptureModePreview = 0;
inline constexpr int kMICaptureModeRecording = 1;
inline constexpr int kMICaptureModeTakePlayback = 2;
inline constexpr int kMICaptureModeIdle = 3;

// Consecutive polls without an answer after which the camera counts as gone.
inline constexpr int kMICameraPollFailureLimit = 3;
// How long a recording waits for the tape's time code to move.
inline constexpr auto kMICameraTimeCodeWait = std::chrono::milliseconds(3000);

inline constexpr char kMICameraDoesNotRespond[] = "The camera does not respond";

// The five tape buttons, on (highlighted) or off.
struct MITapeButtons {
  bool play = false;
  bool stop = false;
  bool pause = false;
  bool fastForward = false;
  bool rewind = false;
  bool operator==(const MITapeButtons&) const = default;
};

enum class MIChange { kKeep, kOn, kOff };

struct MICameraPollOutcome {
  int64_t state = -1;        // the state to keep (the previous one while the camera is missed)
  int failures = 0;          // consecutive polls without an answer
  int mode = 0;              // the panel's mode afterwards
  bool cameraGone = false;   // this poll gave the camera up
  bool stopRecording = false;
  bool highlightsChanged = false;
  MITapeButtons highlights;  // valid when highlightsChanged
  MIChange tapeButtonsEnabled = MIChange::kKeep;
  MIChange blueScreen = MIChange::kKeep;
};

// Whether a transport state is one of the three play states (play, fastest forward and
// fastest reverse while playing).
bool MICameraIsPlayState(int64_t state);
// The tape buttons that show a transport state.
MITapeButtons MITapeButtonHighlights(int64_t state);

// One poll: `previous` is the state kept so far (-1 none), `reading` what the camera answered
// now (kAvcNoAnswer when nothing), `failures` the polls missed in a row before this one.
// A reading that failed keeps the previous state until the third miss in a row; then the
// camera is gone: a recording is stopped and the panel goes idle (a take being played back
// keeps its mode). A camera that leaves play while recording stops the recording, as does a
// camera switched to camera mode.
MICameraPollOutcome MICameraPoll(int mode, int64_t previous, int64_t reading, int failures);

enum class MITapeAction { kPlay, kPause, kStop, kRewind, kFastForward };

struct MITapeActionOutcome {
  bool beep = false;       // refused: nothing is sent
  uint32_t command = 0;    // the command word to send
  int mode = -1;           // the mode to switch to first, or -1 to keep it
};

MITapeActionOutcome MITapeActionFor(MITapeAction action, int mode, int64_t cameraState);

struct MICameraControlsEnabled {
  bool settings = false;
  bool tapeButtons = false;
  bool record = false;
  bool operator==(const MICameraControlsEnabled&) const = default;
};

MICameraControlsEnabled MICameraControlsFor(bool connected, int64_t cameraState);

// Puts the tape in motion for a recording, from the last polled state: a camera in camera
// mode records at once; a tape already playing settles for 0.2 s; otherwise the tape is
// played, given 1 s to start (none from pause), and must show a moving time code within
// kMICameraTimeCodeWait, then settles for 1 s. False when the camera does not respond.
// Waits on the transport's clock.
bool MICameraStartTapeForRecording(AvcTransport& transport, int64_t cameraState);
