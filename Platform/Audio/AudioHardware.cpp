/*
 * Keeps the process-wide list of audio devices and answers questions and requests about them by
 * id. The state lives in one Registry behind one mutex; the public calls take that lock and, apart
 * from Terminate, scan on first use, then work on the list or hand the request to a device through
 * WithDevice. A scan lists the built-in null device first, then PortAudio's devices, and picks the
 * backend defaults. Numeric ids stay bound to unique ids for the life of the registry, so they and
 * the chosen defaults survive Rescan and Terminate.
 */
#include "Platform/Audio/AudioHardware.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "Platform/Audio/AudioPortAudioDevice.h"

namespace {

constexpr uint32_t kMaxDeviceChannels = 64;
constexpr uint32_t kMinBufferFrames = 64;
constexpr uint32_t kMaxBufferFrames = 4096;
constexpr uint32_t kDefaultBufferFrames = 512;

// The methods take no lock themselves, so callers hold the mutex while they use anything in here.
struct Registry {
  std::mutex mutex;
  bool scanned = false;
  bool portAudioUp = false;
  std::vector<std::unique_ptr<AudioDevice>> devices;  // in listing order
  std::map<std::string, AudioDeviceID> idForUID;      // ids outlive unplugging
  // Starts at 1 because 0 stands for no device throughout.
  AudioDeviceID nextID = 1;
  AudioDeviceID builtInNull = 0;
  AudioDeviceID chosenOutput = 0;
  AudioDeviceID chosenInput = 0;
  std::string backendOutputUID;
  std::string backendInputUID;

  ~Registry() { TearDown(); }

  // Devices go before Pa_Terminate, as a PortAudio device needs the library until it is destroyed.
  // The id map and the chosen defaults are kept, so a later scan gives the same ids back and the
  // choices apply again.
  void TearDown() {
    devices.clear();
    if (portAudioUp) Pa_Terminate();
    portAudioUp = false;
    scanned = false;
    builtInNull = 0;
    backendOutputUID.clear();
    backendInputUID.clear();
  }

  AudioDevice* Find(AudioDeviceID id) {
    for (auto& device : devices) {
      if (device->ID() == id) return device.get();
    }
    return nullptr;
  }

  AudioDevice* FindUID(const std::string& uid) {
    for (auto& device : devices) {
      if (device->Description().uid == uid) return device.get();
    }
    return nullptr;
  }

  // Two plugged devices never share a unique id: a later one with the same name gets a
  // counter appended.
  std::string UniqueUID(const std::string& base) {
    // With X and X #2 already listed, a third X becomes X #3.
    std::string uid = base;
    for (int n = 2; FindUID(uid) != nullptr; ++n) uid = base + " #" + std::to_string(n);
    return uid;
  }

  AudioDeviceID IDFor(const std::string& uid) {
    auto [it, inserted] = idForUID.try_emplace(uid, nextID);
    if (inserted) ++nextID;
    return it->second;
  }
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}
void SilentJackMessage(const char*) {}

bool PortAudioWanted() {
  const char* choice = std::getenv("STROVANE_AUDIO");
  // Only the exact value null turns PortAudio off; unset or anything else leaves it on.
  return choice == nullptr || std::string(choice) != "null";
}

// JACK runs every client at the server's period, so that is the only size on offer. A
// busy server can turn a client away for a moment, so the question is asked a few times.
uint32_t JackServerPeriod() {
  for (int attempt = 0; attempt < 8; ++attempt) {
    // The pauses grow by 50 ms, from 50 to 350, so eight failed tries add 1.4 seconds, spent with
    // the registry lock held. JackNoStartServer keeps the probe from launching a server.
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50 * attempt));
    jack_status_t status{};
    jack_client_t* client = jack_client_open("strovane-probe", JackNoStartServer, &status);
    if (client == nullptr) continue;
    const uint32_t period = jack_get_buffer_size(client);
    jack_client_close(client);
    return period;
  }
  return 0;
}

