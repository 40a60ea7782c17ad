/*
 * Builds the modal recording window and keeps it in step with the MIAudioRecorder it holds. A
 * click is passed to the recorder, and when the recorder reports a change through controlsChanged
 * or inputsChanged, refresh copies its state into the widgets. showRecorder is the outer path:
 * prepareWindow readies the device, strips and meter clock, exec runs the window, and finish
 * imports or discards. A failed import leads back to exec with the strips kept, so finish restarts
 * what it stopped. The recorder decides when its timers run, while the QTimer objects belong to
 * the window.
 */
#include "Source/MI/Dialogs/MIAudioRecController.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "Source/MI/Dialogs/MIAudioRecPartController.h"
#include "Source/MI/Model/MIPorts.h"
#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/Vost/_ME/MEAudioRecordManager.h"

namespace {

enum class TransportGlyph { kPlay, kStop, kPause, kRecord };

// The transport's pictures, drawn here: off in grey, on (checked) in the glyph's colour.
QIcon TransportIcon(TransportGlyph glyph) {
  QIcon icon;
  // One icon carries two pixmaps, filed under QIcon::Off and QIcon::On. A checkable button picks
  // between them by its checked state, so refresh only has to call setChecked to change the
  // picture.
  for (bool on : {false, true}) {
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor colour = glyph == TransportGlyph::kRecord ? (on ? QColor(230, 30, 30) : QColor(150, 40, 40))
                                                           : (on ? QColor(40, 160, 60) : QColor(60, 60, 60));
    painter.setBrush(colour);
    switch (glyph) {
      case TransportGlyph::kPlay: {
        QPainterPath path;
        path.moveTo(7, 5);
        path.lineTo(19, 12);
        path.lineTo(7, 19);
        path.closeSubpath();
        painter.drawPath(path);
        break;
      }
      case TransportGlyph::kStop:
        painter.drawRect(6, 6, 12, 12);
        break;
      case TransportGlyph::kPause:
        painter.drawRect(6, 5, 4, 14);
        painter.drawRect(14, 5, 4, 14);
        break;
      case TransportGlyph::kRecord:
        painter.drawEllipse(QPointF(12, 12), 7, 7);
        break;
    }
    // Painting must be over before the pixmap is handed to the icon, because the painter still
    // holds it until end().
    painter.end();
    icon.addPixmap(pixmap, QIcon::Normal, on ? QIcon::On : QIcon::Off);
  }
  return icon;
}

QPushButton* TransportButton(TransportGlyph glyph, const char* name, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setIcon(TransportIcon(glyph));
  button->setIconSize(QSize(24, 24));
  button->setFixedSize(40, 32);
  // A click toggles a checkable button before its handler runs, so the picture can briefly differ
  // from the recorder's state until refresh sets it.
  button->setCheckable(true);
  return button;
}

// The grey place of a strip the device does not have.
class EmptyStripPlace : public QWidget {
 public:
  explicit EmptyStripPlace(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("emptyStripPlace"));
    setFixedSize(100, MIAudioRecPartController::kHeight);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window).darker(112));
    painter.setPen(palette().color(QPalette::Mid));
    // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and height.
    // For a width of 100 the right line would fall on x = 100, outside the widget; shrinking by
    // one puts it on 99.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

}  // namespace

MIAudioRecController::MIAudioRecController(MEAudioRecordManager* manager, MIPreferences* preferences,
                                           MIAudioRecControllerHooks hooks, FreeSpaceProbe probe, QWidget* parent)
    : QDialog(parent), fRecorder(manager, this, std::move(probe)), fPreferences(preferences), fHooks(std::move(hooks)) {
  // The recorder was given this object as its host while the members were still being set up. The
  // control and timer pointers are null until buildWindow has run, so host calls that touch them
  // depend on it.
  setObjectName(QStringLiteral("AudioRec"));
  setWindowTitle(QStringLiteral("Audio Recording"));
  setModal(true);
  buildWindow();
}

MIAudioRecController::~MIAudioRecController() {
  // The window may go while the engine still records for it.
  if (fRecorder.mode() == MIAudioRecorder::kRecording) fRecorder.stopRecording();
}

