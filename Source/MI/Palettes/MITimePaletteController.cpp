/*
 * Shows a start, end, duration and main time, and turns typed fields back into actions on the
 * document. Times come in through getValuesFromMainView, which gathers the inputs for the current
 * feedback type, has the rules compute the times and passes them to the setters that refresh the
 * fields. Typed text goes the other way through typed, where the rules choose an action and the
 * host's callbacks or the selection carry it out. The feedback type must be set before its
 * selection or tracker, because setting it clears both.
 */
#include "Source/MI/Palettes/MITimePaletteController.h"

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "Source/MI/Model/MISelectionLog.h"
#include "Source/MI/Model/MITime.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Timeline/MIMouseTracker.h"
#include "Zz/ZzUserCommandLog.h"

namespace {

// The palette constructed last; the destructor clears it only if it still points to the one being
// destroyed, so an older palette's end does not unregister a newer one.
MITimePaletteController* gSharedTimePalette = nullptr;

// These parts are pieces of the fields' object names, and refreshRow and typed look fields up by
// the same strings. A spelling changed in one place only, "Milisecond" included, makes the lookup
// return null.
constexpr const char* kSMPTEParts[] = {"Hour", "Minute", "Second", "Frame", "Milisecond"};
constexpr const char* kBPMParts[] = {"Bar", "Beat", "16th", "PPQ"};
constexpr const char* kTimeRows[] = {"S", "E", "D"};
constexpr const char* kRowTitles[] = {"Start", "End", "Duration"};

// Row "S" and part "Hour" give "fSHour".
QString Outlet(const char* row, const char* part) { return QStringLiteral("f%1%2").arg(row, part); }

// A group of fields: one row per time, one column per part.
QWidget* FieldGroup(QWidget* parent, const char* const* parts, int count, const char* name) {
  auto* group = new QWidget(parent);
  group->setObjectName(QString::fromLatin1(name));
  auto* grid = new QGridLayout(group);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(2);
  for (int r = 0; r < 3; ++r) {
    grid->addWidget(new QLabel(QString::fromLatin1(kRowTitles[r]), group), r, 0);
    for (int c = 0; c < count; ++c) {
      auto* edit = new QLineEdit(group);
      edit->setObjectName(Outlet(kTimeRows[r], parts[c]));
      edit->setAlignment(Qt::AlignRight);
      // The last column is wider: it holds the milliseconds or the PPQ value.
      edit->setFixedWidth(c == count - 1 ? 44 : 36);
      // Durations are shown, never acted on.
      if (r == 2) edit->setReadOnly(true);
      grid->addWidget(edit, r, c + 1);
    }
  }
  return group;
}

} // namespace

MITimePaletteController::MITimePaletteController(MIPaletteController& controller, MITimePaletteHost host)
    : MIDivirizPalette(controller), fHost(std::move(host)), fUpdateTimer(new QTimer(this)) {
  gSharedTimePalette = this;
  fUpdateTimer->setInterval(kMITimePaletteTickMilliseconds);
  // A coarse timer, Qt's default, may drift by about 5 percent of its interval. The timer is only
  // set up here; startContinualUpdate starts it.
  fUpdateTimer->setTimerType(Qt::PreciseTimer);
  connect(fUpdateTimer, &QTimer::timeout, this, [this] { continualUpdate(); });
}

MITimePaletteController::~MITimePaletteController() {
  if (gSharedTimePalette == this) gSharedTimePalette = nullptr;
}

MITimePaletteController* MITimePaletteController::sharedTimePaletteController() { return gSharedTimePalette; }

// Without a callback the answer is SMPTE. The mode is asked for at each call, but the visible
// field group changes only when checkSMPTEBPM runs.
bool MITimePaletteController::smpte() const { return !fHost.smpteMode || fHost.smpteMode(); }

