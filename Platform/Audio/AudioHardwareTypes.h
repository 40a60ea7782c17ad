#pragma once
// Plain values exchanged with the audio device layer: status codes, device ids, stream
// descriptions, buffer lists and the I/O procedure signature.
#include <cstdint>

#include "Platform/FourCharCode.h"

// 0 means no device.
using AudioDeviceID = uint32_t;

// 0 is success; every failure is one of the negative codes below.
using AudioStatus = int32_t;

constexpr AudioStatus kAudioStatusOK = 0;
constexpr AudioStatus kAudioStatusBadDevice = -1;
constexpr AudioStatus kAudioStatusBadProc = -2;
constexpr AudioStatus kAudioStatusTooManyProcs = -3;
constexpr AudioStatus kAudioStatusUnsupported = -4;
constexpr AudioStatus kAudioStatusBackendFailure = -5;
constexpr AudioStatus kAudioStatusNotFound = -6;
constexpr AudioStatus kAudioStatusBadValue = -7;

constexpr uint32_t AudioFourCC(const char (&code)[5]) { return MakeFourCharCode(code); }

constexpr uint32_t kAudioStreamFormatLinearPCM = AudioFourCC("lpcm");

// Linear PCM flag bits of AudioStreamBasicDescription::formatFlags.
constexpr uint32_t kAudioStreamFlagFloat = 1;
constexpr uint32_t kAudioStreamFlagBigEndian = 2;
constexpr uint32_t kAudioStreamFlagSignedInteger = 4;
constexpr uint32_t kAudioStreamFlagPacked = 8;

// A stream description: 40 bytes, the same field order wherever one is stored or compared.
struct AudioStreamBasicDescription {
  double sampleRate = 0.0;
  uint32_t formatID = 0;
  uint32_t formatFlags = 0;
  uint32_t bytesPerPacket = 0;
  uint32_t framesPerPacket = 0;
  uint32_t bytesPerFrame = 0;
  uint32_t channelsPerFrame = 0;
  uint32_t bitsPerChannel = 0;
  uint32_t reserved = 0;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40);

struct AudioTimeStamp {
  double sampleTime = 0.0;  // frames since the device started
  uint64_t hostTime = 0;    // steady clock, nanoseconds
};

// One buffer of interleaved samples.
struct AudioBuffer {
  uint32_t numberChannels = 0;
  uint32_t dataByteSize = 0;
  void* data = nullptr;
};

// The devices of this layer deliver each side as one interleaved buffer, so a list holds
// one buffer; the count field stays so that callers can check it.
struct AudioBufferList {
  uint32_t numberBuffers = 0;
  AudioBuffer buffers[1];
};

// Called on the device's I/O thread. The output list is zeroed before the first procedure
// of a cycle runs; procedures started on the same device share it, in the order they were
// added.
// Either list is null when the device has no channels on that side.
using AudioDeviceIOProc = AudioStatus (*)(AudioDeviceID device, const AudioTimeStamp* now,
                                          const AudioBufferList* inputData,
                                          const AudioTimeStamp* inputTime,
                                          AudioBufferList* outputData,
                                          const AudioTimeStamp* outputTime, void* clientData);
