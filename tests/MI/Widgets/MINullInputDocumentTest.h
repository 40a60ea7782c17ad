#pragma once
// A document test whose sound goes through the null device (no sound card, no JACK), with a
// null input device of its own for each test and a record manager on it; what the test
// recorded and opened goes when it ends.

#include "MIDocumentTestSupport.h"
#include "Platform/Audio/AudioHardware.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/_ME/MEAudioRecordManager.h"

namespace mi_test {

class NullInputDocumentTest : public DocumentTest {
protected:
  static void SetUpTestSuite() {
    DocumentTest::SetUpTestSuite();
    setenv("STROVANE_AUDIO", "null", 1);
    AudioHardware::Terminate();
  }
  static void TearDownTestSuite() {
    AudioHardware::Terminate();
    DocumentTest::TearDownTestSuite();
  }

  // The test's input device, at 48 kHz in buffers of 256 frames.
  void AddInputDevice(uint32_t inputs, std::vector<float> signal = {}) {
    TVostMediaEngine::RegisterMediaFileHandlers();
    AudioNullDeviceConfig config;
    config.inputChannels = inputs;
    config.bufferFrames = 256;
    config.sampleRate = 48000;
    config.inputSignal = std::move(signal);
    fDevice = AudioHardware::AddNullDevice(config);
  }
  void TearDown() override {
    fManager.PutInIdleState();
    if (fController.hasDocument())
      fController.closeDocumentNow();
    if (fDevice != 0)
      AudioHardware::RemoveNullDevice(fDevice);
    AudioHardware::SetDefaultInputDevice(0);
  }

  AudioDeviceID fDevice = 0;
  MEAudioRecordManager fManager;
};

}  // namespace mi_test
