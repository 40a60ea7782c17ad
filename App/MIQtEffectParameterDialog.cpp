/*
 * Edits an effect description through rows of spin boxes built from the atoms found in it.
 * Create() builds the widgets, SetPreviewPicture() adds source pictures, and Run() shows the
 * dialog and writes the rows back on OK. Store() does the writing on both paths: into the
 * description itself for Run(), and into a short-lived copy for UpdatePreview(), so trying out
 * values leaves the description as it was. Only the description's handle is kept, so the caller
 * must keep it alive from Create() until Dismiss(). The widgets belong to the dialog and are
 * destroyed with it.
 */
#include "App/MIQtEffectParameterDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Platform/BigEndian.h"
#include "Platform/Movie/QTEffectCatalog.h"
#include "Platform/Movie/QTImage.h"
#include "Platform/Movie/QTTypes.h"
#include "Source/Vost/VostEffectDesc.h"

namespace {

constexpr QTAtomType kNameAtom = QTMakeFourCC("name");
constexpr QTAtomType kTypeAtom = QTMakeFourCC("type");
// The widest a preview picture is shown.
constexpr int kPreviewWidth = 160;
// Where in its run the preview shows a tweened effect: halfway, so that a value that changes
// over the effect shows as well as one that does not.
constexpr double kPreviewFraction = 0.5;

// Parameters whose values are 16.16 fixed point rather than plain integers.
bool IsFixedPoint(QTAtomType type) { return type == kVostEffectProgressAtom || type == QTMakeFourCC("amnt"); }

QString CodeText(QTAtomType code) { return QString::fromStdString(QTFourCCText(code)); }

// A transition's progress is kept as a fraction and shown in per cent, under its name;
// other parameters are shown as they are kept, under their code.
double ShownScale(QTAtomType type) { return type == kVostEffectProgressAtom ? 100.0 : 1.0; }
QString ParameterLabel(QTAtomType type) {
  return type == kVostEffectProgressAtom ? QStringLiteral("Progress (%)") : CodeText(type);
}

// A leaf's data, or an empty span when the atom is missing or holds children.
bool LeafData(QTAtomContainer container, QTAtom atom, int32_t& size, const uint8_t*& data) {
  return atom != 0 && QTGetAtomDataPtr(container, atom, &size, &data) == kQTAtomNoErr;
}

// A raw 32768 is 0.5 in 16.16, so with a scale of 100 it is shown as 50. Plain integers ignore the
// scale.
double ToShown(int32_t raw, bool fixed, double scale) { return fixed ? VostFixedToFloat(raw) * scale : double(raw); }

// The reverse of ToShown(): 50 at a scale of 100 becomes 0.5, then 32768. The casts are unchecked,
// so `fixed` must be the value MakeSpinBox() was given for this box.
int32_t FromShown(const QAbstractSpinBox* box, bool fixed, double scale) {
  if (fixed)
    return VostFloatToFixed(float(static_cast<const QDoubleSpinBox*>(box)->value() / scale));
  return static_cast<const QSpinBox*>(box)->value();
}

// Decimals and range are set before the value, because a spin box rounds and clamps a value to the
// settings it has at that moment. A scale of 100 gives two decimals, steps of 5 and a top of
// 3276799.99; a scale of 1 gives four decimals, steps of 0.05 and a top of 32767.9999.
QAbstractSpinBox* MakeSpinBox(QWidget* parent, const QString& name, int32_t raw, bool fixed, double scale) {
  if (fixed) {
    auto* box = new QDoubleSpinBox(parent);
    box->setDecimals(scale > 1.0 ? 2 : 4);
    box->setRange(-32768.0 * scale, 32767.9999 * scale);
    box->setSingleStep(0.05 * scale);
    box->setValue(ToShown(raw, true, scale));
    box->setObjectName(name);
    return box;
  }
  auto* box = new QSpinBox(parent);
  // Opened to the full int range first; Qt's default of 0 to 99 would clamp the stored value.
  box->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  box->setValue(raw);
  box->setObjectName(name);
  return box;
}

}  // namespace

MIQtEffectParameterDialog::MIQtEffectParameterDialog() = default;
MIQtEffectParameterDialog::~MIQtEffectParameterDialog() { Dismiss(); }

