// The mixer's strips and window over a real document's mixing model on a two-pair output
// device: every action of every kind with its setter and exact log line, drags that apply
// each move and commit once, the engine's solo and follow notifications, the clip lights'
// latch, the rebuild when more virtual outputs are in use or the device changes, and the
// divider's snap.

#include "Source/MI/Palettes/MIMixerController.h"
#include "Source/MI/Palettes/MIMixerView.h"
#include "Source/MI/Palettes/MIPaletteController.h"
#include "Source/MI/Shell/MIUserDefaults.h"
#include "Source/MI/Palettes/MIMixerPartController.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QAbstractItemView>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "App/QtWidgetTestSupport.h"
#include "MIDocumentTestSupport.h"
#include "Source/MI/Model/MIEngineNotification.h"
#include "Source/MI/Palettes/MIContinuousSliderValues.h"
#include "Source/MI/Palettes/MILevelMeterView.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/_ME/MEMixingInfo.h"
#include "support/TestFolder.h"

namespace {

using K = MIMixerStripKind;

// Runs the mixer's strips, window and palette on a real document's mixing model, with a device of
// two channel pairs. The fixture sets up engine, device and document in that order and redirects
// the mixer's log into fLog. Tests act through the strips' own widgets, then compare the model,
// the widgets and the log. Engine notifications are handed to the view directly, so the model has
// to be changed before each one. Meters read only what Buffer() has put through the model. The log
// sink and the device information are shared state, which the destructor resets.
class MIMixerTest : public QtWidgetTest {
 public:
  // Public, so that the document fixture below can drag its sliders too.
  MIMixerTest() : fDoc(48000, fFolder.Path().c_str()) {
    // Something plays through stereo virtual output 1: the model meters the outputs in use.
    fDoc.GetBroadcaster()->Notify(kVostNotifyStereoVAORoutingChanged, nullptr);
    fPreviousSink = MIMixerPartController::setLogSink([this](const std::string& line) { fLog.push_back(line); });
  }
  // The sink installed by the constructor captures this fixture, so it has to be replaced before
  // the fixture goes. The device information is cleared for the same reason: it would carry over
  // into the next test.
  ~MIMixerTest() override {
    MIMixerPartController::setLogSink(fPreviousSink);
    TVostMediaEngine::SetOutputDeviceInfo({});
  }

  MEMixingInfo& Mixing() { return *fDoc.GetMixingInfo(); }

  // Hands over the collected lines and leaves the list empty, so each check sees only what was
  // logged since the last one.
  std::vector<std::string> TakeLog() { return std::exchange(fLog, {}); }

  // The knob's centre, where the slider's style draws it.
  static QPoint KnobCentre(QSlider& s) {
    // The style is asked where it draws the knob, so a press lands on it under any style and at
    // any value. The option is filled by hand because QSlider's own function for it is protected.
    QStyleOptionSlider opt;
    opt.initFrom(&s);
    opt.orientation = s.orientation();
    opt.minimum = s.minimum();
    opt.maximum = s.maximum();
    opt.sliderPosition = s.sliderPosition();
    opt.sliderValue = s.value();
    opt.singleStep = s.singleStep();
    opt.pageStep = s.pageStep();
    // Qt describes a vertical slider with its minimum at the bottom as upside down. Without this
    // the style would place the knob at the mirrored position, and the press would miss it.
    opt.upsideDown = s.orientation() == Qt::Vertical;
    if (s.orientation() == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
    return s.style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, &s).center();
  }

