/*
 * Builds one reusable modal dialog, resets it before each use and turns what was typed into a
 * plain answers record. Control runs from MIRunDuplicateManyDialog to the shared instance, through
 * its reset and modal loop, and then to answers(), which reads the widgets of the now hidden
 * dialog. The flag fSMTPView, set at the reset, decides both which page of time fields is visible
 * and which of them time() reads. The answers must be read before the next reset, which clears the
 * fields.
 */
#include "Source/MI/Dialogs/MIDuplicateManyController.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// A QPointer turns null by itself when the dialog is destroyed, so duplicateManyPanel() can test
// it and build a new one.
QPointer<MIDuplicateManyController> gSharedDuplicateMany;

// The shared dialog goes while the application still runs its teardown.
void DeleteShared() {
  // Runs as a post routine from the application object's destructor. Deleting a null pointer is
  // harmless if the dialog has already gone.
  delete gSharedDuplicateMany.data();
  gSharedDuplicateMany.clear();
}

// Writes four new fields to fields[0] to fields[3] and reads as many labels, so both arrays need
// room for four from the pointer given. The fields belong to the returned view, which belongs to
// the parent.
QWidget* TimeFieldsView(QLineEdit** fields, const char* const* labels, QWidget* parent) {
  auto* view = new QWidget(parent);
  auto* grid = new QGridLayout(view);
  grid->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < 4; ++i) {
    fields[i] = new QLineEdit(view);
    // The validator has the field as its parent and goes with it.
    fields[i]->setValidator(new QIntValidator(0, 99999, fields[i]));
    fields[i]->setMaximumWidth(60);
    grid->addWidget(fields[i], 0, i);
    grid->addWidget(new QLabel(QString::fromUtf8(labels[i]), view), 1, i);
  }
  return view;
}

// Empty text does not convert and gives 0, which is what makes an untouched field count as
// nothing.
int IntegerOf(const QLineEdit* field) { return field->text().toInt(); }

}  // namespace

// The post routine is registered only when an instance is created, while the reset happens at each
// call, so nothing typed earlier comes back. The pointer returned stays owned by this file.
MIDuplicateManyController* MIDuplicateManyController::duplicateManyPanel(bool enable, bool smpte) {
  if (gSharedDuplicateMany.isNull()) {
    gSharedDuplicateMany = new MIDuplicateManyController;
    qAddPostRoutine(DeleteShared);
  }
  gSharedDuplicateMany->resetFields(enable, smpte);
  return gSharedDuplicateMany.data();
}