QTStatus MIQtEffectParameterDialog::Create(QTAtomContainer effects, QTAtomContainer description) {
  if (QApplication::instance() == nullptr || effects == nullptr || description == nullptr)
    return kQTParamErr;
  // A second Create() starts from nothing; rows left from an earlier dialog would point at deleted
  // spin boxes.
  Dismiss();
  fDescription = description;
  fDialog = std::make_unique<QDialog>(QApplication::activeWindow());
  fDialog->setWindowTitle(QStringLiteral("Effect Settings"));
  auto* layout = new QVBoxLayout(fDialog.get());
  auto* form = new QFormLayout;
  layout->addLayout(form);

  fEffect = new QComboBox(fDialog.get());
  fEffect->setObjectName(QStringLiteral("effect"));
  const int16_t count = QTCountChildrenOfType(effects, kParentAtomIsContainer, kNameAtom);
  // Atom indexes count from 1. The i-th name belongs to the i-th type, and an entry lacking
  // either, or whose type is not four bytes, is left out. The type becomes the item's data, which
  // Store() reads back.
  for (int16_t i = 1; i <= count; ++i) {
    int32_t nameSize = 0;
    int32_t typeSize = 0;
    const uint8_t* name = nullptr;
    const uint8_t* type = nullptr;
    if (!LeafData(effects, QTFindChildByIndex(effects, kParentAtomIsContainer, kNameAtom, i, nullptr), nameSize, name) ||
        !LeafData(effects, QTFindChildByIndex(effects, kParentAtomIsContainer, kTypeAtom, i, nullptr), typeSize, type) ||
        typeSize != 4)
      continue;
    fEffect->addItem(QString::fromUtf8(reinterpret_cast<const char*>(name), nameSize), uint(LoadBE32(type)));
  }
  // The description's own effect is chosen; one the list does not offer is shown by its code
  // rather than quietly replaced.
  int32_t whatSize = 0;
  const uint8_t* what = nullptr;
  // When the description holds no usable code, the box stays on its first item, which Qt selects
  // when an empty box is filled, and Store() writes that one.
  if (LeafData(description, QTFindChildByID(description, kParentAtomIsContainer, kVostEffectWhatAtom, 1, nullptr),
               whatSize, what) &&
      whatSize == 4) {
    const QTAtomType code = LoadBE32(what);
    int at = fEffect->findData(uint(code));
    if (at < 0) {
      fEffect->addItem(CodeText(code), uint(code));
      at = fEffect->count() - 1;
    }
    fEffect->setCurrentIndex(at);
  }
  form->addRow(QStringLiteral("Effect:"), fEffect);

  // Passing 0 asks for the first type and a result of 0 ends the walk, so each type comes up once
  // and its atoms are counted in the inner loop.
  for (QTAtomType type = QTGetNextChildType(description, kParentAtomIsContainer, 0); type != 0;
       type = QTGetNextChildType(description, kParentAtomIsContainer, type)) {
    // The effect's code already has the combo box, and source atoms get no row.
    if (type == kVostEffectWhatAtom || type == kVostEffectSourceAtom)
      continue;
    const int16_t atoms = QTCountChildrenOfType(description, kParentAtomIsContainer, type);
    for (int16_t i = 1; i <= atoms; ++i)
      AddParameter(QTFindChildByIndex(description, kParentAtomIsContainer, type, i, nullptr), type, i);
  }
  for (const Parameter& parameter : fParameters) {
    auto* row = new QHBoxLayout;
    row->addWidget(parameter.first);
    if (parameter.second != nullptr) {
      row->addWidget(new QLabel(QStringLiteral("to"), fDialog.get()));
      row->addWidget(parameter.second);
    }
    form->addRow(ParameterLabel(parameter.type) + QStringLiteral(":"), row);
  }

  fPreview = new QLabel(fDialog.get());
  fPreview->setObjectName(QStringLiteral("preview1"));
  fPreview->hide();
  layout->addWidget(fPreview);

  // The preview follows every choice made in the dialog.
  QObject::connect(fEffect, &QComboBox::currentIndexChanged, fDialog.get(), [this] { UpdatePreview(); });
  // The boxes got their first values in MakeSpinBox(), before these connections exist, so building
  // the dialog renders nothing.
  for (const Parameter& parameter : fParameters)
    for (QAbstractSpinBox* box : {parameter.first, parameter.second}) {
      // The casts find which class's valueChanged to connect. Both give null for the absent second
      // box of a single value, which is thereby passed over.
      if (auto* whole = qobject_cast<QSpinBox*>(box))
        QObject::connect(whole, &QSpinBox::valueChanged, fDialog.get(), [this] { UpdatePreview(); });
      else if (auto* fixed = qobject_cast<QDoubleSpinBox*>(box))
        QObject::connect(fixed, &QDoubleSpinBox::valueChanged, fDialog.get(), [this] { UpdatePreview(); });
    }

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, fDialog.get());
  QObject::connect(buttons, &QDialogButtonBox::accepted, fDialog.get(), &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, fDialog.get(), &QDialog::reject);
  layout->addWidget(buttons);
  return kQTNoErr;
}

