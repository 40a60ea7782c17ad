/*
 * Builds a modal tabbed dialog for the preferences and ties its controls to one MIPreferences
 * object held by reference. The constructor creates the widgets, then loads them from the
 * preferences, and each handler writes its change straight back, so nothing is left to store when
 * the dialog closes. Work outside the dialog, such as redrawing windows, switching the audio
 * device or choosing a transition, goes through the hooks passed in. The flag fFilling separates
 * values set by code from values set by the user, and handlers of value signals must respect it.
 */
#include "Source/MI/Dialogs/MIPreferencesController.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <variant>

#include "Source/MI/Model/MINewDocument.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Model/MIPreferencesRules.h"
#include "Source/MI/Model/MIRunUserAction.h"
#include "Source/MI/Shell/MIDocumentAlerts.h"
#include "Source/Vost/VostEffectDesc.h"
#include "Source/Vost/VostNotifications.h"
#include "Zz/ZzBroadcaster.h"
#include "Zz/ZzUserCommandLog.h"

namespace {

// The position in this list is the value stored: the combo box index goes to setGridVSpacing
// unchanged and comes back from gridVSpacingIndex. Reordering the titles would change what stored
// preferences mean.
const char* const kVSpacingTitles[MIPreferences::kVSpacingCount] = {"Half a Clip", "One Clip", "Two Clips",
                                                                     "100 Units"};
// Tags 0 to 5: the ruler's units, then fixed steps.
const char* const kHorizontalGridTitles[6] = {"Ruler Units", "1 Second",  "10 Seconds",
                                               "30 Seconds",  "1 Minute", "2 Minutes"};
// The order must match both MIFormatCodeForPopupItem and the rows of MIVideoFormatTable, because
// formatPopupSelectedItemChanged uses the combo box index directly as a table row.
const char* const kRenderFormatTitles[kMIVideoFormatCount] = {"PAL DV", "PAL DV (16:9)", "NTSC DV", "NTSC DV (16:9)",
                                                              "Small (24 fps)", "Web (30 fps)"};
// The speed slider counts tenths.
constexpr int kSpeedSliderMinimum = 1;
// With the minimum of 1, the slider covers speeds from 0.1 to 5.0: speedSliderChanged divides the
// position by 10, so position 12 means 1.2.
constexpr int kSpeedSliderMaximum = 50;

void ShowAlert(const MIAlertText& alert) { MIRunDocumentAlert(alert.title, alert.message, "OK"); }

bool IsOn(const QAbstractButton* button) { return button->isChecked(); }

// Returns the widget with its own type, so that a control can be created, named and assigned in
// one expression. The names are what runModal prints in its log, so scripts that read the log
// depend on them.
template <class Widget>
Widget* Named(Widget* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// Makes a spin box for whole numbers from 0 to maximum. Qt clamps to this range whatever setValue
// passes, so a stored value above the maximum shows as the maximum.
QSpinBox* NumberField(QWidget* parent, const char* name, int maximum) {
  auto* field = Named(new QSpinBox(parent), name);
  field->setRange(0, maximum);
  // The value counts once typing ends (Return or leaving the field), as a text field's
  // action does.
  field->setKeyboardTracking(false);
  return field;
}

// Changes one flag and leaves the others alone: with mask 5, turning on bit 2 gives 7, and turning
// bit 4 off gives 1.
void SetBit(uint32_t& mask, uint32_t bit, bool on) { mask = on ? (mask | bit) : (mask & ~bit); }

// Every value the preferences would write, as one text: for the log of scripts that drive
// the window, which tells from it whether a control changed a preference.
class MIPreferencesLogText : public MIUserDefaultsPort {
public:
  std::string text;
  // Nothing is registered, read or removed here: this port exists to collect the writes that
  // saveToUserSettings makes, and reports success when asked to synchronize.
  void registerDefaults(const MIDefaultsTable&) override {}
  std::optional<MIDefaultValue> read(const std::string&, MIDefaultKind) override { return std::nullopt; }
  void remove(const std::string&) override {}
  bool synchronize() override { return true; }
  void write(const std::string& key, const MIDefaultValue& value) override {
    text += key + '=';
    // The branches turn each kind of value into text. The plain to_string branch comes last
    // because it takes what the others leave, so a new kind that is not a number needs a branch
    // before it.
    std::visit(
        [this](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::string>) text += v;
          else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) text += std::to_string(std::hash<std::string>{}(std::string(v.begin(), v.end())));
          else if constexpr (std::is_same_v<T, MIRGBAColor>) text += std::to_string(v.red) + ',' + std::to_string(v.green) + ',' + std::to_string(v.blue) + ',' + std::to_string(v.alpha);
          else text += std::to_string(v);
        },
        value);
    // The separator marks where one value ends and the next key begins, so that neighbouring
    // entries do not run together.
    text += ';';
  }
};

}  // namespace

// The order of the steps matters. The two hooks that need a default get one first, build must make
// the widgets before awakeFromNib can fill them, and the subscription comes last so that a device
// notification finds a complete window. The preferences are kept by reference and must outlive the
// controller.
MIPreferencesController::MIPreferencesController(MIPreferences& preferences, MIPreferencesWindowHooks hooks,
                                                 QWidget* parent)
    : fPrefs(preferences), fHooks(std::move(hooks)), fWindow(std::make_unique<QDialog>(parent)) {
  // An empty chooseTransition or effectName hook is replaced here, so effectNameOf and
  // setDefaultTransition call them without a test. The other hooks may stay empty and are tested
  // at each use.
  if (!fHooks.chooseTransition)
    fHooks.chooseTransition = [](QTAtomContainer& desc) { return ConfigureEffect(desc, 2, nullptr, nullptr); };
  if (!fHooks.effectName) fHooks.effectName = [](QTAtomContainer desc) { return GetEffectName(desc); };
  build();
  awakeFromNib();
  // Without a notification source no listener is made, and the destructor uses the listener's
  // presence to decide whether there is anything to unsubscribe.
  if (fHooks.deviceNotifications != nullptr) {
    fDeviceListener = std::make_unique<MIObjCProxyListener>(this);
    fHooks.deviceNotifications->Subscribe(fDeviceListener.get());
  }
}

// The listener is unsubscribed while it still exists, since members are destroyed only after this
// body has run. The notification source must therefore live at least as long as the controller.
// The colour panel is a child of the window, which is also still there at this point.
MIPreferencesController::~MIPreferencesController() {
  if (fDeviceListener != nullptr) fHooks.deviceNotifications->Unsubscribe(fDeviceListener.get());
  // The colour panel floats no more once the window has gone.
  if (fColorPanel) fColorPanel->close();
}

void MIPreferencesController::showPreferences(MIPreferences& preferences, MIPreferencesWindowHooks hooks,
                                              QWidget* parent) {
  // The controller lives on the stack and runModal returns only once the dialog is closed, so the
  // window, its widgets and the subscription are all gone when this call returns.
  MIPreferencesController controller(preferences, std::move(hooks), parent);
  controller.runModal();
}

