// The menu's audio commands on a document of 100 clips: what a command costs apart from
// the audio it renders or processes (making it from the selection, its setup, undoing and
// redoing a render), and the speed of the offline mixdown a render makes, printed as a
// multiple of real time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "PlaybackBenchDocument.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MIFreezeRender.h"
#include "Source/MI/_Commands/MIMergeCommand.h"
#include "Source/MI/_Commands/MIProcessCommandClasses.h"
#include "Source/MI/_Commands/MIProcessingFamily.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "support/TestFolder.h"

namespace {

constexpr uint32_t kRate = 48000;

// A container of `clips` stereo clips of `frames` frames each, end to end.
struct RenderBenchDocument {
  RenderBenchDocument(int clips, long long frames)
      : doc(kRate, folder.Path().c_str()), rootWS("TopLevelContainer", &doc) {
    VostRegisterDocumentModelClasses();
    MIRegisterProcessCommandClasses();
    rootWS._SetLength(4'000'000'000);
    root = VostObjCPtr<MIObject>::Adopt(new MIObject(&rootWS));
    auto* groupWS = new TVostContainer("mix", &doc);
    groupWS->_SetPos(TVostWSObjPos{&rootWS, 0, 0, 100});
    groupWS->_SetLength(clips * frames);
    group = VostObjCPtr<MIObject>::Adopt(new MIObject(groupWS));
    group->setVerticalPos(100);
    root->addChild(group.get());
    const MEAudioChunk chunk = playback_bench::WriteChunk(&doc, frames, 2);
    for (int i = 0; i < clips; ++i) {
      auto* data = new MEAudioClipData(&doc, MEAudioChunkList(chunk), 2, nullptr);
      auto* clip = new MEAudioClip(&doc, data);
      data->Release(nullptr);
      clip->_SetPos(TVostWSObjPos{groupWS, 0, i * frames, 10 + (i % 4) * 60});
      auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(clip));
      object->setVerticalPos(10 + (i % 4) * 60);
      group->addChild(object.get());
      selection->addObject(object.get(), 1);
    }
  }
  ~RenderBenchDocument() {
    // A source and its result hold each other: let go of both before the tree goes.
    std::vector<MIObject*> family;
    root->putAllFamilyInFlatArrayIncludingSelf(&family);
    group->putAllFamilyInFlatArrayIncludingSelf(&family);
    for (MIObject* object : family) {
      object->setFreezeSource(nullptr);
      object->setFrozenObject(nullptr);
    }
    root.reset();
  }

  VostObjCPtr<MIWSSelection> Objects(std::initializer_list<MIObject*> objects) {
    auto s = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
    for (MIObject* o : objects)
      s->addObject(o, 1);
    return s;
  }

  TestFolder folder{"render-bench"};
  TVostDoc doc;
  TVostTLC rootWS;
  VostObjCPtr<MIObject> root;
  VostObjCPtr<MIObject> group;
  VostObjCPtr<MIWSSelection> selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
};

// Making each of the sixteen commands from a selection of 100 clips and running its setup
// (no dialog installed): the overhead of a command before any audio is touched.
void BM_FamilyCommandsFromSelection(benchmark::State& state) {
  RenderBenchDocument d(100, 4800);
  static const char* const kKeys[] = {"gain",         "normalize",      "adjustDCOffset",  "invertPhase",
                                      "loopsmooth",   "swapChannels",   "reverse",         "fadeIn",
                                      "fadeOut",      "advancedFadeIn", "advancedFadeOut", "resample",
                                      "dirtyResampler"};
  d.selection->setStartTime(0);
  d.selection->setEndxTime(480000);
  long made = 0;
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (const char* key : kKeys) {
      auto command = VostObjCPtr<MICommand>::Adopt(MIMakeProcessingFamilyCommand(key, d.selection.get()));
      if (!command || !command->displaySetupDialog()) {
        state.SkipWithError(key);
        return;
      }
      ++made;
    }
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  state.counters["ms_per_command"] = made > 0 ? ms / static_cast<double>(made) : 0.0;
}

// Undoing and redoing a render of a container of 100 clips: links and tree changes only.
void BM_RenderUndoRedoApartFromRendering(benchmark::State& state) {
  RenderBenchDocument d(100, 480);
  auto freeze = VostObjCPtr<MICommand>::Adopt(new MIFreezeCommand(d.Objects({d.group.get()}).get()));
  if (freeze->_doIt() != kMICommandDone) {
    state.SkipWithError("render failed");
    return;
  }
  for (auto _ : state) {
    freeze->_undoIt();
    freeze->_redoIt();
  }
  freeze->_undoIt();
}

// The offline mixdown of a render: 8 stereo clips of 10 s end to end, 80 s of audio.
void BM_AudioMixdownOfARender(benchmark::State& state) {
  RenderBenchDocument d(8, 10 * kRate);
  double audioSeconds = 0.0;
  double wallSeconds = 0.0;
  for (auto _ : state) {
    auto freeze = VostObjCPtr<MICommand>::Adopt(new MIFreezeCommand(d.Objects({d.group.get()}).get()));
    const auto start = std::chrono::steady_clock::now();
    const long result = freeze->_doIt();
    wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result != kMICommandDone) {
      state.SkipWithError("render failed");
      return;
    }
    audioSeconds += 80.0;
    state.PauseTiming();
    freeze->_undoIt();
    freeze.reset();
    state.ResumeTiming();
  }
  state.counters["x_realtime"] = wallSeconds > 0 ? audioSeconds / wallSeconds : 0.0;
}

BENCHMARK(BM_FamilyCommandsFromSelection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderUndoRedoApartFromRendering)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AudioMixdownOfARender)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
