#pragma once
// Shared pieces of the recording tests: a document in a temporary project folder, null
// input devices, a manager whose device callback can be silenced so that a test delivers
// the input buffers itself, and a presenter that keeps the alerts it was asked to show.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Audio/AudioHardware.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEAudioRecordManager.h"
#include "Source/Vost/_ME/MECoreAudioRecorder.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"
#include "Zz/ZzDialogs.h"
#include "support/NullAudioDeviceTest.h"
#include "support/TestFolder.h"

namespace rec_test {

class RecordingDialogs : public ZzDialogPresenter {
 public:
  RecordingDialogs() { fPrevious = ZzSetDialogPresenter(this); }
  ~RecordingDialogs() override { ZzSetDialogPresenter(fPrevious); }
  ZzAlertAnswer RunAlert(const std::string&, const std::string& message, const std::string&,
                         const std::string&, const std::string&) override {
    fMessages.push_back(message);
    return ZzAlertAnswer::kDefault;
  }
  bool RunOpenPanel(const std::string&, const std::string&, std::string*) override { return false; }

  std::vector<std::string> fMessages;

 private:
  ZzDialogPresenter* fPrevious = nullptr;
};

// Sample of input `channel` in delivered frame `frame`: distinct for every frame and
// channel, so a lost, doubled or misplaced frame shows.
inline float InputSample(long long frame, long channel) {
  return float((frame % 100000) + 1) / 131072.0f * (channel % 2 == 0 ? 1.0f : -1.0f) /
         float(channel / 2 + 1);
}

class RecordingTest : public NullAudioDeviceTest {
 protected:
  RecordingTest() { VostRegisterDocumentModelClasses(); }

  void TearDown() override {
    fManager.PutInIdleState();
    NullAudioDeviceTest::TearDown();
  }

  AudioDeviceID AddInputDevice(uint32_t inputs, uint32_t bufferFrames = 256,
                               std::vector<float> signal = {}) {
    AudioNullDeviceConfig config;
    config.inputChannels = inputs;
    config.outputChannels = 2;
    config.bufferFrames = bufferFrames;
    config.inputSignal = std::move(signal);
    return Add(config);
  }

  // Prepares the manager on a new device and stops the device's callback, so that only
  // the buffers the test delivers reach the manager.
  void PrepareDriven(uint32_t inputs, uint32_t bufferFrames = 256) {
    fDevice = AddInputDevice(inputs, bufferFrames);
    fManager.PrepareRecordingForDoc(&fDoc, fDevice);
    AudioHardware::StopDevice(fDevice, MECoreAudioRecorder::audioInProc);
    fBufferFrames = bufferFrames;
    fInputs = inputs;
  }

  // Delivers `buffers` device buffers of InputSample frames, continuing the frame count.
  void Deliver(long buffers) {
    std::vector<float> buffer(size_t(fBufferFrames) * fInputs);
    for (long b = 0; b < buffers; ++b) {
      for (uint32_t f = 0; f < fBufferFrames; ++f) {
        for (uint32_t c = 0; c < fInputs; ++c) buffer[f * fInputs + c] = InputSample(fDelivered + f, long(c));
      }
      fManager.ProcessIncomingFrames(buffer.data(), long(fBufferFrames));
      fDelivered += fBufferFrames;
    }
  }

  // The interleaved frames of a take's file.
  std::vector<float> ReadTakeFile(long take, long file, long* channels = nullptr) {
    MEMTGAAudioFile reader;
    const MEAudioChunk chunk(&fDoc, fManager.GetTakeFile(take, file), 0, 0);
    EXPECT_TRUE(reader.OpenReadChunk(&fDoc, chunk).IsOK());
    long long frames = reader.GetNbFrames();
    if (channels != nullptr) *channels = long(reader.GetNbChannels());
    EXPECT_EQ(reader.GetFrameRate(), fDoc.GetAudioFrameRate());
    std::vector<float> samples(size_t(frames * reader.GetNbChannels()));
    EXPECT_TRUE(reader.ReadFloat32Frames(samples.data(), &frames).IsOK());
    reader.Close();
    return samples;
  }

  TestFolder fFolder;
  TVostDoc fDoc{44100, fFolder.Path().c_str()};
  MEAudioRecordManager fManager;
  AudioDeviceID fDevice = 0;
  uint32_t fBufferFrames = 0;
  uint32_t fInputs = 0;
  long long fDelivered = 0;
};

}  // namespace rec_test
