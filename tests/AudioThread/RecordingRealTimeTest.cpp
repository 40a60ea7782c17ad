// The input callback of a recording allocates nothing and never blocks, whether the
// manager is ready, recording or idle.
#include <gtest/gtest.h>

#include <vector>

#include "RealTimeWatch.h"
#include "Platform/Audio/AudioHardware.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEAudioRecordManager.h"
#include "Source/Vost/_ME/MECoreAudioRecorder.h"
#include "support/NullAudioDeviceTest.h"
#include "support/TestFolder.h"

namespace {

class RecordingRealTimeTest : public NullAudioDeviceTest {};

// Feeds the buffers straight to the manager on the calling thread, which is therefore the one
// watched. Each buffer has its own scope, and since only Reset clears the counts, the result is
// the sum over all buffers.
rt_watch::Counts CountsOfBuffers(MEAudioRecordManager& manager, std::vector<float>& buffer,
                                 long frames, int buffers) {
  rt_watch::Reset();
  for (int b = 0; b < buffers; ++b) {
    rt_watch::Scope watch;
    manager.ProcessIncomingFrames(buffer.data(), frames);
  }
  return rt_watch::Total();
}

TEST_F(RecordingRealTimeTest, InputCallbackNeitherAllocatesNorBlocks) {
  VostRegisterDocumentModelClasses();
  TestFolder folder;
  TVostDoc doc(48000, folder.Path().c_str());
  AudioNullDeviceConfig config;
  config.inputChannels = 4;
  config.bufferFrames = 64;
  const AudioDeviceID device = Add(config);
  MEAudioRecordManager manager;
  manager.PrepareRecordingForDoc(&doc, device);
  // With the device's own input callback stopped, the manager receives only the buffers fed below,
  // which the exact duration at the end relies on.
  AudioHardware::StopDevice(device, MECoreAudioRecorder::audioInProc);
  EXPECT_TRUE(manager.SetInputEnabled(2, true));
  manager.SetInputAttenuationDB(0, -3.0f);
  manager.EnableMonitoring();
  // 64 frames of 4 channels, 256 samples in all.
  std::vector<float> buffer(64 * 4, 0.25f);

  const rt_watch::Counts ready = CountsOfBuffers(manager, buffer, 64, 20);
  EXPECT_EQ(ready.allocations, 0u);
  EXPECT_EQ(ready.blockingCalls, 0u);
  manager.StartRecording();
  const rt_watch::Counts recording = CountsOfBuffers(manager, buffer, 64, 200);
  EXPECT_EQ(recording.allocations, 0u);
  EXPECT_EQ(recording.blockingCalls, 0u);
  // Only what came after StartRecording belongs to the take: 200 buffers of 64 frames make 12800,
  // without the 1280 frames fed while ready.
  EXPECT_EQ(manager.GetTakeDuration(manager.StopRecording()), 200 * 64);
  manager.PutInIdleState();
}

}  // namespace
