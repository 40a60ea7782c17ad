#pragma once
// The Preferences window and the about box as the application shows them: the window over
// the engine's devices and output, the mixer, the time palette and the rulers of the open
// document; what documents take of the preferences is brought up to date when it closes.

#include <functional>
#include <string>

#include "Source/MI/Model/MIPreferencesRules.h"

class MEApplicationServices;
class MIDivirizDocument;
class MIPreferences;

// The engine's device list and output.
class MIEngineAudioOutput final : public MIAudioOutputPort {
 public:
  MIAudioDeviceList devices() override;
  std::string defaultOutputCode() override;
  std::string defaultInputCode() override;
  unsigned long deviceIDFromCode(const std::string& code) override;
  VostErr changeOutputDevice(unsigned long deviceID, unsigned long* frames) override;
};

// The last change of output device in the window left no player: playback is not offered.
bool MIOutputDeviceLost();

// Shows the window modally; returns when it closed. `menusChanged` revalidates the menus.
void MIShowPreferencesWindow(MIPreferences& preferences, MEApplicationServices* services,
                             const std::function<MIDivirizDocument*()>& currentDocument,
                             const std::function<void()>& menusChanged);
