/*
 * Builds the modal Qt dialogs that collect fade, gain, normalize and length settings, and runs
 * them through the entry functions at the end. An entry creates its dialog on the stack, blocks in
 * exec(), copies the values out through pointers that may be null, and returns whether OK ended
 * the dialog. Widget signals lead to the dialog's own methods, which parse the text fields and
 * keep the result in members, so the getters still answer once the window has closed. The length
 * dialog needs its original duration before exec(), because its relative field is computed from
 * it.
 */
#include "Source/MI/Dialogs/MIOfflineProcessingDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

// Both ends are accepted, for a gain and for a normalize level. The range is also spelled out in
// those two field labels, so a change here must be made there too.
constexpr float kGainMinimumDB = -96.0f;
constexpr float kGainMaximumDB = 48.0f;
constexpr float kFadeMaximumDB = 96.0f;
// 1,099,511,627,776 frames, about 265 days at 48 kHz. The 1 is converted before the shift so that
// the shift happens in VostTime and not in int.
constexpr VostTime kLongestLength = VostTime(1) << 40;

std::optional<double> NumberIn(const QLineEdit* field) {
  bool ok = false;
  const double value = field->text().trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// A length in sample frames: the field's number, truncated to whole frames; none when the
// field holds no number or one out of the 64-bit range.
std::optional<VostTime> FramesIn(const QLineEdit* field) {
  bool ok = false;
  // Whole numbers are read as integers first, because a double is exact only up to 2^53:
  // 9007199254740993 would come back as 9007199254740992.
  const qlonglong whole = field->text().trimmed().toLongLong(&ok);
  if (ok)
    return static_cast<VostTime>(whole);
  const std::optional<double> number = NumberIn(field);
  // The limit lies just under 2^63, which keeps the cast below defined. Through this path "1e3"
  // gives 1000 and "12.9" gives 12.
  if (!number.has_value() || std::fabs(*number) >= 9.0e18)
    return std::nullopt;
  return static_cast<VostTime>(std::trunc(*number));
}

// The dialog owns the button box. The OK button is handed back through ok, which must not be null,
// so that the caller can enable and disable it later.
QDialogButtonBox* Buttons(QDialog* dialog, QPushButton** ok) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  *ok = buttons->button(QDialogButtonBox::Ok);
  (*ok)->setDefault(true);
  return buttons;
}

bool GainAcceptable(std::optional<double> value) {
  return value.has_value() && *value >= kGainMinimumDB && *value <= kGainMaximumDB;
}

}  // namespace

// --- fade