  // A drag with the mouse: press on the knob, move by each offset (pixels along the
  // slider, up or right), release where the last move ended. `afterMove` runs after each.
  static void Drag(MIContinuousSlider* slider, std::initializer_list<int> offsets,
                   const std::function<void()>& afterMove = {}) {
    // Taken once, before the press: the offsets all count from here and do not add up, so {-30,
    // -60, -90} ends 90 pixels away, not 180.
    const QPoint start = KnobCentre(*slider);
    QTest::mousePress(slider, Qt::LeftButton, {}, start);
    QPoint at = start;
    for (int offset : offsets) {
      // Widget y grows downwards, so a positive offset is subtracted to mean up.
      at = slider->orientation() == Qt::Vertical ? start - QPoint(0, offset) : start + QPoint(offset, 0);
      // Built by hand to carry the left button as held during the move, with no button as its
      // cause. It is sent, not posted, so the slider has handled it by the time afterMove looks.
      QMouseEvent move(QEvent::MouseMove, at, slider->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
      QApplication::sendEvent(slider, &move);
      if (afterMove) afterMove();
    }
    QTest::mouseRelease(slider, Qt::LeftButton, {}, at);
    // Lets work queued by the release finish before the caller checks the result.
    QCoreApplication::processEvents();
  }

  // One device buffer through the meters: the stereo VAO carries `vaoPeak` on both sides,
  // the first real output `raoRightPeak` on its right channel.
  void Buffer(float vaoPeak, float raoRightPeak, float raoLeftPeak = 0.0f) {
    // Plays the part of one device cycle. The block has the length the model's mirror buffers
    // expect, the stereo samples come in left and right pairs, and the device block has four
    // channels to a frame, of which the first two are the first real output.
    const long frames = Mixing().GetMirrorFrames();
    std::vector<float> stereo(size_t(2 * frames), vaoPeak);
    std::vector<float> rao(size_t(4 * frames), 0.0f);
    for (long f = 0; f < frames; ++f) {
      rao[size_t(4 * f)] = raoLeftPeak;
      rao[size_t(4 * f + 1)] = raoRightPeak;
    }
    // The order matters: the mirrors are emptied first, then filled, then analysed, so that no
    // earlier block is mixed into this one.
    Mixing().ResetVAOMirrorBuffers(frames);
    Mixing().AddBufferToVAOMirrorBuffer(true, 0, stereo.data(), 0, frames);
    Mixing().AnalyzeVAOMirrorBuffers(frames);
    Mixing().AnalyzeRAOBuffer(rao.data(), frames);
  }

  // Two channel pairs named "Null", in place before the document's mixer reads them.
  struct TwoPairDevice {
    TwoPairDevice() { TVostMediaEngine::SetOutputDeviceInfo({48000, 4, 512, "Null"}); }
  };
  // The order of these members is the order of the set-up. The engine comes up first, then the
  // device is described, and the document comes after both and after the folder whose path it is
  // given.
  mi_test::DocumentEngine fEngine;
  TwoPairDevice fDevice;
  TestFolder fFolder;
  TVostDoc fDoc;
  std::vector<std::string> fLog;
  MIMixerPartController::LogSink fPreviousSink;
};

TEST_F(MIMixerTest, EveryActionOfEveryKindRunsItsSetterAndLogsItsLine) {
  QWidget container;
  // Each strip has an index of its own, 1, 2 and 3, so a setter called for the wrong kind or the
  // wrong output shows in the model and in the log.
  MIMixerPartController rao(&fDoc, K::kRealOutput, 1, &container);
  MIMixerPartController stereo(&fDoc, K::kStereoVirtual, 2, &container);
  MIMixerPartController mono(&fDoc, K::kMonoVirtual, 3, &container);
  EXPECT_EQ(rao.fPanSlider, nullptr) << "a real output has no pan";
  EXPECT_EQ(rao.fPhysicalOutputButton, nullptr) << "nor routing";
  // A mono output has one fader value for both sides, so its lock is shown on and cannot be
  // switched off.
  EXPECT_TRUE(mono.fLockButton->isChecked());
  EXPECT_FALSE(mono.fLockButton->isEnabled());

  rao.fMuteButton->click();
  stereo.fMuteButton->click();
  mono.fMuteButton->click();
  EXPECT_TRUE(Mixing().IsStereoRAOMuted(1));
  EXPECT_TRUE(Mixing().IsStereoVAOMuted(2));
  EXPECT_TRUE(Mixing().IsMonoVAOMuted(3));
  stereo.fSoloButton->click();
  EXPECT_EQ(Mixing().GetSoloedStereoVAO(), 2);
  // A second click on the same solo button clears the solo, which the model and the log write as
  // -1.
  stereo.fSoloButton->click();
  EXPECT_EQ(Mixing().GetSoloedStereoVAO(), -1);
  rao.fSoloButton->click();
  mono.fSoloButton->click();
  // Soloing is kept for each kind apart: the real and the mono output are soloed at the same time.
  EXPECT_EQ(Mixing().GetSoloedStereoRAO(), 1);
  EXPECT_EQ(Mixing().GetSoloedMonoVAO(), 3);
  // Stereo outputs start locked: a click unlocks.
  EXPECT_TRUE(stereo.fLockButton->isChecked());
  rao.fLockButton->click();
  stereo.fLockButton->click();
  EXPECT_FALSE(Mixing().GetStereoRAOLock(1));
  EXPECT_FALSE(Mixing().GetStereoVAOLock(2));
  EXPECT_EQ(
      TakeLog(),
      (std::vector<std::string>{
          "Mixer : Set Stereo RAO Mute 1 -> 1", "Mixer : Set Stereo VAO Mute 2 -> 1", "Mixer : Set Mono VAO Mute 3 -> 1",
          "Mixer : Set Soloed Stereo VAO 2", "Mixer : Set Soloed Stereo VAO -1", "Mixer : Set Soloed Stereo RAO 1",
          "Mixer : Set Soloed Mono VAO 3", "Mixer : Set Stereo RAO Lock 1 -> 0",
          "Mixer : Set Stereo VAO Lock 2 -> 0"}));

  for (MIMixerPartController* strip : {&rao, &stereo, &mono}) {
    // Setting the text from code does not count as finished editing in Qt, so the strip's slot is
    // called by hand.
    strip->fLabelText->setText(QStringLiteral("Bus"));
    strip->labelChanged();
  }
  EXPECT_STREQ(Mixing().GetStereoRAOName(1), "Bus");
  EXPECT_STREQ(Mixing().GetStereoVAOName(2), "Bus");
  EXPECT_STREQ(Mixing().GetMonoVAOName(3), "Bus");
  stereo.fPhysicalOutputButton->setCurrentIndex(1);
  // Called by hand as well, because setCurrentIndex() does not send the signal for a choice made
  // by the user. The log below shows one line for each choice.
  stereo.physicalOutputChanged();
  mono.fPhysicalOutputButton->setCurrentIndex(1);
  mono.physicalOutputChanged();
  EXPECT_EQ(Mixing().GetStereoRAOForStereoVAO(2), 1);
  EXPECT_EQ(Mixing().GetStereoRAOForMonoVAO(3), 1);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{
                           "Mixer : Set Stereo RAO Name 1 -> Bus", "Mixer : Set Stereo VAO Name 2 -> Bus",
                           "Mixer : Set Mono VAO Name 3 -> Bus", "Mixer : Set Stereo RAO For Stereo VAO 2 -> 1",
                           "Mixer : Set Stereo RAO For Mono VAO 3 -> 1"}));
}

