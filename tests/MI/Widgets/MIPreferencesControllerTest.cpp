// The Preferences window for real on the offscreen platform: what it shows of the factory
// preferences, how each kind of control writes at once, the audio group over a fake
// engine (repair alerts, an output change, a failing one), the default transition chosen
// through a stand-in chooser, and the modal run that Escape ends.
#include "Source/MI/Dialogs/MIPreferencesController.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "App/QtWidgetTestSupport.h"
#include "Source/MI/Model/MINotificationCenter.h"
#include "Source/MI/Model/MINotificationNames.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Model/MIPreferencesRules.h"
#include "Source/Vost/VostNotifications.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "Zz/ZzDialogs.h"

namespace {

// The code the preferences store when item 0, the default device, is in force. It matches no entry
// of the fake device list, so a test can tell "use the default" from a device that was picked by
// hand.
constexpr char kDefOut[] = "QuorvaldWazHere_DefOutput";
constexpr char kDefIn[] = "QuorvaldWazHere_DefInput";
constexpr QTAtomType kWhat = 0x77686174;

// Takes the place of the dialog presenter for as long as it lives, so that an alert becomes an
// entry in a list instead of a window that would block the test. The destructor puts the previous
// presenter back, which means nested instances must be destroyed in reverse order.
class RecordingAlerts : public ZzDialogPresenter {
 public:
  // The member initializers run before this body, so the nullptr given to fPrevious below is
  // replaced by the real previous presenter and does not wipe it out.
  RecordingAlerts() { fPrevious = ZzSetDialogPresenter(this); }
  ~RecordingAlerts() override { ZzSetDialogPresenter(fPrevious); }
  ZzAlertAnswer RunAlert(const std::string& title, const std::string& message, const std::string&, const std::string&,
                         const std::string&) override {
    fAlerts.push_back({title, message});
    return ZzAlertAnswer::kDefault;
  }
  // Answers as a cancelled panel would: false, with the path left untouched.
  bool RunOpenPanel(const std::string&, const std::string&, std::string*) override { return false; }

  std::vector<MIAlertText> fAlerts;
  ZzDialogPresenter* fPrevious = nullptr;
};

// An audio engine with one input and two outputs. It keeps the IDs it is asked to change to, in
// order, so a test can check both which device was asked for and that nothing was asked at all.
class FakeOutput : public MIAudioOutputPort {
 public:
  MIAudioDeviceList devices() override { return fDevices; }
  std::string defaultOutputCode() override { return kDefOut; }
  std::string defaultInputCode() override { return kDefIn; }
  // The default code gives 1, a listed output gives 10 plus its place ("speakers" 10, "null" 11)
  // and anything else gives 0. Input codes are not searched, so "mic" gives 0 as well.
  unsigned long deviceIDFromCode(const std::string& code) override {
    if (code == kDefOut) return 1;
    for (size_t i = 0; i < fDevices.outputs.size(); ++i)
      if (fDevices.outputs[i].code == code) return 10 + i;
    return 0;
  }
  VostErr changeOutputDevice(unsigned long deviceID, unsigned long* frames) override {
    // Recorded before the failure check, so a refused change still counts as a call.
    fCalls.push_back(deviceID);
    // On failure the frame count is not written. A caller that stored it regardless would be
    // caught by the test that expects the old 256 to survive.
    if (deviceID == fFailingID) return VostErr{kCoreAudioError, -50};
    *frames = 480;
    return {};
  }

  MIAudioDeviceList fDevices{{{"Microphone", "mic"}}, {{"Speakers", "speakers"}, {"Null Output", "null"}}};
  // No listed device has ID 0, so by default the listed outputs and the default one succeed, while
  // a change to an unknown code, which resolves to 0, fails.
  unsigned long fFailingID = 0;
  std::vector<unsigned long> fCalls;
};

// The factory preferences, as start-up has them.
class MIPreferencesControllerTest : public QtWidgetTest {
 protected:
  // The default transition is set explicitly here; the transition label and the chooser test both
  // start from the effect it describes.
  void SetUp() override { ASSERT_TRUE(fPrefs.setDefaultTransition(MIPreferences::createDefaultTransition())); }

