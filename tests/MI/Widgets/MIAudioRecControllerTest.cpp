// The recorder window and its strips on real widgets, over the real recording manager on
// null input devices: the row of strips and empty places, the strips' settings and
// enabling, the controls following a recording, and the debug recording panel.

#include "Source/MI/Dialogs/MIAudioRecController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <deque>
#include <thread>

#include "Platform/Audio/AudioHardware.h"
#include "Source/MI/Dialogs/MIAudioRecPartController.h"
#include "Source/MI/Dialogs/MIDebugRecordCtrller.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Palettes/MIContinuousSliderValues.h"
#include "Source/MI/Palettes/MILevelMeterView.h"
#include "Source/MI/Shell/MIToolkit.h"
#include "Source/MI/_Commands/MIClipCreationCommands.h"
#include "Source/MI/_Commands/MIMacroCommand.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEAudioDeviceDesc.h"
#include "Source/Vost/_ME/MEAudioRecordManager.h"
#include "Source/Vost/_ME/MEMixingInfo.h"
#include "support/MIPortFakes.h"
#include "support/NullAudioDeviceTest.h"
#include "support/TestFolder.h"

namespace {

// Installs itself as the dialog presenter on construction and puts the previous one back on
// destruction, so alerts raised during a test are recorded instead of blocking it. Answers are
// taken from the front of fAnswers, and with the queue empty an alert gets kDefault, so a test
// queues answers only when they matter to it.
class Alerts : public ZzDialogPresenter {
 public:
  Alerts() : fPrevious(ZzSetDialogPresenter(this)) {}
  ~Alerts() override { ZzSetDialogPresenter(fPrevious); }
  ZzAlertAnswer RunAlert(const std::string& title, const std::string& message, const std::string&,
                         const std::string&, const std::string&) override {
    fTitles.push_back(title);
    fMessages.push_back(message);
    if (fAnswers.empty()) return ZzAlertAnswer::kDefault;
    const ZzAlertAnswer answer = fAnswers.front();
    fAnswers.pop_front();
    return answer;
  }
  bool RunOpenPanel(const std::string&, const std::string&, std::string*) override { return false; }

  ZzDialogPresenter* fPrevious;
  std::vector<std::string> fTitles;
  std::vector<std::string> fMessages;
  std::deque<ZzAlertAnswer> fAnswers;
};

// Holds a real recording manager, a 48000 Hz document behind a fake port and the preferences, all
// of which the window reaches through pointers or hooks. A test normally calls Open, which adds a
// null input device, makes it the default and prepares the window on it. Commands sent by the
// window end up in fCommands and are answered with fImportResult.
class MIAudioRecControllerTest : public NullAudioDeviceTest {
 protected:
  // QApplication keeps references to argc and argv for its whole life, so they are static rather
  // than locals of this function. An application that already exists is reused, and sApplication
  // then stays null.
  static void SetUpTestSuite() {
    NullAudioDeviceTest::SetUpTestSuite();
    static int argc = 1;
    static char name[] = "MIWidgetsTests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) sApplication = std::make_unique<QApplication>(argc, argv);
  }
  static void TearDownTestSuite() {
    sApplication.reset();
    NullAudioDeviceTest::TearDownTestSuite();
  }
  static inline std::unique_ptr<QApplication> sApplication;

  // The preference names the default input rather than a particular device, so a later
  // SetDefaultInputDevice decides which device the window records from.
  MIAudioRecControllerTest() {
    VostRegisterDocumentModelClasses();
    fPort.fVostDoc = &fDoc;
    fPreferences.setAudioInputDeviceStringCode(MEAudioDeviceDesc::GetDefaultInputStringCode().getStdString());
  }
  // The window goes first because it works on fManager through a pointer. The manager is then
  // idled before the base class tears down the audio side.
  void TearDown() override {
    fWindow.reset();
    fManager.PutInIdleState();
    NullAudioDeviceTest::TearDown();
  }

