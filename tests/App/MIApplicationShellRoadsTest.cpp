// Roads through the real shell on the null audio device that reach past the menus into the
// transport, the timeline window and the dialogs: playing to the end and playing again,
// closing while playing, a 44.1 kHz document's ruler, grid and Insert Silence, the starting
// point kept down while quitting and reverting and brought up from the File menu, the audio
// clip inspector, and the warning about an effect drawn as a cross fade.

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "App/MIApplicationShell.h"
#include "App/MIStartupPreferencesStore.h"
#include "MIApplicationShellTestSupport.h"
#include "Platform/Audio/AudioHardware.h"
#include "Platform/Movie/QTAtomContainer.h"
#include "Platform/Movie/QTEffectCatalog.h"
#include "Source/MI/Dialogs/MIRoutingRenameSilenceDialogs.h"
#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPlayerPort.h"
#include "Source/MI/Model/MITransport.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Palettes/MIInspectorController.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Shell/MIMenuActions.h"
#include "Source/MI/Shell/MIStartingPoint.h"
#include "Source/MI/Shell/MITransportActions.h"
#include "Source/MI/Timeline/MIMainViewController.h"
#include "Source/MI/Timeline/MIRuler.h"
#include "Source/MI/Timeline/MITimelineSnapContext.h"
#include "Source/MI/Timeline/MITimelineWindow.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostWSObj.h"
#include "support/NoiseWave.h"

using namespace mi_app_test;

namespace {

// Counts the times a window is shown.
class ShowCounter final : public QObject {
 public:
  explicit ShowCounter(QWidget* watched) { watched->installEventFilter(this); }
  int shows = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) ++shows;
    return false;
  }
};

// A shell started on the default device, with a new document made through File > New
// Document as the user makes one.
class RoadsShell {
 public:
  explicit RoadsShell(const std::string& folder)
      : fShell(*MIShellApplication::instance(), fEngine, fPreferences) {
    fShell.startUp(folder + "/Strovane-AV.txt");
    fDialogs.path = folder + "/Song";
    fShell.documents().setFileDialogs(&fDialogs);
    fShell.openCommandLineDocuments({});
  }
  ~RoadsShell() { fShell.shutDown(); }

  // The caller answers the properties dialog.
  MIDivirizDocument* newDocument() {
    fShell.actions().validate();
    fShell.actions().action(MIActionId::kNewDocument)->trigger();
    return fShell.documents().currentDocument();
  }
  QAction* item(const char* id) {
    fShell.actions().validate();
    return fShell.actions().action(QString::fromLatin1(id));
  }
  QAction* menuItem(const char* action) {
    fShell.actions().validate();
    return fShell.menuActions().item(QString::fromLatin1(action));
  }

  MIRealEngineFacade fEngine;
  MIStartupPreferencesStore fPreferences;
  MIApplicationShell fShell;
  ScriptedNewDocument fDialogs;
};

class MIApplicationShellRoads : public MIApplicationShellTest {
 protected:
  static MIDivirizDocument* NewDocument(RoadsShell& shell) {
    // PAL: 25 frames a second, whole seconds of time code.
    WhenModalShows<QDialog>([](QDialog& properties) {
      if (auto* dialog = dynamic_cast<MINewDocumentPropertiesDialog*>(&properties))
        dialog->formatPopup()->setCurrentIndex(0);
      properties.accept();
    });
    return shell.newDocument();
  }
};

std::string PlayTitle(RoadsShell& shell) { return shell.fShell.transport().playMenuTitle(); }

// Played to its end, the document stops the transport and goes back to its start: the Play
// item reads Play again and Space plays from the start. A document closed while it plays
// stops the transport too.
TEST_F(MIApplicationShellRoads, PlayedToItsEndTheDocumentStopsAndSpacePlaysItAgain) {
  RoadsShell shell(fFolder.Path());
  MIDivirizDocument* document = NewDocument(shell);
  ASSERT_NE(document, nullptr);
  MIPlayerPort& player = document->windowController()->player();
  const VostTime end = document->vostDocument()->GetDuration();
  const VostTime nearEnd = end - document->vostDocument()->GetAudioFrameRate() / 20;
  player.seek(nearEnd);

  shell.item(MIActionId::kPlay)->trigger();
  EXPECT_EQ(PlayTitle(shell), kMIPauseMenuTitle);
  ASSERT_TRUE(QTest::qWaitFor([&] { return PlayTitle(shell) == kMIPlayMenuTitle; }, 5000))
      << "the Play item still reads " << PlayTitle(shell);
  EXPECT_FALSE(player.isPlaying());
  EXPECT_LT(player.playPos(), nearEnd);
  EXPECT_EQ(shell.item(MIActionId::kPlay)->text().toStdString(), kMIPlayMenuTitle);

  // Space, through the key table's route.
  MIShellApplication::instance()->routes().startPlaying();
  QTest::qWait(300);
  EXPECT_TRUE(player.isPlaying());
  EXPECT_LT(player.playPos(), nearEnd);
  EXPECT_EQ(PlayTitle(shell), kMIPauseMenuTitle);

  shell.item(MIActionId::kClose)->trigger();
  EXPECT_FALSE(shell.fShell.documents().hasDocument());
  EXPECT_EQ(PlayTitle(shell), kMIPlayMenuTitle);
}

