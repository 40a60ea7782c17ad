// The rate of a document: every time in it counts frames at the rate the output ran at when
// it was made. Opened later while the output runs at another rate, or with no output at
// all, it keeps that rate, so every clip keeps its place in seconds; an output at another
// rate leaves the document out of its mix rather than play it at the wrong pitch, and the
// user is told before anything plays.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MEPlayback/PlaybackTestSupport.h"
#include "Platform/Audio/AudioHardware.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "Source/Vost/_ME/MEAudioChunkList.h"
#include "Source/Vost/_ME/MECoreAudioPlayer.h"
#include "Source/Vost/_ME/MEDocPlayer.h"
#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"
#include "support/NullAudioDeviceTest.h"
#include "support/TestDocumentArchive.h"

namespace {

using playback_test::Ramp;
using playback_test::WaitFor;

class WarningServices : public MEApplicationServices {
 public:
  void ShowWarning(const std::string& text) override { fWarnings.push_back(text); }
  std::vector<std::string> fWarnings;
};

constexpr uint32_t kBufferFrames = 256;

class DocumentRateTest : public NullAudioDeviceTest {
 protected:
  DocumentRateTest() {
    VostRegisterDocumentModelClasses();
    TVostMediaEngine::SetApplicationServices(&fServices);
  }
  void TearDown() override {
    TVostMediaEngine::Deinitialize();
    TVostMediaEngine::SetApplicationServices(nullptr);
    NullAudioDeviceTest::TearDown();
  }

  AudioDeviceID Device(uint32_t rate, uint32_t channels = 2) {
    AudioNullDeviceConfig config;
    config.name = "Rate " + std::to_string(rate);
    config.inputChannels = 0;
    config.outputChannels = channels;
    config.sampleRate = rate;
    config.bufferFrames = kBufferFrames;
    config.captureFrames = rate;
    return Add(config);
  }

  static void UseOutput(AudioDeviceID device) {
    unsigned long frames = kBufferFrames;
    ASSERT_TRUE(TVostMediaEngine::ChangeOutputDevice(device, &frames).IsOK());
  }

  // A new document made while the output runs at `rate`, holding a stereo ramp clip half a
  // second long that starts one second in, saved.
  std::vector<uint8_t> SaveDocumentMadeAt(uint32_t rate) {
    UseOutput(Device(rate));
    TVostDoc doc(fFolder.Path().c_str(), false, 0);
    EXPECT_EQ(doc.GetAudioFrameRate(), rate);
    MEAudioChunk chunk = doc.GetAudioChunkFileManager()->AllocateNewZeroRefMTGAChunk();
    const long long frames = rate / 2;
    std::vector<float> samples(static_cast<size_t>(2 * frames));
    for (long long f = 0; f < frames; ++f)
      for (long c = 0; c < 2; ++c) samples[static_cast<size_t>(2 * f + c)] = Ramp(f, c) / float(frames);
    MEMTGAAudioFile file;
    EXPECT_TRUE(file.OpenSaveNewChunkFile(&doc, chunk, 2).IsOK());
    EXPECT_TRUE(file.WriteFloat32FramesFromFlatBuffer(samples.data(), 0, frames).IsOK());
    EXPECT_TRUE(file.Close().IsOK());
    chunk.SetDuration(frames);
    auto* data = new MEAudioClipData(&doc, MEAudioChunkList(chunk), 2, nullptr);
    auto* clip = new MEAudioClip(&doc, data);
    data->Release(nullptr);
    clip->_SetPos({doc.GetTLC(), 0, rate, 0});
    clip->SetVAORouting({0, true});
    doc.GetTLC()->_SetLength(4 * rate);
    return SaveDocumentToBytes(doc);
  }

  // The document's clip is where it was saved, in seconds, over a file of its own rate.
  static void ExpectClipInPlace(const TVostDoc& doc, uint32_t savedRate) {
    EXPECT_EQ(doc.GetAudioFrameRate(), savedRate);
    ASSERT_EQ(doc.GetTLC()->GetChildrenCount(), 1);
    const auto* clip = dynamic_cast<const MEAudioClip*>(doc.GetTLC()->GetChild(0));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetStartTimeSec(), 1.0f);
    EXPECT_EQ(clip->GetDurationSec(), 0.5f);
    MEMTGAAudioFile file;
    const MEAudioChunk& chunk = clip->GetClipData()->GetTrimmedList().GetChunk(0);
    ASSERT_TRUE(file.OpenReadChunk(const_cast<TVostDoc*>(&doc), chunk).IsOK());
    EXPECT_EQ(file.GetFrameRate(), savedRate);
    file.Close();
  }

  // Plays the document from its clip for `blocks` device blocks; answers what the output
  // captured meanwhile.
  static std::vector<float> PlayFromTheClip(TVostDoc& doc, AudioDeviceID device, uint64_t blocks) {
    MEWSObjAudioPlayer* tree = doc.GetDocPlayer()->GetPlayer(0);
    tree->RecreateTrackMapping();
    tree->Seek(doc.GetAudioFrameRate());
    tree->Preroll(doc.GetAudioFrameRate());
    std::vector<float> captured;
    AudioHardware::TakeCapturedFrames(device, captured);
    MECoreAudioPlayer* player = TVostMediaEngine::CoreAudioPlayer();
    const uint64_t now = player->GetCallbackCount();
    tree->Play();
    EXPECT_TRUE(WaitFor([&] { return player->GetCallbackCount() >= now + blocks; }));
    tree->Stop();
    AudioHardware::TakeCapturedFrames(device, captured);
    return captured;
  }

