/*
 * Converts between the values the preferences store and the forms a window can show or edit, and
 * keeps out-of-range input from reaching either side. The two undo functions share one table, so a
 * slider position and its depth cannot drift apart. Filling the device menus changes no settings:
 * the repaired codes come back in the result for the caller to store. Only the change of output
 * device writes to the preferences itself, and it does so before the engine is asked, so a failed
 * change still leaves a new code stored.
 */
#include "Source/MI/Model/MIPreferencesRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Source/MI/Model/MIPreferences.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Zz/ZzUserCommandLog.h"

namespace {

// The -1 has to stay last: the reverse lookup answers the last position for depths it does not
// find, so they show as unlimited.
constexpr int32_t kUndoDepths[kMIUndoSliderPositions] = {0, 1, 10, 20, 30, 50, 100, 200, 300, 500, -1};
constexpr int32_t kUndoDepthOffTheSlider = 50;

// What the preferences' own transition archive holds.
constexpr unsigned long kStoredTransitionCapacity = MIPreferences::kMaxStoredTransitionBytes + 1;

}  // namespace

int32_t MIUndoDepthForSliderPosition(int position) {
  if (position < 0 || position >= kMIUndoSliderPositions) return kUndoDepthOffTheSlider;
  return kUndoDepths[position];
}

int MIUndoSliderPositionForDepth(int32_t depth) {
  for (int position = 0; position < kMIUndoSliderPositions; ++position)
    if (kUndoDepths[position] == depth) return position;
  // The trip back is lossy here: 65536 gives position 10, and position 10 stores -1.
  return kMIUndoSliderPositions - 1;
}

std::string MIUndoDepthCaption(int32_t depth) {
  if (depth == -1) return "Infinite";
  char caption[48];
  std::snprintf(caption, sizeof caption, depth <= 1 ? "%d Command" : "%d Commands", int(depth));
  return caption;
}

float MIClipDurationFromFields(long long minutes, long long seconds, long long tenths) {
  // In double first: fields typed by hand may hold anything an int holds.
  const double d = double(seconds) + double(minutes) * 60.0 + double(tenths) / 10.0;
  // The wide clamp makes the narrowing to float harmless before the real limits apply. For example
  // 2 minutes, 75 seconds and 5 tenths give 195.5, while 60 minutes give 3600 and end at 3599.9.
  float duration = float(std::clamp(d, -1.0, 1.0e7));
  if (duration > MIPreferences::kMaxClipDuration) duration = MIPreferences::kMaxClipDuration;
  if (duration < MIPreferences::kMinClipDuration) duration = MIPreferences::kMinClipDuration;
  return duration;
}

MIDurationFields MISplitClipDuration(float d) {
  // This has to precede the clamp, which lets NaN through, and converting NaN to int is undefined.
  if (!std::isfinite(d)) d = MIPreferences::kMinClipDuration;
  d = std::clamp(d, 0.0f, MIPreferences::kMaxClipDuration);
  MIDurationFields fields;
  fields.minutes = int(d / 60.0f);
  const float rest = d - float(fields.minutes) * 60.0f;
  fields.seconds = int(rest);
  // Each field is cut from what the larger one left: 195.5 gives 3 minutes, a rest of 15.5, then
  // 15 seconds and 5 tenths.
  fields.tenths = int((rest - float(fields.seconds)) * 10.0f);
  return fields;
}

float MIRoundScrollSpeed(float speed) {
  if (!std::isfinite(speed)) return 0.0f;
  // Halves round away from zero: 1.25 becomes 12.5, then 13, then 1.3.
  return float(std::lround(double(speed) * 10.0)) / 10.0f;
}