void MIAudioRecController::buildWindow() {
  auto* layout = new QVBoxLayout(this);
  fAudioRecPartContainer = new QWidget(this);
  fAudioRecPartContainer->setObjectName(QStringLiteral("strips"));
  // Three places of 100 less two shared border lines give 298. This holds until
  // createAudioRecParts sets a fixed size, which replaces the minimum.
  fAudioRecPartContainer->setMinimumSize(3 * 100 - 2, MIAudioRecPartController::kHeight);
  layout->addWidget(fAudioRecPartContainer, 0, Qt::AlignLeft);

  auto* transport = new QHBoxLayout;
  fCapturePlayButton = TransportButton(TransportGlyph::kPlay, "play", this);
  fCaptureStopButton = TransportButton(TransportGlyph::kStop, "stop", this);
  // Stop and Pause act at once and have no lasting state to show, unlike Play and Record, which
  // stay checked while the recorder plays or records.
  fCaptureStopButton->setCheckable(false);
  fCapturePauseButton = TransportButton(TransportGlyph::kPause, "pause", this);
  fCapturePauseButton->setCheckable(false);
  fCaptureRecordButton = TransportButton(TransportGlyph::kRecord, "record", this);
  for (QPushButton* button : {fCapturePlayButton, fCaptureStopButton, fCapturePauseButton, fCaptureRecordButton})
    transport->addWidget(button);
  transport->addSpacing(12);
  fDurationField = new QLabel(QString::fromLatin1(kMINoDurationText), this);
  fDurationField->setObjectName(QStringLiteral("duration"));
  QFont big = fDurationField->font();
  big.setPointSize(big.pointSize() + 6);
  big.setFamily(QStringLiteral("Monospace"));
  // The style hint makes Qt look for another fixed-width font when no family of that name is
  // installed, so the digits do not shift as the time runs.
  big.setStyleHint(QFont::Monospace);
  fDurationField->setFont(big);
  fDurationField->setMinimumWidth(120);
  transport->addWidget(fDurationField);
  transport->addStretch();
  layout->addLayout(transport);

  auto* takes = new QHBoxLayout;
  fTakesPopupButton = new QComboBox(this);
  fTakesPopupButton->setObjectName(QStringLiteral("takes"));
  fTakesPopupButton->setMinimumWidth(150);
  fKeepCheckbox = new QCheckBox(QStringLiteral("Keep"), this);
  fKeepCheckbox->setObjectName(QStringLiteral("keep"));
  fDiscardButton = new QPushButton(QStringLiteral("Discard"), this);
  fDiscardButton->setObjectName(QStringLiteral("discard"));
  fKeepAllButton = new QPushButton(QStringLiteral("Keep All"), this);
  fKeepAllButton->setObjectName(QStringLiteral("keepAll"));
  fKeepNoneButton = new QPushButton(QStringLiteral("Keep None"), this);
  fKeepNoneButton->setObjectName(QStringLiteral("keepNone"));
  takes->addWidget(fTakesPopupButton);
  takes->addWidget(fKeepCheckbox);
  takes->addWidget(fDiscardButton);
  takes->addWidget(fKeepAllButton);
  takes->addWidget(fKeepNoneButton);
  takes->addStretch();
  layout->addLayout(takes);

  auto* bottom = new QHBoxLayout;
  auto* freeLabel = new QLabel(QStringLiteral("Free disk space:"), this);
  fDiskFreeSpace = new QLabel(this);
  fDiskFreeSpace->setObjectName(QStringLiteral("freeSpace"));
  fCancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  fCancelButton->setObjectName(QStringLiteral("cancel"));
  fImportButton = new QPushButton(QStringLiteral("Import"), this);
  fImportButton->setObjectName(QStringLiteral("import"));
  fImportButton->setDefault(true);
  bottom->addWidget(freeLabel);
  bottom->addWidget(fDiskFreeSpace);
  bottom->addStretch();
  bottom->addWidget(fCancelButton);
  bottom->addWidget(fImportButton);
  layout->addLayout(bottom);

  // These connections use clicked and activated, which answer to the user and not to setChecked,
  // setCurrentIndex or clear. That is what lets refresh write to the same widgets without sending
  // commands back to the recorder; toggled or currentIndexChanged would break this.
  connect(fCapturePlayButton, &QPushButton::clicked, this, [this] { fRecorder.playTake(); });
  connect(fCaptureStopButton, &QPushButton::clicked, this, [this] { fRecorder.stop(); });
  connect(fCapturePauseButton, &QPushButton::clicked, this, [this] { fRecorder.pauseTake(); });
  connect(fCaptureRecordButton, &QPushButton::clicked, this, [this] { fRecorder.record(); });
  connect(fTakesPopupButton, &QComboBox::activated, this, [this](int item) { fRecorder.takeSelected(item); });
  connect(fKeepCheckbox, &QCheckBox::clicked, this, [this] { fRecorder.keepTake(); });
  connect(fDiscardButton, &QPushButton::clicked, this, [this] { fRecorder.discardTake(); });
  connect(fKeepAllButton, &QPushButton::clicked, this, [this] { fRecorder.keepAllTakes(true); });
  connect(fKeepNoneButton, &QPushButton::clicked, this, [this] { fRecorder.keepAllTakes(false); });
  connect(fImportButton, &QPushButton::clicked, this, [this] { importAndClose(); });
  connect(fCancelButton, &QPushButton::clicked, this, [this] { cancelAndClose(); });

  // The time and free-space timers repeat until the recorder stops them, while the play timer is
  // single-shot and fires once for each start. Being children of the window, they are deleted with
  // it.
  fTimeTimer = new QTimer(this);
  fFreeSpaceTimer = new QTimer(this);
  fPlayTimer = new QTimer(this);
  fPlayTimer->setSingleShot(true);
  fMeterClock = new QTimer(this);
  // Integer division gives 41 ms, a little more than 24 ticks a second.
  fMeterClock->setInterval(1000 / 24);
  connect(fTimeTimer, &QTimer::timeout, this, [this] { fRecorder.timeTimer(); });
  connect(fFreeSpaceTimer, &QTimer::timeout, this, [this] { fRecorder.freeSpaceTimer(); });
  connect(fPlayTimer, &QTimer::timeout, this, [this] { fRecorder.playTimer(); });
  connect(fMeterClock, &QTimer::timeout, this, [this] { updateVUMeters(); });
}

