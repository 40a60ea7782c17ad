/*
 * Maps a float parameter onto an integer Qt slider and back. The float is the real value and the
 * handle only its nearest position; the value is recomputed from the handle only when the handle
 * moves by other means than setFloatValue. PositionOf and ValueAt are inverses up to rounding and
 * must be changed together.
 */
#include "Effects/NoiseReduction/ZeptorProSlider.h"

#include <QLabel>
#include <algorithm>
#include <cmath>

#include "Effects/BuiltinEffect.h"

ZeptorProSlider::ZeptorProSlider(const QUEXParamInfo& info, QWidget* parent)
    : QSlider(Qt::Horizontal, parent),
      fInfo(info),
      fLogarithmic(info.unit == kUnitHertz && info.minVal > 0.0f),
      fValue(info.defVal) {
  setRange(0, kSteps);
  // An arrow key moves 10 of the 1000 steps and a page key 100.
  setSingleStep(kSteps / 100);
  setPageStep(kSteps / 10);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QString::fromUtf8(info.name));
  connect(this, &QSlider::valueChanged, this, [this](int position) {
    // setFloatValue also moves the handle, and without this test the exact value would be replaced
    // by the rounded one and reported as an edit.
    if (fSetting) {
      return;
    }
    fValue = ValueAt(position);
    ShowValue();
    if (fEdited) {
      fEdited();
    }
  });
  setFloatValue(info.defVal);
}

void ZeptorProSlider::setFloatValue(float value) {
  fValue = value;
  fSetting = true;
  setValue(PositionOf(value));
  fSetting = false;
  ShowValue();
}

void ZeptorProSlider::setValueLabel(QLabel* label) {
  fValueLabel = label;
  ShowValue();
}

int ZeptorProSlider::PositionOf(float value) const {
  const double lo = fInfo.minVal;
  const double hi = fInfo.maxVal;
  // Written as a negation so that NaN limits are caught as well as an empty range.
  if (!(hi > lo) || std::isnan(value)) {
    return 0;
  }
  const double v = std::clamp(static_cast<double>(value), lo, hi);
  // On a range of 20 to 2000 Hz, 200 Hz is log(10) / log(100) = 0.5 of the way, position 500; a
  // linear scale would put it at 91.
  const double fraction = fLogarithmic ? std::log(v / lo) / std::log(hi / lo) : (v - lo) / (hi - lo);
  return static_cast<int>(std::lround(fraction * kSteps));
}

float ZeptorProSlider::ValueAt(int position) const {
  const double lo = fInfo.minVal;
  const double hi = fInfo.maxVal;
  const double fraction = static_cast<double>(position) / kSteps;
  const double v = fLogarithmic ? lo * std::pow(hi / lo, fraction) : lo + fraction * (hi - lo);
  return static_cast<float>(v);
}

QString ZeptorProSlider::FormatValue(const QUEXParamInfo& info, float value) {
  switch (info.unit) {
    case kUnitDecibel:
      return QString::number(value, 'f', 1) + " dB";
    case kUnitPercent:
      // Percent parameters are held as fractions here, so 0.6 reads "60 %".
      return QString::number(value * 100.0f, 'f', 0) + " %";
    case kUnitHertz:
      return QString::number(value, 'f', std::fabs(value) < 10.0f ? 2 : 1) + " Hz";
    default:
      return QString::number(value, 'g', 4);
  }
}

void ZeptorProSlider::ShowValue() {
  const QString text = FormatValue(fInfo, fValue);
  setToolTip(QString::fromUtf8(fInfo.name) + ": " + text);
  if (fValueLabel != nullptr) {
    fValueLabel->setText(text);
  }
}
