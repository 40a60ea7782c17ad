// A document with clips and an Echo processor played by the output player: on a null
// device, bit for bit against a mix computed here from the mixing formulas, on a private
// JACK server with the dummy driver, and while documents close under a running callback.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "Effects/Echo.h"
#include "MEPlayback/ObjectPlayerTestSupport.h"
#include "Platform/Audio/AudioHardware.h"
#include "Platform/Audio/JackTestServer.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/VostNotifications.h"
#include "Source/Vost/_ME/MECoreAudioPlayer.h"
#include "Source/Vost/_ME/MEMixingInfo.h"
#include "Vost/MEMixingTestSupport.h"

namespace {

using namespace std::chrono_literals;
using playback_test::Ramp;
using playback_test::WaitFor;

constexpr long kFrames = 256;
// Longer than the 8192 frames of a preroll: the feeders serve the last blocks.
constexpr long kBlocks = 60;

// The document: stereo clip A (12000 frames) at 100 on stereo output 0, its gain going
// from 1 to 0.5; an Echo processor on stereo output 1, its gain going from 1 to 0.8,
// holding stereo clip B (16000 frames) at 50.
class DocumentPlaybackTest : public playback_test::ObjectPlayerTest {
 protected:
  static void SetUpTestSuite() {
    setenv("STROVANE_AUDIO", "null", 1);
    AudioHardware::Terminate();
  }
  static void TearDownTestSuite() { AudioHardware::Terminate(); }

  DocumentPlaybackTest() {
    mixing_test::UseDevice(48000, 2, kFrames);
    fDoc.CoreAudioHasChanged();
    fDoc.GetDocPlayer()->SetMixingInfo(fDoc.GetMixingInfo());
  }

  void BuildDocument() {
    fClipA = AddClip(12000, 2, 100);
    fClipA->SetAudioGain(0.5f);
    fProcessor = AddProcessor(nullptr, &fEchoClass);
    fProcessor->SetVAORouting({1, true});
    fProcessor->SetAudioGain(0.8f);
    SetEchoParams(fProcessor->GetRealTimePlugin());
    AddClip(16000, 2, 50, fProcessor);
  }

  static void SetEchoParams(VQUEXPlugin* echo) {
    echo->SetParamValue(EchoPlugin::kMix, 50.0f);
    echo->SetParamValue(EchoPlugin::kDelay, 20.0f);
    echo->SetParamValue(EchoPlugin::kFeedback, 50.0f);
  }

  // Adds a clip's stretch of the block into `out` with the per-sample gain ramp, the way
  // the track mixes from its ring: frames outside the clip are skipped.
  static void AddClipStretch(std::vector<float>& out, VostTime clipStart, VostTime clipFrames, VostTime pos,
                             float g0, float g1) {
    const long skipStart = static_cast<long>(std::max<VostTime>(0, clipStart - pos));
    const long skipEnd = static_cast<long>(std::max<VostTime>(0, pos + kFrames - (clipStart + clipFrames)));
    const long n = kFrames - skipStart - skipEnd;
    if (n <= 0) return;
    const float step = (g1 - g0) / static_cast<float>(n * 2);
    float gain = g0;
    for (long i = skipStart; i < kFrames - skipEnd; ++i) {
      for (long c = 0; c < 2; ++c) {
        out[static_cast<size_t>(2 * i + c)] += gain * Ramp(pos + i - clipStart, c);
        gain += step;
      }
    }
  }