  // Builds a fresh set of hooks that count or log into the fixture. The lambdas hold this and the
  // audio port is a plain pointer, so a controller made from them must not outlive the test; the
  // tests keep theirs as locals. No transition chooser is set; the test that needs one adds it.
  MIPreferencesWindowHooks Hooks() {
    MIPreferencesWindowHooks hooks;
    hooks.audio = &fOutput;
    hooks.redrawAllMainWindows = [this] { ++fRedraws; };
    hooks.timeDisplayChanged = [this] { ++fTimeDisplayChanges; };
    hooks.stopMixerMeters = [this] { fMixer.push_back("stop"); };
    hooks.updateMixer = [this] { fMixer.push_back("update"); };
    // The three mixer hooks share one log because their order matters as much as their number:
    // stop first, then whether there is a player, then the update.
    hooks.playerChanged = [this](bool hasPlayer) { fMixer.push_back(hasPlayer ? "player" : "no player"); };
    hooks.effectName = [](QTAtomContainer desc) -> std::string {
      int32_t size = 0;
      const uint8_t* data = nullptr;
      const QTAtom what = QTFindChildByIndex(desc, kParentAtomIsContainer, kWhat, 1, nullptr);
      // The size is checked before four bytes are read from the data, which carries no terminator
      // of its own. A description without the atom, or with data of another length, gets an empty
      // name.
      if (what == 0 || QTGetAtomDataPtr(desc, what, &size, &data) != 0 || size != 4) return {};
      const std::string code(reinterpret_cast<const char*>(data), 4);
      return code == "dslv" ? "Cross Dissolve" : code == "smpt" ? "Wipe" : "";
    };
    return hooks;
  }