// A document at 44.1 kHz: its ruler, the dragged locator's label, the automatic grid and
// the snapping unit count its own seconds, and ten seconds typed in Insert Silence are
// 441,000 frames of silence. The audio clip inspector dumps the selected clip.
TEST_F(MIApplicationShellRoads, ADocumentAt44100CountsItsOwnSecondsInTheRulerGridAndSilence) {
  AudioNullDeviceConfig config;
  config.name = "Null 44.1";
  config.sampleRate = 44100.0;
  fBrokenDevice = AudioHardware::AddNullDevice(config);
  ASSERT_EQ(AudioHardware::SetDefaultOutputDevice(fBrokenDevice), kAudioStatusOK);
  RoadsShell shell(fFolder.Path());
  MIDivirizDocument* document = NewDocument(shell);
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(document->vostDocument()->GetAudioFrameRate(), 44100u);
  MIMainViewController* controller = document->windowController();
  MIRuler* ruler = controller->timelineWindow()->ruler();
  MITopLevelContainerRep* view = controller->timelineWindow()->topLevelContainerView();
  ASSERT_NE(ruler, nullptr);

  EXPECT_EQ(ruler->timeFormat().audioRate, 44100);
  // The captions of the ruler and of a dragged locator.
  EXPECT_EQ(ruler->timeFormat().makeTime(441000).getSMPTEString(), "00:00:10:00");
  // Whole seconds, or whole video frames, of this document.
  auto countsIn44100 = [](double unit) {
    return unit > 0.0 && (std::fmod(unit, 44100.0) == 0.0 || std::fmod(44100.0, unit) == 0.0);
  };
  EXPECT_TRUE(countsIn44100(ruler->minTimeUnit().getDoubleTime())) << ruler->minTimeUnit().getDoubleTime();
  ASSERT_EQ(view->preferences().horizontalGridSpacing, 0);
  ASSERT_TRUE(view->gridTimeUnit().has_value());
  EXPECT_TRUE(countsIn44100(*view->gridTimeUnit())) << *view->gridTimeUnit();
  const MITimelineSnapContext snapping(view, nullptr);
  EXPECT_TRUE(countsIn44100(snapping.gridTimeUnit())) << snapping.gridTimeUnit();

  const std::string wave = fFolder.File("tone.wav");
  ASSERT_TRUE(WriteNoiseWaveFile(wave, 44100, 7, 44100));
  shell.fShell.chooseImportFiles = [&] { return std::vector<std::string>{wave}; };
  shell.item(MIActionId::kImport)->trigger();
  MIObject* clip = document->topLevelContainer()->getChildren().back().get();
  const VostTime before = clip->WSObject()->GetDuration();
  ASSERT_EQ(before, 44100);

  controller->selectAll();
  ASSERT_EQ(controller->selection()->count(), 1);
  QString dump;
  WhenModalShows<QDialog>([&](QDialog& window) {
    if (auto* inspector = dynamic_cast<MIAudioClipInspectorController*>(&window)) dump = inspector->text();
    window.accept();
  });
  QAction* inspector = shell.menuItem("audioClipInspector:");
  ASSERT_NE(inspector, nullptr);
  EXPECT_TRUE(inspector->isEnabled());
  inspector->trigger();
  EXPECT_TRUE(dump.startsWith("object 0 is tone.wav\n  wsobj->GetDuration() = 44100\n")) << dump.toStdString();

  // An insertion point half a second into the clip.
  controller->selectionSetTimeSliceType();
  ASSERT_TRUE(controller->addObjectToSelection(controller->findRepresentationOfObject(clip)));
  controller->setSelectionStartTime(22050);
  controller->setSelectionEndxTime(22050);
  WhenModalShows<QDialog>([](QDialog& window) {
    auto* silence = dynamic_cast<MIInsertSilenceDlgCtrller*>(&window);
    if (silence == nullptr) return window.reject();
    silence->field(2)->setText(QStringLiteral("10"));
    silence->OKPressed();
  });
  QAction* insert = shell.menuItem("insertSilence:");
  ASSERT_NE(insert, nullptr);
  ASSERT_TRUE(insert->isEnabled());
  insert->trigger();
  EXPECT_EQ(clip->WSObject()->GetDuration(), before + 441000);
}

