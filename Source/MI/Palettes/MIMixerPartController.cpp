/*
 * Builds one mixer strip in code and keeps its controls in step with one output of the document's
 * mixing model. User input arrives through Qt signals or slider actions, becomes a mixer command
 * and goes out through run, which logs it, executes it and tells the owner of the edit. Fader and
 * pan moves share one pending command until the slider is released. In the other direction, engine
 * notifications and meter ticks make the strip read the model again and set the controls. A
 * missing document or mixing model leaves the strip showing defaults.
 */
#include "Source/MI/Palettes/MIMixerPartController.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

#include "Source/MI/Model/MIRuroVudoriRules.h"
#include "Source/MI/Palettes/MIContinuousSliderValues.h"
#include "Source/MI/Palettes/MILevelMeterView.h"
#include "Source/MI/Shell/MINotificationHub.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/_ME/MEMixingInfo.h"
#include "Zz/ZzUserCommandLog.h"

namespace {

// One sink serves the whole process, so replacing it redirects the log lines of all strips at
// once. The static inside the function is made on first use, whatever the order in which other
// statics start. An empty function is allowed: run tests for it and drops the line.
MIMixerPartController::LogSink& Sink() {
  static MIMixerPartController::LogSink sink = [](const std::string& line) { LogUserCommand(line.c_str()); };
  return sink;
}

// QString::number ignores the user's locale, so -6.5 reads "-6.50" with a point everywhere.
QString DBText(float dB) { return QString::number(double(dB), 'f', 2); }

QPushButton* ToggleButton(const char* title, const char* name, QWidget* parent) {
  auto* button = new QPushButton(QString::fromLatin1(title), parent);
  button->setCheckable(true);
  button->setObjectName(QString::fromLatin1(name));
  // Without focus, a click here leaves the keyboard in the text field being edited, so the click
  // does not end that edit.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

// A clip light: checked shows a clip (the light's state 0), unchecked shows it clear.
QToolButton* ClipLight(const char* name, QWidget* parent) {
  auto* light = new QToolButton(parent);
  light->setCheckable(true);
  light->setObjectName(QString::fromLatin1(name));
  light->setFocusPolicy(Qt::NoFocus);
  light->setStyleSheet(QStringLiteral("QToolButton { background: #303030; border: 1px solid #808080; }"
                                      "QToolButton:checked { background: #ff2020; }"));
  return light;
}

// The routing popup of a 100-point strip shows its longest item whole ("system (1-2)"): a
// long name takes a smaller type, from the strip's 9 points down to 7; a name too long
// even then leaves out its middle, and is whole in the tooltip. The open list is as wide as
// its longest item.
void FitRoutingPopup(MIRoutingPopup& box) {
  int longest = 0;
  QFont font = box.font();
  // Each call starts again at 9 points, so a popup shrunk for a long name grows back once the name
  // is shortened. If the longest item measures 80 pixels at 9 points and the face has 70, the loop
  // goes on to 8. When no size fits, the font stays at 7 and faceText cuts the text.
  for (int points = 9; points >= 7; --points) {
    font.setPointSize(points);
    const QFontMetrics metrics(font);
    longest = 0;
    for (int i = 0; i < box.count(); ++i) longest = std::max(longest, metrics.horizontalAdvance(box.itemText(i)));
    // The font must be set before faceRoom is asked, because the style option it measures is
    // filled from the box as it stands.
    box.setFont(font);
    if (longest <= box.faceRoom()) break;
  }
  // Here longest is the width at the last size tried, which is the size the box kept. An empty box
  // gives 0, leaving only the margin and the scroll bar.
  box.view()->setMinimumWidth(longest + 8 + box.view()->verticalScrollBar()->sizeHint().width());
}

}  // namespace

// Asks the current style for the text field's rectangle, so the room allows for that style's frame
// and arrow. A field 60 pixels wide leaves 58. FitRoutingPopup picks the font by this width and
// faceText cuts to it, so both agree on what fits.
int MIRoutingPopup::faceRoom() const {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // The style draws the text a pixel inside each side of its field.
  return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width() - 2;
}

QString MIRoutingPopup::faceText() const {
  return fontMetrics().elidedText(currentText(), Qt::ElideMiddle, faceRoom());
}

void MIRoutingPopup::paintEvent(QPaintEvent*) {
  // As QComboBox paints its face, with the text cut in its middle.
  QStylePainter painter(this);
  painter.setPen(palette().color(QPalette::Text));
  QStyleOptionComboBox option;
  initStyleOption(&option);
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  // initStyleOption has put the whole item text in the option, so the cut text must replace it
  // afterwards and before the label is drawn. The item itself is untouched, which keeps the list
  // and the tooltip whole.
  option.currentText = faceText();
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

MIMixerPartController::LogSink MIMixerPartController::setLogSink(LogSink sink) {
  // The old sink is moved out and its place filled at once, so a caller can install its own for a
  // while and later hand back the one returned here.
  LogSink previous = std::move(Sink());
  Sink() = std::move(sink);
  return previous;
}

MIMixerPartController::MIMixerPartController(TVostDoc* doc, MIMixerStripKind kind, long index, QWidget* container)
    : fVostDoc(doc), fKind(kind), fRAOVAOIndex(index) {
  // The order matters: awakeFromNib fills, and for a real output deletes, controls that buildView
  // has to make first.
  buildView(container);
  awakeFromNib();
}

MIMixerPartController::~MIMixerPartController() {
  // Stops label notifications before the view goes, since their handler touches the routing popup.
  // Real outputs never made the connection, and disconnecting an empty one does nothing.
  QObject::disconnect(fLabelConnection);
  // The strip deletes its view, and the controls go with it as the view's children. The view also
  // has a Qt parent, and this plain pointer is not cleared if that parent deletes it, so the strip
  // must go, or be taken out by removeFromSuperview, before its container does.
  delete fMixerPartView;
}

MEMixingInfo* MIMixerPartController::mixing() const {
  // Looked up at each use and not kept, so callers get the document's present model. The result
  // can be null, and each caller that uses it tests for that.
  return fVostDoc != nullptr ? fVostDoc->GetMixingInfo() : nullptr;
}

void MIMixerPartController::removeFromSuperview() {
  // Qt hides a widget when its parent is taken away. The view stays alive and still belongs to the
  // strip, whose destructor deletes it.
  if (fMixerPartView != nullptr) fMixerPartView->setParent(nullptr);
}

// A title wider than the strip is cut with an ellipsis; the whole title is the tooltip.
void MIMixerPartController::setTitle(const QString& title) {
  fTitleText->setText(fTitleText->fontMetrics().elidedText(title, Qt::ElideMiddle, fTitleText->width()));
  fTitleText->setToolTip(title);
}

// The strip's layout, y downwards, 100 points wide.
void MIMixerPartController::buildView(QWidget* container) {
  auto* v = new QWidget(container);
  fMixerPartView = v;
  v->setObjectName(QStringLiteral("mixerStrip"));
  v->setFixedSize(kStripWidth, kStripHeight);
  v->setAutoFillBackground(true);
  QFont small = v->font();
  small.setPointSize(9);

  fTitleText = new QLabel(v);
  fTitleText->setObjectName(QStringLiteral("title"));
  fTitleText->setGeometry(2, 2, 96, 16);
  fTitleText->setAlignment(Qt::AlignCenter);
  QFont titleFont = small;
  titleFont.setPointSize(8);
  fTitleText->setFont(titleFont);

  fLabelText = new QLineEdit(v);
  fLabelText->setObjectName(QStringLiteral("label"));
  fLabelText->setGeometry(2, 20, 96, 20);

  fPhysicalOutputButton = new MIRoutingPopup(v);
  fPhysicalOutputButton->setObjectName(QStringLiteral("routing"));
  fPhysicalOutputButton->setGeometry(2, 42, 96, 22);
  fPhysicalOutputButton->setFont(small);

  fPanSlider = new MIContinuousSlider(Qt::Horizontal, v);
  fPanSlider->setObjectName(QStringLiteral("pan"));
  fPanSlider->setGeometry(6, 66, 88, 18);
  // The slider runs from 0 to 2 while the model's pan is centred on 0: awakeFromNib adds 1 and
  // panSliderMoved takes it off again. A pan of -0.5 therefore stands at 0.5, and the centre at 1.
  MISetSliderRange(*fPanSlider, 0.0, 2.0);

  fMuteButton = ToggleButton("M", "mute", v);
  fMuteButton->setGeometry(2, 86, 31, 22);
  fSoloButton = ToggleButton("S", "solo", v);
  fSoloButton->setGeometry(34, 86, 32, 22);
  fLockButton = ToggleButton("L", "lock", v);
  fLockButton->setGeometry(67, 86, 31, 22);

  fLeftOverloadButton = ClipLight("leftClip", v);
  fLeftOverloadButton->setGeometry(18, 112, 20, 10);
  fOverloadButton = new QPushButton(QStringLiteral("R"), v);
  fOverloadButton->setObjectName(QStringLiteral("clipReset"));
  fOverloadButton->setGeometry(40, 110, 20, 14);
  fOverloadButton->setFont(small);
  fOverloadButton->setFocusPolicy(Qt::NoFocus);
  fRightOverloadButton = ClipLight("rightClip", v);
  fRightOverloadButton->setGeometry(62, 112, 20, 10);

  fLeftSlider = new MIContinuousSlider(Qt::Vertical, v);
  fLeftSlider->setObjectName(QStringLiteral("leftFader"));
  fLeftSlider->setGeometry(2, 128, 18, 180);
  // Both faders work on a scale of 0 to 100, not in dB. MEMixingInfo converts between the two
  // wherever a dB text is shown or typed.
  MISetSliderRange(*fLeftSlider, 0.0, 100.0);
  fLeftVUMeter = new MIVUMeterView(v);
  fLeftVUMeter->setObjectName(QStringLiteral("leftMeter"));
  fLeftVUMeter->setGeometry(22, 128, 12, 180);
  fZeroButton = new QPushButton(QStringLiteral("0"), v);
  fZeroButton->setObjectName(QStringLiteral("zero"));
  fZeroButton->setGeometry(38, 208, 24, 20);
  fZeroButton->setFocusPolicy(Qt::NoFocus);
  fRightVUMeter = new MIVUMeterView(v);
  fRightVUMeter->setObjectName(QStringLiteral("rightMeter"));
  fRightVUMeter->setGeometry(66, 128, 12, 180);
  fRightSlider = new MIContinuousSlider(Qt::Vertical, v);
  fRightSlider->setObjectName(QStringLiteral("rightFader"));
  fRightSlider->setGeometry(80, 128, 18, 180);
  MISetSliderRange(*fRightSlider, 0.0, 100.0);

  fLeftInputField = new QLineEdit(v);
  fLeftInputField->setObjectName(QStringLiteral("leftDB"));
  fLeftInputField->setGeometry(2, 314, 47, 20);
  fLeftInputField->setFont(small);
  fRightInputField = new QLineEdit(v);
  fRightInputField->setObjectName(QStringLiteral("rightDB"));
  fRightInputField->setGeometry(51, 314, 47, 20);
  fRightInputField->setFont(small);

  fLeftSlider->action = [this](MIContinuousSlider&) { leftSliderMoved(); };
  fRightSlider->action = [this](MIContinuousSlider&) { rightSliderMoved(); };
  fPanSlider->action = [this](MIContinuousSlider&) { panSliderMoved(); };
  // A drag that ends where it began sends no last action: the drag's command still runs
  // once the release is over.
  for (MIContinuousSlider* slider : {fLeftSlider, fRightSlider, fPanSlider}) {
    connect(slider, &QSlider::sliderReleased, this, [this, slider] {
      // The zero timer waits for the next pass of the event loop, when the release has been fully
      // handled. If the last slider action already ran the command, finishDragIfReleased finds
      // none and returns. With the strip as context, the call is dropped if the strip is destroyed
      // first.
      QTimer::singleShot(0, this, [this, slider] { finishDragIfReleased(slider); });
    });
  }
  // Only Return applies a typed level; leaving the field by a click or Tab sends no command. The
  // name field below differs and also takes its text when it loses focus.
  connect(fLeftInputField, &QLineEdit::returnPressed, this, [this] { leftInputFieldModified(); });
  connect(fRightInputField, &QLineEdit::returnPressed, this, [this] { rightInputFieldModified(); });
  // Qt emits clicked for the user's clicks but not for setChecked, so the strip can show a state
  // from the model without running a command in return.
  connect(fMuteButton, &QPushButton::clicked, this, [this] { muteButtonPressed(); });
  connect(fSoloButton, &QPushButton::clicked, this, [this] { soloButtonPressed(); });
  connect(fLockButton, &QPushButton::clicked, this, [this] { lockButtonPressed(); });
  connect(fZeroButton, &QPushButton::clicked, this, [this] { zeroButtonPressed(); });
  connect(fPhysicalOutputButton, &QComboBox::activated, this, [this] { physicalOutputChanged(); });
  connect(fPhysicalOutputButton, &QComboBox::currentTextChanged, fPhysicalOutputButton, &QWidget::setToolTip);
  connect(fLabelText, &QLineEdit::editingFinished, this, [this] {
    // editingFinished comes on Return and again when the focus leaves, but the modified flag is
    // set only by the user's typing. Clearing it before labelChanged makes Return followed by a
    // click elsewhere rename the output once, and passing through the field rename nothing.
    if (fLabelText->isModified()) {
      fLabelText->setModified(false);
      labelChanged();
    }
  });
  connect(fLeftOverloadButton, &QToolButton::clicked, this, [this] { leftOverloadButtonPressed(); });
  connect(fRightOverloadButton, &QToolButton::clicked, this, [this] { rightOverloadButtonPressed(); });
  connect(fOverloadButton, &QPushButton::clicked, this, [this] { overloadButtonPressed(); });
}

void MIMixerPartController::awakeFromNib() {
  fClip = {};
  showClipIndicators();
  MEMixingInfo* m = mixing();
  // Without a model the strip keeps the state from buildView, and a real output's pan and routing
  // controls are not removed.
  if (m == nullptr) return;
  const long i = fRAOVAOIndex;
  long soloed = -1;
  switch (fKind) {
    case MIMixerStripKind::kRealOutput: soloed = m->GetSoloedStereoRAO(); break;
    case MIMixerStripKind::kStereoVirtual: soloed = m->GetSoloedStereoVAO(); break;
    case MIMixerStripKind::kMonoVirtual: soloed = m->GetSoloedMonoVAO(); break;
  }
  fSoloButton->setChecked(soloed == i);
  // -1 means that no output of this kind is soloed. With output 2 soloed, strip 2 is checked and
  // stays enabled so that it can be released, while strip 0 is unchecked and disabled.
  fSoloButton->setEnabled(soloed == -1 || soloed == i);
  switch (fKind) {
    case MIMixerStripKind::kRealOutput:
      // A real output has neither pan nor routing.
      delete fPhysicalOutputButton;
      fPhysicalOutputButton = nullptr;
      delete fPanSlider;
      fPanSlider = nullptr;
      fLockButton->setChecked(m->GetStereoRAOLock(i));
      fMuteButton->setChecked(m->IsStereoRAOMuted(i));
      fLabelText->setText(QString::fromUtf8(m->GetStereoRAOName(i)));
      break;
    case MIMixerStripKind::kStereoVirtual:
      fLockButton->setChecked(m->GetStereoVAOLock(i));
      fMuteButton->setChecked(m->IsStereoVAOMuted(i));
      MISetSliderValue(*fPanSlider, m->GetStereoVAOPanning(i) + 1.0);
      fLabelText->setText(QString::fromUtf8(m->GetStereoVAOName(i)));
      break;
    case MIMixerStripKind::kMonoVirtual:
      // A mono output has one level for both faders, so its lock is shown on and cannot be
      // changed.
      fLockButton->setChecked(true);
      fLockButton->setEnabled(false);
      fMuteButton->setChecked(m->IsMonoVAOMuted(i));
      MISetSliderValue(*fPanSlider, m->GetMonoVAOPanning(i) + 1.0);
      fLabelText->setText(QString::fromUtf8(m->GetMonoVAOName(i)));
      break;
  }
  // The mute button shows the output's own state, enabled, until the next solo notification
  // greys it out.
  QFont labelFont = fLabelText->font();
  labelFont.setPointSize(11);
  fLabelText->setFont(labelFont);
  fLabelText->setModified(false);
  showFader(true, faderDB(true));
  showFader(false, faderDB(false));
  if (!isRAO()) {
    buildPopupMenu();
    // Only virtual outputs list the real outputs' names, so only they listen for a rename.
    if (auto* hub = MINotificationHub::instance())
      fLabelConnection = connect(hub, &MINotificationHub::mixerLabelChanged, this, [this] { labelDidChanged(); });
  }
}

// A mono output has a single fader, so both sides return the same value. Without a model the
// result is 0 dB.
float MIMixerPartController::faderDB(bool left) const {
  const MEMixingInfo* m = mixing();
  if (m == nullptr) return 0.0f;
  switch (fKind) {
    case MIMixerStripKind::kRealOutput: return m->GetStereoRAOFaderDB(fRAOVAOIndex, left);
    case MIMixerStripKind::kStereoVirtual: return m->GetStereoVAOFaderDB(fRAOVAOIndex, left);
    case MIMixerStripKind::kMonoVirtual: return m->GetMonoVAOFaderDB(fRAOVAOIndex);
  }
  return 0.0f;
}

void MIMixerPartController::showFader(bool left, float dB) {
  MISetSliderValue(*(left ? fLeftSlider : fRightSlider), MEMixingInfo::dBToFaderValue(dB));
  (left ? fLeftInputField : fRightInputField)->setText(DBText(dB));
}

// The engine's notification carries no value here: the level is read from the model, and slider
// and dB text are set from that one reading so that they cannot disagree.
void MIMixerPartController::leftSliderChanged() { showFader(true, faderDB(true)); }
void MIMixerPartController::rightSliderChanged() { showFader(false, faderDB(false)); }

// While disabled, the mute button is shown pressed whatever the output's own mute is. Enabling
// must therefore read the mute from the model again, or the forced mark would remain. Without a
// model, enabling leaves the mark as it is.
void MIMixerPartController::setSoloAndMuteButtonState(bool enable) {
  const MEMixingInfo* m = mixing();
  if (enable && m != nullptr) {
    bool muted = false;
    switch (fKind) {
      case MIMixerStripKind::kRealOutput: muted = m->IsStereoRAOMuted(fRAOVAOIndex); break;
      case MIMixerStripKind::kStereoVirtual: muted = m->IsStereoVAOMuted(fRAOVAOIndex); break;
      case MIMixerStripKind::kMonoVirtual: muted = m->IsMonoVAOMuted(fRAOVAOIndex); break;
    }
    fMuteButton->setChecked(muted);
  } else if (!enable) {
    fMuteButton->setChecked(true);
  }
  fMuteButton->setEnabled(enable);
  fSoloButton->setEnabled(enable);
}

void MIMixerPartController::labelDidChanged() { buildPopupMenu(); }

void MIMixerPartController::buildPopupMenu() {
  if (fPhysicalOutputButton == nullptr) return;
  const MEMixingInfo* m = mixing();
  // Items are added in order from 0, so an item's position is the real output's number, which
  // physicalOutputChanged relies on. Clearing and selecting here do not emit activated, so a
  // rebuild never runs a routing command; it does refresh the tooltip through currentTextChanged.
  fPhysicalOutputButton->clear();
  if (m == nullptr) return;
  const long count = m->GetMaxStereoRAOCount();
  for (long j = 0; j < count; ++j)
    fPhysicalOutputButton->addItem(QString::fromStdString(mi_mixer::RoutingItemTitle(j, m->GetStereoRAOName(j))));
  if (count > 0) {
    const long fed = fKind == MIMixerStripKind::kStereoVirtual ? m->GetStereoRAOForStereoVAO(fRAOVAOIndex)
                                                                : m->GetStereoRAOForMonoVAO(fRAOVAOIndex);
    fPhysicalOutputButton->setCurrentIndex(static_cast<int>(fed));
  }
  FitRoutingPopup(*fPhysicalOutputButton);
}

float MIMixerPartController::getLeftVUMeterValue() const {
  const MEMixingInfo* m = mixing();
  if (m == nullptr) return 0.0f;
  float dBFS = kMESilentDBFS;
  switch (fKind) {
    case MIMixerStripKind::kRealOutput: dBFS = m->GetDBFSLevelForStereoRAO(fRAOVAOIndex, true); break;
    case MIMixerStripKind::kStereoVirtual: dBFS = m->GetDBFSLevelForStereoVAO(fRAOVAOIndex, true); break;
    case MIMixerStripKind::kMonoVirtual: dBFS = m->GetDBFSLevelForMonoVAO(fRAOVAOIndex); break;
  }
  // Scales the converted level for the meter view by a hundredth: 50 becomes 0.5.
  return MEMixingInfo::dBToVULevel(dBFS) * 0.01f;
}

float MIMixerPartController::getRightVUMeterValue() const {
  const MEMixingInfo* m = mixing();
  if (m == nullptr) return 0.0f;
  float dBFS = kMESilentDBFS;
  switch (fKind) {
    case MIMixerStripKind::kRealOutput: dBFS = m->GetDBFSLevelForStereoRAO(fRAOVAOIndex, false); break;
    case MIMixerStripKind::kStereoVirtual: dBFS = m->GetDBFSLevelForStereoVAO(fRAOVAOIndex, false); break;
    case MIMixerStripKind::kMonoVirtual: dBFS = m->GetDBFSLevelForMonoVAO(fRAOVAOIndex); break;
  }
  return MEMixingInfo::dBToVULevel(dBFS) * 0.01f;
}

int MIMixerPartController::updateVUMeters() {
  int repainted = 0;
  // The meters are set before the model is tested, so without a model they drop to 0 while the
  // clip lights stay as they were.
  if (fLeftVUMeter->setLevelAndDisplay(getLeftVUMeterValue())) ++repainted;
  if (fRightVUMeter->setLevelAndDisplay(getRightVUMeterValue())) ++repainted;
  const MEMixingInfo* m = mixing();
  if (m == nullptr) return repainted;
  bool left = false, right = false;
  switch (fKind) {
    case MIMixerStripKind::kRealOutput:
      left = m->IsStereoRAOSaturated(fRAOVAOIndex, true);
      right = m->IsStereoRAOSaturated(fRAOVAOIndex, false);
      break;
    case MIMixerStripKind::kStereoVirtual:
      left = m->IsStereoVAOSaturated(fRAOVAOIndex, true);
      right = m->IsStereoVAOSaturated(fRAOVAOIndex, false);
      break;
    case MIMixerStripKind::kMonoVirtual: left = right = m->IsMonoVAOSaturated(fRAOVAOIndex); break;
  }
  if (fClip.update(isStereo(), left, right)) showClipIndicators();
  return repainted;
}

// Sets the lights and the reset button from fClip alone. Call it after each change to fClip,
// because nothing else keeps them in step.
void MIMixerPartController::showClipIndicators() {
  fLeftOverloadButton->setChecked(!fClip.leftClear);
  fRightOverloadButton->setChecked(!fClip.rightClear);
  fOverloadButton->setEnabled(fClip.resetEnabled);
}

// ---- commands ----

void MIMixerPartController::run(MIMixerCommand& command, const std::string& logLine) {
  // A finished drag passes an empty line and so is not logged. The edit callback comes last, when
  // the model already holds the change.
  if (!logLine.empty() && Sink()) Sink()(logLine);
  command.executeInDoc(nullptr);
  ++fCommandsExecuted;
  if (fDocumentEdited) fDocumentEdited();
}

// Takes a value on the 0 to 100 fader scale, not dB. For a mono output the side is ignored.
void MIMixerPartController::setFaderValue(MIMixerCommand& command, bool left, float value) {
  switch (fKind) {
    case MIMixerStripKind::kRealOutput: command.setStereoRAOFaderValue(fRAOVAOIndex, value, left); break;
    case MIMixerStripKind::kStereoVirtual: command.setStereoVAOFaderValue(fRAOVAOIndex, value, left); break;
    case MIMixerStripKind::kMonoVirtual: command.setMonoVAOFaderValue(fRAOVAOIndex, value); break;
  }
}

void MIMixerPartController::finishDragIfReleased(const MIContinuousSlider* slider) {
  // Does nothing while the slider is still held or when the command has already run, so both the
  // slider action and the timer after a release may call it.
  if (slider->isTracking() || !fCommand) return;
  // The command leaves fCommand before it runs, so a call that comes back here during run finds
  // nothing pending and cannot run it twice.
  VostObjCPtr<MIMixerCommand> command = std::move(fCommand);
  fCommand.reset();
  run(*command, {});
}

void MIMixerPartController::sliderMoved(bool left) {
  MIContinuousSlider* slider = left ? fLeftSlider : fRightSlider;
  MIContinuousSlider* other = left ? fRightSlider : fLeftSlider;
  QLineEdit* field = left ? fLeftInputField : fRightInputField;
  QLineEdit* otherField = left ? fRightInputField : fLeftInputField;
  // The first move of a drag makes the command and later moves reuse it. A drag through 40, 55 and
  // 60 sets the fader three times on one command and raises fCommandsExecuted by one.
  if (!fCommand) fCommand = VostObjCPtr<MIMixerCommand>::Adopt(new MIMixerCommand(fVostDoc));
  const float v = static_cast<float>(MISliderValue(*slider));
  setFaderValue(*fCommand, left, v);
  const QString dB = DBText(MEMixingInfo::FaderValueTodB(v));
  field->setText(dB);
  // A mono strip or a locked stereo strip shows both sides alike, so the other slider and its text
  // follow this one.
  if (!isStereo() || fLockButton->isChecked()) {
    MISetSliderValue(*other, v);
    otherField->setText(dB);
  }
  // A move made outside a drag, such as the one from zeroButtonPressed, is finished at once by
  // this call.
  finishDragIfReleased(slider);
}

void MIMixerPartController::leftSliderMoved() { sliderMoved(true); }
void MIMixerPartController::rightSliderMoved() { sliderMoved(false); }

void MIMixerPartController::panSliderMoved() {
  if (fPanSlider == nullptr) return;
  if (!fCommand) fCommand = VostObjCPtr<MIMixerCommand>::Adopt(new MIMixerCommand(fVostDoc));
  const float pan = static_cast<float>(MISliderValue(*fPanSlider) - 1.0);
  if (fKind == MIMixerStripKind::kStereoVirtual)
    fCommand->setStereoVAOPanning(fRAOVAOIndex, pan);
  else
    fCommand->setMonoVAOPanning(fRAOVAOIndex, pan);
  finishDragIfReleased(fPanSlider);
}

void MIMixerPartController::inputFieldModified(bool left) {
  QLineEdit* field = left ? fLeftInputField : fRightInputField;
  // A text that is not a finite number changes nothing; the field shows the fader again.
  const auto typed = mi_rv::ParseTypedValue(field->text().toStdString());
  if (!typed) {
    showFader(left, faderDB(left));
    return;
  }
  const float v = MEMixingInfo::dBToFaderValue(*typed);
  // A typed value gets a command of its own and leaves fCommand alone, so it runs immediately and
  // is logged. The log line carries the fader value, not the dB text.
  auto command = VostObjCPtr<MIMixerCommand>::Adopt(new MIMixerCommand(fVostDoc));
  setFaderValue(*command, left, v);
  MISetSliderValue(*(left ? fLeftSlider : fRightSlider), v);
  if (!isStereo()) {
    (left ? fRightInputField : fLeftInputField)->setText(field->text());
    MISetSliderValue(*(left ? fRightSlider : fLeftSlider), v);
  }
  run(*command, mi_mixer::FaderLogLine(fKind, fRAOVAOIndex, left, v));
}

void MIMixerPartController::leftInputFieldModified() { inputFieldModified(true); }
void MIMixerPartController::rightInputFieldModified() { inputFieldModified(false); }

void MIMixerPartController::muteButtonPressed() {
  // Qt flips a checkable button before it emits clicked, so this is already the state the user
  // wants.
  const bool muted = fMuteButton->isChecked();
  auto command = VostObjCPtr<MIMixerCommand>::Adopt(new MIMixerCommand(fVostDoc));
  switch (fKind) {
    case MIMixerStripKind::kRealOutput: command->setStereoRAOMute(fRAOVAOIndex, muted); break;
    case MIMixerStripKind::kStereoVirtual: command->setStereoVAOMute(fRAOVAOIndex, muted); break;
    case MIMixerStripKind::kMonoVirtual: command->setMonoVAOMute(fRAOVAOIndex, muted); break;
  }
  run(*command, mi_mixer::MuteLogLine(fKind, fRAOVAOIndex, muted));
}

void MIMixerPartController::soloButtonPressed() {
  // Releasing solo sends -1, the same mark for no solo that awakeFromNib reads. On strip 3,
  // pressing sends 3 and releasing sends -1.
  const long soloed = fSoloButton->isChecked() ? fRAOVAOIndex : -1;
  auto command = VostObjCPtr<MIMixerCommand>::Adopt(new MIMixerCommand(fVostDoc));
  switch (fKind) {
    case MIMixerStripKind::kRealOutput: command->setSoloedStereoRAO(soloed); break;
    case MIMixerStripKind::kStereoVirtual: command->setSoloedStereoVAO(soloed); break;
    case MIMixerStripKind::kMonoVirtual: command->setSoloedMonoVAO(soloed); break;
  }
  run(*command, mi_mixer::SoloLogLine(fKind, soloed));
}

void MIMixerPartController::lockButtonPressed() {
  if (!isStereo()) return;
  const bool locked = fLockButton->isChecked();
  auto command = VostObjCPtr<MIMixerCommand>::Adopt(new MIMixerCommand(fVostDoc));
  if (isRAO())
    command->setStereoRAOLock(fRAOVAOIndex, locked);
  else
    command->setStereoVAOLock(fRAOVAOIndex, locked);
  run(*command, mi_mixer::LockLogLine(fKind, fRAOVAOIndex, locked));
}

void MIMixerPartController::zeroButtonPressed() {
  const double z = MEMixingInfo::dBToFaderValue(0.0f);
  // The handlers read the value back from the slider, so each slider must be set before its
  // handler is called. Outside a drag this runs two commands, one for each side, so an unlocked
  // stereo strip also ends with both faders at 0 dB.
  MISetSliderValue(*fRightSlider, z);
  rightSliderMoved();
  MISetSliderValue(*fLeftSlider, z);
  leftSliderMoved();
}

void MIMixerPartController::physicalOutputChanged() {
  if (fPhysicalOutputButton == nullptr) return;
  const long rao = fPhysicalOutputButton->currentIndex();
  // The index is -1 when the popup has no current item, as when it is empty.
  if (rao < 0) return;
  auto command = VostObjCPtr<MIMixerCommand>::Adopt(new MIMixerCommand(fVostDoc));
  if (fKind == MIMixerStripKind::kStereoVirtual)
    command->setStereoRAOForStereoVAO(fRAOVAOIndex, rao);
  else
    command->setStereoRAOForMonoVAO(fRAOVAOIndex, rao);
  run(*command, mi_mixer::RoutingLogLine(fKind, fRAOVAOIndex, rao));
}

void MIMixerPartController::labelChanged() {
  // The bytes must outlive the run call below, since the log line is built from a view into them.
  const QByteArray text = fLabelText->text().toUtf8();
  auto command = VostObjCPtr<MIMixerCommand>::Adopt(new MIMixerCommand(fVostDoc));
  switch (fKind) {
    case MIMixerStripKind::kRealOutput: command->setStereoRAOName(fRAOVAOIndex, text.constData()); break;
    case MIMixerStripKind::kStereoVirtual: command->setStereoVAOName(fRAOVAOIndex, text.constData()); break;
    case MIMixerStripKind::kMonoVirtual: command->setMonoVAOName(fRAOVAOIndex, text.constData()); break;
  }
  run(*command, mi_mixer::NameLogLine(fKind, fRAOVAOIndex, std::string_view(text.constData(), text.size())));
  if (isRAO()) {
    // Sent after the command has run, so that the virtual strips rebuild their popups from the new
    // name.
    if (auto* hub = MINotificationHub::instance()) emit hub->mixerLabelChanged(this);
  }
}

void MIMixerPartController::leftOverloadButtonPressed() {
  if (MEMixingInfo* m = mixing()) {
    switch (fKind) {
      case MIMixerStripKind::kRealOutput: m->ResetStereoRAOSaturation(fRAOVAOIndex, true); break;
      case MIMixerStripKind::kStereoVirtual: m->ResetStereoVAOSaturation(fRAOVAOIndex, true); break;
      // Mono has one saturation flag for both lights, so a press on either side resets it.
      case MIMixerStripKind::kMonoVirtual: m->ResetMonoVAOSaturation(fRAOVAOIndex); break;
    }
  }
  fClip.clearLeft(isStereo());
  // Qt has already toggled the light by the time the click arrives, so it must be set again from
  // fClip; otherwise a click on a clear light would leave it lit.
  showClipIndicators();
}

void MIMixerPartController::rightOverloadButtonPressed() {
  if (MEMixingInfo* m = mixing()) {
    switch (fKind) {
      case MIMixerStripKind::kRealOutput: m->ResetStereoRAOSaturation(fRAOVAOIndex, false); break;
      case MIMixerStripKind::kStereoVirtual: m->ResetStereoVAOSaturation(fRAOVAOIndex, false); break;
      case MIMixerStripKind::kMonoVirtual: m->ResetMonoVAOSaturation(fRAOVAOIndex); break;
    }
  }
  fClip.clearRight(isStereo());
  showClipIndicators();
}

void MIMixerPartController::overloadButtonPressed() {
  if (!fClip.leftClear) leftOverloadButtonPressed();
  // Tested only after the left side is done, so a right light cleared along with it is not reset a
  // second time.
  if (!fClip.rightClear) rightOverloadButtonPressed();
  fClip.resetEnabled = false;
  showClipIndicators();
}