TEST_F(MIMixerTest, RenamingARealOutputRetitlesEveryRoutingPopUp) {
  MIMixerView mixer;
  mixer.updateContentForVostDoc(&fDoc);
  auto& rao = *mixer.realParts()[1];
  EXPECT_EQ(mixer.virtualParts()[0]->fPhysicalOutputButton->itemText(1), QString::fromUtf8(Mixing().GetStereoRAOName(1)));
  // An empty name takes the output back to its default, built from its channels: index 1 is the
  // second pair, hence "Output 3/4".
  rao.fLabelText->setText(QString());
  rao.labelChanged();
  for (const auto* parts : {&mixer.virtualParts(), &mixer.virtualMonoParts()})
    for (const auto& strip : *parts) {
      // The entry is renamed in place: two real outputs must still give two items, and the loop
      // asks this of every virtual strip, stereo and mono.
      ASSERT_EQ(strip->fPhysicalOutputButton->count(), 2);
      EXPECT_EQ(strip->fPhysicalOutputButton->itemText(1), QStringLiteral("Output 3/4"));
    }
  rao.fLabelText->setText(QStringLiteral("Monitors"));
  rao.labelChanged();
  EXPECT_EQ(mixer.virtualMonoParts()[2]->fPhysicalOutputButton->itemText(1), QStringLiteral("Monitors"));
}

TEST_F(MIMixerTest, TypedDecibelsGoThroughTheFaderScale) {
  QWidget container;
  MIMixerPartController stereo(&fDoc, K::kStereoVirtual, 0, &container);
  MIMixerPartController mono(&fDoc, K::kMonoVirtual, 1, &container);
  MIMixerPartController rao(&fDoc, K::kRealOutput, 0, &container);
  // Typed into the field and confirmed with Return.
  stereo.fLeftInputField->setText(QStringLiteral("-200"));
  // This entry goes the whole way through the keyboard, while the later ones call the slot
  // directly.
  QTest::keyClick(stereo.fLeftInputField, Qt::Key_Return);
  EXPECT_EQ(MISliderValue(*stereo.fLeftSlider), 0.0);
  EXPECT_EQ(stereo.fLeftInputField->text(), QStringLiteral("-200")) << "the typed text stays";
  // Far below the scale the fader stops at 0, and the model holds the decibels that belong to that
  // position, not the -200 typed.
  EXPECT_EQ(Mixing().GetStereoVAOFaderDB(0, true), MEMixingInfo::FaderValueTodB(0.0f));
  stereo.fRightInputField->setText(QStringLiteral("0"));
  stereo.rightInputFieldModified();
  // On a scale that ends at 100, unity gain lies at about 77.78, which leaves room above it for
  // boost.
  EXPECT_NEAR(MISliderValue(*stereo.fRightSlider), 77.7777, 0.01);
  mono.fRightInputField->setText(QStringLiteral("-6"));
  mono.rightInputFieldModified();
  EXPECT_EQ(mono.fLeftInputField->text(), QStringLiteral("-6")) << "both sides of a mono strip";
  EXPECT_EQ(MISliderValue(*mono.fLeftSlider), MISliderValue(*mono.fRightSlider));
  // 12 dB lands at the top of the scale, logged below as 100.
  rao.fRightInputField->setText(QStringLiteral("12"));
  rao.rightInputFieldModified();
  // Text that is no finite number changes nothing and logs nothing.
  rao.fLeftInputField->setText(QStringLiteral("loud"));
  rao.leftInputFieldModified();
  rao.fLeftInputField->setText(QStringLiteral("inf"));
  rao.leftInputFieldModified();
  // The log carries the fader's position, not the decibels typed, and one line for each accepted
  // entry. The mono strip writes a single line for both of its sides, and the two rejected texts
  // leave none.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{
                           "Mixer : Set Left Stereo VAO Fader Value 0 -> 0.000000",
                           "Mixer : Set Right Stereo VAO Fader Value 0 -> 77.777702",
                           "Mixer : Set Mono VAO Fader Value 1 -> " +
                               std::string(QByteArray::number(MEMixingInfo::dBToFaderValue(-6.0f), 'f', 6).constData()),
                           "Mixer : Set Right Stereo RAO Fader Value 0 -> 100.000000"}));
}

TEST_F(MIMixerTest, ALongLabelLogsWhole) {
  QWidget container;
  MIMixerPartController rao(&fDoc, K::kRealOutput, 0, &container);
  rao.fLabelText->setText(QString(2000, QLatin1Char('y')));
  rao.labelChanged();
  const std::vector<std::string> log = TakeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "Mixer : Set Stereo RAO Name 0 -> " + std::string(2000, 'y'));
  // The log line is written from the full label, not read back from the model, which is why the
  // two differ in length.
  EXPECT_EQ(std::string(Mixing().GetStereoRAOName(0)), std::string(31, 'y')) << "the model keeps 31 bytes";
}

