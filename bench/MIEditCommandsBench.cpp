// The structural edit commands on large documents: deleting 1,000 of 10,000 objects and
// undoing it, pasting 1,000 clips of real audio, and splitting 100 clips. Each command is
// made and done in the timed part; what puts the document back runs untimed.
// Selecting all, deselecting one by one, deleting everything selected and undoing it run
// at 1,000, 10,000 and 100,000 objects, the undo also at 3,000 and 30,000 (a tenfold step
// that n log n grows by x12.9); after the run, "growth" lines give for each the exponent k
// of time ~ objects^k between neighbouring sizes (1: linear, 2: quadratic).

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <vector>

#include "BenchGrowth.h"
#include "PlaybackBenchDocument.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MIClipboardCommands.h"
#include "Source/MI/_Commands/MIDeleteCommands.h"
#include "Source/MI/_Commands/MIDuplicateCommands.h"
#include "Source/MI/_Commands/MISplitCommands.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "support/TestFolder.h"

namespace {

constexpr long long kClipFrames = 4800;

// A document with its interface mirror, in a folder of its own.
struct EditBenchDocument {
  EditBenchDocument() : doc(48000, folder.Path().c_str()), rootWS("TopLevelContainer", &doc) {
    VostRegisterDocumentModelClasses();
    MIRegisterEditCommandClasses();
    rootWS._SetLength(2'000'000'000);
    root = VostObjCPtr<MIObject>::Adopt(new MIObject(&rootWS));
    chunk = playback_bench::WriteChunk(&doc, kClipFrames, 1);
  }
  ~EditBenchDocument() { root.reset(); }

  MIObject* Mirror(TVostWSObj* ws, MIObject* parent, MIVPos vpos) {
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
    object->setVerticalPos(vpos);
    parent->addChild(object.get());
    return object.get();
  }
  MIObject* AddGroup(VostTime start, MIVPos vpos) {
    auto* ws = new TVostContainer("group", &doc);
    ws->_SetPos(TVostWSObjPos{&rootWS, 0, start, vpos});
    ws->_SetLength(1000);
    return Mirror(ws, root.get(), vpos);
  }
  // A clip over the shared chunk under the parent; a clipboard's clips are not linked to
  // its workspace object.
  MIObject* AddClip(MIObject* parent, VostTime start, MIVPos vpos, bool linked = true) {
    auto* data = new MEAudioClipData(&doc, MEAudioChunkList(chunk), 1, nullptr);
    auto* clip = new MEAudioClip(&doc, data);
    data->Release(nullptr);
    clip->SetNameCopy("clip");
    if (linked)
      clip->_SetPos(TVostWSObjPos{parent->WSObject(), 0, start, vpos});
    else
      clip->__SetPos(TVostWSObjPos{nullptr, 0, start, vpos});
    return Mirror(clip, parent, vpos);
  }

  TestFolder folder{"edit-bench"};
  TVostDoc doc;
  TVostTLC rootWS;
  VostObjCPtr<MIObject> root;
  MEAudioChunk chunk;
};

VostObjCPtr<MIWSSelection> EveryTenthOf(EditBenchDocument& d) {
  auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
  for (size_t i = 0; i < d.root->getChildren().size(); i += 10)
    selection->addObject(d.root->getChildren()[i].get(), 1);
  return selection;
}

void FillGroups(EditBenchDocument& d, long count = 10000) {
  for (long i = 0; i < count; ++i)
    d.AddGroup(i * 1000, static_cast<MIVPos>(i % 20) * 100);
}

// What Select All does to the selection: every top-level object, each added once.
void SelectEverything(EditBenchDocument& d, MIWSSelection* selection) {
  selection->clear();
  for (const VostObjCPtr<MIObject>& child : std::vector<VostObjCPtr<MIObject>>(d.root->getChildren())) {
    if (!selection->containsObject({child, 1}))
      selection->addObject(child.get(), 1);
  }
}

void BM_SelectAll(benchmark::State& state) {
  EditBenchDocument d;
  FillGroups(d, state.range(0));
  auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
  for (auto _ : state) {
    SelectEverything(d, selection.get());
    benchmark::DoNotOptimize(selection->count());
    state.PauseTiming();
    selection->clear();
    state.ResumeTiming();
  }
}

// Deleted objects leave the selection one at a time, first selected first.
void BM_DeselectOneByOne(benchmark::State& state) {
  EditBenchDocument d;
  FillGroups(d, state.range(0));
  auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
  for (auto _ : state) {
    state.PauseTiming();
    SelectEverything(d, selection.get());
    state.ResumeTiming();
    for (const VostObjCPtr<MIObject>& child : d.root->getChildren())
      selection->removeObject(child.get(), 1);
    benchmark::DoNotOptimize(selection->objArray().size());
  }
}

// Times the delete of the selection; each is undone untimed.
void TimeDeletes(benchmark::State& state, MIWSSelection* selection) {
  for (auto _ : state) {
    auto command = VostObjCPtr<MIDeleteCommand>::Adopt(new MIDeleteCommand(selection));
    benchmark::DoNotOptimize(command->_doIt());
    state.PauseTiming();
    command->_undoIt();
    command.reset();
    state.ResumeTiming();
  }
}

// The page faults this thread has taken: each is a page of memory written for the first time
// (or again after the allocator gave it back), a cost that timing on a busy machine hides.
long ThreadPageFaults() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// Times the undo of a delete of the selection; the delete itself is untimed. "page_faults"
// is the undo's per run.
void TimeUndosOfDeletes(benchmark::State& state, MIWSSelection* selection) {
  long faults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto command = VostObjCPtr<MIDeleteCommand>::Adopt(new MIDeleteCommand(selection));
    command->_doIt();
    state.ResumeTiming();
    const long before = ThreadPageFaults();
    command->_undoIt();
    faults += ThreadPageFaults() - before;
    state.PauseTiming();
    command.reset();
    state.ResumeTiming();
  }
  state.counters["page_faults"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
}

void BM_DeleteEverythingSelected(benchmark::State& state) {
  EditBenchDocument d;
  FillGroups(d, state.range(0));
  auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
  SelectEverything(d, selection.get());
  TimeDeletes(state, selection.get());
}

void BM_UndoDeleteEverythingSelected(benchmark::State& state) {
  EditBenchDocument d;
  FillGroups(d, state.range(0));
  auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
  SelectEverything(d, selection.get());
  TimeUndosOfDeletes(state, selection.get());
}


void BM_Delete1000Of10000(benchmark::State& state) {
  EditBenchDocument d;
  FillGroups(d);
  const auto selection = EveryTenthOf(d);
  TimeDeletes(state, selection.get());
  state.counters["objects"] = static_cast<double>(d.root->getChildren().size());
}

void BM_UndoDelete1000Of10000(benchmark::State& state) {
  EditBenchDocument d;
  FillGroups(d);
  const auto selection = EveryTenthOf(d);
  TimeUndosOfDeletes(state, selection.get());
}

void BM_PasteOf1000Clips(benchmark::State& state) {
  EditBenchDocument d;
  auto clipboard = VostObjCPtr<MIObject>::Adopt(new MIObject(new TVostContainer("clipboard", &d.doc)));
  std::vector<MIObject*> sources;
  for (int i = 0; i < 1000; ++i) {
    sources.push_back(d.AddClip(clipboard.get(), i * kClipFrames, (i % 10) * 60, false));
  }
  for (auto _ : state) {
    auto command = VostObjCPtr<MIPasteLowLevelCommand>::Adopt(
        new MIPasteLowLevelCommand(nullptr, sources, d.root.get(), 96000, kMIPasteKeepVPos));
    if (command->_doIt() != kMICommandDone) {
      state.SkipWithError("the paste failed");
      break;
    }
    state.PauseTiming();
    state.counters["pasted"] = static_cast<double>(command->pastedObjects().size());
    command->_undoIt();
    command.reset();
    state.ResumeTiming();
  }
  MIDestroyDetachedObject(clipboard.get());
}

void BM_SplitOf100Clips(benchmark::State& state) {
  EditBenchDocument d;
  std::vector<MIObject*> clips;
  for (int i = 0; i < 100; ++i)
    clips.push_back(d.AddClip(d.root.get(), i * 10000, (i % 10) * 60));
  for (auto _ : state) {
    // The splits of a selection of 100 clips, each at the middle of its clip.
    auto command = VostObjCPtr<MIMacroCommand>::Adopt(new MIMacroCommand);
    for (MIObject* clip : clips)
      command->addCommand(VostObjCPtr<MICommand>::Adopt(
                              new MISplitLowLevelCommand(clip, MIAbsoluteStart(clip) + kClipFrames / 2))
                              .get());
    benchmark::DoNotOptimize(command->_doIt());
    state.PauseTiming();
    command->_undoIt();
    command.reset();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_Delete1000Of10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoDelete1000Of10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteOf1000Clips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitOf100Clips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAll)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeselectOneByOne)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteEverythingSelected)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoDeleteEverythingSelected)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench_growth::RunWithGrowth(argc, argv); }