  // The device output for kBlocks blocks from position 0, with a mixing model and an Echo
  // of their own in the state the document's start in.
  std::vector<float> Reference() {
    mixing_test::MixDoc mixDoc;
    MEMixingInfo mixing(&mixDoc);
    std::unique_ptr<VQUEXPlugin> echo(fEchoClass.CreatePlugin());
    echo->fSampleRate = 48000.0f;
    echo->fMaxFramesPerCall = 4096;
    echo->FormatChange();
    SetEchoParams(echo.get());
    std::vector<float> device;
    float oldA = 1.0f;
    float oldP = 1.0f;
    for (long b = 0; b < kBlocks; ++b) {
      const VostTime pos = b * kFrames;
      std::vector<float> rao(2 * kFrames, 0.0f);
      mixing.ResetVAOMirrorBuffers(kFrames);
      // Clip A on its own output.
      std::vector<float> vao(2 * kFrames, 0.0f);
      AddClipStretch(vao, 100, 12000, pos, oldA, 0.5f);
      oldA = 0.5f;
      mixing.AttenuateVAOBuffer(true, 0, vao.data(), kFrames);
      mixing.AddBufferToVAOMirrorBuffer(true, 0, vao.data(), 0, kFrames);
      mixing.MixMapPanStereoVAOIntoRAOBuffer(rao.data(), 0, vao.data(), kFrames);
      // The processor: its clip through Echo, then its own gain ramp per frame.
      std::vector<float> input(2 * kFrames, 0.0f);
      std::vector<float> output(2 * kFrames, 0.0f);
      AddClipStretch(input, 50, 16000, pos, 1.0f, 1.0f);
      echo->fInBufferPtr[0] = input.data();
      echo->fOutBufferPtr[0] = output.data();
      echo->fNbInChannels[0] = 2;
      echo->fNbOutChannels[0] = 2;
      echo->ProtectedProcessFramesOverwrite(kFrames);
      std::fill(vao.begin(), vao.end(), 0.0f);
      const float step = (0.8f - oldP) / static_cast<float>(kFrames);
      float g = oldP;
      for (long f = 0; f < kFrames; ++f) {
        vao[static_cast<size_t>(2 * f)] += g * output[static_cast<size_t>(2 * f)];
        vao[static_cast<size_t>(2 * f + 1)] += g * output[static_cast<size_t>(2 * f + 1)];
        g += step;
      }
      oldP = 0.8f;
      mixing.AttenuateVAOBuffer(true, 1, vao.data(), kFrames);
      mixing.AddBufferToVAOMirrorBuffer(true, 1, vao.data(), 0, kFrames);
      mixing.MixMapPanStereoVAOIntoRAOBuffer(rao.data(), 1, vao.data(), kFrames);
      // The device buffer: zeros plus the document's buffer.
      for (float& s : rao) s = 0.0f + s;
      device.insert(device.end(), rao.begin(), rao.end());
    }
    return device;
  }

  // A stereo ramp chunk file of another document.
  static MEAudioChunk WriteRampChunk(TVostDoc* doc, long long frames) {
    MEAudioChunk chunk = doc->GetAudioChunkFileManager()->AllocateNewZeroRefMTGAChunk();
    MEMTGAAudioFile file;
    EXPECT_TRUE(file.OpenSaveNewChunkFile(doc, chunk, 2).IsOK());
    std::vector<float> samples(static_cast<size_t>(2 * frames));
    for (long long f = 0; f < frames; ++f)
      for (long c = 0; c < 2; ++c) samples[static_cast<size_t>(2 * f + c)] = Ramp(f, c);
    EXPECT_TRUE(file.WriteFloat32FramesFromFlatBuffer(samples.data(), 0, frames).IsOK());
    EXPECT_TRUE(file.Close().IsOK());
    chunk.SetDuration(frames);
    return chunk;
  }

  AudioDeviceID AddNullDevice(uint32_t frames) {
    AudioNullDeviceConfig config;
    config.name = "Playback Test";
    config.outputChannels = 2;
    config.inputChannels = 0;
    config.bufferFrames = frames;
    config.captureFrames = 48000 * 4;
    const AudioDeviceID id = AudioHardware::AddNullDevice(config);
    fDevices.push_back(id);
    return id;
  }

  void TearDown() override {
    for (AudioDeviceID id : fDevices) AudioHardware::RemoveNullDevice(id);
  }