void MIPreferencesController::runModal() {
  // For scripts that drive the window (STROVANE_LOG_MENUS): after each use of a control, a
  // line with its name and a digest of every preference, which changes with any of them.
  if (qEnvironmentVariableIsSet("STROVANE_LOG_MENUS")) {
    const auto logAfter = [this](const QObject* control) {
      // A fresh collector for each line, filled by a full save of the preferences, so the digest
      // covers every value that the save writes and not just the one behind this control.
      MIPreferencesLogText values;
      fPrefs.saveToUserSettings(values);
      // The digest comes from std::hash, whose results are only promised to agree within one run
      // of the program: compare lines of the same run, never with stored digests.
      std::fprintf(stderr, "preferences after %s: %016zx\n", qPrintable(control->objectName()),
                   std::hash<std::string>{}(values.text));
    };
    const auto after = [logAfter](QObject* control) {
      // Queued: the value is read once the control's own handlers have stored it.
      return [logAfter, control] {
        // Using the control as the context means that the queued call is dropped if the control is
        // destroyed before the event loop reaches it.
        QMetaObject::invokeMethod(control, [logAfter, control] { logAfter(control); }, Qt::QueuedConnection);
      };
    };
    // These connections are made after the constructor has filled the controls, so the initial
    // loading leaves no lines. The window is the context object, so the connections end with it.
    for (QAbstractButton* control : fWindow->findChildren<QAbstractButton*>())
      connect(control, &QAbstractButton::clicked, fWindow.get(), after(control));
    for (QComboBox* control : fWindow->findChildren<QComboBox*>())
      connect(control, &QComboBox::currentIndexChanged, fWindow.get(), after(control));
    for (QAbstractSlider* control : fWindow->findChildren<QAbstractSlider*>())
      connect(control, &QAbstractSlider::valueChanged, fWindow.get(), after(control));
    for (QSpinBox* control : fWindow->findChildren<QSpinBox*>())
      connect(control, &QSpinBox::valueChanged, fWindow.get(), after(control));
    for (QDoubleSpinBox* control : fWindow->findChildren<QDoubleSpinBox*>())
      connect(control, &QDoubleSpinBox::valueChanged, fWindow.get(), after(control));
    // The search covers nested children, so it also finds the line editors that Qt puts inside the
    // spin boxes, and they log under their own object names.
    for (QLineEdit* control : fWindow->findChildren<QLineEdit*>())
      connect(control, &QLineEdit::editingFinished, fWindow.get(), after(control));
    // Logs a starting digest under the window's name, so a script can tell whether the first
    // control it uses changed something.
    logAfter(fWindow.get());
  }
  LogUserCommand("Preferences window shown");
  // Blocks in an event loop of its own until the dialog closes. The device codes are dropped only
  // afterwards, because the audio menus need them for as long as the user can pick from them.
  fWindow->exec();
  windowShouldClose();
  LogUserCommand("Preferences window closed");
}

void MIPreferencesController::windowShouldClose() {
  // With the lists empty, the size checks in the two audio handlers reject any index, so a late
  // call cannot look up a code.
  fOutputDevicesStringCodes.clear();
  fInputDevicesStringCodes.clear();
}

// ---- building