// startRecorderTimer and stopRecorderTimer use the result without testing it, so a new
// MIRecorderTimer value needs its own case here. The meter clock is left out because the window
// runs it by itself.
QTimer* MIAudioRecController::timer(MIRecorderTimer which) const {
  switch (which) {
    case MIRecorderTimer::kTime:
      return fTimeTimer;
    case MIRecorderTimer::kFreeSpace:
      return fFreeSpaceTimer;
    case MIRecorderTimer::kPlay:
      return fPlayTimer;
  }
  return nullptr;
}

// ---- strips ----

void MIAudioRecController::createAudioRecParts() {
  // The strips are rebuilt from nothing, since the number of inputs may differ from last time.
  // Without this the old strips would stay in the container beneath the new ones.
  deleteAudioRecParts();
  const MIRecorderStripPlan plan = MIPlanRecorderStrips(fRecorder.manager()->GetNbInputs());
  int x = 0;
  for (const MIRecorderStrip& strip : plan.strips) {
    auto* part = new MIAudioRecPartController(strip.leftInput, strip.hasRightInput, fRecorder.manager(),
                                              fAudioRecPartContainer);
    part->setTitle(QString::fromStdString(MIInputStripTitle(strip.leftInput)));
    part->move(x, 0);
    // A child added to a parent that is already on screen stays hidden until it is shown, which
    // matters when inputsChanged rebuilds the strips in an open window.
    part->show();
    // Neighbouring strips share their border line.
    x += part->width() - 1;
    fAudioRecParts.push_back(part);
  }
  fEmptyPlaces = plan.emptyPlaces;
  for (int i = 0; i < plan.emptyPlaces; ++i) {
    auto* place = new EmptyStripPlace(fAudioRecPartContainer);
    place->move(x, 0);
    place->show();
    fEmptyPlaceViews.push_back(place);
    x += 100;
  }
  // x is still 0 when the plan holds neither strips nor empty places; the container then keeps the
  // size it had.
  if (x != 0) fAudioRecPartContainer->setFixedSize(x - 1, MIAudioRecPartController::kHeight);
  for (MIAudioRecPartController* part : fAudioRecParts) part->prepareControls();
  // New strips start with their checkboxes enabled, so the flag has to say unlocked. If it kept an
  // old true, refresh would see no change and leave the new strips open to clicks during a lock.
  fStripsLocked = false;
}