AudioDeviceDescription DescribePortAudioDevice(Registry& reg, int index, uint32_t jackPeriod) {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
  const PaHostApiInfo* host = Pa_GetHostApiInfo(info->hostApi);
  AudioDeviceDescription desc;
  desc.name = info->name != nullptr ? info->name : "";
  desc.uid = reg.UniqueUID(std::string(host != nullptr ? host->name : "Unknown") + ":" + desc.name);
  // Raised to 0 as a signed number first, since a negative count would turn into a huge unsigned
  // one and end up as 64 channels.
  desc.inputChannels = std::min<uint32_t>(std::max(info->maxInputChannels, 0), kMaxDeviceChannels);
  desc.outputChannels =
      std::min<uint32_t>(std::max(info->maxOutputChannels, 0), kMaxDeviceChannels);
  desc.sampleRate = info->defaultSampleRate;
  // Without a known period, JACK devices get the general buffer limits. With one, minimum and
  // maximum are equal, so SetBufferFrames clamps every request to it: with a period of 256, asking
  // for 512 leaves 256 and answers OK.
  const bool isJack = host != nullptr && host->type == paJACK && jackPeriod > 0;
  desc.minBufferFrames = isJack ? jackPeriod : kMinBufferFrames;
  desc.maxBufferFrames = isJack ? jackPeriod : kMaxBufferFrames;
  desc.bufferFrames = isJack ? jackPeriod : kDefaultBufferFrames;
  return desc;
}

// Joins host and device name just as DescribePortAudioDevice does, since FindUID compares whole
// strings. No counter is appended, so of several devices with the same name the first listed is
// found.
std::string DefaultUIDOf(PaDeviceIndex index) {
  if (index == paNoDevice) return {};
  const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
  const PaHostApiInfo* host = info != nullptr ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
  if (info == nullptr || host == nullptr) return {};
  return std::string(host->name) + ":" + info->name;
}

// A running JACK server is the sound server of choice; otherwise PortAudio's default.
void PickBackendDefaults(Registry& reg) {
  const PaHostApiIndex jack = Pa_HostApiTypeIdToHostApiIndex(paJACK);
  const PaHostApiInfo* jackInfo = jack >= 0 ? Pa_GetHostApiInfo(jack) : nullptr;
  const bool jackHasDevices = jackInfo != nullptr && jackInfo->deviceCount > 0;
  reg.backendOutputUID = DefaultUIDOf(
      jackHasDevices ? jackInfo->defaultOutputDevice : Pa_GetDefaultOutputDevice());
  reg.backendInputUID = DefaultUIDOf(
      jackHasDevices ? jackInfo->defaultInputDevice : Pa_GetDefaultInputDevice());
}

void ScanPortAudio(Registry& reg) {
  // The silencers go in before Pa_Initialize, whose probing can already make the libraries print.
  // If it fails, only null devices are listed until Rescan, or the first use after Terminate,
  // scans again.
  snd_lib_error_set_handler(SilentAlsaError);
  jack_set_error_function(SilentJackMessage);
  jack_set_info_function(SilentJackMessage);
  if (Pa_Initialize() != paNoError) return;
  reg.portAudioUp = true;
  const uint32_t jackPeriod = JackServerPeriod();
  const int count = Pa_GetDeviceCount();
  for (int i = 0; i < count; ++i) {
    AudioDeviceDescription desc = DescribePortAudioDevice(reg, i, jackPeriod);
    // Devices without channels are passed over, but i stays PortAudio's own index, so it can
    // differ from the position in our list.
    if (desc.inputChannels == 0 && desc.outputChannels == 0) continue;
    const AudioDeviceID id = reg.IDFor(desc.uid);
    reg.devices.push_back(std::make_unique<AudioPortAudioDevice>(id, std::move(desc), i));
  }
  PickBackendDefaults(reg);
}

AudioDeviceID AddNullDeviceLocked(Registry& reg, AudioNullDeviceConfig config) {
  const std::string uid = reg.UniqueUID("Null:" + config.name);
  // Drops the five characters of the prefix, so the name carries any counter too: a second device
  // named Test gets the unique id Null:Test #2 and the configured name Test #2.
  config.name = uid.substr(5);
  const AudioDeviceID id = reg.IDFor(uid);
  reg.devices.push_back(std::make_unique<AudioNullDevice>(id, config));
  return id;
}