TEST_F(MIMixerTest, ADragAppliesEveryMoveAndCommitsOnceAtTheRelease) {
  QWidget container;
  MIMixerPartController stereo(&fDoc, K::kStereoVirtual, 1, &container);
  // The strip has to be on screen for the sliders to have a final layout, from which the drag
  // takes its pixels.
  container.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&container));
  // The lock is a precondition here: the checks on the right side below rely on it.
  ASSERT_TRUE(Mixing().GetStereoVAOLock(1));
  ASSERT_TRUE(stereo.fLockButton->isChecked());
  TakeLog();
  const int executed = stereo.commandsExecuted();
  std::vector<float> gains;
  const MIMixerCommand* command = nullptr;
  // All three offsets point down from the same start, so the fader falls further with each move.
  Drag(stereo.fLeftSlider, {-30, -60, -90}, [&] {
    const float gain = Mixing().GetStereoVAOFaderDB(1, true);
    EXPECT_FLOAT_EQ(gain, MEMixingInfo::FaderValueTodB(float(MISliderValue(*stereo.fLeftSlider))));
    // The first move has no earlier gain to be compared with.
    if (!gains.empty()) {
      EXPECT_NE(gain, gains.back()) << "every move changes the gain";
    }
    gains.push_back(gain);
    EXPECT_FLOAT_EQ(Mixing().GetStereoVAOFaderDB(1, false), gain) << "the locked right side follows";
    EXPECT_EQ(MISliderValue(*stereo.fRightSlider), MISliderValue(*stereo.fLeftSlider));
    ASSERT_NE(stereo.pendingCommand(), nullptr);
    // The first pending command is remembered and compared by address, so a second command made in
    // mid-drag would be noticed.
    if (command == nullptr) command = stereo.pendingCommand();
    EXPECT_EQ(stereo.pendingCommand(), command) << "one command for the whole drag";
    // The model already follows the knob while the count stands still: the command counts as
    // executed only at the release.
    EXPECT_EQ(stereo.commandsExecuted(), executed);
  });
  ASSERT_EQ(gains.size(), 3u);
  EXPECT_LT(gains[2], gains[0]);
  EXPECT_EQ(stereo.pendingCommand(), nullptr);
  EXPECT_EQ(stereo.commandsExecuted(), executed + 1);
  EXPECT_FLOAT_EQ(Mixing().GetStereoVAOFaderDB(1, true), gains[2]) << "nothing undone";
  EXPECT_TRUE(TakeLog().empty()) << "drags write no log line";

  // A drag back to where it began still runs its command once.
  Drag(stereo.fRightSlider, {20, 0});
  EXPECT_EQ(stereo.pendingCommand(), nullptr);
  EXPECT_EQ(stereo.commandsExecuted(), executed + 2);

  // The pan and the zero button: each a command of its own.
  Drag(stereo.fPanSlider, {10, 25});
  EXPECT_GT(Mixing().GetStereoVAOPanning(1), 0.0f);
  // The pan slider has its centre at 1, so the model's value is the slider's less 1: a slider at
  // 1.25 means a panning of 0.25 to the right.
  EXPECT_FLOAT_EQ(Mixing().GetStereoVAOPanning(1), float(MISliderValue(*stereo.fPanSlider) - 1.0));
  stereo.fZeroButton->click();
  EXPECT_NEAR(Mixing().GetStereoVAOFaderDB(1, true), 0.0f, 1e-3f);
  EXPECT_NEAR(Mixing().GetStereoVAOFaderDB(1, false), 0.0f, 1e-3f);
  // Three more than after the second drag, for the pan's drag and the zero button's click
  // together.
  EXPECT_EQ(stereo.commandsExecuted(), executed + 5);
}

TEST_F(MIMixerTest, SoloNotificationsDisableTheOtherStripsOfTheirKind) {
  MIMixerView mixer;
  mixer.updateContentForVostDoc(&fDoc);
  ASSERT_EQ(mixer.virtualParts().size(), 4u);
  ASSERT_EQ(mixer.virtualMonoParts().size(), 4u);
  ASSERT_EQ(mixer.realParts().size(), 2u);
  // Output 3 is muted in its own right, so that after the solo ends a real mute can be told from
  // one that was only displayed.
  Mixing()._SetStereoVAOMute(3, true);
  Mixing()._SetSoloedStereoVAO(1);
  // The notification's pointer is no address but the output's index, with -1 for none. The setter
  // above changes only the model, and the strips react to this call.
  mixer.notificationReceived(MINotificationCode(MIEngineNotification::kMixerStereoVAOSoloChanged),
                             reinterpret_cast<void*>(intptr_t(1)));
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const auto& strip = *mixer.virtualParts()[i];
    EXPECT_EQ(strip.fSoloButton->isEnabled(), i == 1);
    EXPECT_EQ(strip.fMuteButton->isEnabled(), i == 1);
    if (i != 1) {
      EXPECT_TRUE(strip.fMuteButton->isChecked()) << "shown muted";
    }
    // The solo concerns stereo virtual outputs only, so the mono strips beside them and the real
    // outputs keep their buttons.
    EXPECT_TRUE(mixer.virtualMonoParts()[i]->fSoloButton->isEnabled());
  }
  for (const auto& strip : mixer.realParts()) EXPECT_TRUE(strip->fMuteButton->isEnabled());
  Mixing()._SetSoloedStereoVAO(-1);
  mixer.notificationReceived(MINotificationCode(MIEngineNotification::kMixerStereoVAOSoloChanged),
                             reinterpret_cast<void*>(intptr_t(-1)));
  for (size_t i = 0; i < 4; ++i) {
    const auto& strip = *mixer.virtualParts()[i];
    EXPECT_TRUE(strip.fSoloButton->isEnabled());
    // The displayed mutes are gone, and only output 3 still shows its own, which the solo must not
    // have overwritten.
    EXPECT_EQ(strip.fMuteButton->isChecked(), i == 3) << "each strip's own mute again";
  }
  // A strip the mixer does not have is ignored.
  mixer.notificationReceived(MINotificationCode(MIEngineNotification::kMixerStereoVAOLeftFollowed),
                             reinterpret_cast<void*>(intptr_t(40)));
}

