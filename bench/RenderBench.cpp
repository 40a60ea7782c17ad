// Offline rendering of a document: 16 stereo clips of 10 s at 48 kHz, four inside each of
// four Echo processors on their own stereo outputs, rendered through the mixing model into
// stereo frames in blocks of 65536 frames, as the exports pull them; and the same written
// into an internal audio file. Reported as seconds of audio per second of wall time
// (`realtime_factor`). No peer renders a tree of clips and processors; the figure is ours.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Effects/Echo.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"
#include "Source/Vost/_ME/MEAudioExportInMTGAOrTrack.h"
#include "Source/Vost/_ME/MEAudioObjRenderer.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"
#include "Vost/MEMixingTestSupport.h"
#include "support/TestFolder.h"

namespace {

constexpr long long kClipFrames = 480000;
constexpr long kProcessors = 4;
constexpr long kClipsPerProcessor = 4;
constexpr long kBlock = MEAudioObjRenderer::kMaxBlockFrames;

MEAudioChunk WriteChunk(TVostDoc* doc, long long frames, float slope) {
  MEAudioChunk chunk = doc->GetAudioChunkFileManager()->AllocateNewZeroRefMTGAChunk();
  MEMTGAAudioFile file;
  file.OpenSaveNewChunkFile(doc, chunk, 2);
  std::vector<float> samples(static_cast<size_t>(frames * 2));
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = slope * float(i % 200) - 0.1f;
  file.WriteFloat32FramesFromFlatBuffer(samples.data(), 0, frames);
  file.Close();
  chunk.SetDuration(frames);
  return chunk;
}

// The document of the benchmarks; its top-level processors make the set to render.
class RenderDocument {
 public:
  RenderDocument() {
    VostRegisterDocumentModelClasses();
    mixing_test::UseDevice(48000, 2, 256, "Bench");
    fDoc.GetTLC()->_SetLength(kClipFrames);
    std::vector<MEAudioClipData*> data;
    for (long i = 0; i < 4; ++i) {
      const float slope = 0.0005f * float(i + 1);
      data.push_back(new MEAudioClipData(&fDoc, MEAudioChunkList(WriteChunk(&fDoc, kClipFrames, slope)), 2, nullptr));
    }
    for (long p = 0; p < kProcessors; ++p) {
      auto* processor = new TVostContainer("Echo", &fDoc);
      processor->_SetPos({fDoc.GetTLC(), 0, 0, 0});
      processor->_SetLength(kClipFrames);
      processor->SetVAORouting({static_cast<int32_t>(p), true});
      processor->SetAudioPlugin(fEchoClass.CreatePlugin());
      VQUEXPlugin* echo = processor->GetRealTimePlugin();
      echo->SetParamValue(EchoPlugin::kMix, 40.0f);
      echo->SetParamValue(EchoPlugin::kDelay, 250.0f);
      echo->SetParamValue(EchoPlugin::kFeedback, 50.0f);
      for (long c = 0; c < kClipsPerProcessor; ++c) {
        auto* clip = new MEAudioClip(&fDoc, data[static_cast<size_t>(c)]);
        clip->_SetPos({processor, 0, 0, 0});
      }
      fSet.AddItem(processor);
    }
    for (MEAudioClipData* d : data) d->Release(nullptr);
  }

  ZzArchPtrArray* Set() { return &fSet; }
  std::string Path(const char* name) const { return fFolder.Path() + "/" + name; }

 private:
  TestFolder fFolder{"render-bench"};
  TVostDoc fDoc{48000, fFolder.Path().c_str()};
  EchoPluginClass fEchoClass;
  ZzArchPtrArray fSet;
};

void BM_RenderSixteenClipsInFourEchoProcessors(benchmark::State& state) {
  RenderDocument document;
  std::vector<float> out(2 * kBlock);
  for (auto _ : state) {
    MEAudioObjRenderer renderer(document.Set(), false, 0, 0, kBlock, true, 2);
    for (long long pos = 0; pos < kClipFrames; pos += kBlock) {
      renderer.ReadNextFloatFrames(out.data(), static_cast<long>(std::min<long long>(kBlock, kClipFrames - pos)));
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.counters["realtime_factor"] = benchmark::Counter(double(kClipFrames) / 48000.0 * double(state.iterations()),
                                                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderSixteenClipsInFourEchoProcessors)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportSixteenClipsIntoAnInternalAudioFile(benchmark::State& state) {
  RenderDocument document;
  const std::string path = document.Path("export.mtga");
  for (auto _ : state) {
    MEVAORouting routing;
    MEAudioExportInMTGAFile(path.c_str(), document.Set(), false, 0, 0, &routing, nullptr);
  }
  state.counters["realtime_factor"] = benchmark::Counter(double(kClipFrames) / 48000.0 * double(state.iterations()),
                                                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExportSixteenClipsIntoAnInternalAudioFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
