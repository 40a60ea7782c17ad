#pragma once
// The Preferences window: every control shows one value of the shared preferences and
// writes it back the moment it is used, so there is no OK and no Cancel, only Close. Changes
// the timelines show are redrawn at once. The window is made for each showing, runs modally
// and is gone when it closes (Close, its close box or Escape); whoever showed it saves the
// preferences afterwards.
//
// The audio group lists the devices present when the window opens (and again whenever
// the engine says the output device changed), replaces stored devices that have gone by
// the defaults, and moves the engine's output at once when another output is chosen,
// keeping the buffer size the engine grants. The buffer sliders show the sizes the devices
// run at (with the output's latency) and cannot be moved. Without a player the group stays
// usable.
//
// Controls carry the names of the preferences they show as object names ("fSnapHGridCheckBox",
// "fUndoStackDepthSlider", ...), so tests and scripts find them. GUI thread only.

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Movie/QTAtomContainer.h"
#include "Source/MI/Model/MIObjCProxyListener.h"

class MIAudioOutputPort;
class MIPreferences;
class QButtonGroup;
class QCheckBox;
class QColor;
class QColorDialog;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class ZzBroadcaster;

// What the window reaches outside the preferences; each may stay empty.
struct MIPreferencesWindowHooks {
  std::function<void()> redrawAllMainWindows;
  // The time palette and every ruler follow the time display.
  std::function<void()> timeDisplayChanged;
  // Empties the undo stack of the current document.
  std::function<void()> purgeUndoStack;
  // The mixer's meters stop before the output device changes and its strips are rebuilt
  // after.
  std::function<void()> stopMixerMeters;
  std::function<void()> updateMixer;
  // After every change of output device: whether a player runs now.
  std::function<void(bool hasPlayer)> playerChanged;
  // The engine's devices and output; null leaves the audio group empty.
  MIAudioOutputPort* audio = nullptr;
  // Where the engine says the output device changed (1988); null: nowhere.
  ZzBroadcaster* deviceNotifications = nullptr;
  // Lets the user choose a two-source effect in `desc`; true when accepted. Empty: the
  // effect parameter dialog.
  std::function<bool(QTAtomContainer& desc)> chooseTransition;
  // The display name of the description's effect. Empty: the engine's list of effects.
  std::function<std::string(QTAtomContainer desc)> effectName;
};

class MIPreferencesController final : public QObject, public MINotificationTarget {
 public:
  // Builds the window over the preferences and fills it in (the device repair may show
  // its alert here).
  MIPreferencesController(MIPreferences& preferences, MIPreferencesWindowHooks hooks, QWidget* parent = nullptr);
  ~MIPreferencesController() override;
  MIPreferencesController(const MIPreferencesController&) = delete;
  MIPreferencesController& operator=(const MIPreferencesController&) = delete;

  // Shows the window modally and returns when it is closed.
  static void showPreferences(MIPreferences& preferences, MIPreferencesWindowHooks hooks, QWidget* parent = nullptr);

  QDialog* window() const { return fWindow.get(); }
  // Runs the window's modal loop until it closes.
  void runModal();

  // The device notification: the device pop-ups are filled again.
  void notificationReceived(unsigned long code, void* param) override;
  // The stored codes of the device pop-ups' items, while the window is open.
  const std::vector<std::string>& outputDevicesStringCodes() const { return fOutputDevicesStringCodes; }
  const std::vector<std::string>& inputDevicesStringCodes() const { return fInputDevicesStringCodes; }

  // Actions, as the controls send them.
  void undoStackDepthSlid();
  void timeDisplayChanged(int tag);
  void formatPopupSelectedItemChanged();
  void audioOutputDevicePopUp();
  void audioInputDevicePopUp();
  // Either buffer-size slider moved: refused, the slider put back.
  void audioBufferSizeSlider(QSlider* slider);
  void durationTextFieldChanged();
  void durationSCTextFieldChanged();
  void speedSliderChanged();
  void speedTextFieldChanged();
  void setIsFixed();
  void setIsAutomatic();
  void setDefaultTransition();
  void perfWorkspaceBGColor(const QColor& color);

 private:
  void build();
  void awakeFromNib();
  void fillDlgWithSnapAndGridValues();
  void fillDlgWithPerformanceValues();
  void fillDlgWithUndoStackValues();
  void fillDlgWithStackingMethodValues();
  void fillDlgWithAudioDeviceValues();
  void fillDlgWithMiscValues();
  void fillDlgWithTextClipValues();
  void fillDlgWithStillClipValues();
  void fillDlgWithPlaybackQualityValues();
  void fillDlgWithReferenceStyle();
  void fillDlgWithDefaultTransition();
  void showWorkspaceColor();
  void redrawAllMainWindows();
  void windowShouldClose();
  std::string effectNameOf(QTAtomContainer desc) const;

