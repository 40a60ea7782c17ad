#pragma once
// The settings dialogs of the destructive audio edits: fade (attenuation and curve), gain,
// normalize (level and one peak for all clips), and the three length dialogs of the
// resampler, the time stretcher and the simple resampler. They only collect values; the
// caller copies them into the processor's parameters.
//
// Values are checked here: a gain or level outside -96 .. +48 dB or not a number keeps OK
// disabled; the fade attenuation is clamped into 0 .. 96 dB when the field is confirmed and
// again on OK; a length is a 64-bit count from 1 to 2^40 frames, else OK is disabled.

#include <QDialog>
#include <cstdint>

#include "OfflineProcessing/OfflineAudioProcessorDialogs.h"
#include "Source/Vost/VostTime.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class MIOfflineAudioProcessingFadeInDlgController : public QDialog {
public:
  MIOfflineAudioProcessingFadeInDlgController();

  // Confirming the field (Return or leaving it): its number, clamped into 0 .. 96 dB.
  void boxValueChanged();
  void fadeTypeChanged();
  void okClicked();
  void cancelClicked();

  float getAttenuationDBValue() const { return fDBValue; }
  int getFadeType() const { return fFadeType; }
  bool getProceed() const { return fProceed; }
  QLineEdit* dbValueEditBox() const { return fDBValueEditBox; }
  QComboBox* curvePopUp() const { return fCurvePopUp; }
  QPushButton* okButton() const { return fOK; }

private:
  QLineEdit* fDBValueEditBox = nullptr;
  QComboBox* fCurvePopUp = nullptr;
  QPushButton* fOK = nullptr;
  float fDBValue = 60.0f;
  int fFadeType = 0;
  bool fProceed = false;
};

// The gain and the normalize dialogs: one dB field checked on every keystroke.
class MIOfflineAudioProcessingGainDlgController : public QDialog {
public:
  MIOfflineAudioProcessingGainDlgController();

  void okClicked();
  void cancelClicked();
  float getGainDBValue() const { return fDBValue; }
  bool getProceed() const { return fProceed; }
  QLineEdit* dbValueEditBox() const { return fDBValueEditBox; }
  QPushButton* okButton() const { return fOK; }

protected:
  QLineEdit* fDBValueEditBox = nullptr;
  QPushButton* fOK = nullptr;
  float fDBValue = -3.0f;
  bool fProceed = false;
};

class MIOfflineAudioProcessingNormalizeDlgController : public MIOfflineAudioProcessingGainDlgController {
public:
  MIOfflineAudioProcessingNormalizeDlgController();

  void normalizeAcrossAllCheckBoxClicked();
  bool isAcrossAllClips() const { return bIsAcrossAllClips; }
  float getDBVal() const { return fDBValue; }
  bool proceed() const { return fProceed; }
  QCheckBox* normalizeAcrossAllCheckBox() const { return fNormalizeAcrossAllCheckBox; }

private:
  QCheckBox* fNormalizeAcrossAllCheckBox = nullptr;
  bool bIsAcrossAllClips = true;
};

// The three length dialogs. The relative field is a percentage of the old length, or for
// the simple resampler the factor new / old.
class MIOfflineAudioLengthController : public QDialog {
public:
  enum class Kind { kResample, kTimeStretch, kDirtyResampler };
  explicit MIOfflineAudioLengthController(Kind kind);

  void setOrigDuration(VostTime d);
  // Stored without changing the pop-up's selection.
  void setAlgoType(int type) { fAlgoType = type; }
  void selectAlgo();
  void clickedOK();
  void clickedCancel();

  bool wasCancelled() const { return fWasCancelled; }
  VostTime getDuration() const { return fNewDuration; }
  int getAlgoType() const { return fAlgoType; }

  QLineEdit* newNbSamples() const { return fNewNbSamples; }
  QLineEdit* newPercentOfOrigDuration() const { return fNewPercentOfOrigDuration; }
  QLineEdit* origNbSamples() const { return fOrigNbSamples; }
  QComboBox* algoPopUp() const { return fAlgoPopUp; }
  QPushButton* okButton() const { return fOK; }

private:
  // A user's edit of one field: the new length from it, then every other field.
  void controlTextDidChange(QLineEdit* field);
  void updateView(QLineEdit* changed);
  double relativeOf(VostTime length) const;

  Kind fKind;
  QLineEdit* fNewNbSamples = nullptr;
  QLineEdit* fNewPercentOfOrigDuration = nullptr;
  QLineEdit* fOrigNbSamples = nullptr;
  QComboBox* fAlgoPopUp = nullptr;
  QPushButton* fOK = nullptr;
  bool fWasCancelled = true;
  VostTime fNewDuration = 0;
  VostTime fOrigDuration = 0;
  int fAlgoType = 0;
};

// The entries the offline processors call; every one but insert silence, which the shell
// keeps.
bool MIRunGainDialog(float* gainDB);
bool MIRunFadeDialog(const char* title, float* attenuationDB, int32_t* fadeType);
bool MIRunNormalizeDialog(bool* acrossAllClips, float* levelDB);
// layout: "MIOfflineAudioResample", "MIOfflineAudioTimeStretch" or
// "MIOfflineAudioDirtyResampler".
bool MIRunDurationDialog(const char* layout, VostTime origDuration, VostTime* newDuration, int32_t* algorithm);