MIDuplicateManyController::MIDuplicateManyController() {
  setWindowTitle(QStringLiteral("Duplicate Many"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* count = new QFormLayout;
  fDuplications = new QLineEdit(this);
  fDuplications->setValidator(new QIntValidator(0, 9999, fDuplications));
  count->addRow(QStringLiteral("Number of copies:"), fDuplications);
  layout->addLayout(count);

  auto* horizontal = new QGroupBox(QStringLiteral("Horizontally"), this);
  auto* hLayout = new QVBoxLayout(horizontal);
  fHorizontalImmediately = new QRadioButton(QStringLiteral("Right after the previous copy"), horizontal);
  fHorizontalEvery = new QRadioButton(QStringLiteral("Every:"), horizontal);
  auto* hGroup = new QButtonGroup(horizontal);
  hGroup->addButton(fHorizontalImmediately);
  hGroup->addButton(fHorizontalEvery);
  hLayout->addWidget(fHorizontalImmediately);
  hLayout->addWidget(fHorizontalEvery);
  fSuperview = new QStackedWidget(horizontal);
  static const char* const kSMPTE[] = {"hours", "minutes", "seconds", "frames"};
  static const char* const kBPM[] = {"bars", "beats", "16ths", "ticks"};
  // Both pages share one array: the SMPTE fields take indexes 0 to 3, the bar and beat fields 4 to
  // 7. time() and resetFields() rely on this split.
  fSMPTEView = TimeFieldsView(fTimeFields, kSMPTE, fSuperview);
  fBPMView = TimeFieldsView(fTimeFields + 4, kBPM, fSuperview);
  fSuperview->addWidget(fSMPTEView);
  fSuperview->addWidget(fBPMView);
  hLayout->addWidget(fSuperview);
  layout->addWidget(horizontal);

  auto* vertical = new QGroupBox(QStringLiteral("Vertically"), this);
  auto* vLayout = new QVBoxLayout(vertical);
  fVerticalImmediately = new QRadioButton(QStringLiteral("Right below the previous copy"), vertical);
  fVerticalNone = new QRadioButton(QStringLiteral("At the same height"), vertical);
  auto* vGroup = new QButtonGroup(vertical);
  vGroup->addButton(fVerticalImmediately);
  vGroup->addButton(fVerticalNone);
  vLayout->addWidget(fVerticalImmediately);
  vLayout->addWidget(fVerticalNone);
  layout->addWidget(vertical);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* duplicate = buttons->addButton(QStringLiteral("Duplicate"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  duplicate->setDefault(true);
  layout->addWidget(buttons);
  // The codes given to done() are what runModal() returns, and MIRunDuplicateManyDialog compares
  // with 1. Escape also ends in 0.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { done(1); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(0); });

  // Typing a time means stepping by it.
  for (QLineEdit* field : fTimeFields)
    connect(field, &QLineEdit::textEdited, this, [this] {
      // The signal textEdited comes from typing only, so the clear() calls in resetFields() do not
      // switch the choice to "Every:".
      fHorizontalEvery->setChecked(true);
      fHorizontalImmediately->setChecked(false);
    });
  // Must stay last, as it uses the widgets made above.
  resetFields(true, true);
}

void MIDuplicateManyController::resetFields(bool enable, bool smpte) {
  fSMTPView = smpte;
  fDuplications->setText(QStringLiteral("1"));
  // Qt ignores unchecking the checked button of an exclusive group, so it is checking the partner
  // on the next line that really moves the choice. The vertical pair works the same way.
  fHorizontalEvery->setChecked(false);
  fHorizontalImmediately->setChecked(true);
  fVerticalImmediately->setChecked(false);
  fVerticalNone->setChecked(true);
  // Both pages are cleared, also the one that will be hidden.
  for (QLineEdit* field : fTimeFields)
    field->clear();
  fSuperview->setCurrentWidget(fSMTPView ? fSMPTEView : fBPMView);
  for (QRadioButton* button : {fHorizontalEvery, fHorizontalImmediately, fVerticalImmediately, fVerticalNone})
    button->setEnabled(enable);
  // Only indexes 0 to 3 follow the flag; the bar and beat fields at 4 to 7 stay editable for a
  // time slice too.
  for (int i = 0; i < 4; ++i)
    fTimeFields[i]->setEnabled(enable);
}

int MIDuplicateManyController::numberOfDuplications() const { return IntegerOf(fDuplications); }
bool MIDuplicateManyController::horizontalEvery() const { return fHorizontalEvery->isChecked(); }
bool MIDuplicateManyController::horizontalImmediately() const { return fHorizontalImmediately->isChecked(); }
bool MIDuplicateManyController::verticalImmediately() const { return fVerticalImmediately->isChecked(); }
bool MIDuplicateManyController::verticalNone() const { return fVerticalNone->isChecked(); }

// The parameter is a copy, so setting the typed values leaves the caller's time alone. With bars
// "2" and the other fields empty the setter gets 3, 1, 1 and 0; with seconds "2" in the SMPTE page
// it gets 0, 0, 2 and 0.
VostTime MIDuplicateManyController::time(MITime base) const {
  if (fSMTPView)
    base.setH_m_s_vFr(IntegerOf(fTimeFields[0]), IntegerOf(fTimeFields[1]), IntegerOf(fTimeFields[2]),
                      IntegerOf(fTimeFields[3]));
  else
    // A step is a length: bars, beats and sixteenths are counted from the first one (which
    // a position numbers 1), so empty fields give 0 and "2" bars give two bars.
    base.setBars_beats_nb16ths_ppq(IntegerOf(fTimeFields[4]) + 1, IntegerOf(fTimeFields[5]) + 1,
                                   IntegerOf(fTimeFields[6]) + 1, IntegerOf(fTimeFields[7]));
  return base.getVostTime();
}

MIDuplicateManyAnswers MIDuplicateManyController::answers(const MITime& base) const {
  MIDuplicateManyAnswers a;
  a.numberOfDuplications = numberOfDuplications();
  a.shouldKeepInsideContainer = shouldKeepInsideContainer();
  a.horizontalEvery = horizontalEvery();
  a.horizontalImmediately = horizontalImmediately();
  a.time = time(base);
  a.verticalImmediately = verticalImmediately();
  a.verticalNone = verticalNone();
  return a;
}

// After Cancel the record is left untouched; after Duplicate the pointer is written without a
// test, so it must not be null.
bool MIRunDuplicateManyDialog(bool enable, bool smpte, const MITime& base, MIDuplicateManyAnswers* answers) {
  MIDuplicateManyController* panel = MIDuplicateManyController::duplicateManyPanel(enable, smpte);
  if (panel->runModal() != 1)
    return false;
  *answers = panel->answers(base);
  return true;
}
