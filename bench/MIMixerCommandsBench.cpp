// All On over a document of 10,000 objects: 1,000 top-level containers of nine containers
// each, every other top-level container muted by its own flag (with its subtree) and some
// children muted in the others, so that doing unmutes half the tree and undoing restores
// every flag, parents first. One iteration is a do and its undo.

#include <benchmark/benchmark.h>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/_Commands/MIMixerCommands.h"
#include "Source/MI/_Commands/MIMuteCommands.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "support/MIPortFakes.h"
#include "support/TestFolder.h"

namespace {

struct MuteBenchDocument {
  MuteBenchDocument() : doc(48000, folder.Path().c_str()), rootWS("TopLevelContainer", &doc) {
    VostRegisterDocumentModelClasses();
    MIRegisterMixerCommandClasses();
    rootWS._SetLength(2'000'000'000);
    root = VostObjCPtr<MIObject>::Adopt(new MIObject(&rootWS));
    port.fVostDoc = &doc;
    port.fTLC = root.get();
    root->setDivirizDoc(&port);
    for (int i = 0; i < 1000; ++i) {
      MIObject* top = Add(root.get(), i * 1000, (i % 20) * 100, i % 2 == 1);
      for (int j = 0; j < 9; ++j)
        Add(top, j * 10, j * 10, j % 2 == 0);
    }
  }
  ~MuteBenchDocument() { root.reset(); }

  MIObject* Add(MIObject* parent, VostTime start, MIVPos vpos, bool muted) {
    auto* ws = new TVostContainer("group", &doc);
    ws->_SetPos(TVostWSObjPos{parent->WSObject(), 0, start, vpos});
    ws->_SetLength(1000);
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
    object->setDivirizDoc(&port);
    object->setVerticalPos(vpos);
    parent->addChild(object.get());
    if (muted)
      ws->SetMuted(true);
    return object.get();
  }

  TestFolder folder{"mute-bench"};
  TVostDoc doc;
  TVostTLC rootWS;
  mi_test::FakeDocument port;
  VostObjCPtr<MIObject> root;
};

void BM_AllOnDoAndUndoOver10000Objects(benchmark::State& state) {
  MuteBenchDocument d;
  for (auto _ : state) {
    auto command = VostObjCPtr<MIAllOnCommand>::Adopt(new MIAllOnCommand(nullptr, &d.port));
    benchmark::DoNotOptimize(command->_doIt());
    command->_undoIt();
    state.PauseTiming();
    command.reset();
    state.ResumeTiming();
  }
  state.counters["objects"] = 10000;
}

BENCHMARK(BM_AllOnDoAndUndoOver10000Objects)->Unit(benchmark::kMillisecond);

}  // namespace