// Quitting and reverting close the document themselves: the starting point does not come up
// on the way. File > Starting Point brings it up while no document is open.
TEST_F(MIApplicationShellRoads, QuittingAndRevertingBringNoStartingPointUpAndTheFileMenuDoes) {
  RoadsShell shell(fFolder.Path());
  QMainWindow& first = shell.fShell.window();
  EXPECT_TRUE(first.isVisible());
  EXPECT_TRUE(shell.item(MIActionId::kStartingPoint)->isEnabled());
  MIDivirizDocument* document = NewDocument(shell);
  ASSERT_NE(document, nullptr);
  EXPECT_FALSE(first.isVisible());
  EXPECT_FALSE(shell.item(MIActionId::kStartingPoint)->isEnabled());
  ShowCounter counter(&first);

  document->model()->addMarkerAtTime(4410);
  document->updateDocumentChangeCount(MIUndoRunner::kChangeDone);
  QAction* revert = shell.item(MIActionId::kRevert);
  ASSERT_TRUE(revert->isEnabled());
  // The question comes first: Cancel keeps the changes, Revert throws them away.
  auto answerRevertQuestion = [](const char* button) {
    WhenModalShows<QMessageBox>([button](QMessageBox& box) {
      for (QAbstractButton* choice : box.buttons())
        if (choice->text() == QString::fromLatin1(button)) choice->click();
    });
  };
  answerRevertQuestion("Cancel");
  revert->trigger();
  EXPECT_EQ(shell.fShell.documents().currentDocument(), document);
  EXPECT_EQ(document->model()->getMarkerCount(), 1);
  EXPECT_TRUE(shell.item(MIActionId::kRevert)->isEnabled());
  answerRevertQuestion("Revert");
  revert->trigger();
  document = shell.fShell.documents().currentDocument();
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->model()->getMarkerCount(), 0);
  EXPECT_EQ(counter.shows, 0);
  EXPECT_FALSE(first.isVisible());

  // A close of the user's own brings it up.
  shell.item(MIActionId::kClose)->trigger();
  EXPECT_EQ(counter.shows, 1);
  EXPECT_TRUE(first.isVisible());
  EXPECT_TRUE(shell.item(MIActionId::kStartingPoint)->isEnabled());
  first.hide();
  shell.item(MIActionId::kStartingPoint)->trigger();
  EXPECT_TRUE(first.isVisible());
  EXPECT_EQ(counter.shows, 2);

  shell.fDialogs.path = fFolder.File("Other");
  document = NewDocument(shell);
  ASSERT_NE(document, nullptr);
  QTimer::singleShot(0, [] { EXPECT_TRUE(MIShellApplication::instance()->terminate()); });
  QTimer fallback;
  fallback.setSingleShot(true);
  QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(7); });
  fallback.start(5000);
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_FALSE(shell.fShell.documents().hasDocument());
  EXPECT_EQ(counter.shows, 2);
}

// The application shut down with a document open (the session ends, the last window goes
// without Quit) closes the document without bringing the starting point up.
TEST_F(MIApplicationShellRoads, ShuttingDownWithADocumentOpenBringsNoStartingPointUp) {
  RoadsShell shell(fFolder.Path());
  QMainWindow& first = shell.fShell.window();
  ASSERT_NE(NewDocument(shell), nullptr);
  ASSERT_FALSE(first.isVisible());
  ShowCounter counter(&first);
  shell.fShell.shutDown();
  EXPECT_FALSE(shell.fShell.documents().hasDocument());
  EXPECT_EQ(counter.shows, 0);
  EXPECT_FALSE(first.isVisible());
}

// An effect the renderer does not know is drawn as a cross fade, and the user is told in
// the application's warning alert, once.
TEST_F(MIApplicationShellRoads, AnUnknownVideoEffectIsToldToTheUserInAWarning) {
  RoadsShell shell(fFolder.Path());
  QTAtomContainer container = nullptr;
  ASSERT_EQ(QTNewAtomContainer(&container), kQTAtomNoErr);
  const uint8_t what[4] = {'z', 'z', 'z', 'q'};
  QTInsertChild(container, kParentAtomIsContainer, QTMakeFourCC("what"), 1, 0, 4, what, nullptr);
  std::vector<uint8_t> description;
  QTFlattenAtomContainer(container, &description);
  QTDisposeAtomContainer(container);

  std::vector<std::string> warnings;
  WhenModalShows<QMessageBox>([&](QMessageBox& box) {
    warnings.push_back((box.text() + QLatin1Char('\n') + box.informativeText()).toStdString());
    box.buttons().front()->click();
  });
  const QTImage a(4, 4, QTPixel{200, 100, 0, 255});
  const QTImage b(4, 4, QTPixel{0, 100, 200, 255});
  for (int i = 0; i < 2; ++i) QTEffectCatalog::Render(description, 0.5, a, b, 4, 4);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !warnings.empty(); }, 3000)) << "no warning was shown";
  QTest::qWait(50);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("Unknown video effect 'zzzq' is shown as a cross fade"), std::string::npos)
      << warnings[0];
}

}  // namespace