  EchoPluginClass fEchoClass;
  MEAudioClip* fClipA = nullptr;
  TVostContainer* fProcessor = nullptr;
  std::vector<AudioDeviceID> fDevices;
};

TEST_F(DocumentPlaybackTest, ClipsAndAnEchoProcessorPlayThroughTheNullDeviceBitExactly) {
  BuildDocument();
  const std::vector<float> expected = Reference();
  Player()->RecreateTrackMapping();
  Player()->Seek(0);
  std::vector<uint64_t> served;
  for (long t = 0; t < Player()->GetNbTracks(); ++t) served.push_back(Player()->GetTrack(t)->GetNbServedPrerolls());
  Player()->Preroll(0);
  for (long t = 0; t < Player()->GetNbTracks(); ++t)
    ASSERT_TRUE(WaitFor([&] { return Player()->GetTrack(t)->GetNbServedPrerolls() > served[static_cast<size_t>(t)]; }));

  const AudioDeviceID device = AddNullDevice(kFrames);
  unsigned long frames = kFrames;
  MECoreAudioPlayer player(device, &frames);
  ASSERT_TRUE(player.GetSetupError().IsOK());
  ASSERT_TRUE(player.Start().IsOK());
  ASSERT_TRUE(WaitFor([&] { return player.GetCallbackCount() >= 3; }));
  Player()->Play();
  const uint64_t started = player.GetCallbackCount();
  ASSERT_TRUE(WaitFor([&] { return player.GetCallbackCount() >= started + kBlocks + 3; }));
  AudioHardware::StopDevice(device, MECoreAudioPlayer::audioOutProc);
  std::vector<float> captured;
  AudioHardware::TakeCapturedFrames(device, captured);

  // The blocks before Play are silence; the first block with sound is the document's first.
  size_t first = 0;
  while (first < captured.size() && captured[first] == 0.0f) ++first;
  first -= first % (2 * kFrames);
  ASSERT_GE(captured.size(), first + expected.size());
  long mismatches = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    if (captured[first + i] != expected[i] && ++mismatches <= 5)
      ADD_FAILURE() << "sample " << i << ": " << captured[first + i] << " != " << expected[i];
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(DocumentPlaybackTest, DocumentsCloseWhilePlayingWithoutTheCallbackTouchingThem) {
  const AudioDeviceID device = AddNullDevice(64);
  unsigned long frames = 64;
  MECoreAudioPlayer player(device, &frames);
  ASSERT_TRUE(player.Start().IsOK());
  for (int round = 0; round < 8; ++round) {
    TestFolder folder("closing");
    auto doc = std::make_unique<TVostDoc>(48000, folder.Path().c_str());
    doc->GetTLC()->_SetLength(1 << 20);
    auto* processor = new TVostContainer("Echo", doc.get());
    processor->_SetPos({doc->GetTLC(), 0, 0, 0});
    processor->SetAudioPlugin(fEchoClass.CreatePlugin());
    processor->GetRealTimePlugin()->fSampleRate = 48000.0f;
    processor->GetRealTimePlugin()->fMaxFramesPerCall = 4096;
    processor->GetRealTimePlugin()->FormatChange();
    auto* data = new MEAudioClipData(doc.get(), MEAudioChunkList(WriteRampChunk(doc.get(), 20000)), 2, nullptr);
    auto* clip = new MEAudioClip(doc.get(), data);
    data->Release(nullptr);
    clip->_SetPos({processor, 0, 0, 0});
    MEWSObjAudioPlayer* tree = doc->GetDocPlayer()->GetPlayer(0);
    tree->RecreateTrackMapping();
    tree->Seek(0);
    tree->Preroll(0);
    tree->Play();
    const uint64_t now = player.GetCallbackCount();
    ASSERT_TRUE(WaitFor([&] { return player.GetCallbackCount() >= now + 4; }));
    doc.reset();
  }
  AudioHardware::StopDevice(device, MECoreAudioPlayer::audioOutProc);
}

class DocumentPlaybackJackTest : public playback_test::ObjectPlayerTest {
 protected:
  static void SetUpTestSuite() {
    unsetenv("STROVANE_AUDIO");
    fsServer = std::make_unique<JackTestServer>();
    if (!fsServer->Start(fsWhy)) fsServer.reset();
  }
  static void TearDownTestSuite() { fsServer.reset(); }

  static std::unique_ptr<JackTestServer> fsServer;
  static std::string fsWhy;
};

std::unique_ptr<JackTestServer> DocumentPlaybackJackTest::fsServer;
std::string DocumentPlaybackJackTest::fsWhy;

TEST_F(DocumentPlaybackJackTest, TheDocumentPlaysToItsEndOnAJackServer) {
  ASSERT_NE(fsServer, nullptr) << fsWhy;
  AudioDeviceID device = 0;
  ASSERT_EQ(AudioHardware::GetDeviceForUID(JackTestServer::kSystemDeviceUID, device), kAudioStatusOK);
  unsigned long frames = 1000;
  MECoreAudioPlayer player(device, &frames);
  ASSERT_TRUE(player.GetSetupError().IsOK());
  mixing_test::UseDevice(JackTestServer::kSampleRate, player.GetEvenChannelCount(), static_cast<uint32_t>(frames));
  fDoc.CoreAudioHasChanged();
  fDoc.GetDocPlayer()->SetMixingInfo(fDoc.GetMixingInfo());

  EchoPluginClass echoClass;
  TVostContainer* processor = AddProcessor(nullptr, &echoClass);
  AddClip(12000, 2, 0, processor);
  AddClip(6000, 1, 3000);
  fDoc.GetTLC()->_SetLength(12000);
  me_test::Recorder recorder;
  fDoc.GetBroadcaster()->Subscribe(&recorder);
  StartAt(0);
  ASSERT_TRUE(player.Start().IsOK());
  EXPECT_TRUE(WaitFor([&] { return !Player()->IsPlaying(); }));
  AudioHardware::StopDevice(device, MECoreAudioPlayer::audioOutProc);
  fDoc.GetBroadcaster()->Unsubscribe(&recorder);
  EXPECT_GE(Player()->GetPlayPos(), 12000);
  EXPECT_LT(Player()->GetPlayPos(), 12000 + JackTestServer::kPeriod);
  ASSERT_EQ(recorder.fReceived.size(), 1u);
  EXPECT_EQ(recorder.fReceived[0].first, kVostNotifyEndOfDocument);
  // The mixing model metered the outputs while playing.
  EXPECT_GT(fDoc.GetMixingInfo()->GetDBFSLevelForStereoRAO(0, true), -1000.0f);
}

}  // namespace

namespace {

// An output-like thread mixes block after block while the interface thread stops (which
// resets the Echo), plays, seeks and prerolls (moving the working movie too), changes
// gains and rebuilds the mapping: no block overlaps a reset or a half-built mapping.
TEST_F(DocumentPlaybackTest, InterfaceEditsNeverOverlapABlock) {
  BuildDocument();
  AddClip(5000, 1, 2000);
  StartAt(0);
  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  std::thread output([&] {
    std::array<std::vector<float>, kMEMixWorkBufferCount> storage;
    std::array<float*, kMEMixWorkBufferCount> work{};
    for (size_t i = 0; i < work.size(); ++i) {
      storage[i].assign(2 * kFrames, 0.0f);
      work[i] = storage[i].data();
    }
    std::vector<float> rao(2 * kFrames);
    while (!stop.load()) {
      std::fill(rao.begin(), rao.end(), 0.0f);
      if (fDoc.TryLockReadForOutput()) {
        fDoc.PutDataIntoRAO(rao.data(), 2, work.data(), kFrames);
        fDoc.UnlockReadForOutput();
        blocks.fetch_add(1);
      }
      std::this_thread::sleep_for(100us);
    }
  });
  for (int i = 0; i < 300; ++i) {
    fClipA->SetAudioGain(float(i % 7) / 7.0f);
    fProcessor->GetRealTimePlugin()->SetParamValue(EchoPlugin::kDelay, float(5 + i % 50));
    if (i % 3 == 0) {
      Player()->Stop();
      Player()->Play();
    }
    if (i % 7 == 0) {
      fDoc.Seek((i * 331) % 9000);
      fDoc.Preroll(Player()->GetPlayPos());
      fDoc.SetDoesUpdateMovieVostTime(i % 14 == 0);
    }
    if (i % 13 == 0) fDoc.SeekToEnd();
    if (i % 17 == 0) fDoc.SeekToStart();
    if (i % 11 == 0) {
      TVostWSObjPos pos = fClipA->GetPos();
      pos.fStartTime = (pos.fStartTime + 500) % 6000;
      fClipA->_SetPos(pos);
      Player()->RecreateTrackMapping();
    }
    std::this_thread::sleep_for(200us);
  }
  stop.store(true);
  output.join();
  EXPECT_GT(blocks.load(), 10);
}

}  // namespace