// Picks the kind of row from the stored data. A data child of eight bytes is a tweened pair, start
// in bytes 0 to 3 and end in bytes 4 to 7; otherwise the atom's own four bytes are a single value.
// A pair in the first "amnt" atom gets boxes named "amnt.1.from" and "amnt.1.to". An atom of
// another shape gets no row, so Store() leaves it untouched.
void MIQtEffectParameterDialog::AddParameter(QTAtom atom, QTAtomType type, int16_t index) {
  Parameter parameter;
  parameter.type = type;
  parameter.index = index;
  parameter.fixed = IsFixedPoint(type);
  const QString name = CodeText(type) + QStringLiteral(".%1.").arg(index);
  const double scale = ShownScale(type);
  int32_t size = 0;
  const uint8_t* data = nullptr;
  const QTAtom pair = QTFindChildByID(fDescription, atom, kVostEffectDataAtom, 1, nullptr);
  if (LeafData(fDescription, pair, size, data) && size == 8) {
    parameter.pair = true;
    parameter.first = MakeSpinBox(fDialog.get(), name + QStringLiteral("from"), int32_t(LoadBE32(data)), parameter.fixed, scale);
    parameter.second = MakeSpinBox(fDialog.get(), name + QStringLiteral("to"), int32_t(LoadBE32(data + 4)), parameter.fixed, scale);
  } else if (LeafData(fDescription, atom, size, data) && size == 4) {
    parameter.first = MakeSpinBox(fDialog.get(), name + QStringLiteral("value"), int32_t(LoadBE32(data)), parameter.fixed, scale);
  } else {
    return;  // nothing a number can edit
  }
  fParameters.push_back(parameter);
}

// Needs a dialog from Create(), and a sourceID of 1 or 2. A wide picture shrinks in proportion:
// 1920 by 1080 becomes 160 by 90. The height is held to at least 1, as a very flat picture would
// otherwise round to 0.
QTStatus MIQtEffectParameterDialog::SetPreviewPicture(int sourceID, const QTImage& picture) {
  if (!fDialog || sourceID < 1 || sourceID > 2 || picture.IsNull())
    return kQTParamErr;
  // Kept at the size shown: the effect is rendered again on every change in the dialog.
  fSource[sourceID - 1] =
      picture.Width() > kPreviewWidth
          ? picture.Scaled(kPreviewWidth, std::max(1, int(std::lround(double(picture.Height()) * kPreviewWidth / picture.Width()))))
          : picture;
  UpdatePreview();
  return kQTNoErr;
}

