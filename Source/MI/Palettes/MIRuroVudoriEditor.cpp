/*
 * Builds an effect's parameter editor: a pad, one row of controls for each parameter, a preset
 * list and a bypass button. The current preset is the one model: actions write to it, and the sync
 * methods copy it to the controls and to the effect. Create checks what the constructor relies on,
 * and postInit then completes the preset before the first full sync. Each row can be linked to one
 * pad source, so a single pad move may change several parameters. An edit made while a factory
 * preset is selected switches the list to the user item.
 */
#include "Source/MI/Palettes/MIRuroVudoriEditor.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <cstring>
#include <memory>

#include "Source/MI/Model/MIRuroVudoriRules.h"
#include "Source/MI/Palettes/MIContinuousSliderValues.h"
#include "Source/MI/Palettes/MIRuroVudoriPad.h"
#include "Source/QUEX/QUEXHostServices.h"
#include "Source/QUEX/TQUEXHost.h"
#include "Source/QUEX/VQUEXPlugin.h"
#include "Source/QUEX/VQUEXPluginClass.h"

namespace {

// Minus zero compares equal to 0.0f, so it takes the early return as well. QString::number writes
// a decimal point whatever the system's language is.
QString NumberText(float v) {
  // Two decimals; zero never shows a sign.
  if (v == 0.0f) return QStringLiteral("0.00");
  return QString::number(double(v), 'f', 2);
}

}  // namespace