void MIAudioRecController::deleteAudioRecParts() {
  // Deleting a child widget also takes it out of its parent, so the container will not delete it
  // again. The vectors are emptied afterwards because updateVUMeters and refresh walk through the
  // strips and would otherwise follow dead pointers.
  for (auto it = fEmptyPlaceViews.rbegin(); it != fEmptyPlaceViews.rend(); ++it) delete *it;
  for (auto it = fAudioRecParts.rbegin(); it != fAudioRecParts.rend(); ++it) delete *it;
  fEmptyPlaceViews.clear();
  fAudioRecParts.clear();
  fEmptyPlaces = 0;
}

void MIAudioRecController::updateVUMeters() {
  for (MIAudioRecPartController* part : fAudioRecParts) part->updateVUMeters();
}

// ---- opening and closing ----

bool MIAudioRecController::prepareWindow() {
  MIDocumentPort* port = document();
  TVostDoc* doc = port != nullptr ? port->vostDocument() : nullptr;
  // Each early return from here to prepare leaves before any strip is built or the meter clock
  // started, so showRecorder can simply give up.
  if (doc == nullptr || fPreferences == nullptr) return false;
  const std::optional<unsigned long> device = MIAudioRecorder::chooseInputDevice(*fPreferences, fDeviceLookup);
  if (!device) return false;
  if (!fRecorder.prepare(doc, *device)) return false;
  // The strips come after prepare because their plan is made from the manager's input count, and
  // before begin so that they exist when the recorder starts reporting changes.
  createAudioRecParts();
  fRecorder.begin();
  fMeterClock->start();
  return true;
}

bool MIAudioRecController::finish(int result) {
  // The meter clock reads the strips, so it is stopped before the recorder is cleaned up and the
  // strips are deleted.
  fMeterClock->stop();
  fRecorder.cleanup();
  hide();
  // The import runs here, after the modal loop has ended and the window is hidden. For results
  // other than kImport the test stops at its first half and importSelectedTakes is not called.
  if (result == kImport && !fRecorder.importSelectedTakes()) {
    // The takes stay: the user gets them back in the window.
    fRecorder.begin();
    fMeterClock->start();
    return false;
  }
  // Reached after a good import or a discard. Just the discard goes through finalCleanup; in both
  // cases the strips are deleted, and the next prepareWindow builds new ones.
  if (result != kImport) fRecorder.finalCleanup();
  deleteAudioRecParts();
  return true;
}

void MIAudioRecController::showRecorder() {
  if (!prepareWindow()) return;
  do {
    // The strips have just fixed the container's width, so the window is fitted to it before it is
    // centred.
    adjustSize();
    // Subtracting half the window's own size turns the parent's centre into a top-left corner.
    // With a centre of (600, 400) and a window of 400 by 300, rect().center() is (199, 149) and
    // the window moves to (401, 251).
    if (QWidget* screen = parentWidget()) move(screen->geometry().center() - rect().center());
    raise();
    activateWindow();
  } while (!finish(exec()));
}

void MIAudioRecController::importAndClose() {
  // Nothing is imported here. done ends exec, and its value travels through showRecorder to
  // finish, which does the work; kStay leaves the modal loop running.
  switch (fRecorder.importAndClose()) {
    case MIRecorderClose::kStay:
      break;
    case MIRecorderClose::kDiscardAll:
      done(kDiscarded);
      break;
    case MIRecorderClose::kImport:
      done(kImport);
      break;
  }
}

void MIAudioRecController::cancelAndClose() {
  if (fRecorder.cancelAndClose() == MIRecorderClose::kDiscardAll) done(kDiscarded);
}

void MIAudioRecController::reject() {
  // Qt sends Escape and the close box here. QDialog::reject is not called, so the window stays
  // open unless cancelAndClose ends it through done, and while recording the request is dropped.
  if (fRecorder.mode() == MIAudioRecorder::kRecording) return;
  cancelAndClose();
}