MIAudioDeviceMenus MIFillAudioDeviceMenus(const MIAudioDeviceList& devices, const std::string& storedOutput,
                                          const std::string& storedInput, const std::string& defaultOutput,
                                          const std::string& defaultInput) {
  MIAudioDeviceMenus menus;
  int output = -1;
  int input = -1;
  menus.outputItems.push_back(kMIUseDefaultDeviceItem);
  menus.outputCodes.push_back(defaultOutput);
  // Provisional: if the default device is also listed under its own name, the loop below moves the
  // choice from item 0 to that entry.
  if (storedOutput == defaultOutput) output = 0;
  menus.inputItems.push_back(kMIUseDefaultDeviceItem);
  menus.inputCodes.push_back(defaultInput);
  if (storedInput == defaultInput) input = 0;
  for (const MIAudioDeviceEntry& device : devices.inputs) {
    menus.inputItems.push_back(device.name);
    menus.inputCodes.push_back(device.code);
    if (device.code == storedInput) input = int(menus.inputCodes.size()) - 1;
  }
  for (const MIAudioDeviceEntry& device : devices.outputs) {
    menus.outputItems.push_back(device.name);
    menus.outputCodes.push_back(device.code);
    if (device.code == storedOutput) output = int(menus.outputCodes.size()) - 1;
  }
  menus.outputCode = storedOutput;
  menus.inputCode = storedInput;
  // The alert is chosen while -1 still marks a missing device; the repairs below overwrite that
  // mark.
  if (output < 0 && input < 0)
    menus.repairAlert = MIAlertText{"Error", kMIDevicesGoneMessage};
  else if (input < 0)
    menus.repairAlert = MIAlertText{"Error", kMIInputDeviceGoneMessage};
  else if (output < 0)
    menus.repairAlert = MIAlertText{"Error", kMIOutputDeviceGoneMessage};
  if (output < 0) {
    output = 0;
    menus.outputCode = defaultOutput;
  }
  if (input < 0) {
    input = 0;
    menus.inputCode = defaultInput;
  }
  menus.outputIndex = output;
  menus.inputIndex = input;
  return menus;
}

MIAudioOutputChange MIChangeAudioOutput(MIPreferences& preferences, const std::string& code, MIAudioOutputPort& port) {
  MIAudioOutputChange change;
  preferences.setAudioOutputDeviceStringCode(code);
  change.deviceID = port.deviceIDFromCode(code);
  if (change.deviceID == 0) {
    preferences.setAudioOutputDeviceStringCode(port.defaultOutputCode());
    change.deviceID = port.deviceIDFromCode(preferences.audioOutputDeviceStringCode());
    if (change.deviceID == 0)
      change.alerts.push_back({"Error", kMINoOutputDeviceMessage});
    else
      change.alerts.push_back({"Warning", kMIOutputDeviceReplacedMessage});
  }
  const unsigned long stored = preferences.audioOutputDeviceBufferNbFrames();
  unsigned long frames = stored;
  // Called even with device 0, so the engine's own error is what the result and the log carry.
  change.error = port.changeOutputDevice(change.deviceID, &frames);
  change.hasPlayer = change.error.IsOK();
  LogUserCommandF("TVostMediaEngine::ChangeOutputDevice(device %lu, %lu frames) -> %s (%d), %lu frames accepted",
                  change.deviceID, stored, VostGetStringFromError(change.error), int(change.error.subCode), frames);
  if (!change.error.IsOK()) {
    // The device never said which size it takes: the stored one stays.
    if (change.deviceID != 0) {
      // Device 0 is left out because its alert was already added above.
      char reason[64];
      std::snprintf(reason, sizeof reason, " (%s %d)", VostGetStringFromError(change.error),
                    int(change.error.subCode));
      change.alerts.push_back({"Error", std::string(kMIOutputDeviceFailedMessage) + reason});
    }
    return change;
  }
  if (frames != stored) {
    // unsigned long can be wider than the 32-bit setting, so a larger grant is capped instead of
    // wrapping.
    const unsigned long most = std::numeric_limits<uint32_t>::max();
    preferences.setAudioOutputDeviceBufferNbFrames(uint32_t(std::min(frames, most)));
  }
  return change;
}

std::optional<std::vector<uint8_t>> MIArchiveTransition(QTAtomContainer desc) {
  if (desc == nullptr) return std::nullopt;
  std::vector<uint8_t> block(kStoredTransitionCapacity);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  try {
    if (!writer.WriteQTAtomContainer(desc)) return std::nullopt;
  } catch (ZzException* e) {
    // The exception is thrown as a pointer, so the handler owns it and must free it.
    delete e;
    return std::nullopt;
  }
  const unsigned long written = writer.GetSizeWritten();
  // The block is one byte larger than the limit, so an archive that fills it completely is
  // refused.
  if (written == 0 || written > MIPreferences::kMaxStoredTransitionBytes) return std::nullopt;
  block.resize(written);
  return block;
}

