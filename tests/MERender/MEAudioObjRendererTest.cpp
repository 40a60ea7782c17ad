// The offline renderer: where objects begin and end inside blocks, the channel rules with
// and without the mixer, mutes, the channel count of a set, what it refuses, and its
// plug-in copies leaving playback's plug-ins alone.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Effects/Echo.h"
#include "MERender/RenderTestSupport.h"
#include "QUEX/QUEXTestPlugins.h"

namespace {

using render_test::Ramp;
using render_test::RenderTest;
using render_test::ThrownMessage;
using render_test::Unequal;

// A stereo clip of 1000 frames at 100 lies in the render exactly where it is, whatever the
// blocks: silence before, its frames in order, silence after its end.
TEST_F(RenderTest, AnObjectContributesFromItsStartToItsEndWhateverTheBlocks) {
  MEAudioClip* clip = AddClip(1000, 2, 100);
  for (long block : {2048L, 300L, 64L, 1L}) {
    SCOPED_TRACE(block);
    const std::vector<float> out = Render({clip}, 0, 2048, false, 2, block);
    long wrong = 0;
    for (long f = 0; f < 2048; ++f) {
      for (long c = 0; c < 2; ++c) {
        const float expected = f >= 100 && f < 1100 ? Ramp(f - 100, c) : 0.0f;
        if (out[static_cast<size_t>(2 * f + c)] != expected && ++wrong <= 3)
          ADD_FAILURE() << "frame " << f << " channel " << c << ": " << out[static_cast<size_t>(2 * f + c)];
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(RenderTest, ARenderStartingInsideAnObjectBeginsAtThatFrame) {
  MEAudioClip* clip = AddClip(1000, 2, 100);
  const std::vector<float> out = Render({clip}, 600, 16, false, 2);
  EXPECT_EQ(out[0], Ramp(500, 0));
  EXPECT_EQ(out[31], Ramp(515, 1));
}

TEST_F(RenderTest, AMonoClipInAStereoOutputLandsOnBothSidesAtEqualPowerWithoutTheMixer) {
  TVostContainer* track = AddContainer(nullptr, true);
  AddClip(64, 1, 0, track);
  const std::vector<float> out = Render({track}, 0, 64, false, 2);
  for (long f = 0; f < 64; ++f) {
    EXPECT_EQ(out[static_cast<size_t>(2 * f)], 0.70710677f * Ramp(f, 0));
    EXPECT_EQ(out[static_cast<size_t>(2 * f + 1)], 0.70710677f * Ramp(f, 0));
  }
}

TEST_F(RenderTest, ClipsMeetTheirOutputByTheChannelRulesOfEachMode) {
  TVostContainer* stereoTrack = AddContainer(nullptr, true);
  AddClipOf(Unequal, 8, 1, 0, stereoTrack);
  TVostContainer* monoTrack = AddContainer(nullptr, false);
  AddClipOf(Unequal, 8, 2, 0, monoTrack);
  const float l = Unequal(3, 0);
  const float r = Unequal(3, 1);
  // Without the mixer, stereo into mono is the equal-power sum.
  const std::vector<float> raw = Render({monoTrack}, 0, 8, false, 1);
  EXPECT_EQ(raw[3], static_cast<float>(static_cast<float>(0.7071067811865476 * l) + 0.7071067811865476 * r));
  // With the mixer they follow playback: a mono clip at full level on both sides, a stereo
  // clip into a mono output as the plain sum (here panned centre into the real output).
  const std::vector<float> mixedStereo = Render({stereoTrack}, 0, 8, true, 2);
  EXPECT_EQ(mixedStereo[6], l);
  EXPECT_EQ(mixedStereo[7], l);
  const std::vector<float> mixedMono = Render({monoTrack}, 0, 8, true, 2);
  EXPECT_NEAR(mixedMono[6], 0.70710677f * (l + r), 1e-6f);
  EXPECT_NEAR(mixedMono[7], 0.70710677f * (l + r), 1e-6f);
}

TEST_F(RenderTest, ACentredStereoOutputRenderedToOneChannelIsTheEqualPowerSumOfItsSides) {
  MEAudioClip* clip = AddClipOf(Unequal, 256, 2, 0);
  ASSERT_EQ(fDoc.GetMixingInfo()->GetStereoVAOPanning(0), 0.0f);
  ASSERT_EQ(fDoc.GetMixingInfo()->GetStereoRAOLinearGain(0, true), 1.0f);
  ASSERT_EQ(fDoc.GetMixingInfo()->GetStereoRAOLinearGain(0, false), 1.0f);
  const std::vector<float> out = Render({clip}, 0, 256, true, 1);
  for (long f = 0; f < 256; f += 17) {
    const float sum = Unequal(f, 0) + Unequal(f, 1);
    EXPECT_NEAR(out[static_cast<size_t>(f)], 0.70710677f * sum, 1e-6f * sum) << f;
  }
}

TEST_F(RenderTest, AMutedContainerContributesNothingWhateverItsChildren) {
  TVostContainer* track = AddContainer(nullptr, true);
  AddClip(128, 2, 0, track);
  MEAudioClip* muted = AddClip(128, 2, 0, track);
  muted->SetMuted(true);
  const std::vector<float> audible = Render({track}, 0, 128, false, 2);
  EXPECT_EQ(audible[10], Ramp(5, 0));
  track->SetMuted(true);
  track->RecursiveSetAudioGainAccordingToMute();
  for (bool mixer : {false, true}) {
    const std::vector<float> out = Render({track}, 0, 128, mixer, 2);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0.0f), 256) << mixer;
  }
}

TEST_F(RenderTest, TheMixedRenderLeavesOutWhatPlaybackLeavesOut) {
  MEAudioClip* clip = AddClip(64, 2, 0);
  MEMixingInfo* mixing = fDoc.GetMixingInfo();
  auto silent = [&] {
    const std::vector<float> out = Render({clip}, 0, 64, true, 2);
    return std::count(out.begin(), out.end(), 0.0f) == 128;
  };
  EXPECT_FALSE(silent());
  mixing->_SetStereoVAOMute(0, true);
  EXPECT_TRUE(silent());
  mixing->_SetStereoVAOMute(0, false);
  mixing->_SetStereoRAOMute(0, true);
  EXPECT_TRUE(silent());
  mixing->_SetStereoRAOMute(0, false);
  mixing->_SetSoloedStereoVAO(1);
  EXPECT_TRUE(silent());
  mixing->_SetSoloedStereoVAO(-1);
  // A soloed real output silences every other one; the clip's is output 0.
  mixing->_SetSoloedStereoRAO(1);
  EXPECT_TRUE(silent());
  mixing->_SetSoloedStereoRAO(0);
  EXPECT_FALSE(silent());
  mixing->_SetSoloedStereoRAO(-1);
  // The render without the mixer is the objects' own audio.
  mixing->_SetStereoVAOMute(0, true);
  EXPECT_EQ(Render({clip}, 0, 64, false, 2)[0], Ramp(0, 0));
}

// A real output whose two sides differ: each pan law takes each side's own gain. The
// expected mix is the pan laws written out here, on the clips' known samples.
TEST_F(RenderTest, TheMixedRenderPansOntoARealOutputWhoseSidesDiffer) {
  MEMixingInfo* mixing = fDoc.GetMixingInfo();
  mixing->_SetStereoRAOLock(0, false);
  mixing->_SetStereoRAOFaderValue(0, MEMixingInfo::dBToFaderValue(-6.0f), true);
  const double gL = MEMixingInfo::dBToLinearGain(-6.0f);
  const double gR = 1.0;
  ASSERT_EQ(mixing->GetStereoRAOLinearGain(0, false), 1.0f);
  constexpr double kPi = 3.14159265358979323846;
  struct Case {
    bool stereo;
    float pan;
  };
  for (const Case c : {Case{false, 0.3f}, Case{false, -0.6f}, Case{true, 0.5f}, Case{true, -0.5f}}) {
    SCOPED_TRACE(testing::Message() << (c.stereo ? "stereo" : "mono") << " at " << c.pan);
    MEAudioClip* clip = AddClipOf(Unequal, 64, c.stereo ? 2 : 1, 0);
    clip->SetVAORouting({1, c.stereo});
    if (c.stereo)
      mixing->_SetStereoVAOPanning(1, c.pan);
    else
      mixing->_SetMonoVAOPanning(1, c.pan);
    const std::vector<float> out = Render({clip}, 0, 64, true, 2);
    for (long f = 0; f < 64; f += 9) {
      const double l = Unequal(f, 0);
      const double r = Unequal(f, 1);
      double left = 0.0;
      double right = 0.0;
      if (!c.stereo) {
        const double a = (c.pan + 1.0) * kPi / 4.0;
        left = std::cos(a) * gL * l;
        right = std::sin(a) * gR * l;
      } else {
        const double a = (c.pan + 1.0) * kPi / 2.0;
        left = c.pan <= 0.0f ? gL * l + std::cos(a) * gL * r : std::sin(a) * gL * l;
        right = c.pan <= 0.0f ? std::sin(a) * gR * r : -std::cos(a) * gR * l + gR * r;
      }
      EXPECT_NEAR(out[static_cast<size_t>(2 * f)], left, 1e-6 * (1.0 + std::abs(left))) << f;
      EXPECT_NEAR(out[static_cast<size_t>(2 * f + 1)], right, 1e-6 * (1.0 + std::abs(right))) << f;
    }
  }
}

TEST_F(RenderTest, TheChannelCountOfASetIsTwoOnceOneObjectIsRoutedToAStereoOutput) {
  ZzArchPtrArray set;
  EXPECT_EQ(MEAudioObjRenderer::GetMaxNbChannels(&set), 1u);
  MEAudioClip* mono = AddClip(10, 1, 0);
  TVostContainer* monoTrack = AddContainer(nullptr, false);
  AddClip(10, 2, 0, monoTrack);
  set.AddItem(mono);
  set.AddItem(monoTrack);
  EXPECT_EQ(MEAudioObjRenderer::GetMaxNbChannels(&set), 1u);
  set.AddItem(AddClip(10, 2, 50));
  EXPECT_EQ(MEAudioObjRenderer::GetMaxNbChannels(&set), 2u);
}

TEST_F(RenderTest, TheSpanOfASetRunsFromTheEarliestStartToTheLatestEnd) {
  ZzArchPtrArray set;
  VostTime start = 0;
  VostTime end = 0;
  MEAudioObjRenderer::GetObjectSetTimeSpan(&set, &start, &end);
  EXPECT_GT(start, end);
  {
    MEAudioObjRenderer empty(&set, false, 0, 0, 16, true, 2);
    std::vector<float> out(32, 1.0f);
    empty.ReadNextFloatFrames(out.data(), 16);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0.0f), 32);
    EXPECT_EQ(empty.GetCurrentPosition(), 16);
  }
  TVostContainer* track = AddContainer(nullptr);
  TVostWSObjPos pos = track->GetPos();
  pos.fStartTime = 1000;
  track->_SetPos(pos);
  track->_SetLength(100);
  set.AddItem(AddClip(300, 2, 2000));
  set.AddItem(track);
  MEAudioObjRenderer::GetObjectSetTimeSpan(&set, &start, &end);
  EXPECT_EQ(start, 1000);
  EXPECT_EQ(end, 2300);
}

// A clip inside `processors` nested processors, the outermost on the top level.
class RenderDepthTest : public RenderTest {
 protected:
  TVostWSObj* Nest(int processors) {
    TVostWSObj* parent = nullptr;
    TVostWSObj* top = nullptr;
    for (int i = 0; i < processors; ++i) {
      parent = AddProcessor(parent, &fGainClass);
      if (top == nullptr) top = parent;
    }
    MEAudioClip* clip = AddClip(16, 2, 0, parent);
    return top == nullptr ? clip : top;
  }