// Strips made while another output of their kind is soloed: solo greyed out, mute showing
// the output's own state and usable until the solo notification comes.
TEST_F(MIMixerTest, StripsMadeDuringASoloShowTheirOwnMuteState) {
  // Mute on 2 and solo on 1 keep two cases apart: strips showing their own state have only 2
  // checked, while strips displayed as muted by the solo would have 0, 2 and 3 checked.
  Mixing()._SetStereoVAOMute(2, true);
  Mixing()._SetSoloedStereoVAO(1);
  MIMixerView mixer;
  mixer.updateContentForVostDoc(&fDoc);
  ASSERT_EQ(mixer.virtualParts().size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const auto& strip = *mixer.virtualParts()[i];
    EXPECT_EQ(strip.fSoloButton->isEnabled(), i == 1);
    EXPECT_EQ(strip.fSoloButton->isChecked(), i == 1);
    EXPECT_TRUE(strip.fMuteButton->isEnabled());
    EXPECT_EQ(strip.fMuteButton->isChecked(), i == 2);
  }
  Mixing()._SetSoloedStereoVAO(-1);
}

TEST_F(MIMixerTest, FollowNotificationsMoveTheOtherFader) {
  MIMixerView mixer;
  mixer.updateContentForVostDoc(&fDoc);
  // The left side is set, but the notification names the right one and carries only the output's
  // index, so the strip has to fetch the value from the model itself.
  Mixing()._SetStereoRAOFaderValue(1, 40.0f, true);
  mixer.notificationReceived(MINotificationCode(MIEngineNotification::kMixerRAORightFollowed),
                             reinterpret_cast<void*>(intptr_t(1)));
  // With the lock on, the model moved both; the strip shows the right side now.
  EXPECT_NEAR(MISliderValue(*mixer.realParts()[1]->fRightSlider), 40.0, 0.02);
}

TEST_F(MIMixerTest, ClipLightsLatchForTwoSecondsThenClear) {
  MIMixerView mixer;
  mixer.updateContentForVostDoc(&fDoc);
  auto& rao = *mixer.realParts()[0];
  // Full scale is 1.0, so 1.5 on the right channel clips, while 0.5 on the virtual output and
  // silence on the left do not.
  Buffer(0.5f, 1.5f);
  mixer.meterPass();
  EXPECT_TRUE(rao.fRightOverloadButton->isChecked()) << "right light lit";
  EXPECT_FALSE(rao.fLeftOverloadButton->isChecked());
  EXPECT_TRUE(rao.fOverloadButton->isEnabled());
  // 48000 / 512 buffers a second: the flag holds two seconds of buffers after the peak.
  const int hold = Mixing().GetClipHoldBuffers();
  // Time is counted in whole buffers: 48000 / 512 is 93 in integers, so the flag holds for 186
  // buffers. No clock is involved, and the test need not wait.
  EXPECT_EQ(hold, 2 * (48000 / 512));
  // Starts at 1 because the buffer with the peak counts too: 185 quiet ones after it bring the
  // total to 186, the last at which the light must still be on.
  for (int b = 1; b < hold; ++b) Buffer(0.5f, 0.0f);
  mixer.meterPass();
  EXPECT_TRUE(rao.fRightOverloadButton->isChecked()) << "still lit just before two seconds";
  Buffer(0.5f, 0.0f);
  Buffer(0.5f, 0.0f);
  mixer.meterPass();
  EXPECT_FALSE(rao.fRightOverloadButton->isChecked());
  EXPECT_FALSE(rao.fOverloadButton->isEnabled());

  // The reset button clears the light and the model's flag.
  Buffer(0.5f, 1.5f);
  mixer.meterPass();
  rao.fOverloadButton->click();
  // Read without another meter pass: the click itself has to put out the light as well as clear
  // the model's flag.
  EXPECT_FALSE(rao.fRightOverloadButton->isChecked());
  EXPECT_FALSE(Mixing().IsStereoRAOSaturated(0, false));
}

