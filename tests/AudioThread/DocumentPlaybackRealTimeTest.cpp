// A real document playing through the output callback on a null device, watched for
// allocations and blocking calls: stereo and mono clips streamed by their feeders, an Echo
// processor, the mixing model, the loop and the end of the document, while the interface
// thread moves clips, changes gains and plug-in parameters, rebuilds the track mapping,
// seeks (the player alone, and the document with its working movie), prerolls, stops and
// plays.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "Effects/Echo.h"
#include "RealTimeWatch.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"
#include "Source/Vost/_ME/MECoreAudioPlayer.h"
#include "Source/Vost/_ME/MEDocPlayer.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"
#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"
#include "Vost/MEMixingTestSupport.h"
#include "support/NullAudioDeviceTest.h"
#include "support/TestFolder.h"

namespace {

using namespace std::chrono_literals;

AudioStatus WatchedProc(AudioDeviceID device, const AudioTimeStamp* now, const AudioBufferList* in,
                        const AudioTimeStamp* inTime, AudioBufferList* out,
                        const AudioTimeStamp* outTime, void* player) {
  rt_watch::Scope watch;
  return MECoreAudioPlayer::audioOutProc(device, now, in, inTime, out, outTime, player);
}

MEAudioClipData* NewData(TVostDoc* doc, long long frames, long channels) {
  MEAudioChunk chunk = doc->GetAudioChunkFileManager()->AllocateNewZeroRefMTGAChunk();
  MEMTGAAudioFile file;
  EXPECT_TRUE(file.OpenSaveNewChunkFile(doc, chunk, channels).IsOK());
  std::vector<float> samples(static_cast<size_t>(frames * channels));
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.001f * float(i % 300);
  EXPECT_TRUE(file.WriteFloat32FramesFromFlatBuffer(samples.data(), 0, frames).IsOK());
  EXPECT_TRUE(file.Close().IsOK());
  chunk.SetDuration(frames);
  return new MEAudioClipData(doc, MEAudioChunkList(chunk), channels, nullptr);
}

MEAudioClip* AddClip(TVostDoc* doc, MEAudioClipData* data, TVostWSObj* parent, VostTime start, bool stereo) {
  auto* clip = new MEAudioClip(doc, data);
  clip->_SetPos({parent, 0, start, 0});
  clip->SetVAORouting({0, stereo});
  return clip;
}

class DocumentPlaybackRealTime : public NullAudioDeviceTest {};

TEST_F(DocumentPlaybackRealTime, NoAllocationOrBlockingCallWhileADocumentPlaysUnderEdits) {
  AudioNullDeviceConfig config;
  config.name = "Watched";
  config.bufferFrames = 128;
  const AudioDeviceID device = Add(config);
  mixing_test::UseDevice(48000, 2, 128, "Watched");
  unsigned long frames = 128;
  MECoreAudioPlayer player(device, &frames);
  ASSERT_TRUE(player.GetSetupError().IsOK());

  TestFolder folder("rt-playback");
  auto doc = std::make_unique<TVostDoc>(48000, folder.Path().c_str());
  doc->GetTLC()->_SetLength(60000);
  EchoPluginClass echoClass;
  auto* processor = new TVostContainer("Echo", doc.get());
  processor->_SetPos({doc->GetTLC(), 0, 0, 0});
  processor->_SetLength(60000);
  processor->SetVAORouting({1, true});
  processor->SetAudioPlugin(echoClass.CreatePlugin());
  processor->GetRealTimePlugin()->fSampleRate = 48000.0f;
  processor->GetRealTimePlugin()->fMaxFramesPerCall = 4096;
  processor->GetRealTimePlugin()->FormatChange();
  MEAudioClipData* stereo = NewData(doc.get(), 20000, 2);
  MEAudioClipData* mono = NewData(doc.get(), 15000, 1);
  std::vector<MEAudioClip*> clips;
  for (int i = 0; i < 4; ++i) clips.push_back(AddClip(doc.get(), stereo, processor, i * 9000, true));
  auto* track = new TVostContainer("Track", doc.get());
  track->_SetPos({doc->GetTLC(), 0, 0, 0});
  track->_SetLength(60000);
  track->SetVAORouting({0, false});
  for (int i = 0; i < 3; ++i) clips.push_back(AddClip(doc.get(), mono, track, 500 + i * 12000, false));
  stereo->Release(nullptr);
  mono->Release(nullptr);

  MEWSObjAudioPlayer* tree = doc->GetDocPlayer()->GetPlayer(0);
  tree->RecreateTrackMapping();
  tree->SetLLocator(20000);
  tree->SetRLocator(50000);
  tree->Seek(0);
  tree->Preroll(0);
  std::this_thread::sleep_for(50ms);
  tree->Play();

  rt_watch::Reset();
  ASSERT_EQ(AudioHardware::AddIOProc(device, WatchedProc, &player), kAudioStatusOK);
  ASSERT_EQ(AudioHardware::StartDevice(device, WatchedProc), kAudioStatusOK);
  // The edits go on for a while and until the device has called back often enough to tell;
  // a machine too loaded to call it back that often in minutes fails below on the count.
  const auto start = std::chrono::steady_clock::now();
  const auto enough = [&] {
    const auto now = std::chrono::steady_clock::now();
    if (now - start > 3min) return true;
    return now - start >= 600ms && player.GetCallbackCount() > 50u;
  };
  for (int i = 0; !enough(); ++i) {
    MEAudioClip* clip = clips[static_cast<size_t>(i) % clips.size()];
    clip->SetAudioGain(float(i % 10) / 10.0f);
    processor->GetRealTimePlugin()->SetParamValue(EchoPlugin::kDelay, float(10 + i % 200));
    if (i % 5 == 0) {
      TVostWSObjPos pos = clip->GetPos();
      pos.fStartTime = (pos.fStartTime + 700) % 40000;
      clip->_SetPos(pos);
      tree->RecreateTrackMapping();
    }
    if (i % 13 == 0) tree->ToggleLoop();
    if (i % 17 == 0) {
      doc->LockWrite();
      tree->Seek((i * 997) % 55000);
      doc->UnlockWrite();
      tree->Preroll(tree->GetPlayPos());
    }
    // The document's own seeks move its working movie too, outside the lock.
    if (i % 19 == 0) {
      doc->Seek((i * 1231) % 55000);
      doc->Preroll(tree->GetPlayPos());
      doc->SetDoesUpdateMovieVostTime(i % 38 == 0);
    }
    if (i % 41 == 0) doc->SeekToEnd();
    if (i % 43 == 0) doc->SeekToStart();
    if (i % 29 == 0) {
      tree->Stop();
      tree->Play();
    }
    std::this_thread::sleep_for(1ms);
  }
  AudioHardware::StopDevice(device, WatchedProc);
  AudioHardware::RemoveIOProc(device, WatchedProc);
  const rt_watch::Counts counts = rt_watch::Total();
  EXPECT_GT(player.GetCallbackCount(), 50u);
  EXPECT_EQ(counts.allocations, 0u);
  EXPECT_EQ(counts.blockingCalls, 0u);
  doc.reset();
}

}  // namespace