void EnsureScanned(Registry& reg) {
  if (reg.scanned) return;
  // Set before the scan, so a failed PortAudio start is not tried again on every call.
  reg.scanned = true;
  // Listed first and independent of PortAudio, so there is a device even without sound hardware.
  if (reg.builtInNull == 0) reg.builtInNull = AddNullDeviceLocked(reg, AudioNullDeviceConfig{});
  if (PortAudioWanted()) ScanPortAudio(reg);
}

// Runs `action` on the device under the registry lock; an unknown id is a bad device.
template <typename Action>
AudioStatus WithDevice(AudioDeviceID id, Action action) {
  Registry& reg = TheRegistry();
  // The lock is held through the action, so a Rescan cannot destroy the device meanwhile. The
  // mutex is not recursive: an action must not call back into AudioHardware.
  std::lock_guard<std::mutex> lock(reg.mutex);
  EnsureScanned(reg);
  AudioDevice* device = reg.Find(id);
  if (device == nullptr) return kAudioStatusBadDevice;
  return action(*device);
}

// Takes the first device with channels in the wanted direction: the chosen one, then the backend's
// default, then the built-in null device. An input-only choice for output is passed over, as is an
// unplugged one, which counts again once its id returns to the list. A choice of 0 matches nothing
// because ids start at 1.
AudioDeviceID DefaultDevice(Registry& reg, AudioDeviceID chosen, const std::string& backendUID,
                            bool input) {
  auto usable = [input](AudioDevice* d) {
    return d != nullptr &&
           (input ? d->Description().inputChannels : d->Description().outputChannels) > 0;
  };
  if (AudioDevice* d = reg.Find(chosen); usable(d)) return d->ID();
  if (AudioDevice* d = reg.FindUID(backendUID); usable(d)) return d->ID();
  if (AudioDevice* d = reg.Find(reg.builtInNull); usable(d)) return d->ID();
  return 0;
}

}  // namespace

AudioStatus AudioHardware::GetDeviceList(std::vector<AudioDeviceID>& devices) {
  Registry& reg = TheRegistry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  EnsureScanned(reg);
  devices.clear();
  for (auto& device : reg.devices) devices.push_back(device->ID());
  return kAudioStatusOK;
}

AudioStatus AudioHardware::GetDefaultOutputDevice(AudioDeviceID& device) {
  Registry& reg = TheRegistry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  EnsureScanned(reg);
  device = DefaultDevice(reg, reg.chosenOutput, reg.backendOutputUID, false);
  return device != 0 ? kAudioStatusOK : kAudioStatusNotFound;
}

AudioStatus AudioHardware::GetDefaultInputDevice(AudioDeviceID& device) {
  Registry& reg = TheRegistry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  EnsureScanned(reg);
  device = DefaultDevice(reg, reg.chosenInput, reg.backendInputUID, true);
  return device != 0 ? kAudioStatusOK : kAudioStatusNotFound;
}

AudioStatus AudioHardware::SetDefaultOutputDevice(AudioDeviceID device) {
  Registry& reg = TheRegistry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  EnsureScanned(reg);
  // 0 takes the choice back. A device without output channels is accepted here, but DefaultDevice
  // passes over it.
  if (device != 0 && reg.Find(device) == nullptr) return kAudioStatusBadDevice;
  reg.chosenOutput = device;
  return kAudioStatusOK;
}

AudioStatus AudioHardware::SetDefaultInputDevice(AudioDeviceID device) {
  Registry& reg = TheRegistry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  EnsureScanned(reg);
  if (device != 0 && reg.Find(device) == nullptr) return kAudioStatusBadDevice;
  reg.chosenInput = device;
  return kAudioStatusOK;
}

AudioStatus AudioHardware::GetDeviceForUID(const std::string& uid, AudioDeviceID& device) {
  Registry& reg = TheRegistry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  EnsureScanned(reg);
  AudioDevice* found = reg.FindUID(uid);
  device = found != nullptr ? found->ID() : 0;
  return found != nullptr ? kAudioStatusOK : kAudioStatusNotFound;
}