  MIPreferences fPrefs;
  FakeOutput fOutput;
  // As a member it is installed before the test body runs, so alerts raised while a controller is
  // still being constructed are recorded too.
  RecordingAlerts fAlerts;
  int fRedraws = 0;
  int fTimeDisplayChanges = 0;
  std::vector<std::string> fMixer;
};

// Opens the window on untouched preferences and compares the controls with the expected factory
// state, then checks that filling them in wrote nothing back, redrew nothing and raised no alert.
TEST_F(MIPreferencesControllerTest, TheFactoryPreferencesShowAsTheyAre) {
  MIPreferencesController c(fPrefs, Hooks());
  EXPECT_FALSE(c.fSnapHGridCheckBox->isChecked());
  EXPECT_TRUE(c.fSnapHObjCheckBox->isChecked());
  EXPECT_TRUE(c.fSnapHLocatorCheckBox->isChecked());
  EXPECT_FALSE(c.fSnapVGridCheckBox->isChecked());
  EXPECT_TRUE(c.fSnapVObjCheckBox->isChecked());
  for (QCheckBox* grid : {c.fGridShowVLinesCheckBox, c.fGridShowHLinesCheckBox, c.fGridShowVObjLinesCheckBox,
                          c.fGridShowHObjLinesCheckBox})
    EXPECT_FALSE(grid->isChecked()) << grid->objectName().toStdString();
  EXPECT_EQ(c.fGridVSpacingPopUp->count(), 4);
  EXPECT_EQ(c.fGridVSpacingPopUp->currentIndex(), 2);
  EXPECT_FALSE(c.fPerfThumbsWhenPlayingCheckBox->isChecked());
  EXPECT_TRUE(c.fPerfShadowsAroundObjectsCheckBox->isChecked());
  EXPECT_TRUE(c.fPerfUniformBackgroundCheckBox->isChecked());
  EXPECT_TRUE(c.fPerfMovingTitlesCheckBox->isChecked());
  // The stored factory depth is 65536, yet the slider stands at its "Infinite" position 10, which
  // stores -1 when the user moves there. If filling in the slider ran its handler, the 65536
  // checked at the end would have turned into -1.
  EXPECT_EQ(c.fUndoStackDepthSlider->value(), 10);
  EXPECT_EQ(c.fUndoStackDepthCaption->text(), "Infinite");
  EXPECT_FALSE(c.fStackVerticallyRadioButton->isChecked());
  EXPECT_FALSE(c.fStackHorizontallyRadioButton->isChecked());
  EXPECT_TRUE(c.fStackAlwaysAskRadioButton->isChecked());
  EXPECT_EQ(c.fTimeDisplayMatrix->checkedId(), 1);
  EXPECT_EQ(c.fTempo->value(), 120);
  EXPECT_EQ(c.fSignatureNum->value(), 4);
  EXPECT_EQ(c.fSignatureDen->value(), 4);
  EXPECT_TRUE(c.fAskNewDocProperties->isChecked());
  EXPECT_EQ(c.fHorizontalGridSpacing->currentData().toInt(), 0);
  EXPECT_EQ(c.fRenderFormatMenu->currentIndex(), 2);
  EXPECT_EQ(c.fRenderImageSizeTextField->text(), "720 x 480 pixels");
  EXPECT_EQ(c.fRenderFrameRateTextField->text(), "29.97 fps");
  // Text clips: 0 min 5 s 0 tenths, fixed, the speed disabled and showing 0.2.
  EXPECT_EQ(c.fMinutes->value(), 0);
  EXPECT_EQ(c.fSeconds->value(), 5);
  EXPECT_EQ(c.fTenth->value(), 0);
  EXPECT_TRUE(c.fFixed->isChecked());
  EXPECT_FALSE(c.fSpeedSlider->isEnabled());
  EXPECT_FALSE(c.fSpeedTextField->isEnabled());
  EXPECT_EQ(c.fSpeedTextField->text(), "0.2");
  EXPECT_EQ(c.fSCSeconds->value(), 2);
  EXPECT_FALSE(c.fHighQualityCheckbox->isChecked());
  EXPECT_FALSE(c.fSingleFieldCheckbox->isChecked());
  EXPECT_TRUE(c.fReferenceExternalFilesRadio->isChecked());
  EXPECT_TRUE(c.fAutomaticCrossFadeRadio->isChecked());
  EXPECT_EQ(c.fDefaultTransitionText->text(), "Cross Dissolve");
  // The factory devices: item 0 of both, without an alert.
  EXPECT_EQ(c.fAudioOutputDevicePopUp->currentIndex(), 0);
  EXPECT_EQ(c.fAudioOutputDevicePopUp->itemText(0), "Use the default device");
  EXPECT_EQ(c.fAudioInputDevicePopUp->currentIndex(), 0);
  EXPECT_TRUE(fAlerts.fAlerts.empty());
  // Filling in stored nothing new.
  EXPECT_EQ(fPrefs.undoStackDepth(), 65536);
  EXPECT_EQ(fRedraws, 0);
}

// The slider holds a position in a table of depths, not the depth itself: position 0 is 0, 2 is
// 10, 7 is 200 and 10 is unlimited, stored as -1. A second controller over the same preferences
// checks the way back from depth to position.
TEST_F(MIPreferencesControllerTest, TheUndoSliderStoresAndCaptionsEachPosition) {
  MIPreferencesController c(fPrefs, Hooks());
  c.fUndoStackDepthSlider->setValue(0);
  EXPECT_EQ(fPrefs.undoStackDepth(), 0);
  EXPECT_EQ(c.fUndoStackDepthCaption->text(), "0 Command");
  c.fUndoStackDepthSlider->setValue(2);
  EXPECT_EQ(fPrefs.undoStackDepth(), 10);
  EXPECT_EQ(c.fUndoStackDepthCaption->text(), "10 Commands");
  c.fUndoStackDepthSlider->setValue(10);
  EXPECT_EQ(fPrefs.undoStackDepth(), -1);
  EXPECT_EQ(c.fUndoStackDepthCaption->text(), "Infinite");
  // A stored depth of the table comes back at its place.
  fPrefs.setUndoStackDepth(200);
  MIPreferencesController again(fPrefs, Hooks());
  EXPECT_EQ(again.fUndoStackDepthSlider->value(), 7);
  EXPECT_EQ(again.fUndoStackDepthCaption->text(), "200 Commands");
}

// Clicks through the controls on one controller, so the masks and the redraw count build up from
// step to step. Moving or inserting a click changes the numbers expected after it.
TEST_F(MIPreferencesControllerTest, ChecksAndRadiosWriteAtOnceAndRedrawWhatTheTimelineShows) {
  MIPreferencesController c(fPrefs, Hooks());
  c.fSnapHGridCheckBox->click();
  // 23 is 16 + 4 + 2 + 1: the click adds its own bit and keeps those of the snap boxes that were
  // already on.
  EXPECT_EQ(fPrefs.snapOptionsMask(), 23u);
  EXPECT_EQ(fRedraws, 1);
  c.fGridShowHObjLinesCheckBox->click();
  EXPECT_EQ(fPrefs.gridShowMask(), 8u);
  EXPECT_EQ(fRedraws, 2);
  // The uniform background and the shadows redraw at once.
  c.fPerfUniformBackgroundCheckBox->click();
  // 10 is 8 + 2. Turning the shadows off next takes away the 2 and leaves 8, so the bits of the
  // boxes not clicked stay as they were.
  EXPECT_EQ(fPrefs.perfOptionsMask(), 10u);
  EXPECT_EQ(fRedraws, 3);
  c.fPerfShadowsAroundObjectsCheckBox->click();
  EXPECT_EQ(fPrefs.perfOptionsMask(), 8u);
  EXPECT_EQ(fRedraws, 4);
  // A stacking button turned off stores nothing; another one turned on does.
  c.fStackAlwaysAskRadioButton->click();
  // Clicking the button that is already on changes neither the stored method, 2, nor the button.
  EXPECT_EQ(fPrefs.stackingMethod(), 2);
  EXPECT_TRUE(c.fStackAlwaysAskRadioButton->isChecked());
  c.fStackHorizontallyRadioButton->click();
  EXPECT_EQ(fPrefs.stackingMethod(), 1);
  EXPECT_FALSE(c.fStackAlwaysAskRadioButton->isChecked());
  // Bars and beats: stored, timelines redrawn, time palette and rulers told.
  c.fTimeDisplayMatrix->button(2)->click();
  EXPECT_EQ(fPrefs.timeDisplay(), 2);
  EXPECT_EQ(fTimeDisplayChanges, 1);
  // The count was 4 before the two stacking clicks and is 5 after the time display click, so the
  // stacking method redraws nothing.
  EXPECT_EQ(fRedraws, 5);
  c.fRenderFormatMenu->setCurrentIndex(5);
  // QComboBox emits activated when the user picks an item, not when setCurrentIndex is called, so
  // the test emits it itself to reach the handler. The audio pop-ups are driven the same way.
  emit c.fRenderFormatMenu->activated(5);
  // The stored format is not the menu position: item 5 stores 2.
  EXPECT_EQ(fPrefs.defaultRenderFormat(), 2);
  EXPECT_EQ(c.fRenderImageSizeTextField->text(), "320 x 240 pixels");
  c.fCopyExternalFilesRadio->click();
  EXPECT_FALSE(fPrefs.referenceExternalFiles());
  c.fFixedCrossFadeRadio->click();
  EXPECT_FALSE(fPrefs.automaticTransitionParameters());
  int highQualityPosts = 0;
  const uint64_t observer = MINotificationCenter::Default().addObserver(
      MIHighQualityHasChangedNotification, [&](const std::string&, const void*) { ++highQualityPosts; });
  c.fHighQualityCheckbox->click();
  // The default centre is shared and the callback refers to a local counter, so the observer has
  // to go before this test returns.
  MINotificationCenter::Default().removeObserver(observer);
  EXPECT_TRUE(fPrefs.isHighQuality());
  EXPECT_EQ(highQualityPosts, 1);
}

// Follows the duration fields from typed value to stored seconds and back to the fields, then the
// scroll speed, which is rounded to a tenth on opening but kept as typed when edited in the text
// field.
TEST_F(MIPreferencesControllerTest, DurationFieldsAreClampedAndRewrittenAndTheSpeedIsRounded) {
  fPrefs.setTextClipScrollSpeed(0.27f);
  MEApplicationServices engine;
  // Attached before the controller exists, so that the changes made through the window can be
  // followed into the engine's own preferences.
  fPrefs.attachEngineServices(&engine);
  MIPreferencesController c(fPrefs, Hooks());
  // Opening rounds the stored speed.
  EXPECT_FLOAT_EQ(fPrefs.textClipScrollSpeed(), 0.3f);
  EXPECT_EQ(c.fSpeedTextField->text(), "0.3");
  c.fMinutes->setValue(70);
  // 70 minutes is above the limit, so the limit is stored and the three fields are rewritten from
  // it, here as 59 min 59 s 8 tenths.
  EXPECT_FLOAT_EQ(fPrefs.textClipDefaultDuration(), MIPreferences::kMaxClipDuration);
  EXPECT_EQ(c.fMinutes->value(), 59);
  EXPECT_EQ(c.fSeconds->value(), 59);
  EXPECT_EQ(c.fTenth->value(), 8);
  c.fSCMinutes->setValue(1);
  // The seconds field takes more than 59 and carries over: 1 min 75 s is 60 + 75 = 135 s, shown
  // again as 2 min 15 s.
  c.fSCSeconds->setValue(75);
  EXPECT_FLOAT_EQ(fPrefs.stillClipDefaultDuration(), 135.0f);
  EXPECT_EQ(c.fSCMinutes->value(), 2);
  EXPECT_EQ(c.fSCSeconds->value(), 15);
  // The engine reads the still duration; its own text-clip duration stays at 5 s.
  EXPECT_FLOAT_EQ(engine.GetPreferences().stillClipDefaultDuration, 135.0f);
  EXPECT_FLOAT_EQ(engine.GetPreferences().textClipDefaultDuration, 5.0f);
  c.fAutomatic->click();
  EXPECT_FALSE(fPrefs.isFixedDuration());
  EXPECT_FALSE(c.fMinutes->isEnabled());
  EXPECT_TRUE(c.fSpeedSlider->isEnabled());
  c.fSpeedTextField->setText(QStringLiteral("1.23"));
  // QLineEdit::setText does not emit editingFinished, so the end of the edit is signalled by hand.
  emit c.fSpeedTextField->editingFinished();
  EXPECT_FLOAT_EQ(fPrefs.textClipScrollSpeed(), 1.23f);
  // The slider counts whole tenths, so 1.23 puts it at 12. The stored speed stays 1.23: moving the
  // slider to follow the text must not write its coarser value back.
  EXPECT_EQ(c.fSpeedSlider->value(), 12);
  c.fSpeedTextField->setText(QStringLiteral("fast"));
  emit c.fSpeedTextField->editingFinished();
  // Text that is no number leaves the last good speed in place.
  EXPECT_FLOAT_EQ(fPrefs.textClipScrollSpeed(), 1.23f);
  // The preferences belong to the fixture and outlive the local engine, so they must let go of it
  // before it is destroyed.
  fPrefs.attachEngineServices(nullptr);
}

// One stored device is missing and the other is present, which shows that the two are checked
// separately: the output falls back to item 0 and the default code with one alert, while the input
// keeps "mic" at item 1, after the default entry.
TEST_F(MIPreferencesControllerTest, ADeviceThatHasGoneIsRepairedWithItsAlert) {
  fPrefs.setAudioOutputDeviceStringCode("unplugged");
  fPrefs.setAudioInputDeviceStringCode("mic");
  MIPreferencesController c(fPrefs, Hooks());
  EXPECT_EQ(fAlerts.fAlerts, (std::vector<MIAlertText>{{"Error", kMIOutputDeviceGoneMessage}}));
  EXPECT_EQ(c.fAudioOutputDevicePopUp->currentIndex(), 0);
  EXPECT_EQ(c.fAudioInputDevicePopUp->currentIndex(), 1);
  EXPECT_EQ(fPrefs.audioOutputDeviceStringCode(), kDefOut);
  EXPECT_EQ(fPrefs.audioInputDeviceStringCode(), "mic");
  // Repairing moved nothing in the engine.
  EXPECT_TRUE(fOutput.fCalls.empty());
}

TEST_F(MIPreferencesControllerTest, AnOutputChangeMovesTheEngineAndStoresTheGrantedSize) {
  MIPreferencesController c(fPrefs, Hooks());
  c.fAudioOutputDevicePopUp->setCurrentIndex(2);
  emit c.fAudioOutputDevicePopUp->activated(2);
  // Item 0 is the default device, so item 2 is the second output, "null", whose ID is 10 + 1 = 11.
  EXPECT_EQ(fOutput.fCalls, std::vector<unsigned long>{11});
  EXPECT_EQ(fPrefs.audioOutputDeviceStringCode(), "null");
  EXPECT_EQ(fPrefs.audioOutputDeviceBufferNbFrames(), 480u);
  EXPECT_EQ(fMixer, (std::vector<std::string>{"stop", "player", "update"}));
  EXPECT_TRUE(fAlerts.fAlerts.empty());
  // The input pop-up stores its code and moves nothing.
  c.fAudioInputDevicePopUp->setCurrentIndex(1);
  emit c.fAudioInputDevicePopUp->activated(1);
  EXPECT_EQ(fPrefs.audioInputDeviceStringCode(), "mic");
  // Still the one call made by the output change above.
  EXPECT_EQ(fOutput.fCalls.size(), 1u);
}

// Makes the first output, ID 10, fail. The old buffer size must survive, the mixer must learn that
// there is no player, and a later change to a working device must bring the player back.
TEST_F(MIPreferencesControllerTest, AFailingChangeSaysSoAndLeavesTheWindowUsable) {
  fPrefs.setAudioOutputDeviceBufferNbFrames(256);
  fOutput.fFailingID = 10;
  MIPreferencesController c(fPrefs, Hooks());
  c.window()->show();
  c.fAudioOutputDevicePopUp->setCurrentIndex(1);
  emit c.fAudioOutputDevicePopUp->activated(1);
  ASSERT_EQ(fAlerts.fAlerts.size(), 1u);
  EXPECT_EQ(fAlerts.fAlerts[0].title, "Error");
  EXPECT_EQ(fPrefs.audioOutputDeviceBufferNbFrames(), 256u);
  // The mixer is told there is no player, and emptied by its update.
  EXPECT_EQ(fMixer, (std::vector<std::string>{"stop", "no player", "update"}));
  // The engine says its device changed: the group is filled again and still works.
  c.notificationReceived(kVostNotifyOutputDeviceChanged, nullptr);
  // The fake engine posts no notifications, so the test delivers the device change to the
  // controller directly. The refilled pop-up has the default entry and the two outputs, three
  // items, and still shows the device picked.
  EXPECT_TRUE(c.fAudioOutputDevicePopUp->isEnabled());
  EXPECT_EQ(c.fAudioOutputDevicePopUp->count(), 3);
  EXPECT_EQ(c.fAudioOutputDevicePopUp->currentIndex(), 1);
  c.fAudioOutputDevicePopUp->setCurrentIndex(0);
  emit c.fAudioOutputDevicePopUp->activated(0);
  // The failed request for 10 comes first, then 1, the ID of the default output.
  EXPECT_EQ(fOutput.fCalls, (std::vector<unsigned long>{10, 1}));
  EXPECT_EQ(fPrefs.audioOutputDeviceStringCode(), kDefOut);
  EXPECT_EQ(fMixer.back(), "update");
  EXPECT_EQ(fMixer[fMixer.size() - 2], "player");
  EXPECT_EQ(fPrefs.audioOutputDeviceBufferNbFrames(), 480u);
}

// The devices set their buffer sizes: either slider can be taken, and every move of it (a
// key, a click beside the handle, a drag once released) is refused with one alert, shown
// once the move is done, and put back; a drag that ends where it began moves nothing and is
// not refused, and moves made before the alert shows (a held key) share it. Neither the window
// nor a change of output device fills the sliders or their boxes.
TEST_F(MIPreferencesControllerTest, EveryMoveOfABufferSliderIsRefusedAndPutBack) {
  // A size that neither the window nor the sliders show, so that a refused move which stored
  // something would be noticed at the end.
  fPrefs.setAudioOutputDeviceBufferNbFrames(512);
  MIPreferencesController c(fPrefs, Hooks());
  c.window()->show();
  QTabWidget* tabs = c.window()->findChild<QTabWidget*>();
  ASSERT_NE(tabs, nullptr);
  // The tab widget switches by page, and the slider's parent is that page. The slider has to be on
  // the visible page to take focus and real key and mouse events.
  tabs->setCurrentWidget(c.fAudioOutputBufferSizeSlider->parentWidget());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(c.window()));
  const MIAlertText refused{"Error", kMIBufferSizeRefusedMessage};
  // One way to move a slider, with the label used in failure traces and the number of alerts it
  // must cause.
  struct Move {
    const char* what;
    std::function<void(QSlider*)> act;
    size_t alerts;
  };
  const Move moves[] = {
      {"Right", [](QSlider* s) { QTest::keyClick(s, Qt::Key_Right); }, 1},
      {"End", [](QSlider* s) { QTest::keyClick(s, Qt::Key_End); }, 1},
      {"a click beside the handle",
       [](QSlider* s) { QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(s->width() - 4, s->height() / 2)); }, 1},
      {"a drag", [](QSlider* s) {
         // With the slider at its minimum the handle sits at the left end, so a press here grabs
         // it and starts a drag. A press further right would count as a click beside the handle.
         const QPoint handle(6, s->height() / 2);
         QTest::mousePress(s, Qt::LeftButton, {}, handle);
         QTest::mouseMove(s, QPoint(s->width() / 2, s->height() / 2));
         QTest::mouseMove(s, QPoint(s->width() - 2, s->height() / 2));
         QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(s->width() - 2, s->height() / 2));
       }, 1},
      {"a held key", [](QSlider* s) {
         // No events are processed between the four key presses, so the alert from the first is
         // still pending when the others arrive, and one alert covers them.
         for (int i = 0; i < 4; ++i) QTest::keyClick(s, Qt::Key_Right);
       }, 1},
      {"a drag back where it began", [](QSlider* s) {
         const QPoint handle(6, s->height() / 2);
         QTest::mousePress(s, Qt::LeftButton, {}, handle);
         QTest::mouseMove(s, QPoint(s->width() / 2, s->height() / 2));
         QTest::mouseMove(s, handle);
         QTest::mouseRelease(s, Qt::LeftButton, {}, handle);
       }, 0},
  };
  for (QSlider* slider : {c.fAudioOutputBufferSizeSlider, c.fAudioInputBufferSizeSlider}) {
    SCOPED_TRACE(slider->objectName().toStdString());
    EXPECT_TRUE(slider->isEnabled());
    for (const Move& move : moves) {
      SCOPED_TRACE(move.what);
      // Each move is judged on its own, so alerts from the one before must not be counted.
      fAlerts.fAlerts.clear();
      slider->setFocus();
      move.act(slider);
      // The alert does not come from inside the move but from the event loop afterwards. Without
      // this call the list would still be empty when it is compared.
      QCoreApplication::processEvents();
      // Builds a list of that many copies of the refusal, so the drag that returns to its start
      // expects an empty list.
      EXPECT_EQ(fAlerts.fAlerts, std::vector<MIAlertText>(move.alerts, refused));
      EXPECT_EQ(slider->value(), slider->minimum());
      // Position and value can differ in a QSlider during a drag, so both are checked to be back
      // at the minimum.
      EXPECT_EQ(slider->sliderPosition(), slider->minimum());
    }
  }
  EXPECT_EQ(fPrefs.audioOutputDeviceBufferNbFrames(), 512u);
  EXPECT_EQ(c.fAudioOutputBufferSizeTextBox->text(), "");
  EXPECT_EQ(c.fAudioInputBufferSizeTextBox->text(), "");
  // A change of output device takes the size the engine grants; the window shows none.
  fAlerts.fAlerts.clear();
  c.fAudioOutputDevicePopUp->setCurrentIndex(2);
  emit c.fAudioOutputDevicePopUp->activated(2);
  EXPECT_EQ(fPrefs.audioOutputDeviceBufferNbFrames(), 480u);
  EXPECT_EQ(c.fAudioOutputBufferSizeSlider->value(), 0);
  EXPECT_EQ(c.fAudioOutputBufferSizeTextBox->text(), "");
  EXPECT_TRUE(fAlerts.fAlerts.empty());
}

