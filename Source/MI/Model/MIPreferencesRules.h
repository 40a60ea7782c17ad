#pragma once
// The rules of the preferences window that are tables and arithmetic: the undo depth
// slider and its caption, the split of a clip duration into minutes,
// seconds and tenths with its range, the rounding of the text scroll speed, the audio
// device menus with the repair of devices that have gone, the change of output device,
// the archive of a chosen default transition, and how long the splash stays up. No
// widgets: the window reads these and shows what they answer.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Movie/QTAtomContainer.h"
#include "Zz/ZzException.h"

class MIPreferences;

// ---- undo depth ----

// The slider's positions, 0 to 10.
inline constexpr int kMIUndoSliderPositions = 11;
// What a position stores: 0, 1, 10, 20, 30, 50, 100, 200, 300, 500, then -1 (no limit);
// a position outside the slider stores 50.
int32_t MIUndoDepthForSliderPosition(int position);
// The position showing a stored depth: the position of a depth of the table, 10 for any
// other (the factory 65536 among them).
int MIUndoSliderPositionForDepth(int32_t depth);
// "Infinite" for -1, "<n> Command" for 1 or less, "<n> Commands" otherwise.
std::string MIUndoDepthCaption(int32_t depth);

// ---- clip durations and scroll speed ----

struct MIDurationFields {
  int minutes = 0;
  int seconds = 0;
  int tenths = 0;
  friend bool operator==(const MIDurationFields&, const MIDurationFields&) = default;
};
// The duration the three fields make, kept within 0.1 to 3599.9 seconds.
float MIClipDurationFromFields(long long minutes, long long seconds, long long tenths);
// The fields a duration shows, truncated in single precision.
MIDurationFields MISplitClipDuration(float seconds);
// The speed to one decimal, as the slider stores it.
float MIRoundScrollSpeed(float speed);

// ---- audio devices ----

// The devices present, as the engine lists them: name and string code, in its order.
struct MIAudioDeviceEntry {
  std::string name;
  std::string code;
};
struct MIAudioDeviceList {
  std::vector<MIAudioDeviceEntry> inputs;
  std::vector<MIAudioDeviceEntry> outputs;
};

inline constexpr char kMIUseDefaultDeviceItem[] = "Use the default device";
inline constexpr char kMIDevicesGoneMessage[] =
    "The Audio Input and Output devices chosen in the preferences cannot be found anymore. The default device will "
    "be used. Please choose another device here if you wish.";
inline constexpr char kMIInputDeviceGoneMessage[] =
    "The Audio Input device chosen in the preferences cannot be found anymore. The default device will be used. "
    "Please choose another device here if you wish.";
inline constexpr char kMIOutputDeviceGoneMessage[] =
    "The Audio Output device chosen in the preferences cannot be found anymore. The default device will be used. "
    "Please choose another device here if you wish.";
inline constexpr char kMINoOutputDeviceMessage[] = "No suitable Audio Output Device found.";
inline constexpr char kMIOutputDeviceReplacedMessage[] =
    "The Audio Output Device chosen in the preferences cannot be opened. Strovane-AV now uses the default device.";
// A device that was found but would not play; followed by the engine's reason.
inline constexpr char kMIOutputDeviceFailedMessage[] =
    "The Audio Output Device chosen in the preferences cannot be opened. No sound can be played until another device "
    "is chosen.";

// A move of a buffer-size slider: the device sets its buffer sizes.
inline constexpr char kMIBufferSizeRefusedMessage[] = "Sorry, but this is not allowed with this device";

struct MIAlertText {
  std::string title;
  std::string message;
  friend bool operator==(const MIAlertText&, const MIAlertText&) = default;
};

// Both device pop-ups: item 0 is the default device, then the devices in the list's
// order; the codes run parallel to the items.
struct MIAudioDeviceMenus {
  std::vector<std::string> outputItems;
  std::vector<std::string> outputCodes;
  std::vector<std::string> inputItems;
  std::vector<std::string> inputCodes;
  int outputIndex = 0;
  int inputIndex = 0;
  // The alert telling that stored devices were replaced by the defaults; none when both
  // were found.
  std::optional<MIAlertText> repairAlert;
  // What the preferences must hold now (the stored codes, or the defaults in their place).
  std::string outputCode;
  std::string inputCode;
};
// The menus for the stored codes; a stored code that names no listed device (the last
// match wins when several do) is replaced by the default one.
MIAudioDeviceMenus MIFillAudioDeviceMenus(const MIAudioDeviceList& devices, const std::string& storedOutput,
                                          const std::string& storedInput, const std::string& defaultOutput,
                                          const std::string& defaultInput);

// The engine's output as the device group changes it.
class MIAudioOutputPort {
 public:
  virtual ~MIAudioOutputPort() = default;
  virtual MIAudioDeviceList devices() = 0;
  virtual std::string defaultOutputCode() = 0;
  virtual std::string defaultInputCode() = 0;
  // 0 when no device answers to the code.
  virtual unsigned long deviceIDFromCode(const std::string& code) = 0;
  // Moves playback to the device (0: none found), asking for `frames` per buffer and
  // answering the size granted in the same place. A failure leaves no player.
  virtual VostErr changeOutputDevice(unsigned long deviceID, unsigned long* frames) = 0;
};

struct MIAudioOutputChange {
  // Shown in this order.
  std::vector<MIAlertText> alerts;
  unsigned long deviceID = 0;
  VostErr error;
  // The change worked: a player runs on the device.
  bool hasPlayer = false;
};
// Stores `code` as the output device and moves the engine's output there: a code no
// device answers to becomes the default output (with a warning, or the error
// when not even that exists); the granted buffer size is stored when the change worked.
// A failed change keeps the stored buffer size and adds an alert with the engine's reason.
MIAudioOutputChange MIChangeAudioOutput(MIPreferences& preferences, const std::string& code, MIAudioOutputPort& port);

// ---- default transition ----

// The container archived as the preferences store it; nothing when it does not fit.
std::optional<std::vector<uint8_t>> MIArchiveTransition(QTAtomContainer desc);

// ---- splash ----

// The splash stays up this long once launching has finished.
inline constexpr int64_t kMISplashMinimumMs = 2000;
// The version the splash and the about box show.
inline constexpr char kMIVersionString[] = "v. 1.5";
