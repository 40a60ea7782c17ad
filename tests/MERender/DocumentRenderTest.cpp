// A document rendered offline through its mixer equals its real-time playback through the
// null output device, sample for sample.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Effects/Echo.h"
#include "MERender/RenderTestSupport.h"
#include "Platform/Audio/AudioHardware.h"
#include "Source/Vost/_ME/MECoreAudioPlayer.h"
#include "Source/Vost/_ME/MEMixingInfo.h"
#include "Vost/MEMixingTestSupport.h"

namespace {

using playback_test::WaitFor;
using render_test::Unequal;

constexpr long kFrames = 256;
// Longer than a preroll, so that the feeders serve the later blocks.
constexpr long kBlocks = 48;

class DocumentRenderTest : public render_test::RenderTest {
 protected:
  static void SetUpTestSuite() {
    setenv("STROVANE_AUDIO", "null", 1);
    AudioHardware::Terminate();
  }
  static void TearDownTestSuite() { AudioHardware::Terminate(); }

  DocumentRenderTest() {
    mixing_test::UseDevice(48000, 2, kFrames);
    fDoc.CoreAudioHasChanged();
    fDoc.GetDocPlayer()->SetMixingInfo(fDoc.GetMixingInfo());
  }

  void TearDown() override {
    if (fDevice != 0) AudioHardware::RemoveNullDevice(fDevice);
  }

  // Every kind of path of the mix: a stereo clip at half gain on stereo output 0; an Echo
  // on stereo output 1 (fader -6 dB, panned left) holding a stereo clip from the second
  // block on and a mono clip; a mono
  // clip on mono output 2 (panned right); a stereo track on stereo output 0 holding a mono
  // clip and a muted one; a stereo clip on mono output 3.
  void BuildDocument() {
    MEAudioClip* a = AddClipOf(Unequal, 9000, 2, 0);
    a->SetAudioGain(0.5f);
    fEcho = AddProcessor(nullptr, &fEchoClass);
    fEcho->SetVAORouting({1, true});
    SetEchoParams(fEcho->GetRealTimePlugin());
    AddClipOf(Unequal, 6000, 2, kFrames + 40, fEcho);
    AddClipOf(Unequal, 3000, 1, 2500, fEcho);
    MEAudioClip* b = AddClipOf(Unequal, 4000, 1, 1000);
    b->SetVAORouting({2, false});
    TVostContainer* track = AddContainer(nullptr, true);
    AddClipOf(Unequal, 5000, 1, 3000, track);
    MEAudioClip* muted = AddClipOf(Unequal, 5000, 2, 3100, track);
    muted->SetMuted(true);
    // Settled as the earlier blocks settle the others: playback glides an object's gain
    // from the value of the last block that reached it.
    muted->SetOldAudioGain(0.0f);
    MEAudioClip* c = AddClipOf(Unequal, 7000, 2, 777);
    c->SetVAORouting({3, false});
    MEMixingInfo* mixing = fDoc.GetMixingInfo();
    mixing->_SetStereoVAOFaderValue(1, MEMixingInfo::dBToFaderValue(-6.0f), true);
    mixing->_SetStereoVAOFaderValue(1, MEMixingInfo::dBToFaderValue(-6.0f), false);
    mixing->_SetStereoVAOPanning(1, -0.4f);
    mixing->_SetMonoVAOPanning(2, 0.3f);
  }

  static void SetEchoParams(VQUEXPlugin* echo) {
    echo->SetParamValue(EchoPlugin::kMix, 50.0f);
    echo->SetParamValue(EchoPlugin::kDelay, 20.0f);
    echo->SetParamValue(EchoPlugin::kFeedback, 50.0f);
  }

  // Gains, faders and pans glide over the first block after they change: a few blocks
  // played beforehand settle them, as in a document that has played before. The Echo then
  // gets a new instance, since the render's copy starts from a new instance's state too
  // (a reset keeps the end of the delay glide); playback fades a new plug-in in from its
  // input over its first block, where the Echo's input is silent here.
  void SettlePlayback() {
    StartAt(0);
    for (int i = 0; i < 4; ++i) {
      WaitForFeeders(kFrames);
      Block(kFrames);
    }
    Player()->Stop();
    if (fEcho == nullptr) return;
    VQUEXPlugin* fresh = fEchoClass.CreatePlugin();
    fresh->fSampleRate = 48000.0f;
    fresh->fMaxFramesPerCall = 4096;
    fresh->FormatChange();
    SetEchoParams(fresh);
    fEcho->SetAudioPlugin(fresh);
  }

  // The gains reached at the end of the settling blocks, for objects those blocks did not
  // reach.
  static void SettleGains(TVostWSObj* object) {
    object->SetOldAudioGain(object->GetAudioGain());
    for (long i = 0; i < object->GetChildrenCount(); ++i) SettleGains(object->GetChild(i));
  }

  // Plays the document through the null device and renders it offline through its mixer;
  // the two must agree to the sample. Returns the render.
  std::vector<float> ExpectRenderEqualsPlayback() {
    SettlePlayback();
    SettleGains(fDoc.GetTLC());
    const std::vector<float> played = PlayThroughNullDevice();
    // The render goes in the device's blocks, since a plug-in's glides span one block.
    std::vector<float> rendered = Render(TopLevelObjects(), 0, kBlocks * kFrames, true, 2, kFrames);
    EXPECT_GE(played.size(), rendered.size());
    long mismatches = 0;
    for (size_t i = 0; i < rendered.size() && i < played.size(); ++i) {
      if (played[i] != rendered[i] && ++mismatches <= 5)
        ADD_FAILURE() << "frame " << i / 2 << " channel " << i % 2 << ": played " << played[i] << ", rendered "
                      << rendered[i];
    }
    EXPECT_EQ(mismatches, 0);
    return rendered;
  }