  static bool Silent(const std::vector<float>& samples) {
    for (float s : samples)
      if (s != 0.0f) return false;
    return true;
  }

  TestFolder fFolder{"docrate"};
  WarningServices fServices;
};

TEST_F(DocumentRateTest, ADocumentKeepsItsRateAndIsNotPlayedAtAnotherOne) {
  const struct {
    uint32_t saved, opened;
  } cases[] = {{48000, 44100}, {44100, 48000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.saved) + " Hz opened at " + std::to_string(c.opened) + " Hz");
    const std::vector<uint8_t> saved = SaveDocumentMadeAt(c.saved);
    const AudioDeviceID other = Device(c.opened);
    UseOutput(other);
    fServices.fWarnings.clear();
    std::unique_ptr<TVostDoc> doc = ReadDocumentFromBytes(saved, fFolder.Path());
    ASSERT_NE(doc, nullptr);
    ExpectClipInPlace(*doc, c.saved);
    // Told once, before anything played.
    ASSERT_EQ(fServices.fWarnings.size(), 1u);
    EXPECT_NE(fServices.fWarnings[0].find(std::to_string(c.saved) + " Hz"), std::string::npos) << fServices.fWarnings[0];
    EXPECT_NE(fServices.fWarnings[0].find(std::to_string(c.opened) + " Hz"), std::string::npos) << fServices.fWarnings[0];

    MECoreAudioPlayer* player = TVostMediaEngine::CoreAudioPlayer();
    const uint64_t refused = player->GetRefusedDocumentBlocks();
    EXPECT_TRUE(Silent(PlayFromTheClip(*doc, other, 20)));
    EXPECT_GE(player->GetRefusedDocumentBlocks(), refused + 20);
    EXPECT_EQ(doc->GetDocPlayer()->GetPlayer(0)->GetPlayPos(), VostTime(c.saved));

    // At its own rate it plays, with no further word.
    const AudioDeviceID own = Device(c.saved);
    UseOutput(own);
    EXPECT_EQ(fServices.fWarnings.size(), 1u);
    player = TVostMediaEngine::CoreAudioPlayer();
    EXPECT_FALSE(Silent(PlayFromTheClip(*doc, own, 20)));
    EXPECT_EQ(player->GetRefusedDocumentBlocks(), 0u);
    EXPECT_GT(doc->GetDocPlayer()->GetPlayer(0)->GetPlayPos(), VostTime(c.saved));
  }
}

TEST_F(DocumentRateTest, WithoutAnOutputADocumentKeepsItsRateAndHearsOfTheOutputThatComes) {
  const std::vector<uint8_t> saved = SaveDocumentMadeAt(48000);
  TVostMediaEngine::Deinitialize();
  ASSERT_EQ(TVostMediaEngine::CoreAudioPlayer(), nullptr);
  fServices.fWarnings.clear();
  std::unique_ptr<TVostDoc> doc = ReadDocumentFromBytes(saved, fFolder.Path());
  ASSERT_NE(doc, nullptr);
  ExpectClipInPlace(*doc, 48000);
  EXPECT_TRUE(fServices.fWarnings.empty());

  UseOutput(Device(44100));
  ASSERT_EQ(fServices.fWarnings.size(), 1u);
  EXPECT_NE(fServices.fWarnings[0].find("48000 Hz"), std::string::npos) << fServices.fWarnings[0];
  UseOutput(Device(48000));
  EXPECT_EQ(fServices.fWarnings.size(), 1u);
  ExpectClipInPlace(*doc, 48000);
}

// A document plays into pairs of channels, so a one-channel output plays none of it: the
// user is told when a document is opened or made there, and when the output becomes one.
TEST_F(DocumentRateTest, AOneChannelOutputPlaysNoDocumentAndTheUserIsTold) {
  const std::vector<uint8_t> saved = SaveDocumentMadeAt(48000);
  const AudioDeviceID mono = Device(48000, 1);
  UseOutput(mono);
  fServices.fWarnings.clear();
  std::unique_ptr<TVostDoc> doc = ReadDocumentFromBytes(saved, fFolder.Path());
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(fServices.fWarnings.size(), 1u);
  EXPECT_EQ(fServices.fWarnings[0], TVostMediaEngine::OutputSingleChannelText());
  EXPECT_TRUE(Silent(PlayFromTheClip(*doc, mono, 20)));
  {
    TestFolder other{"docrate-new"};
    TVostDoc made(other.Path().c_str(), false, 0);
    ASSERT_EQ(fServices.fWarnings.size(), 2u);
    EXPECT_EQ(fServices.fWarnings[1], TVostMediaEngine::OutputSingleChannelText());
  }
  // Back on two channels nothing is said; onto one channel again, the open document is
  // named once.
  UseOutput(Device(48000));
  EXPECT_EQ(fServices.fWarnings.size(), 2u);
  UseOutput(Device(48000, 1));
  ASSERT_EQ(fServices.fWarnings.size(), 3u);
  EXPECT_EQ(fServices.fWarnings[2], TVostMediaEngine::OutputSingleChannelText());
}

}  // namespace