void MIPreferencesController::build() {
  // Creates the widgets and connections without loading any values. Most handlers listen to
  // clicked, activated or idClicked, which Qt emits for user actions and not when code calls
  // setChecked or setCurrentIndex. Sliders and spin boxes emit valueChanged in both cases, so
  // their handlers that store a value test fFilling first. Widgets created without a parent get
  // one when they are placed in a layout or tab, and the window then owns them.
  QDialog* w = fWindow.get();
  w->setObjectName(QStringLiteral("MIPreferencesDlg"));
  w->setWindowTitle(QStringLiteral("Preferences"));
  w->setModal(true);
  auto* tabs = new QTabWidget(w);
  auto* outer = new QVBoxLayout(w);
  outer->addWidget(tabs);
  // Every control stores its value as it is used: the one button only closes the window.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, w);
  buttons->setObjectName(QStringLiteral("closeButtons"));
  // The Close button has the reject role, so pressing it emits rejected, which ends exec in
  // runModal. It does not undo anything, since the changes have already been stored.
  connect(buttons, &QDialogButtonBox::rejected, w, &QDialog::reject);
  outer->addWidget(buttons);

  // -- general: undo, stacking, time display (first, with the focus on the undo slider)
  auto* editing = new QWidget;
  auto* editingLayout = new QVBoxLayout(editing);
  auto* undo = new QGroupBox(QStringLiteral("Undo"));
  auto* undoLayout = new QHBoxLayout(undo);
  fUndoStackDepthSlider = Named(new QSlider(Qt::Horizontal), "fUndoStackDepthSlider");
  // Positions run from 0 to kMIUndoSliderPositions - 1. A position is not a depth:
  // MIUndoDepthForSliderPosition and MIUndoSliderPositionForDepth convert between the two.
  fUndoStackDepthSlider->setRange(0, kMIUndoSliderPositions - 1);
  fUndoStackDepthSlider->setPageStep(1);
  fUndoStackDepthSlider->setTickPosition(QSlider::TicksBelow);
  fUndoStackDepthSlider->setTickInterval(1);
  fUndoStackDepthSlider->setMinimumWidth(220);
  fUndoStackDepthCaption = Named(new QLabel, "fUndoStackDepthCaption");
  fUndoStackDepthCaption->setMinimumWidth(110);
  fPurgeUndoStackButton = Named(new QPushButton(QStringLiteral("Purge")), "purgeUndoStack");
  undoLayout->addWidget(new QLabel(QStringLiteral("Levels:")));
  undoLayout->addWidget(fUndoStackDepthSlider, 1);
  undoLayout->addWidget(fUndoStackDepthCaption);
  undoLayout->addWidget(fPurgeUndoStackButton);
  connect(fUndoStackDepthSlider, &QSlider::valueChanged, this, [this] {
    if (!fFilling) undoStackDepthSlid();
  });
  connect(fPurgeUndoStackButton, &QPushButton::clicked, this, [this] {
    if (fHooks.purgeUndoStack) fHooks.purgeUndoStack();
  });

  auto* stacking = new QGroupBox(QStringLiteral("Several clips at once"));
  auto* stackingLayout = new QVBoxLayout(stacking);
  // The outer lambda may capture by reference because it is used only inside build. The connected
  // lambda outlives build, so it must copy button and method.
  const auto stackButton = [&](const char* name, const char* title, int method) {
    auto* button = Named(new QRadioButton(QString::fromUtf8(title)), name);
    // Each button on its own: turning one off sends its action without storing.
    button->setAutoExclusive(false);
    stackingLayout->addWidget(button);
    connect(button, &QRadioButton::clicked, this, [this, button, method] {
      // With method 1 stored, clicking "Stack vertically" turns that button on, stores 0, and the
      // refill turns the horizontal one off. Clicking the button that is already on turns it off,
      // so nothing is stored and the refill turns it back on. Either way exactly the stored method
      // shows.
      if (IsOn(button)) fPrefs.setStackingMethod(method);
      fillDlgWithStackingMethodValues();
    });
    return button;
  };
  fStackVerticallyRadioButton = stackButton("fStackVerticallyRadioButton", "Stack vertically", 0);
  fStackHorizontallyRadioButton = stackButton("fStackHorizontallyRadioButton", "Stack horizontally", 1);
  fStackAlwaysAskRadioButton = stackButton("fStackAlwaysAskRadioButton", "Always ask", 2);

  auto* time = new QGroupBox(QStringLiteral("Time display"));
  auto* timeLayout = new QVBoxLayout(time);
  fTimeDisplayMatrix = new QButtonGroup(time);
  fTimeDisplayMatrix->setObjectName(QStringLiteral("fTimeDisplayMatrix"));
  auto* smpte = Named(new QRadioButton(QStringLiteral("SMPTE time")), "timeDisplaySMPTE");
  auto* bars = Named(new QRadioButton(QStringLiteral("Bars and beats")), "timeDisplayBars");
  // The ids 1 and 2 are the values stored by timeDisplayChanged and compared in
  // fillDlgWithMiscValues, so they must not be renumbered.
  fTimeDisplayMatrix->addButton(smpte, 1);
  fTimeDisplayMatrix->addButton(bars, 2);
  timeLayout->addWidget(smpte);
  timeLayout->addWidget(bars);
  connect(fTimeDisplayMatrix, &QButtonGroup::idClicked, this, [this](int tag) { timeDisplayChanged(tag); });

  editingLayout->addWidget(undo);
  editingLayout->addWidget(stacking);
  editingLayout->addWidget(time);
  editingLayout->addStretch();
  tabs->addTab(editing, QStringLiteral("General"));


  // -- timeline: snapping, grid, drawing, workspace colour
  auto* timeline = new QWidget;
  auto* timelineLayout = new QGridLayout(timeline);
  auto* snap = new QGroupBox(QStringLiteral("Snapping"));
  auto* snapLayout = new QVBoxLayout(snap);
  const auto snapBox = [&](const char* name, const char* title, uint32_t bit) {
    auto* box = Named(new QCheckBox(QString::fromUtf8(title)), name);
    snapLayout->addWidget(box);
    connect(box, &QCheckBox::clicked, this, [this, bit](bool on) {
      // The mask is read at the time of the click, not when the box is made. A copy taken earlier
      // would undo changes made since through the other boxes.
      uint32_t mask = fPrefs.snapOptionsMask();
      SetBit(mask, bit, on);
      fPrefs.setSnapOptionsMask(mask);
      redrawAllMainWindows();
    });
    return box;
  };
  fSnapHGridCheckBox = snapBox("fSnapHGridCheckBox", "Horizontally to the grid", MIPreferences::kSnapHGrid);
  fSnapHObjCheckBox = snapBox("fSnapHObjCheckBox", "Horizontally to objects", MIPreferences::kSnapHObjects);
  fSnapHLocatorCheckBox = snapBox("fSnapHLocatorCheckBox", "Horizontally to locators", MIPreferences::kSnapHLocators);
  fSnapVGridCheckBox = snapBox("fSnapVGridCheckBox", "Vertically to the grid", MIPreferences::kSnapVGrid);
  fSnapVObjCheckBox = snapBox("fSnapVObjCheckBox", "Vertically to objects", MIPreferences::kSnapVObjects);

  auto* grid = new QGroupBox(QStringLiteral("Grid"));
  auto* gridLayout = new QVBoxLayout(grid);
  const auto gridBox = [&](const char* name, const char* title, uint32_t bit) {
    auto* box = Named(new QCheckBox(QString::fromUtf8(title)), name);
    gridLayout->addWidget(box);
    connect(box, &QCheckBox::clicked, this, [this, bit](bool on) {
      // Works like the snapping boxes but on a mask of its own, so showing or hiding lines here
      // does not write the snapping options.
      uint32_t mask = fPrefs.gridShowMask();
      SetBit(mask, bit, on);
      fPrefs.setGridShowMask(mask);
      redrawAllMainWindows();
    });
    return box;
  };
  fGridShowVLinesCheckBox = gridBox("fGridShowVLinesCheckBox", "Vertical lines", MIPreferences::kGridGeneralVLines);
  fGridShowHLinesCheckBox = gridBox("fGridShowHLinesCheckBox", "Horizontal lines", MIPreferences::kGridGeneralHLines);
  fGridShowVObjLinesCheckBox =
      gridBox("fGridShowVObjLinesCheckBox", "Vertical lines at objects", MIPreferences::kGridObjectVLines);
  fGridShowHObjLinesCheckBox =
      gridBox("fGridShowHObjLinesCheckBox", "Horizontal lines at objects", MIPreferences::kGridObjectHLines);
  auto* spacingRow = new QHBoxLayout;
  spacingRow->addWidget(new QLabel(QStringLiteral("Vertical spacing:")));
  fGridVSpacingPopUp = Named(new QComboBox, "fGridVSpacingPopUp");
  for (const char* title : kVSpacingTitles) fGridVSpacingPopUp->addItem(QString::fromUtf8(title));
  spacingRow->addWidget(fGridVSpacingPopUp);
  gridLayout->addLayout(spacingRow);
  connect(fGridVSpacingPopUp, &QComboBox::activated, this, [this](int index) {
    fPrefs.setGridVSpacing(uint32_t(index));
    redrawAllMainWindows();
  });

  auto* perf = new QGroupBox(QStringLiteral("Drawing"));
  auto* perfLayout = new QVBoxLayout(perf);
  // The redraw flag tells whether a click also asks the main windows to redraw. Thumbnails while
  // playing and moving titles only store their bit.
  const auto perfBox = [&](const char* name, const char* title, uint32_t bit, bool redraw) {
    auto* box = Named(new QCheckBox(QString::fromUtf8(title)), name);
    perfLayout->addWidget(box);
    connect(box, &QCheckBox::clicked, this, [this, bit, redraw](bool on) {
      uint32_t mask = fPrefs.perfOptionsMask();
      SetBit(mask, bit, on);
      fPrefs.setPerfOptionsMask(mask);
      if (redraw) redrawAllMainWindows();
    });
    return box;
  };
  fPerfThumbsWhenPlayingCheckBox = perfBox("fPerfThumbsWhenPlayingCheckBox", "Thumbnails while playing",
                                           MIPreferences::kPerfThumbnailsWhilePlaying, false);
  fPerfShadowsAroundObjectsCheckBox =
      perfBox("fPerfShadowsAroundObjectsCheckBox", "Shadows around objects", MIPreferences::kPerfShadows, true);
  // The timeline keeps its own copy of the background choice: it is redrawn at once, so the
  // switch shows as it is clicked rather than at the next edit.
  fPerfUniformBackgroundCheckBox = perfBox("fPerfUniformBackgroundCheckBox", "Uniform background",
                                           MIPreferences::kPerfUniformBackground, true);
  fPerfMovingTitlesCheckBox =
      perfBox("fPerfMovingTitlesCheckBox", "Titles follow scrolling", MIPreferences::kPerfMovingTitles, false);
  auto* colorRow = new QHBoxLayout;
  colorRow->addWidget(new QLabel(QStringLiteral("Background colour:")));
  fWorkspaceBackgroundColor = Named(new QPushButton, "fWorkspaceBackgroundColor");
  fWorkspaceBackgroundColor->setFixedSize(52, 24);
  colorRow->addWidget(fWorkspaceBackgroundColor);
  colorRow->addStretch();
  perfLayout->addLayout(colorRow);
  connect(fWorkspaceBackgroundColor, &QPushButton::clicked, this, [this] {
    // The panel is made at the first click and reused afterwards, so its signal is connected once.
    // Connecting at every click would store and redraw several times for one colour change.
    if (!fColorPanel) {
      // The colour panel stays above the modal window while it is open.
      fColorPanel = new QColorDialog(fWindow.get());
      fColorPanel->setObjectName(QStringLiteral("workspaceColorPanel"));
      fColorPanel->setWindowFlag(Qt::WindowStaysOnTopHint, true);
      fColorPanel->setOption(QColorDialog::ShowAlphaChannel, true);
      // Without buttons there is nothing to confirm or cancel: a colour counts as soon as it is
      // picked, through currentColorChanged.
      fColorPanel->setOption(QColorDialog::NoButtons, true);
      connect(fColorPanel, &QColorDialog::currentColorChanged, this,
              [this](const QColor& color) { perfWorkspaceBGColor(color); });
    }
    const MIRGBAColor& c = fPrefs.workspaceBGColor();
    {
      // Signals are blocked while the stored colour is loaded. Otherwise opening the panel would
      // count as a pick, writing the colour back and redrawing all the windows.
      const QSignalBlocker quiet(fColorPanel);
      fColorPanel->setCurrentColor(QColor::fromRgbF(c.red, c.green, c.blue, c.alpha));
    }
    fColorPanel->show();
    fColorPanel->raise();
  });

  timelineLayout->addWidget(snap, 0, 0);
  timelineLayout->addWidget(grid, 0, 1);
  timelineLayout->addWidget(perf, 1, 0, 1, 2);
  tabs->addTab(timeline, QStringLiteral("Timeline"));

  // -- audio devices
  auto* audio = new QWidget;
  auto* audioLayout = new QGridLayout(audio);
  // The device decides its buffer sizes: a move of either slider is refused. A drag is
  // refused once, when it ends.
  const auto bufferSlider = [&](const char* name) {
    auto* slider = Named(new QSlider(Qt::Horizontal), name);
    // Position 0 is the resting place of both sliders, and audioBufferSizeSlider sends them back
    // to it. With tracking off, valueChanged arrives when a drag ends rather than at each step.
    slider->setRange(0, 8);
    slider->setTracking(false);
    connect(slider, &QSlider::valueChanged, this, [this, slider] { audioBufferSizeSlider(slider); });
    return slider;
  };
  fAudioOutputDevicePopUp = Named(new QComboBox, "fAudioOutputDevicePopUp");
  fAudioOutputBufferSizeSlider = bufferSlider("fAudioOutputBufferSizeSlider");
  fAudioOutputBufferSizeTextBox = Named(new QLabel, "fAudioOutputBufferSizeTextBox");
  fAudioInputDevicePopUp = Named(new QComboBox, "fAudioInputDevicePopUp");
  fAudioInputBufferSizeSlider = bufferSlider("fAudioInputBufferSizeSlider");
  fAudioInputBufferSizeTextBox = Named(new QLabel, "fAudioInputBufferSizeTextBox");
  audioLayout->addWidget(new QLabel(QStringLiteral("Output device:")), 0, 0);
  audioLayout->addWidget(fAudioOutputDevicePopUp, 0, 1, 1, 2);
  audioLayout->addWidget(new QLabel(QStringLiteral("Output buffer:")), 1, 0);
  audioLayout->addWidget(fAudioOutputBufferSizeSlider, 1, 1);
  audioLayout->addWidget(fAudioOutputBufferSizeTextBox, 1, 2);
  audioLayout->addWidget(new QLabel(QStringLiteral("Input device:")), 2, 0);
  audioLayout->addWidget(fAudioInputDevicePopUp, 2, 1, 1, 2);
  audioLayout->addWidget(new QLabel(QStringLiteral("Input buffer:")), 3, 0);
  audioLayout->addWidget(fAudioInputBufferSizeSlider, 3, 1);
  audioLayout->addWidget(fAudioInputBufferSizeTextBox, 3, 2);
  audioLayout->setRowStretch(4, 1);
  audioLayout->setColumnStretch(1, 1);
  // The handlers read the current index themselves. Since activated is not emitted by clear,
  // addItem or setCurrentIndex, refilling the menus does not switch devices.
  connect(fAudioOutputDevicePopUp, &QComboBox::activated, this, [this] { audioOutputDevicePopUp(); });
  connect(fAudioInputDevicePopUp, &QComboBox::activated, this, [this] { audioInputDevicePopUp(); });
  tabs->addTab(audio, QStringLiteral("Audio"));

  // -- new documents
  auto* documents = new QWidget;
  auto* documentsLayout = new QFormLayout(documents);
  fAskNewDocProperties = Named(new QCheckBox(QStringLiteral("Ask for the properties of each new document")),
                               "fAskNewDocProperties");
  connect(fAskNewDocProperties, &QCheckBox::clicked, this, [this](bool on) { fPrefs.setAskNewDocProperties(on); });
  // INT_MAX is the most a QSpinBox can hold, while the preferences keep these numbers as unsigned
  // 32-bit values. The range starts at 0, so the casts to uint32_t below never see a negative
  // number.
  fTempo = NumberField(documents, "fTempo", INT_MAX);
  fSignatureNum = NumberField(documents, "fSignatureNum", INT_MAX);
  fSignatureDen = NumberField(documents, "fSignatureDen", INT_MAX);
  connect(fTempo, &QSpinBox::valueChanged, this, [this](int v) {
    if (!fFilling) fPrefs.setDefaultTempo(uint32_t(v));
  });
  connect(fSignatureNum, &QSpinBox::valueChanged, this, [this](int v) {
    if (!fFilling) fPrefs.setDefaultSignatureNum(uint32_t(v));
  });
  connect(fSignatureDen, &QSpinBox::valueChanged, this, [this](int v) {
    if (!fFilling) fPrefs.setDefaultSignatureDen(uint32_t(v));
  });
  fHorizontalGridSpacing = Named(new QComboBox, "fHorizontalGridSpacing");
  // Each item carries its tag as data, and both storing and loading go through that data. The
  // titles could be shown in another order without changing the meaning of a stored tag.
  for (int tag = 0; tag < 6; ++tag) fHorizontalGridSpacing->addItem(QString::fromUtf8(kHorizontalGridTitles[tag]), tag);
  connect(fHorizontalGridSpacing, &QComboBox::activated, this, [this](int index) {
    fPrefs.setHorizontalGridSpacing(uint32_t(fHorizontalGridSpacing->itemData(index).toInt()));
    redrawAllMainWindows();
  });
  fRenderFormatMenu = Named(new QComboBox, "fRenderFormatMenu");
  for (int item = 0; item < kMIVideoFormatCount; ++item)
    fRenderFormatMenu->addItem(QString::fromUtf8(kRenderFormatTitles[item]), MIFormatCodeForPopupItem(item));
  fRenderImageSizeTextField = Named(new QLabel, "fRenderImageSizeTextField");
  fRenderFrameRateTextField = Named(new QLabel, "fRenderFrameRateTextField");
  connect(fRenderFormatMenu, &QComboBox::activated, this, [this] { formatPopupSelectedItemChanged(); });
  auto* signature = new QHBoxLayout;
  signature->addWidget(fSignatureNum);
  signature->addWidget(new QLabel(QStringLiteral("/")));
  signature->addWidget(fSignatureDen);
  signature->addStretch();
  documentsLayout->addRow(fAskNewDocProperties);
  documentsLayout->addRow(QStringLiteral("Tempo:"), fTempo);
  documentsLayout->addRow(QStringLiteral("Signature:"), signature);
  documentsLayout->addRow(QStringLiteral("Horizontal grid:"), fHorizontalGridSpacing);
  documentsLayout->addRow(QStringLiteral("Video format:"), fRenderFormatMenu);
  documentsLayout->addRow(QStringLiteral("Image size:"), fRenderImageSizeTextField);
  documentsLayout->addRow(QStringLiteral("Frame rate:"), fRenderFrameRateTextField);
  tabs->addTab(documents, QStringLiteral("New Documents"));

  // -- clips: text clips, still clips, playback
  auto* clips = new QWidget;
  auto* clipsLayout = new QVBoxLayout(clips);
  auto* text = new QGroupBox(QStringLiteral("Text clips"));
  auto* textLayout = new QGridLayout(text);
  fFixed = Named(new QRadioButton(QStringLiteral("Fixed duration")), "fFixed");
  fAutomatic = Named(new QRadioButton(QStringLiteral("Duration from the scroll speed")), "fAutomatic");
  // The seconds and tenths may go well beyond 59 and 9, so an entry such as 90 seconds is accepted
  // as typed. durationTextFieldChanged then works out the duration and writes the split fields
  // back.
  fMinutes = NumberField(text, "fMinutes", 9999);
  fSeconds = NumberField(text, "fSeconds", 99999);
  fTenth = NumberField(text, "fTenth", 999);
  fSpeedSlider = Named(new QSlider(Qt::Horizontal), "fSpeedSlider");
  fSpeedSlider->setRange(kSpeedSliderMinimum, kSpeedSliderMaximum);
  fSpeedTextField = Named(new QLineEdit, "fSpeedTextField");
  fSpeedTextField->setMaximumWidth(60);
  // Captures nothing and is shared by the text clip and still clip rows. The fields come in as
  // arguments, and the returned layout belongs to the layout it is added to.
  const auto durationRow = [](QSpinBox* minutes, QSpinBox* seconds, QSpinBox* tenths) {
    auto* row = new QHBoxLayout;
    row->addWidget(minutes);
    row->addWidget(new QLabel(QStringLiteral("min")));
    row->addWidget(seconds);
    row->addWidget(new QLabel(QStringLiteral("s")));
    row->addWidget(tenths);
    row->addWidget(new QLabel(QStringLiteral("tenths")));
    row->addStretch();
    return row;
  };
  textLayout->addWidget(fFixed, 0, 0);
  textLayout->addLayout(durationRow(fMinutes, fSeconds, fTenth), 0, 1);
  textLayout->addWidget(fAutomatic, 1, 0);
  auto* speedRow = new QHBoxLayout;
  speedRow->addWidget(fSpeedSlider, 1);
  speedRow->addWidget(fSpeedTextField);
  textLayout->addLayout(speedRow, 1, 1);
  // The group makes the two choices exclude each other. setIsFixed and setIsAutomatic then store
  // the choice and enable the matching fields.
  auto* textChoice = new QButtonGroup(text);
  textChoice->addButton(fFixed);
  textChoice->addButton(fAutomatic);
  connect(fFixed, &QRadioButton::clicked, this, [this] { setIsFixed(); });
  connect(fAutomatic, &QRadioButton::clicked, this, [this] { setIsAutomatic(); });
  for (QSpinBox* field : {fMinutes, fSeconds, fTenth})
    connect(field, &QSpinBox::valueChanged, this, [this] {
      if (!fFilling) durationTextFieldChanged();
    });
  connect(fSpeedSlider, &QSlider::valueChanged, this, [this] {
    if (!fFilling) speedSliderChanged();
  });
  // Needs no fFilling test, because editingFinished comes from Return or from leaving the field
  // and not from setText.
  connect(fSpeedTextField, &QLineEdit::editingFinished, this, [this] { speedTextFieldChanged(); });

  auto* still = new QGroupBox(QStringLiteral("Still pictures"));
  auto* stillLayout = new QHBoxLayout(still);
  fSCMinutes = NumberField(still, "fSCMinutes", 9999);
  fSCSeconds = NumberField(still, "fSCSeconds", 99999);
  fSCTenth = NumberField(still, "fSCTenth", 999);
  stillLayout->addWidget(new QLabel(QStringLiteral("Duration:")));
  stillLayout->addLayout(durationRow(fSCMinutes, fSCSeconds, fSCTenth), 1);
  for (QSpinBox* field : {fSCMinutes, fSCSeconds, fSCTenth})
    connect(field, &QSpinBox::valueChanged, this, [this] {
      if (!fFilling) durationSCTextFieldChanged();
    });

  auto* playback = new QGroupBox(QStringLiteral("Playback"));
  auto* playbackLayout = new QVBoxLayout(playback);
  fHighQualityCheckbox = Named(new QCheckBox(QStringLiteral("High quality")), "fHighQualityCheckbox");
  fSingleFieldCheckbox = Named(new QCheckBox(QStringLiteral("Single field")), "fSingleFieldCheckbox");
  playbackLayout->addWidget(fHighQualityCheckbox);
  playbackLayout->addWidget(fSingleFieldCheckbox);
  connect(fHighQualityCheckbox, &QCheckBox::clicked, this, [this](bool on) { fPrefs.setIsHighQuality(on); });
  connect(fSingleFieldCheckbox, &QCheckBox::clicked, this, [this](bool on) { fPrefs.setIsSingleField(on); });

  clipsLayout->addWidget(text);
  clipsLayout->addWidget(still);
  clipsLayout->addWidget(playback);
  clipsLayout->addStretch();
  tabs->addTab(clips, QStringLiteral("Clips"));

  // -- media files and transitions
  auto* media = new QWidget;
  auto* mediaLayout = new QVBoxLayout(media);
  auto* files = new QGroupBox(QStringLiteral("Imported media files"));
  auto* filesLayout = new QVBoxLayout(files);
  // These two radio buttons exclude each other because they share the group box as parent, which
  // is Qt's default for radio buttons. Moving one to another parent would let both be on.
  fReferenceExternalFilesRadio =
      Named(new QRadioButton(QStringLiteral("Use them where they are")), "fReferenceExternalFilesRadio");
  fCopyExternalFilesRadio =
      Named(new QRadioButton(QStringLiteral("Copy them into the document")), "fCopyExternalFilesRadio");
  filesLayout->addWidget(fReferenceExternalFilesRadio);
  filesLayout->addWidget(fCopyExternalFilesRadio);
  connect(fReferenceExternalFilesRadio, &QRadioButton::clicked, this,
          [this] { fPrefs.setReferenceExternalFiles(true); });
  connect(fCopyExternalFilesRadio, &QRadioButton::clicked, this, [this] { fPrefs.setReferenceExternalFiles(false); });

  auto* transitions = new QGroupBox(QStringLiteral("Transitions"));
  auto* transitionsLayout = new QGridLayout(transitions);
  // This pair also relies on a shared parent to exclude each other, and stays independent of the
  // media file pair because its group box is a different one.
  fAutomaticCrossFadeRadio =
      Named(new QRadioButton(QStringLiteral("Parameters computed for each transition")), "fAutomaticCrossFadeRadio");
  fFixedCrossFadeRadio =
      Named(new QRadioButton(QStringLiteral("Parameters of the default transition")), "fFixedCrossFadeRadio");
  fDefaultTransitionText = Named(new QLabel, "fDefaultTransitionText");
  fDefaultTransitionText->setMinimumWidth(160);
  fDefaultTransitionButton = Named(new QPushButton(QStringLiteral("Choose...")), "setDefaultTransition");
  transitionsLayout->addWidget(new QLabel(QStringLiteral("Default transition:")), 0, 0);
  transitionsLayout->addWidget(fDefaultTransitionText, 0, 1);
  transitionsLayout->addWidget(fDefaultTransitionButton, 0, 2);
  transitionsLayout->addWidget(fAutomaticCrossFadeRadio, 1, 0, 1, 3);
  transitionsLayout->addWidget(fFixedCrossFadeRadio, 2, 0, 1, 3);
  connect(fAutomaticCrossFadeRadio, &QRadioButton::clicked, this,
          [this] { fPrefs.setAutomaticTransitionParameters(true); });
  connect(fFixedCrossFadeRadio, &QRadioButton::clicked, this,
          [this] { fPrefs.setAutomaticTransitionParameters(false); });
  connect(fDefaultTransitionButton, &QPushButton::clicked, this, [this] { setDefaultTransition(); });

  mediaLayout->addWidget(files);
  mediaLayout->addWidget(transitions);
  mediaLayout->addStretch();
  tabs->addTab(media, QStringLiteral("Media"));
  fUndoStackDepthSlider->setFocus();
}