  // The device runs at the document's own frame rate, in buffers of 256 frames. The signal is
  // interleaved by channel; when it is left out, the configuration gets an empty one.
  AudioDeviceID AddDevice(uint32_t inputs, std::vector<float> signal = {}) {
    AudioNullDeviceConfig config;
    config.inputChannels = inputs;
    config.bufferFrames = 256;
    config.sampleRate = double(fDoc.GetAudioFrameRate());
    config.inputSignal = std::move(signal);
    return Add(config);
  }

  // The lambdas capture the fixture, so the hooks must not outlive it. Each command is retained,
  // which lets a test look into it after the window has let it go. fImportResult is read at the
  // time of the call, so a test can change the outcome after the window was built.
  MIAudioRecControllerHooks Hooks() {
    MIAudioRecControllerHooks hooks;
    hooks.document = [this]() -> MIDocumentPort* { return &fPort; };
    hooks.doCmd = [this](MICommand* command) {
      fCommands.push_back(VostObjCPtr<MICommand>::Retain(command));
      return fImportResult;
    };
    return hooks;
  }

  // The window prepared on a new default input device of `inputs` inputs.
  void Open(uint32_t inputs, std::vector<float> signal = {}) {
    const AudioDeviceID device = AddDevice(inputs, std::move(signal));
    // This has to precede prepareWindow, as the window looks for the default input. A failing
    // ASSERT leaves only this helper, which is why callers wrap Open in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(AudioHardware::SetDefaultInputDevice(device), kAudioStatusOK);
    fWindow = std::make_unique<MIAudioRecController>(&fManager, &fPreferences, Hooks(),
                                                     [this](const std::string&) { return fFreeSpace; });
    ASSERT_TRUE(fWindow->prepareWindow());
  }

  // Frames arrive from the running device, so the count is polled every 2 ms, and after 5 seconds
  // the test fails instead of hanging. The default of 512 frames is two device buffers of 256.
  void WaitForFrames(uint64_t frames = 512) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (fManager.GetNbRecordedFrames() < frames && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GE(fManager.GetNbRecordedFrames(), frames);
  }