// For an unknown device, name is left as it was; the other getters built on WithDevice treat their
// results alike.
AudioStatus AudioHardware::GetDeviceName(AudioDeviceID device, std::string& name) {
  return WithDevice(device, [&](AudioDevice& d) {
    name = d.Description().name;
    return kAudioStatusOK;
  });
}

AudioStatus AudioHardware::GetDeviceUID(AudioDeviceID device, std::string& uid) {
  return WithDevice(device, [&](AudioDevice& d) {
    uid = d.Description().uid;
    return kAudioStatusOK;
  });
}

AudioStatus AudioHardware::GetStreamConfiguration(AudioDeviceID device, bool input,
                                                  std::vector<uint32_t>& channelsPerStream) {
  return WithDevice(device, [&](AudioDevice& d) {
    const AudioDeviceDescription& desc = d.Description();
    const uint32_t channels = input ? desc.inputChannels : desc.outputChannels;
    const std::vector<uint32_t>& streams = input ? desc.inputStreams : desc.outputStreams;
    channelsPerStream.clear();
    // An explicit grouping wins; otherwise all channels form one stream. A side with neither
    // channels nor grouping gives an empty list and still answers OK.
    if (!streams.empty()) {
      channelsPerStream = streams;
    } else if (channels > 0) {
      channelsPerStream.push_back(channels);
    }
    return kAudioStatusOK;
  });
}

AudioStatus AudioHardware::GetStreamFormat(AudioDeviceID device, bool input,
                                           AudioStreamBasicDescription& format) {
  return WithDevice(device, [&](AudioDevice& d) {
    const uint32_t channels =
        input ? d.Description().inputChannels : d.Description().outputChannels;
    if (channels == 0) return kAudioStatusUnsupported;
    format = d.StreamFormat(input);
    return kAudioStatusOK;
  });
}

AudioStatus AudioHardware::GetNominalSampleRate(AudioDeviceID device, double& rate) {
  return WithDevice(device, [&](AudioDevice& d) {
    rate = d.Description().sampleRate;
    return kAudioStatusOK;
  });
}

AudioStatus AudioHardware::GetBufferFrameSize(AudioDeviceID device, uint32_t& frames) {
  return WithDevice(device, [&](AudioDevice& d) {
    frames = d.BufferFrames();
    return kAudioStatusOK;
  });
}

AudioStatus AudioHardware::GetBufferFrameSizeRange(AudioDeviceID device, uint32_t& minFrames,
                                                   uint32_t& maxFrames) {
  return WithDevice(device, [&](AudioDevice& d) {
    minFrames = d.Description().minBufferFrames;
    maxFrames = d.Description().maxBufferFrames;
    return kAudioStatusOK;
  });
}

AudioStatus AudioHardware::SetBufferFrameSize(AudioDeviceID device, uint32_t frames) {
  return WithDevice(device, [&](AudioDevice& d) { return d.SetBufferFrames(frames); });
}

AudioStatus AudioHardware::GetBufferByteSize(AudioDeviceID device, bool input, uint32_t& bytes) {
  return WithDevice(device, [&](AudioDevice& d) {
    const uint32_t bytesPerFrame = d.StreamFormat(input).bytesPerFrame;
    if (bytesPerFrame == 0) return kAudioStatusUnsupported;
    bytes = d.BufferFrames() * bytesPerFrame;
    return kAudioStatusOK;
  });
}

AudioStatus AudioHardware::SetBufferByteSize(AudioDeviceID device, bool input, uint32_t bytes) {
  return WithDevice(device, [&](AudioDevice& d) {
    const uint32_t bytesPerFrame = d.StreamFormat(input).bytesPerFrame;
    // The zero check guards the division, which rounds down: 4100 bytes at 8 per frame ask for 512
    // frames. The device then clamps that to its range.
    if (bytesPerFrame == 0) return kAudioStatusUnsupported;
    return d.SetBufferFrames(bytes / bytesPerFrame);
  });
}

