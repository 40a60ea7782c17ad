/*
 * Shows the front selection's times, name, mute and solo in a read-only palette, and dumps audio
 * clip data in a separate modal dialog. Selection, focus and application state changes lead to
 * selectionChanged, which refills a visible palette and marks a hidden one with fFieldsOutOfDate.
 * The mark is settled by fillFields, reached from show or from the window's Show event. Labels and
 * check boxes are found by object name, so buildWindow, kRows and fillFields must agree on the
 * names.
 */
#include "Source/MI/Palettes/MIInspectorController.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

#include "Source/MI/Model/MIInspectorRules.h"
#include "Source/MI/Model/MITime.h"
#include "Source/MI/Palettes/MIPaletteController.h"
#include "Source/MI/Shell/MIActionRegistry.h"
#include "Source/MI/Shell/MINotificationHub.h"

namespace {

// Points to the inspector constructed last and does not own it; the destructor clears it only if
// it still points to the object being destroyed.
MIInspectorController* gSharedInspector = nullptr;

struct Row {
  const char* title;
  const char* timeOutlet;
  const char* sampleOutlet;
};

// The order must match the values array in fillFields, which is indexed by position with this
// table's size as the bound. A row added here alone would make that loop read past the array.
constexpr Row kRows[] = {
    {"Relative start", "fRelativeStartField", "fRelativeSampleStartField"},
    {"Relative end", "fRelativeEndField", "fRelativeSampleEndField"},
    {"Absolute start", "fAbsoluteStartField", "fAbsoluteSampleStartField"},
    {"Absolute end", "fAbsoluteEndField", "fAbsoluteSampleEndField"},
    {"Duration", "fDurationField", "fSampleDurationField"},
    {"Slice start", "fSliceStartField", "fSliceSampleStartField"},
    {"Slice end", "fSliceEndField", "fSliceSampleEndField"},
    {"Slice duration", "fSliceDurationField", "fSliceSampleDurationField"},
};

// A state other than on or mixed shows as unchecked.
Qt::CheckState CheckState(int state) {
  return state == kMICheckOn ? Qt::Checked : (state == kMICheckMixed ? Qt::PartiallyChecked : Qt::Unchecked);
}

} // namespace

// The connections use fConnections as their context object, a child of this controller, so Qt
// drops them when it is destroyed. Without a hub the palette still refreshes on focus and
// activation changes.
MIInspectorController::MIInspectorController(MIPaletteController& controller, MIInspectorHost host, MINotificationHub* hub)
    : MIDivirizPalette(controller), fHost(std::move(host)), fConnections(new QObject(this)) {
  gSharedInspector = this;
  if (hub != nullptr)
    connect(hub, &MINotificationHub::selectionChanged, fConnections, [this](const void* selection) {
      // Only the front window's selection is followed.
      if (fHost.selection && selection == fHost.selection()) selectionChanged();
    });
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    // A focus change can bring another document window to the front, and with it another
    // selection, without selectionChanged being sent for it.
    connect(app, &QApplication::focusChanged, fConnections, [this] {
      if (isVisible()) selectionChanged();
    });
    connect(app, &QGuiApplication::applicationStateChanged, fConnections, [this] {
      if (isVisible()) selectionChanged();
    });
  }
  // The contextual Edit menu's item opens the palette.
  if (MIActionRegistry* actions = controller.actions()) {
    const QString id = QString::fromLatin1(MIActionId::kShowInfo);
    if (QAction* item = actions->action(id)) {
      item->setText(QStringLiteral("Show ") + menuName());
      // The handler captures this, so the destructor has to replace it with an empty one.
      actions->setHandler(id, [this] { show(true); });
    }
  }
}

MIInspectorController::~MIInspectorController() {
  // Without this the registry would keep a handler that calls into a destroyed palette.
  if (MIActionRegistry* actions = paletteController().actions()) actions->setHandler(QString::fromLatin1(MIActionId::kShowInfo), {});
  if (gSharedInspector == this) gSharedInspector = nullptr;
}

MIInspectorController* MIInspectorController::sharedInspectorController() { return gSharedInspector; }

