// Grouping and destructive processing on large documents: enclosing 1,000 top-level clips
// in a new container, and undoing or redoing a gain on a clip whose edit list holds
// 10,000 chunks (an edit list swap with the overview kept beside it, no recomputation).

#include <benchmark/benchmark.h>

#include <vector>

#include "OfflineProcessing/OfflineAudioProcessorGain.h"
#include "PlaybackBenchDocument.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MIAudioProcessingCommand.h"
#include "Source/MI/_Commands/MIGroupingCommands.h"
#include "Source/MI/_Commands/MIProcessCommandClasses.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "support/TestFolder.h"

namespace {

// Provides a document with its root container and adds audio clips to it, for timing commands that
// change many objects or long edit lists. Each benchmark fills the document, selects clips and
// runs a command through its do, undo and redo steps. The step that is not being measured runs
// with the timer paused and brings the document back to the state the next pass starts from.
struct ProcessBenchDocument {
  ProcessBenchDocument() : doc(48000, folder.Path().c_str()), rootWS("TopLevelContainer", &doc) {
    VostRegisterDocumentModelClasses();
    MIRegisterProcessCommandClasses();
    rootWS._SetLength(2'000'000'000);
    root = VostObjCPtr<MIObject>::Adopt(new MIObject(&rootWS));
  }
  ~ProcessBenchDocument() { root.reset(); }

  MIObject* AddClip(const MEAudioChunkList& list, VostTime start, MIVPos vpos) {
    auto* data = new MEAudioClipData(&doc, list, 1, nullptr);
    auto* clip = new MEAudioClip(&doc, data);
    // Drops the reference this function got from new; the clip keeps the data alive from here on.
    data->Release(nullptr);
    clip->_SetPos(TVostWSObjPos{&rootWS, 0, start, vpos});
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(clip));
    object->setVerticalPos(vpos);
    root->addChild(object.get());
    // The caller gets a plain pointer without ownership; the object lives on through the root's
    // list of children.
    return object.get();
  }

  // Declared before the document, so the folder exists when the document is given its path and
  // outlasts it on destruction.
  TestFolder folder{"process-bench"};
  TVostDoc doc;
  TVostTLC rootWS;
  VostObjCPtr<MIObject> root;
};

void BM_Enclose1000Clips(benchmark::State& state) {
  ProcessBenchDocument d;
  const MEAudioChunkList list(playback_bench::WriteChunk(&d.doc, 4800, 1));
  auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
  // All the clips share one chunk list. They start 4800 frames apart, from 100,000 to 4,895,200,
  // spread over 20 heights from 100 to 1240.
  for (int i = 0; i < 1000; ++i)
    selection->addObject(d.AddClip(list, 100000 + i * 4800, 100 + (i % 20) * 60), 1);
  auto* ws = new TVostContainer("group", &d.doc);
  ws->_SetPos(TVostWSObjPos{&d.rootWS, 0, 0, 0});
  ws->_SetLength(480000);
  auto container = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
  d.root->addChild(container.get());
  for (auto _ : state) {
    auto command = VostObjCPtr<MIEncloseSelectionCommand>::Adopt(new MIEncloseSelectionCommand(selection.get()));
    command->setContainer(container.get());
    if (command->_doIt() != kMICommandDone) {
      state.SkipWithError("enclosing failed");
      break;
    }
    state.PauseTiming();
    // Undoing takes the clips out of the container again, so the next pass encloses the same
    // 1,000. The command is also destroyed here, outside the timed part.
    command->_undoIt();
    command.reset();
    state.ResumeTiming();
  }
}

// state.range(0): 0 times undo, 1 times redo.
void BM_UndoRedoGainOn10000Chunks(benchmark::State& state) {
  ProcessBenchDocument d;
  const MEAudioChunk chunk = playback_bench::WriteChunk(&d.doc, 48000, 1);
  std::vector<MEAudioChunk> chunks;
  // Starts jump about the recorded file in steps of 37, wrapping at 47,000. The highest possible
  // end is 46,999 + 100 = 47,099, within the 48,000 frames written.
  for (int i = 0; i < 10000; ++i)
    chunks.emplace_back(&d.doc, chunk.GetFileIndex(), (i * 37) % 47000, 100);
  const MEAudioChunkList list(chunks.data(), static_cast<long>(chunks.size()));
  MIObject* clip = d.AddClip(list, 0, 100);
  auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
  selection->setTimeSliceType();
  selection->addObject(clip, 1);
  // The clip is 10,000 * 100 = 1,000,000 frames long, so this slice of 1,000 frames lies in its
  // middle and covers ten chunks.
  selection->setStartTime(500000);
  selection->setEndxTime(501000);
  auto command = VostObjCPtr<MIAudioProcessingCommand>::Adopt(
      new MIAudioProcessingCommand(selection.get(), OfflineAudioProcessorGain::GetInstance()));
  // The cast holds because the command was created with the gain processor. It must be set before
  // _doIt, which does the processing.
  static_cast<OfflineAudioProcessorGainParams*>(command->processorParams())->fGainDB = -3.0f;
  if (command->_doIt() != kMICommandDone) {
    state.SkipWithError("processing failed");
    return;
  }
  const bool timeRedo = state.range(0) == 1;
  for (auto _ : state) {
    // Both branches start and end with the gain applied. That keeps every pass alike, whichever
    // direction is timed.
    if (timeRedo) {
      state.PauseTiming();
      command->_undoIt();
      state.ResumeTiming();
      command->_redoIt();
    } else {
      command->_undoIt();
      state.PauseTiming();
      command->_redoIt();
      state.ResumeTiming();
    }
  }
  // Read from the clip after the loop, with the gain applied, so it reports the edited list and
  // not the 10,000 chunks put in.
  state.counters["chunks"] =
      static_cast<double>(static_cast<MEAudioClip*>(clip->WSObject())->GetClipData()->GetFullList().GetNbChunks());
}

BENCHMARK(BM_Enclose1000Clips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoRedoGainOn10000Chunks)->ArgName("redo")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
