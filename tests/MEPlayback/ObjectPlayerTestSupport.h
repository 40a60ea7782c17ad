#pragma once
// A document with clips placed on the top level or inside containers and processors, whose
// player mixes through a transparent mixer (every virtual output straight into real output
// pair 0, no fader, no pan), so that the samples out are the tree's own mix.
#include <array>
#include <vector>

#include "MEPlayback/PlaybackTestSupport.h"
#include "QUEX/QUEXTestPlugins.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/_ME/MEDocPlayer.h"
#include "Source/Vost/_ME/MEVAOMixer.h"
#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"

namespace playback_test {

class TransparentMixer : public MEVAOMixer {
 public:
  bool IsMonoVAOMuted(long v) const override { return fMuted[0][static_cast<size_t>(v)]; }
  bool IsStereoVAOMuted(long v) const override { return fMuted[1][static_cast<size_t>(v)]; }
  bool IsMonoVAOMutedThroughMutedRAO(long v) const override { return fMutedThroughRAO[0][static_cast<size_t>(v)]; }
  bool IsStereoVAOMutedThroughMutedRAO(long v) const override { return fMutedThroughRAO[1][static_cast<size_t>(v)]; }
  void AttenuateVAOBuffer(bool, long, float*, long) override {}
  void AddBufferToVAOMirrorBuffer(bool, long, const float*, long, long frames) override { fMirrored += frames; }
  void MixMapPanMonoVAOIntoRAOBuffer(float* rao, unsigned long, const float* vao, unsigned long frames) override {
    for (unsigned long i = 0; i < frames; ++i) {
      rao[2 * i] += vao[i];
      rao[2 * i + 1] += vao[i];
    }
  }
  void MixMapPanStereoVAOIntoRAOBuffer(float* rao, unsigned long, const float* vao, unsigned long frames) override {
    for (unsigned long i = 0; i < 2 * frames; ++i) rao[i] += vao[i];
  }
  void ResetVAOMirrorBuffers(long) override { ++fResets; }
  void AnalyzeRAOBuffer(const float*, long) override { ++fAnalyses; }
  void AnalyzeVAOMirrorBuffers(long) override {}

  std::array<std::array<bool, 64>, 2> fMuted{};
  std::array<std::array<bool, 64>, 2> fMutedThroughRAO{};
  long fMirrored = 0;
  long fResets = 0;
  long fAnalyses = 0;
};

class ObjectPlayerTest : public me_test::AudioDocTest {
 protected:
  ObjectPlayerTest() {
    fDoc.GetDocPlayer()->SetVAOMixer(&fMixer);
    fDoc.GetTLC()->_SetLength(1 << 20);
  }

  MEWSObjAudioPlayer* Player() { return fDoc.GetDocPlayer()->GetPlayer(0); }

  // A ramp clip of `frames` frames whose first frame lies at `start` inside `parent`
  // (the top level by default), on virtual output 0 of its layout.
  MEAudioClip* AddClip(long long frames, long channels, VostTime start, TVostWSObj* parent = nullptr) {
    return AddClipOf(Ramp, frames, channels, start, parent);
  }

  // The same with the clip's samples given by `sample`.
  MEAudioClip* AddClipOf(float (*sample)(long long, long), long long frames, long channels, VostTime start,
                         TVostWSObj* parent = nullptr) {
    auto* data = new MEAudioClipData(&fDoc, MEAudioChunkList(WriteChunk(frames, channels, sample)), channels, nullptr);
    auto* clip = new MEAudioClip(&fDoc, data);
    data->Release(nullptr);
    clip->_SetPos({parent == nullptr ? fDoc.GetTLC() : parent, 0, start, 0});
    clip->SetVAORouting({0, channels == 2});
    clip->SetOldAudioGain(1.0f);
    return clip;
  }

  TVostContainer* AddContainer(TVostWSObj* parent, bool stereo = true) {
    auto* container = new TVostContainer("Track", &fDoc);
    container->_SetPos({parent == nullptr ? fDoc.GetTLC() : parent, 0, 0, 0});
    container->_SetLength(1 << 20);
    container->SetVAORouting({0, stereo});
    container->SetOldAudioGain(1.0f);
    return container;
  }

  TVostContainer* AddProcessor(TVostWSObj* parent, const VQUEXPluginClass* pluginClass, bool stereo = true) {
    TVostContainer* processor = AddContainer(parent, stereo);
    processor->SetAudioPlugin(pluginClass->CreatePlugin());
    VQUEXPlugin* plugin = processor->GetRealTimePlugin();
    plugin->fSampleRate = 48000.0f;
    plugin->fMaxFramesPerCall = 4096;
    plugin->FormatChange();
    return processor;
  }

  // Maps the tree, puts the transport at `pos` with its rings filled, and plays.
  void StartAt(VostTime pos) {
    MEWSObjAudioPlayer* player = Player();
    player->RecreateTrackMapping();
    player->Seek(pos);
    std::vector<uint64_t> served;
    for (long t = 0; t < player->GetNbTracks(); ++t) served.push_back(player->GetTrack(t)->GetNbServedPrerolls());
    player->Preroll(pos);
    for (long t = 0; t < player->GetNbTracks(); ++t)
      ASSERT_TRUE(WaitFor([&] { return player->GetTrack(t)->GetNbServedPrerolls() > served[static_cast<size_t>(t)]; }));
    player->Play();
  }

  // One device block of stereo frames.
  std::vector<float> Block(long frames) {
    for (auto& buffer : fWork) buffer.assign(static_cast<size_t>(2 * frames), 0.0f);
    std::array<float*, kMEMixWorkBufferCount> work{};
    for (size_t i = 0; i < work.size(); ++i) work[i] = fWork[i].data();
    std::vector<float> rao(static_cast<size_t>(2 * frames), 0.0f);
    fDoc.GetDocPlayer()->PutDataIntoRAO(rao.data(), 2, work.data(), static_cast<unsigned long>(frames));
    return rao;
  }

  // Waits until every used track's feeder has delivered what the next block reads.
  void WaitForFeeders(long frames) {
    MEWSObjAudioPlayer* player = Player();
    for (long t = 0; t < player->GetNbUsedTracks(); ++t) {
      const MEAudioTrackPlayer* track = player->GetTrack(t);
      ASSERT_TRUE(WaitFor([&] { return track->GetWritePos() >= track->GetMixPos() + frames; }));
    }
  }

  TransparentMixer fMixer;
  std::array<std::vector<float>, kMEMixWorkBufferCount> fWork;
};

}  // namespace playback_test