// Both field groups and both big labels are built at once; checkSMPTEBPM later only shows one set
// and hides the other. The object names given here are what field and label search for.
QWidget* MITimePaletteController::buildWindow() {
  auto* window = new QWidget;
  window->setWindowTitle(QStringLiteral("Time"));
  auto* column = new QVBoxLayout(window);
  column->setContentsMargins(6, 6, 6, 6);
  auto* big = new QLabel(window);
  big->setObjectName(QStringLiteral("fBigTextView"));
  QFont font = big->font();
  font.setPointSize(18);
  font.setBold(true);
  big->setFont(font);
  auto* big2 = new QLabel(window);
  big2->setObjectName(QStringLiteral("fBigTextView2"));
  big2->setFont(font);
  auto* secondary = new QLabel(window);
  secondary->setObjectName(QStringLiteral("fTemporaryTestBox"));
  column->addWidget(big);
  column->addWidget(big2);
  column->addWidget(secondary);
  fSMPTEView = FieldGroup(window, kSMPTEParts, 5, "fSMPTEView");
  fBPMView = FieldGroup(window, kBPMParts, 4, "fBPMView");
  column->addWidget(fSMPTEView);
  column->addWidget(fBPMView);
  // Only the start and end rows are connected, as duration is read-only. editingFinished comes on
  // Return and also when a field loses the focus, so leaving a field can apply the row too.
  for (const char* part : kSMPTEParts) {
    connect(window->findChild<QLineEdit*>(Outlet("S", part)), &QLineEdit::editingFinished, this, [this] { startChanged(); });
    connect(window->findChild<QLineEdit*>(Outlet("E", part)), &QLineEdit::editingFinished, this, [this] { endChanged(); });
  }
  for (const char* part : kBPMParts) {
    connect(window->findChild<QLineEdit*>(Outlet("S", part)), &QLineEdit::editingFinished, this, [this] { startChanged(); });
    connect(window->findChild<QLineEdit*>(Outlet("E", part)), &QLineEdit::editingFinished, this, [this] { endChanged(); });
  }
  return window;
}

void MITimePaletteController::show(bool activate) {
  // The base class goes first, because checkSMPTEBPM returns at once while no window is loaded.
  MIDivirizPalette::show(activate);
  checkSMPTEBPM();
}

QLineEdit* MITimePaletteController::field(const char* outlet) {
  return window()->findChild<QLineEdit*>(QString::fromLatin1(outlet));
}

QLabel* MITimePaletteController::label(const char* outlet) {
  return window()->findChild<QLabel*>(QString::fromLatin1(outlet));
}

void MITimePaletteController::checkSMPTEBPM() {
  if (!isWindowLoaded()) return;
  const bool s = smpte();
  fSMPTEView->setVisible(s);
  label("fBigTextView")->setVisible(s);
  fBPMView->setVisible(!s);
  label("fBigTextView2")->setVisible(!s);
  // Fits the window to the group now visible, as the two differ in their number of columns.
  window()->adjustSize();
  // The fields just shown hold nothing yet, or the times of their last showing: they are
  // filled at once, not at the play bar's next move.
  getValuesFromMainView();
}

// Drops the selection and the tracker even when the type stays the same, so the caller has to
// supply the object again after each call.
void MITimePaletteController::setFeedbackType(int32_t type) {
  fFeedbackType = type;
  fFeedbackSelection.reset();
  fFeedbackTracker = nullptr;
}

void MITimePaletteController::setFeedbackSelection(MIWSSelection* selection) {
  // Holds a reference to the selection, unlike the tracker, which is a bare pointer that
  // trackerGone has to clear before the tracker dies.
  fFeedbackSelection = VostObjCPtr<MIWSSelection>::Retain(selection);
}

void MITimePaletteController::setFeedbackTracker(const MIMouseTracker* tracker) { fFeedbackTracker = tracker; }

void MITimePaletteController::trackerGone(const MIMouseTracker* tracker) {
  // The comparison keeps a late notice from an earlier tracker from cutting off the one now in
  // use.
  if (fFeedbackTracker == tracker) fFeedbackTracker = nullptr;
}

void MITimePaletteController::setFeedback(int32_t type, const MIMouseTracker* tracker) {
  setFeedbackType(type);
  if (type == kMITimeFeedbackSelection && fHost.selection) setFeedbackSelection(fHost.selection());
  if (type == kMITimeFeedbackTracker) setFeedbackTracker(tracker);
}