  Alerts fAlerts;
  TestFolder fFolder{"recorder"};
  // Built from the path of fFolder, which must therefore be declared before it.
  TVostDoc fDoc{48000, fFolder.Path().c_str()};
  mi_test::FakeDocument fPort;
  MIPreferences fPreferences;
  MEAudioRecordManager fManager;
  // 3 << 30 is 3221225472 bytes, shown in the window as "3.00 Gb". The cast comes before the shift
  // because the result does not fit a 32-bit int.
  std::optional<int64_t> fFreeSpace = int64_t(3) << 30;
  long fImportResult = kMICommandDone;
  std::vector<VostObjCPtr<MICommand>> fCommands;
  // Declared last, so it is destroyed before the manager, preferences and port it uses, even
  // without the reset in TearDown.
  std::unique_ptr<MIAudioRecController> fWindow;
};

TEST_F(MIAudioRecControllerTest, TheRowHoldsAStripPerPairAndAtLeastThreePlaces) {
  // The strip count is the input count halved and rounded up, so 3 inputs give 2 strips. Empty
  // places fill the row up to three, so 8 inputs with 4 strips leave none.
  const struct {
    uint32_t inputs;
    size_t strips;
    int empty;
    // A strip takes 99 pixels and an empty place 100, less one at the end: 298 for 2 inputs, 297
    // for 3 and 395 for 8.
    int width;
  } cases[] = {
      {2, 1, 2, 99 + 200 - 1},
      {3, 2, 1, 2 * 99 + 100 - 1},
      {8, 4, 0, 4 * 99 - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inputs);
    ASSERT_NO_FATAL_FAILURE(Open(c.inputs));
    ASSERT_EQ(fWindow->strips().size(), c.strips);
    EXPECT_EQ(fWindow->emptyPlaces(), c.empty);
    EXPECT_EQ(fWindow->stripContainer()->width(), c.width);
    EXPECT_EQ(fWindow->strips()[0]->titleText()->text(), QStringLiteral("Input 1/2"));
    // Strips follow each other at 99 pixels, so with 8 inputs the fourth starts at 3 * 99 = 297.
    EXPECT_EQ(fWindow->strips().back()->x(), int(c.strips - 1) * 99);
    MIAudioRecPartController* last = fWindow->strips().back();
    // An odd count: the last strip's right side stands for no input and is neither shown
    // nor usable.
    const bool odd = c.inputs % 2 == 1;
    EXPECT_EQ(last->hasRightInput(), !odd);
    EXPECT_EQ(last->rightEnableCheckbox()->isEnabled(), !odd);
    EXPECT_EQ(last->rightSlider()->isHidden(), odd);
    EXPECT_EQ(last->joinCheckbox()->isEnabled(), !odd);
    EXPECT_EQ(fWindow->diskFreeSpace()->text(), QStringLiteral("3.00 Gb"));
    EXPECT_EQ(fWindow->durationField()->text(), QStringLiteral("--:--:--"));
    EXPECT_EQ(fWindow->takesPopupButton()->currentText(), QStringLiteral("No Takes"));
    EXPECT_FALSE(fWindow->playButton()->isEnabled());
    EXPECT_TRUE(fWindow->recordButton()->isEnabled());
    // Free space and meters are refreshed from the moment the window is prepared, without any
    // recording.
    EXPECT_TRUE(fWindow->timer(MIRecorderTimer::kFreeSpace)->isActive());
    EXPECT_TRUE(fWindow->meterClock()->isActive());
    // Finishing gives the inputs back and stops the meter clock, which leaves the manager clear
    // for the next case to open another device.
    EXPECT_TRUE(fWindow->finish(MIAudioRecController::kDiscarded));
    EXPECT_EQ(fManager.GetNbInputs(), 0);
    EXPECT_FALSE(fWindow->meterClock()->isActive());
  }
}

TEST_F(MIAudioRecControllerTest, InputTogglesAreDisabledWhileRecordingAndARefusedChangeShowsTheEngineState) {
  ASSERT_NO_FATAL_FAILURE(Open(4));
  // The second strip stands for inputs 2 and 3, counted from 0, which is why the engine is asked
  // about input 2 below. It starts disabled.
  MIAudioRecPartController* second = fWindow->strips()[1];
  EXPECT_FALSE(second->leftEnableCheckbox()->isChecked());
  fWindow->recordButton()->click();
  ASSERT_TRUE(fManager.IsRecording());
  for (MIAudioRecPartController* strip : fWindow->strips()) {
    EXPECT_FALSE(strip->leftEnableCheckbox()->isEnabled());
    EXPECT_FALSE(strip->rightEnableCheckbox()->isEnabled());
    EXPECT_FALSE(strip->joinCheckbox()->isEnabled());
    // Faders stay usable.
    EXPECT_TRUE(strip->leftInputField()->isEnabled() || !fManager.IsInputEnabled(strip->index()));
  }
  EXPECT_FALSE(fWindow->importButton()->isEnabled());
  EXPECT_FALSE(fWindow->cancelButton()->isEnabled());
  EXPECT_TRUE(fWindow->stopButton()->isEnabled());
  EXPECT_TRUE(fWindow->timer(MIRecorderTimer::kTime)->isActive());
  // A change that reaches the strip anyway is refused by the engine and undone on screen.
  second->leftEnableCheckbox()->setChecked(true);
  // Setting a box from code emits toggled but not clicked, so the strip's handler is called
  // directly here. After the refusal the strip reads the engine's state back into the box.
  second->enableInput(true);
  EXPECT_FALSE(second->leftEnableCheckbox()->isChecked());
  EXPECT_FALSE(fManager.IsInputEnabled(2));
  // Ensures the take has frames in it before the recording is stopped.
  ASSERT_NO_FATAL_FAILURE(WaitForFrames());

  fWindow->stopButton()->click();
  EXPECT_FALSE(fManager.IsRecording());
  EXPECT_EQ(fWindow->takesPopupButton()->currentText(), QStringLiteral("Take 1 - import"));
  EXPECT_TRUE(fWindow->keepCheckbox()->isChecked());
  EXPECT_TRUE(fWindow->importButton()->isEnabled());
  EXPECT_FALSE(fWindow->timer(MIRecorderTimer::kTime)->isActive());
  for (MIAudioRecPartController* strip : fWindow->strips()) {
    EXPECT_TRUE(strip->leftEnableCheckbox()->isEnabled());
    EXPECT_TRUE(strip->joinCheckbox()->isEnabled());
  }
  // Now the change goes through.
  second->leftEnableCheckbox()->click();
  // The same input that was refused during the recording is now accepted, and its fader becomes
  // usable with it.
  EXPECT_TRUE(fManager.IsInputEnabled(2));
  EXPECT_TRUE(second->leftSlider()->isEnabled());
  // Discarding the only take.
  fWindow->discardButton()->click();
  EXPECT_EQ(fWindow->takesPopupButton()->currentText(), QStringLiteral("No Takes"));
  EXPECT_EQ(fWindow->durationField()->text(), QStringLiteral("--:--:--"));
  EXPECT_FALSE(fWindow->takesPopupButton()->isEnabled());
  EXPECT_FALSE(fWindow->stopButton()->isEnabled());
  EXPECT_TRUE(fWindow->recordButton()->isEnabled());
}

TEST_F(MIAudioRecControllerTest, TheLockTiesTheSidesAndZeroSetsBoth) {
  ASSERT_NO_FATAL_FAILURE(Open(2));
  MIAudioRecPartController* strip = fWindow->strips()[0];
  EXPECT_TRUE(strip->lockButton()->isChecked());
  // The sliders carry fader values, not decibels, so the target is converted first.
  const double minus6 = double(MEMixingInfo::dBToFaderValue(-6.0f));
  struct Step {
    const char* what;
    bool lock;
    std::function<void()> act;
    float left;
    float right;
  };
  // The steps build on each other. The unlocked -12 on the left leaves the right at the -6 from
  // the first step. The locked -3 then makes both sides equal instead of keeping their 6 dB
  // distance. The last step shows that the zero button sets both sides even when the lock is off.
  const Step steps[] = {
      {"left fader, locked", true,
       [&] {
         // The slider is positioned from code and the strip's handler is then called by hand,
         // standing in for the user's drag.
         MISetSliderValue(*strip->leftSlider(), minus6);
         strip->leftSliderMoved();
       },
       -6.0f, -6.0f},
      {"left field, unlocked", false,
       [&] {
         strip->leftInputField()->setText(QStringLiteral("-12"));
         strip->leftInputFieldModified();
       },
       -12.0f, -6.0f},
      {"right field, locked", true,
       [&] {
         strip->rightInputField()->setText(QStringLiteral("-3"));
         strip->rightInputFieldModified();
       },
       -3.0f, -3.0f},
      {"zero, unlocked", false, [&] { strip->zeroButton()->click(); }, 0.0f, 0.0f},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Set explicitly before each step, since the previous step may have left the lock the other
    // way.
    strip->lockButton()->setChecked(step.lock);
    step.act();
    EXPECT_NEAR(fManager.GetInputAttenuationDB(0), step.left, 0.05f);
    EXPECT_NEAR(fManager.GetInputAttenuationDB(1), step.right, 0.05f);
    EXPECT_NEAR(strip->leftInputField()->text().toFloat(), step.left, 0.05f);
    EXPECT_NEAR(strip->rightInputField()->text().toFloat(), step.right, 0.05f);
    // A QSlider stores whole steps, so the fader value read back is compared within 0.02 rather
    // than exactly.
    EXPECT_NEAR(MISliderValue(*strip->leftSlider()), MEMixingInfo::dBToFaderValue(step.left), 0.02);
    EXPECT_NEAR(MISliderValue(*strip->rightSlider()), MEMixingInfo::dBToFaderValue(step.right), 0.02);
  }
}

// A value typed beyond the fader's range is sent as typed and the fader goes to its end,
// as in the mixer's strips.
TEST_F(MIAudioRecControllerTest, ADecibelValueBeyondTheFaderIsSentAndTheFaderGoesToItsEnd) {
  ASSERT_NO_FATAL_FAILURE(Open(2));
  MIAudioRecPartController* strip = fWindow->strips()[0];
  // With the lock off, the typed values must not reach the right side, which the last check of
  // this test confirms at 0 dB.
  strip->lockButton()->setChecked(false);
  struct Case {
    const char* typed;
    float dB;
    bool top;
  };
  for (const Case& c : {Case{"+10", 10.0f, true}, Case{"-300", -300.0f, false}}) {
    SCOPED_TRACE(c.typed);
    QLineEdit* field = strip->leftInputField();
    // The field already holds a value; selecting it makes the typed text replace it instead of
    // being added to it.
    field->selectAll();
    // Real key events go through the field's own input handling, which setText would bypass, and
    // Return commits the value.
    QTest::keyClicks(field, QString::fromLatin1(c.typed));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_NEAR(fManager.GetInputAttenuationDB(0), c.dB, 0.05f);
    EXPECT_EQ(field->text(), QString::fromLatin1(c.typed));
    const QSlider& slider = *strip->leftSlider();
    // Only the slider is limited: for "+10" it stands at its maximum while the engine holds 10 dB
    // and the field keeps the text as typed.
    EXPECT_EQ(slider.value(), c.top ? slider.maximum() : slider.minimum());
  }
  EXPECT_NEAR(fManager.GetInputAttenuationDB(1), 0.0f, 0.05f);
}

TEST_F(MIAudioRecControllerTest, AClippingInputLatchesItsIndicatorUntilCleared) {
  // The left input clips, the right one is quiet.
  std::vector<float> signal(512);
  // Samples are interleaved, so the even indices are the left channel, held at 1.5 and thus above
  // full scale 1.0. The odd ones stay 0. The 512 samples make 256 frames, one device buffer.
  for (size_t i = 0; i < signal.size(); i += 2) signal[i] = 1.5f;
  ASSERT_NO_FATAL_FAILURE(Open(2, signal));
  MIAudioRecPartController* strip = fWindow->strips()[0];
  EXPECT_FALSE(strip->overloadButton()->isEnabled());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The engine sees the clipping only once the device has delivered a buffer, so the flag is
  // polled with a 5 second limit.
  while (!fManager.IsInputSaturated(0) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // No event loop runs here to fire the meter clock, so the meters are updated by hand.
  strip->updateVUMeters();
  // The indicator state is 0 for a side that has clipped and 1 for one that has not. The left
  // alone is enough to enable the common button.
  EXPECT_EQ(strip->leftOverloadState(), 0);
  EXPECT_EQ(strip->rightOverloadState(), 1);
  EXPECT_TRUE(strip->overloadButton()->isEnabled());
  EXPECT_GT(strip->getLeftVUMeterValue(), 0.0f);
  // Clicking the indicator clears it.
  strip->leftOverloadButton()->click();
  EXPECT_EQ(strip->leftOverloadState(), 1);
  EXPECT_FALSE(strip->overloadButton()->isEnabled());
  // A disabled input meters nothing.
  strip->leftEnableCheckbox()->click();
  EXPECT_FALSE(fManager.IsInputEnabled(0));
  EXPECT_EQ(strip->getLeftVUMeterValue(), 0.0f);
  EXPECT_FALSE(strip->leftVUMeter()->isEnabled());
}

TEST_F(MIAudioRecControllerTest, AFailedImportOpensTheWindowAgainWithEveryTake) {
  ASSERT_NO_FATAL_FAILURE(Open(2));
  fWindow->recordButton()->click();
  ASSERT_NO_FATAL_FAILURE(WaitForFrames());
  fWindow->stopButton()->click();
  fImportResult = kMICommandFailed;
  // A failed command makes finish return false and keeps the window in use: the take stays in the
  // manager and in the popup, and the meters run again, so the import can be retried.
  EXPECT_FALSE(fWindow->finish(MIAudioRecController::kImport));
  ASSERT_EQ(fCommands.size(), 1u);
  EXPECT_EQ(fManager.GetNbTakes(), 1);
  EXPECT_EQ(fWindow->takesPopupButton()->currentText(), QStringLiteral("Take 1 - import"));
  EXPECT_TRUE(fWindow->meterClock()->isActive());
  fImportResult = kMICommandDone;
  EXPECT_TRUE(fWindow->finish(MIAudioRecController::kImport));
  // fCommands still holds the failed attempt as well, so back() is the command of the second,
  // successful one.
  auto* macro = static_cast<MIMacroCommand*>(fCommands.back().get());
  ASSERT_EQ(macro->getNbSubCommands(), 1);
  EXPECT_EQ(static_cast<MICreateAudioClipsFromRecordedTakesCommand*>(macro->subCommand(0))->getNbTakes(), 1);
  EXPECT_EQ(fManager.GetNbInputs(), 0);
  EXPECT_TRUE(fWindow->strips().empty());
}

TEST_F(MIAudioRecControllerTest, ANewDefaultInputRebuildsTheStripsForItAndKeepsTheTake) {
  ASSERT_NO_FATAL_FAILURE(Open(2));
  fWindow->recordButton()->click();
  ASSERT_NO_FATAL_FAILURE(WaitForFrames());
  // Six inputs give three strips, enough to fill the row without an empty place.
  const AudioDeviceID six = AddDevice(6);
  ASSERT_EQ(AudioHardware::SetDefaultInputDevice(six), kAudioStatusOK);
  // The tick of the time timer is where the changed default is noticed. With no event loop
  // running, the signal is emitted by hand; the empty braces build the private argument that
  // QTimer's timeout takes. The tick stops the recording, raises one alert and rebuilds the
  // strips.
  fWindow->timer(MIRecorderTimer::kTime)->timeout({});
  EXPECT_FALSE(fManager.IsRecording());
  ASSERT_EQ(fAlerts.fMessages.size(), 1u);

  ASSERT_EQ(fWindow->strips().size(), 3u);
  EXPECT_EQ(fWindow->emptyPlaces(), 0);
  EXPECT_EQ(fWindow->stripContainer()->width(), 3 * 99 - 1);
  EXPECT_EQ(fWindow->strips()[2]->titleText()->text(), QStringLiteral("Input 5/6"));
  for (MIAudioRecPartController* strip : fWindow->strips()) EXPECT_TRUE(strip->joinCheckbox()->isEnabled());
  EXPECT_EQ(fWindow->takesPopupButton()->currentText(), QStringLiteral("Take 1 - import"));
  EXPECT_TRUE(fWindow->importButton()->isEnabled());

  // The new device's third pair records beside the first into the next take.
  fWindow->strips()[2]->leftEnableCheckbox()->click();
  // The left side of the third strip is input 4, counted from 0.
  EXPECT_TRUE(fManager.IsInputEnabled(4));
  fWindow->recordButton()->click();
  ASSERT_NO_FATAL_FAILURE(WaitForFrames());
  fWindow->stopButton()->click();
  EXPECT_EQ(fWindow->takesPopupButton()->currentText(), QStringLiteral("Take 2 - import"));
  EXPECT_TRUE(fWindow->finish(MIAudioRecController::kImport));
  auto* macro = static_cast<MIMacroCommand*>(fCommands.back().get());
  // The macro has one sub-command per take. The first take was recorded from one pair, the second
  // from the pairs 1/2 and 5/6, hence the counts 1 and 2.
  ASSERT_EQ(macro->getNbSubCommands(), 2);
  EXPECT_EQ(static_cast<MICreateAudioClipsFromRecordedTakesCommand*>(macro->subCommand(0))->getNbTakes(), 1);
  EXPECT_EQ(static_cast<MICreateAudioClipsFromRecordedTakesCommand*>(macro->subCommand(1))->getNbTakes(), 2);
}

TEST_F(MIAudioRecControllerTest, NoInputDeviceShowsTheErrorAndNoWindow) {
  fWindow = std::make_unique<MIAudioRecController>(&fManager, &fPreferences, Hooks());
  // A lookup that answers 0 for every code stands for a machine without an input device.
  fWindow->setDeviceLookup([](const std::string&) { return 0ul; });
  EXPECT_FALSE(fWindow->prepareWindow());
  EXPECT_EQ(fAlerts.fTitles, std::vector<std::string>{"Error"});
  EXPECT_TRUE(fWindow->strips().empty());
  EXPECT_FALSE(fWindow->isVisible());
}

TEST_F(MIAudioRecControllerTest, TheDebugPanelImportsEveryTakeBeforeLettingThemGo) {
  // Without a device: the error and no panel.
  {
    // The panel lives in its own block, so it is gone before a device is added and the next panel
    // uses the same manager.
    MIDebugRecordCtrller panel(&fManager, &fPreferences, Hooks());
    panel.setDeviceLookup([](const std::string&) { return 0ul; });
    EXPECT_FALSE(panel.setDoc(&fPort));
    EXPECT_EQ(fAlerts.fTitles, std::vector<std::string>{"Error"});
  }
  const AudioDeviceID device = AddDevice(2);
  ASSERT_EQ(AudioHardware::SetDefaultInputDevice(device), kAudioStatusOK);
  MIDebugRecordCtrller panel(&fManager, &fPreferences, Hooks());
  ASSERT_TRUE(panel.setDoc(&fPort));
  // Closing without a take asks nothing.
  panel.finishTakes();
  // The one title is still the error from the block above, so no question was asked. The inputs
  // are released all the same.
  EXPECT_EQ(fAlerts.fTitles.size(), 1u);
  EXPECT_EQ(fManager.GetNbInputs(), 0);

  // finishTakes has let the inputs go, so the document must be set again before recording.
  ASSERT_TRUE(panel.setDoc(&fPort));
  panel.recordButton()->click();
  ASSERT_TRUE(fManager.IsRecording());
  ASSERT_NO_FATAL_FAILURE(WaitForFrames());
  // The same button starts and stops the recording.
  panel.recordButton()->click();
  EXPECT_EQ(fManager.GetNbTakes(), 1);
  // "Yes", the import fails: asked again, the take still there; "Yes" again imports.
  int calls = 0;
  // One answer for each of the two questions expected.
  fAlerts.fAnswers = {ZzAlertAnswer::kDefault, ZzAlertAnswer::kDefault};
  {
    const long results[] = {kMICommandFailed, kMICommandDone};
    MIAudioRecControllerHooks counting = Hooks();
    // Replaces the fixture's hook to fail once and then succeed, and checks at each attempt that
    // the take has not been dropped before the import.
    counting.doCmd = [&](MICommand* command) {
      fCommands.push_back(VostObjCPtr<MICommand>::Retain(command));
      EXPECT_EQ(fManager.GetNbTakes(), 1);
      return results[calls++];
    };
    // The takes belong to the manager, not to the panel, so a second panel can finish what the
    // first recorded.
    MIDebugRecordCtrller again(&fManager, &fPreferences, counting);
    again.finishTakes();
  }
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(fAlerts.fTitles, (std::vector<std::string>{"Error", "Debug Record", "Debug Record"}));
  EXPECT_EQ(fAlerts.fMessages.back(), "Do you want to create audio clips for the recorded takes ?");
  auto* macro = static_cast<MIMacroCommand*>(fCommands.back().get());
  ASSERT_EQ(macro->getNbSubCommands(), 1);
  EXPECT_EQ(static_cast<MICreateAudioClipsFromRecordedTakesCommand*>(macro->subCommand(0))->getNbTakes(), 1);
  EXPECT_EQ(fManager.GetNbInputs(), 0);
}

}  // namespace
