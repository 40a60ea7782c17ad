// The edit commands on large documents: moving one object and a thousand selected objects
// of a flat document of ten thousand (doing and undoing apart), the transition pass when
// nothing changed and when a hundred transitions are new, and importing a short sound file
// through the command beside the engine's own import of it (the difference is the
// interface's cost per object).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MICreateFromFileCommands.h"
#include "Source/MI/_Commands/MIMoveCommands.h"
#include "Source/MI/_Commands/MIUpdateVideoTransitionsCommand.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/TVideoXFadeEffect.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Zz/ZzString.h"
#include "Zz/ZzUserCommandLog.h"

namespace {

constexpr uint32_t kRate = 48000;

// The document side of the benchmarks: no views, no lock to count.
class BenchDocument : public MIDocumentPort {
public:
  TVostDoc* vostDocument() const override { return fDoc; }
  MIObject* topLevelContainer() const override { return fTLC; }
  void lockWrite() override {}
  void unlockWrite() override {}
  void refreshSnapDB(MIObject*) override {}
  void deleteFromSnapDB(MIObject*) override {}
  void noteSetOuttaHierarchy(MIObject* object, bool out) override {
    if (out)
      fRecent.push_back(VostObjCPtr<MIObject>::Retain(object));
  }
  std::vector<MIObject*> objectsSetOuttaHierarchyRecently() const override {
    std::vector<MIObject*> list;
    for (const VostObjCPtr<MIObject>& o : fRecent)
      list.push_back(o.get());
    return list;
  }
  void clearObjectsSetOuttaHierarchyRecently() override { fRecent.clear(); }
  std::vector<MITimelinePort*> timelines() const override { return {}; }

  TVostDoc* fDoc = nullptr;
  MIObject* fTLC = nullptr;
  std::vector<VostObjCPtr<MIObject>> fRecent;
};

// A document whose top-level container holds `objects` empty containers side by side,
// each with its interface object.
struct FlatDocument {
  explicit FlatDocument(long objects, const char* folder = nullptr) : doc(kRate, folder) {
    doc.GetTLC()->_SetLength(kRate * 3600 * 4);
    root = VostObjCPtr<MIObject>::Adopt(new MIObject(doc.GetTLC()));
    port.fDoc = &doc;
    port.fTLC = root.get();
    root->setDivirizDoc(&port);
    for (long i = 0; i < objects; ++i) {
      auto* ws = new TVostContainer("object", &doc);
      ws->_SetPos(TVostWSObjPos{doc.GetTLC(), 0, (i % 100) * kRate, static_cast<int32_t>(i / 100) * 120});
      ws->_SetLength(kRate / 2);
      auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
      object->setDivirizDoc(&port);
      object->setVerticalPos(static_cast<MIVPos>(i / 100) * 120);
      root->addChild(object.get());
      objects_.push_back(object.get());
    }
  }
  ~FlatDocument() {
    root.reset();
    doc.DeleteReleasedTransitions(true);
  }