AudioStatus AudioHardware::IsRunning(AudioDeviceID device, bool& running) {
  return WithDevice(device, [&](AudioDevice& d) {
    running = d.IsRunning();
    return kAudioStatusOK;
  });
}

AudioStatus AudioHardware::AddIOProc(AudioDeviceID device, AudioDeviceIOProc proc,
                                     void* clientData) {
  return WithDevice(device, [&](AudioDevice& d) { return d.AddIOProc(proc, clientData); });
}

AudioStatus AudioHardware::RemoveIOProc(AudioDeviceID device, AudioDeviceIOProc proc) {
  return WithDevice(device, [&](AudioDevice& d) { return d.RemoveIOProc(proc); });
}

AudioStatus AudioHardware::StartDevice(AudioDeviceID device, AudioDeviceIOProc proc) {
  return WithDevice(device, [&](AudioDevice& d) { return d.Start(proc); });
}

AudioStatus AudioHardware::StopDevice(AudioDeviceID device, AudioDeviceIOProc proc) {
  return WithDevice(device, [&](AudioDevice& d) { return d.Stop(proc); });
}

AudioStatus AudioHardware::IsProcRunning(AudioDeviceID device, AudioDeviceIOProc proc,
                                         bool& running) {
  return WithDevice(device, [&](AudioDevice& d) {
    running = d.IsProcRunning(proc);
    return kAudioStatusOK;
  });
}

AudioDeviceID AudioHardware::AddNullDevice(const AudioNullDeviceConfig& config) {
  Registry& reg = TheRegistry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  EnsureScanned(reg);
  return AddNullDeviceLocked(reg, config);
}

AudioStatus AudioHardware::RemoveNullDevice(AudioDeviceID device) {
  Registry& reg = TheRegistry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  EnsureScanned(reg);
  // The built-in device stays, as it is the last resort of DefaultDevice and the registry keeps
  // its id.
  if (device == reg.builtInNull) return kAudioStatusBadDevice;
  auto it = std::find_if(reg.devices.begin(), reg.devices.end(), [device](const auto& d) {
    return d->ID() == device && dynamic_cast<AudioNullDevice*>(d.get()) != nullptr;
  });
  if (it == reg.devices.end()) return kAudioStatusBadDevice;
  reg.devices.erase(it);
  return kAudioStatusOK;
}

AudioStatus AudioHardware::TakeCapturedFrames(AudioDeviceID device, std::vector<float>& frames,
                                              size_t* lostFrames) {
  return WithDevice(device, [&](AudioDevice& d) {
    auto* null = dynamic_cast<AudioNullDevice*>(&d);
    // Other kinds of device are refused with frames untouched; the lost count is written only when
    // the caller asks for it.
    if (null == nullptr) return kAudioStatusUnsupported;
    const size_t lost = null->TakeCapturedFrames(frames);
    if (lostFrames != nullptr) *lostFrames = lost;
    return kAudioStatusOK;
  });
}

AudioDeviceID AudioHardware::BuiltInNullDevice() {
  Registry& reg = TheRegistry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  EnsureScanned(reg);
  return reg.builtInNull;
}

AudioStatus AudioHardware::Rescan() {
  Registry& reg = TheRegistry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  EnsureScanned(reg);
  // Null devices stay listed with their state; only PortAudio devices are dropped, and they must
  // go before Pa_Terminate.
  std::erase_if(reg.devices, [](const auto& d) {
    return dynamic_cast<AudioPortAudioDevice*>(d.get()) != nullptr;
  });
  // PortAudio fixes its device list in Pa_Initialize, so it has to be shut down and started again
  // to see devices plugged in or removed since. Devices that return under the same unique id get
  // their former ids.
  if (reg.portAudioUp) Pa_Terminate();
  reg.portAudioUp = false;
  reg.backendOutputUID.clear();
  reg.backendInputUID.clear();
  if (PortAudioWanted()) ScanPortAudio(reg);
  return kAudioStatusOK;
}

void AudioHardware::Terminate() {
  Registry& reg = TheRegistry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  // Not final: the next call that needs devices scans again, with ids and chosen defaults as
  // before. Null devices added by callers are gone.
  reg.TearDown();
}