MIOfflineAudioProcessingFadeInDlgController::MIOfflineAudioProcessingFadeInDlgController() {
  setWindowTitle(QStringLiteral("Fade In"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  // The text and the first curve match the initial values of fDBValue and fFadeType, so the
  // members are right even if nothing is touched.
  fDBValueEditBox = new QLineEdit(QStringLiteral("60"), this);
  fCurvePopUp = new QComboBox(this);
  fCurvePopUp->addItem(QStringLiteral("Linear"));
  fCurvePopUp->addItem(QStringLiteral("Logarithmic"));
  form->addRow(QStringLiteral("Attenuation (dB):"), fDBValueEditBox);
  form->addRow(QStringLiteral("Curve:"), fCurvePopUp);
  layout->addLayout(form);
  QDialogButtonBox* buttons = Buttons(this, &fOK);
  layout->addWidget(buttons);
  // Reacts when editing ends and not on each keystroke, so a half-typed number is not rewritten
  // under the cursor.
  connect(fDBValueEditBox, &QLineEdit::editingFinished, this, [this] { boxValueChanged(); });
  connect(fCurvePopUp, &QComboBox::currentIndexChanged, this, [this] { fadeTypeChanged(); });
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { okClicked(); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { cancelClicked(); });
}

void MIOfflineAudioProcessingFadeInDlgController::boxValueChanged() {
  const std::optional<double> value = NumberIn(fDBValueEditBox);
  // A field that holds no number keeps the value from before.
  if (value.has_value())
    fDBValue = std::clamp(static_cast<float>(*value), 0.0f, kFadeMaximumDB);
  // Shows the value really kept: 120 becomes 96, -5 becomes 0, and unreadable text turns back into
  // the previous number. setText does not send editingFinished, so this does not call itself.
  fDBValueEditBox->setText(QString::number(static_cast<double>(fDBValue)));
}

// The item's position is the fade type handed to the caller: 0 for linear, 1 for logarithmic.
void MIOfflineAudioProcessingFadeInDlgController::fadeTypeChanged() { fFadeType = fCurvePopUp->currentIndex(); }

void MIOfflineAudioProcessingFadeInDlgController::okClicked() {
  // OK pressed while the field still holds what was typed clamps it the same way.
  boxValueChanged();
  // Set to true only here and false from the start, so closing the dialog with Escape, which
  // bypasses cancelClicked, also counts as not confirmed.
  fProceed = true;
  done(QDialog::Accepted);
}

void MIOfflineAudioProcessingFadeInDlgController::cancelClicked() {
  boxValueChanged();
  fProceed = false;
  done(QDialog::Rejected);
}

// --- gain and normalize

MIOfflineAudioProcessingGainDlgController::MIOfflineAudioProcessingGainDlgController() {
  setWindowTitle(QStringLiteral("Gain"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  fDBValueEditBox = new QLineEdit(QStringLiteral("-3"), this);
  fDBValueLabel = new QLabel(QStringLiteral("Gain (dB, -96 to +48):"), this);
  form->addRow(fDBValueLabel, fDBValueEditBox);
  layout->addLayout(form);
  QDialogButtonBox* buttons = Buttons(this, &fOK);
  layout->addWidget(buttons);
  // textChanged is also sent for setText, so text set by the derived normalize dialog is checked
  // as well.
  connect(fDBValueEditBox, &QLineEdit::textChanged, this,
          [this] { fOK->setEnabled(GainAcceptable(NumberIn(fDBValueEditBox))); });
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { okClicked(); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { cancelClicked(); });
}

void MIOfflineAudioProcessingGainDlgController::okClicked() {
  const std::optional<double> value = NumberIn(fDBValueEditBox);
  // The method is public and can be called while OK is disabled; the dialog then stays open and
  // nothing changes.
  if (!GainAcceptable(value))
    return;
  fDBValue = static_cast<float>(*value);
  fProceed = true;
  done(QDialog::Accepted);
}

void MIOfflineAudioProcessingGainDlgController::cancelClicked() {
  const std::optional<double> value = NumberIn(fDBValueEditBox);
  // An acceptable number is kept even on cancel, since the entry function copies the value either
  // way; otherwise the earlier one stays.
  if (GainAcceptable(value))
    fDBValue = static_cast<float>(*value);
  fProceed = false;
  done(QDialog::Rejected);
}

MIOfflineAudioProcessingNormalizeDlgController::MIOfflineAudioProcessingNormalizeDlgController() {
  setWindowTitle(QStringLiteral("Normalize"));
  // The base constructor has already built the gain dialog; its value, text and label are replaced
  // here. Without this line, cancelling with an unreadable field would report -3 instead of 0.
  fDBValue = 0.0f;
  fDBValueEditBox->setText(QStringLiteral("0"));
  fDBValueLabel->setText(QStringLiteral("Level (dB, -96 to +48):"));
  fNormalizeAcrossAllCheckBox = new QCheckBox(QStringLiteral("Normalize across all clips"), this);
  fNormalizeAcrossAllCheckBox->setChecked(true);
  // Index 1 puts the box between the form and the buttons. The cast relies on the base constructor
  // having installed a QVBoxLayout.
  static_cast<QVBoxLayout*>(layout())->insertWidget(1, fNormalizeAcrossAllCheckBox);
  connect(fNormalizeAcrossAllCheckBox, &QCheckBox::clicked, this, [this] { normalizeAcrossAllCheckBoxClicked(); });
}

void MIOfflineAudioProcessingNormalizeDlgController::normalizeAcrossAllCheckBoxClicked() {
  bIsAcrossAllClips = fNormalizeAcrossAllCheckBox->isChecked();
}

// --- lengths

MIOfflineAudioLengthController::MIOfflineAudioLengthController(Kind kind) : fKind(kind) {
  // Indexed by Kind, so the titles must stay in the order of its enumerators.
  static const char* const kTitles[] = {"Resample", "Time Stretch", "Resample"};
  setWindowTitle(QString::fromUtf8(kTitles[static_cast<int>(kind)]));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  fOrigNbSamples = new QLineEdit(this);
  fOrigNbSamples->setReadOnly(true);
  fNewNbSamples = new QLineEdit(this);
  fNewPercentOfOrigDuration = new QLineEdit(this);
  fAlgoPopUp = new QComboBox(this);
  // The item's position is the algorithm number returned, and its meaning depends on the kind: 1
  // is sample picking for kResample but plain overlap-add for kTimeStretch.
  switch (kind) {
    case Kind::kResample:
      fAlgoPopUp->addItems({QStringLiteral("Filtered interpolation"), QStringLiteral("Sample picking")});
      break;
    case Kind::kTimeStretch:
      fAlgoPopUp->addItems({QStringLiteral("Overlap-add with splice search"), QStringLiteral("Overlap-add")});
      break;
    case Kind::kDirtyResampler:
      fAlgoPopUp->addItems({QStringLiteral("Overlap-add"), QStringLiteral("Overlap-add (short)"),
                            QStringLiteral("Filtered resampling"), QStringLiteral("Sample picking")});
      break;
  }
  form->addRow(QStringLiteral("Original length (samples):"), fOrigNbSamples);
  form->addRow(QStringLiteral("New length (samples):"), fNewNbSamples);
  form->addRow(kind == Kind::kDirtyResampler ? QStringLiteral("Factor (new / original):")
                                             : QStringLiteral("Percent of the original:"),
               fNewPercentOfOrigDuration);
  form->addRow(QStringLiteral("Algorithm:"), fAlgoPopUp);
  layout->addLayout(form);
  QDialogButtonBox* buttons = Buttons(this, &fOK);
  layout->addWidget(buttons);
  // Only what the user types moves the other fields: textEdited is not sent for setText.
  connect(fNewNbSamples, &QLineEdit::textEdited, this, [this] { controlTextDidChange(fNewNbSamples); });
  connect(fNewPercentOfOrigDuration, &QLineEdit::textEdited, this,
          [this] { controlTextDidChange(fNewPercentOfOrigDuration); });
  connect(fAlgoPopUp, &QComboBox::activated, this, [this] { selectAlgo(); });
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { clickedOK(); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { clickedCancel(); });
}

// The new length starts equal to the old one, so the relative field shows 100 percent or factor 1.
// An original length of 0 leaves OK disabled until a valid count is typed.
void MIOfflineAudioLengthController::setOrigDuration(VostTime d) {
  fOrigDuration = d;
  fNewDuration = d;
  fOrigNbSamples->setText(QString::number(static_cast<qlonglong>(d)));
  updateView(nullptr);
}

void MIOfflineAudioLengthController::selectAlgo() { fAlgoType = fAlgoPopUp->currentIndex(); }

// For 72000 frames out of 48000 this gives 1.5 for the simple resampler and 150 for the other
// kinds. An empty original gives 0 instead of a division by zero.
double MIOfflineAudioLengthController::relativeOf(VostTime length) const {
  if (fOrigDuration == 0)
    return 0.0;
  const double ratio = static_cast<double>(length) / static_cast<double>(fOrigDuration);
  return fKind == Kind::kDirtyResampler ? ratio : ratio * 100.0;
}

void MIOfflineAudioLengthController::controlTextDidChange(QLineEdit* field) {
  if (field == fNewPercentOfOrigDuration) {
    const std::optional<double> value = NumberIn(field);
    if (value.has_value()) {
      const long double factor = fKind == Kind::kDirtyResampler ? *value : *value / 100.0L;
      // Fractions of a frame are dropped: 12.5 percent of 1001 frames is 125.125, so 125.
      const long double length = std::trunc(factor * static_cast<long double>(fOrigDuration));
      // Out of the 64-bit range counts as no length; OK stays disabled.
      fNewDuration = std::fabs(length) < 9.0e18L ? static_cast<VostTime>(length) : 0;
    } else {
      fNewDuration = 0;
    }
  } else if (field == fNewNbSamples) {
    // Unreadable input becomes 0, which updateView treats as too short and so disables OK.
    fNewDuration = FramesIn(field).value_or(0);
  }
  updateView(field);
}

// The field being edited is passed as changed and left alone, so the user's text and cursor
// survive; null refreshes both fields.
void MIOfflineAudioLengthController::updateView(QLineEdit* changed) {
  if (changed != fNewNbSamples)
    fNewNbSamples->setText(QString::number(static_cast<qlonglong>(fNewDuration)));
  if (changed != fNewPercentOfOrigDuration)
    fNewPercentOfOrigDuration->setText(QString::number(relativeOf(fNewDuration), 'g', 10));
  fOK->setEnabled(fNewDuration >= 1 && fNewDuration <= kLongestLength);
}

void MIOfflineAudioLengthController::clickedOK() {
  // The same reading as the one that enables OK.
  const std::optional<VostTime> value = FramesIn(fNewNbSamples);
  // The count field decides even when a percentage was typed, because updateView has already
  // written the resulting length there.
  if (!value.has_value() || *value < 1 || *value > kLongestLength)
    return;
  fNewDuration = *value;
  fWasCancelled = false;
  done(QDialog::Accepted);
}

void MIOfflineAudioLengthController::clickedCancel() {
  fWasCancelled = true;
  done(QDialog::Rejected);
}

// --- entries

bool MIRunGainDialog(float* gainDB) {
  // The value is written after a cancel too, so callers must look at the result before using it.
  MIOfflineAudioProcessingGainDlgController dialog;
  dialog.exec();
  if (gainDB != nullptr)
    *gainDB = dialog.getGainDBValue();
  return dialog.getProceed();
}

bool MIRunFadeDialog(const char* title, float* attenuationDB, int32_t* fadeType) {
  MIOfflineAudioProcessingFadeInDlgController dialog;
  if (title != nullptr)
    dialog.setWindowTitle(QString::fromUtf8(title));
  dialog.exec();
  if (attenuationDB != nullptr)
    *attenuationDB = dialog.getAttenuationDBValue();
  if (fadeType != nullptr)
    *fadeType = dialog.getFadeType();
  return dialog.getProceed();
}

bool MIRunNormalizeDialog(bool* acrossAllClips, float* levelDB) {
  MIOfflineAudioProcessingNormalizeDlgController dialog;
  dialog.exec();
  if (acrossAllClips != nullptr)
    *acrossAllClips = dialog.isAcrossAllClips();
  if (levelDB != nullptr)
    *levelDB = dialog.getDBVal();
  return dialog.proceed();
}

bool MIRunDurationDialog(const char* layout, VostTime origDuration, VostTime* newDuration, int32_t* algorithm) {
  using Kind = MIOfflineAudioLengthController::Kind;
  // A null or unknown layout name falls back to the resample dialog.
  Kind kind = Kind::kResample;
  if (layout != nullptr && std::strcmp(layout, "MIOfflineAudioTimeStretch") == 0)
    kind = Kind::kTimeStretch;
  else if (layout != nullptr && std::strcmp(layout, "MIOfflineAudioDirtyResampler") == 0)
    kind = Kind::kDirtyResampler;
  MIOfflineAudioLengthController dialog(kind);
  dialog.setOrigDuration(origDuration);
  dialog.setAlgoType(0);
  dialog.exec();
  // A cancelled dialog may still hold a half-edited length, so the original one is reported
  // instead.
  if (newDuration != nullptr)
    *newDuration = dialog.wasCancelled() ? origDuration : dialog.getDuration();
  if (algorithm != nullptr)
    *algorithm = dialog.getAlgoType();
  return !dialog.wasCancelled();
}