// ---- showing the recorder's state ----

void MIAudioRecController::refresh() {
  // Setting the widgets may lead back here through a host call. The inner call returns at once, so
  // the take list is not cleared while the outer call is still filling it.
  if (fRefreshing) return;
  fRefreshing = true;
  const MIAudioRecorder& r = fRecorder;
  fTakesPopupButton->clear();
  for (const std::string& item : r.takeItems()) fTakesPopupButton->addItem(QString::fromStdString(item));
  // Adding the first item to an empty list makes it the current one, so the recorder's choice has
  // to be set after the items are in.
  fTakesPopupButton->setCurrentIndex(r.selectedTakeItem());
  fTakesPopupButton->setEnabled(r.takeControlsEnabled());
  fDiscardButton->setEnabled(r.takeControlsEnabled());
  fKeepCheckbox->setEnabled(r.takeControlsEnabled());
  fKeepAllButton->setEnabled(r.takeControlsEnabled());
  fKeepNoneButton->setEnabled(r.takeControlsEnabled());
  fKeepCheckbox->setChecked(r.keepChecked());
  fCapturePlayButton->setEnabled(r.playEnabled());
  fCapturePauseButton->setEnabled(r.pauseEnabled());
  fCaptureStopButton->setEnabled(r.stopEnabled());
  fCapturePlayButton->setChecked(r.isPlaying());
  fCaptureRecordButton->setChecked(r.mode() == MIAudioRecorder::kRecording);
  fImportButton->setEnabled(r.closeEnabled());
  fCancelButton->setEnabled(r.closeEnabled());
  fDurationField->setText(QString::fromStdString(r.durationText()));
  fDiskFreeSpace->setText(QString::fromStdString(r.freeSpaceText()));
  const bool lock = !r.inputTogglesEnabled();
  // The strips are told just when the lock changes, since refresh can run often. fStripsLocked
  // remembers what they were last told.
  if (lock != fStripsLocked) {
    fStripsLocked = lock;
    for (MIAudioRecPartController* part : fAudioRecParts) {
      if (lock)
        part->disableJoinAndEnable();
      else
        part->enableJoinAndEnable();
    }
  }
  fRefreshing = false;
}

// ---- MIAudioRecorderHost ----

void MIAudioRecController::startRecorderTimer(MIRecorderTimer which, int64_t milliseconds) {
  QTimer* t = timer(which);
  // QTimer takes an int, so the 64-bit value is limited first: 3000000000 becomes 2147483647, and
  // a negative value becomes 0, which fires as soon as the event loop gets to it. Starting a
  // running timer restarts it.
  t->start(int(std::clamp<int64_t>(milliseconds, 0, INT32_MAX)));
}

void MIAudioRecController::stopRecorderTimer(MIRecorderTimer which) { timer(which)->stop(); }

void MIAudioRecController::beep() { QApplication::beep(); }

void MIAudioRecController::controlsChanged() { refresh(); }

void MIAudioRecController::inputsChanged() {
  // The rebuild must come before refresh, because the new strips are unlocked and refresh is what
  // locks them again if the recorder asks for it.
  createAudioRecParts();
  refresh();
}

// An empty hook gives a null document, which makes prepareWindow refuse to open. The other hooks
// below also have a fallback, so the recorder can call them without knowing which are set.
MIDocumentPort* MIAudioRecController::document() { return fHooks.document ? fHooks.document() : nullptr; }

MIPoint MIAudioRecController::newObjectLocation() {
  return fHooks.newObjectLocation ? fHooks.newObjectLocation() : MIPoint{};
}

long MIAudioRecController::doCmd(MICommand* command) {
  return fHooks.doCmd ? fHooks.doCmd(command) : kMICommandFailed;
}

void MIAudioRecController::importDone() {
  if (fHooks.importDone) fHooks.importDone();
}

int MIAudioRecController::stackingMethodPreference() {
  return fHooks.stackingMethodPreference ? fHooks.stackingMethodPreference() : kMIStackingAsk;
}

int MIAudioRecController::chooseStackingMethod() {
  // Without a hook to ask the user, the answer is the same as a cancelled choice.
  return fHooks.chooseStackingMethod ? fHooks.chooseStackingMethod() : kMIStackingCancelled;
}