// Lets go of the document's objects but leaves the times on display until the next refresh.
void MITimePaletteController::documentRemoved() {
  fFeedbackSelection.reset();
  fFeedbackTracker = nullptr;
  fFeedbackType = kMITimeFeedbackNone;
}

void MITimePaletteController::getValuesFromMainView() {
  MITimeFeedbackInputs in;
  in.type = fFeedbackType;
  in.selection = fFeedbackSelection.get();
  if (fFeedbackTracker != nullptr) {
    in.hasTracker = true;
    in.trackerStart = fFeedbackTracker->trackerStartTime();
    in.trackerEnd = fFeedbackTracker->trackerEndTime();
    in.trackerMain = fFeedbackTracker->trackerMainTime();
  }
  // Selection and tracker feedback use the play bar's time, the other types the player's position.
  // Only the one needed is asked for; an input whose callback is empty keeps its default.
  if (fFeedbackType == kMITimeFeedbackSelection || fFeedbackType == kMITimeFeedbackTracker) {
    if (fHost.playBarTime) in.playBarTime = fHost.playBarTime();
  } else if (fHost.realPlayPosition) {
    in.realPlayPosition = fHost.realPlayPosition();
  }
  const MITimePaletteTimes times = MIComputeTimePaletteTimes(in);
  setStartTime(times.start);
  setEndTime(times.end);
  setBigTime(times.big);
}

// The duration depends on both ends, so each setter refreshes it. When both change, it is right
// only after the second: going from 100-300 to 500-900, it is first 300 - 500 = -200, then 900 -
// 500 = 400.
void MITimePaletteController::setStartTime(VostTime t) {
  fStartTime = t;
  refreshStartBoxes();
  refreshDurationBoxes();
}

void MITimePaletteController::setEndTime(VostTime t) {
  fEndTime = t;
  refreshEndBoxes();
  refreshDurationBoxes();
}

void MITimePaletteController::setBigTime(VostTime t) {
  fBigTime = t;
  refreshBigBoxes();
}

void MITimePaletteController::refreshRow(const char* row, VostTime t, bool isDuration) {
  // The setters may run before the window exists; the time is stored all the same and only the
  // display is skipped.
  if (!isWindowLoaded()) return;
  const MIDocumentModel* model = fHost.documentModel ? fHost.documentModel() : nullptr;
  std::optional<MITime> time = MITime::initWithVostTime(t, model);
  if (!time) return;
  const MITimeFields f = MITimeFieldsOf(*time, isDuration);
  auto set = [this, row](const char* part, long long value) {
    // A field with the keyboard focus is left alone, or the timer would overwrite the user's
    // typing at each tick. The other fields of the row go on being updated.
    if (QLineEdit* edit = field(Outlet(row, part).toLatin1().constData()); edit != nullptr && !edit->hasFocus())
      edit->setText(QString::number(value));
  };
  if (smpte()) {
    set("Hour", f.hours);
    set("Minute", f.minutes);
    set("Second", f.seconds);
    set("Frame", f.frames);
    set("Milisecond", f.milliseconds);
  } else {
    set("Bar", f.bars);
    set("Beat", f.beats);
    set("16th", f.sixteenths);
    set("PPQ", f.ticks);
  }
}

void MITimePaletteController::refreshBigBoxes() {
  if (!isWindowLoaded()) return;
  const MIDocumentModel* model = fHost.documentModel ? fHost.documentModel() : nullptr;
  std::optional<MITime> time = MITime::initWithVostTime(fBigTime, model);
  if (!time) return;
  // The secondary text is written in both modes, the main text only into the label that belongs to
  // the current mode.
  label("fTemporaryTestBox")->setText(QString::fromStdString(MISecondaryBigText(*time)));
  if (smpte())
    label("fBigTextView")->setText(QString::fromStdString(MIMainSMPTEBigText(*time)));
  else
    label("fBigTextView2")->setText(QString::fromStdString(time->getBPMString()));
}

void MITimePaletteController::startChanged() { typed(true); }

void MITimePaletteController::endChanged() { typed(false); }