 public:
  // The controls, by the preference they show.
  QCheckBox* fSnapHGridCheckBox = nullptr;
  QCheckBox* fSnapHObjCheckBox = nullptr;
  QCheckBox* fSnapHLocatorCheckBox = nullptr;
  QCheckBox* fSnapVGridCheckBox = nullptr;
  QCheckBox* fSnapVObjCheckBox = nullptr;
  QCheckBox* fGridShowVLinesCheckBox = nullptr;
  QCheckBox* fGridShowHLinesCheckBox = nullptr;
  QCheckBox* fGridShowVObjLinesCheckBox = nullptr;
  QCheckBox* fGridShowHObjLinesCheckBox = nullptr;
  QComboBox* fGridVSpacingPopUp = nullptr;
  QCheckBox* fPerfThumbsWhenPlayingCheckBox = nullptr;
  QCheckBox* fPerfShadowsAroundObjectsCheckBox = nullptr;
  QCheckBox* fPerfUniformBackgroundCheckBox = nullptr;
  QCheckBox* fPerfMovingTitlesCheckBox = nullptr;
  QPushButton* fWorkspaceBackgroundColor = nullptr;
  QSlider* fUndoStackDepthSlider = nullptr;
  QLabel* fUndoStackDepthCaption = nullptr;
  QPushButton* fPurgeUndoStackButton = nullptr;
  QRadioButton* fStackVerticallyRadioButton = nullptr;
  QRadioButton* fStackHorizontallyRadioButton = nullptr;
  QRadioButton* fStackAlwaysAskRadioButton = nullptr;
  // Ids are the tags 1 (SMPTE) and 2 (bars and beats).
  QButtonGroup* fTimeDisplayMatrix = nullptr;
  QComboBox* fAudioOutputDevicePopUp = nullptr;
  QSlider* fAudioOutputBufferSizeSlider = nullptr;
  QLabel* fAudioOutputBufferSizeTextBox = nullptr;
  QComboBox* fAudioInputDevicePopUp = nullptr;
  QSlider* fAudioInputBufferSizeSlider = nullptr;
  QLabel* fAudioInputBufferSizeTextBox = nullptr;
  QCheckBox* fAskNewDocProperties = nullptr;
  QSpinBox* fTempo = nullptr;
  QSpinBox* fSignatureNum = nullptr;
  QSpinBox* fSignatureDen = nullptr;
  QComboBox* fHorizontalGridSpacing = nullptr;
  QComboBox* fRenderFormatMenu = nullptr;
  QLabel* fRenderImageSizeTextField = nullptr;
  QLabel* fRenderFrameRateTextField = nullptr;
  QRadioButton* fFixed = nullptr;
  QRadioButton* fAutomatic = nullptr;
  QSpinBox* fSeconds = nullptr;
  QSpinBox* fMinutes = nullptr;
  QSpinBox* fTenth = nullptr;
  QSlider* fSpeedSlider = nullptr;
  QLineEdit* fSpeedTextField = nullptr;
  QSpinBox* fSCSeconds = nullptr;
  QSpinBox* fSCMinutes = nullptr;
  QSpinBox* fSCTenth = nullptr;
  QCheckBox* fHighQualityCheckbox = nullptr;
  QCheckBox* fSingleFieldCheckbox = nullptr;
  QRadioButton* fReferenceExternalFilesRadio = nullptr;
  QRadioButton* fCopyExternalFilesRadio = nullptr;
  QRadioButton* fAutomaticCrossFadeRadio = nullptr;
  QRadioButton* fFixedCrossFadeRadio = nullptr;
  QLabel* fDefaultTransitionText = nullptr;
  QPushButton* fDefaultTransitionButton = nullptr;
  QPointer<QColorDialog> fColorPanel;

 private:
  MIPreferences& fPrefs;
  MIPreferencesWindowHooks fHooks;
  std::unique_ptr<QDialog> fWindow;
  std::unique_ptr<MIObjCProxyListener> fDeviceListener;
  // While the controls are filled in, their signals store nothing.
  bool fFilling = false;
  // A buffer-size slider's refusal waits to be shown.
  bool fBufferRefusalPending = false;
  // The codes of the device pop-ups' items, from fill-in until the window closes.
  std::vector<std::string> fOutputDevicesStringCodes;
  std::vector<std::string> fInputDevicesStringCodes;
};