// Builds the labels without values; fillFields supplies those later. The name takes grid row 0
// across three columns, the eight time rows take 1 to 8, and r is left at 9 for the check boxes.
QWidget* MIInspectorController::buildWindow() {
  auto* window = new QWidget;
  window->setWindowTitle(QStringLiteral("Info"));
  auto* grid = new QGridLayout(window);
  auto* name = new QLabel(window);
  name->setObjectName(QStringLiteral("fNameField"));
  grid->addWidget(name, 0, 0, 1, 3);
  int r = 1;
  for (const Row& row : kRows) {
    grid->addWidget(new QLabel(QString::fromLatin1(row.title), window), r, 0);
    auto* time = new QLabel(window);
    time->setObjectName(QString::fromLatin1(row.timeOutlet));
    time->setMinimumWidth(90);
    auto* samples = new QLabel(window);
    samples->setObjectName(QString::fromLatin1(row.sampleOutlet));
    samples->setMinimumWidth(90);
    samples->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(time, r, 1);
    grid->addWidget(samples, r, 2);
    ++r;
  }
  auto* mute = new QCheckBox(QStringLiteral("Mute"), window);
  mute->setObjectName(QStringLiteral("fMuteCheckbox"));
  auto* solo = new QCheckBox(QStringLiteral("Solo"), window);
  solo->setObjectName(QStringLiteral("fSoloCheckbox"));
  for (QCheckBox* box : {mute, solo}) {
    // The third state displays kMICheckMixed, for a selection whose objects differ.
    box->setTristate(true);
    // Shows, never edits.
    box->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // Ignoring the mouse is not enough: with the focus, the space bar could still toggle the box.
    box->setFocusPolicy(Qt::NoFocus);
  }
  grid->addWidget(mute, r, 0);
  grid->addWidget(solo, r, 1);
  return window;
}

// Returns null for a name that buildWindow did not set, and fillFields uses the result unchecked.
QLabel* MIInspectorController::field(const char* outlet) {
  return window()->findChild<QLabel*>(QString::fromLatin1(outlet));
}

QCheckBox* MIInspectorController::checkBox(const char* outlet) {
  return window()->findChild<QCheckBox*>(QString::fromLatin1(outlet));
}

void MIInspectorController::show(bool activate) {
  // A hidden window fills its fields as it appears; one already shown is filled again.
  fFieldsOutOfDate = true;
  MIDivirizPalette::show(activate);
  // If showing the window sent a Show event, eventFilter has already filled the fields and cleared
  // the mark. It is still set when the window was visible before, and the fill happens here.
  if (fFieldsOutOfDate) fillFields();
}

bool MIInspectorController::validateMenuItem(QAction* item) {
  // A host without this function counts as having no content. While the palette is visible the
  // base class decides even then.
  const bool hasContent = fHost.currentDocumentHasContent && fHost.currentDocumentHasContent();
  if (hasContent || isVisible()) return MIDivirizPalette::validateMenuItem(item);
  return false;
}

void MIInspectorController::selectionChanged() {
  // Nothing needs marking before the window is built, because show sets the mark itself.
  if (!isWindowLoaded()) return;
  // What is not seen is not computed: a change to a large selection walks all of it.
  if (!isVisible()) {
    fFieldsOutOfDate = true;
    return;
  }
  fillFields();
}

bool MIInspectorController::eventFilter(QObject* watched, QEvent* event) {
  const bool handled = MIDivirizPalette::eventFilter(watched, event);
  // Fills just before the window handles its Show event, which also covers showings that do not
  // come through show(). The base class's result is returned unchanged, so the fill does not
  // consume the event.
  if (fFieldsOutOfDate && isWindowLoaded() && watched == window() && event->type() == QEvent::Show) fillFields();
  return handled;
}