// ---- filling in

void MIPreferencesController::awakeFromNib() {
  // While the flag is up, setValue on the sliders and spin boxes does not reach the handlers that
  // store values. Without it, setting the minutes of a clip, for instance, would store a duration
  // made from the new minutes and the old seconds.
  fFilling = true;
  fillDlgWithSnapAndGridValues();
  fillDlgWithPerformanceValues();
  fillDlgWithUndoStackValues();
  fillDlgWithStackingMethodValues();
  // The flag is lowered for the audio step, which does not need it because its menus answer to
  // activated alone. That step can also show the repair alert, and the flag is not left up
  // meanwhile.
  fFilling = false;
  fillDlgWithAudioDeviceValues();
  fFilling = true;
  fillDlgWithMiscValues();
  fillDlgWithTextClipValues();
  fillDlgWithStillClipValues();
  fillDlgWithPlaybackQualityValues();
  fillDlgWithReferenceStyle();
  fillDlgWithDefaultTransition();
  fFilling = false;
}

void MIPreferencesController::fillDlgWithSnapAndGridValues() {
  const uint32_t snap = fPrefs.snapOptionsMask();
  // The masked value converts to bool, so any nonzero bit checks the box. setChecked does not emit
  // clicked, so loading does not write the mask back or redraw.
  fSnapHGridCheckBox->setChecked(snap & MIPreferences::kSnapHGrid);
  fSnapHObjCheckBox->setChecked(snap & MIPreferences::kSnapHObjects);
  fSnapHLocatorCheckBox->setChecked(snap & MIPreferences::kSnapHLocators);
  fSnapVGridCheckBox->setChecked(snap & MIPreferences::kSnapVGrid);
  fSnapVObjCheckBox->setChecked(snap & MIPreferences::kSnapVObjects);
  const uint32_t grid = fPrefs.gridShowMask();
  fGridShowVLinesCheckBox->setChecked(grid & MIPreferences::kGridGeneralVLines);
  fGridShowHLinesCheckBox->setChecked(grid & MIPreferences::kGridGeneralHLines);
  fGridShowVObjLinesCheckBox->setChecked(grid & MIPreferences::kGridObjectVLines);
  fGridShowHObjLinesCheckBox->setChecked(grid & MIPreferences::kGridObjectHLines);
  fGridVSpacingPopUp->setCurrentIndex(int(fPrefs.gridVSpacingIndex()));
  // findData gives -1 for a stored value that matches no tag. The menu then shows no selection and
  // the stored value stays until the user picks an item.
  fHorizontalGridSpacing->setCurrentIndex(fHorizontalGridSpacing->findData(int(fPrefs.getHorizontalGridSpacing())));
}

