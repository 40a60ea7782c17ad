/*
 * Translates string codes into device ids and lists the devices for menus. A lookup asks the
 * hardware layer each time, so a default code follows the current default device, while the
 * enumerator queries once, in its constructor, and keeps the results.
 */
#include "Source/Vost/_ME/MEAudioDeviceDesc.h"

#include <string>

#include "Platform/Audio/AudioHardware.h"
#include "Zz/ZzAudioHelpers.h"

namespace {

// These two codes are compared before the unique id lookup, so they must differ from each other
// and from real device ids.
constexpr const char* kDefaultOutputCode = "QuorvaldWazHere_DefOutput";
constexpr const char* kDefaultInputCode = "QuorvaldWazHere_DefInput";

}  // namespace

ZzString MEAudioDeviceDesc::GetDefaultOutputStringCode() { return ZzString(kDefaultOutputCode); }

ZzString MEAudioDeviceDesc::GetDefaultInputStringCode() { return ZzString(kDefaultInputCode); }

unsigned long MEAudioDeviceDesc::GetAudioDeviceIDFromStringCode(const ZzString& code) {
  AudioDeviceID device = 0;
  AudioStatus status = kAudioStatusOK;
  if (code.isEqual(kDefaultInputCode)) {
    status = AudioHardware::GetDefaultInputDevice(device);
  } else if (code.isEqual(kDefaultOutputCode)) {
    status = AudioHardware::GetDefaultOutputDevice(device);
  } else {
    status = AudioHardware::GetDeviceForUID(code.getUTF8String(), device);
  }
  // A failed query yields 0 whatever it left in the variable.
  return status == kAudioStatusOK ? device : 0;
}

// A name or id that cannot be read leaves an empty string in its place.
MEAudioDeviceDescEnumerator::MEAudioDeviceDescEnumerator() {
  std::vector<AudioDeviceID> devices;
  AudioHardware::GetDeviceList(devices);
  for (AudioDeviceID device : devices) {
    std::string name;
    std::string uid;
    AudioHardware::GetDeviceName(device, name);
    AudioHardware::GetDeviceUID(device, uid);
    // Name and code are appended together, which keeps both vectors of a side aligned under one
    // index; a device without streams on either side appears nowhere.
    if (ZzAudioCAGetNbAvailableInputStreamsInDevice(device) > 0) {
      fInputNames.emplace_back(name.c_str());
      fInputStringCodes.emplace_back(uid.c_str());
    }
    if (ZzAudioCAGetNbAvailableOutputStreamsInDevice(device) > 0) {
      fOutputNames.emplace_back(name.c_str());
      fOutputStringCodes.emplace_back(uid.c_str());
    }
  }
  fNbInputDevices = long(fInputNames.size());
  fNbOutputDevices = long(fOutputNames.size());
}

MEAudioDeviceDescEnumerator::~MEAudioDeviceDescEnumerator() = default;
