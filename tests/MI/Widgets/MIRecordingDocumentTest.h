/*
 * Gives each test a fresh simulated input, preferences that name it and a record manager; the
 * suite hooks switch the audio layer to the null backend around them, and teardown releases
 * everything in dependency order.
 */
#pragma once
// Real documents recorded into from the null input device: two channels at 48 kHz, the
// device the recorder's preferences choose, and the record manager the recorder drives.

#include <gtest/gtest.h>

#include <cstdlib>

#include "MIDocumentTestSupport.h"
#include "Platform/Audio/AudioHardware.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/_ME/MEAudioDeviceDesc.h"
#include "Source/Vost/_ME/MEAudioRecordManager.h"

namespace mi_test {

class RecordingDocumentTest : public DocumentTest {
protected:
  static void SetUpTestSuite() {
    DocumentTest::SetUpTestSuite();
    setenv("STROVANE_AUDIO", "null", 1);
    // Comes after setenv, so audio hardware brought up from here on finds the variable already
    // set.
    AudioHardware::Terminate();
  }
  static void TearDownTestSuite() {
    AudioHardware::Terminate();
    DocumentTest::TearDownTestSuite();
  }

  void SetUp() override {
    TVostMediaEngine::RegisterMediaFileHandlers();
    AudioNullDeviceConfig config;
    config.inputChannels = 2;
    // At 48000 Hz, 256 frames last about 5.3 ms.
    config.bufferFrames = 256;
    config.sampleRate = 48000;
    fDevice = AudioHardware::AddNullDevice(config);
    ASSERT_EQ(AudioHardware::SetDefaultInputDevice(fDevice), kAudioStatusOK);
    // Reads the code of the current default input, so the default must already be fDevice.
    fPreferences.setAudioInputDeviceStringCode(MEAudioDeviceDesc::GetDefaultInputStringCode().getStdString());
  }
  void TearDown() override {
    // Idle the manager first, while the document and device it may be recording with still exist.
    fManager.PutInIdleState();
    if (fController.hasDocument())
      fController.closeDocumentNow();
    AudioHardware::RemoveNullDevice(fDevice);
    AudioHardware::SetDefaultInputDevice(0);
  }

  AudioDeviceID fDevice = 0;
  MIPreferences fPreferences;
  MEAudioRecordManager fManager;
};

}  // namespace mi_test