void MIPreferencesController::fillDlgWithPerformanceValues() {
  const uint32_t perf = fPrefs.perfOptionsMask();
  fPerfThumbsWhenPlayingCheckBox->setChecked(perf & MIPreferences::kPerfThumbnailsWhilePlaying);
  fPerfShadowsAroundObjectsCheckBox->setChecked(perf & MIPreferences::kPerfShadows);
  fPerfUniformBackgroundCheckBox->setChecked(perf & MIPreferences::kPerfUniformBackground);
  fPerfMovingTitlesCheckBox->setChecked(perf & MIPreferences::kPerfMovingTitles);
  showWorkspaceColor();
}

void MIPreferencesController::showWorkspaceColor() {
  const MIRGBAColor& c = fPrefs.workspaceBGColor();
  QPixmap swatch(40, 14);
  // The fill keeps the alpha, so a translucent background colour gives a translucent swatch.
  swatch.fill(QColor::fromRgbF(c.red, c.green, c.blue, c.alpha));
  fWorkspaceBackgroundColor->setIcon(QIcon(swatch));
  // The icon size must be set to the size of the swatch, or the button would scale it down to the
  // style's usual icon size.
  fWorkspaceBackgroundColor->setIconSize(swatch.size());
}

void MIPreferencesController::fillDlgWithUndoStackValues() {
  const int32_t depth = fPrefs.undoStackDepth();
  const int position = MIUndoSliderPositionForDepth(depth);
  fUndoStackDepthSlider->setValue(position);
  // The caption is worked out from the slider position and not from the stored depth, so that
  // slider and text agree even when the depth lies between two positions. Nothing is written back
  // here, so such a depth stays stored until the slider is moved.
  fUndoStackDepthCaption->setText(QString::fromStdString(MIUndoDepthCaption(MIUndoDepthForSliderPosition(position))));
}

