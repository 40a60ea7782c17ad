#pragma once
// The document the playback benchmarks play: 128 stereo clips on 64 tracks inside 16 Echo
// processors (four lanes of two clips back to back each) at 48 kHz, every processor on its
// own stereo virtual output, looping over the two clips' length.
#include <string>
#include <vector>

#include "Effects/Echo.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"
#include "Source/Vost/_ME/MEDocPlayer.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"
#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"

namespace playback_bench {

inline constexpr double kRate = 48000.0;
inline constexpr long kProcessors = 16;
inline constexpr long kLanes = 4;
inline constexpr long long kClipFrames = 24000;

// A chunk file of `frames` frames of a quiet saw, in the document's table.
inline MEAudioChunk WriteChunk(TVostDoc* doc, long long frames, long channels) {
  MEAudioChunk chunk = doc->GetAudioChunkFileManager()->AllocateNewZeroRefMTGAChunk();
  MEMTGAAudioFile file;
  file.OpenSaveNewChunkFile(doc, chunk, channels);
  std::vector<float> samples(static_cast<size_t>(frames * channels));
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.001f * float(i % 200) - 0.1f;
  file.WriteFloat32FramesFromFlatBuffer(samples.data(), 0, frames);
  file.Close();
  chunk.SetDuration(frames);
  return chunk;
}

inline MEAudioClip* AddClip(TVostDoc* doc, MEAudioClipData* data, TVostWSObj* parent, VostTime start) {
  auto* clip = new MEAudioClip(doc, data);
  clip->_SetPos({parent, 0, start, 0});
  return clip;
}

// Builds the tree into `doc` (a new 48 kHz document) and maps it; the player is left
// stopped at 0, looping over the clips, with its rings not yet filled. Answers the number
// of clips.
inline long BuildLargeDocument(TVostDoc* doc, const EchoPluginClass& echoClass) {
  doc->GetTLC()->_SetLength(2 * kClipFrames);
  std::vector<MEAudioClipData*> data;
  for (long i = 0; i < 8; ++i)
    data.push_back(new MEAudioClipData(doc, MEAudioChunkList(WriteChunk(doc, kClipFrames, 2)), 2, nullptr));
  long clips = 0;
  for (long p = 0; p < kProcessors; ++p) {
    auto* processor = new TVostContainer("Echo", doc);
    processor->_SetPos({doc->GetTLC(), 0, 0, 0});
    processor->_SetLength(2 * kClipFrames);
    processor->SetVAORouting({static_cast<int32_t>(p), true});
    processor->SetAudioPlugin(echoClass.CreatePlugin());
    VQUEXPlugin* echo = processor->GetRealTimePlugin();
    echo->fSampleRate = float(kRate);
    echo->fMaxFramesPerCall = 4096;
    echo->FormatChange();
    echo->SetParamValue(EchoPlugin::kMix, 40.0f);
    echo->SetParamValue(EchoPlugin::kDelay, 250.0f);
    echo->SetParamValue(EchoPlugin::kFeedback, 50.0f);
    for (long lane = 0; lane < kLanes; ++lane) {
      for (long half = 0; half < 2; ++half, ++clips)
        AddClip(doc, data[static_cast<size_t>(clips % 8)], processor, half * kClipFrames);
    }
  }
  for (MEAudioClipData* d : data) d->Release(nullptr);
  MEWSObjAudioPlayer* player = doc->GetDocPlayer()->GetPlayer(0);
  player->RecreateTrackMapping();
  player->SetLLocator(0);
  player->SetRLocator(2 * kClipFrames);
  player->ToggleLoop();
  player->Seek(0);
  return clips;
}

}  // namespace playback_bench
