// The menus: a validation pass over the application's items (the goal is 2 ms for about 150
// actions), first through the Qt menus with no document, then the model's decisions for 150
// items over a selection of ten clips; the importable file lists built from the movie layer,
// Qt's picture formats and the engine's handlers (goal 50 ms at start-up); and the stack
// arrangement of a thousand selected, overlapping objects, built and run (goal 200 ms).

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIFileTypes.h"
#include "Source/MI/Shell/MIMenuActions.h"
#include "Source/MI/_Commands/MIArrangement.h"
#include "Source/MI/_Commands/MIMacroCommand.h"
#include "Source/MI/_Commands/MIMenuValidation.h"
#include "Source/MI/_Commands/MIUpdateVideoTransitionsCommand.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"

namespace {

constexpr uint32_t kRate = 48000;

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "MIMenusBench";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QApplication> app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return std::make_unique<QApplication>(argc, argv);
  }();
}

class BenchDocument : public MIDocumentPort {
public:
  TVostDoc* vostDocument() const override { return fDoc; }
  MIObject* topLevelContainer() const override { return fTLC; }
  void lockWrite() override {}
  void unlockWrite() override {}
  void refreshSnapDB(MIObject*) override {}
  void deleteFromSnapDB(MIObject*) override {}
  void noteSetOuttaHierarchy(MIObject*, bool) override {}
  // Nothing is noted above, so nothing is listed.
  std::vector<MIObject*> objectsSetOuttaHierarchyRecently() const override { return {}; }
  void clearObjectsSetOuttaHierarchyRecently() override {}
  std::vector<MITimelinePort*> timelines() const override { return {}; }
  TVostDoc* fDoc = nullptr;
  MIObject* fTLC = nullptr;
};

// `count` containers, all overlapping in time and on one vertical position.
struct PiledDocument {
  explicit PiledDocument(long count) : doc(kRate) {
    VostRegisterDocumentModelClasses();
    doc.GetTLC()->_SetLength(kRate * 3600);
    root = VostObjCPtr<MIObject>::Adopt(new MIObject(doc.GetTLC()));
    port.fDoc = &doc;
    port.fTLC = root.get();
    root->setDivirizDoc(&port);
    for (long i = 0; i < count; ++i) {
      auto* ws = new TVostContainer("object", &doc);
      ws->_SetPos(TVostWSObjPos{doc.GetTLC(), 0, i * 10, 1'000'000});
      ws->_SetLength(kRate);
      auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
      object->setDivirizDoc(&port);
      object->setVerticalPos(1'000'000);
      root->addChild(object.get());
      objects.push_back(object.get());
    }
  }
  ~PiledDocument() {
    root.reset();
    doc.DeleteReleasedTransitions(true);
  }
  VostObjCPtr<MIWSSelection> Selection(long count) const {
    auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
    for (long i = 0; i < count; ++i)
      selection->addObject(objects[static_cast<size_t>(i)], 1);
    return selection;
  }
  TVostDoc doc;
  BenchDocument port;
  VostObjCPtr<MIObject> root;
  std::vector<MIObject*> objects;
};

// Every item of the menus with no document open, as a menu about to show decides them.
void BM_RegistryValidationPass(benchmark::State& state) {
  EnsureApplication();
  MIActionRegistry registry;
  MIMenuActions actions(registry);
  for (auto _ : state)
    registry.validate();
  state.counters["items"] = static_cast<double>(registry.actions().size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(registry.actions().size()));
}
BENCHMARK(BM_RegistryValidationPass)->Unit(benchmark::kMicrosecond);

// 150 items decided over a selection of ten objects, as a pass with a document does.
void BM_ModelValidationPass(benchmark::State& state) {
  PiledDocument piled(10);
  const auto selection = piled.Selection(10);
  MIMenuValidationContext context;
  context.hasDocument = context.hasContent = context.hasMainViewController = context.documentWindowInFront = true;
  context.selection = selection.get();
  EnsureApplication();
  MIActionRegistry registry;
  MIMenuActions actions(registry);
  std::vector<std::string> names;
  for (QAction* item : registry.actions())
    if (const QString action = item->property(kMIMenuActionProperty).toString(); !action.isEmpty())
      names.push_back(action.toStdString());
  while (names.size() < 150)
    names.push_back(names[names.size() % 40]);
  names.resize(150);
  for (auto _ : state) {
    for (const std::string& name : names) {
      MIMenuItem item{name, "Mute", 0};
      benchmark::DoNotOptimize(MIValidateMenuItem(item, context));
    }
  }
  state.SetItemsProcessed(state.iterations() * 150);
}
BENCHMARK(BM_ModelValidationPass)->Unit(benchmark::kMicrosecond);

// The lists built from scratch, as the first request at start-up builds them.
void BM_FileTypeListsAtStartUp(benchmark::State& state) {
  EnsureApplication();
  TVostMediaEngine::RegisterMediaFileHandlers();
  size_t entries = 0;
  for (auto _ : state) {
    MIFileTypeLists lists(MIApplicationFileTypeSources());
    entries = lists.fileTypesAndExtensions().size();
    benchmark::DoNotOptimize(entries);
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_FileTypeListsAtStartUp)->Unit(benchmark::kMillisecond);

// Building and running the stack of the selection; the undo runs outside the timing.
void BM_StackSelectedObjects(benchmark::State& state) {
  PiledDocument piled(state.range(0));
  const auto selection = piled.Selection(state.range(0));
  for (auto _ : state) {
    auto composite = MIMakeArrangeCommand(MIArrangeKind::kStack, selection.get());
    benchmark::DoNotOptimize(composite->_doIt());
    state.PauseTiming();
    composite->_undoIt();
    composite.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StackSelectedObjects)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