// A stereo strip's two lights clear on their own: whichever side stops clipping first, the
// reset stays enabled while the other side is still lit, and goes off with the last light.
TEST_F(MIMixerTest, TheResetStaysEnabledWhileEitherSideOfAStereoStripIsLit) {
  const struct {
    const char* what;
    float left, right;
  } rows[] = {
      {"the left side clears first", 0.0f, 1.5f},
      {"the right side clears first", 1.5f, 0.0f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row gets a view of its own but shares the document, whose flags are clear again because
    // every row ends in silence.
    MIMixerView mixer;
    mixer.updateContentForVostDoc(&fDoc);
    auto& rao = *mixer.realParts()[0];
    // Buffer() takes the right peak before the left one. Both sides clip here, so both lights
    // start lit.
    Buffer(0.0f, 1.5f, 1.5f);
    mixer.meterPass();
    ASSERT_TRUE(rao.fLeftOverloadButton->isChecked());
    ASSERT_TRUE(rao.fRightOverloadButton->isChecked());
    const int hold = Mixing().GetClipHoldBuffers();
    // Runs one buffer past the hold, 187 in all, so the quiet side's flag expires while the side
    // that goes on clipping renews its own.
    for (int b = 0; b <= hold; ++b) Buffer(0.0f, row.right, row.left);
    mixer.meterPass();
    // The expected state follows from the row's peak: above 1.0 the side is still clipping and
    // stays lit.
    EXPECT_EQ(rao.fLeftOverloadButton->isChecked(), row.left > 1.0f);
    EXPECT_EQ(rao.fRightOverloadButton->isChecked(), row.right > 1.0f);
    EXPECT_TRUE(rao.fOverloadButton->isEnabled());
    for (int b = 0; b <= hold; ++b) Buffer(0.0f, 0.0f, 0.0f);
    mixer.meterPass();
    EXPECT_FALSE(rao.fLeftOverloadButton->isChecked());
    EXPECT_FALSE(rao.fRightOverloadButton->isChecked());
    EXPECT_FALSE(rao.fOverloadButton->isEnabled());
  }
}

TEST_F(MIMixerTest, OnlyChangedMetersRepaint) {
  MIMixerView mixer;
  mixer.updateContentForVostDoc(&fDoc);
  mixer.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&mixer));
  EXPECT_TRUE(mixer.isMeterClockRunning());
  // meterPass() returns how many meters changed, which is what the view would have to repaint.
  EXPECT_EQ(mixer.meterPass(), 0) << "silence stays silence";
  Buffer(0.5f, 0.0f);
  const int changed = mixer.meterPass();
  EXPECT_EQ(changed, 2) << "the two meters of stereo virtual 1";
  // A peak of 0.5 is 20 * log10(0.5), or -6.0206 dB. The VU scale runs in hundredths of what the
  // meter widget takes, hence the factor 0.01.
  EXPECT_NEAR(mixer.virtualParts()[0]->fLeftVUMeter->level(), MEMixingInfo::dBToVULevel(-6.0206f) * 0.01f, 1e-3f);
  // With no new buffer the levels are the same as before, so nothing counts as changed.
  EXPECT_EQ(mixer.meterPass(), 0);
  mixer.hide();
  EXPECT_FALSE(mixer.isMeterClockRunning());
}

TEST_F(MIMixerTest, MoreVirtualOutputsInUseRebuildWithMoreStrips) {
  MIMixerView mixer;
  mixer.updateContentForVostDoc(&fDoc);
  EXPECT_EQ(mixer.virtualParts()[3]->fTitleText->toolTip(), QStringLiteral("Internal Stereo 4"));
  EXPECT_EQ(mixer.realParts()[1]->fTitleText->toolTip(), QStringLiteral("Null 3/4"));
  // An object routed to stereo 7 (index 6).
  fDoc.GetBroadcaster()->Notify(kVostNotifyStereoVAORoutingChanged, reinterpret_cast<void*>(intptr_t(6)));
  // The payload is an index and the result a count: output 6 in use means seven strips. The model
  // has to know this before the view is told.
  ASSERT_EQ(Mixing().GetMaxMixerDisplayStereoVAOCount(), 7);
  mixer.notificationReceived(MINotificationCode(MIEngineNotification::kMixerVAOCountChanged), nullptr);
  ASSERT_EQ(mixer.virtualParts().size(), 7u);
  EXPECT_EQ(mixer.virtualParts()[6]->fTitleText->toolTip(), QStringLiteral("Internal Stereo 7"));
  EXPECT_EQ(mixer.virtualMonoParts().size(), 4u);
  // The strips stand 99 points apart, stereo then mono.
  EXPECT_EQ(mixer.virtualParts()[6]->view()->x(), 6 * 99);
  // The mono strips follow directly after the stereo ones, so three more stereo strips move the
  // first mono one from 396 to 693.
  EXPECT_EQ(mixer.virtualMonoParts()[0]->view()->x(), 7 * 99);
}

