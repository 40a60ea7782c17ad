/*
 * Runs one strip of the recorder window, which stands for input fIndex and, when there is a right
 * side, fIndex + 1. User changes go to the MEAudioRecordManager, and the enable and join boxes are
 * then set from what it reports. Faders and dB fields are two views of one attenuation, and with
 * Lock on a change to either side is copied to the other. Levels and overloads travel the other
 * way, polled by updateVUMeters. After construction prepareControls must run, as it loads the
 * manager's current values.
 */
#include "Source/MI/Dialogs/MIAudioRecPartController.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>
#include <cmath>
#include <initializer_list>

#include "Source/MI/Model/MIRuroVudoriRules.h"
#include "Source/MI/Palettes/MIContinuousSliderValues.h"
#include "Source/MI/Palettes/MILevelMeterView.h"
#include "Source/MI/Shell/MIToolkit.h"
#include "Source/Vost/_ME/MEAudioRecordManager.h"
#include "Source/Vost/_ME/MEMixingInfo.h"

namespace {

QPushButton* SmallButton(const char* text, const char* name, QWidget* parent, bool checkable = false) {
  auto* button = new QPushButton(QString::fromLatin1(text), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setCheckable(checkable);
  // Without keyboard focus, a click on one of these buttons leaves the cursor in a dB field and
  // does not itself end the edit there.
  button->setFocusPolicy(Qt::NoFocus);
  QFont font = button->font();
  font.setPointSize(8);
  button->setFont(font);
  return button;
}

// Checked = clear (state 1); unchecked = an overload is latched (state 0, red).
QPushButton* OverloadLight(const char* name, QWidget* parent) {
  auto* light = new QPushButton(parent);
  light->setObjectName(QString::fromLatin1(name));
  light->setCheckable(true);
  light->setChecked(true);
  light->setFocusPolicy(Qt::NoFocus);
  // A light can be checked and disabled at once. Both rules then match with equal weight and the
  // later one wins, so the disabled rule has to stay last.
  light->setStyleSheet(QStringLiteral("QPushButton { background: #ff2020; border: 1px solid #808080; }"
                                      "QPushButton:checked { background: #303030; }"
                                      "QPushButton:disabled { background: #505050; }"));
  return light;
}

// Two decimals with a point in any locale: -6.0206 becomes "-6.02".
QString GainText(float dB) { return QString::number(double(dB), 'f', 2); }

}  // namespace

MIAudioRecPartController::MIAudioRecPartController(long index, bool hasRightInput, MEAudioRecordManager* manager,
                                                   QWidget* parent)
    : QWidget(parent), fIndex(index), fHasRightInput(hasRightInput), fAudioManager(manager) {
  setObjectName(QStringLiteral("recorderStrip"));
  setFixedSize(kWidth, kHeight);
  setAutoFillBackground(true);
  QFont small = font();
  small.setPointSize(8);

  fTitleText = new QLabel(this);
  fTitleText->setObjectName(QStringLiteral("title"));
  fTitleText->setGeometry(2, 2, 96, 16);
  fTitleText->setAlignment(Qt::AlignCenter);
  fTitleText->setFont(small);

  fLeftEnableCheckbox = new QCheckBox(QStringLiteral("L"), this);
  fLeftEnableCheckbox->setObjectName(QStringLiteral("leftEnable"));
  fLeftEnableCheckbox->setGeometry(4, 20, 40, 18);
  fRightEnableCheckbox = new QCheckBox(QStringLiteral("R"), this);
  fRightEnableCheckbox->setObjectName(QStringLiteral("rightEnable"));
  fRightEnableCheckbox->setGeometry(58, 20, 40, 18);

  fLeftSlider = new MIContinuousSlider(Qt::Vertical, this);
  fLeftSlider->setObjectName(QStringLiteral("leftFader"));
  fLeftSlider->setGeometry(2, 42, 18, 150);
  // Both faders run from 0 to 100, the scale on which setSliderFromDB and applyFader exchange
  // values with MEMixingInfo; the dB value is not the slider's own unit.
  MISetSliderRange(*fLeftSlider, 0.0, 100.0);
  fLeftVUMeter = new MIVUMeterView(this);
  fLeftVUMeter->setObjectName(QStringLiteral("leftMeter"));
  fLeftVUMeter->setGeometry(22, 42, 10, 150);
  fRightVUMeter = new MIVUMeterView(this);
  fRightVUMeter->setObjectName(QStringLiteral("rightMeter"));
  fRightVUMeter->setGeometry(68, 42, 10, 150);
  fRightSlider = new MIContinuousSlider(Qt::Vertical, this);
  fRightSlider->setObjectName(QStringLiteral("rightFader"));
  fRightSlider->setGeometry(80, 42, 18, 150);
  MISetSliderRange(*fRightSlider, 0.0, 100.0);

  fLockButton = SmallButton("Lock", "lock", this, true);
  fLockButton->setGeometry(35, 42, 30, 20);
  fZeroButton = SmallButton("0", "zero", this);
  fZeroButton->setGeometry(35, 66, 30, 20);
  fOverloadButton = SmallButton("Reset", "overloadReset", this);
  fOverloadButton->setGeometry(35, 90, 30, 20);

  fLeftOverloadButton = OverloadLight("leftOverload", this);
  fLeftOverloadButton->setGeometry(4, 196, 44, 10);
  fRightOverloadButton = OverloadLight("rightOverload", this);
  fRightOverloadButton->setGeometry(52, 196, 44, 10);

  fLeftInputField = new QLineEdit(this);
  fLeftInputField->setObjectName(QStringLiteral("leftDB"));
  fLeftInputField->setGeometry(2, 210, 47, 18);
  fLeftInputField->setFont(small);
  fRightInputField = new QLineEdit(this);
  fRightInputField->setObjectName(QStringLiteral("rightDB"));
  fRightInputField->setGeometry(51, 210, 47, 18);
  fRightInputField->setFont(small);

  fJoinCheckbox = new QCheckBox(QStringLiteral("Join"), this);
  fJoinCheckbox->setObjectName(QStringLiteral("join"));
  fJoinCheckbox->setGeometry(4, 231, 92, 18);

  // clicked is not sent by setChecked, so the handlers can correct a box without being called
  // again.
  connect(fLeftEnableCheckbox, &QCheckBox::clicked, this, [this] { enableInput(true); });
  connect(fRightEnableCheckbox, &QCheckBox::clicked, this, [this] { enableInput(false); });
  connect(fJoinCheckbox, &QCheckBox::clicked, this, [this] { joinInputs(); });
  fLeftSlider->action = [this](MIContinuousSlider&) { leftSliderMoved(); };
  fRightSlider->action = [this](MIContinuousSlider&) { rightSliderMoved(); };
  // editingFinished comes with Return or when the field loses focus, not with setText, so showDB
  // can write to a field without starting applyField.
  connect(fLeftInputField, &QLineEdit::editingFinished, this, [this] { leftInputFieldModified(); });
  connect(fRightInputField, &QLineEdit::editingFinished, this, [this] { rightInputFieldModified(); });
  connect(fZeroButton, &QPushButton::clicked, this, [this] { zeroButtonPressed(); });
  connect(fLeftOverloadButton, &QPushButton::clicked, this, [this] { leftOverloadButtonPressed(); });
  connect(fRightOverloadButton, &QPushButton::clicked, this, [this] { rightOverloadButtonPressed(); });
  connect(fOverloadButton, &QPushButton::clicked, this, [this] { overloadButtonPressed(); });

  if (!fHasRightInput) {
    // No input stands behind this side: it is neither shown nor sent to the manager.
    for (QWidget* control : std::initializer_list<QWidget*>{fRightEnableCheckbox, fRightSlider, fRightVUMeter,
                                                            fRightOverloadButton, fRightInputField, fJoinCheckbox}) {
      // The right-hand widgets are built even here and merely hidden, so their pointers are valid
      // in each strip and disableJoinAndEnable can use them without a test.
      control->setEnabled(false);
      control->hide();
    }
  }
}

void MIAudioRecPartController::setTitle(const QString& title) { fTitleText->setText(title); }

void MIAudioRecPartController::setSliderFromDB(MIContinuousSlider* slider, float dB) {
  MISetSliderValue(*slider, double(MEMixingInfo::dBToFaderValue(dB)));
}

void MIAudioRecPartController::showDB(QLineEdit* field, float dB) { field->setText(GainText(dB)); }

void MIAudioRecPartController::prepareControls() {
  // Both lights start clear without asking the manager; if an input is already saturated, the next
  // updateVUMeters turns its light red and enables Reset.
  fLeftOverloadButtonIsOn = true;
  fRightOverloadButtonIsOn = true;
  fLeftOverloadButton->setChecked(true);
  fRightOverloadButton->setChecked(true);
  fOverloadButton->setEnabled(false);
  // Lock starts on, yet the two sides are loaded separately and may differ. With 0 dB on the left
  // and -6 dB on the right, both stay as they are until a fader or field is used, and then both
  // take the new value.
  fLockButton->setChecked(true);
  const float left = fAudioManager->GetInputAttenuationDB(fIndex);
  setSliderFromDB(fLeftSlider, left);
  showDB(fLeftInputField, left);
  fLeftEnableCheckbox->setChecked(fAudioManager->IsInputEnabled(fIndex));
  enableSide(true, fLeftEnableCheckbox->isChecked());
  if (fHasRightInput) {
    const float right = fAudioManager->GetInputAttenuationDB(fIndex + 1);
    setSliderFromDB(fRightSlider, right);
    showDB(fRightInputField, right);
    fRightEnableCheckbox->setChecked(fAudioManager->IsInputEnabled(fIndex + 1));
    enableSide(false, fRightEnableCheckbox->isChecked());
    // The pair's join state is kept under the left input's index.
    fJoinCheckbox->setChecked(fAudioManager->IsInputJoined(fIndex));
  }
}

void MIAudioRecPartController::enableSide(bool left, bool on) {
  // A strip without a right input must keep its right-hand controls disabled, as the constructor
  // left them.
  if (!left && !fHasRightInput) return;
  const std::array<QWidget*, 3> controls =
      left ? std::array<QWidget*, 3>{fLeftSlider, fLeftOverloadButton, fLeftInputField}
           : std::array<QWidget*, 3>{fRightSlider, fRightOverloadButton, fRightInputField};
  // The enable checkbox is not among these controls, because the user needs it to switch the side
  // on again.
  for (QWidget* control : controls) control->setEnabled(on);
  (left ? fLeftVUMeter : fRightVUMeter)->setEnabled(on);
}

void MIAudioRecPartController::enableInput(bool left) {
  if (!left && !fHasRightInput) return;
  QCheckBox* box = left ? fLeftEnableCheckbox : fRightEnableCheckbox;
  const long input = left ? fIndex : fIndex + 1;
  // A refused change (while recording) leaves the box showing what the manager does.
  fAudioManager->SetInputEnabled(input, box->isChecked());
  const bool on = fAudioManager->IsInputEnabled(input);
  box->setChecked(on);
  // The side's controls follow the manager's answer and not the click, so a refused change leaves
  // them as they were.
  enableSide(left, on);
}

void MIAudioRecPartController::joinInputs() {
  if (!fHasRightInput) return;
  fAudioManager->SetInputJoined(fIndex, fJoinCheckbox->isChecked());
  // As with the enable boxes, the state is read back so that a refused change does not stay on
  // display.
  fJoinCheckbox->setChecked(fAudioManager->IsInputJoined(fIndex));
}

void MIAudioRecPartController::applyFader(bool left) {
  MIContinuousSlider* slider = left ? fLeftSlider : fRightSlider;
  // The slider's position is the source here: it is turned into dB, sent to the manager and then
  // shown as text.
  const float dB = MEMixingInfo::FaderValueTodB(float(MISliderValue(*slider)));
  fAudioManager->SetInputAttenuationDB(left ? fIndex : fIndex + 1, dB);
  showDB(left ? fLeftInputField : fRightInputField, dB);
  if (!fLockButton->isChecked()) return;
  // A move of the right fader implies that both sides exist, so just a move of the left one needs
  // the test. The other input follows even when its side is switched off.
  if (!left || fHasRightInput) {
    fAudioManager->SetInputAttenuationDB(left ? fIndex + 1 : fIndex, dB);
    // The position is copied from slider to slider and not worked out again from the dB value, so
    // the two faders stand at exactly the same height.
    MISetSliderValue(left ? *fRightSlider : *fLeftSlider, MISliderValue(*slider));
    showDB(left ? fRightInputField : fLeftInputField, dB);
  }
}

void MIAudioRecPartController::leftSliderMoved() { applyFader(true); }
void MIAudioRecPartController::rightSliderMoved() { applyFader(false); }

void MIAudioRecPartController::applyField(bool left) {
  QLineEdit* field = left ? fLeftInputField : fRightInputField;
  // Any finite number is sent as typed, as the mixer's fields do: beyond the fader's range
  // the slider stands at its end. A text that is no number keeps the input's attenuation.
  const std::optional<float> typed = mi_rv::ParseTypedValue(field->text().toStdString());
  // When the text is no number, the manager's present value takes its place and still passes
  // through the steps below, so with Lock on the other side is set to it too.
  const float dB = typed ? *typed : fAudioManager->GetInputAttenuationDB(left ? fIndex : fIndex + 1);
  fAudioManager->SetInputAttenuationDB(left ? fIndex : fIndex + 1, dB);
  setSliderFromDB(left ? fLeftSlider : fRightSlider, dB);
  // With Lock on, typing -6 on the left sends -6 to both inputs, moves both sliders and shows
  // "-6.00" on the right. A left field with no right input stops here.
  if (!fLockButton->isChecked() || (left && !fHasRightInput)) return;
  fAudioManager->SetInputAttenuationDB(left ? fIndex + 1 : fIndex, dB);
  setSliderFromDB(left ? fRightSlider : fLeftSlider, dB);
  showDB(left ? fRightInputField : fLeftInputField, dB);
}

void MIAudioRecPartController::leftInputFieldModified() { applyField(true); }
void MIAudioRecPartController::rightInputFieldModified() { applyField(false); }

void MIAudioRecPartController::zeroButtonPressed() {
  if (fHasRightInput) {
    // The slider is set first because rightSliderMoved reads its value from there. Both sides are
    // handled in turn, so they go to 0 dB whether Lock is on or off.
    setSliderFromDB(fRightSlider, 0.0f);
    rightSliderMoved();
  }
  setSliderFromDB(fLeftSlider, 0.0f);
  leftSliderMoved();
}

float MIAudioRecPartController::meterValue(long input) const {
  if (!fAudioManager->IsInputEnabled(input)) return 0.0f;
  // The VU level is scaled down by 100 for the meter view: a level of 75 gives 0.75. A disabled
  // input returned 0 above without its level being read.
  return MEMixingInfo::dBToVULevel(fAudioManager->GetInputDBFSValue(input)) * 0.01f;
}

float MIAudioRecPartController::getLeftVUMeterValue() const { return meterValue(fIndex); }

float MIAudioRecPartController::getRightVUMeterValue() const {
  return fHasRightInput ? meterValue(fIndex + 1) : 0.0f;
}

// Keeps the flag and the light in step. Other methods test the flag and not isChecked, because a
// click has already toggled the light by the time its handler runs. True means clear.
void MIAudioRecPartController::setOverloadState(bool left, bool clear) {
  (left ? fLeftOverloadButtonIsOn : fRightOverloadButtonIsOn) = clear;
  (left ? fLeftOverloadButton : fRightOverloadButton)->setChecked(clear);
}

void MIAudioRecPartController::updateVUMeters() {
  // A meter that is hidden or fully covered is not redrawn, but the overload check below still
  // runs for it.
  if (!fLeftVUMeter->visibleRegion().isEmpty()) fLeftVUMeter->setLevelAndDisplay(getLeftVUMeterValue());
  if (fHasRightInput && !fRightVUMeter->visibleRegion().isEmpty())
    fRightVUMeter->setLevelAndDisplay(getRightVUMeterValue());
  for (bool left : {true, false}) {
    if (!left && !fHasRightInput) break;
    const bool clipped = fAudioManager->IsInputSaturated(left ? fIndex : fIndex + 1);
    const bool isOn = left ? fLeftOverloadButtonIsOn : fRightOverloadButtonIsOn;
    // Acts just when the manager's report and the light disagree, so a steady state costs no
    // widget updates at each tick.
    if (clipped && isOn) {
      setOverloadState(left, false);
      fOverloadButton->setEnabled(true);
    } else if (!clipped && !isOn) {
      setOverloadState(left, true);
      // Reset stays enabled while the other side is still red. If both are red and the left
      // clears, the right flag is still false and Reset stays on; when the right clears too, it
      // goes off.
      const bool otherShowsOverload = left ? !fRightOverloadButtonIsOn : !fLeftOverloadButtonIsOn;
      fOverloadButton->setEnabled(otherShowsOverload);
    }
  }
}

void MIAudioRecPartController::leftOverloadButtonPressed() {
  // The manager has to forget the overload as well. If it still reported one, the next
  // updateVUMeters would turn the light red again.
  fAudioManager->SetInputNotSaturated(fIndex);
  // The click clears the light (whatever state the click toggled it to).
  setOverloadState(true, true);
  // In a strip without a right input this flag stays true from prepareControls, so the left light
  // alone decides.
  if (fRightOverloadButtonIsOn) fOverloadButton->setEnabled(false);
}

void MIAudioRecPartController::rightOverloadButtonPressed() {
  if (!fHasRightInput) return;
  fAudioManager->SetInputNotSaturated(fIndex + 1);
  setOverloadState(false, true);
  if (fLeftOverloadButtonIsOn) fOverloadButton->setEnabled(false);
}

void MIAudioRecPartController::overloadButtonPressed() {
  // A side that shows no overload is skipped, so the manager is told to clear just the inputs
  // whose light is red.
  if (!fLeftOverloadButtonIsOn) {
    setOverloadState(true, true);
    leftOverloadButtonPressed();
  }
  if (fHasRightInput && !fRightOverloadButtonIsOn) {
    setOverloadState(false, true);
    rightOverloadButtonPressed();
  }
  fOverloadButton->setEnabled(false);
}

void MIAudioRecPartController::disableJoinAndEnable() {
  // Just the boxes that change the set of inputs are locked. Faders, fields and Lock stay usable,
  // so levels can still be set meanwhile.
  fJoinCheckbox->setEnabled(false);
  fLeftEnableCheckbox->setEnabled(false);
  fRightEnableCheckbox->setEnabled(false);
}

void MIAudioRecPartController::enableJoinAndEnable() {
  fLeftEnableCheckbox->setEnabled(true);
  // Join and the right box were disabled in the constructor when there is no right input, and
  // unlocking must not undo that.
  if (!fHasRightInput) return;
  fJoinCheckbox->setEnabled(true);
  fRightEnableCheckbox->setEnabled(true);
}
