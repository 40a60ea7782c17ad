// The time palette in the real shell: what the ruler, the timeline and its drags make it
// show, on a document with one sound clip, and a typed start that moves the selection.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "App/MIApplicationPalettes.h"
#include "App/MIApplicationShell.h"
#include "App/MIStartupPreferencesStore.h"
#include "App/QtWidgetTestSupport.h"
#include "MIApplicationShellTestSupport.h"
#include "Platform/Audio/AudioHardware.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Model/MITimePaletteRules.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Palettes/MIPaletteController.h"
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

class MITimePaletteFeedbackTest : public mi_app_test::MIApplicationWindowTest {
protected:
  void SetUp() override {
    MIApplicationWindowTest::SetUp();
    if (HasFatalFailure()) return;
    fRuler = fController->timelineWindow()->ruler();
    fPalette = MITimePaletteController::sharedTimePaletteController();
    ASSERT_NE(fPalette, nullptr);
  }
  // A second of noise, imported before the window shows.
  void documentMade() override {
    const std::string wave = fFolder.File("tone.wav");
    ASSERT_TRUE(WriteNoiseWaveFile(wave, 48000, 7));
    ASSERT_TRUE(fShell->importFiles({wave}));
    fClip = fDocument->topLevelContainer()->getChildren().back().get();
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

  MIObject* fClip = nullptr;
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
      {"ruler press", [&] { Press(fRuler, ruler); }, kMITimeFeedbackRuler, false},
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
    } else if (step.type == kMITimeFeedbackNone || step.type == kMITimeFeedbackRuler) {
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

// The palettes register in the order of their column: the overview third, between the
// playback and the time palettes.
TEST_F(MITimePaletteFeedbackTest, ThePalettesRegisterInTheOrderOfTheirColumn) {
  std::vector<std::string> order;
  for (const MIPalettePort* palette : MIPaletteController::sharedPaletteController()->registry().palettes())
    order.push_back(palette->nibName());
  EXPECT_EQ(order, (std::vector<std::string>{"Viewer", "PlayStopPause", "MIOverview", "MITimePalette", "MIInspector",
                                             "MIMixer", "MIPerfMeterDlg"}));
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

// A time display chosen in the Preferences window shows in the palette at once: the fields
// and the main time it brings up read what the palette's next refresh (a play-bar tick)
// would write, both when they were never filled and when they hold the times of their last
// showing.
TEST_F(MITimePaletteFeedbackTest, ATimeDisplayChosenShowsTheTimesAtOnce) {
  MIPreferences& prefs = MIPreferences::sharedPrefs();
  const int32_t saved = prefs.timeDisplay();
  fPalette->show(false);
  // What the palette shows: every visible field and the visible main time.
  const auto shown = [&] {
    std::vector<std::string> texts;
    for (const QLineEdit* field : fPalette->window()->findChildren<QLineEdit*>())
      if (field->isVisibleTo(fPalette->window())) texts.push_back(field->objectName().toStdString() + "=" + field->text().toStdString());
    for (const char* outlet : {"fBigTextView", "fBigTextView2"})
      if (const QLabel* big = fPalette->window()->findChild<QLabel*>(QString::fromLatin1(outlet)); big->isVisibleTo(fPalette->window()))
        texts.push_back(std::string(outlet) + "=" + big->text().toStdString());
    return texts;
  };
  const auto choose = [&](const char* radioName) {
    bool clicked = false;
    WhenModalShows<QDialog>([&](QDialog& window) {
      if (auto* radio = window.findChild<QAbstractButton*>(QString::fromLatin1(radioName))) {
        radio->click();
        clicked = true;
      }
      window.reject();
    });
    QAction* item = fShell->menuActions().item(QStringLiteral("showPreferences:"));
    ASSERT_NE(item, nullptr);
    fShell->actions().validate();
    item->trigger();
    ASSERT_TRUE(clicked) << "no " << radioName << " in the Preferences window";
  };
  const bool smpte = (prefs.timeDisplay() & 1) != 0;
  const char* other = smpte ? "timeDisplayBars" : "timeDisplaySMPTE";
  const char* first = smpte ? "timeDisplaySMPTE" : "timeDisplayBars";

  // The clip selected: its bounds in the fields shown now.
  Press(fView->viewport(), OnClip(10));
  Release(fView->viewport(), OnClip(10));
  ASSERT_EQ(fPalette->feedbackType(), kMITimeFeedbackSelection);
  {
    SCOPED_TRACE("fields never shown before");
    choose(other);
    if (HasFatalFailure()) return;
    const std::vector<std::string> atOnce = shown();
    fPalette->getValuesFromMainView();
    EXPECT_EQ(atOnce, shown());
  }
  // Nothing selected: zeros in those fields; the first ones still hold the clip's bounds.
  Press(fView->viewport(), BelowTheClip());
  Release(fView->viewport(), BelowTheClip());
  ASSERT_EQ(fPalette->feedbackType(), kMITimeFeedbackNone);
  {
    SCOPED_TRACE("fields showing the times of their last showing");
    choose(first);
    if (HasFatalFailure()) return;
    const std::vector<std::string> atOnce = shown();
    fPalette->getValuesFromMainView();
    EXPECT_EQ(atOnce, shown());
  }
  prefs.setTimeDisplay(saved);
}

}  // namespace
