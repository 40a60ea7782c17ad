#pragma once
// The audio device services: the device list, the default devices, device properties and
// the I/O procedures. Devices come from PortAudio (JACK, ALSA) and from the built-in null
// devices; setting STROVANE_AUDIO=null in the environment leaves PortAudio out entirely.
//
// Control calls are for non-real-time threads; they may block while a device starts or
// stops, and an I/O procedure must never make one (stopping waits for the running cycle,
// so a procedure that called back in would wait for itself). Values a procedure needs,
// such as the rate or the buffer size, are read before starting and kept. Device ids are never reused within a process, and a device keeps its id for as
// long as it stays plugged in (across rescans too).
#include <string>
#include <vector>

#include "Platform/Audio/AudioHardwareTypes.h"
#include "Platform/Audio/AudioNullDevice.h"

class AudioHardware {
 public:
  AudioHardware() = delete;

  // Devices and defaults.
  static AudioStatus GetDeviceList(std::vector<AudioDeviceID>& devices);
  static AudioStatus GetDefaultOutputDevice(AudioDeviceID& device);
  static AudioStatus GetDefaultInputDevice(AudioDeviceID& device);
  // The user's choice of default device; 0 returns to the backend's own default.
  static AudioStatus SetDefaultOutputDevice(AudioDeviceID device);
  static AudioStatus SetDefaultInputDevice(AudioDeviceID device);
  static AudioStatus GetDeviceForUID(const std::string& uid, AudioDeviceID& device);

  // Device properties. `input` picks the side for the per-side properties.
  static AudioStatus GetDeviceName(AudioDeviceID device, std::string& name);
  static AudioStatus GetDeviceUID(AudioDeviceID device, std::string& uid);
  // One entry per stream of that side: its channel count; empty when the side has none.
  static AudioStatus GetStreamConfiguration(AudioDeviceID device, bool input,
                                            std::vector<uint32_t>& channelsPerStream);
  static AudioStatus GetStreamFormat(AudioDeviceID device, bool input,
                                     AudioStreamBasicDescription& format);
  static AudioStatus GetNominalSampleRate(AudioDeviceID device, double& rate);
  static AudioStatus GetBufferFrameSize(AudioDeviceID device, uint32_t& frames);
  static AudioStatus GetBufferFrameSizeRange(AudioDeviceID device, uint32_t& minFrames,
                                             uint32_t& maxFrames);
  // A size outside the device's range is brought into it; read it back to learn what holds.
  static AudioStatus SetBufferFrameSize(AudioDeviceID device, uint32_t frames);
  // The same in bytes of one side's frames.
  static AudioStatus GetBufferByteSize(AudioDeviceID device, bool input, uint32_t& bytes);
  static AudioStatus SetBufferByteSize(AudioDeviceID device, bool input, uint32_t bytes);
  static AudioStatus IsRunning(AudioDeviceID device, bool& running);

  // I/O procedures: at most a few per device. After StopDevice returns, the procedure is
  // never called again unless it is started anew.
  static AudioStatus AddIOProc(AudioDeviceID device, AudioDeviceIOProc proc, void* clientData);
  static AudioStatus RemoveIOProc(AudioDeviceID device, AudioDeviceIOProc proc);
  static AudioStatus StartDevice(AudioDeviceID device, AudioDeviceIOProc proc);
  static AudioStatus StopDevice(AudioDeviceID device, AudioDeviceIOProc proc);
  static AudioStatus IsProcRunning(AudioDeviceID device, AudioDeviceIOProc proc, bool& running);

  // Null devices. The built-in "Null Audio Device" is always present; tests add their own
  // and remove them again, as a device would be plugged in and out.
  static AudioDeviceID AddNullDevice(const AudioNullDeviceConfig& config);
  static AudioStatus RemoveNullDevice(AudioDeviceID device);
  static AudioStatus TakeCapturedFrames(AudioDeviceID device, std::vector<float>& frames,
                                        size_t* lostFrames = nullptr);
  static AudioDeviceID BuiltInNullDevice();

  // Forgets the PortAudio devices (stopping them) and lists them again, for instance after
  // a sound server started. Null devices stay.
  static AudioStatus Rescan();
  // Stops every device and leaves PortAudio; the next call starts again from scratch.
  static void Terminate();
};
