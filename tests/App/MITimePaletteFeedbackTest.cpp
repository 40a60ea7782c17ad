// The time palette in the real shell: what the ruler, the timeline and its drags make it
// show, on a document with one sound clip, and a typed start that moves the selection.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <memory>
#include <string>

#include "App/MIApplicationPalettes.h"
#include "App/MIApplicationShell.h"
#include "App/MIStartupPreferencesStore.h"
#include "App/QtWidgetTestSupport.h"
#include "MIApplicationShellTestSupport.h"
#include "Platform/Audio/AudioHardware.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MITimePaletteRules.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Palettes/MITimePaletteController.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/MI/Shell/MIDocumentController.h"
#include "Source/MI/Shell/MIShellApplication.h"
#include "Source/MI/Shell/MIUserDefaults.h"
#include "Source/MI/Timeline/MIMainViewController.h"
#include "Source/MI/Timeline/MIObjectRep.h"
#include "Source/MI/Timeline/MIRuler.h"
#include "Source/MI/Timeline/MITimelineWindow.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostWSObj.h"
#include "support/NoiseWave.h"
#include "support/TestFolder.h"

namespace {

// One millisecond at the test's 48 kHz.
constexpr double kMillisecond = 48;

class MITimePaletteFeedbackTest : public mi_app_test::MIApplicationShellTest {
protected:
  void SetUp() override {
    fShell = std::make_unique<MIApplicationShell>(*MIShellApplication::instance(), fEngine, fPreferences);
    fDefaults = std::make_unique<MIUserDefaults>(QString::fromStdString(fFolder.File("Strovane-AV.conf")));
    fPalettes = std::make_unique<MIApplicationPalettes>(*fShell, *fDefaults);
    fShell->startUp(fFolder.File("Strovane-AV.txt"));
    fPalettes->launchFinished();
    const std::string wave = fFolder.File("tone.wav");
    ASSERT_TRUE(WriteNoiseWaveFile(wave, 48000, 7));
    fDialogs.path = fFolder.File("Song");
    fShell->documents().setFileDialogs(&fDialogs);
    WhenModalShows<QDialog>([](QDialog& properties) { properties.accept(); });
    fShell->actions().action(MIActionId::kNewDocument)->trigger();
    fDocument = fShell->documents().currentDocument();
    ASSERT_NE(fDocument, nullptr);
    ASSERT_TRUE(fShell->importFiles({wave}));
    fClip = fDocument->topLevelContainer()->getChildren().back().get();
    MITimelineWindow* window = fDocument->windowController()->timelineWindow();
    ASSERT_NE(window, nullptr);
    window->resize(1000, 600);
    window->show();
    QApplication::processEvents();
    fView = window->topLevelContainerView();
    fRuler = window->ruler();
    fPalette = MITimePaletteController::sharedTimePaletteController();
    ASSERT_NE(fPalette, nullptr);
  }
  void TearDown() override {
    if (fPalettes) fPalettes->applicationWillTerminate();
    if (fShell) fShell->shutDown();
    fPalettes.reset();
    fShell.reset();
    MIApplicationShellTest::TearDown();
  }

  void Send(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), to->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, {});
    QApplication::sendEvent(to, &event);
  }
  void Press(QWidget* to, QPoint at) { Send(to, QEvent::MouseButtonPress, at, Qt::LeftButton); }
  void Move(QWidget* to, QPoint at) { Send(to, QEvent::MouseMove, at, Qt::LeftButton); }
  void Release(QWidget* to, QPoint at) { Send(to, QEvent::MouseButtonRelease, at, Qt::NoButton); }
  // A point of the clip's title bar, `dx` pixels from its left edge (a press on its body
  // starts a slice of time instead).
  QPoint OnClip(double dx) const {
    const MIPixelRect f = fView->representationOf(fClip)->getTLCFrame();
    return fView->timelineToViewport({f.x + dx, f.y + f.height - 5}).toPoint();
  }
  QPoint BelowTheClip() const {
    const MIPixelRect f = fView->representationOf(fClip)->getTLCFrame();
    return fView->timelineToViewport({f.x + 5, f.y - 40}).toPoint();
  }
  VostTime ClipStart() const { return fClip->WSObject()->GetAbsoluteStartTime(); }
  VostTime ClipEnd() const { return ClipStart() + fClip->WSObject()->GetDuration(); }

  MIRealEngineFacade fEngine;
  MIStartupPreferencesStore fPreferences;
  mi_app_test::ScriptedNewDocument fDialogs;
  std::unique_ptr<MIApplicationShell> fShell;
  std::unique_ptr<MIUserDefaults> fDefaults;
  std::unique_ptr<MIApplicationPalettes> fPalettes;
  MIDivirizDocument* fDocument = nullptr;
  MIObject* fClip = nullptr;
  MITopLevelContainerRep* fView = nullptr;
  MIRuler* fRuler = nullptr;
  MITimePaletteController* fPalette = nullptr;
};