  TVostDoc doc;
  BenchDocument port;
  VostObjCPtr<MIObject> root;
  std::vector<MIObject*> objects_;
};

void BM_MoveOneObjectDoAndUndo(benchmark::State& state) {
  FlatDocument flat(state.range(0));
  MIObject* object = flat.objects_[flat.objects_.size() / 2];
  for (auto _ : state) {
    auto move = VostObjCPtr<MIMoveCommand>::Adopt(new MIMoveCommand(object));
    move->setOffset({kRate, 20});
    benchmark::DoNotOptimize(move->_doIt());
    move->_undoIt();
  }
  state.SetItemsProcessed(state.iterations());
}

VostObjCPtr<MIWSSelection> EveryTenth(const FlatDocument& flat, long count) {
  auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
  for (long i = 0; i < count; ++i)
    selection->addObject(flat.objects_[static_cast<size_t>(i * 10)], 1);
  return selection;
}

// Doing the move of the selection; its undo runs outside the timing.
void BM_MoveSelectedObjectsDo(benchmark::State& state) {
  FlatDocument flat(10000);
  const auto selection = EveryTenth(flat, state.range(0));
  for (auto _ : state) {
    auto move = VostObjCPtr<MIMoveCommand>::Adopt(new MIMoveCommand(selection.get()));
    move->setOffset({kRate, 20});
    benchmark::DoNotOptimize(move->_doIt());
    state.PauseTiming();
    move->_undoIt();
    move.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Undoing it; the move itself runs outside the timing.
void BM_MoveSelectedObjectsUndo(benchmark::State& state) {
  FlatDocument flat(10000);
  const auto selection = EveryTenth(flat, state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto move = VostObjCPtr<MIMoveCommand>::Adopt(new MIMoveCommand(selection.get()));
    move->setOffset({kRate, 20});
    move->_doIt();
    state.ResumeTiming();
    move->_undoIt();
    state.PauseTiming();
    move.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_TransitionPassWithNothingNew(benchmark::State& state) {
  FlatDocument flat(10000);
  for (auto _ : state)
    MIRunVideoTransitionsPass(&flat.port);
  state.SetItemsProcessed(state.iterations());
}

// A hundred transitions between pairs of the document's containers come into use; the pass
// mirrors them (taking the mirrors out again is not timed).
void BM_TransitionPassWithAHundredNew(benchmark::State& state) {
  FlatDocument flat(10000);
  std::vector<TVideoXFadeEffect*> transitions;
  for (long i = 0; i < 100; ++i) {
    auto* first = dynamic_cast<TVideoObject*>(flat.objects_[static_cast<size_t>(i * 97)]->WSObject());
    auto* second = dynamic_cast<TVideoObject*>(flat.objects_[static_cast<size_t>(i * 97 + 1)]->WSObject());
    auto* transition = new TVideoXFadeEffect(&flat.doc, 0, 0.0f, 1.0f);
    transition->SetJoinedObjects(first, second);
    transition->_SetPos(TVostWSObjPos{flat.doc.GetTLC(), 0, i * kRate, 0});
    transition->_SetLength(kRate / 4);
    transitions.push_back(transition);
  }
  while (flat.doc.GetTransitionsInUseCount() > 0)
    flat.doc.ForgetTransitionInUse(flat.doc.GetTransitionInUse(0));
  for (auto _ : state) {
    state.PauseTiming();
    for (TVideoXFadeEffect* transition : transitions) {
      if (MIObject* mirror = flat.root->findObjectRecursively(transition))
        flat.root->removeChild(mirror);
      flat.doc.AddTransitionInUse(transition);
    }
    state.ResumeTiming();
    MIRunVideoTransitionsPass(&flat.port);
  }
  if (flat.root->getChildren().size() != 10100)
    state.SkipWithError("the pass did not mirror the hundred transitions");
  state.SetItemsProcessed(state.iterations() * 100);
}

// A mono WAVE file of `frames` frames of silence.
bool WriteWave(const std::string& path, uint32_t frames) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr)
    return false;
  const uint32_t bytes = frames * 2;
  const uint32_t header[] = {0x46464952, 36 + bytes, 0x45564157, 0x20746d66, 16, 0x00010001, kRate, kRate * 2,
                             0x00100002, 0x61746164, bytes};
  std::fwrite(header, sizeof header, 1, file);
  const std::vector<int16_t> silence(frames);
  std::fwrite(silence.data(), 2, frames, file);
  return std::fclose(file) == 0;
}

struct ImportSetUp {
  ImportSetUp() {
    VostRegisterDocumentModelClasses();
    MIRegisterModelClasses();
    TVostMediaEngine::RegisterMediaFileHandlers();
    char pattern[] = "/tmp/mi-edit-bench-XXXXXX";
    folder = mkdtemp(pattern) != nullptr ? pattern : "";
    file = folder + "/short.wav";
    ok = !folder.empty() && WriteWave(file, 64);
  }
  ~ImportSetUp() {
    std::remove(file.c_str());
  }
  std::string folder;
  std::string file;
  bool ok = false;
};

// The engine's import of a short file and the same import through the command, one after
// the other in each iteration: the difference is the interface's cost per object (its
// objects, the stacking and the enlargement check); the engine's import is the peer.
void BM_ImportInterfaceCostPerObject(benchmark::State& state) {
  ImportSetUp setUp;
  FlatDocument flat(1000, setUp.folder.c_str());
  const ZzString name(setUp.file.c_str());
  double engineSeconds = 0.0;
  double commandSeconds = 0.0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    ZzArchPtrArray out;
    const VostErr err =
        flat.doc.CreateWSObjsFromFile(&out, &name, nullptr, TVostWSObjPos{flat.doc.GetTLC(), 0, 0, 0}, nullptr);
    auto t1 = std::chrono::steady_clock::now();
    if (err.code != kVostOK || out.count != 1) {
      state.SkipWithError("the engine did not import the file");
      return;
    }
    auto* object = static_cast<TVostWSObj*>(out[0]);
    object->SetOuttaHierarchy();
    delete object;
    auto import = VostObjCPtr<MICreateWSObjsFromFilesCommand>::Adopt(
        new MICreateWSObjsFromFilesCommand(std::vector<std::string>{setUp.file}, &flat.port));
    auto t2 = std::chrono::steady_clock::now();
    const long result = import->_doIt();
    auto t3 = std::chrono::steady_clock::now();
    if (result != kMICommandDone) {
      state.SkipWithError("the command did not import the file");
      return;
    }
    import->_undoIt();
    import.reset();
    engineSeconds += std::chrono::duration<double>(t1 - t0).count();
    commandSeconds += std::chrono::duration<double>(t3 - t2).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["engine_us"] = 1e6 * engineSeconds / n;
  state.counters["command_us"] = 1e6 * commandSeconds / n;
  state.counters["interface_us_per_object"] = 1e6 * (commandSeconds - engineSeconds) / n;
  state.counters["ratio_vs_engine_import"] = engineSeconds > 0 ? commandSeconds / engineSeconds : 0.0;
}

}  // namespace

BENCHMARK(BM_MoveOneObjectDoAndUndo)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveSelectedObjectsDo)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveSelectedObjectsUndo)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransitionPassWithNothingNew)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransitionPassWithAHundredNew)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportInterfaceCostPerObject)->Unit(benchmark::kMicrosecond);
