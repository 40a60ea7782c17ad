// The video commands apart from rendering: configuring a video effect through a scripted
// effect dialog and creating a text clip through a scripted editor, each done and undone per
// iteration (the goal is at most 5 ms a command); and the text-clip editor's preview of a
// ten-second scroll at 25 frames per second, 251 frames of 720 x 540 drawn from the text
// document (the goal is at most a second for all of them).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdlib>
#include <memory>

#include "Source/MI/Dialogs/MITextClipEditor.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MITextClipCommands.h"
#include "Source/MI/_Commands/MIVideoEffectCommands.h"
#include "Source/Vost/TVideoEffect.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/TVostTextClip.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "support/MIPortFakes.h"
#include "support/ScriptedEffectDialog.h"
#include "support/TestFolder.h"

namespace {

QApplication& Application() {
  // Qt keeps references to argc and argv for as long as the application lives, so they are static
  // like the application itself.
  static int argc = 1;
  static char name[] = "VideoCommandsBench";
  static char* argv[] = {name, nullptr};
  // This must run before the application is constructed, which is when Qt picks its platform. The
  // 0 leaves a value already set in the environment alone.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication application(argc, argv);
  return application;
}

// Each benchmark builds one of these before its loop, so document set-up stays out of the timing.
struct VideoBenchDocument {
  VideoBenchDocument() : doc(48000, folder.Path().c_str()) {
    VostRegisterDocumentModelClasses();
    MIRegisterModelClasses();
    root = VostObjCPtr<MIObject>::Adopt(new MIObject(doc.GetTLC()));
    port.fVostDoc = &doc;
    port.fTLC = root.get();
    port.fTimelines = {&view};
    // The root gets the port last, once the port already points to the document, the root and the
    // view.
    root->setDivirizDoc(&port);
  }
  // The root is dropped while the port, the view and the document still exist, as members are
  // destroyed only after this body.
  ~VideoBenchDocument() { root.reset(); }

  // The folder must stay declared before doc, which is constructed with its path.
  TestFolder folder{"video-commands-bench"};
  TVostDoc doc;
  mi_test::FakeAppServices app;
  mi_test::FakeUiServices ui;
  mi_test::FakeVideoUiServices videoUi;
  mi_test::FakeTimeline view;
  mi_test::FakeDocument port;
  VostObjCPtr<MIObject> root;
};

// The effect and its selection are made once; an iteration covers the scripted dialog, the
// command, the do and the undo.
void BM_ConfigureVideoEffectDoneAndUndone(benchmark::State& state) {
  VideoBenchDocument d;
  VostErr err;
  auto* effectWS = new TVideoEffect(&d.doc, &err, nullptr);
  effectWS->CreateFadeEffectDescription(0, 100);
  effectWS->_SetPos(TVostWSObjPos{d.doc.GetTLC(), 0, 0, 100});
  // 48000 is one second at the document's rate.
  effectWS->_SetLength(48000);
  auto effect = VostObjCPtr<MIObject>::Adopt(new MIObject(effectWS));
  effect->setDivirizDoc(&d.port);
  d.root->addChild(effect.get());
  auto selection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
  selection->addObject(effect.get(), 1);
  for (auto _ : state) {
    vost_test::ScriptedEffectDialog dialog({kVostEffectDialogConfirmed});
    // The registered pointer refers to a dialog on this iteration's stack, so every iteration sets
    // it again before its command runs.
    VostSetEffectParameterDialog(&dialog);
    auto command = VostObjCPtr<MIConfigureVideoEffectCommand>::Adopt(new MIConfigureVideoEffectCommand(selection.get()));
    benchmark::DoNotOptimize(command->_doIt());
    // Undoing is part of the measured time and lets the next iteration start from the state before
    // the command.
    command->_undoIt();
  }
  // The last dialog is already destroyed here, so the pointer must not stay registered.
  VostSetEffectParameterDialog(nullptr);
}
BENCHMARK(BM_ConfigureVideoEffectDoneAndUndone)->Unit(benchmark::kMillisecond);

void BM_CreateTextClipDoneAndUndone(benchmark::State& state) {
  Application();
  VideoBenchDocument d;
  // This stands in for the user's work in the editor: each call hands back a new clip with fixed
  // text.
  d.videoUi.fNewClip = [](TVostDoc* doc) -> TVostTextClip* {
    return new TVostTextClip(std::string("A title of some words"), "", doc, doc->GetZeroPos());
  };
  for (auto _ : state) {
    auto command = VostObjCPtr<MICreateTextClipCommand>::Adopt(new MICreateTextClipCommand(&d.port, nullptr));
    command->setPosition({48000, 20});
    // The command takes its steps in this order: position, set-up dialog, then do and undo.
    benchmark::DoNotOptimize(command->displaySetupDialog());
    benchmark::DoNotOptimize(command->_doIt());
    command->_undoIt();
  }
}
BENCHMARK(BM_CreateTextClipDoneAndUndone)->Unit(benchmark::kMillisecond);

void BM_TenSecondScrollPreview720x540(benchmark::State& state) {
  Application();
  QTextDocument text;
  QTextCursor cursor(&text);
  QTextCharFormat format;
  format.setFontPointSize(36);
  format.setForeground(Qt::white);
  for (int line = 0; line < 6; ++line)
    cursor.insertText(QStringLiteral("Credits line %1 of the closing titles\n").arg(line), format);
  MITextClipPreview::Settings settings;
  settings.box = QSize(720, 540);
  settings.scrolling = 1;
  settings.seconds = 10.0;
  // Ten seconds at 25 frames per second make 250 steps, and with the frames at both ends 251
  // pictures.
  settings.fps = 25.0;
  settings.background = Qt::black;
  // One image serves all the frames, so render can draw into it again instead of starting with an
  // empty one.
  QImage frame;
  for (auto _ : state) {
    // The preview is built inside the loop, so its set-up counts towards the goal too.
    MITextClipPreview preview(text, settings);
    for (long i = 0; i < preview.frameCount(); ++i)
      preview.render(i, frame);
    benchmark::DoNotOptimize(frame.constBits());
  }
  // This number is written out, not taken from frameCount(), so it has to change along with
  // seconds or fps.
  state.counters["frames"] = 251;
}
BENCHMARK(BM_TenSecondScrollPreview720x540)->Unit(benchmark::kMillisecond);

}  // namespace