// Draws on a transparent 19 by 19 image whose centre is at 9.5. Any source other than 1, 2 or 3
// gets the open ring of an unlinked row.
QImage MIRuroVudoriLinkImage(int source) {
  QImage image(19, 19, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(QColor(30, 30, 30), 2.0);
  p.setPen(pen);
  switch (source) {
    case 1:  // horizontal: a double arrow across
      p.drawLine(QPointF(3, 9.5), QPointF(16, 9.5));
      p.drawLine(QPointF(3, 9.5), QPointF(6, 6.5));
      p.drawLine(QPointF(3, 9.5), QPointF(6, 12.5));
      p.drawLine(QPointF(16, 9.5), QPointF(13, 6.5));
      p.drawLine(QPointF(16, 9.5), QPointF(13, 12.5));
      break;
    case 2:  // vertical: a double arrow up and down
      p.drawLine(QPointF(9.5, 3), QPointF(9.5, 16));
      p.drawLine(QPointF(9.5, 3), QPointF(6.5, 6));
      p.drawLine(QPointF(9.5, 3), QPointF(12.5, 6));
      p.drawLine(QPointF(9.5, 16), QPointF(6.5, 13));
      p.drawLine(QPointF(9.5, 16), QPointF(12.5, 13));
      break;
    case 3:  // pressure: a filled dot in a ring
      p.drawEllipse(QRectF(3, 3, 13, 13));
      p.setBrush(QColor(30, 30, 30));
      p.drawEllipse(QRectF(7, 7, 5, 5));
      break;
    default:  // none: a small open ring
      p.setPen(QPen(QColor(120, 120, 120), 1.5));
      p.drawEllipse(QRectF(6, 6, 7, 7));
      break;
  }
  return image;
}

// Each step needs the one before it, and a null on the way or a refused parameter count gives no
// editor. The constructor uses the access and the class without testing them, and fills row arrays
// of fixed size, so it must be reached only through these checks.
QUEXRuroVudori* QUEXRuroVudori::Create(void* object, QUEXObjectAccess* access) {
  if (object == nullptr || access == nullptr) return nullptr;
  TVostWSObj* ws = access->GetWSObject(object);
  const VQUEXPlugin* plugin = ws != nullptr ? access->GetPlugin(ws) : nullptr;
  const VQUEXPluginClass* pluginClass = plugin != nullptr ? plugin->GetPluginClass() : nullptr;
  if (pluginClass == nullptr) return nullptr;
  const long n = pluginClass->GetNbParams();
  // The rows and the preset hold 32 parameters: a larger class gets no editor.
  if (!mi_rv::AcceptsParamCount(n)) return nullptr;
  return new QUEXRuroVudori(object, access, pluginClass, n);
}

QUEXRuroVudori::QUEXRuroVudori(void* object, QUEXObjectAccess* access, const VQUEXPluginClass* pluginClass, long n)
    : QUEXPluginView(QRect(0, 0, mi_rv::kEditorWidth, mi_rv::EditorHeight(n))),
      fAccess(access),
      fWSObject(access->GetWSObject(object)),
      fPluginClass(pluginClass),
      fNbParams(n),
      fMIObject(object) {
  setObjectName(QStringLiteral("ruroVudori"));
  for (long i = 0; i < n; ++i) fPluginClass->GetParamInfo(&fParamInfo[size_t(i)], i);
  const int height = mi_rv::EditorHeight(n);
  // place() measures from the bottom edge using height(), so the view needs its final size before
  // the first control is placed. A later change of height does not move controls already placed.
  setMinimumSize(mi_rv::kEditorWidth, height);
  resize(mi_rv::kEditorWidth, height);

  fRuroVudori = new QUEXRuroVudoriSubview(this);
  place(fRuroVudori, 20, 20, mi_rv::kEditorWidth - 40, 300);
  fRuroVudori->loadCursorImage();
  fRuroVudori->setAction([this] { fRuroVudoriAction(); });

  for (int s = 0; s < 4; ++s) fRVLinkImages[size_t(s)] = MIRuroVudoriLinkImage(s);

  // Rows are made from the last to the first. Qt's default tab order follows creation order, so it
  // runs through the rows towards row 0; firstFocusControl still names the link button of row 0.
  for (long i = n - 1; i >= 0; --i) {
    const int base = mi_rv::RowBase(i, n);
    auto* link = new QToolButton(this);
    link->setObjectName(QStringLiteral("link%1").arg(i));
    link->setIcon(QPixmap::fromImage(fRVLinkImages[0]));
    link->setProperty("imageName", QString::fromLatin1(mi_rv::LinkImageName(0)));
    place(link, 20, base, 23, 23);
    fRVLink[size_t(i)] = 0;
    connect(link, &QToolButton::clicked, this, [this, link] { fRVCursorButtonAction(link); });
    fRVCursorButton[size_t(i)] = link;

    fMinValueTextBox[size_t(i)] = numberField(i, 49, base + 3);
    fMinValueTextBox[size_t(i)]->setObjectName(QStringLiteral("min%1").arg(i));

    auto* slider = new MIContinuousSlider(Qt::Horizontal, this);
    slider->setObjectName(QStringLiteral("slider%1").arg(i));
    // The slider holds a fraction from 0 to 1, not the parameter's value. getValueFromFraction and
    // getFractionFromValue convert with the preset's current range, so the slider's own range
    // stays the same when a minimum or maximum is edited.
    MISetSliderRange(*slider, 0.0, 1.0);
    place(slider, 127, base + 2, 127, 15);
    slider->action = [this](MIContinuousSlider& sender) { fSliderAction(&sender); };
    fSlider[size_t(i)] = slider;

    // strnlen stops at the size of the name field, so a name that fills it without a closing zero
    // is not read past its end.
    auto* name = new QLabel(QString::fromUtf8(fParamInfo[size_t(i)].name,
                                              int(strnlen(fParamInfo[size_t(i)].name, sizeof fParamInfo[0].name))),
                            this);
    QFont small = name->font();
    small.setPointSize(9);
    name->setFont(small);
    place(name, 126, base + 18, 127, 14);
    fParamText[size_t(i)] = name;

    fMaxValueTextBox[size_t(i)] = numberField(i, 262, base + 3);
    fMaxValueTextBox[size_t(i)]->setObjectName(QStringLiteral("max%1").arg(i));
    fParamValueTextBox[size_t(i)] = numberField(i, 342, base + 3);
    fParamValueTextBox[size_t(i)]->setObjectName(QStringLiteral("value%1").arg(i));
    QLineEdit* minField = fMinValueTextBox[size_t(i)];
    QLineEdit* maxField = fMaxValueTextBox[size_t(i)];
    QLineEdit* valueField = fParamValueTextBox[size_t(i)];
    // editingFinished also comes when the focus merely leaves the field. Only typing sets the
    // modified flag, so tabbing through the fields neither marks the document as changed nor
    // leaves the factory preset.
    connect(minField, &QLineEdit::editingFinished, this, [this, minField] {
      if (minField->isModified()) fMinValueTextBoxAction(minField);
    });
    connect(maxField, &QLineEdit::editingFinished, this, [this, maxField] {
      if (maxField->isModified()) fMaxValueTextBoxAction(maxField);
    });
    connect(valueField, &QLineEdit::editingFinished, this, [this, valueField] {
      if (valueField->isModified()) fParamValueTextBoxAction(valueField);
    });
  }

  const int top = mi_rv::TopRowY(n);
  fPresetButton = new QComboBox(this);
  fPresetButton->setObjectName(QStringLiteral("presets"));
  place(fPresetButton, 110, top, 304, 23);
  for (long k = 0; k < fPluginClass->GetNbFactoryPresets(); ++k)
    fPresetButton->addItem(QString::fromUtf8(fPluginClass->GetFactoryPresetName(k)));
  fPresetButton->addItem(QString::fromLatin1(kUserPresetTitle));
  // Factory presets take the list positions from 0 and the user item comes last: with three
  // factory presets they are 0 to 2 and the user item is 3. fPresetButtonAction relies on this
  // when it passes a list position as a factory preset number.
  fDummyPreset = fUserPresetIndex = fPresetButton->count() - 1;
  fPresetButton->setCurrentIndex(fUserPresetIndex);
  fUserPreset = true;
  // activated comes only from a choice made by the user, so setCurrentIndex calls in this class do
  // not load a preset.
  connect(fPresetButton, &QComboBox::activated, this, [this] { fPresetButtonAction(); });

  fByPassButton = new QPushButton(QStringLiteral("On"), this);
  fByPassButton->setObjectName(QStringLiteral("bypass"));
  fByPassButton->setCheckable(true);
  place(fByPassButton, 20, top, 80, 23);
  // toggled keeps the caption right for any change of state, while clicked reaches the effect only
  // for a user's click. Checked means bypassed, which is why the caption then reads "Off".
  connect(fByPassButton, &QPushButton::toggled, this, [this](bool on) {
    fByPassButton->setText(on ? QStringLiteral("Off") : QStringLiteral("On"));
  });
  connect(fByPassButton, &QPushButton::clicked, this, [this] { fByPassButtonAction(); });
}

// Takes y from the bottom edge and turns it into Qt's distance from the top. In a view 400 high, y
// 20 with h 300 gives a top of 400 - 20 - 300 = 80.
void QUEXRuroVudori::place(QWidget* widget, int x, int y, int w, int h) {
  widget->setGeometry(x, height() - y - h, w, h);
}

QLineEdit* QUEXRuroVudori::numberField(long, int x, int y) {
  auto* field = new QLineEdit(this);
  QFont small = field->font();
  small.setPointSize(9);
  field->setFont(small);
  field->setAlignment(Qt::AlignRight);
  place(field, x, y, 72, 17);
  return field;
}

QWidget* QUEXRuroVudori::firstFocusControl() const { return fNbParams > 0 ? fRVCursorButton[0] : nullptr; }

// Asks the access each time instead of keeping the pointer, and may answer null, so callers test
// the result.
VQUEXPlugin* QUEXRuroVudori::plugin() const {
  return fWSObject != nullptr ? fAccess->GetPlugin(fWSObject) : nullptr;
}

// Answers the object's own preset if it has one, otherwise the editor's local one, and so never
// null. The local preset is loaded from factory preset 0 while its parameter count does not match;
// once completePreset has filled up a short one, the counts agree and later edits stay. The
// created preset is copied and then freed by the unique_ptr.
QUEXRuroVudoriPreset* QUEXRuroVudori::getPreset() const {
  if (fWSObject != nullptr) {
    if (QUEXRuroVudoriPreset* preset = fAccess->GetPluginPreset(fWSObject)) return preset;
  }
  if (fLocalPreset.GetNbParams() != fNbParams) {
    std::unique_ptr<QUEXRuroVudoriPreset> defaults(fPluginClass->CreatePresetFromFactoryPreset(0));
    if (defaults) fLocalPreset = *defaults;
  }
  return &fLocalPreset;
}

// Chooses its target by the same test as getPreset, so the next read finds what was written here.
// On the local path the contents are copied and the argument is deleted: pass a preset made with
// new and do not use it afterwards. Null changes nothing.
void QUEXRuroVudori::setPreset(QUEXRuroVudoriPreset* preset) {
  if (preset == nullptr) return;
  if (fWSObject != nullptr && fAccess->GetPluginPreset(fWSObject) != nullptr) {
    fAccess->SetPluginPreset(fWSObject, preset);
    return;
  }
  fLocalPreset = *preset;
  delete preset;
}

bool QUEXRuroVudori::isLinear(long i) const { return mi_rv::IsLinear(fParamInfo[size_t(i)].unit); }

// The range comes from the preset rather than from the class, so one slider position stands for
// another value once the user has edited the minimum or maximum.
float QUEXRuroVudori::getValueFromFraction(float f, long i) const {
  const QUEXRuroVudoriPreset* p = getPreset();
  return mi_rv::ValueFromFraction(f, p->GetParamMinValue(i), p->GetParamMaxValue(i), isLinear(i));
}

float QUEXRuroVudori::getFractionFromValue(float v, long i) const {
  const QUEXRuroVudoriPreset* p = getPreset();
  return mi_rv::FractionFromValue(v, p->GetParamMinValue(i), p->GetParamMaxValue(i), isLinear(i));
}

// ---- synchronisation ----

void QUEXRuroVudori::syncSliderFromPreset(long i) {
  MISetSliderValue(*fSlider[size_t(i)], getFractionFromValue(getPreset()->GetParamValue(i), i));
}
void QUEXRuroVudori::syncValueBoxFromPreset(long i) {
  fParamValueTextBox[size_t(i)]->setText(NumberText(getPreset()->GetParamValue(i)));
  // Text set by the program must not count as typed, or leaving the field would run its action.
  fParamValueTextBox[size_t(i)]->setModified(false);
}
void QUEXRuroVudori::syncMinValueBoxFromPreset(long i) {
  fMinValueTextBox[size_t(i)]->setText(NumberText(getPreset()->GetParamMinValue(i)));
  fMinValueTextBox[size_t(i)]->setModified(false);
}
void QUEXRuroVudori::syncMaxValueBoxFromPreset(long i) {
  fMaxValueTextBox[size_t(i)]->setText(NumberText(getPreset()->GetParamMaxValue(i)));
  fMaxValueTextBox[size_t(i)]->setModified(false);
}
// A source outside 0 to 3 is shown as unlinked, but the preset keeps its number: a stored 7 gets
// the ring icon, and fRuroVudoriAction passes over that row.
void QUEXRuroVudori::syncSourceBoxFromPreset(long i) {
  const long source = getPreset()->GetParamSource(i);
  const int s = source >= 0 && source <= 3 ? int(source) : 0;
  fRVLink[size_t(i)] = unsigned(s);
  fRVCursorButton[size_t(i)]->setIcon(QPixmap::fromImage(fRVLinkImages[size_t(s)]));
  fRVCursorButton[size_t(i)]->setProperty("imageName", QString::fromLatin1(mi_rv::LinkImageName(s)));
}
// Preset sources 0, 1 and 2 are the pad's x, y and z. A row's link counts from 1, so link 1 reads
// source 0.
void QUEXRuroVudori::syncRuroVudoriFromPreset() {
  const QUEXRuroVudoriPreset* p = getPreset();
  fRuroVudori->setX(p->GetSourceValue(0));
  fRuroVudori->setY(p->GetSourceValue(1));
  fRuroVudori->setZ(p->GetSourceValue(2));
  fRuroVudori->update();
}
// Refreshes only the controls. Callers that have replaced the preset also call
// syncPluginFromPreset, or the effect would go on with the old values.
void QUEXRuroVudori::syncInterfaceFromPreset() {
  for (long i = 0; i < fNbParams; ++i) {
    syncSliderFromPreset(i);
    syncValueBoxFromPreset(i);
    syncMinValueBoxFromPreset(i);
    syncMaxValueBoxFromPreset(i);
    syncSourceBoxFromPreset(i);
  }
  syncRuroVudoriFromPreset();
}

// Writes go through the host once the view is bound to it, so that the host stays the one
// door into a running effect; an editor not yet bound writes to the effect directly.
void QUEXRuroVudori::syncPluginParamFromPreset(long i) {
  const float value = getPreset()->GetParamValue(i);
  // Having a host is not enough: the host must also know a processor for this view. With neither
  // that nor an effect, the value stays in the preset alone.
  if (fHost != nullptr && fHost->GetProcessor(ToHandle(this)) != nullptr) {
    fHost->SetValueFromView(ToHandle(this), i, value);
  } else if (VQUEXPlugin* p = plugin()) {
    p->SetParamValue(i, value);
  }
}
void QUEXRuroVudori::syncPluginFromPreset() {
  for (long i = 0; i < fNbParams; ++i) syncPluginParamFromPreset(i);
}

// Moves the list to the user item while the values stay as they are, since setCurrentIndex does
// not run fPresetButtonAction.
void QUEXRuroVudori::AdjustUserPreset() {
  fUserPreset = true;
  fPresetButton->setCurrentIndex(fUserPresetIndex);
}

// A preset saved by an older version of the effect, or damaged, may hold fewer parameters
// or pad sources than the editor shows: the missing ones take the class's defaults, so
// that every row reads and writes a parameter the preset has.
void QUEXRuroVudori::completePreset() {
  QUEXRuroVudoriPreset* p = getPreset();
  // The old count is read before SetNbParams changes it, as it tells where the missing rows begin:
  // with 5 stored and 8 shown, rows 5, 6 and 7 get the defaults and no link, and rows 0 to 4 keep
  // their values.
  const long had = p->GetNbParams();
  if (had < fNbParams) {
    p->SetNbParams(fNbParams);
    for (long i = had; i < fNbParams; ++i) {
      const QUEXParamInfo& info = fParamInfo[size_t(i)];
      p->SetParamValue(i, info.defVal);
      p->SetParamMinValue(i, info.minVal);
      p->SetParamMaxValue(i, info.maxVal);
      p->SetParamSource(i, 0);
    }
  }
  const long sources = p->GetNbSources();
  if (sources < QUEXRuroVudoriPreset::kMaxSources) {
    p->SetNbSources(QUEXRuroVudoriPreset::kMaxSources);
    for (long s = sources; s < QUEXRuroVudoriPreset::kMaxSources; ++s) p->SetSourceValue(s, 0.0f);
  }
}

// The preset is completed first because both syncs read every row from it. The list is then
// matched by the preset's name against the factory titles only; the user item is left out, so a
// result equal to fUserPresetIndex means that no factory preset is selected.
void QUEXRuroVudori::postInit(TQUEXHost* host) {
  QUEXPluginView::postInit(host);
  completePreset();
  syncInterfaceFromPreset();
  syncPluginFromPreset();
  std::vector<std::string> titles;
  for (int k = 0; k < fUserPresetIndex; ++k) titles.push_back(fPresetButton->itemText(k).toStdString());
  const int selected = mi_rv::PresetItemForName(getPreset()->GetName(), titles);
  fPresetButton->setCurrentIndex(selected);
  fUserPreset = selected == fUserPresetIndex;
}

// ---- actions ----

void QUEXRuroVudori::openEdit() {
  if (fMIObject != nullptr) {
    fAccess->MarkModified(fMIObject);
    fAccess->UpdateDocumentChangeCount(fMIObject);
  }
}

// Only the first fNbParams entries are compared, as the array's remaining slots have no control. A
// sender that is in no row gives -1, and the callers then stop.
long QUEXRuroVudori::rowOf(QObject* sender, const std::array<QLineEdit*, kMaxRows>& controls) const {
  for (long i = 0; i < fNbParams; ++i)
    if (controls[size_t(i)] == sender) return i;
  return -1;
}

// The preset is written first because the three syncs read the value back from it. Nothing is
// limited here: a typed value has to go through ClampValue before it comes in.
void QUEXRuroVudori::pushValue(long i, float value) {
  getPreset()->SetParamValue(i, value);
  syncValueBoxFromPreset(i);
  syncSliderFromPreset(i);
  syncPluginParamFromPreset(i);
}

void QUEXRuroVudori::fSliderAction(QObject* sender) {
  openEdit();
  if (!fUserPreset) AdjustUserPreset();
  for (long i = 0; i < fNbParams; ++i) {
    if (fSlider[size_t(i)] != sender) continue;
    pushValue(i, getValueFromFraction(float(MISliderValue(*fSlider[size_t(i)])), i));
    return;
  }
}

void QUEXRuroVudori::fParamValueTextBoxAction(QObject* sender) {
  openEdit();
  if (!fUserPreset) AdjustUserPreset();
  const long i = rowOf(sender, fParamValueTextBox);
  if (i < 0) return;
  const auto typed = mi_rv::ParseTypedValue(fParamValueTextBox[size_t(i)]->text().toStdString());
  // Text that is not a number is replaced by the preset's value, and the effect is left alone.
  if (!typed) {
    syncValueBoxFromPreset(i);
    return;
  }
  const QUEXRuroVudoriPreset* p = getPreset();
  pushValue(i, mi_rv::ClampValue(*typed, p->GetParamMinValue(i), p->GetParamMaxValue(i)));
}

void QUEXRuroVudori::fMinValueTextBoxAction(QObject* sender) {
  openEdit();
  if (!fUserPreset) AdjustUserPreset();
  const long i = rowOf(sender, fMinValueTextBox);
  if (i < 0) return;
  const auto typed = mi_rv::ParseTypedValue(fMinValueTextBox[size_t(i)]->text().toStdString());
  if (!typed) {
    syncMinValueBoxFromPreset(i);
    return;
  }
  QUEXRuroVudoriPreset* p = getPreset();
  const QUEXParamInfo& info = fParamInfo[size_t(i)];
  // The new minimum is limited by the class's absolute bounds and must be stored before ClampValue
  // below reads the range.
  p->SetParamMinValue(i, mi_rv::ClampMin(*typed, info.absMinVal, info.absMaxVal));
  // The value starts again from the text in its box, so 0.126 shown as "0.13" becomes 0.13 before
  // it is limited to the new range. The preset's own value serves only if that text is not a
  // number.
  const float shown = mi_rv::ParseTypedValue(fParamValueTextBox[size_t(i)]->text().toStdString())
                          .value_or(p->GetParamValue(i));
  p->SetParamValue(i, mi_rv::ClampValue(shown, p->GetParamMinValue(i), p->GetParamMaxValue(i)));
  syncMinValueBoxFromPreset(i);
  syncValueBoxFromPreset(i);
  // The slider must follow even if the value is unchanged, as its fraction depends on the range.
  syncSliderFromPreset(i);
  syncPluginParamFromPreset(i);
}

// Works like fMinValueTextBoxAction for the upper end: the maximum is stored first, then the value
// is limited to the new range and sent to the effect.
void QUEXRuroVudori::fMaxValueTextBoxAction(QObject* sender) {
  openEdit();
  if (!fUserPreset) AdjustUserPreset();
  const long i = rowOf(sender, fMaxValueTextBox);
  if (i < 0) return;
  const auto typed = mi_rv::ParseTypedValue(fMaxValueTextBox[size_t(i)]->text().toStdString());
  if (!typed) {
    syncMaxValueBoxFromPreset(i);
    return;
  }
  QUEXRuroVudoriPreset* p = getPreset();
  const QUEXParamInfo& info = fParamInfo[size_t(i)];
  p->SetParamMaxValue(i, mi_rv::ClampMax(*typed, info.absMinVal, info.absMaxVal));
  const float shown = mi_rv::ParseTypedValue(fParamValueTextBox[size_t(i)]->text().toStdString())
                          .value_or(p->GetParamValue(i));
  p->SetParamValue(i, mi_rv::ClampValue(shown, p->GetParamMinValue(i), p->GetParamMaxValue(i)));
  syncMaxValueBoxFromPreset(i);
  syncValueBoxFromPreset(i);
  syncSliderFromPreset(i);
  syncPluginParamFromPreset(i);
}

// Changing a link moves no parameter. The row takes the pad's position only at the next
// fRuroVudoriAction.
void QUEXRuroVudori::fRVCursorButtonAction(QObject* sender) {
  openEdit();
  if (!fUserPreset) AdjustUserPreset();
  for (long i = 0; i < fNbParams; ++i) {
    if (fRVCursorButton[size_t(i)] != sender) continue;
    QUEXRuroVudoriPreset* p = getPreset();
    const int next = mi_rv::NextLinkSource(int(p->GetParamSource(i)));
    p->SetParamSource(i, next);
    fRVCursorButton[size_t(i)]->setIcon(QPixmap::fromImage(fRVLinkImages[size_t(next)]));
    fRVCursorButton[size_t(i)]->setProperty("imageName", QString::fromLatin1(mi_rv::LinkImageName(next)));
    return;
  }
}

void QUEXRuroVudori::fRuroVudoriAction() {
  openEdit();
  if (!fUserPreset) AdjustUserPreset();
  QUEXRuroVudoriPreset* p = getPreset();
  const float sources[3] = {fRuroVudori->getX(), fRuroVudori->getY(), fRuroVudori->getZ()};
  // All three positions are stored even if no row is linked to them, so that
  // syncRuroVudoriFromPreset can restore the pad.
  for (long s = 0; s < 3; ++s) p->SetSourceValue(s, sources[s]);
  for (long i = 0; i < fNbParams; ++i) {
    const long source = p->GetParamSource(i);
    if (source < 1 || source > 3) continue;
    // Links count from 1 and the array from 0: a row with link 2 takes sources[1], the pad's y.
    // The pad's position serves directly as the slider's fraction.
    const float fraction = sources[source - 1];
    MISetSliderValue(*fSlider[size_t(i)], fraction);
    pushValue(i, getValueFromFraction(fraction, i));
  }
}

// Choosing the user item keeps the current values and changes only the preset's name. A factory
// item replaces the preset, which may be short and so is completed before the controls and the
// effect read it.
void QUEXRuroVudori::fPresetButtonAction() {
  openEdit();
  const int k = fPresetButton->currentIndex();
  if (k != fUserPresetIndex && k >= 0) {
    setPreset(fPluginClass->CreatePresetFromFactoryPreset(k));
    completePreset();
    syncInterfaceFromPreset();
    syncPluginFromPreset();
    fUserPreset = false;
  }
  // getPreset is asked again because setPreset may have put another preset in place. The stored
  // name is what postInit later looks up to select the list item.
  getPreset()->SetName(fPresetButton->currentText().toUtf8().constData());
}

// The bypass state goes straight to the effect and is not written to the preset. Without an
// effect, only the button changes.
void QUEXRuroVudori::fByPassButtonAction() {
  openEdit();
  if (VQUEXPlugin* p = plugin()) p->SetByPass(fByPassButton->isChecked());
}

// Reads the name that is stored beside the icon whenever a link changes. The row must be one the
// editor has, as the index is not checked.
std::string QUEXRuroVudori::linkImageName(long i) const {
  return fRVCursorButton[size_t(i)]->property("imageName").toString().toStdString();
}