void MIPreferencesController::fillDlgWithStackingMethodValues() {
  // Also runs after each click on a stacking button, to bring all three back in line with the
  // stored method. A value other than 0, 1 or 2 leaves them all off.
  const int32_t method = fPrefs.stackingMethod();
  fStackVerticallyRadioButton->setChecked(method == 0);
  fStackHorizontallyRadioButton->setChecked(method == 1);
  fStackAlwaysAskRadioButton->setChecked(method == 2);
}

void MIPreferencesController::fillDlgWithAudioDeviceValues() {
  // Menus and code lists are emptied first, because this also runs again when devices change and
  // would otherwise add the items twice. With no audio hook they stay empty, and the handlers then
  // reject any index.
  fAudioOutputDevicePopUp->clear();
  fAudioInputDevicePopUp->clear();
  fOutputDevicesStringCodes.clear();
  fInputDevicesStringCodes.clear();
  if (fHooks.audio == nullptr) return;
  const MIAudioDeviceMenus menus =
      MIFillAudioDeviceMenus(fHooks.audio->devices(), fPrefs.audioOutputDeviceStringCode(),
                             fPrefs.audioInputDeviceStringCode(), fHooks.audio->defaultOutputCode(),
                             fHooks.audio->defaultInputCode());
  for (const std::string& item : menus.outputItems) fAudioOutputDevicePopUp->addItem(QString::fromStdString(item));
  for (const std::string& item : menus.inputItems) fAudioInputDevicePopUp->addItem(QString::fromStdString(item));
  // Menu items and codes run in parallel: the index picked in a menu is used to look up the code
  // in its list. They must be replaced together.
  fOutputDevicesStringCodes = menus.outputCodes;
  fInputDevicesStringCodes = menus.inputCodes;
  fAudioOutputDevicePopUp->setCurrentIndex(menus.outputIndex);
  fAudioInputDevicePopUp->setCurrentIndex(menus.inputIndex);
  // A repair means that the stored codes are replaced by the ones the menus now show. The alert
  // comes last, so the menus and the preferences already agree while it is up.
  if (menus.repairAlert) {
    // Only the preferences change: the engine keeps playing where it plays.
    fPrefs.setAudioOutputDeviceStringCode(menus.outputCode);
    fPrefs.setAudioInputDeviceStringCode(menus.inputCode);
    LogUserCommandF("Audio devices repaired: output \"%s\", input \"%s\"", menus.outputCode.c_str(),
                    menus.inputCode.c_str());
    ShowAlert(*menus.repairAlert);
  }
}

