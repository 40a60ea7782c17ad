#pragma once
// One channel strip of the mixer: a real stereo output of the device, a stereo virtual
// output or a mono virtual output of a document's mixing model. It shows the output's
// name, two faders with their values in dB, the pan (virtual outputs), mute, solo, the
// stereo lock, the real output a virtual output feeds, two level meters with clip lights
// and the button that clears them.
//
// Every change the user makes goes through a mixer command, which applies it to the
// mixing model at once and never reaches the undo stack; most are also logged. A fader or
// pan drag keeps one command for the whole drag, applying each move, and runs it once at
// the release. GUI thread only: the meters are refreshed by the mixer's meter clock.

#include <QComboBox>
#include <QObject>
#include <QPointer>

#include <functional>
#include <string>

#include "Source/MI/Model/MIMixerRules.h"
#include "Source/MI/_Commands/MIMixerCommands.h"

class MIContinuousSlider;
class MIVUMeterView;
class MEMixingInfo;
class QPaintEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;
class TVostDoc;

// The routing popup of a strip: a name longer than its face leaves out its middle, so that
// the output's numbers at its end stay in sight; the list shows every name whole.
class MIRoutingPopup final : public QComboBox {
 public:
  using QComboBox::QComboBox;
  // The width the face has for its text, and the current item as the face shows it.
  int faceRoom() const;
  QString faceText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class MIMixerPartController : public QObject {
 public:
  static constexpr int kStripWidth = 100;
  static constexpr int kStripHeight = 340;

  // The strip of output `index` of that kind; its view is made as a child of `container`.
  MIMixerPartController(TVostDoc* doc, MIMixerStripKind kind, long index, QWidget* container);
  ~MIMixerPartController() override;

  // Where the log lines go (the user-command log unless replaced); returns the previous.
  using LogSink = std::function<void(const std::string&)>;
  static LogSink setLogSink(LogSink sink);

  MIMixerStripKind kind() const { return fKind; }
  bool isRAO() const { return fKind == MIMixerStripKind::kRealOutput; }
  bool isStereo() const { return fKind != MIMixerStripKind::kMonoVirtual; }
  long index() const { return fRAOVAOIndex; }
  QWidget* view() const { return fMixerPartView; }
  void setTitle(const QString& title);
  void removeFromSuperview();
  // Called after each change the strip makes to the mixing model: the mixing model is saved
  // with the document, so a change leaves the document to be saved (its undo stack alone).
  void setDocumentEdited(std::function<void()> edited) { fDocumentEdited = std::move(edited); }

  // ---- from the engine, through the mixer ----
  void leftSliderChanged();
  void rightSliderChanged();
  void setSoloAndMuteButtonState(bool enable);
  void labelDidChanged();
  // One tick of the meter clock: meters whose level changed repaint, clip lights follow
  // the mixing model's flags. Returns the number of meters that repainted.
  int updateVUMeters();
  float getLeftVUMeterValue() const;
  float getRightVUMeterValue() const;
  void buildPopupMenu();

  // ---- user actions (the controls' targets) ----
  void leftSliderMoved();
  void rightSliderMoved();
  void panSliderMoved();
  void leftInputFieldModified();
  void rightInputFieldModified();
  void muteButtonPressed();
  void soloButtonPressed();
  void lockButtonPressed();
  void zeroButtonPressed();
  void physicalOutputChanged();
  void labelChanged();
  void leftOverloadButtonPressed();
  void rightOverloadButtonPressed();
  void overloadButtonPressed();

  // ---- the controls (outlets) ----
  QWidget* fMixerPartView = nullptr;
  QLabel* fTitleText = nullptr;
  QLineEdit* fLabelText = nullptr;
  MIContinuousSlider* fLeftSlider = nullptr;
  MIVUMeterView* fLeftVUMeter = nullptr;
  QToolButton* fLeftOverloadButton = nullptr;
  QLineEdit* fLeftInputField = nullptr;
  MIContinuousSlider* fPanSlider = nullptr;
  MIContinuousSlider* fRightSlider = nullptr;
  MIVUMeterView* fRightVUMeter = nullptr;
  QToolButton* fRightOverloadButton = nullptr;
  QLineEdit* fRightInputField = nullptr;
  MIRoutingPopup* fPhysicalOutputButton = nullptr;
  QPushButton* fSoloButton = nullptr;
  QPushButton* fMuteButton = nullptr;
  QPushButton* fLockButton = nullptr;
  QPushButton* fZeroButton = nullptr;
  QPushButton* fOverloadButton = nullptr;

  // The clip lights as the meter pass and the user left them.
  const mi_mixer::ClipIndicators& clipIndicators() const { return fClip; }
  // The drag command in progress, null between drags.
  const MIMixerCommand* pendingCommand() const { return fCommand.get(); }
  // How many commands this strip has run (each action, each finished drag).
  int commandsExecuted() const { return fCommandsExecuted; }

 private:
  void buildView(QWidget* container);
  void awakeFromNib();
  MEMixingInfo* mixing() const;
  float faderDB(bool left) const;
  void showFader(bool left, float dB);
  void sliderMoved(bool left);
  void inputFieldModified(bool left);
  void setFaderValue(MIMixerCommand& command, bool left, float value);
  void finishDragIfReleased(const MIContinuousSlider* slider);
  void run(MIMixerCommand& command, const std::string& logLine);
  void showClipIndicators();

  TVostDoc* fVostDoc = nullptr;
  std::function<void()> fDocumentEdited;
  MIMixerStripKind fKind;
  long fRAOVAOIndex = 0;
  mi_mixer::ClipIndicators fClip;
  VostObjCPtr<MIMixerCommand> fCommand;
  int fCommandsExecuted = 0;
  QMetaObject::Connection fLabelConnection;
};