TEST_F(MIMixerTest, ADeviceChangeRebuildsAndNoPlayerLeavesItEmptyWithTheReason) {
  MIMixerView mixer;
  // Before the first playback there is no player yet, but the device's outputs are there.
  MECoreAudioPlayer* player = TVostMediaEngine::CoreAudioPlayer();
  // Taken away only while the view is first filled: the strips depend on the device description
  // here, not on a player.
  TVostMediaEngine::SetCoreAudioPlayer(nullptr);
  mixer.updateContentForVostDoc(&fDoc);
  ASSERT_EQ(mixer.realParts().size(), 2u);
  TVostMediaEngine::SetCoreAudioPlayer(player);
  const auto deviceChanged = MINotificationCode(MIEngineNotification::kOutputDeviceChanged);
  TVostMediaEngine::SetOutputDeviceInfo({48000, 8, 512, "Other"});
  // The model reads the new device before the view is notified, since the view builds its strips
  // from the model. Eight channels make four pairs.
  Mixing().InitCoreAudioDependentInfo();
  mixer.notificationReceived(deviceChanged, nullptr);
  ASSERT_EQ(mixer.realParts().size(), 4u);
  EXPECT_EQ(mixer.realParts()[3]->fTitleText->toolTip(), QStringLiteral("Other 7/8"));
  EXPECT_TRUE(mixer.emptyReason().isEmpty());

  TVostMediaEngine::SetCoreAudioPlayer(nullptr);
  // Here a missing player does count: on a device change without one, the strips go and the view
  // keeps a reason to show in their place.
  mixer.notificationReceived(deviceChanged, nullptr);
  EXPECT_TRUE(mixer.realParts().empty());
  EXPECT_TRUE(mixer.virtualParts().empty());
  EXPECT_TRUE(mixer.virtualMonoParts().empty());
  EXPECT_EQ(mixer.emptyReason(), QString::fromLatin1(MIMixerView::kNoPlayerReason));
  EXPECT_FALSE(mixer.isUpToDate());
  // Put back to show that the view recovers on the next notification, and so that the engine has
  // its player again when the fixture is torn down.
  TVostMediaEngine::SetCoreAudioPlayer(player);
  mixer.notificationReceived(deviceChanged, nullptr);
  EXPECT_EQ(mixer.realParts().size(), 4u);
}

// The routing popup of a strip shows the real output it feeds whole, as the device names it
// ("system (1-2)"), also when another output bears a longer name; the open list is as wide as
// its longest item. A name too long for any type the strip allows leaves out its middle on
// the face, keeping the output's numbers, and is whole in the tooltip.
TEST_F(MIMixerTest, TheRoutingPopupShowsItsLongestItemWhole) {
  const struct {
    const char* device;
    const char* rename;  // of the second real output; nullptr: as the device names it
    bool whole;
  } rows[] = {
      {"Null", nullptr, true},
      {"system", nullptr, true},
      {"system", "Speakers 3-4", true},
      {"Null Audio Device", nullptr, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.device) + " / " + (row.rename != nullptr ? row.rename : "-"));
    TVostMediaEngine::SetOutputDeviceInfo({48000, 4, 512, row.device});
    // The document was made with the fixture's device, so its model has to read each row's device
    // before a strip is built on it.
    Mixing().InitCoreAudioDependentInfo();
    if (row.rename != nullptr) Mixing()._SetStereoRAOName(1, row.rename);
    QWidget container;
    MIMixerPartController strip(&fDoc, K::kStereoVirtual, 0, &container);
    container.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&container));
    MIRoutingPopup* popup = strip.fPhysicalOutputButton;
    ASSERT_EQ(popup->count(), 2);
    const QString current = QString::fromLatin1(row.device) + QStringLiteral(" (1-2)");
    EXPECT_EQ(popup->currentText(), current);
    EXPECT_EQ(popup->toolTip(), current);
    // QRect::right() is the last column inside the rectangle, so a strip of kStripWidth columns
    // ends at kStripWidth - 1.
    EXPECT_LE(popup->geometry().right(), MIMixerPartController::kStripWidth - 1);
    // The popup may choose smaller type to fit its text, but no smaller than 7 points.
    EXPECT_GE(popup->font().pointSize(), 7);
    // Measured in the font the popup settled on, over all items, since the list has to show the
    // longest and not just the current one.
    int longest = 0;
    for (int i = 0; i < popup->count(); ++i)
      longest = std::max(longest, popup->fontMetrics().horizontalAdvance(popup->itemText(i)));
    if (row.whole) {
      EXPECT_LE(longest, popup->faceRoom()) << popup->font().pointSize() << " points";
      EXPECT_EQ(popup->faceText(), current);
    } else {
      EXPECT_NE(popup->faceText(), current);
      // The end of the name carries the channel numbers, which tell the outputs of one device
      // apart, so the shortened face has to keep it.
      EXPECT_TRUE(popup->faceText().endsWith(QStringLiteral(" (1-2)"))) << popup->faceText().toStdString();
      EXPECT_LE(popup->fontMetrics().horizontalAdvance(popup->faceText()), popup->faceRoom());
    }
    popup->showPopup();
    // The list may appear with a delay, so its width is read only once it is visible.
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->view()->isVisible(); }, 2000));
    EXPECT_GE(popup->view()->viewport()->width(), longest);
    popup->hidePopup();
  }
}

TEST_F(MIMixerTest, TheDividerSnapsToWholeStrips) {
  MIMixerView mixer;
  mixer.updateContentForVostDoc(&fDoc);
  mixer.resize(700, mixer.height());
  mixer.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&mixer));
  // The last value is narrower than a single strip, which tests the lower limit as well as the
  // rounding.
  for (int proposed : {130, 260, 420, 5}) {
    SCOPED_TRACE(proposed);
    const int total = mixer.splitView()->sizes()[0] + mixer.splitView()->sizes()[1];
    mixer.splitView()->setSizes({proposed, total - proposed});
    // Called by hand, because QSplitter reports a moved divider only when the user drags it, not
    // after setSizes().
    mixer.resizeSubviewsOfSplitView();
    const int left = mixer.splitView()->sizes()[0];
    // The left part is a whole number of 99-point strips and 3 points more, such as 102 or 201. A
    // width of 3 would pass this test with no strip at all, hence the lower bound on the next
    // line.
    EXPECT_EQ((left - 3) % 99, 0) << left;
    EXPECT_GE(left, 100);
  }
  // Never wider than all strips.
  mixer.resize(5000, mixer.height());
  QCoreApplication::processEvents();
  // Ten strips in all: four stereo, four mono and two real.
  EXPECT_LE(mixer.width(), 100 * 10 + mixer.splitView()->handleWidth());
}

