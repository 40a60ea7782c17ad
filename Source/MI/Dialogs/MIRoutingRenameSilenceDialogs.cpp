/*
 * Builds modal dialogs in code and turns what the user enters into a routing, a name or a duration
 * in audio frames. A MIRun function makes its dialog on the stack, presets it, blocks in exec()
 * and then reads the result. The OK and Cancel handlers store that result before they call done().
 * Escape and the close box go through QDialog::reject() without calling those handlers, so the
 * members' initial values must already read as cancelled.
 */
#include "Source/MI/Dialogs/MIRoutingRenameSilenceDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "Source/MI/Model/MITime.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/_ME/MEMixingInfo.h"

namespace {

// The buttons come back unconnected: the caller ties accepted and rejected to its own handlers,
// which must run before the dialog ends. The default button also answers Return.
QDialogButtonBox* OkCancel(QDialog* dialog, const QString& ok) {
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* okButton = buttons->addButton(ok, QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  okButton->setDefault(true);
  return buttons;
}

// Mono and stereo entries alternate, so an item's position encodes its output: number k sits at
// 2(k - 1) as mono and one further as stereo. okClicked() decodes positions by this order, so the
// two must change together. A count of 56 gives 112 items.
void FillRoutingList(QComboBox* list, long count) {
  list->clear();
  for (long k = 1; k <= count; ++k) {
    list->addItem(QStringLiteral("Mono %1").arg(k));
    list->addItem(QStringLiteral("Stereo Pair %1").arg(k));
  }
}

// The time values of the document, or of a 48 kHz, 25 fps time when there is none.
MITime TimeOf(const MIDivirizDocument* doc, VostTime t) {
  // When the document yields no time, the fixed rates below are used, as without a document.
  if (doc != nullptr)
    if (std::optional<MITime> time = MITime::initWithVostTime(t, doc->model()))
      return *time;
  MITime time(48000, MITime::kVideoRate25);
  time.setVostTime(t);
  return time;
}

}  // namespace

// --- routing

MIChangeVAOCommandDlgController::MIChangeVAOCommandDlgController() {
  setWindowTitle(QStringLiteral("Change Internal Audio Routing"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  fPopUpButton = new QComboBox(this);
  form->addRow(QStringLiteral("Route to:"), fPopUpButton);
  layout->addLayout(form);
  QDialogButtonBox* buttons = OkCancel(this, QStringLiteral("OK"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { okClicked(); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { cancelClicked(); });
  // Filled here so that the list can be used even if populatePopUpButton() is not called, as when
  // there is no document.
  FillRoutingList(fPopUpButton, kMIRoutingListMinimumCount);
}

// Without a document or mixing info the count stays 0 and is raised to the minimum. std::clamp
// requires its bounds in order, so kMEVAOCount must not fall below kMIRoutingListMinimumCount.
void MIChangeVAOCommandDlgController::populatePopUpButton(TVostDoc* doc) {
  long count = 0;
  if (doc != nullptr && doc->GetMixingInfo() != nullptr) {
    const MEMixingInfo* mixing = doc->GetMixingInfo();
    count = std::max(mixing->GetMaxMixerDisplayMonoVAOCount(), mixing->GetMaxMixerDisplayStereoVAOCount());
  }
  // Never more than the mixer has: a longer list would offer outputs that do not exist.
  FillRoutingList(fPopUpButton, std::clamp<long>(count, kMIRoutingListMinimumCount, kMEVAOCount));
}

void MIChangeVAOCommandDlgController::okClicked() {
  // With nothing selected currentIndex() is -1, which is taken as the first item.
  const int k = std::max(fPopUpButton->currentIndex(), 0);
  // "Stereo Pair 3" is item 5: 5 / 2 gives index 2, and the remainder 1 marks it as stereo.
  fVAORouting = MEVAORouting{k / 2, (k % 2) != 0};
  done(QDialog::Accepted);
}

void MIChangeVAOCommandDlgController::cancelClicked() {
  fVAORouting.index = -2;
  done(QDialog::Rejected);
}

MEVAORouting MIRunChangeVAODialog(TVostDoc* doc) {
  MIChangeVAOCommandDlgController dialog;
  if (doc != nullptr)
    dialog.populatePopUpButton(doc);
  // Closing the window counts as Cancel.
  if (dialog.exec() != QDialog::Accepted || dialog.getVAORouting().index < 0)
    return MEVAORouting{-2, false};
  // A window closed by other means still holds index -3; the test above turns that into -2, so
  // callers see one value for cancelling.
  return dialog.getVAORouting();
}

// --- rename

MIRenameCommandDlgController::MIRenameCommandDlgController() {
  setWindowTitle(QStringLiteral("Rename"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  fTextField = new QLineEdit(this);
  form->addRow(QStringLiteral("Name:"), fTextField);
  layout->addLayout(form);
  QDialogButtonBox* buttons = OkCancel(this, QStringLiteral("OK"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { okPressed(); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { cancelPressed(); });
}

void MIRenameCommandDlgController::setText(const std::string& text) {
  fTextField->setText(QString::fromStdString(text));
  // With the whole name selected, typing replaces it.
  fTextField->selectAll();
}

void MIRenameCommandDlgController::okPressed() {
  // Returning without done() keeps the dialog open and the stored result untouched. Only a truly
  // empty field is refused; a name of spaces passes.
  if (fTextField->text().isEmpty()) {
    ++fBeeps;
    QApplication::beep();
    return;
  }
  fHasBeenCancelled = false;
  fFinalText = fTextField->text().toStdString();
  done(QDialog::Accepted);
}

void MIRenameCommandDlgController::cancelPressed() {
  fHasBeenCancelled = true;
  done(QDialog::Rejected);
}

// The result of exec() is not needed, because the cancelled flag starts true and okPressed() alone
// clears it. `newName` must not be null and keeps its old value when false is returned.
bool MIRunRenameDialog(const std::string& currentName, std::string* newName) {
  MIRenameCommandDlgController dialog;
  dialog.setText(currentName);
  dialog.exec();
  if (dialog.cancelled() || !dialog.text().has_value())
    return false;
  *newName = *dialog.text();
  return true;
}

// --- silence

MIInsertSilenceDlgCtrller::MIInsertSilenceDlgCtrller() {
  setWindowTitle(QStringLiteral("Insert Silence"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  static const char* const kLabels[] = {"hours", "minutes", "seconds", "frames", "ms"};
  for (int i = 0; i < 5; ++i) {
    fFields[i] = new QLineEdit(QStringLiteral("0"), this);
    // The same range applies to all five fields, so 90 minutes can be typed. The validator checks
    // typing but not setText(), and the field owns it.
    fFields[i]->setValidator(new QIntValidator(0, 999999, fFields[i]));
    fFields[i]->setMaximumWidth(70);
    grid->addWidget(fFields[i], 0, i);
    grid->addWidget(new QLabel(QString::fromUtf8(kLabels[i]), this), 1, i);
  }
  layout->addWidget(new QLabel(QStringLiteral("Duration of the silence:"), this));
  layout->addLayout(grid);
  QDialogButtonBox* buttons = OkCancel(this, QStringLiteral("OK"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { OKPressed(); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { CancelPressed(); });
}

// Converts with the rates of the document set at this moment, so setDivirizDocument() has to come
// first.
void MIInsertSilenceDlgCtrller::setInitialDuration(VostTime d) {
  const MITime time = TimeOf(fDivirizDocument, d);
  const long long parts[5] = {static_cast<long long>(time.getHours()), time.getMinutes(), time.getSeconds(),
                              time.getVideoFrames(), time.getMiliseconds()};
  for (int i = 0; i < 5; ++i)
    fFields[i]->setText(QString::number(parts[i]));
}

void MIInsertSilenceDlgCtrller::OKPressed() {
  // The start value 0 is a placeholder; the object is made for its rates, which turn the fields
  // into audio frames.
  MITime time = TimeOf(fDivirizDocument, 0);
  // A field that does not hold a number counts as 0.
  auto value = [this](int i) { return static_cast<int64_t>(fFields[i]->text().toLongLong()); };
  time.setH_m_s_vFr_ms(value(0), value(1), value(2), value(3), value(4));
  // Keeping the result at 0 or above leaves -1 free to mean cancelled. All fields at 0 return 0,
  // which counts as accepted.
  fFinalDuration = std::max<VostTime>(time.getVostTime(), 0);
  done(QDialog::Accepted);
}

void MIInsertSilenceDlgCtrller::CancelPressed() {
  fFinalDuration = -1;
  done(QDialog::Rejected);
}

VostTime MIRunInsertSilenceDialog(MIDivirizDocument* doc, VostTime initialDuration) {
  MIInsertSilenceDlgCtrller dialog;
  dialog.setDivirizDocument(doc);
  dialog.setInitialDuration(initialDuration);
  if (dialog.exec() != QDialog::Accepted)
    return -1;
  return dialog.duration();
}
