// A fixture for tests that need only the null audio devices: PortAudio stays out so that
// they run the same on any machine, and the devices a test adds, and the defaults it
// chooses, are undone after it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Platform/Audio/AudioHardware.h"

class NullAudioDeviceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("STROVANE_AUDIO", "null", 1);
    AudioHardware::Terminate();
  }
  static void TearDownTestSuite() { AudioHardware::Terminate(); }

  void TearDown() override {
    for (AudioDeviceID id : fAdded) AudioHardware::RemoveNullDevice(id);
    AudioHardware::SetDefaultOutputDevice(0);
    AudioHardware::SetDefaultInputDevice(0);
  }

  AudioDeviceID Add(const AudioNullDeviceConfig& config) {
    const AudioDeviceID id = AudioHardware::AddNullDevice(config);
    fAdded.push_back(id);
    return id;
  }

  std::vector<AudioDeviceID> fAdded;
};