TEST_F(MIPreferencesControllerTest, AChosenTransitionIsKeptShownAndACancelChangesNothing) {
  MIPreferencesWindowHooks hooks = Hooks();
  bool accept = false;
  // Changes the description before it answers, even when the answer is a cancel. The first click
  // therefore shows that edits made in a cancelled chooser do not reach the preferences.
  hooks.chooseTransition = [&accept](QTAtomContainer& desc) {
    const QTAtom what = QTFindChildByIndex(desc, kParentAtomIsContainer, kWhat, 1, nullptr);
    const uint8_t wipe[4] = {'s', 'm', 'p', 't'};
    QTSetAtomData(desc, what, sizeof wipe, wipe);
    return accept;
  };
  MIPreferencesController c(fPrefs, std::move(hooks));
  // A copy of the stored bytes, compared after the cancel and again after the accepted choice.
  const std::vector<uint8_t> before = fPrefs.getDefaultTransition();
  c.fDefaultTransitionButton->click();
  EXPECT_EQ(fPrefs.getDefaultTransition(), before);
  EXPECT_EQ(c.fDefaultTransitionText->text(), "Cross Dissolve");
  accept = true;
  c.fDefaultTransitionButton->click();
  EXPECT_NE(fPrefs.getDefaultTransition(), before);
  EXPECT_EQ(c.fDefaultTransitionText->text(), "Wipe");
  // What the preferences hold decodes to the chosen effect.
  MIPreferences reread;
  // Passes the stored bytes through a second preferences object, which shows that they can be read
  // back as a description and not merely that they changed.
  ASSERT_TRUE(reread.setDefaultTransition(fPrefs.getDefaultTransition()));
  int32_t size = 0;
  const uint8_t* data = nullptr;
  const QTAtom what =
      QTFindChildByIndex(reread.getDefaultTransitionEffectDesc(), kParentAtomIsContainer, kWhat, 1, nullptr);
  ASSERT_EQ(QTGetAtomDataPtr(reread.getDefaultTransitionEffectDesc(), what, &size, &data), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 4), "smpt");
}

TEST_F(MIPreferencesControllerTest, TheCloseButtonEndsTheModalRun) {
  bool closed = false;
  // Registered before the window opens, because showPreferences does not return until the modal
  // run ends. The callback acts on the window from within that run.
  WhenModalShows<QDialog>([&](QDialog& window) {
    auto* buttons = window.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    ASSERT_NE(close, nullptr);
    close->click();
    closed = true;
  });
  // Coming back from this call is half of the check: the Close button must end the run. The flag
  // shows that the button was found and clicked.
  MIPreferencesController::showPreferences(fPrefs, Hooks());
  EXPECT_TRUE(closed);
}

TEST_F(MIPreferencesControllerTest, TheWindowRunsModallyUntilEscape) {
  bool shownModal = false;
  WhenModalShows<QDialog>([&](QDialog& window) {
    // Noted before Escape is sent, since the key closes the window and it is no longer modal
    // afterwards.
    shownModal = window.objectName() == "MIPreferencesDlg" && window.isModal();
    QTest::keyClick(&window, Qt::Key_Escape);
  });
  MIPreferencesController::showPreferences(fPrefs, Hooks());
  EXPECT_TRUE(shownModal);
}

}  // namespace
