#pragma once
// One strip of the audio recorder: a pair of device inputs (the left input `index`, the
// right one index + 1), each with its enable box, attenuation fader and field in dB, level
// meter and overload indicator; a join box (the pair as one stereo file), a lock (a change
// of one side's attenuation applies to both), a zero button and an overload reset. Every
// setting lives in the recording manager: the strip reads them in prepareControls and
// writes them when a control changes. The manager refuses input changes while recording;
// the strip then shows the manager's state again.
//
// The last strip of a device with an odd number of inputs has no right input: its right
// side is hidden and never reaches the manager.
//
// An overload indicator has two states: 1 clear, 0 an overload seen and latched (until the
// user clicks it or the reset button). Main thread only: the recorder's meter clock calls
// updateVUMeters on it.

#include <QWidget>

class MEAudioRecordManager;
class MIContinuousSlider;
class MIVUMeterView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class MIAudioRecPartController : public QWidget {
 public:
  static constexpr int kWidth = 100;
  static constexpr int kHeight = 252;

  MIAudioRecPartController(long index, bool hasRightInput, MEAudioRecordManager* manager, QWidget* parent = nullptr);

  long index() const { return fIndex; }
  bool hasRightInput() const { return fHasRightInput; }
  void setTitle(const QString& title);

  // Reads the manager's settings into the controls.
  void prepareControls();

  // ---- actions ----
  void enableInput(bool left);
  void joinInputs();
  void leftSliderMoved();
  void rightSliderMoved();
  void leftInputFieldModified();
  void rightInputFieldModified();
  void zeroButtonPressed();
  void leftOverloadButtonPressed();
  void rightOverloadButtonPressed();
  void overloadButtonPressed();

  // Meter levels from 0 to 1; 0 for a disabled input.
  float getLeftVUMeterValue() const;
  float getRightVUMeterValue() const;
  void updateVUMeters();

  // Recording starts / ends: the enable and join boxes follow.
  void disableJoinAndEnable();
  void enableJoinAndEnable();

  // ---- controls (for the recorder and tests) ----
  QLabel* titleText() const { return fTitleText; }
  MIContinuousSlider* leftSlider() const { return fLeftSlider; }
  MIContinuousSlider* rightSlider() const { return fRightSlider; }
  MIVUMeterView* leftVUMeter() const { return fLeftVUMeter; }
  MIVUMeterView* rightVUMeter() const { return fRightVUMeter; }
  QPushButton* leftOverloadButton() const { return fLeftOverloadButton; }
  QPushButton* rightOverloadButton() const { return fRightOverloadButton; }
  QLineEdit* leftInputField() const { return fLeftInputField; }
  QLineEdit* rightInputField() const { return fRightInputField; }
  QCheckBox* leftEnableCheckbox() const { return fLeftEnableCheckbox; }
  QCheckBox* rightEnableCheckbox() const { return fRightEnableCheckbox; }
  QCheckBox* joinCheckbox() const { return fJoinCheckbox; }
  QPushButton* lockButton() const { return fLockButton; }
  QPushButton* zeroButton() const { return fZeroButton; }
  QPushButton* overloadButton() const { return fOverloadButton; }
  int leftOverloadState() const { return fLeftOverloadButtonIsOn ? 1 : 0; }
  int rightOverloadState() const { return fRightOverloadButtonIsOn ? 1 : 0; }

 private:
  struct Side;
  void enableSide(bool left, bool on);
  void setSliderFromDB(MIContinuousSlider* slider, float dB);
  void showDB(QLineEdit* field, float dB);
  void applyFader(bool left);
  void applyField(bool left);
  void setOverloadState(bool left, bool clear);
  float meterValue(long input) const;

  QLabel* fTitleText = nullptr;
  MIContinuousSlider* fLeftSlider = nullptr;
  MIContinuousSlider* fRightSlider = nullptr;
  MIVUMeterView* fLeftVUMeter = nullptr;
  MIVUMeterView* fRightVUMeter = nullptr;
  QPushButton* fLeftOverloadButton = nullptr;
  QPushButton* fRightOverloadButton = nullptr;
  QLineEdit* fLeftInputField = nullptr;
  QLineEdit* fRightInputField = nullptr;
  QCheckBox* fLeftEnableCheckbox = nullptr;
  QCheckBox* fRightEnableCheckbox = nullptr;
  QCheckBox* fJoinCheckbox = nullptr;
  QPushButton* fLockButton = nullptr;
  QPushButton* fZeroButton = nullptr;
  QPushButton* fOverloadButton = nullptr;
  bool fLeftOverloadButtonIsOn = true;
  bool fRightOverloadButtonIsOn = true;
  long fIndex;
  bool fHasRightInput;
  MEAudioRecordManager* fAudioManager;
};