  quex_test::TestPluginClass fGainClass{"Test", "Gain", {{"Gain", 0.0f, 2.0f, 1.0f}}};
};

TEST_F(RenderDepthTest, TreesDeeperThanTheScratchLevelsAreRefused) {
  const std::string tooDeep = "The objects are nested too deeply to be rendered.";
  // Without the mixer the top level is level 0 and a clip may read at level 62.
  TVostWSObj* deepest = Nest(62);
  EXPECT_EQ(Render({deepest}, 0, 16, false, 2)[0], Ramp(0, 0));
  EXPECT_EQ(ThrownMessage([&] { Render({deepest}, 0, 16, true, 2); }), tooDeep);
  EXPECT_EQ(ThrownMessage([&] { Render({Nest(63)}, 0, 16, false, 2); }), tooDeep);
  // Containers take no level.
  TVostWSObj* parent = nullptr;
  TVostWSObj* top = nullptr;
  for (int i = 0; i < 100; ++i) {
    parent = AddContainer(parent);
    if (top == nullptr) top = parent;
  }
  AddClip(16, 2, 0, parent);
  EXPECT_EQ(Render({top}, 0, 16, true, 2)[1], -1.0f);
}

// As in playback, a bypassed processor passes what it encloses on untouched.
TEST_F(RenderDepthTest, ABypassedProcessorPassesItsInputOn) {
  TVostContainer* processor = AddProcessor(nullptr, &fGainClass);
  processor->GetRealTimePlugin()->SetParamValue(0, 0.5f);
  AddClip(16, 2, 0, processor);
  for (bool mixer : {false, true}) {
    EXPECT_EQ(Render({processor}, 0, 16, mixer, 2)[2], 0.5f * Ramp(1, 0)) << mixer;
    processor->GetRealTimePlugin()->SetByPass(true);
    EXPECT_EQ(Render({processor}, 0, 16, mixer, 2)[2], Ramp(1, 0)) << mixer;
    processor->GetRealTimePlugin()->SetByPass(false);
  }
}

// With the mixer a processor's own gain scales what its plug-in gives, as in playback;
// without it the objects' own audio is rendered.
TEST_F(RenderDepthTest, AProcessorsOwnGainScalesItsPlugInsOutput) {
  TVostContainer* processor = AddProcessor(nullptr, &fGainClass);
  processor->GetRealTimePlugin()->SetParamValue(0, 0.5f);
  AddClip(16, 2, 0, processor);
  processor->SetAudioGain(0.25f);
  EXPECT_EQ(Render({processor}, 0, 16, true, 2)[2], 0.125f * Ramp(1, 0));
  EXPECT_EQ(Render({processor}, 0, 16, false, 2)[2], 0.5f * Ramp(1, 0));
}

TEST_F(RenderTest, BlocksAndChannelCountsOutsideTheRendererAreRefused) {
  ZzArchPtrArray set;
  set.AddItem(AddClip(16, 2, 0));
  EXPECT_EQ(ThrownMessage([&] { MEAudioObjRenderer tooLarge(&set, false, 0, 0, 65537, false, 2); }),
            "An audio render block holds at most 65536 frames.");
  EXPECT_EQ(ThrownMessage([&] { MEAudioObjRenderer threeChannels(&set, false, 0, 0, 65536, false, 3); }),
            "Audio renders to one or two channels only.");
  MEAudioObjRenderer renderer(&set, false, 0, 0, 256, false, 2);
  std::vector<float> out(2 * 257);
  EXPECT_EQ(ThrownMessage([&] { renderer.ReadNextFloatFrames(out.data(), 257); }),
            "An audio render block is larger than the renderer was made for.");
  EXPECT_EQ(renderer.GetCurrentPosition(), 0);
}

TEST_F(RenderTest, AShortClipFileFailsTheRenderInsteadOfRenderingSilence) {
  MEAudioClip* clip = AddClip(100, 2, 0);
  const MEAudioChunk chunk = clip->GetClipData()->GetTrimmedList().GetChunk(0);
  const std::string path = fDoc.GetAudioChunkFileManager()->GetPath(chunk.GetFileIndex());
  ASSERT_EQ(truncate(path.c_str(), MEMTGAAudioFile::kHeaderSize + 8 * 50), 0);
  ZzArchPtrArray set;
  set.AddItem(clip);
  MEAudioObjRenderer renderer(&set, false, 0, 0, 128, false, 2);
  std::vector<float> out(2 * 100);
  try {
    renderer.ReadNextFloatFrames(out.data(), 100);
    ADD_FAILURE() << "the short file went unnoticed";
  } catch (ZzException* e) {
    EXPECT_NE(dynamic_cast<ZzExceptionVostErr*>(e), nullptr);
    delete e;
  }
}

// The render runs its own copy of the Echo: playback's instance keeps its delay line, and
// the copy starts clean with playback's parameters.
TEST_F(RenderTest, AProcessorRendersThroughItsOwnCopyOfThePlugIn) {
  EchoPluginClass echoClass;
  TVostContainer* processor = AddProcessor(nullptr, &echoClass);
  VQUEXPlugin* live = processor->GetRealTimePlugin();
  live->SetParamValue(EchoPlugin::kMix, 50.0f);
  live->SetParamValue(EchoPlugin::kDelay, 10.0f);
  live->SetParamValue(EchoPlugin::kFeedback, 40.0f);
  AddClip(2000, 2, 0, processor);
  std::unique_ptr<VQUEXPlugin> twin(echoClass.CreatePlugin());
  twin->fSampleRate = 48000.0f;
  twin->fMaxFramesPerCall = 4096;
  twin->FormatChange();
  for (long p = 0; p < 3; ++p) twin->SetParamValue(p, live->GetParamValue(p));

  constexpr long kN = 1024;
  auto process = [&](VQUEXPlugin* plugin, float level) {
    std::vector<float> in(2 * kN, level);
    std::vector<float> out(2 * kN, 0.0f);
    plugin->fInBufferPtr[0] = in.data();
    plugin->fOutBufferPtr[0] = out.data();
    plugin->fNbInChannels[0] = 2;
    plugin->fNbOutChannels[0] = 2;
    plugin->ProcessFramesAdd(kN);
    return out;
  };
  // Playback's Echo and its twin hold the same echo of a first block.
  process(live, 0.25f);
  process(twin.get(), 0.25f);

  // The render equals a clean Echo over the clip.
  std::unique_ptr<VQUEXPlugin> clean(echoClass.CreatePlugin());
  clean->fSampleRate = 48000.0f;
  clean->fMaxFramesPerCall = 4096;
  clean->FormatChange();
  for (long p = 0; p < 3; ++p) clean->SetParamValue(p, live->GetParamValue(p));
  std::vector<float> in(2 * 2000);
  for (long f = 0; f < 2000; ++f)
    for (long c = 0; c < 2; ++c) in[static_cast<size_t>(2 * f + c)] = Ramp(f, c);
  std::vector<float> expected(2 * 2000, 0.0f);
  clean->fInBufferPtr[0] = in.data();
  clean->fOutBufferPtr[0] = expected.data();
  clean->fNbInChannels[0] = 2;
  clean->fNbOutChannels[0] = 2;
  clean->ProcessFramesAdd(2000);
  EXPECT_EQ(Render({processor}, 0, 2000, false, 2, 2000), expected);
  EXPECT_EQ(processor->GetOfflinePlugin(), nullptr);

  // Playback's Echo goes on exactly like its twin.
  EXPECT_EQ(process(live, 0.0f), process(twin.get(), 0.0f));
  EXPECT_EQ(live->GetParamValue(EchoPlugin::kDelay), 10.0f);
}

}  // namespace