void MIPreferencesController::fillDlgWithMiscValues() {
  // The comparison is made unsigned before the cast, because a value above INT_MAX would not fit
  // in an int. A stored 3000000000 shows as 2147483647, and since fFilling is up the stored number
  // itself is not changed.
  fTempo->setValue(int(std::min<uint32_t>(fPrefs.getDefaultTempo(), INT_MAX)));
  fSignatureNum->setValue(int(std::min<uint32_t>(fPrefs.getDefaultSignatureNum(), INT_MAX)));
  fSignatureDen->setValue(int(std::min<uint32_t>(fPrefs.getDefaultSignatureDen(), INT_MAX)));
  fAskNewDocProperties->setChecked(fPrefs.askNewDocProperties());
  fHorizontalGridSpacing->setCurrentIndex(fHorizontalGridSpacing->findData(int(fPrefs.getHorizontalGridSpacing())));
  // Exactly one cell on; a stored value that is neither tag leaves both off.
  fTimeDisplayMatrix->setExclusive(false);
  for (QAbstractButton* cell : fTimeDisplayMatrix->buttons())
    cell->setChecked(fTimeDisplayMatrix->id(cell) == fPrefs.timeDisplay());
  fTimeDisplayMatrix->setExclusive(true);
  const int item = MIPopupItemForFormatCode(fPrefs.defaultRenderFormat());
  if (item >= 0) {
    fRenderFormatMenu->setCurrentIndex(item);
    // Setting the index does not emit activated, so the handler is called directly to fill in the
    // image size and frame rate.
    formatPopupSelectedItemChanged();
  } else {
    // A stored code without a menu item leaves the menu blank. The handler is not called, so the
    // size and rate stay empty and the stored code is kept.
    fRenderFormatMenu->setCurrentIndex(-1);
  }
}

void MIPreferencesController::fillDlgWithTextClipValues() {
  const MIDurationFields fields = MISplitClipDuration(fPrefs.textClipDefaultDuration());
  fMinutes->setValue(fields.minutes);
  fSeconds->setValue(fields.seconds);
  fTenth->setValue(fields.tenths);
  // Rounding matters because a float is rarely an exact tenth: 0.7f times 10 is about 6.9999999,
  // which a plain cast would turn into 6 and lround turns into 7.
  fSpeedSlider->setValue(int(std::lround(double(fPrefs.textClipScrollSpeed()) * 10.0)));
  // The slider's own signal is held back by fFilling, so this direct call is what puts the speed
  // into the text field.
  speedSliderChanged();
  if (fPrefs.isFixedDuration()) {
    // setChecked does not emit clicked, so the matching method is called by hand. It enables the
    // fields of the chosen mode and disables those of the other.
    fFixed->setChecked(true);
    setIsFixed();
  } else {
    fAutomatic->setChecked(true);
    setIsAutomatic();
  }
}

void MIPreferencesController::fillDlgWithStillClipValues() {
  const MIDurationFields fields = MISplitClipDuration(fPrefs.stillClipDefaultDuration());
  fSCMinutes->setValue(fields.minutes);
  fSCSeconds->setValue(fields.seconds);
  fSCTenth->setValue(fields.tenths);
}

void MIPreferencesController::fillDlgWithPlaybackQualityValues() {
  fHighQualityCheckbox->setChecked(fPrefs.isHighQuality());
  fSingleFieldCheckbox->setChecked(fPrefs.isSingleField());
}

void MIPreferencesController::fillDlgWithReferenceStyle() {
  // Both buttons are set from the same flag with opposite values, so one of them is on whatever
  // the flag holds.
  fReferenceExternalFilesRadio->setChecked(fPrefs.referenceExternalFiles());
  fCopyExternalFilesRadio->setChecked(!fPrefs.referenceExternalFiles());
}

void MIPreferencesController::fillDlgWithDefaultTransition() {
  fAutomaticCrossFadeRadio->setChecked(fPrefs.automaticTransitionParameters());
  fFixedCrossFadeRadio->setChecked(!fPrefs.automaticTransitionParameters());
  fDefaultTransitionText->setText(QString::fromStdString(effectNameOf(fPrefs.getDefaultTransitionEffectDesc())));
}

// Gives an empty name for a missing description, without calling the hook, and cuts longer names
// to 255 bytes. Both the initial label and a newly chosen transition take their text from here.
std::string MIPreferencesController::effectNameOf(QTAtomContainer desc) const {
  if (desc == nullptr) return {};
  std::string name = fHooks.effectName(desc);
  if (name.size() > 255) name.resize(255);
  return name;
}

// ---- actions

void MIPreferencesController::redrawAllMainWindows() {
  // The hook is optional, and without it changes are still stored but no window is told. Callers
  // store the new value before calling this, so a redraw can already read it.
  if (fHooks.redrawAllMainWindows) fHooks.redrawAllMainWindows();
}

void MIPreferencesController::undoStackDepthSlid() {
  // What is stored is the depth, not the slider position. The caption uses the same depth, so it
  // shows what was written.
  const int32_t depth = MIUndoDepthForSliderPosition(fUndoStackDepthSlider->value());
  fPrefs.setUndoStackDepth(depth);
  fUndoStackDepthCaption->setText(QString::fromStdString(MIUndoDepthCaption(depth)));
}

void MIPreferencesController::timeDisplayChanged(int tag) {
  // The tag is 1 or 2, the ids given to the buttons in build. It is stored before the windows
  // redraw and before the hook runs, so both can read the new setting.
  fPrefs.setTimeDisplay(tag);
  redrawAllMainWindows();
  if (fHooks.timeDisplayChanged) fHooks.timeDisplayChanged();
}

void MIPreferencesController::formatPopupSelectedItemChanged() {
  const int item = fRenderFormatMenu->currentIndex();
  // Index -1 means that no item is selected. The test must come before the cast to size_t, which
  // would turn -1 into a huge row number.
  if (item < 0 || item >= kMIVideoFormatCount) return;
  const MIVideoFormatEntry& format = MIVideoFormatTable()[size_t(item)];
  fRenderImageSizeTextField->setText(QString::fromUtf8(format.sizeText));
  fRenderFrameRateTextField->setText(QString::fromUtf8(format.rateText));
  // The stored code comes from the same table row as the size and rate texts, so the labels
  // describe the format that was saved.
  fPrefs.setDefaultRenderFormat(format.code);
}

void MIPreferencesController::audioOutputDevicePopUp() {
  const int index = fAudioOutputDevicePopUp->currentIndex();
  // Besides the missing audio hook, this rejects an empty menu, whose index is -1, and an index
  // without a code, as after windowShouldClose has cleared the list.
  if (fHooks.audio == nullptr || index < 0 || size_t(index) >= fOutputDevicesStringCodes.size()) return;
  // The code is copied, not referenced: a device notification arriving during the switch or an
  // alert would make fillDlgWithAudioDeviceValues clear the list it came from.
  const std::string code = fOutputDevicesStringCodes[size_t(index)];
  MIRunUserAction([&] {
    // The meters stop before the output is switched. The player and mixer hooks run after the
    // alerts, once the result is known, and change.hasPlayer tells the owner whether a player
    // exists afterwards.
    if (fHooks.stopMixerMeters) fHooks.stopMixerMeters();
    const MIAudioOutputChange change = MIChangeAudioOutput(fPrefs, code, *fHooks.audio);
    for (const MIAlertText& alert : change.alerts) ShowAlert(alert);
    if (fHooks.playerChanged) fHooks.playerChanged(change.hasPlayer);
    if (fHooks.updateMixer) fHooks.updateMixer();
  });
}