void MIInspectorController::fillFields() {
  fFieldsOutOfDate = false;
  // A missing host function or a null selection is passed on as null, and the values computed for
  // it still overwrite the old ones in every field.
  const MIWSSelection* selection = fHost.selection ? fHost.selection() : nullptr;
  const MIInspectorValues v = MIComputeInspectorValues(selection);
  field("fNameField")->setText(QString::fromStdString(v.title));
  const MIDocumentModel* model = fHost.documentModel ? fHost.documentModel() : nullptr;
  auto set = [this, model](const char* timeOutlet, const char* sampleOutlet, const std::optional<VostTime>& t) {
    // The two columns fail separately. For t = 48000 the sample field reads 48000 even if the
    // conversion to MITime yields nothing, in which case the time field shows the dashes of
    // kZOVNoTime.
    std::optional<MITime> time = t ? MITime::initWithVostTime(*t, model) : std::nullopt;
    field(timeOutlet)->setText(time ? QString::fromStdString(time->getSMPTEString()) : QString::fromLatin1(kZOVNoTime));
    field(sampleOutlet)->setText(t ? stringFromVostTime(*t) : QString::fromLatin1(kZOVNoSampleTime));
  };
  const std::optional<VostTime> values[] = {v.relativeStart, v.relativeEnd, v.absoluteStart, v.absoluteEnd,
                                            v.duration,      v.sliceStart,  v.sliceEnd,      v.sliceDuration};
  // Pairs by position: index 4 is the Duration row and v.duration.
  for (size_t i = 0; i < std::size(kRows); ++i) set(kRows[i].timeOutlet, kRows[i].sampleOutlet, values[i]);
  checkBox("fMuteCheckbox")->setCheckState(CheckState(v.mute));
  checkBox("fSoloCheckbox")->setCheckState(CheckState(v.solo));
  // For scripts that drive the application (STROVANE_LOG_MENUS): what the fields now show,
  // read back from them.
  static const bool logFields = qEnvironmentVariableIsSet("STROVANE_LOG_MENUS");
  // The variable is looked up once, at the first fill, so setting it later in the run has no
  // effect.
  if (logFields) {
    const auto mark = [](const QCheckBox* box) {
      return box->checkState() == Qt::Checked ? QStringLiteral("on")
                                              : (box->checkState() == Qt::PartiallyChecked ? QStringLiteral("mixed") : QStringLiteral("off"));
    };
    QStringList shown{field("fNameField")->text()};
    for (const Row& row : kRows)
      shown << QString::fromLatin1(row.title) + QStringLiteral(": ") + field(row.timeOutlet)->text() + QLatin1Char(' ') +
                   field(row.sampleOutlet)->text();
    shown << QStringLiteral("Mute: ") + mark(checkBox("fMuteCheckbox"));
    shown << QStringLiteral("Solo: ") + mark(checkBox("fSoloCheckbox"));
    std::fprintf(stderr, "info shown: %s\n", qPrintable(shown.join(QStringLiteral(" | "))));
  }
}

MIAudioClipInspectorController::MIAudioClipInspectorController(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("MIAudioClipInspector"));
  setWindowTitle(QStringLiteral("Audio Clip Inspector"));
  auto* layout = new QVBoxLayout(this);
  // The dialog owns the text field as its Qt parent, so the raw pointer stays valid for the
  // dialog's lifetime.
  fTextField = new QPlainTextEdit(this);
  fTextField->setObjectName(QStringLiteral("fTextField"));
  fTextField->setReadOnly(true);
  fTextField->setMinimumSize(520, 360);
  layout->addWidget(fTextField);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* dismiss = buttons->addButton(QStringLiteral("Dismiss"), QDialogButtonBox::AcceptRole);
  connect(dismiss, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(buttons);
}

// Replaces the whole text, so a second call leaves nothing of the first dump.
void MIAudioClipInspectorController::displaySelectionInfo(const MIWSSelection& selection) {
  fTextField->setPlainText(QString::fromStdString(MIAudioClipDump(selection)));
}

QString MIAudioClipInspectorController::text() const { return fTextField->toPlainText(); }

void MIAudioClipInspectorController::displayAudioClipInspector(const MIWSSelection& selection) {
  // The dialog lives on the stack and exec blocks until it closes. The text is taken before that,
  // so changes to the selection meanwhile are not shown. With no active window the parent is null
  // and the dialog stands alone.
  MIAudioClipInspectorController dialog(QApplication::activeWindow());
  dialog.displaySelectionInfo(selection);
  dialog.exec();
}
