#pragma once
// Audio devices named by string codes: a device's unique id, or one of two fixed codes
// that stand for whatever the default output or input device is at the time.
#include <vector>

#include "Zz/ZzString.h"

class MEAudioDeviceDesc {
 public:
  MEAudioDeviceDesc() = delete;

  // The device a code names now; 0 when there is none (unknown id, unplugged device,
  // no default device).
  static unsigned long GetAudioDeviceIDFromStringCode(const ZzString& code);
  static ZzString GetDefaultOutputStringCode();
  static ZzString GetDefaultInputStringCode();
  // The factory value of the output buffer frame count preference: let the device choose.
  static unsigned long GetDefaultOutputNbFrames() { return 0; }
};

// A snapshot of the devices that have inputs or outputs, with display names and codes, for
// the device menus. A device with both sides is in both lists under the same code.
class MEAudioDeviceDescEnumerator {
 public:
  MEAudioDeviceDescEnumerator();
  ~MEAudioDeviceDescEnumerator();

  long GetNbInputDevices() const { return fNbInputDevices; }
  long GetNbOutputDevices() const { return fNbOutputDevices; }
  // Index below the count.
  const ZzString& GetInputDeviceName(long index) const { return fInputNames[size_t(index)]; }
  const ZzString& GetOutputDeviceName(long index) const { return fOutputNames[size_t(index)]; }
  const ZzString& GetInputDeviceStringCode(long index) const {
    return fInputStringCodes[size_t(index)];
  }
  const ZzString& GetOutputDeviceStringCode(long index) const {
    return fOutputStringCodes[size_t(index)];
  }

 private:
  std::vector<ZzString> fInputNames;
  std::vector<ZzString> fOutputNames;
  std::vector<ZzString> fInputStringCodes;
  std::vector<ZzString> fOutputStringCodes;
  long fNbInputDevices = 0;
  long fNbOutputDevices = 0;
};