// Each early return leaves the label as it was: hidden before the first successful render,
// afterwards showing the last one.
void MIQtEffectParameterDialog::UpdatePreview() {
  if (!fDialog || fPreview == nullptr)
    return;
  // The first source sets the preview's size, or the second when it is the only one; both are
  // scaled to that size before rendering.
  const QTImage& first = !fSource[0].IsNull() ? fSource[0] : fSource[1];
  if (first.IsNull())
    return;
  const int width = first.Width();
  const int height = first.Height();
  // The effect as it stands in the dialog: the description with the rows written into a copy.
  QTAtomContainer edited = nullptr;
  if (QTCopyAtom(fDescription, kParentAtomIsContainer, &edited) != kQTAtomNoErr)
    return;
  std::vector<uint8_t> bytes;
  const bool described = Store(edited) == kQTNoErr && QTFlattenAtomContainer(edited, &bytes) == kQTAtomNoErr;
  // Disposed before the result is tested, so the copy is freed on failure too; rendering needs
  // only the flattened bytes.
  QTDisposeAtomContainer(edited);
  if (!described)
    return;
  const QTImage a = fSource[0].IsNull() ? QTImage() : fSource[0].Scaled(width, height);
  const QTImage b = fSource[1].IsNull() ? QTImage() : fSource[1].Scaled(width, height);
  const QTImage rendered = QTEffectCatalog::Render(bytes, kPreviewFraction, a, b, width, height);
  if (rendered.IsNull())
    return;
  // A copy: the label never refers to the rendered pixels.
  const QImage image(rendered.Data(), rendered.Width(), rendered.Height(), qsizetype(rendered.Stride()),
                     QImage::Format_RGBA8888);
  fPreview->setPixmap(QPixmap::fromImage(image.copy()));
  fPreview->show();
}

// Cancel returns before Store() is reached, so the description keeps its old values. An error from
// Store() is returned in place of the confirmation.
QTStatus MIQtEffectParameterDialog::Run() {
  if (!fDialog)
    return kQTParamErr;
  if (fDialog->exec() != QDialog::Accepted)
    return kVostEffectDialogCancelled;
  const QTStatus stored = Store(fDescription);
  return stored == kQTNoErr ? kVostEffectDialogConfirmed : stored;
}

QTStatus MIQtEffectParameterDialog::Store(QTAtomContainer target) const {
  // Every value written has the size of the one it replaces, so no atom moves while the
  // rows are written back.
  for (const Parameter& parameter : fParameters) {
    // Found again by type and index, since the atom seen in AddParameter() belonged to the
    // description and `target` may be a copy.
    const QTAtom atom = QTFindChildByIndex(target, kParentAtomIsContainer, parameter.type, parameter.index, nullptr);
    if (atom == 0)
      return kQTCannotFindAtomErr;
    uint8_t bytes[8];
    // Values are stored big-endian in shown order: a progress pair from 0 to 100 is written as the
    // bytes 00 00 00 00 00 01 00 00.
    StoreBE32(bytes, uint32_t(FromShown(parameter.first, parameter.fixed, ShownScale(parameter.type))));
    QTStatus status = kQTAtomNoErr;
    if (parameter.pair) {
      StoreBE32(bytes + 4, uint32_t(FromShown(parameter.second, parameter.fixed, ShownScale(parameter.type))));
      status = QTSetAtomData(target, QTFindChildByID(target, atom, kVostEffectDataAtom, 1, nullptr), 8, bytes);
    } else {
      status = QTSetAtomData(target, atom, 4, bytes);
    }
    if (status != kQTAtomNoErr)
      return status;
  }
  // An empty effect list with no code in the description leaves nothing to choose, and only the
  // rows are written.
  if (fEffect->currentIndex() < 0)
    return kQTNoErr;
  uint8_t code[4];
  StoreBE32(code, fEffect->currentData().toUInt());
  // The effect's code comes after the rows because it may have to be inserted, which, unlike
  // replacing data of equal size, can move atoms.
  const QTAtom what = QTFindChildByID(target, kParentAtomIsContainer, kVostEffectWhatAtom, 1, nullptr);
  if (what != 0)
    return QTSetAtomData(target, what, 4, code);
  return QTInsertChild(target, kParentAtomIsContainer, kVostEffectWhatAtom, 1, 0, 4, code, nullptr);
}

// Clears the bare pointers along with the dialog that owns their widgets. The description is only
// forgotten, not disposed, as it is the caller's.
void MIQtEffectParameterDialog::Dismiss() {
  fParameters.clear();
  fEffect = nullptr;
  fPreview = nullptr;
  fSource[0] = fSource[1] = QTImage();
  fDialog.reset();
  fDescription = nullptr;
}