TEST_F(MITimePaletteFeedbackTest, TheRulerTheTimelineAndTheirDragsSetWhatThePaletteShows) {
  ASSERT_GT(ClipEnd(), ClipStart());
  struct Step {
    const char* name;
    std::function<void()> act;
    int32_t type;
    // The shown start and end: the clip's (true) or zero (false).
    bool clipBounds;
  };
  const QPoint ruler(300, fRuler->height() / 2);
  VostTime during = -1;
  int32_t typeDuring = -1;
  const Step steps[] = {
      {"click on the clip", [&] { Press(fView->viewport(), OnClip(10)), Release(fView->viewport(), OnClip(10)); },
       kMITimeFeedbackSelection, true},
      {"ruler press", [&] { Press(fRuler, ruler); }, kMITimeFeedbackTracker, false},
      {"ruler release with the clip selected", [&] { Release(fRuler, ruler); }, kMITimeFeedbackSelection, true},
      {"drag of the clip",
       [&] {
         Press(fView->viewport(), OnClip(10));
         Move(fView->viewport(), OnClip(30));
         Move(fView->viewport(), OnClip(60));
         typeDuring = fPalette->feedbackType();
         during = fPalette->startTime();
         Release(fView->viewport(), OnClip(10));
       },
       kMITimeFeedbackSelection, true},
      {"click below the clip", [&] { Press(fView->viewport(), BelowTheClip()), Release(fView->viewport(), BelowTheClip()); },
       kMITimeFeedbackNone, false},
      {"ruler click with nothing selected", [&] { Press(fRuler, ruler), Release(fRuler, ruler); }, kMITimeFeedbackNone,
       false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    EXPECT_EQ(fPalette->feedbackType(), step.type);
    if (step.clipBounds) {
      // The palette counts in whole milliseconds: within one of them.
      EXPECT_NEAR(fPalette->startTime(), ClipStart(), kMillisecond);
      EXPECT_NEAR(fPalette->endTime(), ClipEnd(), kMillisecond);
    } else if (step.type == kMITimeFeedbackNone) {
      EXPECT_EQ(fPalette->startTime(), 0);
      EXPECT_EQ(fPalette->endTime(), 0);
    }
  }
  // During the move the palette showed the drag's own times.
  EXPECT_EQ(typeDuring, kMITimeFeedbackTracker);
  EXPECT_NE(during, 0);

  // A selection again; closing the document puts the palette back to the play position.
  Press(fView->viewport(), OnClip(10));
  Release(fView->viewport(), OnClip(10));
  ASSERT_EQ(fPalette->feedbackType(), kMITimeFeedbackSelection);
  fShell->documents().closeDocumentNow();
  EXPECT_EQ(fPalette->feedbackType(), kMITimeFeedbackNone);
}

TEST_F(MITimePaletteFeedbackTest, ATypedStartMovesTheSelectedClip) {
  Press(fView->viewport(), OnClip(10));
  Release(fView->viewport(), OnClip(10));
  ASSERT_EQ(fPalette->feedbackType(), kMITimeFeedbackSelection);
  const VostTime duration = fClip->WSObject()->GetDuration();
  fPalette->show(false);
  // Two seconds, typed in whichever display mode the palette shows.
  QLineEdit* seconds = fPalette->field("fSSecond");
  QLineEdit* bar = fPalette->field("fSBar");
  ASSERT_TRUE(seconds != nullptr || bar != nullptr);
  if (seconds != nullptr && seconds->isVisible()) {
    for (const char* outlet : {"fSHour", "fSMinute", "fSFrame", "fSMilisecond"}) fPalette->field(outlet)->setText("0");
    seconds->setText("2");
  } else {
    // 120 beats a minute, four beats a bar: bar 2 starts at two seconds.
    for (const char* outlet : {"fSBeat", "fS16th"}) fPalette->field(outlet)->setText("1");
    fPalette->field("fSPPQ")->setText("0");
    bar->setText("2");
  }
  fPalette->startChanged();
  const auto rate = static_cast<VostTime>(fDocument->vostDocument()->GetAudioFrameRate());
  EXPECT_NEAR(ClipStart(), 2 * rate, rate / 100);
  EXPECT_NEAR(fPalette->startTime(), ClipStart(), kMillisecond);
  EXPECT_NEAR(fPalette->endTime(), ClipStart() + duration, kMillisecond);
  // One undoable move.
  EXPECT_TRUE(fDocument->undo());
  EXPECT_EQ(ClipStart(), 0);
}

}  // namespace