// Builds one time from the whole row, whichever field was edited: with 1 h, 2 min, 3 s shown,
// typing 5 into the minutes yields 1 h, 5 min, 3 s plus the frames and milliseconds shown. The
// fields must exist, as their text is read without a null check.
void MITimePaletteController::typed(bool isStart) {
  const MIDocumentModel* model = fHost.documentModel ? fHost.documentModel() : nullptr;
  std::optional<MITime> time = MITime::initWithDocument(model);
  if (!time) return;
  const char* row = isStart ? "S" : "E";
  auto read = [this, row](const char* part) { return MIParseTimeField(field(Outlet(row, part).toLatin1().constData())->text().toStdString()); };
  if (smpte()) {
    const auto h = read("Hour"), m = read("Minute"), s = read("Second"), fr = read("Frame"), ms = read("Milisecond");
    // Text that is no finite number leaves everything as it was, the field included.
    if (!h || !m || !s || !fr || !ms) {
      isStart ? refreshStartBoxes() : refreshEndBoxes();
      return;
    }
    time->setHours(*h);
    time->setMinutes(*m);
    time->setSeconds(*s);
    time->setVideoFrames(*fr);
    time->setMiliseconds(*ms);
  } else {
    const auto bars = read("Bar"), beats = read("Beat"), n16 = read("16th"), ppq = read("PPQ");
    if (!bars || !beats || !n16 || !ppq) {
      isStart ? refreshStartBoxes() : refreshEndBoxes();
      return;
    }
    time->setBars_beats_nb16ths_ppq(*bars, *beats, *n16, *ppq);
  }
  MIWSSelection* selection = fFeedbackSelection.get();
  // The rules only decide; the switch below does the work. A move uses the decision's offset, the
  // locators, play bar and slice edges its time.
  const MITypedTimeDecision d = MIDecideTypedTime(fFeedbackType, isStart, time->getDoubleTime(), selection);
  auto call = [](const std::function<void(VostTime)>& f, VostTime t) {
    if (f) f(t);
  };
  switch (d.action) {
    case MITypedTimeAction::kLeftLocator: call(fHost.setLeftLocator, d.time); break;
    case MITypedTimeAction::kRightLocator: call(fHost.setRightLocator, d.time); break;
    case MITypedTimeAction::kPlayBar: call(fHost.setPlayBar, d.time); break;
    case MITypedTimeAction::kMoveSelection:
      // Logged before the move, so the selection is printed as it stood at its old place.
      LogUserCommandF("Move (through Time Palette), offset = %d", static_cast<int>(d.offset));
      PrintSelection(selection);
      if (fHost.moveSelection) fHost.moveSelection(selection, d.offset);
      break;
    case MITypedTimeAction::kSliceStart:
      // A slice edge is set directly on the selection, so the host has to be told afterwards; a
      // move is left entirely to the host.
      selection->setStartTime(d.time);
      if (fHost.selectionEdgesChanged) fHost.selectionEdgesChanged(selection);
      break;
    case MITypedTimeAction::kSliceEnd:
      selection->setEndxTime(d.time);
      if (fHost.selectionEdgesChanged) fHost.selectionEdgesChanged(selection);
      break;
    case MITypedTimeAction::kNothing: break;
  }
  // Reads the selection back, so the fields show what it really became. With the other feedback
  // types the typed values stay until the next refresh.
  if (fFeedbackType == kMITimeFeedbackSelection) getValuesFromMainView();
}

void MITimePaletteController::startContinualUpdate() {
  // Starting a running QTimer again restarts its interval, so repeated calls without this test
  // could keep putting off the next tick.
  if (fTimerRunning) return;
  fUpdateTimer->start();
  fTimerRunning = true;
}

void MITimePaletteController::stopContinualUpdate() {
  fUpdateTimer->stop();
  fTimerRunning = false;
}

void MITimePaletteController::windowWillClose() {
  MIDivirizPalette::windowWillClose();
  // Ends the ticks with the window and clears the flag, so that a later startContinualUpdate is
  // not turned away.
  stopContinualUpdate();
}