TEST_F(MIMixerTest, ThePaletteShowsTheViewAndRunsTheClockOnlyWhileShown) {
  // The settings go to a file in the test's own folder, so the palette neither reads nor changes
  // the user's.
  MIUserDefaults defaults(QString::fromStdString(fFolder.File("defaults.conf")));
  MIPaletteController palettes(defaults, nullptr, [] { return true; });
  auto* mixer = palettes.addPalette<MIMixerController>();
  EXPECT_EQ(MIMixerController::sharedMixerController(), mixer);
  EXPECT_EQ(mixer->visibleDefaultName(), "Mixer Visible");
  EXPECT_EQ(mixer->nibName(), "MIMixer");
  EXPECT_EQ(mixer->menuTag(), 66);
  EXPECT_EQ(mixer->menuName(), QStringLiteral("Mixer"));
  EXPECT_TRUE(mixer->ignoresUndoRedoActions());
  MIMixerView* view = mixer->mixerView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->objectName(), QStringLiteral("MIMixer"));
  EXPECT_EQ(view->width(), 600 + view->splitView()->handleWidth());
  view->updateContentForVostDoc(&fDoc);
  mixer->show(false);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  EXPECT_TRUE(view->isMeterClockRunning());
  EXPECT_TRUE(mixer->ignoreArrowKeys());
  view->virtualParts()[0]->fLabelText->setFocus();
  view->activateWindow();
  QCoreApplication::processEvents();
  // Whether a window gets the focus is up to the platform, so the check is made only when the
  // label really has it.
  if (QApplication::focusWidget() == view->virtualParts()[0]->fLabelText) {
    EXPECT_FALSE(mixer->ignoreArrowKeys()) << "a label is being edited";
  }
  mixer->hide();
  EXPECT_FALSE(view->isMeterClockRunning());
}

// A real document: mixer changes, a drag included, never reach its undo stack.
class MIMixerDocumentTest : public mi_test::DocumentTest {};

TEST_F(MIMixerDocumentTest, ADragLeavesTheDocumentsUndoAlone) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0, false);
  ASSERT_NE(doc, nullptr);
  // The undo state is noted before the mixer is touched, so the comparison holds whatever a new
  // document starts with.
  const bool couldUndo = doc->runner().canUndo();
  const std::string undoName = doc->nameOfUndoCommand();
  const int32_t changes = doc->runner().changeCount();
  QWidget container;
  MIMixerPartController strip(doc->vostDocument(), K::kStereoVirtual, 0, &container);
  container.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&container));
  const float before = doc->vostDocument()->GetMixingInfo()->GetStereoVAOFaderDB(0, true);
  MIMixerTest::Drag(strip.fLeftSlider, {-40, -80});
  strip.fMuteButton->click();
  // Shows that the drag did reach the model. Without it, an unchanged undo stack would prove
  // nothing.
  EXPECT_NE(doc->vostDocument()->GetMixingInfo()->GetStereoVAOFaderDB(0, true), before);
  // One command for the drag and one for the click, both run by the strip itself and not by the
  // document's runner.
  EXPECT_EQ(strip.commandsExecuted(), 2);
  EXPECT_EQ(doc->runner().canUndo(), couldUndo);
  EXPECT_EQ(doc->nameOfUndoCommand(), undoName);
  EXPECT_EQ(doc->runner().changeCount(), changes);
  fController.closeDocumentNow();
}

// The mixing model is saved with the document: a change made in the mixer, a drag or a click,
// leaves the document to be saved (Save is offered, closing asks), its undo stack alone.
TEST_F(MIMixerDocumentTest, AChangeInTheMixerLeavesTheDocumentToBeSaved) {
  MIDivirizDocument* doc = fController.newDocumentAtPath(fFolder.File("Song"), 0, false);
  ASSERT_NE(doc, nullptr);
  ASSERT_FALSE(doc->isDocumentEdited());
  const std::string undoName = doc->nameOfUndoCommand();
  MIMixerView view;
  // The view gets the whole document here, not just its TVostDoc as in the tests above, because it
  // is the document that has to be marked as edited.
  view.updateContent(doc);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  ASSERT_FALSE(view.virtualParts().empty());
  MIMixerPartController& strip = *view.virtualParts()[0];
  strip.fMuteButton->click();
  EXPECT_TRUE(doc->vostDocument()->GetMixingInfo()->IsStereoVAOMuted(0));
  EXPECT_TRUE(doc->isDocumentEdited()) << "a mute";
  EXPECT_EQ(doc->nameOfUndoCommand(), undoName);
  // Saving clears the mark left by the mute, so that the drag has to set it anew.
  ASSERT_TRUE(fController.saveDocument());
  ASSERT_FALSE(doc->isDocumentEdited());
  MIMixerTest::Drag(strip.fLeftSlider, {-40, -80});
  EXPECT_TRUE(doc->isDocumentEdited()) << "a fader's drag";
  EXPECT_EQ(doc->nameOfUndoCommand(), undoName);
  // The view outlives the closing of the document in this scope, so it has to let go of it first.
  view.updateContent(nullptr);
  fController.closeDocumentNow();
}

}  // namespace
