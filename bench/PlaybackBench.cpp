// Real-time playback of a document:
// - the output callback's work for one block of 256 frames at 48 kHz for 128 stereo clips
//   on 64 tracks inside 16 Echo processors (four lanes of two clips back to back each),
//   mixed through the document's mixing model; reported as the share of the block's
//   period the block took in thread CPU time (`period_share`). The feeders stream the
//   clips from their chunk files; a block is mixed only once they have delivered it, and
//   that wait is not counted.
// - the document write-lock hold time of RecreateTrackMapping with 2,000 clips
//   (`lock_ms`, the mean, and `lock_max_ms`).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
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
#include "Source/Vost/_ME/MEMixingInfo.h"
#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"
#include "Vost/MEMixingTestSupport.h"
#include "support/TestFolder.h"

namespace {

constexpr long kFrames = 256;
constexpr double kRate = 48000.0;
constexpr long kProcessors = 16;
constexpr long kLanes = 4;
constexpr long long kClipFrames = 24000;

double ThreadCPUSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// A chunk file of `frames` frames of a quiet saw, in the document's table.
MEAudioChunk WriteChunk(TVostDoc* doc, long long frames, long channels) {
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

MEAudioClip* AddClip(TVostDoc* doc, MEAudioClipData* data, TVostWSObj* parent, VostTime start) {
  auto* clip = new MEAudioClip(doc, data);
  clip->_SetPos({parent, 0, start, 0});
  return clip;
}

void BM_CallbackBlockOf128ClipsAnd16EchoProcessors(benchmark::State& state) {
  mixing_test::UseDevice(48000, 2, kFrames, "Bench");
  TestFolder folder("playback-bench");
  TVostDoc doc(48000, folder.Path().c_str());
  doc.GetTLC()->_SetLength(2 * kClipFrames);
  EchoPluginClass echoClass;
  std::vector<MEAudioClipData*> data;
  for (long i = 0; i < 8; ++i)
    data.push_back(new MEAudioClipData(&doc, MEAudioChunkList(WriteChunk(&doc, kClipFrames, 2)), 2, nullptr));
  long clips = 0;
  for (long p = 0; p < kProcessors; ++p) {
    auto* processor = new TVostContainer("Echo", &doc);
    processor->_SetPos({doc.GetTLC(), 0, 0, 0});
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
        AddClip(&doc, data[static_cast<size_t>(clips % 8)], processor, half * kClipFrames);
    }
  }
  for (MEAudioClipData* d : data) d->Release(nullptr);
  MEWSObjAudioPlayer* player = doc.GetDocPlayer()->GetPlayer(0);
  player->RecreateTrackMapping();
  player->SetLLocator(0);
  player->SetRLocator(2 * kClipFrames);
  player->ToggleLoop();
  player->Seek(0);
  player->Preroll(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  player->Play();

  std::array<std::vector<float>, kMEMixWorkBufferCount> storage;
  std::array<float*, kMEMixWorkBufferCount> work{};
  for (size_t i = 0; i < work.size(); ++i) {
    storage[i].assign(2 * kFrames, 0.0f);
    work[i] = storage[i].data();
  }
  std::vector<float> rao(2 * kFrames);
  auto ready = [&] {
    for (long t = 0; t < player->GetNbUsedTracks(); ++t) {
      const MEAudioTrackPlayer* track = player->GetTrack(t);
      if (track->GetWritePos() < track->GetMixPos() + kFrames) return false;
    }
    return true;
  };
  double cpu = 0.0;
  double worst = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    while (!ready()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    state.ResumeTiming();
    const double start = ThreadCPUSeconds();
    std::fill(rao.begin(), rao.end(), 0.0f);
    doc.GetDocPlayer()->TryPutDataIntoRAO(rao.data(), 2, work.data(), kFrames);
    const double took = ThreadCPUSeconds() - start;
    cpu += took;
    worst = std::max(worst, took);
    benchmark::DoNotOptimize(rao.data());
  }
  const double period = double(kFrames) / kRate;
  state.counters["period_share"] = cpu / double(state.iterations()) / period;
  state.counters["worst_period_share"] = worst / period;
  state.counters["tracks"] = double(player->GetNbUsedTracks());
  state.counters["clips"] = double(clips);
  player->Stop();
}
BENCHMARK(BM_CallbackBlockOf128ClipsAnd16EchoProcessors)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_RecreateTrackMappingWith2000Clips(benchmark::State& state) {
  mixing_test::UseDevice(48000, 2, kFrames, "Bench");
  TestFolder folder("mapping-bench");
  TVostDoc doc(48000, folder.Path().c_str());
  auto* data = new MEAudioClipData(&doc, MEAudioChunkList(WriteChunk(&doc, 1000, 2)), 2, nullptr);
  // 20 lanes of 100 clips, each lane in its own container, every other clip overlapping
  // its neighbour so that the packing needs more than one pass.
  for (long lane = 0; lane < 20; ++lane) {
    auto* track = new TVostContainer("Track", &doc);
    track->_SetPos({doc.GetTLC(), 0, 0, 0});
    for (long i = 0; i < 100; ++i) AddClip(&doc, data, track, i * 800 + lane * 7);
  }
  data->Release(nullptr);
  MEWSObjAudioPlayer* player = doc.GetDocPlayer()->GetPlayer(0);
  player->RecreateTrackMapping();
  double total = 0.0;
  double worst = 0.0;
  for (auto _ : state) {
    player->RecreateTrackMapping();
    const double ms = 1e-6 * double(player->GetLastMappingLockNanoseconds());
    total += ms;
    worst = std::max(worst, ms);
  }
  state.counters["lock_ms"] = total / double(state.iterations());
  state.counters["lock_max_ms"] = worst;
  state.counters["tracks"] = double(player->GetNbUsedTracks());
}
BENCHMARK(BM_RecreateTrackMappingWith2000Clips)->Unit(benchmark::kMillisecond);

}  // namespace