void MIPreferencesController::audioInputDevicePopUp() {
  const int index = fAudioInputDevicePopUp->currentIndex();
  if (index < 0 || size_t(index) >= fInputDevicesStringCodes.size()) return;
  // Choosing an input only stores its code. Unlike the output handler, it does not use the audio
  // hook or update the mixer.
  fPrefs.setAudioInputDeviceStringCode(fInputDevicesStringCodes[size_t(index)]);
}

void MIPreferencesController::audioBufferSizeSlider(QSlider* slider) {
  // At the minimum there is nothing to refuse, so moving the slider back there shows no alert.
  if (slider->value() == slider->minimum()) return;
  {
    // The reset must not pass for another move. With signals blocked, it neither calls this
    // handler again nor adds a line to the log set up in runModal.
    const QSignalBlocker quiet(slider);
    slider->setValue(slider->minimum());
  }
  // Told once the key or the mouse that moved it is done; moves made before the alert shows
  // (a key held down) are refused by that one alert.
  if (fBufferRefusalPending) return;
  fBufferRefusalPending = true;
  QTimer::singleShot(0, this, [this] {
    ShowAlert({"Error", kMIBufferSizeRefusedMessage});
    // Cleared only after the alert has been dismissed, so moves that arrive while it is up are
    // still covered by it.
    fBufferRefusalPending = false;
  });
}

void MIPreferencesController::notificationReceived(unsigned long code, void*) {
  // Reacts to output device changes alone, and only while the window is on screen. The refill
  // reads both device lists anew, so the input menu is refreshed as well.
  if (code != kVostNotifyOutputDeviceChanged || !fWindow->isVisible()) return;
  fillDlgWithAudioDeviceValues();
}

void MIPreferencesController::durationTextFieldChanged() {
  // A change in any one field recomputes the whole duration from all three.
  const float d = MIClipDurationFromFields(fMinutes->value(), fSeconds->value(), fTenth->value());
  fPrefs.setTextClipDefaultDuration(d);
  const MIDurationFields fields = MISplitClipDuration(d);
  // Writing the split values back emits valueChanged for each field that differs. With the flag up
  // these do not come back here, where a half-updated set of fields would be stored as a new
  // duration.
  fFilling = true;
  fMinutes->setValue(fields.minutes);
  fSeconds->setValue(fields.seconds);
  fTenth->setValue(fields.tenths);
  fFilling = false;
}

void MIPreferencesController::durationSCTextFieldChanged() {
  // The still clip version of durationTextFieldChanged, with its own fields and preference. It
  // uses the same fFilling flag for the write back.
  const float d = MIClipDurationFromFields(fSCMinutes->value(), fSCSeconds->value(), fSCTenth->value());
  fPrefs.setStillClipDefaultDuration(d);
  const MIDurationFields fields = MISplitClipDuration(d);
  fFilling = true;
  fSCMinutes->setValue(fields.minutes);
  fSCSeconds->setValue(fields.seconds);
  fSCTenth->setValue(fields.tenths);
  fFilling = false;
}

void MIPreferencesController::speedSliderChanged() {
  // Dividing by 10.0f keeps the tenths: position 12 gives 1.2, where integer division would give
  // 1. The text field then shows "1.2", and setText does not trigger speedTextFieldChanged.
  const float v = MIRoundScrollSpeed(float(fSpeedSlider->value()) / 10.0f);
  fSpeedTextField->setText(QString::asprintf("%.1f", double(v)));
  fPrefs.setTextClipScrollSpeed(v);
}

void MIPreferencesController::speedTextFieldChanged() {
  bool ok = false;
  // QString::toFloat follows the C locale whatever the system language: "1.5" is read, while "1,5"
  // fails and the stored speed comes back. Spaces around the number are dropped first.
  const float v = fSpeedTextField->text().trimmed().toFloat(&ok);
  // A number is needed, and a speed below zero means nothing.
  if (!ok || !std::isfinite(v) || v < 0.0f) {
    fSpeedTextField->setText(QString::asprintf("%.1f", double(fPrefs.textClipScrollSpeed())));
    return;
  }
  fPrefs.setTextClipScrollSpeed(v);
  // The typed speed is stored as it is, while the slider can only show tenths. Typing 1.25 stores
  // 1.25 and moves the slider to 13. Without the flag, speedSliderChanged would then replace the
  // typed value with a speed in tenths.
  fFilling = true;
  fSpeedSlider->setValue(int(std::lround(double(v) * 10.0)));
  fFilling = false;
}

void MIPreferencesController::setIsFixed() {
  // Only the fields of the chosen mode can be edited. The disabled speed keeps its stored value,
  // so switching modes loses nothing.
  fMinutes->setEnabled(true);
  fSeconds->setEnabled(true);
  fTenth->setEnabled(true);
  fSpeedSlider->setEnabled(false);
  fSpeedTextField->setEnabled(false);
  fPrefs.setIsFixedDuration(true);
}

void MIPreferencesController::setIsAutomatic() {
  // The mirror of setIsFixed: the two must cover the same five fields, or one would stay enabled
  // or disabled after a change of mode.
  fMinutes->setEnabled(false);
  fSeconds->setEnabled(false);
  fTenth->setEnabled(false);
  fSpeedSlider->setEnabled(true);
  fSpeedTextField->setEnabled(true);
  fPrefs.setIsFixedDuration(false);
}

void MIPreferencesController::setDefaultTransition() {
  MIRunUserAction([&] {
    QTAtomContainer copy = nullptr;
    const QTAtomContainer current = fPrefs.getDefaultTransitionEffectDesc();
    // The chooser works on a copy, so cancelling leaves the stored transition as it was. If none
    // is stored yet, it starts from a new empty container. The stored container itself is only
    // read here and not disposed of.
    ThrowOnOSStatus(current != nullptr ? QTCopyAtom(current, kParentAtomIsContainer, &copy) : QTNewAtomContainer(&copy));
    // Frees the copy on every way out, including the early returns and an exception. It holds a
    // reference to the variable, so if the chooser puts another container there, that one is
    // freed. It is declared after the status check, when there is a container to free.
    struct Disposer {
      QTAtomContainer& c;
      ~Disposer() { QTDisposeAtomContainer(c); }
    } dispose{copy};
    if (!fHooks.chooseTransition(copy)) return;
    const std::string name = effectNameOf(copy);
    const std::optional<std::vector<uint8_t>> data = MIArchiveTransition(copy);
    // Two things can fail: archiving the container, which gives no data, and storing the data,
    // which the preferences may refuse. In both cases the label is left alone, so it still names
    // the transition in use.
    if (!data || !fPrefs.setDefaultTransition(*data)) {
      LogUserCommand("The chosen default transition does not fit the preferences; the previous one stays");
      return;
    }
    LogUserCommandF("Default transition: %s", name.c_str());
    fDefaultTransitionText->setText(QString::fromStdString(name));
  });
}

void MIPreferencesController::perfWorkspaceBGColor(const QColor& color) {
  // An invalid QColor carries no usable colour, so it is ignored and the stored one stays.
  if (!color.isValid()) return;
  // The values go in as red, green, blue, alpha, and the swatch is then redrawn from the stored
  // colour, so the button shows what the preferences hold.
  fPrefs.setWorkspaceBGColor({float(color.redF()), float(color.greenF()), float(color.blueF()), float(color.alphaF())});
  showWorkspaceColor();
  redrawAllMainWindows();
}