  static long Audible(const std::vector<float>& out, long from, long to) {
    return std::count_if(out.begin() + 2 * from, out.begin() + 2 * to, [](float s) { return s != 0.0f; });
  }

  std::vector<float> PlayThroughNullDevice() {
    StartAtWithoutPlaying(0);
    AudioNullDeviceConfig config;
    config.name = "Render Test";
    config.outputChannels = 2;
    config.inputChannels = 0;
    config.bufferFrames = kFrames;
    config.captureFrames = 48000 * 4;
    fDevice = AudioHardware::AddNullDevice(config);
    unsigned long frames = kFrames;
    MECoreAudioPlayer player(fDevice, &frames);
    EXPECT_TRUE(player.GetSetupError().IsOK());
    EXPECT_TRUE(player.Start().IsOK());
    EXPECT_TRUE(WaitFor([&] { return player.GetCallbackCount() >= 3; }));
    Player()->Play();
    const uint64_t started = player.GetCallbackCount();
    EXPECT_TRUE(WaitFor([&] { return player.GetCallbackCount() >= started + kBlocks + 3; }));
    AudioHardware::StopDevice(fDevice, MECoreAudioPlayer::audioOutProc);
    std::vector<float> captured;
    AudioHardware::TakeCapturedFrames(fDevice, captured);
    // The blocks before Play are silence; the first with sound is the document's first.
    size_t first = 0;
    while (first < captured.size() && captured[first] == 0.0f) ++first;
    first -= first % (2 * kFrames);
    captured.erase(captured.begin(), captured.begin() + static_cast<long>(first));
    return captured;
  }

  void StartAtWithoutPlaying(VostTime pos) {
    MEWSObjAudioPlayer* player = Player();
    player->RecreateTrackMapping();
    player->Seek(pos);
    std::vector<uint64_t> served;
    for (long t = 0; t < player->GetNbTracks(); ++t) served.push_back(player->GetTrack(t)->GetNbServedMessages());
    player->Preroll(pos);
    for (long t = 0; t < player->GetNbTracks(); ++t)
      ASSERT_TRUE(WaitFor([&] { return player->GetTrack(t)->GetNbServedMessages() > served[static_cast<size_t>(t)]; }));
  }

  std::vector<TVostWSObj*> TopLevelObjects() const {
    std::vector<TVostWSObj*> objects;
    for (long i = 0; i < fDoc.GetTLC()->GetChildrenCount(); ++i) objects.push_back(fDoc.GetTLC()->GetChild(i));
    return objects;
  }

  EchoPluginClass fEchoClass;
  TVostContainer* fEcho = nullptr;
  AudioDeviceID fDevice = 0;
};

TEST_F(DocumentRenderTest, TheMixedRenderOfADocumentEqualsItsPlaybackSampleForSample) {
  BuildDocument();
  const std::vector<float> rendered = ExpectRenderEqualsPlayback();
  EXPECT_GT(std::count_if(rendered.begin(), rendered.end(), [](float s) { return s != 0.0f; }), 20000);
}

// Both follow the effective mute. A track muted by its flag, one of whose clips has been
// unmuted since, is heard with that clip; the track's other clip stays silent.
TEST_F(DocumentRenderTest, AMutedTrackWithAClipUnmutedSinceSoundsTheSameBothWays) {
  AddClipOf(Unequal, 200, 2, 0);  // the capture finds the document's first block by its sound
  TVostContainer* track = AddContainer(nullptr, true);
  MEAudioClip* heard = AddClipOf(Unequal, 3000, 2, 2000, track);
  AddClipOf(Unequal, 3000, 1, 6000, track);
  track->SetMuted(true);
  heard->SetMuted(false);
  AddClipOf(Unequal, 2000, 2, 9500);
  const std::vector<float> rendered = ExpectRenderEqualsPlayback();
  EXPECT_EQ(Audible(rendered, 2000, 5000), 6000);
  EXPECT_EQ(Audible(rendered, 5000, 9500), 0);
  EXPECT_EQ(Audible(rendered, 9500, 11500), 4000);
}

// An audio solo inside a muted track is heard (the solo outweighs its own flag, which the
// track's mute set), and nothing off the solo's path is.
TEST_F(DocumentRenderTest, AnAudioSoloInsideAMutedTrackSoundsTheSameBothWays) {
  TVostContainer* track = AddContainer(nullptr, true);
  TVostContainer* group = AddContainer(track, true);
  MEAudioClip* solo = AddClipOf(Unequal, 3000, 2, 0, group);
  AddClipOf(Unequal, 3000, 2, 5000, group);
  AddClipOf(Unequal, 2000, 1, 8000, track);
  AddClipOf(Unequal, 2000, 2, 10000);
  track->SetMuted(true);
  fDoc.SetAudioSoloObject(solo);
  const std::vector<float> rendered = ExpectRenderEqualsPlayback();
  fDoc.SetAudioSoloObject(nullptr);
  EXPECT_EQ(Audible(rendered, 0, 3000), 6000);
  EXPECT_EQ(Audible(rendered, 3000, kBlocks * kFrames), 0);
}

}  // namespace
